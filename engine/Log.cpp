#include "engine/Log.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "engine/Utf8.h"

namespace engine {
namespace {
std::map<int, Log::Sink>& Sinks() {
    static std::map<int, Log::Sink> sinks;
    return sinks;
}
int nextSinkId = 1;
// Engines on several threads (bots, test devices) log at once while a test
// adds or removes its sink. Recursive, because a sink may log or remove
// itself while it is called; held while the sinks are called, so a removed
// sink is never called after RemoveSink returns.
std::recursive_mutex& SinksLock() {
    static std::recursive_mutex lock;
    return lock;
}
}  // namespace

int Log::AddSink(Sink sink) {
    std::lock_guard<std::recursive_mutex> hold(SinksLock());
    int id = nextSinkId++;
    Sinks().emplace(id, std::move(sink));
    sinkCount = static_cast<int>(Sinks().size());
    return id;
}

void Log::RemoveSink(int id) {
    std::lock_guard<std::recursive_mutex> hold(SinksLock());
    Sinks().erase(id);
    sinkCount = static_cast<int>(Sinks().size());
}

void Log::Write(Level level, std::string_view line) {
    std::lock_guard<std::recursive_mutex> hold(SinksLock());
    // A sink may remove itself while we walk, so walk a copy of the ids.
    std::vector<int> ids;
    for (auto& [id, sink] : Sinks()) ids.push_back(id);
    for (int id : ids) {
        auto it = Sinks().find(id);
        if (it != Sinks().end()) it->second(level, line);
    }
}

std::string Log::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&out](unsigned value, int digits) {
        static const char* d = "0123456789abcdef";
        for (int i = digits - 1; i >= 0; --i) out += d[(value >> (4 * i)) & 0xF];
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default: out += "\\x"; hex(c, 2); break;
            }
            ++i;
            continue;
        }
        if (c == '\\') { out += "\\\\"; ++i; continue; }
        if (c < 0x80) { out += static_cast<char>(c); ++i; continue; }
        // Validate one UTF-8 sequence; anything malformed is escaped byte by byte.
        char32_t cp = 0;
        size_t len = utf8::Decode(text, i, cp);
        if (len == 0) {
            out += "\\x";
            hex(c, 2);
            ++i;
            continue;
        }
        // C1 controls and the line and paragraph separators also break lines
        // in some viewers; the invisible format characters could make a line
        // read as another one.
        if (utf8::IsUnsafe(cp)) {
            out += "\\u";
            hex(static_cast<unsigned>(cp), cp > 0xFFFF ? 6 : 4);
            i += len;
            continue;
        }
        out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

LogCapture::LogCapture() {
    id = Log::AddSink([this](Log::Level, std::string_view line) { lines.emplace_back(line); });
}

LogCapture::~LogCapture() { Log::RemoveSink(id); }

bool LogCapture::Contains(std::string_view fragment) const {
    for (auto& l : lines)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}

int LogCapture::Count(std::string_view exactLine) const {
    int n = 0;
    for (auto& l : lines)
        if (l == exactLine) ++n;
    return n;
}

}  // namespace engine
