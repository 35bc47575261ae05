#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Sequence.h"

// The game's front to the platform's game services (signed-in player,
// leaderboards, achievements), for buttons a scene may bind. Three
// operations work: the sign-in query and the two screens; the others are
// named entry points that do nothing.
class GameServicesManager : public engine::Component {
public:
    // The first one found in the loaded scenes, cached while it lives; null when absent.
    static GameServicesManager* Instance();

    std::vector<std::string> AllAchievementsStringList;
    std::vector<std::string> PendingAchievementList;
    std::vector<std::string> InCompleteAchievementsList;
    int HighScore = 0;
    bool NotifyLogoutSRRunning = false;

    // Whether the platform's local player is signed in.
    bool IsUserOnline() const;
    // Opens the leaderboard screen (it asks for sign-in when signed out); true.
    bool ShowLeaderBoard();
    // Opens the achievements screen; false (and nothing opened) when not signed in.
    bool ShowAchievement();

    void Initialize() {}
    void ConnectToGameServices() {}
    void DisconnectFromGameServices() {}
    void ToggleState() {}
    bool LoadLeaderBoardData() { return false; }
    bool UploadScore(int score) { return false; }
    bool UnlockAchievement(const std::string& achStr, bool queueIfFail) { return false; }
    void AddPendingAchievement(const std::string& achStr) {}
    void SubmitPendingAchievementsFromPrefs() {}
    void LoadInCompleteAchievementStatus() {}
    void SubmitAllPendingAchievements() {}
    void SavePendingAchievements() {}
    void StopServicesLogoutCheck() {}

private:
    engine::Sequence NotifyIfServicesLogOut();
};
