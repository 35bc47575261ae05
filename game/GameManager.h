#pragma once
#include <array>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Sequence.h"
#include "game/LaddersData.h"
#include "game/SnakesData.h"

namespace engine {
class GameObject;
class Preferences;
}  // namespace engine

class DiceController;
class MatchDisplay;
class MatchObserver;
class MatchRoom;
class MultiplayerTurnTracker;
class Player;

// The match controller: one per match scene. It sets the match up from the
// stored preferences when the scene starts, then runs the turn cycle: hands
// each roll to the token whose turn it is, passes the turn over the tokens
// that have not finished, and ends the match when one token is left.
//
// Object references are scene content, wired by the scene builder before the
// scene's first frame. The online operations are kept as named seams: offline
// they do nothing, and the online layer fills them.
class GameManager : public engine::Component {
public:
    enum class GameMode { Normal = 0, Twist = 1 };
    enum class PlayMode { SinglePlayer = 0, LocalMultiplayer = 1, OnlineMultiplayer = 2 };
    // The value's name, as analytics receives it.
    static const char* PlayModeName(PlayMode mode);

    // The match controller of the current scene, or null outside a match.
    // Inline: the rules ask for it several hundred times a match.
    static GameManager* Instance() {
        engine::Engine* e = engine::Engine::Current();
        return e ? e->CachedInstance<GameManager>() : nullptr;
    }

    engine::GameObject* gameCanvas = nullptr;
    engine::GameObject* connectCanvas = nullptr;
    MultiplayerTurnTracker* multiplayerTurnTracker = nullptr;
    int selfPlayerID = 0;
    bool snakeOverride = false;
    engine::GameObject* mainCamera = nullptr;
    engine::GameObject* tutorialHand = nullptr;
    std::array<engine::GameObject*, 4> allPlayers{};
    bool isPaused = false;
    int numberOfPlayers = 4;
    int activePlayers = 4;
    int currentPlayer = 0;
    engine::GameObject* normalModeTarget = nullptr;
    engine::GameObject* twistModeTarget = nullptr;
    GameMode gameMode = GameMode::Normal;
    PlayMode playMode = PlayMode::SinglePlayer;
    std::vector<engine::GameObject*> allSnakes;
    std::vector<SnakesData> snakes;
    std::vector<LaddersData> ladders;
    DiceController* dice = nullptr;
    // The HUD (a UIManager), through what the match asks of it.
    MatchDisplay* uiManager = nullptr;
    int timerToNextTurn = 30;
    bool timerResume = true;
    bool gameOver = false;
    bool isMultiplayer = false;
    bool switchingTurn = false;
    engine::GameObject* multiplayerManager = nullptr;

    // Told about turns, rolls, bites and climbs; optional.
    MatchObserver* observer = nullptr;
    // The room of an online match (set by the online layer); null offline.
    MatchRoom* room = nullptr;
    // Slots whose member left the room for good: skipped by the turn
    // switch, counted out of activePlayers once, ranked after those left.
    std::array<bool, 4> retiredSlots{};
    // Every rank of the ended match is assigned here: the results may be shown.
    bool resultsReady = false;

    // The match-start sequence.
    void Start() override;

    void CheckPlayMode();
    void SetNumberOfPlayers();
    void SetGameMode();
    void OfflineSetPlayerName();
    void CheckSnakeDisable();
    engine::Sequence IntroduceDice();

    void PauseGame(bool pause);
    void ReloadGame();
    void LoadTutorialScene();
    void OverrideSnakes();

    // --- turn cycle ------------------------------------------------------
    void PlayTurn(int diceNumber);
    void SwitchPlayer();
    engine::Sequence BlankUINotifier();
    // Starts BlankUINotifier; a scene without a HUD or notice strip (a
    // headless match) has nothing to blank, so no sequence is started there.
    void BlankNoticeLater();
    void ResetTimeToNextTurn();
    void CanRollAgain();
    void SnakeEffect(int snakeIndex);
    void LadderEffect(int ladderIndex);
    void UpdatePlayerPosition(int playerIndex, int playerPosition);
    void RemoveFromActivePlayers(int playerNumber);
    void PlayerTurnComplete(int playerNumber);
    engine::Sequence ShowGameOverScreenAfterDelay();

    // --- online seams ----------------------------------------------------
    void DiceRolling();
    void StopDiceRolling(int diceNumber);
    void InitResetTimer();
    void SetNameOfPlayer(std::string n, int p);
    void SetPlayerComplete(int playerNumber);
    void SetPlayerRank(int playerNumber, int playerRank);
    void SwitchMultiplayer();
    void TimerTracker();

    // --- receiving operations of the room's calls --------------------------
    // The online layer has checked the sender and the arguments.
    void RollAllDice();
    void StopAllDice(int diceNumber);
    void MSnakeEffect(int snakeIndex);
    void MLadderEffect(int ladderIndex);
    void SwitchMultiplayerTurn(int endingSlot);
    void SetPlayerName(const std::string& n, int p);
    void SetMultiplayerRank(int playerNumber, int playerRank);
    void ShowMultiplayerResults();
    // The match controller's state message: the die is this device's only
    // while its slot has the turn.
    void ApplyDiePermission();
    // Marks whose turn it is on the HUD.
    void ShowTurnMark(int slot);
    // A device that arrives in a begun match takes it up at this turn.
    void ResumeTurnAt(int slot);
    // Puts this device's own token on a square without a walk (taking up a begun match).
    void PlaceToken(int slot, int square);
    // A member left for good: its slot leaves the turn order. The match ends
    // when one player is left.
    void RetireSlot(int slot);
    bool IsSlotOut(int slot) const;
    // This device watches: its member number has no token slot of the match.
    bool IsSpectator() const { return isMultiplayer && (selfPlayerID < 0 || selfPlayerID >= numberOfPlayers); }

    // --- helpers ---------------------------------------------------------
    // The token in a slot (0..3), or null for an empty slot.
    Player* PlayerAt(int slot) const {
        if (slot < 0 || slot >= static_cast<int>(allPlayers.size())) return nullptr;
        engine::GameObject* o = allPlayers[slot];
        if (o == playerObjects[slot]) return o ? playerComponents[slot] : nullptr;
        return FindPlayerAt(slot);
    }
    // The square object of number n (0 start, 1..100, 101 finish), found
    // by its name, or null.
    engine::GameObject* BoardSquare(int n) const {
        // Every step of a walk asks: the usual answer, a kept one that still holds, is inline.
        if (lookups && n >= 0 && n < static_cast<int>(lookups->squares.size())) {
            const engine::Engine::NameQuery& q = lookups->squares[n];
            if (gameObject->GetEngine().Holds(q)) return q.active;
        }
        return FindBoardSquare(n);
    }
    // True while some token still has squares to walk in its move: no roll
    // may start then (a token that only glides or settles does not count).
    bool AnyTokenHasStepsLeft() const;
    // "NumberOfPlayers" as every reader takes it: limited to 2..4, since the
    // board, the HUD and the turn order have exactly four slots.
    static int ReadNumberOfPlayers(const engine::Preferences& prefs);

private:
    void EndMatch();
    // Gives the player the next finishing rank, on the HUD and to the observer.
    void AssignRank(int playerNumber);

    // The lookups of the squares and the notice strip, kept by the engine
    // across matches (a walk asks for a square at every step); null until
    // first asked.
    struct Lookups {
        std::array<engine::Engine::NameQuery, 102> squares;  // 0 start .. 101 finish
        engine::Engine::NameQuery notifier;
    };
    mutable Lookups* lookups = nullptr;
    engine::GameObject* FindBoardSquare(int n) const;
    Lookups& Queries() const;
    engine::GameObject* Notifier() const;

    Player* FindPlayerAt(int slot) const;
    // The Player of each slot's object, looked up again when the slot's object changes.
    mutable std::array<engine::GameObject*, 4> playerObjects{};
    mutable std::array<Player*, 4> playerComponents{};
};
