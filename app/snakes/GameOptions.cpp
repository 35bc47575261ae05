#include "app/snakes/GameOptions.h"

#include <cmath>
#include <cstdlib>

#include "engine/DataDirectory.h"

namespace {

bool ParseSize(const std::string& s, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    if (std::sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    w = a;
    h = b;
    return true;
}

}  // namespace

void PrintGameUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: snakes [--profile NAME] [--server ws://HOST:PORT] [--window WxH] [--scene NAME]\n"
                 "              [--script FILE] [--seed N] [--verbose]\n"
                 "       snakes --screenshot FILE.png --scene NAME [--after SECONDS] [--script FILE]\n"
                 "              [--size WxH] [--seed N] [--profile NAME]\n"
                 "       snakes --icon FILE.png [--size WxH]\n"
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
                 "--icon writes the game's icon.\n");
}

bool ParseGameOptions(int argc, char** argv, GameOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot)) return false;
        } else if (arg == "--scene") {
            if (!value(o.scene)) return false;
        } else if (arg == "--script") {
            if (!value(o.script)) return false;
        } else if (arg == "--icon") {
            if (!value(o.icon)) return false;
        } else if (arg == "--profile") {
            if (!value(v)) return false;
            std::string why;
            if (!engine::DataDirectory::IsValidProfileName(v, &why)) {
                error = "--profile: " + why;
                return false;
            }
            o.profile = v;
        } else if (arg == "--server") {
            if (!value(o.server) || o.server.empty()) {
                error = "--server needs ws://HOST:PORT";
                return false;
            }
        } else if (arg == "--after") {
            if (!value(v)) return false;
            char* end = nullptr;
            o.after = std::strtod(v.c_str(), &end);
            if (v.empty() || !end || *end || !std::isfinite(o.after) || o.after < 0 || o.after > 24 * 3600) {
                error = "--after needs a number of seconds";
                return false;
            }
        } else if (arg == "--size") {
            if (!value(v)) return false;
            if (!ParseSize(v, o.width, o.height)) {
                error = "--size needs WIDTHxHEIGHT (16 to 8192 each)";
                return false;
            }
        } else if (arg == "--window") {
            if (!value(v)) return false;
            if (!ParseSize(v, o.windowWidth, o.windowHeight)) {
                error = "--window needs WIDTHxHEIGHT (16 to 8192 each)";
                return false;
            }
        } else if (arg == "--seed") {
            if (!value(v)) return false;
            char* end = nullptr;
            unsigned long long s = std::strtoull(v.c_str(), &end, 10);
            if (v.empty() || v[0] == '-' || !end || *end) {
                error = "--seed needs a whole number";
                return false;
            }
            o.seed = s;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    if (!o.screenshot.empty() && o.scene.empty()) {
        error = "--screenshot needs --scene NAME";
        return false;
    }
    return true;
}
