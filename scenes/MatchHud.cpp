#include "scenes/MatchHud.h"

#include <functional>
#include <string>

#include "economy/EconomyContent.h"
#include "effects/EffectsContent.h"
#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/ShowGuard.h"
#include "engine/Text.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "ui/UIManager.h"

using engine::AnimationClip;
using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

// Anchors in the layer's safe area, however tall or wide the screen: the
// HUD hangs from the top edge, the die and the buttons stand on the bottom
// edge, and the board (in the world) keeps the middle between them.
constexpr Vec2 Centre{0.5f, 0.5f};
constexpr Vec2 Top{0.5f, 1.0f};
constexpr Vec2 Bottom{0.5f, 0.0f};

const Color PanelDim{0, 0, 0, 0.65f};
const Color Ink{0.16f, 0.13f, 0.22f, 1};
const Color Light{1, 1, 1, 1};
const Color Muted{0.4f, 0.38f, 0.48f, 1};

GameObject* Ui(engine::Engine& e, const char* name, GameObject* parent, Vec2 position, Vec2 size,
               Vec2 anchor = Centre) {
    GameObject* o = e.CreateObject(name, parent);
    o->transform.anchor = anchor;
    o->transform.size = size;
    o->transform.SetAnchoredPosition(position);
    return o;
}

engine::Image* AddImage(GameObject* o, const char* sprite, Color color = Color::White(), bool raycast = false) {
    auto* img = o->AddComponent<engine::Image>();
    img->sprite = sprite;
    img->color = color;
    img->raycastTarget = raycast;
    return img;
}

engine::Text* AddText(GameObject* o, std::string text, float size, Color color = Ink, bool bold = false) {
    auto* t = o->AddComponent<engine::Text>();
    t->text = std::move(text);
    t->fontSize = size;
    t->color = color;
    t->bold = bold;
    return t;
}

engine::Text* Label(engine::Engine& e, const char* name, GameObject* parent, Vec2 position, Vec2 size,
                    std::string text, float fontSize, Color color = Ink, bool bold = false) {
    return AddText(Ui(e, name, parent, position, size), std::move(text), fontSize, color, bold);
}

// A labelled button: a raycast target picture with a caption child "Text".
engine::Button* TextButton(engine::Engine& e, const char* name, GameObject* parent, Vec2 position,
                           std::string caption, std::function<void()> onClick, Vec2 size = {420, 120}) {
    GameObject* o = Ui(e, name, parent, position, size);
    AddImage(o, "ui/button", Color::White(), true);
    auto* b = o->AddComponent<engine::Button>();
    b->AddListener(std::move(onClick));
    Label(e, "Text", o, {0, 0}, size, std::move(caption), 48, Light, true);
    return b;
}

// A round button with an icon child "Icon"; returns the icon image.
engine::Image* IconButton(engine::Engine& e, const char* name, GameObject* parent, Vec2 position, const char* icon,
                          std::function<void()> onClick) {
    GameObject* o = Ui(e, name, parent, position, {130, 130}, Bottom);
    AddImage(o, "ui/button-round", Color::White(), true);
    o->AddComponent<engine::Button>()->AddListener(std::move(onClick));
    return AddImage(Ui(e, "Icon", o, {0, 0}, {80, 80}), icon);
}

// A full-screen panel: a dimming backdrop that takes every tap meant for
// what lies beneath, with a window child "Window" to hold the content.
GameObject* Panel(engine::Engine& e, const char* name, GameObject* canvas, Vec2 windowSize, GameObject** window) {
    GameObject* o = Ui(e, name, canvas, {0, 0}, canvas->transform.size);
    o->transform.fill = engine::Transform::Fill::Parent;
    AddImage(o, "ui/dim", PanelDim, true);
    *window = Ui(e, "Window", o, {0, 0}, windowSize);
    AddImage(*window, "ui/panel", Color::White(), true);
    o->SetActive(false);
    return o;
}

AnimationClip ScaleClip(const char* name, bool loop, std::vector<engine::AnimationCurve::Key> keys) {
    AnimationClip clip;
    clip.name = name;
    clip.loop = loop;
    clip.Add(AnimationClip::Property::ScaleX, keys).Add(AnimationClip::Property::ScaleY, keys);
    return clip;
}

}  // namespace

std::vector<std::string> MatchHud::DieFaces() {
    return {"dice/face1", "dice/face2", "dice/face3", "dice/face4", "dice/face5", "dice/face6"};
}

const char* MatchHud::TokenSprite(int slot) {
    static const char* const sprites[4] = {"token/red", "token/yellow", "token/blue", "token/green"};
    return sprites[slot & 3];
}

Color MatchHud::TokenColor(int slot) {
    static const Color colors[4] = {{0.86f, 0.22f, 0.24f}, {0.96f, 0.76f, 0.12f}, {0.2f, 0.45f, 0.9f},
                                    {0.2f, 0.68f, 0.3f}};
    return colors[slot & 3];
}

MatchHud BuildMatchHud(engine::Engine& e, GameManager& gm) {
    MatchHud hud;
    GameObject* uiObject = e.CreateObject("UIManager");
    UIManager* ui = uiObject->AddComponent<UIManager>();
    hud.uiManager = ui;
    GameManager* g = &gm;

    GameObject* canvas = e.CreateObject("GameCanvas");
    canvas->AddComponent<engine::Canvas>();
    canvas->transform.size = e.ScreenSize();
    hud.canvas = canvas;

    const auto& insets = e.ScreenInsets();
    GameObject* gamePanel = Ui(e, "GamePanel", canvas, {(insets.left - insets.right) / 2, (insets.bottom - insets.top) / 2},
                               {canvas->transform.size.x - insets.left - insets.right,
                                canvas->transform.size.y - insets.top - insets.bottom});
    gamePanel->transform.fill = engine::Transform::Fill::SafeArea;
    ui->gamePanel = gamePanel;

    ui->activePlayer = Color(1.0f, 0.84f, 0.3f);
    ui->inactivePlayer = Color(0.62f, 0.66f, 0.76f);
    ui->completePlayer = Color(0.46f, 0.82f, 0.46f);

    // --- the four HUD entries across the top ---------------------------------
    for (int slot = 0; slot < 4; ++slot) {
        static const char* const names[4] = {"PlayerPanel1", "PlayerPanel2", "PlayerPanel3", "PlayerPanel4"};
        GameObject* entry = Ui(e, names[slot], gamePanel, {-405.0f + 270.0f * slot, -165}, {250, 270}, Top);
        AddImage(entry, "ui/player-panel", ui->inactivePlayer);
        engine::Text* name = Label(e, "Name", entry, {0, 95}, {236, 50}, "", 34, Ink, true);
        // Any name stays on the card's one line: smaller, then cut short.
        name->singleLine = true;
        name->minScale = 0.72f;
        ui->playerNames.push_back(name);
        GameObject* picture = Ui(e, "Image", entry, {0, 10}, {100, 100});
        AddImage(picture, MatchHud::TokenSprite(slot));
        auto* anim = picture->AddComponent<engine::Animation>();
        // The entry whose turn it is breathes gently; the others settle a little smaller.
        anim->AddClip(ScaleClip("player_active", true, {{0, 1.0f}, {0.6f, 1.14f}, {1.2f, 1.0f}}));
        anim->AddClip(ScaleClip("player_inactive", false, {{0, 1.0f}, {0.3f, 0.88f}}));
        Label(e, "Position", entry, {0, -90}, {240, 60}, "0", 46, Ink, true);
        ui->allPlayers.push_back(entry);
        ui->playerSprites.push_back(MatchHud::TokenSprite(slot));
    }

    // --- turn timer (online only) --------------------------------------------
    GameObject* timer = Ui(e, "Timer", gamePanel, {440, 300}, {150, 150}, Bottom);
    ui->timerBG = AddImage(timer, "ui/timer-ring");
    ui->timerBG->fillMethod = engine::Image::FillMethod::Radial;
    ui->timerText = Label(e, "TimerText", timer, {0, 0}, {150, 60}, "30 s", 40, Ink, true);
    ui->timerObject = timer;

    // --- notifier strip ----------------------------------------------------------
    GameObject* notifier = Ui(e, "Notifier", gamePanel, {0, 320}, {700, 110}, Bottom);
    AddImage(notifier, "ui/notifier");
    ui->notifierText = Label(e, "NotifierText", notifier, {0, 18}, {680, 56}, "", 44, Light, true);
    ui->squareText = Label(e, "SquareText", notifier, {0, -30}, {680, 40}, "", 30, Light);
    ui->squares = "Snakes lie in wait on the square numbers";
    notifier->SetActive(false);

    // --- the sign of the rewarded video's shield -----------------------------------
    GameObject* shield = Ui(e, "ShieldBadge", gamePanel, {-295, 300}, {370, 90}, Bottom);
    AddImage(shield, "ui/notice");
    AddImage(Ui(e, "Icon", shield, {-135, 0}, {72, 72}), "ui/icon-shield");
    engine::Text* shieldText = Label(e, "Text", shield, {38, 0}, {250, 70}, "Snakes can't bite", 30, Ink, true);
    shieldText->singleLine = true;
    shieldText->minScale = 0.8f;  // still 8 px on the smallest phone
    shield->SetActive(false);
    ui->shieldBadge = shield;

    // --- the die ------------------------------------------------------------------
    GameObject* dieObject = Ui(e, "Dice", gamePanel, {0, -300}, {220, 220}, Bottom);
    AddImage(dieObject, "dice/face6", Color::White(), true);
    auto* dieButton = dieObject->AddComponent<engine::Button>();
    auto* dieAnim = dieObject->AddComponent<engine::Animation>();
    {
        AnimationClip six = ScaleClip("dice_six", false, {{0, 1.0f}, {0.15f, 1.25f}, {0.45f, 1.0f}});
        six.Add(AnimationClip::Property::Rotation, {{0, 0}, {0.1f, -14}, {0.2f, 14}, {0.3f, -7}, {0.4f, 0}});
        dieAnim->AddClip(std::move(six));
        dieAnim->states = {"dice_six"};
    }
    DiceController* dice = dieObject->AddComponent<DiceController>();
    dice->diceFaces = MatchHud::DieFaces();
    dice->button = dieButton;
    dice->animator = dieAnim;
    dieButton->AddListener([dice] { dice->OnTap(); });
    hud.dice = dice;

    // The hand points at the place the die slides to, so it shows where to
    // tap before the die has arrived (its fingertip lies left of its centre).
    GameObject* hand = Ui(e, "TutorialHand", gamePanel, DiceController::ShownPosition + Vec2{110, -25}, {140, 140}, Bottom);
    hand->transform.localRotation = 25;
    AddImage(hand, "ui/hand");
    hud.tutorialHand = hand;

    // --- buttons along the bottom ---------------------------------------------
    ui->soundOn = "ui/icon-sound-on";
    ui->soundOff = "ui/icon-sound-off";
    ui->musicOn = "ui/icon-music-on";
    ui->musicOff = "ui/icon-music-off";
    ui->soundSprite = IconButton(e, "SoundButton", gamePanel, {-420, 110}, "ui/icon-sound-on", [ui] { ui->ToggleSound(); });
    ui->musicSprite = IconButton(e, "MusicButton", gamePanel, {-270, 110}, "ui/icon-music-on", [ui] { ui->ToggleMusic(); });
    ui->tutorialButton =
        IconButton(e, "TutorialButton", gamePanel, {270, 110}, "ui/icon-tutorial",
                   [g, ui] { ui->AskBeforeLeaving([g] { g->LoadTutorialScene(); }); })
            ->gameObject->Parent();
    IconButton(e, "PauseButton", gamePanel, {420, 110}, "ui/icon-pause", [g] { g->PauseGame(true); });

    // The pop-up shows under every panel, over the player cards at the top:
    // it comes while a token walks, and there it hides no token (the finish
    // block, where finished tokens stand, is just below it).
    // In a safe area of its own: the HUD's panel is hidden at times, and
    // the pop-up must stay clear of a notch.
    GameObject* popupArea = Ui(e, "PopupArea", canvas, gamePanel->transform.AnchoredPosition(), gamePanel->transform.size);
    popupArea->transform.fill = engine::Transform::Fill::SafeArea;
    GameObject* popup = effects::BuildNotifyEffect(e, popupArea);
    popup->transform.size = {920, 220};
    popup->transform.anchor = Top;
    popup->transform.SetAnchoredPosition({0, -160});

    // The ticket balance: over the board and the pop-up, under the panels,
    // whose shade covers it like everything else behind them.
    economy::BuildTicketsHolder(e, canvas);

    // --- panels, last so that they lie above everything -----------------------
    GameObject* window = nullptr;
    ui->pausePanel = Panel(e, "PausePanel", canvas, {800, 760}, &window);
    Label(e, "Title", window, {0, 260}, {700, 100}, "Paused", 80, Ink, true);
    TextButton(e, "ResumeButton", window, {0, 90}, "Resume", [g] { g->PauseGame(false); });
    TextButton(e, "RestartButton", window, {0, -60}, "Restart",
               [g, ui] { ui->AskBeforeLeaving([g] { g->ReloadGame(); }); });
    // Leaving from the pause must not take the stopped clock into the menu.
    TextButton(e, "MenuButton", window, {0, -210}, "Main menu", [g, ui] {
        ui->AskBeforeLeaving([g, ui] {
            g->PauseGame(false);
            ui->GoToMainMenu();
        });
    });

    // The panels that appear by themselves hold their taps and keys for a
    // moment, so the presses of a player still rolling do not answer them.
    ui->gameOverPanel = Panel(e, "GameOverPanel", canvas, {900, 1200}, &window);
    ui->gameOverPanel->AddComponent<engine::ShowGuard>();
    ui->playerWinTracker = Label(e, "Headline", window, {0, 470}, {860, 110}, "", 76, Ink, true);
    static const char* const slotNames[4] = {"ResultSlot1", "ResultSlot2", "ResultSlot3", "ResultSlot4"};
    static const char* const places[4] = {"1st", "2nd", "3rd", "4th"};
    // Each row: the place, the token, and the player's name as their card
    // shows it, over the player number the headline speaks of.
    for (int k = 0; k < 4; ++k) {
        GameObject* slotObject = Ui(e, slotNames[k], window, {-160, 300.0f - 150.0f * k}, {116, 116});
        ui->playerUISprites.push_back(AddImage(slotObject, "token/red"));
        Label(e, "Place", slotObject, {-125, 0}, {140, 80}, places[k], 56, Ink, true);
        engine::Text* name = Label(e, "Name", slotObject, {230, 20}, {340, 60}, "", 46, Ink, true);
        name->alignment = engine::Text::Align::Left;
        name->singleLine = true;
        engine::Text* number = Label(e, "Number", slotObject, {230, -30}, {340, 40}, "", 30, Muted);
        number->alignment = engine::Text::Align::Left;
    }
    ui->lostPlayerTracker = Ui(e, "LostPlayerTracker", window, {250, -180}, {300, 56});
    AddImage(ui->lostPlayerTracker, "ui/ribbon");
    Label(e, "Text", ui->lostPlayerTracker, {0, 0}, {300, 56}, "Still on the board", 30, Light);
    TextButton(e, "PlayAgainButton", window, {0, -330}, "Play again", [g] { g->ReloadGame(); });
    TextButton(e, "MenuButton", window, {0, -480}, "Main menu", [ui] { ui->GoToMainMenu(); });

    ui->gameOverMultiplayerPanel = Panel(e, "GameOverMultiplayerPanel", canvas, {900, 900}, &window);
    ui->gameOverMultiplayerPanel->AddComponent<engine::ShowGuard>();
    ui->winScreenPanel = Ui(e, "WinScreen", window, {0, 150}, {860, 400});
    Label(e, "Text", ui->winScreenPanel, {0, 0}, {860, 200}, "You made it to the finish!", 64, Ink, true);
    ui->loseScreenPanel = Ui(e, "LoseScreen", window, {0, 150}, {860, 400});
    Label(e, "Text", ui->loseScreenPanel, {0, 0}, {860, 200}, "Better luck next time!", 64, Ink, true);
    ui->loseScreenPanel->SetActive(false);
    TextButton(e, "MenuButton", window, {0, -300}, "Main menu", [ui] { ui->GoToMainMenu(); });

    ui->adPanel = Panel(e, "AdPanel", canvas, {860, 760}, &window);
    ui->adPanel->AddComponent<engine::ShowGuard>();
    Label(e, "Text", window, {0, 190}, {780, 300},
          "Watch a short video and no snake can bite you for the rest of this match?", 48, Ink, true);
    TextButton(e, "WatchButton", window, {0, -110}, "Watch video", [ui] {
        ui->DeclineRewardedVideoAd();
        ui->ShowRewardedVideoAd();
    });
    TextButton(e, "DeclineButton", window, {0, -260}, "No thanks", [ui] { ui->DeclineRewardedVideoAd(); });

    // Over the pause panel and the HUD buttons that lead out of the match.
    ui->leavePanel = Panel(e, "LeavePanel", canvas, {840, 640}, &window);
    Label(e, "Title", window, {0, 200}, {760, 100}, "Leave this match?", 64, Ink, true);
    Label(e, "Text", window, {0, 80}, {760, 120}, "The match you are playing will be lost.", 40, Ink);
    TextButton(e, "StayButton", window, {0, -70}, "Keep playing", [ui] { ui->CancelLeave(); }, {460, 120});
    TextButton(e, "LeaveButton", window, {0, -220}, "Leave", [ui] { ui->ConfirmLeave(); }, {460, 120});

    GameObject* left = Panel(e, "PlayerLeftPanel", canvas, {820, 520}, &window);
    ui->playerLeftPanel = left;
    left->AddComponent<engine::ShowGuard>();
    Label(e, "Text", window, {0, 90}, {760, 200}, "A player has left the match", 56, Ink, true);
    TextButton(e, "OkButton", window, {0, -140}, "OK", [left] { left->SetActive(false); });

    // --- the online connection layer (the connect screen fills it) ---------------
    GameObject* connect = e.CreateObject("ConnectCanvas");
    connect->AddComponent<engine::Canvas>()->sortingOrder = 10;
    connect->transform.size = e.ScreenSize();
    GameObject* backdrop = Ui(e, "Backdrop", connect, {0, 0}, connect->transform.size);
    backdrop->transform.fill = engine::Transform::Fill::Parent;
    AddImage(backdrop, "ui/backdrop", Color::White(), true);
    connect->SetActive(false);
    hud.connectCanvas = connect;

    return hud;
}
