/*
 * Chooses between three runs, writing the icon, rendering a picture offscreen or opening the
 * window, and hands back the process exit code. Parsing errors and help end the program first. The
 * icon run comes before the asset lookup because it draws from the art alone, with no engine or
 * scene; the other two runs share that lookup.
 */
#include "app/snakes/Game.h"

#include <cstdio>
#include <string>

#include "app/desktop/ArtPng.h"
#include "app/desktop/ScreenshotScript.h"
#include "app/snakes/GameOptions.h"
#include "app/snakes/GameRuntime.h"
#include "app/snakes/OffscreenGame.h"
#include "app/snakes/OnlineService.h"
#include "app/snakes/WindowGame.h"
#include "engine/Preferences.h"
#include "scenes/art/GameArt.h"

namespace {

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "snakes: %s\n", message.c_str());
    return code;
}

// The exit code tells the stages apart: 2 for a script that does not load or a scene that does not
// exist, 3 for a script that fails while it runs, 1 for trouble with the preferences, the picture
// or its file.
int RunScreenshot(const GameOptions& o) {
    app::TerminalLog log(o.verbose);
    std::string error;
    desktop::ScreenshotScript script;
    if (!o.script.empty() && !script.Load(o.script, error)) return Fail(2, error);
    // Without a profile the run starts from defaults and stores nothing.
    auto prefs = app::MakePreferences(o.profile, o.profile.has_value(), error);
    if (!prefs) return Fail(1, error);
    OffscreenGame game(o.width, o.height, std::move(prefs), o.seed);
    if (!game.Ok()) return Fail(1, "cannot make the picture: " + game.Error());
    // Scripts can go online as the window does.
    app::OnlineService online(game.GetEngine(), app::OnlineService::ChosenServer(o.server, game.GetEngine()));
    // The online service exists before the first scene loads and, being declared after the game,
    // is destroyed before the engine it was given.
    if (!game.Start(o.scene, error)) return Fail(2, error);
    if (!script.Run(game, error)) return Fail(3, error);
    game.RunFrames(o.after);
    if (!game.Shot(o.screenshot, error)) return Fail(1, error);
    return 0;
}

int RunIcon(const GameOptions& o) {
    GameArt art;
    std::string error;
    // The options default to a screenshot's 1080x1920, so the numbers alone cannot show whether
    // --size came.
    const int width = o.sizeGiven ? o.width : 256, height = o.sizeGiven ? o.height : 256;
    if (!desktop::WriteArtPng(art, "app/icon", width, height, o.icon, error)) return Fail(1, error);
    return 0;
}

}  // namespace

int RunGame(int argc, char** argv) {
    GameOptions o;
    std::string error;
    if (!ParseGameOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "snakes: %s\n", error.c_str());
        PrintGameUsage(stderr);
        return 2;
    }
    if (o.help) {
        PrintGameUsage(stdout);
        return 0;
    }
    if (!o.icon.empty()) return RunIcon(o);
    app::FindInstalledAssets();
    return o.screenshot.empty() ? RunWindowGame(o) : RunScreenshot(o);
}
