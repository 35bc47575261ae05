#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cmdline {

// The options of one command, each written once: its name, the word shown
// for its value, its help line, how its text is checked and stored, and how
// its default is shown. The reading of a command line, the help text and a
// documents' table of the options are all made from it, so none of them can
// drift from the others.
//
// A table is bound to the variables its options fill (built fresh for each
// reading, usually by a function of the command's own) and remembers which
// options it has read, so that one given twice is refused and a list's
// first value replaces its default.
//
//   --name value, --name=value   an option with a value (a next word that
//                                starts with "--" is the next option, not the
//                                value: --name=--odd gives such a value)
//   --flag, --flag=yes|no        a flag
//   --help, -h                   stops the reading: the caller prints the help
//
// Anything else is refused with a message that names the option and what a
// fit value is ("--players needs 2, 3 or 4").
class OptionTable {
public:
    struct Option {
        std::string name;   // without the dashes
        std::string value;  // the word for its value in the help ("N", "FILE"); empty for a flag
        std::string help;   // what it does, one line
        // What a fit value is, for the message about an unfit one
        // ("a whole number from 1 to 20").
        std::string needs;
        // Checks the text and stores it; false when it is unfit. `why`, when
        // set, replaces the usual "needs ..." with a reason of its own.
        std::function<bool(const std::string& text, std::string& why)> apply;
        // The current value as the help shows it (before the reading: the
        // default); none for options whose default goes without saying.
        std::function<std::string()> show;
        bool repeatable = false;
        bool required = false;
        // Only on the command line: not a setting of a config file, not in
        // the documents' table (e.g. --config itself).
        bool commandLineOnly = false;
        bool isFlag = false;

        Option& Required() {
            required = true;
            return *this;
        }
        Option& CommandLineOnly() {
            commandLineOnly = true;
            return *this;
        }
        // The default as the help should word it ("random", "the first scene").
        Option& Shows(std::string text) {
            show = [text = std::move(text)] { return text; };
            return *this;
        }
        // No default in the help (e.g. a file to read).
        Option& NoDefault() {
            show = nullptr;
            return *this;
        }
        Option& Needs(std::string text) {
            needs = std::move(text);
            return *this;
        }
    };

    // What a reading found. `help`: --help or -h came (the reading stopped there).
    struct Result {
        bool ok = true;
        bool help = false;
        std::string error;
        explicit operator bool() const { return ok; }
    };

    // An option with a value as the command line gave it, read but not yet applied.
    struct Given {
        const Option* option = nullptr;
        std::string shownAs;  // "--name", as the messages name it
        std::string value;
    };

    OptionTable() = default;
    OptionTable(const OptionTable&) = delete;
    OptionTable& operator=(const OptionTable&) = delete;
    OptionTable(OptionTable&&) = default;
    OptionTable& operator=(OptionTable&&) = default;

    // --- the kinds of option ----------------------------------------------
    Option& Flag(std::string name, std::string help, bool& field);
    template <class T>
    Option& Whole(std::string name, std::string value, std::string help, T& field,
                  T min = std::numeric_limits<T>::min(), T max = std::numeric_limits<T>::max());
    // Unset until given.
    template <class T>
    Option& Whole(std::string name, std::string value, std::string help, std::optional<T>& field,
                  T min = std::numeric_limits<T>::min(), T max = std::numeric_limits<T>::max());
    Option& Number(std::string name, std::string value, std::string help, double& field, double min, double max);
    // `ifEmpty`: what the option needs when an empty text is unfit (null: any text is fit).
    Option& Text(std::string name, std::string value, std::string help, std::string& field,
                 const char* ifEmpty = nullptr);
    // Comma-separated items, blanks trimmed; repeatable. The first value read
    // replaces the default, the next ones add to it.
    Option& List(std::string name, std::string value, std::string help, std::vector<std::string>& field);
    // One of a few words, each standing for a value of the field.
    template <class T>
    Option& Choice(std::string name, std::string help, T& field, std::vector<std::pair<std::string, T>> words);
    // Anything else: `apply` checks and stores, `needs` says what is fit.
    Option& Custom(std::string name, std::string value, std::string help, std::string needs,
                   std::function<bool(const std::string&, std::string&)> apply,
                   std::function<std::string()> show = nullptr);

    // --- reading ------------------------------------------------------------
    // Reads and applies the words of a command line (without the program's
    // name); a required option that did not come is an error (unless --help).
    Result Parse(const std::vector<std::string>& words);
    Result Parse(int argc, const char* const* argv);  // from argv[1]
    // Reads the words without applying them: unknown options, missing
    // values and repetitions are found here; the values are checked by Apply.
    Result Read(const std::vector<std::string>& words, std::vector<Given>& given);
    Result Apply(const Given& given);
    // One setting by its name without dashes, as a config file line gives it.
    Result Set(const std::string& name, const std::string& value);
    // Whether the option was read (by Read, Parse or Set) from this table.
    bool WasGiven(const std::string& name) const;

    // --- texts ----------------------------------------------------------------
    // The command's form, e.g. "snakes simulate --matches N [--players 2..4]".
    // `form` lays it out with the options' names ("--matches [--players]
    // [--room | --create]"), each given its value word from the table; empty:
    // every option in the table's order, the required ones unbracketed. The
    // line is wrapped to 96 columns, `lead` columns being taken before it
    // (e.g. by "usage: "), continuing under the first option.
    std::string Synopsis(const std::string& command, const std::string& form = "", std::size_t lead = 0) const;
    // --help, then a line per option: "  --name VALUE   help; default D".
    std::string OptionsHelp() const;
    // A Markdown table of the settings (all options but the command-line-only
    // ones): | `name` VALUE | default | meaning |.
    std::string MarkdownTable(const std::string& firstColumn = "Setting") const;

    const std::deque<Option>& Options() const { return options; }

private:
    static Option Named(std::string name, std::string value, std::string help, std::string needs);
    Option& Add(Option option);
    const Option* Find(const std::string& name) const;
    std::size_t Index(const Option* option) const;
    Result Fail(std::string error) const;
    Result Count(const Option& option, const std::string& shownAs);
    Result Run(const Option& option, const std::string& shownAs, const std::string& value);

    // A deque: an option's reference, handed out by Add, stays valid as more come.
    std::deque<Option> options;
    std::vector<int> times;  // how often each option was read
};

// The checks behind the kinds, for values read elsewhere (a worker's
// arguments, a file): the whole text must be the number, in range.
bool ParseWhole(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out);
bool ParseWhole(const std::string& text, std::uint64_t min, std::uint64_t max, std::uint64_t& out);
// Plain decimal notation ("2", "-0.5", "1e6"): no blanks, hex, inf or nan.
bool ParseNumber(const std::string& text, double min, double max, double& out);
// A number as the help shows it: 2, 0.5, 1000000.
std::string ShowNumber(double value);
// "a whole number from 1 to 20"; "2, 3 or 4" for a few; "a whole number" for any.
std::string WholeNeeds(std::int64_t min, std::int64_t max, bool anyOfTheType);
std::string WholeNeeds(std::uint64_t min, std::uint64_t max, bool anyOfTheType);

// --- templates -----------------------------------------------------------------

namespace detail {
template <class T>
bool ParseInto(const std::string& text, T min, T max, T& out) {
    if constexpr (std::is_signed_v<T>) {
        std::int64_t v = 0;
        if (!ParseWhole(text, min, max, v)) return false;
        out = static_cast<T>(v);
    } else {
        std::uint64_t v = 0;
        if (!ParseWhole(text, min, max, v)) return false;
        out = static_cast<T>(v);
    }
    return true;
}

template <class T>
std::string Needs(T min, T max) {
    const bool any = min == std::numeric_limits<T>::min() && max == std::numeric_limits<T>::max();
    if constexpr (std::is_signed_v<T>)
        return WholeNeeds(static_cast<std::int64_t>(min), static_cast<std::int64_t>(max), any);
    else
        return WholeNeeds(static_cast<std::uint64_t>(min), static_cast<std::uint64_t>(max), any);
}

std::string OrList(const std::vector<std::string>& words);
}  // namespace detail

template <class T>
OptionTable::Option& OptionTable::Whole(std::string name, std::string value, std::string help, T& field, T min,
                                        T max) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    Option o = Named(std::move(name), std::move(value), std::move(help), detail::Needs(min, max));
    o.apply = [&field, min, max](const std::string& text, std::string&) {
        return detail::ParseInto(text, min, max, field);
    };
    o.show = [&field] { return std::to_string(field); };
    return Add(std::move(o));
}

template <class T>
OptionTable::Option& OptionTable::Whole(std::string name, std::string value, std::string help,
                                        std::optional<T>& field, T min, T max) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    Option o = Named(std::move(name), std::move(value), std::move(help), detail::Needs(min, max));
    o.apply = [&field, min, max](const std::string& text, std::string&) {
        T v{};
        if (!detail::ParseInto(text, min, max, v)) return false;
        field = v;
        return true;
    };
    o.show = [&field] { return field ? std::to_string(*field) : std::string("none"); };
    return Add(std::move(o));
}

template <class T>
OptionTable::Option& OptionTable::Choice(std::string name, std::string help, T& field,
                                         std::vector<std::pair<std::string, T>> words) {
    std::vector<std::string> names;
    std::string shown;
    for (const auto& w : words) {
        names.push_back(w.first);
        shown += (shown.empty() ? "" : "|") + w.first;
    }
    Option o = Named(std::move(name), std::move(shown), std::move(help), detail::OrList(names));
    o.apply = [&field, words](const std::string& text, std::string&) {
        for (const auto& w : words)
            if (w.first == text) {
                field = w.second;
                return true;
            }
        return false;
    };
    o.show = [&field, words] {
        for (const auto& w : words)
            if (w.second == field) return w.first;
        return std::string("none");
    };
    return Add(std::move(o));
}

}  // namespace cmdline
