/*
 * Plays online matches without a window by driving the real engine, match scene and connection
 * from a loop of its own. RunBot parses the words, prepares the engine and its preferences, then
 * for each match loads the scene, attaches the bot component and ticks until the result panel
 * shows. It prints one line per match, goes back to the menu and waits for the connection to close
 * before the next. The engine and the online service live across all matches, while the turn
 * counter belongs to one.
 */
#include "app/snakes/Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/snakes/OnlineService.h"
#include "cmdline/OptionTable.h"
#include "engine/DataDirectory.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/InputField.h"
#include "engine/Preferences.h"
#include "engine/PreferenceStorage.h"
#include "engine/Random.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "game/MatchObserver.h"
#include "game/PrefKeys.h"
#include "net/RoomClient.h"
#include "online/ConnectScene.h"
#include "online/OnlineBot.h"
#include "online/RoomConnection.h"
#include "online/RoomProtocol.h"
#include "scenes/MatchScene.h"
#include "ui/UIManager.h"

namespace {

// Empty room and create both mean a random room. Without a profile the engine's preferences are
// left as they are, and without a seed the random numbers start from the system's entropy.
struct Arguments {
    std::string server;
    int players = 2;
    bool twist = false;
    std::string room, create;
    std::optional<std::string> profile;
    std::optional<std::uint64_t> seed;
    int matches = 1;
    double timeScale = 1;
    bool json = false;
};

// The table writes through references into a, so a must outlive it.
cmdline::OptionTable Table(Arguments& a) {
    cmdline::OptionTable t;
    t.Text("server", "URL", "the room service, ws://HOST:PORT", a.server, "ws://HOST:PORT").Required().NoDefault();
    t.Whole("players", "2..4", "players of the room", a.players, 2, 4);
    t.Choice("mode", "the rule set", a.twist, {{"normal", false}, {"twist", true}});
    auto room = [&](const char* name, const char* help, std::string& field) {
        // The handler keeps a reference to the field inside a, which stays valid after this helper
        // returns. An empty code is refused because an empty field later means that the option was
        // not given.
        t.Custom(name, "CODE", help, "a room code", [&field](const std::string& text, std::string&) {
            if (text.empty()) return false;
            field = ConnectScene::NormaliseCode(text);
            return true;
        });
    };
    room("room", "join the room of this code, waiting until it exists", a.room);
    room("create", "open the room of this code", a.create);
    t.Custom("profile", "P", "keeps the bot's name and installation id, so it comes back as the same member",
             "a profile name", [&a](const std::string& text, std::string& why) {
                 // The check puts its reason into why, so the error can say what is wrong with the
                 // name.
                 if (!engine::DataDirectory::IsValidProfileName(text, &why)) return false;
                 a.profile = text;
                 return true;
             });
    t.Whole("seed", "S", "the seed of the bot's random numbers", a.seed).Shows("random");
    t.Whole("matches", "K", "online matches to play", a.matches, 1, 100000);
    t.Number("time-scale", "X", "time runs X times as fast (every member of a room must use the same)", a.timeScale, 1,
             20);
    t.Flag("json", "only the JSON line of each match", a.json);
    return t;
}

// Fills `a` from the words; returns "" or what was wrong. `help`: --help came.
std::string Parse(const std::vector<std::string>& words, Arguments& a, bool& help) {
    cmdline::OptionTable::Result r = Table(a).Parse(words);
    help = r.help;
    if (!r) return r.error;
    // Skipped when help was asked for, so that --help still answers next to conflicting options.
    if (!help && !a.room.empty() && !a.create.empty()) return "--room and --create cannot go together";
    return {};
}

// Counts every TurnBegan call, whichever number it carries. A fresh one is made for each match, so
// counts do not add up across matches.
class TurnCounter : public MatchObserver {
public:
    int turns = 0;
    void TurnBegan(int) override { ++turns; }
};

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

// Builds the help from the same table that Parse uses, so the two cannot drift apart.
std::string BotUsage() {
    Arguments defaults;
    cmdline::OptionTable t = Table(defaults);
    return t.Synopsis("snakes bot",
                      "--server [--players] [--mode] [--room | --create] [--profile] [--seed] [--matches] "
                      "[--time-scale] [--json]",
                      7) +
           "\n"
           "  Plays K online matches (default 1) with no window: the real match and online layer,\n"
           "  this device's slot played by the bot logic. --room joins the room of that code (waiting\n"
           "  until it exists), --create opens it, neither matchmakes at random. Time runs X times as\n"
           "  fast (1 to 20; every member of a room must use the same). One JSON line per finished\n"
           "  match: ranks[i] is slot i's rank as this device saw it.\n"
           "\n" +
           t.OptionsHelp();
}

// Returns 0 after all matches or for help, 1 when a match cannot be started or finished, and 2 for
// wrong arguments. The first failing match ends the run.
int RunBot(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    Arguments a;
    bool help = false;
    std::string problem = Parse(words, a, help);
    if (!problem.empty()) {
        err << "bot: " << problem << "\nusage: " << BotUsage();
        return 2;
    }
    if (help) {
        out << "usage: " << BotUsage();
        return 0;
    }
    engine::Engine e;
    e.MakeCurrent();
    // Seeding comes before the name below is drawn from the same generator, so a given seed also
    // fixes a newly chosen name.
    e.GetRandom().Seed(a.seed ? *a.seed : engine::Random::OsEntropy());
    if (a.profile) {
        // A profile keeps the bot's name and installation id, so it comes back as the same member.
        engine::DataDirectory::Result dir = engine::DataDirectory::Resolve(a.profile);
        if (!dir) {
            err << "bot: " << dir.error << "\n";
            return 1;
        }
        e.SetPreferences(std::make_unique<engine::Preferences>(engine::FilePreferenceStorage::InDirectory(dir.path)));
    }
    engine::Preferences& prefs = e.Prefs();
    // Set before any scene loads, and on every run, so the arguments win over what a profile has
    // kept. Only the name is left alone when there is one.
    prefs.SetInt(PrefKeys::PlayMode, 2);
    prefs.SetInt(PrefKeys::NumberOfPlayers, a.players);
    prefs.SetInt(PrefKeys::Mode, a.twist ? 1 : 0);
    prefs.SetInt(PrefKeys::Sound, 0);
    prefs.SetInt(PrefKeys::Music, 0);
    if (prefs.GetString(PrefKeys::Username, "").empty())
        prefs.SetString(PrefKeys::Username, "Bot " + std::to_string(e.GetRandom().Range(100, 1000)));
    app::OnlineService service(e, a.server);
    RegisterSampleScene(e);
    // Gives the name MainMenu a scene of one bare object, so leaving a match does not build a real
    // menu.
    e.RegisterScene("MainMenu", [](engine::Engine& engine) { engine.CreateObject("MainMenu"); });

    using Clock = std::chrono::steady_clock;
    constexpr double RealFrame = 1.0 / 60;
    // Measured in game time: 10800 s, which at a time scale of 20 pass in about nine real minutes.
    constexpr double MaxMatchSeconds = 3 * 3600;
    // Faster time is cut into several ticks so that none covers more game time than the real frame
    // did. A scale of 2.5 gives 3 ticks, each of 2.5 / 3 of the frame.
    const int substeps = static_cast<int>(std::ceil(a.timeScale));
    auto frame = [&](double realSeconds) {
        for (int i = 0; i < substeps; ++i) e.Tick(realSeconds * a.timeScale / substeps);
    };
    for (int match = 0; match < a.matches; ++match) {
        e.LoadScene("SampleScene");
        // Ticks of zero length let the engine work without advancing game time; the manager is
        // looked up only after them.
        e.Tick(0);
        e.Tick(0);
        GameManager* gm = GameManager::Instance();
        if (!gm || !gm->multiplayerManager) {
            err << "bot: the match scene did not start\n";
            return 1;
        }
        TurnCounter counter;
        gm->observer = &counter;
        gm->multiplayerManager->AddComponent<OnlineBot>();
        auto* screen = gm->multiplayerManager->GetComponent<ConnectScene>();
        // Used for the first attempt and again for each retry, so it has to be repeatable: it
        // fills in the code afresh and presses the same way in.
        auto choose = [&] {
            if (!a.create.empty()) {
                screen->createRoomNameText->SetText(a.create);
                screen->CreateRoom();
            } else if (!a.room.empty()) {
                screen->customRoomNameText->SetText(a.room);
                screen->JoinCustomRoom();
            } else {
                screen->JoinRandomRoom();
            }
        };
        choose();
        net::RoomClient& client = service.Connection().Client();
        auto last = Clock::now();
        // A negative value means that the game canvas has not been seen yet; the time limit's
        // message and the reported seconds depend on it.
        double began = -1;
        const double matchStart = e.GetTime().time;
        double nextTry = 0;
        // Tells a service that was never reached, which ends the run at once, from a connection
        // lost later, which may still come back.
        bool everConnected = false;
        while (true) {
            std::this_thread::sleep_for(std::chrono::duration<double>(RealFrame));
            auto now = Clock::now();
            // Caps a long stall: after a pause of 2 s the game moves on by only 0.1 s, times the
            // scale, instead of leaping ahead.
            double dt = std::min(0.1, std::chrono::duration<double>(now - last).count());
            last = now;
            frame(dt);
            // Fetched again after each frame, because a tick can change the scene and with it the
            // manager.
            gm = GameManager::Instance();
            if (!gm) break;
            everConnected = everConnected || client.IsConnected();
            const double t = e.GetTime().time;
            if (!everConnected && client.GetState() == net::RoomClient::State::Disconnected) {
                err << "bot: cannot reach the room service at " << service.Url() << "\n";
                return 1;
            }
            // Waiting for a room of that code to exist (its creator may come later), or for the next try.
            if (!client.InRoom() && screen->connectButton && screen->connectButton->ActiveSelf() && t >= nextTry &&
                !gm->gameCanvas->ActiveSelf()) {
                // At most one attempt per second of game time, so a faster time scale also retries
                // more often in real time.
                nextTry = t + 1;
                choose();
            }
            if (began < 0 && gm->gameCanvas->ActiveSelf()) began = t;
            // A room that never fills, or a match that never ends, is given up.
            if (t - matchStart > MaxMatchSeconds) {
                err << "bot: match " << match + 1 << " did not " << (began < 0 ? "begin" : "finish") << " within "
                    << static_cast<int>(MaxMatchSeconds) << " s of game time\n";
                return 1;
            }
            // The regular way out. It stands before the connection test, so a link that drops once
            // the results are up does not count as a failure.
            if (UIManager::Of(gm) && UIManager::Of(gm)->gameOverMultiplayerPanel &&
                UIManager::Of(gm)->gameOverMultiplayerPanel->ActiveSelf())
                break;
            // Fails only when the screen is no longer trying to reconnect and the game is still
            // undecided.
            if (gm->gameCanvas->ActiveSelf() && client.GetState() == net::RoomClient::State::Disconnected &&
                !screen->Reconnecting() && !gm->gameOver) {
                err << "bot: the connection was lost and could not be restored\n";
                return 1;
            }
        }
        const net::RoomClient::Room* room = client.CurrentRoom();
        // playerRank lists player numbers from 1 in order of finish, and this turns it round into
        // a rank for each slot. A list of 2, 1 gives ranks 2, 1: slot 1 came first and slot 0
        // second. A slot that is not listed keeps 0.
        std::vector<int> ranks(static_cast<size_t>(a.players), 0);
        for (size_t k = 0; k < UIManager::Of(gm)->playerRank.size(); ++k) {
            int slot = UIManager::Of(gm)->playerRank[k] - 1;
            if (slot >= 0 && slot < a.players) ranks[static_cast<size_t>(slot)] = static_cast<int>(k) + 1;
        }
        auto* protocol = gm->multiplayerManager->GetComponent<online::RoomProtocol>();
        std::ostringstream line;
        // Affects only the seconds, which get one decimal; whole numbers print as usual.
        line << std::fixed << std::setprecision(1);
        line << "{\"room\": " << JsonText(room ? room->name : client.LastRoomName())
             << ", \"member\": " << client.LocalMemberNumber() << ", \"slot\": " << gm->selfPlayerID
             << ", \"mode\": \"" << (a.twist ? "twist" : "normal") << "\", \"players\": " << a.players << ", \"ranks\": [";
        for (int i = 0; i < a.players; ++i) line << (i ? ", " : "") << ranks[static_cast<size_t>(i)];
        line << "], \"names\": [";
        for (int i = 0; i < a.players; ++i)
            line << (i ? ", " : "") << JsonText(protocol ? protocol->Names()[static_cast<size_t>(i)] : "");
        line << "], \"turns\": " << counter.turns << ", \"seconds\": " << (e.GetTime().time - began) << "}";
        if (a.json) out << line.str() << "\n";
        else out << "match " << match + 1 << ": " << line.str() << "\n";
        // Flushed after each match, so a program reading the output gets the line while later
        // matches are still running.
        out.flush();
        // The counter lives on this loop's stack, so the manager must let go of it before the
        // iteration ends.
        gm->observer = nullptr;
        // Let the results reach everyone, then leave the room for good.
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(RealFrame));
            frame(RealFrame);
        }
        UIManager::Of(gm)->GoToMainMenu();
        // Keeps ticking for up to 60 frames, about a second, until the client reports
        // Disconnected, so the next match normally starts from a closed connection.
        for (int i = 0; i < 60 && client.GetState() != net::RoomClient::State::Disconnected; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(RealFrame));
            frame(RealFrame);
        }
    }
    return 0;
}
