#include "scenes/MainMenuScene.h"

#include <algorithm>
#include <string>

#include "economy/EconomyContent.h"
#include "economy/TicketTracker.h"
#include "effects/ActivateAllChildren.h"
#include "effects/EffectsContent.h"
#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Renderer.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "online/RoomConnection.h"
#include "scenes/BackgroundMusic.h"
#include "scenes/ScreenWidgets.h"
#include "ui/BackgroundScrollEffect.h"
#include "ui/MainMenuUIHandler.h"

namespace {

using engine::Vec2;
using namespace screens;

constexpr float SlideSeconds = 0.3f;

engine::Image* ImageOf(engine::Button* b) { return b->gameObject->GetComponent<engine::Image>(); }

// A panel: a shade over the whole screen and a "Container" that slides in
// from below with "On" and out again with "Off".
engine::GameObject* SlidingPanel(engine::Engine& e, const std::string& name, engine::GameObject* parent, Vec2 boxSize,
                                 const std::string& title, float boxY = 0) {
    engine::GameObject* panel = ModalLayer(e, name, parent);
    engine::GameObject* container = Filling(Node(e, "Container", panel, {0, 0}, engine::Canvas::ReferenceSize));
    // It waits a screen's height below, whatever the screen's shape.
    const float OffScreenY = -std::max(engine::Canvas::ReferenceSize.y, e.ScreenSize().y);
    auto* animation = container->AddComponent<engine::Animation>();
    animation->AddClip(SlideClip("On", OffScreenY, 0, SlideSeconds));
    animation->AddClip(SlideClip("Off", 0, OffScreenY, SlideSeconds));
    Picture(e, "Box", container, "ui/panel", {0, boxY}, boxSize);
    Label(e, "Title", container, title, {0, boxY + boxSize.y / 2 - 90}, {boxSize.x - 80, 100}, 64, palette::Ink, true);
    panel->SetActive(false);
    return panel;
}

engine::GameObject* ContainerOf(engine::GameObject* panel) { return panel->FindChild("Container"); }

void BuildTopBar(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::GameObject* bar = Filling(Node(e, "TopBar", canvas, {0, 0}, engine::Canvas::ReferenceSize), true);
    TicketTracker* tickets = economy::BuildTicketBalance(e, bar);
    Anchored(tickets->gameObject, anchors::Top, {400, -80});
    menu->ticketTracker = tickets;
}

void BuildMainPanel(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    // The title hangs from the top of the safe area and the settings stand
    // on its bottom; the snake, the ladder and the buttons keep the middle.
    engine::GameObject* panel = Filling(Node(e, "MainPanel", canvas, {0, 0}, engine::Canvas::ReferenceSize), true);
    menu->mainPanel = panel;
    Anchored(Label(e, "Title", panel, "Snakes & Ladders", {0, 0}, {1000, 120}, 92, palette::Ink, true)->gameObject,
             anchors::Top, {0, -190});
    Anchored(Label(e, "Tagline", panel, "Square snakes bite. Prime ladders lift.", {0, 0}, {1000, 70}, 42,
                   palette::Muted)->gameObject,
             anchors::Top, {0, -295});
    // A snake and a ladder greet the player between the title and the buttons.
    effects::BuildMascot(e, panel)->transform.SetAnchoredPosition({-320, 250});
    engine::GameObject* ladder = effects::BuildDecorativeLadder(e, panel);
    ladder->transform.SetAnchoredPosition({320, 250});
    ladder->transform.localScale = {0.8f, 0.8f, 1};

    TextButton(e, "PlayButton", panel, "Play", {0, 170}, {660, 130}, [menu] { menu->ShowModesPanel(true); });
    TextButton(e, "FriendsButton", panel, "Play with Friends", {0, 15}, {660, 130},
               [menu] { menu->ShowPlayModesPanel(true); });
    TextButton(e, "HowToPlayButton", panel, "How to Play", {0, -140}, {660, 130},
               [menu] { menu->ShowTutorialPanel(true); });
    TextButton(e, "CreditsButton", panel, "Credits", {0, -295}, {660, 130}, [menu] { menu->ShowCreditsPanel(true); });
    TextButton(e, "ExitButton", panel, "Exit", {0, -440}, {400, 110}, [menu] { menu->ExitGame(); });

    // Settings row: sound, music, and whether snakes hide between bites.
    engine::Button* sound = TextButton(e, "SoundButton", panel, "", {-340, 260}, {150, 150},
                                       [menu] { menu->ToggleSound(); }, "ui/button-round");
    sound->gameObject->transform.anchor = anchors::Bottom;
    menu->soundSprite = Picture(e, "Icon", sound->gameObject, "ui/icon-sound-on", {0, 0}, {100, 100});
    menu->soundSprite->raycastTarget = false;
    engine::Button* music = TextButton(e, "MusicButton", panel, "", {-150, 260}, {150, 150},
                                       [menu] { menu->ToggleMusic(); }, "ui/button-round");
    music->gameObject->transform.anchor = anchors::Bottom;
    menu->musicSprite = Picture(e, "Icon", music->gameObject, "ui/icon-music-on", {0, 0}, {100, 100});
    menu->musicSprite->raycastTarget = false;

    engine::Image* snakesBox = Picture(e, "SnakesToggle", panel, "ui/button", {250, 260}, {420, 150});
    snakesBox->gameObject->transform.anchor = anchors::Bottom;
    auto* toggle = snakesBox->gameObject->AddComponent<engine::Toggle>();
    toggle->AddListener([menu](bool) { menu->HideSnakes(); });
    menu->toggleSnakes = toggle;
    menu->snakesIcon = Picture(e, "Icon", snakesBox->gameObject, "ui/icon-snakes-hidden", {-140, 0}, {100, 100});
    menu->snakesIcon->raycastTarget = false;
    menu->snakesLabel = Label(e, "Label", snakesBox->gameObject, "", {50, 0}, {280, 100}, 38, palette::Ink, true);
}

void BuildModesPanel(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::GameObject* panel = SlidingPanel(e, "ModesPanel", canvas, {920, 1340}, "Choose a game");
    engine::GameObject* c = ContainerOf(panel);
    menu->modePanel = panel;
    Label(e, "VsComputer", c, "Against the computer", {0, 420}, {820, 70}, 44, palette::Muted, true);
    TextButton(e, "NormalVsComputer", c, "Normal", {-195, 300}, {360, 112}, [menu] { menu->StartNormalMode(); });
    TextButton(e, "TwistVsComputer", c, "Twist", {195, 300}, {360, 112}, [menu] { menu->StartTwistMode(); });
    Label(e, "PassAndPlay", c, "Pass and play on this device", {0, 130}, {820, 70}, 44, palette::Muted, true);
    TextButton(e, "NormalPassAndPlay", c, "Normal", {-195, 10}, {360, 112},
               [menu] { menu->StartLocalMultiplayerNormalMode(); });
    TextButton(e, "TwistPassAndPlay", c, "Twist", {195, 10}, {360, 112},
               [menu] { menu->StartLocalMultiplayerTwistMode(); });
    Label(e, "Rules", c,
          "Normal: roll exactly what you need to reach the finish. Twist: past 100 you walk back, "
          "and from 97 a 2, 3 or 5 wins at once.",
          {0, -250}, {820, 260}, 36, palette::Ink);
    TextButton(e, "BackButton", c, "Back", {0, -560}, {360, 110}, [menu] { menu->ShowModesPanel(false); });
}

void BuildPlayModesPanel(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::GameObject* panel = SlidingPanel(e, "PlayModesPanel", canvas, {920, 1340}, "Play with friends");
    engine::GameObject* c = ContainerOf(panel);
    menu->playModePanel = panel;
    Label(e, "RulesHeading", c, "Rules", {0, 420}, {820, 70}, 44, palette::Muted, true);
    menu->normalPlayMode =
        ImageOf(TextButton(e, "NormalChoice", c, "Normal", {-195, 300}, {360, 112}, [menu] { menu->SetNormalMode(); },
                           "ui/choice-selected"));
    menu->twistPlayMode = ImageOf(
        TextButton(e, "TwistChoice", c, "Twist", {195, 300}, {360, 112}, [menu] { menu->SetTwistMode(); }, "ui/choice"));
    Label(e, "WhereHeading", c, "Where", {0, 130}, {820, 70}, 44, palette::Muted, true);
    // The same card as the rules above, tinted to show the choice (see selectedMode).
    menu->modeLocalButton = ImageOf(TextButton(e, "LocalChoice", c, "This device", {-195, 10}, {360, 112},
                                               [menu] { menu->SetLocalMode(); }, "ui/choice"));
    menu->modeOnlineButton = ImageOf(TextButton(e, "OnlineChoice", c, "Online", {195, 10}, {360, 112},
                                                [menu] { menu->ChooseOnlineMode(); }, "ui/choice"));
    Label(e, "Hint", c, "On this device, players take turns passing it around.", {0, -170}, {820, 130}, 36);
    TextButton(e, "NextButton", c, "Next", {0, -390}, {560, 130}, [menu] { menu->ShowNumberOfPlayersPanel(true); });
    TextButton(e, "BackButton", c, "Back", {0, -560}, {360, 110}, [menu] { menu->ShowPlayModesPanel(false); });
}

void BuildNumberOfPlayersPanel(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::GameObject* panel = SlidingPanel(e, "NumberOfPlayersPanel", canvas, {920, 940}, "How many players?");
    engine::GameObject* c = ContainerOf(panel);
    menu->numberOfPlayersPanel = panel;
    for (int n = 2; n <= 4; ++n) {
        engine::Button* b = TextButton(e, "Players" + std::to_string(n), c, std::to_string(n),
                                       {static_cast<float>((n - 3) * 260), 170}, {210, 210},
                                       [menu, n] { menu->SetNumberOfPlayers(n); }, "ui/button-round");
        // White figures (the renderer rims light text in dark) read on the
        // blue balls, the chosen light one and the darker others alike.
        if (engine::GameObject* label = b->gameObject->FindChild("Label"))
            if (auto* text = label->GetComponent<engine::Text>()) text->color = engine::Color::White();
        menu->numberOfPlayersButtons.push_back(ImageOf(b));
    }
    TextButton(e, "PlayButton", c, "Play", {0, -50}, {560, 130}, [menu] { menu->StartGame(1); });
    TextButton(e, "TutorialFirstButton", c, "Tutorial first", {0, -200}, {560, 120}, [menu] { menu->StartGame(0); });
    TextButton(e, "BackButton", c, "Back", {0, -350}, {360, 100}, [menu] { menu->ShowNumberOfPlayersPanel(false); });
}

void BuildCreditsPanel(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::GameObject* panel = SlidingPanel(e, "CreditsPanel", canvas, {920, 1200}, "Credits");
    engine::GameObject* c = ContainerOf(panel);
    menu->creditsPanel = panel;
    // Every line reads at once, in a softer ink; the first time the credits
    // open on a visit the lines then light up to full ink one after another.
    engine::GameObject* lines = Node(e, "Lines", c, {0, 60}, {820, 700});
    engine::GameObject* lit = Node(e, "LitLines", c, {0, 60}, {820, 700});
    auto* reveal = lit->AddComponent<ActivateAllChildren>();
    reveal->introWaitTime = 0;
    reveal->durationWait = 0.3f;
    const char* credits[] = {
        "Game design and code: the Snakes & Ladders team",
        "Board, tokens and characters: drawn in vectors",
        "Music and sounds: made for this game",
        "Rules: the old race game, with square snakes and prime ladders",
        "Thank you for playing!",
    };
    constexpr engine::Color Soft{0.36f, 0.39f, 0.46f};
    float y = 280;
    int i = 0;
    for (const char* line : credits) {
        std::string name = "Line" + std::to_string(++i);
        Label(e, name, lines, line, {0, y}, {820, 110}, 38, Soft);
        Label(e, name, lit, line, {0, y}, {820, 110}, 38);
        y -= 140;
    }
    TextButton(e, "BackButton", c, "Back", {0, -490}, {360, 110}, [menu] { menu->ShowCreditsPanel(false); });
}

void BuildTutorialPanel(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::GameObject* panel = ModalLayer(e, "TutorialPanel", canvas);
    menu->tutorialPanel = panel;
    Picture(e, "Box", panel, "ui/panel", {0, 0}, {900, 760});
    Label(e, "Title", panel, "New to the game?", {0, 270}, {820, 100}, 60, palette::Ink, true);
    Label(e, "Message", panel,
          "A one-minute tour of the board, the snakes, the ladders and the die, then straight into a match.",
          {0, 90}, {800, 220}, 40);
    TextButton(e, "StartTutorialButton", panel, "Start the tour", {0, -120}, {560, 130}, [menu] { menu->StartGame(0); });
    TextButton(e, "NotNowButton", panel, "Not now", {0, -270}, {360, 110}, [menu] { menu->ShowTutorialPanel(false); });
    panel->SetActive(false);
}

void BuildOnlineNotice(engine::Engine& e, engine::GameObject* canvas, MainMenuUIHandler* menu) {
    engine::Image* box = Picture(e, "OnlineNotice", canvas, "ui/notice", {0, 180}, {900, 150});
    box->gameObject->transform.anchor = anchors::Bottom;
    box->raycastTarget = false;
    Label(e, "Message", box->gameObject, "Online play is coming soon", {0, 0}, {840, 120}, 46, palette::Ink, true);
    box->gameObject->SetActive(false);
    menu->onlineNotice = box->gameObject;
}

void BuildMainMenu(engine::Engine& e) {
    BuildBackgroundMusic(e);

    engine::GameObject* canvas = MakeCanvas(e, "Canvas");
    Background(e, "Background", canvas, "ui/background")->raycastTarget = false;
    engine::GameObject* scroll = Filling(Node(e, "ScrollingBackground", canvas, {0, 0}, engine::Canvas::ReferenceSize));
    auto* tiles = scroll->AddComponent<engine::Renderer>();
    tiles->texture = "menu/background-tiles";
    tiles->size = scroll->transform.size;
    // A slow drift, one pixel at a time: at 0.6% of its width a second the
    // pattern moves about six pixels a second on a full-size screen, each
    // step a redraw of the whole screen; faster, the menu alone would keep a
    // good part of a core busy.
    scroll->AddComponent<BackgroundScrollEffect>()->factor = 0.006f;

    engine::GameObject* menuObject = e.CreateObject("MainMenuUIHandler", canvas);
    auto* menu = menuObject->AddComponent<MainMenuUIHandler>();
    menu->soundOn = "ui/icon-sound-on";
    menu->soundOff = "ui/icon-sound-off";
    menu->musicOn = "ui/icon-music-on";
    menu->musicOff = "ui/icon-music-off";
    menu->selectedPlayMode = "ui/choice-selected";
    menu->deSelectedPlayMode = "ui/choice";
    // Tints of the white choice card: the chosen one takes the warm yellow of
    // the chosen rules card, the others stay white. (A dimmed tint read as
    // "cannot be pressed".)
    menu->selectedMode = engine::Color(1.0f, 0.8f, 0.3f);
    menu->deSelectedMode = engine::Color::White();
    // The player counts are blue balls: the chosen one bright, the others dimmed.
    menu->selectedCount = engine::Color::White();
    menu->deSelectedCount = palette::Dimmed;
    menu->snakesHiddenIcon = "ui/icon-snakes-hidden";
    menu->snakesShownIcon = "ui/icon-snakes-shown";

    BuildTopBar(e, canvas, menu);
    BuildMainPanel(e, canvas, menu);
    // Later siblings draw on top: the number-of-players panel covers the
    // modes panels it is opened from, the tutorial offer covers everything.
    BuildModesPanel(e, canvas, menu);
    BuildPlayModesPanel(e, canvas, menu);
    BuildCreditsPanel(e, canvas, menu);
    BuildNumberOfPlayersPanel(e, canvas, menu);
    BuildTutorialPanel(e, canvas, menu);
    BuildOnlineNotice(e, canvas, menu);
    // Online is offered where the game has a way to the room service.
    menu->onlineAvailable = online::RoomConnection::Of(e) != nullptr;
}

}  // namespace

void RegisterMainMenuScene(engine::Engine& e) { e.RegisterScene("MainMenu", BuildMainMenu); }
