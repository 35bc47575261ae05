#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Sequence.h"
#include "game/MatchDisplay.h"

class GameManager;

namespace engine {
class Animation;
class GameObject;
class Image;
class Text;
}  // namespace engine

// The match's head-up display and its result screens. It holds no rule: the
// turn cycle, the tokens and the room call it to show what happened. All
// fields except playerCompleteTracker are scene content.
class UIManager : public MatchDisplay {
public:
    // A match's HUD as this class, for the code above the match, which sees
    // it only as a MatchDisplay (GameManager::uiManager); null for none.
    static UIManager* Of(const GameManager* gm);

    static constexpr double RewardOfferDelay = 5.8;
    static constexpr int TurnSeconds = 30;

    engine::GameObject* gamePanel = nullptr;
    engine::GameObject* pausePanel = nullptr;
    engine::GameObject* gameOverPanel = nullptr;
    engine::GameObject* gameOverMultiplayerPanel = nullptr;
    engine::GameObject* winScreenPanel = nullptr;
    engine::GameObject* loseScreenPanel = nullptr;
    engine::GameObject* playerLeftPanel = nullptr;
    engine::GameObject* adPanel = nullptr;
    // Asks before a match under way is left (for the menu, the tutorial, a restart).
    engine::GameObject* leavePanel = nullptr;
    // Shown once the rewarded video has made snakes harmless for this match.
    engine::GameObject* shieldBadge = nullptr;
    // The HUD entries, one per token slot: each has an image (its tint marks
    // the turn), a child "Image" with the clips "player_active" and
    // "player_inactive", and a child "Position" with a text label.
    std::vector<engine::GameObject*> allPlayers;
    engine::Color activePlayer;
    engine::Color inactivePlayer;
    engine::Color completePlayer;
    engine::GameObject* timerObject = nullptr;
    engine::Text* timerText = nullptr;
    engine::Image* timerBG = nullptr;
    std::vector<std::int32_t> playerRank = std::vector<std::int32_t>(4, 0);
    std::vector<std::string> playerSprites;
    std::vector<engine::Image*> playerUISprites;
    std::vector<engine::Text*> playerNames;
    engine::Text* roomJoinedTextIndicator = nullptr;
    engine::GameObject* lostPlayerTracker = nullptr;
    engine::GameObject* tutorialButton = nullptr;
    std::int32_t playerCompleteTracker = 0;
    engine::Text* playerWinTracker = nullptr;
    engine::Text* notifierText = nullptr;
    engine::Text* squareText = nullptr;
    std::string squares;
    engine::Image* soundSprite = nullptr;
    engine::Image* musicSprite = nullptr;
    std::string musicOn, musicOff;
    std::string soundOn, soundOff;

    // Opening of the HUD; runs after the match controller has read the play mode.
    void Start() override;
    // The back key answers the panel on top, else toggles the pause overlay.
    void Update(float deltaTime) override;
    void AnswerBackKey();

    engine::Sequence RewardedVideoOffer();
    void SetCurrentPlayerChance(int currentPlayer) override;
    void UpdatePlayerPosition(int playerIndex, int playerPosition) override;
    void UpdateUITimer(int timer) override;
    void DisableTimer() override;
    void PauseGame(bool paused) override;
    void RefreshUIStats() override;
    void AssignPlayerRank(int playerNumber) override;
    void ShowGameOverScreen() override;
    void ShowMultiplayerGameOverScreen() override;
    void FetchUserCompletionDetails();
    void ShowWinScreen();
    void ShowLoseScreen();
    void GoToMainMenu();
    void ShowRewardedVideoAd();
    // The offer panel's refusal: hides the offer.
    void DeclineRewardedVideoAd();
    // Runs `leave` at once when no match is under way (it is over); otherwise
    // shows leavePanel, with the match held still, and runs it only when the
    // player confirms there.
    void AskBeforeLeaving(std::function<void()> leave);
    void ConfirmLeave();
    // Closes leavePanel and lets the match go on as it was.
    void CancelLeave();
    bool IsAskingToLeave() const;
    void ShowSnakeShield() override;
    // A roll past the finish in Normal: says that the exact roll is needed,
    // and which one, on the notice strip.
    void ShowExactRollNeeded(int needed) override;
    void ToggleSound();
    void ToggleMusic();
    void SetSound();
    void SetMusic();

    // What the match reads and writes of the HUD besides the calls above.
    engine::GameObject* PlayerEntry(int slot) const override;
    engine::Text* PlayerName(int slot) const override;
    void ShowNotice(std::string line, bool withSquares) override;

private:
    // The parts of a HUD entry that every turn change touches, found once per entry object.
    struct EntryParts {
        engine::GameObject* entry = nullptr;
        engine::Image* tint = nullptr;
        engine::Animation* clips = nullptr;
        engine::Text* position = nullptr;
    };
    const EntryParts* Parts(int index) const;
    mutable std::vector<EntryParts> parts;

    engine::GameObject* EntryChild(int index, const char* child) const;
    // Whether this device plays the token in the slot (online: its own token).
    bool OwnedHere(int slot) const;

    std::function<void()> pendingLeave;
    float scaleBeforeAsking = 1;
};
