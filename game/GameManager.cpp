#include "game/GameManager.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/Animation.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/DiceController.h"
#include "game/MatchFeedback.h"
#include "game/MatchObserver.h"
#include "game/MatchServices.h"
#include "game/Player.h"
#include "game/PrefKeys.h"
#include "ui/UIManager.h"

using engine::Log;
using engine::WaitForSeconds;

const char* GameManager::PlayModeName(PlayMode mode) {
    switch (mode) {
        case PlayMode::SinglePlayer: return "SinglePlayer";
        case PlayMode::LocalMultiplayer: return "LocalMultiplayer";
        case PlayMode::OnlineMultiplayer: return "OnlineMultiplayer";
    }
    return "SinglePlayer";
}

GameManager* GameManager::Instance() {
    auto* e = engine::Engine::Current();
    return e ? e->CachedInstance<GameManager>() : nullptr;
}

int GameManager::ReadNumberOfPlayers(const engine::Preferences& prefs) {
    return std::clamp(prefs.GetInt(PrefKeys::NumberOfPlayers, 2), 2, 4);
}

Player* GameManager::PlayerAt(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(allPlayers.size()) || !allPlayers[slot]) return nullptr;
    if (playerObjects[slot] != allPlayers[slot]) {
        playerObjects[slot] = allPlayers[slot];
        playerComponents[slot] = allPlayers[slot]->GetComponent<Player>();
    }
    return playerComponents[slot];
}

engine::GameObject* GameManager::BoardSquare(int n) const {
    // Found afresh each time (a square may have gone), by a name written
    // without building a string.
    char text[12];
    auto [end, ec] = std::to_chars(text, text + sizeof text, n);
    return GetEngine().Find(std::string_view(text, static_cast<size_t>(end - text)));
}

bool GameManager::AnyTokenHasStepsLeft() const {
    for (int i = 0; i < static_cast<int>(allPlayers.size()); ++i)
        if (Player* p = PlayerAt(i); p && p->steps > 0) return true;
    return false;
}

// --- match start ---------------------------------------------------------------

void GameManager::Start() {
    CheckPlayMode();
    GetEngine().screenNeverSleeps = true;
    snakeOverride = false;
    mainCamera = GetEngine().FindWithTag("MainCamera");
    PauseGame(false);
    timerResume = false;
    gameOver = false;
    activePlayers = numberOfPlayers;
    if (isMultiplayer) {
        InvokeRepeating([this] { TimerTracker(); }, 4, 1);
    } else {
        if (uiManager) uiManager->DisableTimer();
        OfflineSetPlayerName();
    }
    for (engine::GameObject* figure : allSnakes)
        if (figure) figure->SetActive(true);
    SetGameMode();
    GetEngine().SetTimeScale(1);
    StartSequence(IntroduceDice());
    if (observer) observer->TurnBegan(currentPlayer);
}

void GameManager::CheckPlayMode() {
    int mode = Prefs().GetInt(PrefKeys::PlayMode, 0);
    if (connectCanvas) connectCanvas->SetActive(false);
    if (gameCanvas) gameCanvas->SetActive(true);
    SetNumberOfPlayers();
    auto hidePanel = [this](int i) {
        if (uiManager && i < static_cast<int>(uiManager->allPlayers.size()) && uiManager->allPlayers[i])
            uiManager->allPlayers[i]->SetActive(false);
    };
    switch (mode) {
        case 2:
            playMode = PlayMode::OnlineMultiplayer;
            if (multiplayerManager) multiplayerManager->SetActive(true);
            if (connectCanvas) connectCanvas->SetActive(true);
            if (gameCanvas) gameCanvas->SetActive(false);
            numberOfPlayers = ReadNumberOfPlayers(Prefs());
            isMultiplayer = true;
            if (numberOfPlayers == 2) {
                hidePanel(2);
                hidePanel(3);
            } else if (numberOfPlayers == 3) {
                hidePanel(3);
            }
            // Online every device's token is created over the network and takes its slot.
            for (engine::GameObject* token : allPlayers)
                if (token) token->SetActive(false);
            break;
        case 1:
            Log::Print("Local multiplayer");
            isMultiplayer = false;
            playMode = PlayMode::LocalMultiplayer;
            for (int slot = 1; slot < static_cast<int>(allPlayers.size()); ++slot)
                if (Player* p = PlayerAt(slot)) p->isBot = false;
            break;
        case 0:
            playMode = PlayMode::SinglePlayer;
            isMultiplayer = false;
            // Slot 0 is the person; slot 1 keeps the flag the scene gave it.
            for (int slot = 2; slot < static_cast<int>(allPlayers.size()); ++slot)
                if (Player* p = PlayerAt(slot)) p->isBot = true;
            break;
        default:
            break;
    }
    MatchServices::PostLevelStart(PlayModeName(playMode));
}

void GameManager::SetNumberOfPlayers() {
    numberOfPlayers = ReadNumberOfPlayers(Prefs());
    auto hide = [this](int slot) {
        if (allPlayers[slot]) allPlayers[slot]->SetActive(false);
        if (uiManager && slot < static_cast<int>(uiManager->allPlayers.size()) && uiManager->allPlayers[slot])
            uiManager->allPlayers[slot]->SetActive(false);
    };
    if (numberOfPlayers == 2) {
        hide(2);
        hide(3);
    } else if (numberOfPlayers == 3) {
        hide(3);
    }
}

void GameManager::SetGameMode() {
    bool normal = Prefs().GetInt(PrefKeys::Mode, 0) == 0;
    gameMode = normal ? GameMode::Normal : GameMode::Twist;
    if (normalModeTarget) normalModeTarget->SetActive(normal);
    if (twistModeTarget) twistModeTarget->SetActive(!normal);
}

void GameManager::OfflineSetPlayerName() {
    if (!uiManager) return;
    auto& names = uiManager->playerNames;
    auto set = [&names](size_t slot, std::string text) {
        if (slot < names.size() && names[slot]) names[slot]->text = std::move(text);
    };
    set(0, Prefs().GetString(PrefKeys::Username, ""));
    if (playMode == PlayMode::LocalMultiplayer) {
        // Everyone at the device is a person here, so nobody is labelled a bot.
        set(1, "Player 2");
        set(2, "Player 3");
        set(3, "Player 4");
    } else {
        set(2, "Bot 1");
        set(1, "Bot 2");
        set(3, "Bot 3");
    }
}

void GameManager::CheckSnakeDisable() {
    for (engine::GameObject* figure : allSnakes) {
        if (!figure) continue;
        if (Prefs().GetInt(PrefKeys::SnakesShow, 1) != 0) {
            Log::Print("Disabled snakes");
            figure->SetActive(false);
        } else {
            Log::Print("Enabled snakes");
            figure->SetActive(true);
        }
    }
}

engine::Sequence GameManager::IntroduceDice() {
    if (dice && dice->button) dice->button->interactable = false;
    co_await WaitForSeconds(5);
    if (dice && dice->button) dice->button->interactable = true;
    co_await WaitForSeconds(1);
    CheckSnakeDisable();
}

void GameManager::PauseGame(bool pause) {
    isPaused = pause;
    if (uiManager) uiManager->PauseGame(pause);
}

void GameManager::ReloadGame() { GetEngine().LoadScene("SampleScene"); }

void GameManager::LoadTutorialScene() { GetEngine().LoadScene("Tutorial"); }

void GameManager::OverrideSnakes() { snakeOverride = true; }

// --- turn cycle ------------------------------------------------------------------

void GameManager::PlayTurn(int diceNumber) {
    if (Player* p = PlayerAt(currentPlayer)) p->SetDiceSteps(diceNumber);
    if (diceNumber == 6) {
        if (dice && dice->animator) dice->animator->PlayState(0);
        MatchFeedback::OpenPopup(GetEngine(), MatchFeedback::Popup::Six);
    }
}

void GameManager::SwitchPlayer() {
    if (multiplayerManager && multiplayerManager->ActiveInHierarchy()) {
        // Every device of the room advances its own turn when the call arrives.
        SendToRoom("SwitchMultiplayerTurn");
        SendToRoom("ResetTimeToNextTurn");
        return;
    }
    // Bounded: the match ends while one token is left, but a turn must never spin.
    for (int tries = 0; tries < numberOfPlayers; ++tries) {
        Log::Print("Normal switch");
        StartSequence(BlankUINotifier());
        timerToNextTurn = 31;
        currentPlayer = currentPlayer + 1 < numberOfPlayers ? currentPlayer + 1 : 0;
        Player* p = PlayerAt(currentPlayer);
        if (!p || !p->isComplete) break;
        if (tries + 1 == numberOfPlayers) Log::Error("SwitchPlayer: every token has finished");
    }
    if (uiManager) uiManager->SetCurrentPlayerChance(currentPlayer);
    if (observer) observer->TurnBegan(currentPlayer);
}

engine::Sequence GameManager::BlankUINotifier() {
    co_await WaitForSeconds(2);
    // Hidden between effects, so it is looked up among inactive objects too.
    if (engine::GameObject* strip = GetEngine().FindIncludingInactive("Notifier")) strip->SetActive(false);
    if (uiManager) {
        if (uiManager->notifierText) uiManager->notifierText->text.clear();
        if (uiManager->squareText) uiManager->squareText->text.clear();
    }
}

void GameManager::ResetTimeToNextTurn() { timerToNextTurn = 31; }

void GameManager::CanRollAgain() {
    if (dice) dice->CanRoll();
}

void GameManager::SnakeEffect(int snakeIndex) {
    if (snakeIndex < 0 || snakeIndex >= static_cast<int>(snakes.size())) return;
    const SnakesData& s = snakes[snakeIndex];
    if (engine::GameObject* strip = GetEngine().FindIncludingInactive("Notifier")) strip->SetActive(true);
    if (uiManager) {
        if (uiManager->notifierText)
            uiManager->notifierText->text = std::to_string(s.origin) + " = " + std::to_string(s.destination);
        if (uiManager->squareText) uiManager->squareText->text = uiManager->squares;
    }
    if (isMultiplayer) SendToRoom("MSnakeEffect");
}

void GameManager::LadderEffect(int ladderIndex) {
    if (ladderIndex < 0 || ladderIndex >= static_cast<int>(ladders.size())) return;
    const LaddersData& l = ladders[ladderIndex];
    if (engine::GameObject* strip = GetEngine().FindIncludingInactive("Notifier")) strip->SetActive(true);
    if (uiManager) {
        if (uiManager->notifierText)
            uiManager->notifierText->text = std::to_string(l.origin) + " ---> " + std::to_string(l.destination);
        if (uiManager->squareText) uiManager->squareText->text.clear();
    }
    if (isMultiplayer) SendToRoom("MLadderEffect");
}

void GameManager::UpdatePlayerPosition(int playerIndex, int playerPosition) {
    if (uiManager) uiManager->UpdatePlayerPosition(playerIndex, playerPosition);
}

void GameManager::RemoveFromActivePlayers(int playerNumber) {
    --activePlayers;
    if (activePlayers <= 1) {
        if (!gameOver) {
            gameOver = true;
            StartSequence(ShowGameOverScreenAfterDelay());
            MatchServices::PostGameComplete(PlayModeName(playMode));
        }
    } else {
        CanRollAgain();
    }
    if (uiManager) {
        uiManager->AssignPlayerRank(playerNumber);
        uiManager->RefreshUIStats();
    }
}

void GameManager::PlayerTurnComplete(int playerNumber) {
    if (Player* p = PlayerAt(playerNumber - 1)) {
        // A finish relayed twice must not be counted twice.
        if (p->isComplete) return;
        p->isComplete = true;
    }
    --activePlayers;
    if (activePlayers <= 1 && !gameOver) {
        gameOver = true;
        StartSequence(ShowGameOverScreenAfterDelay());
        MatchServices::PostGameComplete(PlayModeName(playMode));
    }
    if (uiManager) {
        uiManager->AssignPlayerRank(playerNumber);
        uiManager->RefreshUIStats();
    }
}

engine::Sequence GameManager::ShowGameOverScreenAfterDelay() {
    co_await WaitForSeconds(1.5);
    MatchServices::ShowInterstitial();
    for (int slot = 0; slot < numberOfPlayers; ++slot) {
        Player* p = PlayerAt(slot);
        if (p && !p->isComplete && uiManager) uiManager->AssignPlayerRank(slot + 1);
    }
    if (uiManager) uiManager->ShowGameOverScreen();
    if (observer) observer->MatchEnded();
}

// --- online seams ----------------------------------------------------------------

void GameManager::SendToRoom(const char* call) {
    // The room client is not part of the match yet; offline nothing leaves the device.
    Log::Print("Room call ", call, " (not connected)");
}

void GameManager::DiceRolling() {
    if (isMultiplayer) SendToRoom("RollAllDice");
}

void GameManager::StopDiceRolling(int diceNumber) {
    if (isMultiplayer) SendToRoom("StopAllDice");
}

void GameManager::InitResetTimer() { SendToRoom("ResetTimeToNextTurn"); }

void GameManager::SetNameOfPlayer(std::string n, int p) { SendToRoom("SetPlayerName"); }

void GameManager::SetPlayerComplete(int playerNumber) { SendToRoom("PlayerTurnComplete"); }

void GameManager::SetPlayerRank(int playerNumber, int playerRank) {
    if (isMultiplayer) SendToRoom("SetMultiplayerRank");
}

void GameManager::TimerTracker() {
    // The online turn timer counts down here once the room protocol exists.
}
