#include "net/server/StaticFiles.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace net {
namespace {

constexpr std::uintmax_t MaxFileBytes = 64ull << 20;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool PercentDecode(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            if (i + 2 >= in.size()) return false;
            int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return true;
}

HttpResponse Plain(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

}  // namespace

StaticFiles::StaticFiles(std::string folder) {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    if (!ec && std::filesystem::is_directory(canonical, ec)) root = canonical;
}

std::filesystem::path StaticFiles::Resolve(std::string_view target) const {
    if (root.empty()) return {};
    std::size_t cut = target.find_first_of("?#");
    std::string_view rawPath = target.substr(0, cut);
    std::string path;
    if (rawPath.empty() || rawPath[0] != '/' || !PercentDecode(rawPath, path)) return {};
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        if (segment[0] == '.' || segment.find('\\') != std::string::npos || segment.find('\0') != std::string::npos)
            return {};
        segments.push_back(std::move(segment));
    }
    std::filesystem::path file = root;
    for (const std::string& s : segments) file /= s;
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) file /= "index.html";
    std::filesystem::path canonical = std::filesystem::canonical(file, ec);
    if (ec) return {};
    // A link inside the folder must not lead out of it.
    auto rel = canonical.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return {};
    if (!std::filesystem::is_regular_file(canonical, ec)) return {};
    return canonical;
}

std::string StaticFiles::ContentType(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".wav") return "audio/wav";
    if (ext == ".ogg") return "audio/ogg";
    if (ext == ".mp3") return "audio/mpeg";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".data") return "application/octet-stream";
    return "application/octet-stream";
}

HttpResponse StaticFiles::Serve(std::string_view target, bool headOnly) const {
    std::filesystem::path file = Resolve(target);
    if (file.empty()) return Plain(404, "not found\n");
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > MaxFileBytes) return Plain(404, "not found\n");
    HttpResponse r;
    r.contentType = ContentType(file);
    if (!headOnly) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream body;
        body << in.rdbuf();
        if (!in && !in.eof()) return Plain(500, "could not read the file\n");
        r.body = body.str();
    }
    r.headers.emplace_back("Cache-Control", "no-cache");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return r;
}

}  // namespace net
