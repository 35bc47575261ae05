#include "scenes/StartupScene.h"

#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "services/AdMedManager.h"
#include "services/AnalyticsController.h"
#include "services/PlatformConfig.h"
#include "services/Settings.h"

namespace {

// The coin tints of the settings store: scene data that nothing reads yet.
const CoinColorData CoinColors[] = {
    {{1.00f, 0.84f, 0.20f}, {1.00f, 0.65f, 0.05f}},
    {{0.80f, 0.85f, 0.90f}, {0.55f, 0.60f, 0.68f}},
    {{0.85f, 0.55f, 0.30f}, {0.60f, 0.35f, 0.15f}},
};

void BuildStartup(engine::Engine& e) {
    // What the first frame shows while the next scene is on its way.
    engine::GameObject* canvas = e.CreateObject("Canvas");
    canvas->transform.size = e.ScreenSize();
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* background = e.CreateObject("Background", canvas);
    background->transform.size = e.ScreenSize();
    background->transform.fill = engine::Transform::Fill::Parent;
    background->AddComponent<engine::Image>()->sprite = "ui/background";
    engine::GameObject* title = e.CreateObject("Title", canvas);
    title->transform.size = {1000, 120};
    auto* text = title->AddComponent<engine::Text>();
    text->text = "Snakes & Ladders";
    text->fontSize = 84;
    text->bold = true;

    PlatformConfig& config = PlatformConfig::Ensure(e);

    // The settings store first: the advertising manager reads its ad unit ids when it wakes.
    auto* settings = e.CreateObject("Settings")->AddComponent<Settings>();
    settings->ColorDataMatrix.assign(std::begin(CoinColors), std::end(CoinColors));

    // One analytics session for the whole run; the match scene finds this one.
    engine::GameObject* analytics = e.CreateObject("AnalyticsController");
    analytics->AddComponent<AnalyticsController>()->_apiKey = config.analyticsApiKey;
    analytics->DontDestroyOnLoad();

    auto* ads = e.CreateObject("AdMedManager")->AddComponent<AdMedManager>();
    ads->RVType = RewardVideoType::RVT_Revive;
}

}  // namespace

void RegisterStartupScene(engine::Engine& e) { e.RegisterScene("Startup", BuildStartup); }
