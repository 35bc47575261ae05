/*
 * Runs the main menu: its panels, the choices kept in the preferences, and the icons and colours
 * that show them. A choice is written to the preferences, and StartGame then only loads a scene by
 * name, handing nothing over itself. The sliding panels open and close through ShowPanel. Closing
 * is a sequence that waits for the clip, and pendingHides records it so that reopening can stop it
 * and a second close is ignored.
 */
#include "ui/MainMenuUIHandler.h"

#include <algorithm>

#include "engine/Animation.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "game/PrefKeys.h"

namespace {
constexpr const char* MusicObjectName = "BackgroundMusic";

void SetActive(engine::GameObject* o, bool active) {
    if (o) o->SetActive(active);
}

bool IsActive(const engine::GameObject* o) { return o && o->ActiveSelf(); }

// Null when either the object or its audio source is absent, so callers check the result.
engine::AudioSource* FindMusicSource(engine::Engine& e) {
    engine::GameObject* music = e.Find(MusicObjectName);
    return music ? music->GetComponent<engine::AudioSource>() : nullptr;
}
}  // namespace

// --- opening and the back key ------------------------------------------------

void MainMenuUIHandler::Start() {
    // Switches the panels directly, so the menu opens on the main panel without playing a slide.
    CreditsShow(false);
    SetSound();
    SetMusic();
    // The toggle takes the stored choice before it is written back, so the
    // player's choice survives every visit of the menu.
    if (toggleSnakes) toggleSnakes->SetIsOn(Prefs().GetInt(PrefKeys::SnakesShow, 1) != 0, false);
    // Stores the toggle's state as 0 or 1 and sets the icon and label from it.
    HideSnakes();
    // Leaving a paused match for the menu resumes normal time.
    GetEngine().SetTimeScale(1);
    RefreshNumberOfPlayers();
}

void MainMenuUIHandler::Update(float) {
    if (GetEngine().GetInput().GetKeyDown(engine::Key::Escape)) HandleBackKey();
}

// Closes one panel per press, testing those that lie over others first: with the number panel open
// above the mode panel, the first press removes the former and the next starts closing the latter.
// A panel still sliding out is active, so a press then is used up without starting a second hide.
// False means nothing was open.
bool MainMenuUIHandler::HandleBackKey() {
    if (IsActive(tutorialPanel)) {
        tutorialPanel->SetActive(false);
        return true;
    }
    if (IsActive(numberOfPlayersPanel)) {
        // At once, without the slide: the panel beneath is what comes back.
        CancelHide(numberOfPlayersPanel);
        numberOfPlayersPanel->SetActive(false);
        return true;
    }
    if (IsActive(playModePanel)) {
        ShowPlayModesPanel(false);
        return true;
    }
    if (IsActive(modePanel)) {
        ShowModesPanel(false);
        return true;
    }
    if (IsActive(creditsPanel)) {
        ShowCreditsPanel(false);
        return true;
    }
    return false;
}

// --- start operations and choices ---------------------------------------------

void MainMenuUIHandler::StartNormalMode() { StartMode(0, 0); }
void MainMenuUIHandler::StartTwistMode() { StartMode(1, 0); }
void MainMenuUIHandler::StartLocalMultiplayerNormalMode() { StartMode(0, 1); }
void MainMenuUIHandler::StartLocalMultiplayerTwistMode() { StartMode(1, 1); }

// Both values are stored before the number panel opens. Mode is 0 for normal and 1 for twist;
// playMode is 1 for local multiplayer, and the 2 for online comes only through SetOnlineMode.
void MainMenuUIHandler::StartMode(int mode, int playMode) {
    Prefs().SetInt(PrefKeys::Mode, mode);
    Prefs().SetInt(PrefKeys::PlayMode, playMode);
    ShowNumberOfPlayersPanel(true);
}

void MainMenuUIHandler::SetNormalMode() { ChooseRules(0); }
void MainMenuUIHandler::SetTwistMode() { ChooseRules(1); }

// The preference is written even when the images are not set; they only mirror it.
void MainMenuUIHandler::ChooseRules(int mode) {
    Prefs().SetInt(PrefKeys::Mode, mode);
    if (normalPlayMode) normalPlayMode->sprite = mode == 0 ? selectedPlayMode : deSelectedPlayMode;
    if (twistPlayMode) twistPlayMode->sprite = mode == 1 ? selectedPlayMode : deSelectedPlayMode;
}

void MainMenuUIHandler::SetLocalMode() { ChooseWayToPlay(1); }
void MainMenuUIHandler::SetOnlineMode() { ChooseWayToPlay(2); }

void MainMenuUIHandler::ChooseWayToPlay(int playMode) {
    Prefs().SetInt(PrefKeys::PlayMode, playMode);
    if (modeLocalButton) modeLocalButton->color = playMode == 1 ? selectedMode : deSelectedMode;
    if (modeOnlineButton) modeOnlineButton->color = playMode == 2 ? selectedMode : deSelectedMode;
}

void MainMenuUIHandler::ChooseOnlineMode() {
    if (onlineAvailable) {
        SetOnlineMode();
        return;
    }
    // Choosing it would open a match whose room never fills: say so instead,
    // and leave the choice as it was.
    if (!onlineNotice) return;
    onlineNotice->SetActive(true);
    // Pressing again restarts the wait. Without this the earlier timer would still fire and hide
    // the notice too soon.
    if (noticeHide) StopSequence(noticeHide);
    noticeHide = Invoke(
        [this] {
            // 0 means no timer is waiting, so a later press does not try to stop one that has
            // already run.
            noticeHide = 0;
            SetActive(onlineNotice, false);
        },
        NoticeSeconds);
}

void MainMenuUIHandler::SetNumberOfPlayers(int numberOfPlayers) {
    // Stored first, because the refresh reads the count back from the preferences.
    Prefs().SetInt(PrefKeys::NumberOfPlayers, numberOfPlayers);
    RefreshNumberOfPlayers();
}

// 0 opens the tutorial; any other value opens the match scene.
void MainMenuUIHandler::StartGame(int tut) {
    // The engine refuses a second load while one is pending, with a log line.
    GetEngine().LoadSceneAsync(tut == 0 ? "Tutorial" : "SampleScene");
}

// --- panels --------------------------------------------------------------------

void MainMenuUIHandler::ShowPlayModesPanel(bool show) { ShowPanel(playModePanel, show, &MainMenuUIHandler::HidePlayModesPanel); }
void MainMenuUIHandler::ShowModesPanel(bool show) { ShowPanel(modePanel, show, &MainMenuUIHandler::HideModesPanel); }
void MainMenuUIHandler::ShowNumberOfPlayersPanel(bool show) {
    ShowPanel(numberOfPlayersPanel, show, &MainMenuUIHandler::HideNumberOfPlayersPanel);
}
void MainMenuUIHandler::ShowCreditsPanel(bool show) { ShowPanel(creditsPanel, show, &MainMenuUIHandler::HideCreditsPanel); }

void MainMenuUIHandler::CreditsShow(bool show) {
    SetActive(mainPanel, !show);
    SetActive(creditsPanel, show);
}

void MainMenuUIHandler::ShowTutorialPanel(bool show) { SetActive(tutorialPanel, show); }

engine::Sequence MainMenuUIHandler::HidePlayModesPanel() { return HidePanel(playModePanel, true); }
engine::Sequence MainMenuUIHandler::HideModesPanel() { return HidePanel(modePanel, true); }
// The panel beneath stays active and reappears; the main panel is left alone.
engine::Sequence MainMenuUIHandler::HideNumberOfPlayersPanel() { return HidePanel(numberOfPlayersPanel, false); }
engine::Sequence MainMenuUIHandler::HideCreditsPanel() { return HidePanel(creditsPanel, true); }

// The hide operation comes as a member pointer so that its sequence is created only when the panel
// is really closing.
void MainMenuUIHandler::ShowPanel(engine::GameObject* panel, bool show,
                                  engine::Sequence (MainMenuUIHandler::*hide)()) {
    if (!panel) return;
    if (!show) {
        // A panel already on its way out keeps its one sequence.
        if (IsHiding(panel)) return;
        engine::SequenceId id = StartSequence((this->*hide)());
        // If the sequence has already ended, its own clean-up of pendingHides is past, and an
        // entry added now would be left behind.
        if (IsSequenceRunning(id)) pendingHides.push_back({panel, id});
        return;
    }
    // A hide still waiting would switch the panel off under the player.
    CancelHide(panel);
    panel->SetActive(true);
    SetActive(mainPanel, false);
    // Opening this panel resets both choices, in the preferences as well as on screen: mode
    // becomes 0 and playMode becomes 1, whatever was stored before.
    if (panel == playModePanel) {
        SetNormalMode();
        SetLocalMode();
    }
    if (panel == numberOfPlayersPanel) RefreshNumberOfPlayers();
    PlayContainerClip(panel, "On");
}

// The panel stays active during the wait so that its closing clip can be seen. If the sequence is
// stopped in that time, nothing after the wait happens: the panel stays on and the main panel is
// not brought back.
engine::Sequence MainMenuUIHandler::HidePanel(engine::GameObject* panel, bool restoreMainPanel) {
    PlayContainerClip(panel, "Off");
    co_await engine::WaitForSeconds(HideDelay);
    // From here the hide can no longer be cancelled, so its entry goes before the panel is
    // switched off.
    pendingHides.erase(std::remove_if(pendingHides.begin(), pendingHides.end(),
                                      [panel](const PendingHide& h) { return h.panel == panel; }),
                       pendingHides.end());
    SetActive(panel, false);
    if (restoreMainPanel) SetActive(mainPanel, true);
}

void MainMenuUIHandler::CancelHide(engine::GameObject* panel) {
    for (auto it = pendingHides.begin(); it != pendingHides.end();) {
        if (it->panel == panel) {
            StopSequence(it->id);
            // Erasing yields the next entry, so the iterator is advanced by hand only in the other
            // branch.
            it = pendingHides.erase(it);
        } else {
            ++it;
        }
    }
}

// An entry alone is not enough: one whose sequence has ended would otherwise block every later
// attempt to close the panel.
bool MainMenuUIHandler::IsHiding(engine::GameObject* panel) const {
    for (const PendingHide& h : pendingHides)
        if (h.panel == panel && IsSequenceRunning(h.id)) return true;
    return false;
}

void MainMenuUIHandler::PlayContainerClip(engine::GameObject* panel, const char* clip) {
    engine::GameObject* container = panel ? panel->FindChild("Container") : nullptr;
    auto* animation = container ? container->GetComponent<engine::Animation>() : nullptr;
    // A panel without the animation still opens and closes, only without movement; the warning is
    // the one trace.
    if (!animation) {
        engine::Log::Warning("MainMenuUIHandler: no animated Container on '", panel ? panel->Name() : "?", "'");
        return;
    }
    animation->Play(clip);
}

// --- sound, music, snakes --------------------------------------------------------

void MainMenuUIHandler::SetSound() {
    // With nothing stored the default of 1 means sound on. Only exactly 1 counts as on.
    bool on = Prefs().GetInt(PrefKeys::Sound, 1) == 1;
    if (soundSprite) soundSprite->sprite = on ? soundOn : soundOff;
}

void MainMenuUIHandler::SetMusic() {
    bool on = Prefs().GetInt(PrefKeys::Music, 1) == 1;
    if (musicSprite) musicSprite->sprite = on ? musicOn : musicOff;
    if (engine::AudioSource* source = FindMusicSource(GetEngine()))
        source->SetEnabled(on);
    else
        engine::Log::Warning("MainMenuUIHandler: no '", MusicObjectName, "' with an audio source");
}

void MainMenuUIHandler::ToggleSound() {
    int old = Prefs().GetInt(PrefKeys::Sound, 1);
    // A stored value other than 1 counts as off, so it flips to 1.
    Prefs().SetInt(PrefKeys::Sound, old == 1 ? 0 : 1);
    SetSound();
}

void MainMenuUIHandler::ToggleMusic() {
    int old = Prefs().GetInt(PrefKeys::Music, 1);
    engine::AudioSource* source = FindMusicSource(GetEngine());
    // Uses the state about to be stored: an old 1 disables the source here and stores 0. SetMusic
    // then reads that 0 back and applies the same state along with the icon.
    if (source) source->SetEnabled(old != 1);
    Prefs().SetInt(PrefKeys::Music, old == 1 ? 0 : 1);
    SetMusic();
}

void MainMenuUIHandler::HideSnakes() {
    // On stands for hidden snakes, as the label set in RefreshSnakesLook says, so a stored 1 means
    // hidden and 0 means on view. Without a toggle it counts as off.
    bool on = toggleSnakes && toggleSnakes->IsOn();
    Prefs().SetInt(PrefKeys::SnakesShow, on ? 1 : 0);
    RefreshSnakesLook();
}

void MainMenuUIHandler::ExitGame() { GetEngine().Quit(); }

// --- displays --------------------------------------------------------------------

void MainMenuUIHandler::RefreshSnakesLook() {
    bool hidden = toggleSnakes && toggleSnakes->IsOn();
    if (snakesIcon) snakesIcon->sprite = hidden ? snakesHiddenIcon : snakesShownIcon;
    if (snakesLabel) snakesLabel->text = hidden ? "Hidden snakes" : "Snakes on view";
}

void MainMenuUIHandler::RefreshNumberOfPlayers() {
    if (numberOfPlayersButtons.empty()) return;
    int n = Prefs().GetInt(PrefKeys::NumberOfPlayers, 2);
    // The first button stands for two players, so a stored 4 lights the button at index 2. A null
    // entry is skipped but keeps its place in the numbering, and a count with no button leaves
    // them all unlit.
    for (size_t i = 0; i < numberOfPlayersButtons.size(); ++i)
        if (engine::Image* b = numberOfPlayersButtons[i])
            b->color = static_cast<int>(i) + 2 == n ? selectedCount : deSelectedCount;
}
