#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "game/MatchServices.h"

class AnalyticsSdk;

// The game's one front to the analytics service: starts the session, tags it
// with the device's identifier, reports the first launch once per
// installation with a generated guest name, and sends named events with
// string parameters for the rest of the game.
class AnalyticsController : public MatchAnalytics {
public:
    // The member's name is the event name sent to the service.
    enum class EventID {
        GameFirstLaunch = 0,
        GameLaunch,
        First_Game_start,
        First_Play_CLick,
        GameMode,
        NumberOfRounds,
        CompletedRounds,
        PlayerSkin,
        ShareButton,
        LevelNo,
        LevelStart,
        LevelComplete,
        StarsInLevel,
        NoOfWins,
        NoOfLoss,
        VideoShown,
        VideoFail,
        PlayerRetry,
        PlayerNextLevel,
        PlayerMainMenu,
        GameRetry,
        GameMainMenu,
        InterstitialShown,
        Game_Complete_Successfully,
    };
    static constexpr int EventCount = 24;
    // The name of an event id; null for a value outside the enumeration.
    static const char* EventName(EventID id);

    // Stored-preference keys of this class besides the once-only event flags.
    static constexpr const char* GuestNameMadeKey = "custom_id_existing";
    static constexpr const char* GuestNameKey = "guest_login_name";

    // The first one found in the loaded scenes, cached while it lives; null when absent.
    static AnalyticsController* Instance();

    // The analytics application key, set by the scene that builds this object.
    std::string _apiKey;
    // The user id sent with every event that has parameters.
    std::string UserIdStr;

    void Awake() override { Init(); }
    void Init();

    // Sends an event with "userId" and the given key/value pairs. With
    // onlyFirst, at most once per installation. An unpaired last key and any
    // repeated key (a caller's "userId" included) are dropped with a log line.
    void PostEvent(EventID eId, bool onlyFirst, const std::vector<std::string>& paramsArray);
    // Sends an event with no parameters at all (not even "userId").
    void PostEvent(EventID eId, bool onlyFirst);
    // The match's events: LevelStart with "mode", Game_Complete_Successfully
    // with "gameOver", each the play mode's name.
    void PostLevelStart(const char* playModeName) override;
    void PostGameComplete(const char* playModeName) override;

    // The guest profile name, made on first use and kept.
    std::string GetPlayerProfileName();

    // The guest name entries, in order; one of them appears twice.
    static const std::vector<std::string>& GuestNameList();
    // A new guest name drawn from the operating system's randomness: an entry
    // followed by a number from 0 to 998.
    static std::string MakeGuestName();

private:
    // False when the once-only flag of name is already set.
    bool ClaimFirstTime(const char* name);
    AnalyticsSdk* Sdk();

    engine::Ref<AnalyticsSdk> sdk;
};
