// The game in a browser page: the engine and its scenes, drawn on the page's
// canvas, its frames paced by requestAnimationFrame.
#include <emscripten.h>
#include <emscripten/em_js.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/snakes/DefaultControl.h"
#include "app/snakes/GameRuntime.h"
#include "app/web/LocalStoragePreferences.h"
#include "app/web/WebAudioOut.h"
#include "app/web/WebBridge.h"
#include "app/web/WebCompositor.h"
#include "app/web/WebInput.h"
#include "effects/WavFile.h"
#include "engine/Audio.h"
#include "engine/Engine.h"
#include "engine/FrameClock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/render/KeyboardNavigator.h"
#include "engine/render/SceneRenderer.h"
#include "net/web/BrowserWebSocketTransport.h"
#include "online/RoomConnection.h"
#include "services/InstallationId.h"
#include "scenes/art/GameArt.h"

namespace {

constexpr const char* FirstScene = "Startup";
// A phone at three device pixels per CSS pixel is drawn at two: the art
// stays sharp and every image costs less than half the pixels to draw and
// to composite.
constexpr float MaxPixelRatio = 2;

EM_JS(void, page_host, (char* out, int size), { stringToUTF8(window.location.host, out, size); });
EM_JS(void, page_origin, (char* out, int size), { stringToUTF8(window.location.origin, out, size); });

std::string PageHost() {
    char host[256] = "";
    page_host(host, sizeof host);
    return host;
}

class WebGame {
public:
    WebGame() : input(engine, navigator) {}

    bool Start(std::string& error) {
        logSink = engine::Log::AddSink([](engine::Log::Level level, std::string_view line) {
            std::string text(line);
            web_log(level == engine::Log::Level::Error ? 2 : level == engine::Log::Level::Warning ? 1 : 0, text.c_str());
        });
        auto prefs = std::make_unique<engine::Preferences>(std::make_unique<web::LocalStoragePreferences>());
        const auto& load = prefs->LoadResult();
        if (!load.message.empty()) engine::Log::Warning("Preferences: ", load.message);
        app::SetUpEngine(engine, std::move(prefs), std::nullopt);

        auto out = std::make_unique<web::WebAudioOut>([](const std::string& bytes, const std::string& name) {
            return WavFile::Parse(bytes, name);
        });
        if (out->Open()) {
            audio = out.get();
            engine.GetAudio().SetOutput(std::move(out));
        } else {
            engine::Log::Warning("Sound: this browser has no WebAudio; playing on silently");
        }
        // Online rooms are on the server that served the page, over the
        // browser's own WebSocket.
        connection = std::make_unique<online::RoomConnection>(
            engine, [] { return std::make_unique<net::BrowserWebSocketTransport>(); });
        connection->SetDeviceId(InstallationId::Get(engine.Prefs()));
        connection->SetServerLabel(PageHost());
        connection->SetOfflineCheck([] { return !net::BrowserWebSocketTransport::BrowserOnline(); });
        navigator.SetDefaultAction(DefaultControl);
        SyncScreen();
        input.Install();
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
                                       [](int, const EmscriptenUiEvent*, void* self) {
                                           static_cast<WebGame*>(self)->resized = true;
                                           return EM_FALSE;
                                       });
        return app::StartScene(engine, FirstScene, error);
    }

    void Frame() {
        double start = web_now();
        if (resized) SyncScreen();
        // A hidden tab gets no frames; back, it takes one short step.
        engine.Tick(clock.Next(start / 1000) * speed);
        app::FollowCamera(engine);
        renderer->focus = navigator.Focused(engine);
        const auto& changed = renderer->Render(engine);
        compositor.Flush();
        input.SyncFields();
        double spent = web_now() - start;
        // The page keeps its own timings for whoever measures it: when the
        // first picture of the first scene was drawn, and script time per frame.
        if (!firstDrawn && !changed.empty() && engine.ActiveScene() != FirstScene) {
            firstDrawn = true;
            web_report(web_now(), -1);
        }
        web_report(-1, spent);
    }

    void Fetched(int token, int status, const char* bytes, int length) {
        if (audio) audio->Fetched(token, status, std::string(bytes ? bytes : "", bytes ? length : 0));
    }

    // A scene object's centre in the page's CSS pixels; false when it is
    // not on screen.
    bool CentreOf(const std::string& path, float& x, float& y) const {
        size_t slash = path.find('/');
        engine::GameObject* o = engine.Find(path.substr(0, slash));
        if (o && slash != std::string::npos) o = o->FindChild(path.substr(slash + 1));
        engine::Vec2 logical;
        if (!o || !o->ActiveInHierarchy() || !app::ObjectCentre(engine, *o, logical)) return false;
        engine::Vec2 pixel = renderer->GetViewport().ToPixel(logical);
        x = pixel.x / pixelsPerCss;
        y = pixel.y / pixelsPerCss;
        return true;
    }
    // Runs game time faster than the clock, for tests that play whole
    // matches in real frames.
    void SetSpeed(double s) { speed = std::clamp(s, 0.1, 20.0); }

    web::WebInput& Input() { return input; }
    engine::Engine& GetEngine() { return engine; }
    engine::render::SceneRenderer& Renderer() { return *renderer; }

private:
    void SyncScreen() {
        resized = false;
        float size[8] = {1, 1, 1, 1, 0, 0, 0, 0};
        web_screen_sync(MaxPixelRatio, size);
        int w = static_cast<int>(size[0]), h = static_cast<int>(size[1]);
        float ratio = size[2] > 0 ? size[0] / size[2] : 1;
        // The safe area's margins, in the canvas's pixels.
        engine::render::SceneRenderer::SafeArea safe{size[4] * ratio, size[5] * ratio, size[6] * ratio, size[7] * ratio};
        if (renderer && w == compositor.TargetWidth() && h == compositor.TargetHeight()) {
            renderer->safeArea = safe;
            return;
        }
        compositor.SetTargetSize(w, h);
        // A new size makes every cached picture the wrong size: start afresh.
        renderer = std::make_unique<engine::render::SceneRenderer>(compositor, &art);
        renderer->backdrop = app::Backdrop;
        renderer->safeArea = safe;
        // Scenes built from here on are built for the page's screen.
        renderer->FitScreen(engine);
        pixelsPerCss = ratio;
        input.SetMapping(renderer->GetViewport(), pixelsPerCss);
    }

    // Declared so that the renderer's images go before the compositor.
    web::WebCompositor compositor;
    GameArt art;
    std::unique_ptr<engine::render::SceneRenderer> renderer;
    engine::render::KeyboardNavigator navigator;
    engine::Engine engine;
    web::WebInput input;
    std::unique_ptr<online::RoomConnection> connection;
    web::WebAudioOut* audio = nullptr;
    int logSink = 0;
    engine::FrameClock clock;
    double speed = 1;
    float pixelsPerCss = 1;
    bool resized = true;
    bool firstDrawn = false;
};

WebGame* game = nullptr;

void RunFrame() { game->Frame(); }

}  // namespace

// What the page's script calls.
extern "C" {
EMSCRIPTEN_KEEPALIVE void web_field_input(int index, const char* text) {
    if (game) game->Input().FieldText(index, text ? text : "");
}
EMSCRIPTEN_KEEPALIVE void web_field_focus(int index, int focused) {
    if (game) game->Input().FieldFocus(index, focused != 0);
}
EMSCRIPTEN_KEEPALIVE void web_field_key(int index, int which) {
    if (game) game->Input().FieldKey(index, which);
}
EMSCRIPTEN_KEEPALIVE void web_back() {
    if (game) game->Input().Back();
}
EMSCRIPTEN_KEEPALIVE void web_fetched(int token, int status, const char* bytes, int length) {
    if (game) game->Fetched(token, status, bytes, length);
}
// For the page and its tests: the scene on screen and the texts drawn in
// the last frame, one a line.
EMSCRIPTEN_KEEPALIVE const char* web_scene() {
    static std::string scene;
    scene = game ? game->GetEngine().ActiveScene() : "";
    return scene.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_drawn_texts() {
    static std::string texts;
    texts.clear();
    if (!game) return "";
    for (const auto& item : game->Renderer().Items())
        if (item.kind == engine::render::SceneRenderer::ItemKind::Text ||
            item.kind == engine::render::SceneRenderer::ItemKind::TextMesh) {
            texts.append(item.name);
            texts.push_back('\n');
        }
    return texts.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_locate(const char* path) {
    static std::string where;
    float x = 0, y = 0;
    where = game && path && game->CentreOf(path, x, y) ? std::to_string(x) + "," + std::to_string(y) : "";
    return where.c_str();
}
// Game time since the start, in seconds: what every timer of the match runs on.
EMSCRIPTEN_KEEPALIVE double web_game_time() { return game ? game->GetEngine().GetTime().time : 0; }
EMSCRIPTEN_KEEPALIVE void web_set_speed(double speed) {
    if (game) game->SetSpeed(speed);
}
}

int main() {
    // The board ships inside the program (a few hundred bytes).
    setenv("SNAKES_ASSETS_DIR", "/assets", 1);
    // Analytics go to the server that served the page, as the rooms do.
    char origin[256] = "";
    page_origin(origin, sizeof origin);
    if (origin[0] && std::string(origin) != "null") setenv("SNAKES_ANALYTICS_ENDPOINT", origin, 0);
    static WebGame instance;
    game = &instance;
    std::string error;
    if (!instance.Start(error)) {
        engine::Log::Error("Cannot start: ", error);
        return 1;
    }
    emscripten_set_main_loop(RunFrame, 0, 0);
    return 0;
}
