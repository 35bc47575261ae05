#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Sequence.h"

namespace engine {
class GameObject;
class Image;
class Text;
class Toggle;
}  // namespace engine

class TicketTracker;

// The main menu. Every choice goes straight into the stored preferences,
// which the match reads when it starts; the menu never talks to the match.
//
// Panels form layers: the main panel alone; the modes, play modes or credits
// panel in its place; the number-of-players panel over another panel, which
// stays active beneath it; the tutorial offer on top of everything. The back
// key closes the topmost layer.
class MainMenuUIHandler : public engine::Component {
public:
    // How long a panel's "Off" clip has before the panel is switched off.
    static constexpr double HideDelay = 0.4;
    // How long the notice about a choice that is not offered yet stays up.
    static constexpr double NoticeSeconds = 2.5;

    engine::GameObject* mainPanel = nullptr;
    engine::GameObject* creditsPanel = nullptr;
    engine::GameObject* modePanel = nullptr;
    engine::GameObject* playModePanel = nullptr;
    engine::GameObject* numberOfPlayersPanel = nullptr;
    engine::GameObject* tutorialPanel = nullptr;
    engine::Image* soundSprite = nullptr;
    engine::Image* musicSprite = nullptr;
    std::string musicOn, musicOff;
    std::string soundOn, soundOff;
    std::string selectedPlayMode, deSelectedPlayMode;
    engine::Color selectedMode, deSelectedMode;
    engine::Image* normalPlayMode = nullptr;
    engine::Image* twistPlayMode = nullptr;
    engine::Image* modeLocalButton = nullptr;
    engine::Image* modeOnlineButton = nullptr;
    // The ticket balance shown on the menu; no operation of the menu uses it.
    TicketTracker* ticketTracker = nullptr;
    engine::Toggle* toggleSnakes = nullptr;

    // The snakes toggle's icon and label follow its state.
    engine::Image* snakesIcon = nullptr;
    engine::Text* snakesLabel = nullptr;
    std::string snakesHiddenIcon, snakesShownIcon;
    // The number-of-players choices 2, 3 and 4, the chosen one highlighted.
    std::vector<engine::Image*> numberOfPlayersButtons;
    // Tints of the chosen and the other player-count buttons.
    engine::Color selectedCount, deSelectedCount;
    // Online play is offered only once it can really start a match; until
    // then the online choice puts up this notice instead.
    bool onlineAvailable = false;
    engine::GameObject* onlineNotice = nullptr;

    void Start() override;
    void Update(float deltaTime) override;

    void StartNormalMode();
    void StartTwistMode();
    void StartLocalMultiplayerNormalMode();
    void StartLocalMultiplayerTwistMode();
    void SetNormalMode();
    void SetTwistMode();
    void SetLocalMode();
    void SetOnlineMode();
    // The online choice as a control offers it: SetOnlineMode, or the notice.
    void ChooseOnlineMode();
    void SetNumberOfPlayers(int numberOfPlayers);
    // tut 0 opens the tutorial, anything else the match; both load asynchronously.
    void StartGame(int tut);

    void ShowPlayModesPanel(bool show);
    void ShowModesPanel(bool show);
    void ShowNumberOfPlayersPanel(bool show);
    void ShowCreditsPanel(bool show);
    void CreditsShow(bool show);
    void ShowTutorialPanel(bool show);

    engine::Sequence HidePlayModesPanel();
    engine::Sequence HideModesPanel();
    engine::Sequence HideNumberOfPlayersPanel();
    engine::Sequence HideCreditsPanel();

    void SetSound();
    void SetMusic();
    void ToggleSound();
    void ToggleMusic();
    void HideSnakes();
    void ExitGame();

private:
    struct PendingHide {
        engine::GameObject* panel;
        engine::SequenceId id;
    };

    // What the four start operations, the two rule-set setters and the two
    // way-to-play setters do, each with its own values (the stored ones).
    void StartMode(int mode, int playMode);
    void ChooseRules(int mode);
    void ChooseWayToPlay(int playMode);
    void ShowPanel(engine::GameObject* panel, bool show, engine::Sequence (MainMenuUIHandler::*hide)());
    engine::Sequence HidePanel(engine::GameObject* panel, bool restoreMainPanel);
    void CancelHide(engine::GameObject* panel);
    bool IsHiding(engine::GameObject* panel) const;
    void PlayContainerClip(engine::GameObject* panel, const char* clip);
    void RefreshSnakesLook();
    void RefreshNumberOfPlayers();
    bool HandleBackKey();

    std::vector<PendingHide> pendingHides;
    engine::SequenceId noticeHide = 0;
};
