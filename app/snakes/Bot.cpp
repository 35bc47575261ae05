#include "app/snakes/Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "app/snakes/OnlineService.h"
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
    bool help = false;
};

template <class T>
bool Number(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string Parse(const std::vector<std::string>& words, Arguments& a) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        std::string v;
        auto value = [&]() {
            if (i + 1 >= words.size()) return false;
            v = words[++i];
            return true;
        };
        if (w == "--help" || w == "-h") a.help = true;
        else if (w == "--json") a.json = true;
        else if (w == "--server") {
            if (!value() || v.empty()) return "--server needs ws://HOST:PORT";
            a.server = v;
        } else if (w == "--players") {
            if (!value() || !Number(v, a.players) || a.players < 2 || a.players > 4) return "--players needs 2, 3 or 4";
        } else if (w == "--mode") {
            if (!value() || (v != "normal" && v != "twist")) return "--mode needs normal or twist";
            a.twist = v == "twist";
        } else if (w == "--room" || w == "--create") {
            if (!value() || v.empty()) return w + " needs a room code";
            (w == "--room" ? a.room : a.create) = ConnectScene::NormaliseCode(v);
        } else if (w == "--profile") {
            std::string why;
            if (!value() || !engine::DataDirectory::IsValidProfileName(v, &why)) return "--profile: " + why;
            a.profile = v;
        } else if (w == "--seed") {
            std::uint64_t s = 0;
            if (!value() || !Number(v, s)) return "--seed needs a whole number";
            a.seed = s;
        } else if (w == "--matches") {
            if (!value() || !Number(v, a.matches) || a.matches < 1 || a.matches > 100000)
                return "--matches needs a whole number from 1 to 100000";
        } else if (w == "--time-scale") {
            std::istringstream in(value() ? v : "");
            if (!(in >> a.timeScale) || !in.eof() || a.timeScale < 1 || a.timeScale > 20)
                return "--time-scale needs a number from 1 to 20";
        } else {
            return "unknown argument '" + w + "'";
        }
    }
    if (a.help) return {};
    if (a.server.empty()) return "--server is required";
    if (!a.room.empty() && !a.create.empty()) return "--room and --create cannot go together";
    return {};
}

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

const char* BotUsage() {
    return "snakes bot --server URL [--players 2..4] [--mode normal|twist] [--room CODE | --create CODE]\n"
           "           [--profile P] [--seed S] [--matches K] [--time-scale X] [--json]\n"
           "  Plays K online matches (default 1) with no window: the real match and online layer,\n"
           "  this device's slot played by the bot logic. --room joins the room of that code (waiting\n"
           "  until it exists), --create opens it, neither matchmakes at random. Time runs X times as\n"
           "  fast (1 to 20; every member of a room must use the same). One JSON line per finished\n"
           "  match: ranks[i] is slot i's rank as this device saw it.\n";
}

int RunBot(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    Arguments a;
    std::string problem = Parse(words, a);
    if (!problem.empty()) {
        err << "bot: " << problem << "\nusage: " << BotUsage();
        return 2;
    }
    if (a.help) {
        out << "usage: " << BotUsage();
        return 0;
    }
    engine::Engine e;
    e.MakeCurrent();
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
    prefs.SetInt(PrefKeys::PlayMode, 2);
    prefs.SetInt(PrefKeys::NumberOfPlayers, a.players);
    prefs.SetInt(PrefKeys::Mode, a.twist ? 1 : 0);
    prefs.SetInt(PrefKeys::Sound, 0);
    prefs.SetInt(PrefKeys::Music, 0);
    if (prefs.GetString(PrefKeys::Username, "").empty())
        prefs.SetString(PrefKeys::Username, "Bot " + std::to_string(e.GetRandom().Range(100, 1000)));
    app::OnlineService service(e, a.server);
    RegisterSampleScene(e);
    e.RegisterScene("MainMenu", [](engine::Engine& engine) { engine.CreateObject("MainMenu"); });

    using Clock = std::chrono::steady_clock;
    constexpr double RealFrame = 1.0 / 60;
    constexpr double MaxMatchSeconds = 3 * 3600;
    const int substeps = static_cast<int>(std::ceil(a.timeScale));
    auto frame = [&](double realSeconds) {
        for (int i = 0; i < substeps; ++i) e.Tick(realSeconds * a.timeScale / substeps);
    };
    for (int match = 0; match < a.matches; ++match) {
        e.LoadScene("SampleScene");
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
        double began = -1;
        const double matchStart = e.GetTime().time;
        double nextTry = 0;
        bool everConnected = false;
        while (true) {
            std::this_thread::sleep_for(std::chrono::duration<double>(RealFrame));
            auto now = Clock::now();
            double dt = std::min(0.1, std::chrono::duration<double>(now - last).count());
            last = now;
            frame(dt);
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
            if (UIManager::Of(gm) && UIManager::Of(gm)->gameOverMultiplayerPanel &&
                UIManager::Of(gm)->gameOverMultiplayerPanel->ActiveSelf())
                break;
            if (gm->gameCanvas->ActiveSelf() && client.GetState() == net::RoomClient::State::Disconnected &&
                !screen->Reconnecting() && !gm->gameOver) {
                err << "bot: the connection was lost and could not be restored\n";
                return 1;
            }
        }
        const net::RoomClient::Room* room = client.CurrentRoom();
        std::vector<int> ranks(static_cast<size_t>(a.players), 0);
        for (size_t k = 0; k < UIManager::Of(gm)->playerRank.size(); ++k) {
            int slot = UIManager::Of(gm)->playerRank[k] - 1;
            if (slot >= 0 && slot < a.players) ranks[static_cast<size_t>(slot)] = static_cast<int>(k) + 1;
        }
        auto* protocol = gm->multiplayerManager->GetComponent<online::RoomProtocol>();
        std::ostringstream line;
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
        out.flush();
        gm->observer = nullptr;
        // Let the results reach everyone, then leave the room for good.
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(RealFrame));
            frame(RealFrame);
        }
        UIManager::Of(gm)->GoToMainMenu();
        for (int i = 0; i < 60 && client.GetState() != net::RoomClient::State::Disconnected; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(RealFrame));
            frame(RealFrame);
        }
    }
    return 0;
}
