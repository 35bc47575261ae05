#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace net {

// An HTTP exchange without the socket layer's types, so routes are plain
// code and tests need no sockets.
struct HttpRequest {
    std::string method;  // "GET", "POST"...
    std::string target;  // path and query
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remoteAddress;

    const std::string& Header(const std::string& lowerName) const {
        static const std::string none;
        auto it = headers.find(lowerName);
        return it == headers.end() ? none : it->second;
    }
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // A file sent as the body instead of `body`: the socket layer streams
    // it from disk in chunks, so no file is ever read whole into memory.
    std::string file;
    std::uint64_t fileBytes = 0;
};

}  // namespace net
