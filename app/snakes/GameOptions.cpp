/*
 * Describes the options in one table bound to the fields of a GameOptions, and uses that table
 * both to read the arguments and to print the help. Parsing writes through references straight
 * into the caller's struct, so the struct must outlive the table. The usage text binds its table
 * to a fresh struct, so the values behind it are the initial ones and not what the user typed. A
 * rule that joins two options is checked after parsing, when both values are known.
 */
#include "app/snakes/GameOptions.h"

#include "cmdline/OptionTable.h"
#include "engine/DataDirectory.h"

namespace {

constexpr int MinSide = 16, MaxSide = 8192;

// "WIDTHxHEIGHT", each side a whole number from MinSide to MaxSide.
bool ParseSize(const std::string& s, int& w, int& h) {
    // Splits at the first x of either case: "800x600" gives 800 and 600. A second x, as in
    // "80x60x4", stays in the right half for ParseWhole to judge.
    std::size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    // Both sides are read into locals first, so a bad height leaves w and h as they were.
    std::int64_t a = 0, b = 0;
    if (!cmdline::ParseWhole(s.substr(0, x), MinSide, MaxSide, a) ||
        !cmdline::ParseWhole(s.substr(x + 1), MinSide, MaxSide, b))
        return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// One option fills two fields here, so it needs a custom entry: the first function parses, the
// second turns the current pair back into text such as "540x960". Both hold w and h by reference,
// so those must live as long as the table.
void Size(cmdline::OptionTable& t, const char* name, const char* help, int& w, int& h) {
    t.Custom(name, "WxH", help, "WIDTHxHEIGHT (16 to 8192 each)",
             [&w, &h](const std::string& text, std::string&) { return ParseSize(text, w, h); },
             [&w, &h] { return std::to_string(w) + "x" + std::to_string(h); });
}

// Every option of `snakes` (but its simulate and bot commands), bound to `o`.
cmdline::OptionTable Table(GameOptions& o) {
    cmdline::OptionTable t;
    t.Custom("profile", "NAME", "a separate set of stored preferences (two windows with two profiles are two players)",
             "a profile name",
             [&o](const std::string& text, std::string& why) {
                 // The name is checked before it is stored, with the reason left in why. Without
                 // the option the optional stays empty, and a screenshot run then keeps its
                 // preferences in memory.
                 if (!engine::DataDirectory::IsValidProfileName(text, &why)) return false;
                 o.profile = text;
                 return true;
             });
    t.Text("server", "ws://HOST:PORT", "the room service of online play", o.server, "ws://HOST:PORT")
        .Shows("the stored setting \"OnlineServer\", else one started in this program");
    Size(t, "window", "the window's size at start", o.windowWidth, o.windowHeight);
    t.Text("scene", "NAME", "the scene to start at", o.scene, "a scene name").Shows("the first scene");
    t.Text("script", "FILE", "a script to play (docs/screenshot-script.md)", o.script, "a file name").NoDefault();
    t.Whole("seed", "N", "the seed of the game's random numbers", o.seed).Shows("random");
    t.Flag("verbose", "every line of the log, not only warnings and errors", o.verbose);
    t.Text("screenshot", "FILE.png", "render offscreen into this picture, with no window", o.screenshot, "a file name")
        .NoDefault();
    // The upper limit is one day, 86400 seconds, which at the offscreen game's 60 frames a second
    // comes to 5184000 frames.
    t.Number("after", "SECONDS", "seconds of game time to run after the script, before the picture", o.after, 0,
             24 * 3600)
        .Needs("a number of seconds");
    Size(t, "size", "the size of the picture", o.width, o.height);
    t.Text("icon", "FILE.png", "write the game's icon into this picture (256x256 unless --size says)", o.icon,
           "a file name")
        .NoDefault();
    return t;
}

}  // namespace

void PrintGameUsage(std::FILE* to) {
    GameOptions defaults;
    cmdline::OptionTable t = Table(defaults);
    // The later usage lines open with the same seven columns as spaces, so the command names line
    // up.
    const std::size_t lead = 7;  // "usage: "
    const std::string text =
        "usage: " + t.Synopsis("snakes", "[--profile] [--server] [--window] [--scene] [--script] [--seed] [--verbose]", lead) +
        "\n       " +
        t.Synopsis("snakes", "--screenshot --scene [--after] [--script] [--size] [--seed] [--profile]", lead) +
        "\n       " + t.Synopsis("snakes", "--icon [--size]", lead) +
        "\n"
        "       snakes simulate ...\n"
        "       snakes bot --server URL ...\n"
        "\n"
        "With no options the game opens its window at the first scene. --screenshot renders\n"
        "offscreen, with no window or display: it runs the script (docs/screenshot-script.md),\n"
        "then SECONDS more (default 1), and writes the picture. --script without --screenshot\n"
        "plays the script in the window and closes it at the end. --profile keeps a separate\n"
        "set of stored preferences (two windows with two profiles are two players). Online play\n"
        "meets other players at --server (or the stored setting \"OnlineServer\"); without one the\n"
        "game starts the room service itself on this computer, and a second window joins it.\n"
        "--icon writes the game's icon.\n"
        "\n" +
        t.OptionsHelp();
    std::fputs(text.c_str(), to);
}

bool ParseGameOptions(int argc, char** argv, GameOptions& o, std::string& error) {
    cmdline::OptionTable t = Table(o);
    cmdline::OptionTable::Result r = t.Parse(argc, argv);
    // These two are copied before the result is tested, so they are set after a mistake as well.
    o.help = r.help;
    o.sizeGiven = t.WasGiven("size");
    if (!r) {
        error = r.error;
        return false;
    }
    // Help is let through without a scene, so --help beside --screenshot prints the usage instead
    // of this message. In a window run an empty scene is accepted.
    if (!o.help && !o.screenshot.empty() && o.scene.empty()) {
        error = "--screenshot needs --scene NAME";
        return false;
    }
    return true;
}
