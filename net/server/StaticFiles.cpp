/*
 * Answers HTTP requests with files from one folder. The constructor fixes the folder's canonical
 * path; Serve passes each request's target through Resolve, which gives a regular file under that
 * folder or an empty path, and an empty path becomes a 404. Serve then picks a precompressed copy
 * if there is one the client accepts, and sets caching headers by whether the file name carries a
 * hash. The response names the file and its size and does not hold the content.
 */
#include "net/server/StaticFiles.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace net {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in one pass, so "%2541" becomes "%41" and not "A". On false, `out` may hold the part
// decoded so far.
bool PercentDecode(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%') {
            // Both digits must be there: "%41" passes with i = 0 and size 3, while "%4" is
            // refused.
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

// A folder that is empty, missing or no directory leaves `root` empty, and Resolve then finds
// nothing for all targets. The canonical path also keeps a relative folder valid if the working
// directory changes later.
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
    // Decoding comes before the split into segments, so an encoded "%2e%2e" or "%2f" meets the
    // same checks as the plain characters.
    if (rawPath.empty() || rawPath[0] != '/' || !PercentDecode(rawPath, path)) return {};
    std::vector<std::string> segments;
    std::size_t start = 1;
    // Starts after the leading slash. Empty segments are dropped, so "/a//b/" gives a and b, and
    // "/" gives none and stands for the root itself.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        // The leading dot rules out ".." and "." as well as hidden files.
        if (segment[0] == '.' || segment.find('\\') != std::string::npos || segment.find('\0') != std::string::npos)
            return {};
        segments.push_back(std::move(segment));
    }
    std::filesystem::path file = root;
    for (const std::string& s : segments) file /= s;
    std::error_code ec;
    // A directory is answered with its index.html; if that does not exist, canonical fails below
    // and the result is empty.
    if (std::filesystem::is_directory(file, ec)) file /= "index.html";
    std::filesystem::path canonical = std::filesystem::canonical(file, ec);
    if (ec) return {};
    // A link inside the folder must not lead out of it.
    auto rel = canonical.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") return {};
    if (!std::filesystem::is_regular_file(canonical, ec)) return {};
    return canonical;
}

// The comparison is case-sensitive, so ".PNG" gets the general binary type, as does an unknown
// extension.
std::string StaticFiles::ContentType(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json") return "application/json";
    if (ext == ".webmanifest") return "application/manifest+json";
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

// Looks for a run of at least 8 hexadecimal digits with a dot, dash or underscore on both sides:
// "app.3f2a9c1b.js" has one, "deadbeef.js" does not because nothing precedes the run.
bool StaticFiles::IsHashedName(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    std::size_t run = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        // The extra round past the end sees a dot, so a run that ends the name is closed too, as
        // in "app-3f2a9c1b".
        char c = i < name.size() ? name[i] : '.';
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            ++run;
            continue;
        }
        bool separator = c == '.' || c == '-' || c == '_';
        std::size_t start = i - run;
        bool boundedBefore = start > 0 && (name[start - 1] == '.' || name[start - 1] == '-' || name[start - 1] == '_');
        if (separator && boundedBefore && run >= 8) return true;
        // Another character breaks the run: in "app.3f2z9c1b.js" the z leaves runs of 3 and 4,
        // both too short.
        run = 0;
    }
    return false;
}

namespace {

// Whether an Accept-Encoding header accepts `coding` (a q of 0 refuses it).
bool Accepts(const std::string& header, std::string_view coding) {
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t end = header.find(',', start);
        if (end == std::string::npos) end = header.size();
        std::string item = header.substr(start, end - start);
        start = end + 1;
        std::size_t semi = item.find(';');
        std::string name = item.substr(0, semi);
        std::size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        if (a == std::string::npos) continue;
        name = name.substr(a, b - a + 1);
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Names were lowered above, so "GZIP" matches "gzip"; a * stands for whichever coding is
        // asked about.
        if (name != coding && name != "*") continue;
        if (semi != std::string::npos) {
            std::string params = item.substr(semi + 1);
            std::size_t q = params.find("q=");
            // "gzip;q=0" is a refusal, while "gzip;q=0.5" accepts. The size of a positive q plays
            // no part.
            if (q != std::string::npos && std::strtod(params.c_str() + q + 2, nullptr) <= 0) return false;
        }
        return true;
    }
    return false;
}

}  // namespace

HttpResponse StaticFiles::Serve(const HttpRequest& request) const {
    std::filesystem::path file = Resolve(request.target);
    if (file.empty()) return Plain(404, "not found\n");
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return Plain(404, "not found\n");
    HttpResponse r;
    r.contentType = ContentType(file);
    // A precompressed copy must be a plain file beside the original, not a
    // link that leads elsewhere.
    auto sibling = [&](const char* suffix) -> std::filesystem::path {
        std::filesystem::path candidate = file;
        candidate += suffix;
        std::error_code e;
        // symlink_status looks at the entry itself, so a link counts as a link here even when it
        // points to a regular file.
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(candidate, e))) return {};
        return candidate;
    };
    std::filesystem::path br = sibling(".br"), gz = sibling(".gz");
    const std::string& accepted = request.Header("accept-encoding");
    std::filesystem::path sent = file;
    // Brotli is preferred when both copies exist and the client takes both. The content type set
    // above stays that of the original, since the coding is told in its own header.
    if (!br.empty() && Accepts(accepted, "br")) {
        sent = br;
        r.headers.emplace_back("Content-Encoding", "br");
    } else if (!gz.empty() && Accepts(accepted, "gzip")) {
        sent = gz;
        r.headers.emplace_back("Content-Encoding", "gzip");
    }
    // The size must describe the file that is sent, as it goes into both the ETag and fileBytes.
    if (sent != file) size = std::filesystem::file_size(sent, ec);
    if (ec) return Plain(404, "not found\n");
    // Sent even with the uncompressed original: once a copy exists, the answer depends on the
    // request header, and a shared cache must keep the variants apart.
    if (!br.empty() || !gz.empty()) r.headers.emplace_back("Vary", "Accept-Encoding");
    if (IsHashedName(file)) {
        // 31536000 seconds are 365 days; a name with a hash is expected to change with its
        // content, so no ETag is needed.
        r.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    } else {
        r.headers.emplace_back("Cache-Control", "no-cache");
        auto modified = std::filesystem::last_write_time(sent, ec).time_since_epoch().count();
        char tag[64];
        // Size and write time in hexadecimal, then the copy's suffix: a .br copy of 4096 bytes
        // gives "1000-", the time and ".br". The suffix keeps the tags of the variants distinct.
        std::snprintf(tag, sizeof tag, "\"%jx-%llx%s\"", static_cast<std::uintmax_t>(size),
                      static_cast<unsigned long long>(modified), sent == file ? "" : sent.extension().c_str());
        r.headers.emplace_back("ETag", tag);
        // A match means the client's copy is current, so the response returns without a file.
        if (request.Header("if-none-match") == tag) {
            r.status = 304;
            r.headers.emplace_back("X-Content-Type-Options", "nosniff");
            return r;
        }
    }
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.file = sent.string();
    r.fileBytes = size;
    return r;
}

}  // namespace net
