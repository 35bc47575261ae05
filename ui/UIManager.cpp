#include "ui/UIManager.h"

#include "engine/Animation.h"
#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/ShowGuard.h"
#include "engine/Text.h"
#include "engine/UiRaycast.h"
#include "game/GameManager.h"
#include "game/MatchRoom.h"
#include "game/MatchServices.h"
#include "game/Player.h"
#include "game/PrefKeys.h"

using engine::Log;
using engine::WaitForSeconds;

namespace {

bool IsOn(const engine::Preferences& prefs, const char* key) { return prefs.GetInt(key, 1) == 1; }

GameManager::PlayMode CurrentPlayMode() {
    GameManager* gm = GameManager::Instance();
    return gm ? gm->playMode : GameManager::PlayMode::SinglePlayer;
}

}  // namespace

UIManager* UIManager::Of(const GameManager* gm) {
    return gm ? dynamic_cast<UIManager*>(gm->uiManager) : nullptr;
}

void UIManager::Start() {
    StartSequence(RewardedVideoOffer());
    SetCurrentPlayerChance(0);
    SetSound();
    SetMusic();
    playerCompleteTracker = 0;
    GameManager::PlayMode mode = CurrentPlayMode();
    if ((mode == GameManager::PlayMode::LocalMultiplayer || mode == GameManager::PlayMode::OnlineMultiplayer) &&
        tutorialButton)
        tutorialButton->SetActive(false);
}

void UIManager::Update(float) {
    if (GetEngine().GetInput().GetKeyDown(engine::Key::Escape)) AnswerBackKey();
}

namespace {

bool Within(const engine::GameObject* o, const engine::GameObject* ancestor) {
    for (; o; o = o->Parent())
        if (o == ancestor) return true;
    return false;
}

const engine::GameObject* RootOf(const engine::GameObject* o) {
    while (o && o->Parent()) o = o->Parent();
    return o;
}

}  // namespace

void UIManager::AnswerBackKey() {
    // What lies on top at the middle of the screen is what the player looks
    // at: every panel covers it.
    const engine::GameObject* top = engine::UiRaycast(GetEngine(), {0, 0});
    // A layer of another part (an advert, a services page) over the match
    // answers for itself; the match's own layers are the HUD and the
    // connection screen of online play.
    GameManager* gm = GameManager::Instance();
    const engine::GameObject* layer = RootOf(top);
    if (top && gamePanel && layer != RootOf(gamePanel) && !(gm && layer == gm->connectCanvas)) return;
    // A panel that has just come up by itself takes no key yet.
    if (top && engine::ShowGuard::HoldingAbove(*top)) return;
    auto onTop = [top](engine::GameObject* panel) { return panel && panel->ActiveInHierarchy() && Within(top, panel); };
    if (onTop(leavePanel)) {
        CancelLeave();
    } else if (onTop(adPanel)) {
        DeclineRewardedVideoAd();
    } else if (onTop(playerLeftPanel)) {
        playerLeftPanel->SetActive(false);
    } else if (onTop(gameOverPanel) || onTop(gameOverMultiplayerPanel)) {
        // The results stay: there is no match left to pause, and the way on is one of their buttons.
    } else {
        PauseGame(!(pausePanel && pausePanel->ActiveSelf()));
    }
}

engine::Sequence UIManager::RewardedVideoOffer() {
    co_await WaitForSeconds(RewardOfferDelay);
    // The play mode is asked first: availability is only queried where the offer can be made.
    if (CurrentPlayMode() == GameManager::PlayMode::SinglePlayer && MatchServices::IsRewardVideoAvailable() &&
        adPanel)
        adPanel->SetActive(true);
}

const UIManager::EntryParts* UIManager::Parts(int index) const {
    if (index < 0 || index >= static_cast<int>(allPlayers.size()) || !allPlayers[index]) return nullptr;
    if (parts.size() < allPlayers.size()) parts.resize(allPlayers.size());
    EntryParts& p = parts[index];
    if (p.entry != allPlayers[index]) {
        p.entry = allPlayers[index];
        p.tint = p.entry->GetComponent<engine::Image>();
        engine::GameObject* image = p.entry->FindChild("Image");
        p.clips = image ? image->GetComponent<engine::Animation>() : nullptr;
        engine::GameObject* label = p.entry->FindChild("Position");
        p.position = label ? label->GetComponent<engine::Text>() : nullptr;
    }
    return &p;
}

engine::GameObject* UIManager::EntryChild(int index, const char* child) const {
    if (index < 0 || index >= static_cast<int>(allPlayers.size()) || !allPlayers[index]) return nullptr;
    return allPlayers[index]->FindChild(child);
}

engine::GameObject* UIManager::PlayerEntry(int slot) const {
    return slot >= 0 && slot < static_cast<int>(allPlayers.size()) ? allPlayers[slot] : nullptr;
}

engine::Text* UIManager::PlayerName(int slot) const {
    return slot >= 0 && slot < static_cast<int>(playerNames.size()) ? playerNames[slot] : nullptr;
}

void UIManager::ShowNotice(std::string line, bool withSquares) {
    if (notifierText) notifierText->text = std::move(line);
    if (squareText) squareText->text = withSquares ? squares : std::string();
}

void UIManager::SetCurrentPlayerChance(int currentPlayer) {
    GameManager* gm = GameManager::Instance();
    for (int i = 0; i < static_cast<int>(allPlayers.size()); ++i) {
        const EntryParts* entry = Parts(i);
        if (!entry) continue;
        bool active = i == currentPlayer;
        engine::Image* tint = entry->tint;
        if (tint) tint->color = active ? activePlayer : inactivePlayer;
        if (entry->clips) entry->clips->Play(active ? "player_active" : "player_inactive");
        Player* p = gm ? gm->PlayerAt(i) : nullptr;
        if (p && p->isComplete && tint) tint->color = completePlayer;
    }
}

void UIManager::UpdatePlayerPosition(int playerIndex, int playerPosition) {
    // The finish shows no square: the rank written by AssignPlayerRank stands there.
    if (playerPosition == Player::FinishSquare) return;
    if (const EntryParts* entry = Parts(playerIndex); entry && entry->position)
        entry->position->text = std::to_string(playerPosition);
}

void UIManager::UpdateUITimer(int timer) {
    if (timerText) timerText->text = std::to_string(timer) + " s";
    if (timerBG) timerBG->SetFillAmount(static_cast<float>(timer) / TurnSeconds);
}

void UIManager::DisableTimer() {
    if (timerObject) timerObject->SetActive(false);
}

void UIManager::PauseGame(bool paused) {
    if (CurrentPlayMode() != GameManager::PlayMode::OnlineMultiplayer) GetEngine().SetTimeScale(paused ? 0 : 1);
    if (pausePanel) pausePanel->SetActive(paused);
}

void UIManager::RefreshUIStats() {
    // The next turn change marks the new current player; until then the
    // current one stays marked and every finished entry shows as finished.
    GameManager* gm = GameManager::Instance();
    SetCurrentPlayerChance(gm ? gm->currentPlayer : 0);
}

void UIManager::AssignPlayerRank(int playerNumber) {
    const int k = playerCompleteTracker;
    if (playerNumber < 1 || playerNumber > 4 || k >= static_cast<int>(playerRank.size())) {
        Log::Error("AssignPlayerRank: player ", playerNumber, " cannot take rank ", k + 1);
        return;
    }
    if (k < static_cast<int>(playerUISprites.size()) && playerUISprites[k]) {
        engine::Image* row = playerUISprites[k];
        if (playerNumber - 1 < static_cast<int>(playerSprites.size())) row->sprite = playerSprites[playerNumber - 1];
        // The row names the player as the HUD card does, and gives the number the headline uses.
        const engine::Text* card = playerNumber - 1 < static_cast<int>(playerNames.size()) ? playerNames[playerNumber - 1]
                                                                                          : nullptr;
        if (engine::GameObject* o = row->gameObject->FindChild("Name"))
            if (auto* t = o->GetComponent<engine::Text>()) t->text = card ? card->text : std::string();
        if (engine::GameObject* o = row->gameObject->FindChild("Number"))
            if (auto* t = o->GetComponent<engine::Text>()) t->text = "Player " + std::to_string(playerNumber);
    }
    playerRank[k] = playerNumber;
    playerCompleteTracker = k + 1;
    if (k == 0 && playerWinTracker) playerWinTracker->text = "Player " + std::to_string(playerNumber) + " won!";
    if (engine::GameObject* label = EntryChild(playerNumber - 1, "Position"))
        if (auto* text = label->GetComponent<engine::Text>()) text->text = "#" + std::to_string(k + 1);
    GameManager* gm = GameManager::Instance();
    if (gm) gm->SetPlayerRank(playerNumber - 1, k + 1);
    int players = gm ? gm->numberOfPlayers : 4;
    auto hideSlot = [this](size_t slot) {
        if (slot < playerUISprites.size() && playerUISprites[slot]) playerUISprites[slot]->gameObject->SetActive(false);
    };
    if (players == 2) {
        hideSlot(2);
        hideSlot(3);
        if (lostPlayerTracker) lostPlayerTracker->SetActive(false);
    } else if (players == 3) {
        hideSlot(3);
        if (lostPlayerTracker) lostPlayerTracker->SetActive(false);
    }
}

void UIManager::ShowGameOverScreen() {
    if (CurrentPlayMode() == GameManager::PlayMode::OnlineMultiplayer) {
        // The room's turn tracker asks every device to show its results.
        GameManager* gm = GameManager::Instance();
        if (gm && gm->room)
            gm->room->ShowGameOver();
        else
            ShowMultiplayerGameOverScreen();
        return;
    }
    if (gameOverPanel) gameOverPanel->SetActive(true);
    // Nobody's turn any more: no card keeps the turn tint.
    SetCurrentPlayerChance(-1);
}

void UIManager::ShowMultiplayerGameOverScreen() {
    if (GameManager* gm = GameManager::Instance()) gm->gameOver = true;
    if (gameOverMultiplayerPanel) gameOverMultiplayerPanel->SetActive(true);
    SetCurrentPlayerChance(-1);
    FetchUserCompletionDetails();
}

bool UIManager::OwnedHere(int slot) const {
    GameManager* gm = GameManager::Instance();
    return gm && gm->isMultiplayer && slot == gm->selfPlayerID;
}

void UIManager::FetchUserCompletionDetails() {
    Log::Print("Fetching win/lose data");
    GameManager* gm = GameManager::Instance();
    bool finished = false;
    for (int i = 0; gm && i < gm->numberOfPlayers; ++i) {
        Player* p = gm->PlayerAt(i);
        // Rank 1 wins also when it was not reached on the board: everyone else left the room.
        if (p && OwnedHere(i)) finished = p->isComplete || (!playerRank.empty() && playerRank[0] == i + 1);
    }
    if (finished)
        ShowWinScreen();
    else
        ShowLoseScreen();
}

void UIManager::ShowWinScreen() {
    Log::Print("Player won");
    if (winScreenPanel) winScreenPanel->SetActive(true);
    if (loseScreenPanel) loseScreenPanel->SetActive(false);
}

void UIManager::ShowLoseScreen() {
    Log::Print("Player lost");
    if (winScreenPanel) winScreenPanel->SetActive(false);
    if (loseScreenPanel) loseScreenPanel->SetActive(true);
}

void UIManager::GoToMainMenu() {
    // Online the player leaves the room for good, then the service; offline there is nothing to leave.
    GameManager* gm = GameManager::Instance();
    if (gm && gm->room) gm->room->LeaveForGood();
    GetEngine().LoadScene("MainMenu");
}

void UIManager::ShowRewardedVideoAd() { MatchServices::ShowRewardVideo(); }

void UIManager::DeclineRewardedVideoAd() {
    if (adPanel) adPanel->SetActive(false);
}

void UIManager::AskBeforeLeaving(std::function<void()> leave) {
    GameManager* gm = GameManager::Instance();
    if (!leavePanel || !gm || gm->gameOver) {
        if (leave) leave();
        return;
    }
    pendingLeave = std::move(leave);
    if (leavePanel->ActiveSelf()) return;
    // Offline the match holds still while the player decides; online the room plays on.
    scaleBeforeAsking = GetEngine().GetTime().timeScale;
    if (CurrentPlayMode() != GameManager::PlayMode::OnlineMultiplayer) GetEngine().SetTimeScale(0);
    leavePanel->SetActive(true);
}

void UIManager::ConfirmLeave() {
    std::function<void()> leave = std::move(pendingLeave);
    pendingLeave = nullptr;
    CancelLeave();
    if (leave) leave();
}

void UIManager::CancelLeave() {
    pendingLeave = nullptr;
    if (!leavePanel || !leavePanel->ActiveSelf()) return;
    leavePanel->SetActive(false);
    if (CurrentPlayMode() != GameManager::PlayMode::OnlineMultiplayer) GetEngine().SetTimeScale(scaleBeforeAsking);
}

void UIManager::ShowSnakeShield() {
    if (shieldBadge) shieldBadge->SetActive(true);
}

void UIManager::ShowExactRollNeeded(int needed) {
    // The strip is hidden between notices, so it is looked up among inactive objects too.
    if (engine::GameObject* strip = GetEngine().FindIncludingInactive("Notifier")) strip->SetActive(true);
    if (notifierText) notifierText->text = "Exact roll needed";
    if (squareText)
        squareText->text = needed == 1 ? "Only a 1 reaches the finish" : "A " + std::to_string(needed) + " reaches the finish";
}

bool UIManager::IsAskingToLeave() const { return leavePanel && leavePanel->ActiveSelf(); }

void UIManager::ToggleSound() {
    Prefs().SetInt(PrefKeys::Sound, IsOn(Prefs(), PrefKeys::Sound) ? 0 : 1);
    SetSound();
}

void UIManager::ToggleMusic() {
    bool wasOn = IsOn(Prefs(), PrefKeys::Music);
    Prefs().SetInt(PrefKeys::Music, wasOn ? 0 : 1);
    // The source follows what is stored, so a write that failed changes nothing.
    engine::GameObject* music = GetEngine().FindIncludingInactive("BackgroundMusic");
    if (auto* source = music ? music->GetComponent<engine::AudioSource>() : nullptr)
        source->SetEnabled(IsOn(Prefs(), PrefKeys::Music));
    SetMusic();
}

void UIManager::SetSound() {
    if (soundSprite) soundSprite->sprite = IsOn(Prefs(), PrefKeys::Sound) ? soundOn : soundOff;
}

void UIManager::SetMusic() {
    if (musicSprite) musicSprite->sprite = IsOn(Prefs(), PrefKeys::Music) ? musicOn : musicOff;
}
