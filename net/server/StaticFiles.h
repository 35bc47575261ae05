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
//
// The answer names the file to send (HttpResponse::file); the socket layer
// streams it. A precompressed copy beside the file (NAME.br, NAME.gz) is
// sent instead when the request accepts that encoding. File names with a
// content hash in them (a run of at least 8 hex digits between dots,
// dashes or underscores, as in game.3f9a1c2e.wasm) never change and are
// cached for a year; every other file, index.html among them, is checked
// again on each use (no-cache, with an ETag). Thread-safe: it keeps no
// state beyond its root.
class StaticFiles {
public:
    explicit StaticFiles(std::string root);

    bool Enabled() const { return !root.empty(); }
    // GET or HEAD.
    HttpResponse Serve(const HttpRequest& request) const;
    // The file a target names, or an empty path when it is refused.
    std::filesystem::path Resolve(std::string_view target) const;
    static std::string ContentType(const std::filesystem::path& file);
    static bool IsHashedName(const std::filesystem::path& file);

private:
    std::filesystem::path root;  // canonical
};

}  // namespace net
