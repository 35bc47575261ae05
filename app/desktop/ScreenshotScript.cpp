/*
 * Turns script text into a tree of commands and plays it against a Host. Load reads a file and
 * passes its text to Parse, which handles one line at a time and nests the commands of repeat and
 * until in the body of their parent. Run walks that tree through RunList, which calls itself for
 * the bodies. Ranges are checked while parsing, and the casts made while running rely on that.
 * Both stages report errors with the file name and a line number.
 */
#include "app/desktop/ScreenshotScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace desktop {

namespace {

// Bounds that keep a mistyped number from running for days.
constexpr double MaxSeconds = 24 * 3600;
// Also keeps the count well inside an int, which RunList casts it to.
constexpr double MaxRepeat = 100000;
constexpr double MinSide = 16, MaxSide = 8192;

std::string_view TrimView(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The first word of s; s keeps the rest.
std::string_view Word(std::string_view& s) {
    s = TrimView(s);
    size_t end = s.find_first_of(" \t");
    std::string_view w = s.substr(0, end);
    s = end == std::string_view::npos ? std::string_view() : TrimView(s.substr(end));
    return w;
}

// Accepts a word only if all of it is one finite number: "2.5" passes, while "2.5s", "nan" and an
// overflowing "1e999" fail.
bool Number(std::string_view w, double& out) {
    // strtod would stop at once at the terminator of an empty string, and the end test below would
    // take that for a valid 0.
    if (w.empty()) return false;
    std::string copy(w);
    char* end = nullptr;
    errno = 0;
    out = std::strtod(copy.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

}  // namespace

bool ScreenshotScript::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read script " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > 1024 * 1024) {
        error = path + ": script larger than 1 MB";
        return false;
    }
    // Parse gets a view of a temporary string, which lives until the call returns; the commands
    // keep copies of their words, so nothing points into it afterwards. An empty file parses as a
    // script with no commands.
    return Parse(text.str(), path, error);
}

bool ScreenshotScript::Parse(std::string_view text, std::string_view file, std::string& error) {
    fileName = std::string(file);
    commands.clear();
    // The lists being filled, outermost first: the bottom one is the script itself, and the last
    // is where the next command goes. openLines holds the line of each open block, so it is one
    // entry shorter.
    std::vector<std::vector<Command>*> stack{&commands};
    std::vector<int> openLines;
    int lineNo = 0;
    // Reads lineNo by reference, so the message carries the line being parsed at the time of the
    // call.
    auto fail = [&](const std::string& why) {
        error = fileName + ":" + std::to_string(lineNo) + ": " + why;
        return false;
    };
    size_t pos = 0;
    // The comparison includes the size itself, so empty text and text ending in a newline get one
    // last, empty line. That line leaves through the break below.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        // The cut comes before the verb is known, so a # also ends the text of type, shot and
        // pref-string.
        size_t hash = line.find('#');
        std::string_view content = TrimView(hash == std::string_view::npos ? line : line.substr(0, hash));
        if (content.empty()) {
            if (end == text.size()) break;
            continue;
        }
        std::string_view rest = content;
        std::string verb(Word(rest));
        Command c;
        c.line = lineNo;
        double n = 0;
        // Shared by wait and fast: takes the next word as a duration from 0 to MaxSeconds and
        // fills in the command, or reports the failure.
        auto seconds = [&](Command::Op op) {
            if (!Number(Word(rest), n) || n < 0 || n > MaxSeconds) return fail(verb + " needs a number of seconds");
            c.op = op;
            c.number = n;
            return true;
        };
        if (verb == "wait") {
            if (!seconds(Command::Op::Wait)) return false;
        } else if (verb == "fast") {
            if (!seconds(Command::Op::Fast)) return false;
        } else if (verb == "tap") {
            std::string_view first = Word(rest);
            double x = 0, y = 0;
            // A first word that reads as a number is taken as X, so "tap 42" fails for want of a Y
            // and does not look for an object named 42.
            if (Number(first, x)) {
                if (!Number(Word(rest), y)) return fail("tap needs X Y or an object name");
                c.op = Command::Op::TapAt;
                c.point = {static_cast<float>(x), static_cast<float>(y)};
            } else if (!first.empty()) {
                c.op = Command::Op::TapObject;
                c.text = std::string(first);
            } else {
                return fail("tap needs X Y or an object name");
            }
        } else if (verb == "key") {
            c.op = Command::Op::Key;
            c.text = std::string(Word(rest));
            if (c.text.empty()) return fail("key needs a key name");
        } else if (verb == "type") {
            c.op = Command::Op::Type;
            // Spaces inside the text are kept, those around it are already trimmed. A bare "type"
            // is accepted with empty text.
            c.text = std::string(rest);
        } else if (verb == "scene") {
            c.op = Command::Op::Scene;
            c.text = std::string(Word(rest));
            if (c.text.empty()) return fail("scene needs a name");
        } else if (verb == "pref-int") {
            c.op = Command::Op::PrefInt;
            c.text = std::string(Word(rest));
            // The limit makes the later cast to int fit. It is symmetric, so -2147483647 is the
            // lowest value taken.
            if (c.text.empty() || !Number(Word(rest), n) || n != std::floor(n) || std::fabs(n) > 2147483647.0)
                return fail("pref-int needs a key and a whole number");
            c.number = n;
        } else if (verb == "pref-string") {
            c.op = Command::Op::PrefString;
            c.text = std::string(Word(rest));
            if (c.text.empty()) return fail("pref-string needs a key");
            // The value may hold spaces or be empty, as the key alone is required.
            c.value = std::string(rest);
        } else if (verb == "shot") {
            c.op = Command::Op::Shot;
            c.text = std::string(rest);
            if (c.text.empty()) return fail("shot needs a file name");
        } else if (verb == "wait-for" || verb == "until") {
            c.op = verb == "until" ? Command::Op::Until : Command::Op::WaitFor;
            c.text = std::string(Word(rest));
            if (c.text.empty()) return fail(verb + " needs an object name");
            c.number = DefaultWaitForTimeout;
            std::string_view t = Word(rest);
            // The timeout is optional, but when given it must be above zero: "until Panel 5"
            // replaces the default with 5, and "until Panel 0" is an error.
            if (!t.empty() && (!Number(t, c.number) || c.number <= 0 || c.number > MaxSeconds))
                return fail(verb + ": timeout must be a number of seconds");
        } else if (verb == "repeat") {
            // A count of 0 is valid: the body is still parsed and checked, but it does not run.
            if (!Number(Word(rest), n) || n < 0 || n > MaxRepeat || n != std::floor(n))
                return fail("repeat needs a whole count");
            c.op = Command::Op::Repeat;
            c.number = n;
        } else if (verb == "timescale") {
            if (!Number(Word(rest), n) || n < 0 || n > 100) return fail("timescale needs a number from 0 to 100");
            c.op = Command::Op::TimeScale;
            c.number = n;
        } else if (verb == "resize") {
            double w = 0, h = 0;
            if (!Number(Word(rest), w) || !Number(Word(rest), h) || w != std::floor(w) || h != std::floor(h) ||
                w < MinSide || h < MinSide || w > MaxSide || h > MaxSide)
                return fail("resize needs a width and a height (16 to 8192 each)");
            c.op = Command::Op::Resize;
            // Whole numbers up to 8192 are exact in a float, so the size survives being stored as
            // a point.
            c.point = {static_cast<float>(w), static_cast<float>(h)};
        } else if (verb == "fullscreen") {
            std::string_view w = Word(rest);
            if (w != "on" && w != "off") return fail("fullscreen needs on or off");
            c.op = Command::Op::Fullscreen;
            c.number = w == "on" ? 1 : 0;
        } else if (verb == "end") {
            // One entry means just the script's own list is left, with no block to close.
            if (stack.size() < 2) return fail("end without repeat or until");
            stack.pop_back();
            openLines.pop_back();
            continue;
        } else {
            return fail("unknown command '" + verb + "'");
        }
        // Words left over are an error: "wait 2 3" leaves "3" here. The three exceptions copied
        // rest as their text without consuming it, so for them it is expected to be filled.
        if (!rest.empty() && c.op != Command::Op::Type && c.op != Command::Op::PrefString &&
            c.op != Command::Op::Shot)
            return fail("unexpected '" + std::string(rest) + "' after " + verb);
        stack.back()->push_back(std::move(c));
        if (stack.back()->back().op == Command::Op::Repeat || stack.back()->back().op == Command::Op::Until) {
            // Points into the element just added. This stays valid because the list holding it
            // gets no further commands, and so cannot reallocate, until the matching end pops the
            // body.
            stack.push_back(&stack.back()->back().body);
            openLines.push_back(lineNo);
        }
    }
    if (stack.size() > 1) {
        // Names the line of the innermost open block, which tells more than the last line of the
        // script.
        lineNo = openLines.back();
        return fail("repeat or until without end");
    }
    return true;
}

bool ScreenshotScript::Run(Host& host, std::string& error) const { return RunList(commands, host, error); }

// Runs one list in order, recursing for bodies. A nested failure has already written its own line
// into error, so the callers pass false up without touching it.
bool ScreenshotScript::RunList(const std::vector<Command>& list, Host& host, std::string& error) const {
    for (const Command& c : list) {
        auto fail = [&](const std::string& why) {
            error = fileName + ":" + std::to_string(c.line) + ": " + why;
            return false;
        };
        std::string why;
        switch (c.op) {
            case Command::Op::Wait: host.RunFrames(c.number); break;
            case Command::Op::Fast: host.FastForward(c.number); break;
            case Command::Op::TapAt: host.TapAt(c.point); break;
            case Command::Op::TapObject:
                if (!host.TapObject(c.text, why)) return fail(why);
                break;
            case Command::Op::Key:
                if (!host.PressKey(c.text, why)) return fail(why);
                break;
            case Command::Op::Type: host.Type(c.text); break;
            case Command::Op::Scene:
                if (!host.LoadScene(c.text, why)) return fail(why);
                break;
            case Command::Op::PrefInt:
                // The host gives no reason for a failed store, so the message names the key.
                if (!host.SetPrefInt(c.text, static_cast<int>(c.number))) return fail("cannot store " + c.text);
                break;
            case Command::Op::PrefString:
                if (!host.SetPrefString(c.text, c.value)) return fail("cannot store " + c.text);
                break;
            case Command::Op::Shot:
                if (!host.Shot(c.text, why)) return fail(why);
                break;
            case Command::Op::WaitFor: {
                // The object is tested before any frame runs, so one that is already active costs
                // no time. Otherwise the game advances a 60th of a second between tests until the
                // limit passes.
                double start = host.RealTime();
                while (!host.IsActive(c.text)) {
                    if (host.RealTime() - start > c.number)
                        return fail("'" + c.text + "' did not appear within " + std::to_string(c.number) + " s");
                    host.RunFrames(1.0 / 60);
                }
                break;
            }
            case Command::Op::Repeat:
                for (int i = 0; i < static_cast<int>(c.number); ++i)
                    if (!RunList(c.body, host, error)) return false;
                break;
            case Command::Op::Until: {
                double start = host.RealTime();
                // Both the object and the limit are tested between passes of the body. An object
                // appearing halfway does not cut the pass short, and a long body can run past the
                // timeout before it is noticed.
                while (!host.IsActive(c.text)) {
                    if (host.RealTime() - start > c.number)
                        return fail("'" + c.text + "' did not appear within " + std::to_string(c.number) + " s");
                    double before = host.RealTime();
                    if (!RunList(c.body, host, error)) return false;
                    // A body that lets no time pass would never end.
                    if (host.RealTime() <= before) host.RunFrames(1.0 / 60);
                }
                break;
            }
            case Command::Op::TimeScale: host.SetTimeScale(static_cast<float>(c.number)); break;
            case Command::Op::Resize:
                if (!host.Resize(static_cast<int>(c.point.x), static_cast<int>(c.point.y), why)) return fail(why);
                break;
            case Command::Op::Fullscreen:
                if (!host.SetFullscreen(c.number != 0, why)) return fail(why);
                break;
        }
    }
    return true;
}

}  // namespace desktop
