/*
 * Turns the game's event ids into named analytics events and hands them to the shared session.
 * Init starts that session and fixes the user id before anything is posted, then reports the first
 * launch. Once-only events and the guest name rest on stored preferences, so they hold across
 * runs. The event name doubles as the preference key of its once-only flag.
 */
#include "services/AnalyticsController.h"

#include <random>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Random.h"
#include "services/AnalyticsSdk.h"
#include "services/InstallationId.h"

namespace {

using engine::Log;

// The order must match EventID, because EventName uses the id as an index: LevelStart is 10 and
// EventNames[10] is "LevelStart". A new id needs its name at the same position and a larger
// EventCount. Renaming an entry also changes its once-only key, so an event already claimed could
// be sent again.
const char* const EventNames[AnalyticsController::EventCount] = {
    "GameFirstLaunch", "GameLaunch",      "First_Game_start", "First_Play_CLick",  "GameMode",
    "NumberOfRounds",  "CompletedRounds", "PlayerSkin",       "ShareButton",       "LevelNo",
    "LevelStart",      "LevelComplete",   "StarsInLevel",     "NoOfWins",          "NoOfLoss",
    "VideoShown",      "VideoFail",       "PlayerRetry",      "PlayerNextLevel",   "PlayerMainMenu",
    "GameRetry",       "GameMainMenu",    "InterstitialShown", "Game_Complete_Successfully",
};

}  // namespace

const char* AnalyticsController::EventName(EventID id) {
    int i = static_cast<int>(id);
    return i >= 0 && i < EventCount ? EventNames[i] : nullptr;
}

AnalyticsController* AnalyticsController::Instance() {
    auto* e = engine::Engine::Current();
    return e ? e->CachedInstance<AnalyticsController>() : nullptr;
}

const std::vector<std::string>& AnalyticsController::GuestNameList() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<std::string> names = {
        "Ninja",    "Hattori",   "Shinchan",  "Shishimaru", "Kenichi",  "Mitsuba",   "Tsubame",  "Sonam",
        "Shinzo",   "Player",    "Guest",     "User",       "Amara",    "Kemuzo",    "Kemumaki", "Kagechiyo",
        "Keo",      "Yumeko",    "Aiko",      "Jinchu",     "Jippo",    "Kentaru",   "Professor", "Cactochan",
        "Sasuke",   "Naruto",    "Yoshi",     "Shredder",   "Doraemon", "Krang",     "Karai",    "Slash",
        "Uzumaki",  "Leonardo",  "Ayane",     "Yoshi",      "Hamate",   "Splinter",  "Orochimaru",
    };
    return names;
}

std::string AnalyticsController::MakeGuestName() {
    // The operating system's randomness, never the seedable game source: a
    // seeded run must not hand every player the same name.
    std::mt19937_64 draw(engine::Random::OsEntropy());
    const auto& names = GuestNameList();
    // Both bounds are inclusive, hence size() - 1, which needs a list that is not empty. Entry 0
    // with number 42 gives "Ninja42". Two players can still draw the same name.
    size_t entry = std::uniform_int_distribution<size_t>(0, names.size() - 1)(draw);
    int number = std::uniform_int_distribution<int>(0, 998)(draw);
    return names[entry] + std::to_string(number);
}

AnalyticsSdk* AnalyticsController::Sdk() {
    if (AnalyticsSdk* s = sdk.Get()) return s;
    return nullptr;
}

void AnalyticsController::Init() {
    AnalyticsSdk& session = AnalyticsSdk::SharedInstance(GetEngine());
    sdk = engine::Ref<AnalyticsSdk>(&session);
    // Logging goes on before StartSession, so that the session's start is logged too.
    session.SetLogging(true);
    session.StartSession(_apiKey);
    // Must be set before the first PostEvent below, which copies UserIdStr into its parameters.
    UserIdStr = InstallationId::Get(Prefs());
    session.SetUserId(UserIdStr);

    // This is the same flag that PostEvent claims through ClaimFirstTime. It is only read here:
    // setting it before the post would make the claim fail and the event would not be sent.
    if (Prefs().GetInt(EventName(EventID::GameFirstLaunch), 0) != 0) return;
    std::vector<std::string> list{"name", GetPlayerProfileName()};
    AnalyticsController* front = Instance();
    (front ? front : this)->PostEvent(EventID::GameFirstLaunch, true, list);
    Prefs().SetInt(EventName(EventID::GameFirstLaunch), 1);
}

// Tests and sets the flag in one step. The save follows at once, so the claim doesn't wait for
// some later save to reach storage.
bool AnalyticsController::ClaimFirstTime(const char* name) {
    engine::Preferences& prefs = Prefs();
    if (prefs.GetInt(name, 0) != 0) return false;
    // Claimed before sending: an event the service fails to record is not offered again.
    prefs.SetInt(name, 1);
    prefs.Save();
    return true;
}

void AnalyticsController::PostEvent(EventID eId, bool onlyFirst, const std::vector<std::string>& paramsArray) {
    const char* name = EventName(eId);
    if (!name) {
        Log::Warning("PostEvent: no event has the id ", static_cast<int>(eId), "; nothing sent");
        return;
    }
    if (onlyFirst && !ClaimFirstTime(name)) return;

    AnalyticsParams params;
    // Goes in first so that a caller's own "userId" counts as the repeat and is dropped.
    params.emplace_back("userId", UserIdStr);
    size_t count = paramsArray.size();
    if (count % 2 == 1)
        Log::Warning("PostEvent ", name, ": the key \"", Log::Escape(paramsArray.back()),
                     "\" has no value; it is dropped");
    // Writing i + 1 < count avoids subtracting from an unsigned zero when the list is empty. With
    // three strings, i = 0 takes the first pair and i = 2 stops the loop, leaving the unpaired key
    // out.
    for (size_t i = 0; i + 1 < count; i += 2) {
        const std::string& key = paramsArray[i];
        bool repeated = false;
        for (auto& p : params) repeated = repeated || p.first == key;
        if (repeated) {
            Log::Warning("PostEvent ", name, ": the key \"", Log::Escape(key), "\" is given twice; the repeat is dropped");
            continue;
        }
        params.emplace_back(key, paramsArray[i + 1]);
    }

    AnalyticsSdk* session = Sdk();
    // Without a session the event is not sent, but the outcome is still logged as
    // SessionNotStarted.
    AnalyticsSdk::RecordStatus status =
        session ? session->LogEvent(name, params) : AnalyticsSdk::RecordStatus::SessionNotStarted;
    Log::Print(name, " ", AnalyticsSdk::StatusName(status));
    // The check spares the escaping of each parameter when logging is off.
    if (Log::Enabled())
        for (auto& [key, value] : params) Log::Print(Log::Escape(key), " , ", Log::Escape(value));
}

void AnalyticsController::PostEvent(EventID eId, bool onlyFirst) {
    const char* name = EventName(eId);
    if (!name) {
        Log::Warning("PostEvent: no event has the id ", static_cast<int>(eId), "; nothing sent");
        return;
    }
    if (onlyFirst && !ClaimFirstTime(name)) return;
    if (AnalyticsSdk* session = Sdk()) session->LogEvent(name);
}

void AnalyticsController::PostLevelStart(const char* playModeName) {
    PostEvent(EventID::LevelStart, false, {"mode", playModeName});
}

void AnalyticsController::PostGameComplete(const char* playModeName) {
    PostEvent(EventID::Game_Complete_Successfully, false, {"gameOver", playModeName});
}

std::string AnalyticsController::GetPlayerProfileName() {
    engine::Preferences& prefs = Prefs();
    std::string name;
    // The flag decides, not the name: once it is set, the stored name is returned even if it is
    // empty.
    if (prefs.GetInt(GuestNameMadeKey, 0) != 0) {
        name = prefs.GetString(GuestNameKey, "");
    } else {
        name = MakeGuestName();
        prefs.SetString(GuestNameKey, name);
    }
    prefs.SetInt(GuestNameMadeKey, 1);
    prefs.Save();
    return name;
}
