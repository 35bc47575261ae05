/*
 * Exercises cmdline::OptionTable through one sample table that has every kind of option, bound to
 * the fields of a plain struct. Most tests build a new struct and table, feed words to Parse or a
 * single name and value to Set, and then compare the stored fields or the exact error text. The
 * same table also has to produce the help, the synopsis and the Markdown settings table, so one
 * change to an option shows up in several expected texts. The last test calls the number parsing
 * and formatting functions without a table.
 */
#include "cmdline/OptionTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Mode { Normal, Twist };

// The initial values are also the defaults that the help and the Markdown table print, so changing
// one here changes those expected texts as well.
struct Settings {
    int count = 5;
    int players = 2;
    double rate = 2;
    std::string name = "pat";
    std::string file;
    bool verbose = false;
    std::vector<std::string> tags = {"default"};
    Mode mode = Mode::Normal;
    // Empty means that no seed was given, which a plain integer could not tell apart from a seed
    // of 0.
    std::optional<std::uint64_t> seed;
    std::string config;
    std::string profile;
};

// The options write into the struct that is passed in, and the profile callback keeps a reference
// to it, so the struct must outlive the table. The table itself may be a temporary, as in
// Table(s).Parse(...), because the results stay in the struct.
cmdline::OptionTable Table(Settings& s) {
    cmdline::OptionTable t;
    t.Whole("count", "N", "how many", s.count, 1, 10).Required();
    t.Whole("players", "2..4", "players of a match", s.players, 2, 4);
    t.Number("rate", "R", "per second", s.rate, 0.5, 20);
    t.Text("name", "NAME", "who", s.name);
    // The bar in the help text is there to test escaping in the Markdown table. The last argument
    // says what the option needs and makes an empty value an error; name has no such argument and
    // accepts one.
    t.Text("file", "FILE", "where | how", s.file, "a file name");
    t.Flag("verbose", "say more", s.verbose);
    t.List("tag", "T", "labels", s.tags);
    t.Choice("mode", "the rules", s.mode, {{"normal", Mode::Normal}, {"twist", Mode::Twist}});
    t.Whole("seed", "S", "random seed", s.seed).Shows("random");
    // The callback can refuse in two ways. With a reason set, the error is "--profile: " and that
    // reason; with none, as for an empty text, it falls back on the wording given here, "--profile
    // needs a profile name".
    t.Custom("profile", "P", "a profile", "a profile name", [&s](const std::string& text, std::string& why) {
        if (text.find('/') != std::string::npos) {
            why = "no slashes in a profile name";
            return false;
        }
        s.profile = text;
        return !text.empty();
    });
    // Being for the command line only keeps it out of Set and the Markdown table, though the help
    // and the synopsis still list it. NoDefault drops the "default ..." part from its help line.
    t.Text("config", "FILE", "read FILE first", s.config).CommandLineOnly().NoDefault();
    return t;
}

// Splits at blanks and turns a word that is exactly '' into an empty one: "--count ''" gives
// "--count" and "". There is no other quoting, so a value containing a blank cannot be written
// this way.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w == "''" ? "" : w);
    return words;
}

TEST(OptionTable, MistakesAreRefusedNamingTheOptionAndWhatItNeeds) {
    // Most lines include a valid --count 3, so that the missing required option is not what gets
    // reported. The large seed is 2 to the power 64, one more than an unsigned 64-bit integer can
    // hold, and must be refused rather than wrap round to 0.
    const struct {
        const char* line;  // '' stands for an empty word
        const char* error;
    } cases[] = {
        {"--count 3 --colour red", "unknown option '--colour'"},
        {"--count 3 -v", "unknown option '-v'"},
        {"--count 3 -", "unexpected argument '-'"},
        {"--count 3 stray", "unexpected argument 'stray'"},
        {"--count", "--count needs a value"},
        // A forgotten value does not swallow the next option.
        {"--name --count 3", "--name needs a value"},
        {"--count 5x", "--count needs a whole number from 1 to 10"},
        {"--count ''", "--count needs a whole number from 1 to 10"},
        {"--count +3", "--count needs a whole number from 1 to 10"},
        {"--count 0", "--count needs a whole number from 1 to 10"},
        {"--count 11", "--count needs a whole number from 1 to 10"},
        {"--count 99999999999999999999", "--count needs a whole number from 1 to 10"},
        {"--count 3 --players 5", "--players needs 2, 3 or 4"},
        {"--count 3 --rate 30", "--rate needs a number from 0.5 to 20"},
        {"--count 3 --rate 0.1", "--rate needs a number from 0.5 to 20"},
        {"--count 3 --rate 2s", "--rate needs a number from 0.5 to 20"},
        {"--count 3 --rate inf", "--rate needs a number from 0.5 to 20"},
        {"--count 3 --rate 0x10", "--rate needs a number from 0.5 to 20"},
        {"--count 3 --rate 1e", "--rate needs a number from 0.5 to 20"},
        {"--count 3 --file ''", "--file needs a file name"},
        {"--count 3 --mode fast", "--mode needs normal or twist"},
        {"--count 3 --verbose=maybe", "--verbose needs yes or no"},
        {"--count 3 --seed -1", "--seed needs a whole number"},
        {"--count 3 --seed 18446744073709551616", "--seed needs a whole number"},
        {"--count 3 --profile a/b", "--profile: no slashes in a profile name"},
        {"--count 3 --profile=", "--profile needs a profile name"},
        {"--count 3 --count 4", "--count is given twice"},
        {"--count=3 --count 4", "--count is given twice"},
        {"--verbose --count 3 --verbose", "--verbose is given twice"},
        {"--players 3", "--count is required"},
    };
    // Each case needs its own table, because a table remembers which options it has been given and
    // refuses a second one.
    for (const auto& c : cases) {
        Settings s;
        cmdline::OptionTable::Result r = Table(s).Parse(Words(c.line));
        EXPECT_FALSE(r.ok) << c.line;
        EXPECT_FALSE(r.help) << c.line;
        EXPECT_EQ(r.error, c.error) << c.line;
    }
}

TEST(OptionTable, EveryKindStoresWhatItRead) {
    Settings s;
    cmdline::OptionTable t = Table(s);
    cmdline::OptionTable::Result r =
        t.Parse(Words("--count=7 --players 4 --rate 0.75 --name '' --file f.json --verbose --tag a --tag b,,c "
                      "--mode twist --seed 18446744073709551615 --profile p_1 --config x.conf"));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(s.count, 7);
    EXPECT_EQ(s.players, 4);
    EXPECT_DOUBLE_EQ(s.rate, 0.75);
    // An empty value is legal for this option and replaces the default "pat".
    EXPECT_EQ(s.name, "");
    EXPECT_EQ(s.file, "f.json");
    EXPECT_TRUE(s.verbose);
    // The first --tag replaces the default, the next add to it; empty items are skipped.
    EXPECT_EQ(s.tags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.mode, Mode::Twist);
    // The largest unsigned 64-bit value, one below the seed that the test above sees refused.
    EXPECT_EQ(s.seed, 18446744073709551615ull);
    EXPECT_EQ(s.profile, "p_1");
    EXPECT_EQ(s.config, "x.conf");
    EXPECT_TRUE(t.WasGiven("rate"));
    EXPECT_FALSE(t.WasGiven("nothing"));

    Settings untouched;
    ASSERT_TRUE(Table(untouched).Parse(Words("--count 1 --verbose=no")).ok);
    EXPECT_FALSE(untouched.verbose);
    // The default list is dropped only once a --tag is given; without one it stays as it was.
    EXPECT_EQ(untouched.tags, (std::vector<std::string>{"default"}));
    EXPECT_FALSE(untouched.seed.has_value());
    // A negative number is a value, not an option.
    Settings negative;
    EXPECT_EQ(Table(negative).Parse(Words("--count -3")).error, "--count needs a whole number from 1 to 10");
}

TEST(OptionTable, HelpStopsTheReadingBeforeAnythingIsApplied) {
    for (const char* line : {"--help", "-h", "--rate 4 --help --bogus", "--count 3 -h stray"}) {
        Settings s;
        cmdline::OptionTable::Result r = Table(s).Parse(Words(line));
        EXPECT_TRUE(r.ok) << line;
        EXPECT_TRUE(r.help) << line;
        EXPECT_TRUE(r.error.empty()) << line;
        // The lines with --rate 4 and --count 3 before the help word leave the defaults in place,
        // so values are stored only after the reading has ended without a help request. Help also
        // lifts the demand for --count, and the wrong words after it are not reported.
        EXPECT_DOUBLE_EQ(s.rate, 2) << line;
        EXPECT_EQ(s.count, 5) << line;
    }
    // What comes before it is still read, and refused when wrong.
    Settings s;
    EXPECT_EQ(Table(s).Parse(Words("--bogus --help")).error, "unknown option '--bogus'");
}

TEST(OptionTable, ASettingByNameIsCheckedAsOnTheCommandLine) {
    Settings s;
    cmdline::OptionTable t = Table(s);
    // Set stores its value at once and does not ask for the required count, which has not been
    // given here.
    EXPECT_TRUE(t.Set("rate", "4").ok);
    EXPECT_DOUBLE_EQ(s.rate, 4);
    // For a flag, an empty value means on.
    EXPECT_TRUE(t.Set("verbose", "").ok);
    EXPECT_TRUE(s.verbose);
    // The value 5 lies within the range of rate, so the repetition alone is the reason for the
    // refusal.
    EXPECT_EQ(t.Set("rate", "5").error, "setting 'rate' is given twice");
    EXPECT_EQ(t.Set("count", "12").error, "setting 'count' needs a whole number from 1 to 10");
    EXPECT_EQ(t.Set("colour", "red").error, "unknown setting 'colour'");
    // A command-line-only option is no setting.
    EXPECT_EQ(t.Set("config", "other.conf").error, "unknown setting 'config'");
    EXPECT_TRUE(s.config.empty());
}

TEST(OptionTable, TheHelpListsEveryOptionWithItsValueAndDefault) {
    // One column for the help, after the longest option; flags and options
    // with no default to show have none.
    Settings s;
    // The longest entry, "--mode normal|twist", has 19 characters; with two blanks before and two
    // after it, the help starts at column 23. "--count N" has 9 characters and is therefore padded
    // with 12 blanks.
    EXPECT_EQ(Table(s).OptionsHelp(),
        "  --help               this text\n"
        "  --count N            how many; default 5\n"
        "  --players 2..4       players of a match; default 2\n"
        "  --rate R             per second; default 2\n"
        "  --name NAME          who; default pat\n"
        "  --file FILE          where | how; default none\n"
        "  --verbose            say more\n"
        "  --tag T              labels; default default\n"
        "  --mode normal|twist  the rules; default normal\n"
        "  --seed S             random seed; default random\n"
        "  --profile P          a profile\n"
        "  --config FILE        read FILE first\n");
    // An option too long for the column keeps two blanks before its help.
    Settings t;
    cmdline::OptionTable table = Table(t);
    bool on = false;
    table.Flag("a-very-long-option-name-indeed-yes", "long", on);
    EXPECT_NE(table.OptionsHelp().find("  --a-very-long-option-name-indeed-yes  long\n"), std::string::npos);
    // The overlong option does not widen the column for the rest: this line keeps its 12 blanks.
    EXPECT_NE(table.OptionsHelp().find("  --count N            how many"), std::string::npos);
}

TEST(OptionTable, TheSynopsisTakesTheValueWordsFromTheTable) {
    Settings s;
    cmdline::OptionTable t = Table(s);
    // The template chooses the options and their grouping. Each name gains its value word, while
    // brackets and bars are copied as they stand.
    EXPECT_EQ(t.Synopsis("tool", "--count [--mode] [--file | --config]"),
              "tool --count N [--mode normal|twist] [--file FILE | --config FILE]");
    // The whole table: required options bare, the others in brackets,
    // wrapped under the first option within 96 columns (7 taken by "usage: ").
    std::string all = t.Synopsis("some-tool", "", 7);
    EXPECT_EQ(all.rfind("some-tool --count N [--players 2..4] [--rate R]", 0), 0u) << all;
    std::istringstream in(all);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        // Only the first line shares its width with "usage: ", so it may hold at most 96 - 7 = 89
        // characters itself.
        EXPECT_LE(line.size() + (lines == 0 ? 7 : 0), 96u) << line;
        if (lines > 0) {
            // The 10 is the length of "some-tool" and the blank after it, so wrapped lines start
            // at column 17, right under --count.
            EXPECT_EQ(line.find_first_not_of(' '), 7u + 10u) << line;
        }
    }
    EXPECT_EQ(lines, 2);
    EXPECT_NE(all.find("[--config FILE]"), std::string::npos);
}

TEST(OptionTable, TheDocumentsTableHoldsTheSettingsWithTheirDefaults) {
    Settings s;
    std::string table = Table(s).MarkdownTable();
    // Finding the text at position 0 with rfind is a starts-with test: it fixes the header and the
    // first row, and leaves the later rows to the checks below.
    EXPECT_EQ(table.rfind("| Setting | Default | Meaning |\n|---|---|---|\n| `count` N | 5 | how many |\n", 0), 0u)
        << table;
    // A bar in a cell is escaped; a flag shows on or off; the command-line-only option has no row.
    EXPECT_NE(table.find("| `file` FILE | none | where \\| how |\n"), std::string::npos) << table;
    EXPECT_NE(table.find("| `mode` normal\\|twist | normal | the rules |\n"), std::string::npos) << table;
    EXPECT_NE(table.find("| `verbose` | off | say more |\n"), std::string::npos) << table;
    // This searches the whole table, so the word may not appear in another setting's help text
    // either.
    EXPECT_EQ(table.find("config"), std::string::npos) << table;
}

TEST(OptionTable, ValuesReadElsewhereGetTheSameChecks) {
    std::int64_t n = 0;
    EXPECT_TRUE(cmdline::ParseWhole("65535", 1, 65535, n));
    EXPECT_EQ(n, 65535);
    // The bad values cover both sides of the range (0 and 65536), blanks before and after, a
    // letter among the digits and a minus sign alone.
    for (const char* bad : {"", "0", "65536", " 80", "80 ", "8o", "-"}) EXPECT_FALSE(cmdline::ParseWhole(bad, 1, 65535, n)) << bad;
    double d = 0;
    EXPECT_TRUE(cmdline::ParseNumber("-2.5e1", -100, 100, d));
    EXPECT_DOUBLE_EQ(d, -25);
    for (const char* bad : {"", "nan", "1,5", "2 ", "--1"}) EXPECT_FALSE(cmdline::ParseNumber(bad, -100, 100, d)) << bad;
    // A stream with default formatting would print 1e+06 here; the help and error texts need plain
    // digits.
    EXPECT_EQ(cmdline::ShowNumber(1e6), "1000000");
    EXPECT_EQ(cmdline::ShowNumber(0.01), "0.01");
}

}  // namespace
