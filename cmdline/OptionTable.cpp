/*
 * Turns a command line, or single named settings, into checked values in the caller's variables,
 * and makes the help texts from the same table. The kind methods build an Option whose apply and
 * show closures, except in Custom, hold a reference to the caller's field, so the field must
 * outlive their use. Parse sends all words through Read, applies each value, then looks for
 * missing required options; Set looks up, counts and stores one setting at once. Both count in
 * times, which runs parallel to options and is not reset between readings. Failures come back as a
 * Result carrying the message.
 */
#include "cmdline/OptionTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cmdline {
namespace {

// Counted from the left edge of the terminal, so Synopsis includes the caller's lead in it.
constexpr std::size_t SynopsisWidth = 96;
// A longer left part does not widen the help column for the others; its own help just starts
// further right.
constexpr std::size_t HelpColumnAtMost = 30;

// from_chars takes no leading blank or plus sign, and no minus for an unsigned T. It stops at the
// first unfit character, so "12x" fails on ptr != end, and a number too big for T fails on ec. out
// is written only on success, which lets a field keep its default.
template <class T>
bool ParseWholeAs(const std::string& text, T min, T max, T& out) {
    T v{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || ptr != end || v < min || v > max) return false;
    out = v;
    return true;
}

// T is already widened to 64 bits here, so the caller must say whether the range spans its own
// narrower type; the limits of T would not tell.
template <class T>
std::string WholeNeedsAs(T min, T max, bool anyOfTheType) {
    if (anyOfTheType) return "a whole number";
    // A handful of values reads better named one by one.
    if (max >= min && max - min <= 3) {
        std::vector<std::string> words;
        // Leaves at max before counting on, so a max at the very end of T does not overflow. With
        // 2 to 4 it collects "2", "3", "4", which OrList joins as "2, 3 or 4".
        for (T v = min;; ++v) {
            words.push_back(std::to_string(v));
            if (v == max) break;
        }
        return detail::OrList(words);
    }
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

bool IsFlagWord(const std::string& text, bool& on) {
    // The empty text means yes because Read leaves the value empty for a bare --flag; "--flag="
    // therefore switches it on too. Case matters, and an unfit word leaves `on` as it was.
    for (const char* yes : {"", "yes", "true", "on", "1"})
        if (text == yes) {
            on = true;
            return true;
        }
    for (const char* no : {"no", "false", "off", "0"})
        if (text == no) {
            on = false;
            return true;
        }
    return false;
}

std::string EscapeBars(std::string text) {
    // A bar inside a cell would end it.
    for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + 2)) text.replace(at, 1, "\\|");
    return text;
}

bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool ParseWhole(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
    return ParseWholeAs(text, min, max, out);
}

bool ParseWhole(const std::string& text, std::uint64_t min, std::uint64_t max, std::uint64_t& out) {
    return ParseWholeAs(text, min, max, out);
}

bool ParseNumber(const std::string& text, double min, double max, double& out) {
    if (text.empty()) return false;
    // strtod by itself would skip leading blanks and accept hex, inf and nan, so other characters
    // are turned away first.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The character check still lets "1-2" through; there strtod stops at the second sign, short
    // of the end. "1e999" becomes infinite and fails isfinite.
    if (end != text.c_str() + text.size() || !std::isfinite(v) || v < min || v > max) return false;
    out = v;
    return true;
}

std::string ShowNumber(double value) {
    char text[64];
    // %g alone would show 1000000 as 1e+06, so whole values below 1e15 are printed in full. Others
    // get six significant digits: 0.1234567 shows as 0.123457.
    if (value == std::floor(value) && std::fabs(value) < 1e15) std::snprintf(text, sizeof text, "%.0f", value);
    else std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string WholeNeeds(std::int64_t min, std::int64_t max, bool anyOfTheType) { return WholeNeedsAs(min, max, anyOfTheType); }
std::string WholeNeeds(std::uint64_t min, std::uint64_t max, bool anyOfTheType) {
    return WholeNeedsAs(min, max, anyOfTheType);
}

std::string detail::OrList(const std::vector<std::string>& words) {
    std::string out;
    // The test for the first word comes before the one for the last, so a single word gets no " or
    // ".
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return out;
}

// --- kinds ----------------------------------------------------------------------

OptionTable::Option OptionTable::Named(std::string name, std::string value, std::string help, std::string needs) {
    Option o;
    o.name = std::move(name);
    o.value = std::move(value);
    o.help = std::move(help);
    o.needs = std::move(needs);
    return o;
}

// Both containers grow together: times[i] belongs to options[i]. The reference returned is to the
// stored option, so chained calls such as Required() change the table itself.
OptionTable::Option& OptionTable::Add(Option option) {
    options.push_back(std::move(option));
    times.push_back(0);
    return options.back();
}

OptionTable::Option& OptionTable::Flag(std::string name, std::string help, bool& field) {
    Option o = Named(std::move(name), "", std::move(help), "yes or no");
    // Tells Read not to take the next word as a value: "--flag no" leaves "no" behind as an
    // unexpected argument.
    o.isFlag = true;
    o.apply = [&field](const std::string& text, std::string&) { return IsFlagWord(text, field); };
    o.show = [&field] { return std::string(field ? "on" : "off"); };
    return Add(std::move(o));
}

OptionTable::Option& OptionTable::Number(std::string name, std::string value, std::string help, double& field,
                                         double min, double max) {
    Option o = Named(std::move(name), std::move(value), std::move(help),
                     "a number from " + ShowNumber(min) + " to " + ShowNumber(max));
    o.apply = [&field, min, max](const std::string& text, std::string&) { return ParseNumber(text, min, max, field); };
    o.show = [&field] { return ShowNumber(field); };
    return Add(std::move(o));
}

OptionTable::Option& OptionTable::Text(std::string name, std::string value, std::string help, std::string& field,
                                       const char* ifEmpty) {
    // ifEmpty does two jobs: its presence forbids an empty text, and its words become the `needs`
    // message.
    const bool mayBeEmpty = ifEmpty == nullptr;
    Option o = Named(std::move(name), std::move(value), std::move(help), mayBeEmpty ? "a value" : ifEmpty);
    o.apply = [&field, mayBeEmpty](const std::string& text, std::string&) {
        if (!mayBeEmpty && text.empty()) return false;
        field = text;
        return true;
    };
    o.show = [&field] { return field.empty() ? std::string("none") : field; };
    return Add(std::move(o));
}

OptionTable::Option& OptionTable::List(std::string name, std::string value, std::string help,
                                       std::vector<std::string>& field) {
    Option o = Named(std::move(name), std::move(value), std::move(help), "a comma-separated list");
    o.repeatable = true;
    // Shared because a std::function copies its closure: copies of the option must agree on
    // whether the default is already gone. The closure's call is also const, so a plain captured
    // bool could not be changed.
    auto replaced = std::make_shared<bool>(false);
    o.apply = [&field, replaced](const std::string& text, std::string&) {
        if (!*replaced) field.clear();
        *replaced = true;
        std::size_t start = 0;
        // The <= gives an empty text one pass, which stores nothing, so "--name=" empties the
        // list. Items that are empty or all blanks are dropped: " a b , ,c" gives "a b" and "c".
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            std::string item = text.substr(start, comma - start);
            std::size_t a = item.find_first_not_of(' '), b = item.find_last_not_of(' ');
            if (a != std::string::npos) field.push_back(item.substr(a, b - a + 1));
            start = comma + 1;
        }
        return true;
    };
    o.show = [&field] {
        std::string out;
        for (const std::string& item : field) out += (out.empty() ? "" : ",") + item;
        return out.empty() ? std::string("none") : out;
    };
    return Add(std::move(o));
}

OptionTable::Option& OptionTable::Custom(std::string name, std::string value, std::string help, std::string needs,
                                         std::function<bool(const std::string&, std::string&)> apply,
                                         std::function<std::string()> show) {
    Option o = Named(std::move(name), std::move(value), std::move(help), std::move(needs));
    o.apply = std::move(apply);
    o.show = std::move(show);
    return Add(std::move(o));
}

// --- reading --------------------------------------------------------------------

const OptionTable::Option* OptionTable::Find(const std::string& name) const {
    for (const Option& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// Compares addresses, not names: pass a pointer that Find gave for this table, since a copy of an
// option matches nothing. The size returned for no match is not a valid index into times.
std::size_t OptionTable::Index(const Option* option) const {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (&options[i] == option) return i;
    return options.size();
}

OptionTable::Result OptionTable::Fail(std::string error) const {
    Result r;
    r.ok = false;
    r.error = std::move(error);
    return r;
}

// Counts before the value is checked, so WasGiven is true even for an option whose value was then
// refused. As Read and Set share the count, a setting already given on the command line is refused
// by Set unless it is repeatable; ask WasGiven first where the command line should win.
OptionTable::Result OptionTable::Count(const Option& option, const std::string& shownAs) {
    int& n = times[Index(&option)];
    if (n > 0 && !option.repeatable) return Fail(shownAs + " is given twice");
    ++n;
    return {};
}

OptionTable::Result OptionTable::Run(const Option& option, const std::string& shownAs, const std::string& value) {
    std::string why;
    if (option.apply(value, why)) return {};
    // Without a reason from apply this gives, say, "--players needs 2, 3 or 4"; with one,
    // "--players: " and the reason.
    return Fail(why.empty() ? shownAs + " needs " + option.needs : shownAs + ": " + why);
}

OptionTable::Result OptionTable::Read(const std::vector<std::string>& words, std::vector<Given>& given) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Words are taken from left to right, so an error before --help is reported instead of the
        // help, and nothing after --help is looked at.
        if (word == "--help" || word == "-h") {
            Result r;
            r.help = true;
            return r;
        }
        // Catches "-x" and a bare "--". A lone "-" passes on to the next check and is an
        // unexpected argument.
        if (word.size() > 1 && word[0] == '-' && (word[1] != '-' || word.size() == 2))
            return Fail("unknown option '" + word + "'");
        if (word.compare(0, 2, "--") != 0) return Fail("unexpected argument '" + word + "'");
        // Splits at the first '=', so the value may hold more of them. In "--seed=7" eq is 6,
        // which gives the name 4 characters from position 2.
        std::size_t eq = word.find('=');
        std::string name = word.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const Option* option = Find(name);
        const std::string shownAs = "--" + name;
        if (!option) return Fail("unknown option '" + shownAs + "'");
        Given g{option, shownAs, {}};
        if (eq != std::string::npos) {
            g.value = word.substr(eq + 1);
        } else if (!option->isFlag) {
            // The next word is the value, unless it is the next option: a
            // forgotten value must not swallow it.
            if (i + 1 >= words.size() || words[i + 1].compare(0, 2, "--") == 0) return Fail(shownAs + " needs a value");
            // Steps over the value so that the loop does not read it as an option. A single dash
            // is allowed at its start, which lets "--offset -5" through.
            g.value = words[++i];
        }
        if (Result r = Count(*option, shownAs); !r) return r;
        given.push_back(std::move(g));
    }
    return {};
}

OptionTable::Result OptionTable::Apply(const Given& given) { return Run(*given.option, given.shownAs, given.value); }

// Reading all words before applying any means that a misspelt option or --help leaves the fields
// at their defaults, which the help can then show. An unfit value stops the applying midway: those
// before it are already stored. Missing required options are reported last.
OptionTable::Result OptionTable::Parse(const std::vector<std::string>& words) {
    std::vector<Given> given;
    Result r = Read(words, given);
    if (!r || r.help) return r;
    for (const Given& g : given)
        if (Result applied = Apply(g); !applied) return applied;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].required && times[i] == 0) return Fail("--" + options[i].name + " is required");
    return {};
}

OptionTable::Result OptionTable::Parse(int argc, const char* const* argv) {
    // With argc 0 both ends are argv itself, giving an empty list instead of starting past the
    // end.
    return Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)));
}

OptionTable::Result OptionTable::Set(const std::string& name, const std::string& value) {
    const Option* option = Find(name);
    // A command-line-only option gets the same answer as a name that does not exist.
    if (!option || option->commandLineOnly) return Fail("unknown setting '" + name + "'");
    const std::string shownAs = "setting '" + name + "'";
    if (Result r = Count(*option, shownAs); !r) return r;
    return Run(*option, shownAs, value);
}

bool OptionTable::WasGiven(const std::string& name) const {
    const Option* option = Find(name);
    return option && times[Index(option)] > 0;
}

// --- texts ----------------------------------------------------------------------

std::string OptionTable::Synopsis(const std::string& command, const std::string& form, std::size_t lead) const {
    // Units are split at blanks outside brackets, so "[--room | --create]" stays on one line.
    std::vector<std::string> units;
    if (form.empty()) {
        // Only names go in here; the value words are added below, in the same step that serves a
        // written form.
        for (const Option& o : options) units.push_back(o.required ? "--" + o.name : "[--" + o.name + "]");
    } else {
        std::string unit;
        int depth = 0;
        for (char c : form) {
            if (c == '[') ++depth;
            if (c == ']') --depth;
            if (c == ' ' && depth == 0) {
                if (!unit.empty()) units.push_back(unit);
                unit.clear();
            } else {
                unit += c;
            }
        }
        if (!unit.empty()) units.push_back(unit);
    }
    for (std::string& unit : units) {
        std::string out;
        for (std::size_t i = 0; i < unit.size();) {
            // Copies everything but option names as it stands, so the value word lands before a
            // closing bracket: "[--players]" becomes "[--players N]". A name not in the table
            // stays as written.
            if (unit.compare(i, 2, "--") != 0) {
                out += unit[i++];
                continue;
            }
            std::size_t end = i + 2;
            while (end < unit.size() && IsNameChar(unit[end])) ++end;
            std::string name = unit.substr(i + 2, end - i - 2);
            out += unit.substr(i, end - i);
            if (const Option* o = Find(name); o && !o->value.empty()) out += " " + o->value;
            i = end;
        }
        unit = out;
    }
    std::string text = command;
    std::size_t column = lead + command.size();
    const std::size_t indent = lead + command.size() + 1;
    for (const std::string& unit : units) {
        // column starts one below indent, so the first unit stays beside the command however long
        // it is. With lead 7 and a 15-character command, units of 30 end at columns 53 and 84; a
        // third would reach 115 and moves to a new line at indent 23.
        if (column + 1 + unit.size() > SynopsisWidth && column > indent) {
            text += "\n" + std::string(indent, ' ') + unit;
            column = indent + unit.size();
        } else {
            text += " " + unit;
            column += 1 + unit.size();
        }
    }
    return text;
}

std::string OptionTable::OptionsHelp() const {
    auto left = [](const Option& o) { return "--" + o.name + (o.value.empty() ? "" : " " + o.value); };
    std::size_t width = 6;  // "--help"
    for (const Option& o : options)
        if (left(o).size() <= HelpColumnAtMost) width = std::max(width, left(o).size());
    std::string out;
    auto line = [&](const std::string& l, const std::string& help) {
        // Pads to the common width plus two blanks: at width 12, "--help" gets 8. The size test
        // keeps the unsigned subtraction from wrapping for a left part longer than width.
        out += "  " + l + std::string(l.size() < width ? width - l.size() + 2 : 2, ' ') + help + "\n";
    };
    line("--help", "this text");
    for (const Option& o : options) {
        std::string help = o.help;
        // Flags show no default here, though MarkdownTable does list their on or off.
        if (o.show && !o.isFlag) help += "; default " + o.show();
        line(left(o), help);
    }
    return out;
}

std::string OptionTable::MarkdownTable(const std::string& firstColumn) const {
    std::string out = "| " + firstColumn + " | Default | Meaning |\n|---|---|---|\n";
    for (const Option& o : options) {
        if (o.commandLineOnly) continue;
        // The value word needs escaping because Choice joins its words with bars.
        out += "| `" + o.name + "`" + (o.value.empty() ? "" : " " + EscapeBars(o.value)) + " | " +
               (o.show ? o.show() : "") + " | " + EscapeBars(o.help) + " |\n";
    }
    return out;
}

}  // namespace cmdline
