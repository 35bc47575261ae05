#pragma once
#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The diagnostic log. Lines are free text; the game's own lines are quoted
// exactly where they are written. Nothing is formatted unless somebody is
// listening, so a simulation that runs thousands of matches pays nothing for
// the lines it never reads: build a line with Log::Print(a, b, c) rather than
// concatenating first.
class Log {
public:
    enum class Level { Info, Warning, Error };

    using Sink = std::function<void(Level, std::string_view)>;

    // Adds a receiver of every line; returns an id for RemoveSink.
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    // True when at least one sink listens.
    static bool Enabled() { return sinkCount.load(std::memory_order_relaxed) > 0; }

    static void Write(std::string_view line) { Write(Level::Info, line); }
    static void Write(Level level, std::string_view line);

    template <class... Parts>
    static void Print(Parts&&... parts) {
        if (!Enabled()) return;
        Write(Level::Info, Concat(std::forward<Parts>(parts)...));
    }
    template <class... Parts>
    static void Warning(Parts&&... parts) {
        if (!Enabled()) return;
        Write(Level::Warning, Concat(std::forward<Parts>(parts)...));
    }
    template <class... Parts>
    static void Error(Parts&&... parts) {
        if (!Enabled()) return;
        Write(Level::Error, Concat(std::forward<Parts>(parts)...));
    }

    // Makes outside text safe to put on one log line: control characters and
    // invalid UTF-8 are shown as escapes, so a name cannot forge a line.
    static std::string Escape(std::string_view text);

    template <class... Parts>
    static std::string Concat(Parts&&... parts) {
        std::ostringstream out;
        (Append(out, std::forward<Parts>(parts)), ...);
        return out.str();
    }

private:
    static void Append(std::ostringstream& out, bool value) { out << (value ? "True" : "False"); }
    template <class T>
    static void Append(std::ostringstream& out, const T& value) { out << value; }

    static inline std::atomic<int> sinkCount{0};
};

// Collects lines in memory; tests read them back. Registers itself for its lifetime.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& Lines() const { return lines; }
    bool Contains(std::string_view fragment) const;
    int Count(std::string_view exactLine) const;
    void Clear() { lines.clear(); }

private:
    std::vector<std::string> lines;
    int id;
};

}  // namespace engine
