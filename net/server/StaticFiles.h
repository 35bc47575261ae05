#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "net/server/HttpMessage.h"

namespace net {

// Serves the files of one folder. A request path is decoded and checked
// segment by segment before it touches the file system, and the file found
// must still lie inside the folder once links are resolved, so no request
// reaches a file outside it. Hidden files (a segment starting with '.') are
// not served.
class StaticFiles {
public:
    explicit StaticFiles(std::string root);

    bool Enabled() const { return !root.empty(); }
    // GET or HEAD of a request target (path and query).
    HttpResponse Serve(std::string_view target, bool headOnly) const;
    // The file a target names, or an empty path when it is refused.
    std::filesystem::path Resolve(std::string_view target) const;
    static std::string ContentType(const std::filesystem::path& file);

private:
    std::filesystem::path root;  // canonical
};

}  // namespace net
