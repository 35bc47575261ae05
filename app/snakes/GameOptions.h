#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// What the `snakes` command line asks for (everything but `simulate`).
struct GameOptions {
    bool help = false;
    bool verbose = false;
    std::string screenshot;  // a PNG to render offscreen; empty opens the window
    std::string scene;       // the scene to start at
    std::string script;      // drives the offscreen run
    std::string icon;        // a PNG to write the app icon to
    std::optional<std::string> profile;
    std::string server;      // a remote room service; empty: the one in this process
    double after = 1.0;      // seconds to run before the screenshot
    int width = 1080, height = 1920;            // of a screenshot (or the icon's side)
    bool sizeGiven = false;                     // --size came (the icon is 256x256 otherwise)
    int windowWidth = 540, windowHeight = 960;  // of the window at start
    std::optional<uint64_t> seed;
};

// Fills options from the arguments; on a mistake returns false with a
// message for the user.
bool ParseGameOptions(int argc, char** argv, GameOptions& options, std::string& error);
void PrintGameUsage(std::FILE* to);
