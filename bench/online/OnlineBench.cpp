// online_bench [--rooms R] [--players P] [--turns T] [--time-scale X]
//
// R rooms of P bot devices meet on the room service embedded in this process
// (its own socket thread) and play over real sockets on loopback. Every
// device is an engine of its own on a thread of its own, with frames at 60 a
// second of real time, game time running X times as fast so that a few
// hundred turns take a minute. Measured:
//   - from the roller's roll (its die starts to tumble) to each other
//     device's die starting to tumble, in milliseconds: p50, p90, p99, max,
//     and p99 of each room (the spread across rooms);
//   - per device and finished match: the messages and bytes it sent and
//     received (a batched frame counts each message in it).
// The receiver services its link once per frame, so a roll waits up to one
// frame before it is seen: the target is one 60 fps frame plus 2 ms.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/snakes/OnlineService.h"
#include "cmdline/OptionTable.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/InputField.h"
#include "engine/Preferences.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/MatchObserver.h"
#include "game/PrefKeys.h"
#include "net/ITransport.h"
#include "net/RoomClient.h"
#include "net/native/EmbeddedServer.h"
#include "net/native/WebSocketTransport.h"
#include "online/ConnectScene.h"
#include "online/OnlineBot.h"
#include "online/RoomConnection.h"
#include "scenes/MatchScene.h"
#include "ui/UIManager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Steady-clock milliseconds as a plain number. Stamps from different device threads can be
// subtracted because all devices share this one process and clock.
double Ms(Clock::time_point t) { return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count(); }

// Counts what crosses a transport, message by message.
class CountingTransport : public net::ITransport {
public:
    explicit CountingTransport(std::unique_ptr<net::ITransport> inner) : inner(std::move(inner)) {}
    void Connect() override { inner->Connect(); }
    bool Send(std::string frame) override {
        // The size and messages are taken before the frame is moved into the inner transport,
        // since the string can't be relied on afterwards. The count goes up whatever the inner
        // Send returns.
        sentBytes += frame.size();
        sentMessages += Messages(frame);
        return inner->Send(std::move(frame));
    }
    void Service() override { inner->Service(); }
    bool Receive(std::string& frame) override {
        if (!inner->Receive(frame)) return false;
        receivedBytes += frame.size();
        receivedMessages += Messages(frame);
        return true;
    }
    void Close() override { inner->Close(); }
    State GetState() const override { return inner->GetState(); }
    CloseKind GetCloseKind() const override { return inner->GetCloseKind(); }
    std::string CloseDetail() const override { return inner->CloseDetail(); }

    std::uint64_t sentBytes = 0, sentMessages = 0, receivedBytes = 0, receivedMessages = 0;

private:
    // A batched frame is a JSON array and counts one per element, so [a,b,c] gives 3. Anything not
    // starting with '[' counts as 1 without being parsed. Exceptions are turned off for the parse,
    // so text that starts with '[' but is malformed also counts as 1.
    static std::uint64_t Messages(const std::string& frame) {
        if (frame.empty() || frame[0] != '[') return 1;
        auto parsed = nlohmann::json::parse(frame, nullptr, false);
        return parsed.is_array() ? parsed.size() : 1;
    }
    std::unique_ptr<net::ITransport> inner;
};

// Shared by every device thread. The mutex guards rolled and delays; turns is atomic so that main
// can poll it without the lock.
struct Rolls {
    std::mutex mutex;
    // (room, roll number of that room) -> when the roller's die began to tumble
    std::map<std::pair<int, int>, double> rolled;
    std::vector<std::pair<int, double>> delays;  // room, ms
    std::atomic<int> turns{0};
};

// Stamps each roll reported to it under the next number of its room. The counter is shared by all
// devices of the room and is not reset between matches, so a (room, number) key is not used twice
// in a run.
class RollClock : public MatchObserver {
public:
    RollClock(Rolls& r, int room, std::atomic<int>& counter) : rolls(r), room(room), counter(counter) {}
    void RollStarted(int) override {
        int n = ++counter;
        std::lock_guard<std::mutex> lock(rolls.mutex);
        rolls.rolled[{room, n}] = Ms(Clock::now());
        ++rolls.turns;
    }

private:
    Rolls& rolls;
    int room;
    std::atomic<int>& counter;
};

// One entry per device and finished match in each vector, pushed together under the mutex, so
// equal indexes belong to the same device and match.
struct Totals {
    std::mutex mutex;
    std::vector<double> sentMessages, sentBytes, receivedMessages, receivedBytes;
};

struct Options {
    int rooms = 4, players = 3, turns = 300;
    double timeScale = 10;
};

// The table writes parsed values straight into the fields of o, so o has to outlive it. The last
// two numbers of each entry are its allowed range.
cmdline::OptionTable Table(Options& o) {
    cmdline::OptionTable t;
    t.Whole("rooms", "R", "rooms of bot devices, each device a thread", o.rooms, 1, 250);
    t.Whole("players", "P", "devices of each room", o.players, 2, 4);
    t.Whole("turns", "T", "turns to measure, all rooms together", o.turns, 10, 1000000);
    t.Number("time-scale", "X", "game time runs X times as fast as real time", o.timeScale, 1, 20);
    return t;
}

// Body of one device thread. The engine and its connection last for the whole run, while each pass
// of the outer loop plays one match. Within a room, index 0 creates the room and the others join
// it by its code.
void Device(const std::string& url, int room, int index, const Options& o, Rolls& rolls, Totals& totals,
            std::atomic<int>& roomRolls, std::atomic<bool>& stop) {
    engine::Engine e;
    e.MakeCurrent();
    // Gives each device a seed of its own: room 2, device 1 gets 22. With at most 4 devices to a
    // room, the factor 10 keeps rooms from overlapping.
    e.GetRandom().Seed(static_cast<std::uint64_t>(room * 10 + index + 1));
    auto& prefs = e.Prefs();
    prefs.SetInt(PrefKeys::PlayMode, 2);
    prefs.SetInt(PrefKeys::NumberOfPlayers, o.players);
    prefs.SetInt(PrefKeys::Sound, 0);
    prefs.SetInt(PrefKeys::Music, 0);
    prefs.SetString(PrefKeys::Username, "R" + std::to_string(room) + "D" + std::to_string(index));
    // Watches the transport the factory made last, and stays null until it has made one. Ownership
    // goes to whoever called the factory.
    CountingTransport* counting = nullptr;
    online::RoomConnection connection(e, [&]() -> std::unique_ptr<net::ITransport> {
        auto t = std::make_unique<CountingTransport>(std::make_unique<net::WebSocketTransport>(url));
        counting = t.get();
        return t;
    });
    connection.SetDeviceId("bench-" + std::to_string(room) + "-" + std::to_string(index));
    RegisterSampleScene(e);
    e.RegisterScene("MainMenu", [](engine::Engine& engine) { engine.CreateObject("MainMenu"); });
    const std::string code = "BENCH" + std::to_string(room);
    // Rounds the time scale up to whole steps so that one tick stays at about 1/60 s of game time
    // or less: 10 gives 10 steps, 2.5 gives 3 steps of about 0.014 s.
    const int substeps = static_cast<int>(o.timeScale + 0.999);
    constexpr double Frame = 1.0 / 60;
    while (!stop) {
        e.LoadScene("SampleScene");
        // Zero-length ticks run the engine without advancing game time. The scene must be up after
        // them, because the GameManager is used next without a null check.
        e.Tick(0);
        e.Tick(0);
        GameManager* gm = GameManager::Instance();
        RollClock clock(rolls, room, roomRolls);
        gm->observer = &clock;
        gm->multiplayerManager->AddComponent<OnlineBot>();
        auto* screen = gm->multiplayerManager->GetComponent<ConnectScene>();
        auto choose = [&] {
            if (index == 0) {
                screen->createRoomNameText->SetText(code);
                screen->CreateRoom();
            } else {
                screen->customRoomNameText->SetText(code);
                screen->JoinCustomRoom();
            }
        };
        choose();
        bool wasRolling = false;
        // Starts from the room's current count, so a number left over from the previous match is
        // not taken for a new roll.
        int seenRoll = roomRolls;
        double nextTry = 0;
        std::uint64_t sm0 = 0, sb0 = 0, rm0 = 0, rb0 = 0;
        bool counted = false;
        auto next = Clock::now();
        while (!stop) {
            // The deadline advances by a fixed 16666 microseconds rather than from the time the
            // work ended, so tick time doesn't stretch the frame period. After a late frame,
            // sleep_until returns at once until the thread has caught up.
            next += std::chrono::microseconds(static_cast<int>(Frame * 1e6));
            std::this_thread::sleep_until(next);
            for (int i = 0; i < substeps; ++i) e.Tick(Frame * o.timeScale / substeps);
            // Fetched again because the ticks may have changed the scene; null ends the match
            // loop.
            gm = GameManager::Instance();
            if (!gm) break;
            // Takes the baseline once, when the game canvas first shows, so that connecting and
            // lobby traffic stays out of the match's totals.
            if (!counted && gm->gameCanvas->ActiveSelf() && counting) {
                counted = true;
                sm0 = counting->sentMessages, sb0 = counting->sentBytes;
                rm0 = counting->receivedMessages, rb0 = counting->receivedBytes;
            }
            // Creates or joins again while the device is outside a room with the connect button
            // showing, at most once per second of engine time.
            if (!connection.Client().InRoom() && screen->connectButton->ActiveSelf() && e.GetTime().time >= nextTry &&
                !gm->gameCanvas->ActiveSelf()) {
                nextTry = e.GetTime().time + 1;
                choose();
            }
            // Another device's roll reached this one: its die starts to tumble.
            bool rolling = gm->dice->isRolling;
            // Only the change from still to rolling counts, so one tumble gives at most one
            // sample, and this device's own turn is left out.
            if (rolling && !wasRolling && gm->currentPlayer != gm->selfPlayerID) {
                // Read before taking the lock, so waiting for other threads doesn't add to the
                // delay.
                double now = Ms(Clock::now());
                int n = roomRolls;
                std::lock_guard<std::mutex> lock(rolls.mutex);
                auto it = rolls.rolled.find({room, n});
                // The delay is this moment minus the roller's stamp: 1000.0 and 1012.5 give 12.5
                // ms. A roll with no stamp yet, or a number already seen here, adds no sample.
                if (it != rolls.rolled.end() && n != seenRoll) rolls.delays.emplace_back(room, now - it->second);
                seenRoll = n;
            }
            wasRolling = rolling;
            if (UIManager::Of(gm)->gameOverMultiplayerPanel->ActiveSelf()) break;
        }
        // A match cut short by stop, or whose GameManager is gone, is not added to the totals.
        if (stop || !gm) break;
        if (counting && counted) {
            std::lock_guard<std::mutex> lock(totals.mutex);
            totals.sentMessages.push_back(static_cast<double>(counting->sentMessages - sm0));
            totals.sentBytes.push_back(static_cast<double>(counting->sentBytes - sb0));
            totals.receivedMessages.push_back(static_cast<double>(counting->receivedMessages - rm0));
            totals.receivedBytes.push_back(static_cast<double>(counting->receivedBytes - rb0));
        }
        // The observer is a local of this pass while the engine goes on ticking, so it is detached
        // before it goes out of scope.
        gm->observer = nullptr;
        // About one second of real time at normal speed on the finished match, then another after
        // asking for the main menu, before the next pass loads the scene again.
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(Frame));
            e.Tick(Frame);
        }
        UIManager::Of(gm)->GoToMainMenu();
        for (int i = 0; i < 60; ++i) {
            std::this_thread::sleep_for(std::chrono::duration<double>(Frame));
            e.Tick(Frame);
        }
    }
}

// Nearest-rank quantile on a copy, so the caller's order is kept. For 5 values, q 0.9 gives 0.9 *
// 4 + 0.5 = 4.1, index 4, the largest; for 4 values the median is the upper middle one. The empty
// check also keeps size() - 1 from wrapping around.
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    cmdline::OptionTable table = Table(o);
    cmdline::OptionTable::Result parsed = table.Parse(argc, argv);
    if (!parsed || parsed.help) {
        // The usage text is built from fresh options, since parsing may already have changed o.
        // Help goes to stdout with exit code 0, a bad command line to stderr with 2.
        Options defaults;
        std::string usage = "usage: " + Table(defaults).Synopsis("online_bench", "", 7) + "\n" + Table(defaults).OptionsHelp();
        if (!parsed) std::fprintf(stderr, "online_bench: %s\n", parsed.error.c_str());
        std::fputs(usage.c_str(), parsed ? stdout : stderr);
        return parsed ? 0 : 2;
    }
    net::EmbeddedServer service;
    net::ServerSettings settings = net::EmbeddedServer::DefaultSettings();
    // Port 0 lets the system pick a free one; the url below reads the real number back from the
    // started service.
    settings.port = 0;
    if (service.Start(settings) != net::EmbeddedServer::StartResult::Started) {
        std::fprintf(stderr, "online_bench: the room service did not start\n");
        return 1;
    }
    const std::string url = "ws://127.0.0.1:" + std::to_string(service.Port()) + "/";
    Rolls rolls;
    Totals totals;
    std::atomic<bool> stop{false};
    // Atomics can't be moved, and the threads hold references to them, so each one has its own
    // allocation that stays put while the vector grows.
    std::vector<std::unique_ptr<std::atomic<int>>> roomRolls;
    for (int r = 0; r < o.rooms; ++r) roomRolls.push_back(std::make_unique<std::atomic<int>>(0));
    std::vector<std::thread> devices;
    for (int r = 0; r < o.rooms; ++r)
        for (int d = 0; d < o.players; ++d) {
            devices.emplace_back(Device, url, r, d, std::cref(o), std::ref(rolls), std::ref(totals),
                                 std::ref(*roomRolls[static_cast<size_t>(r)]), std::ref(stop));
            // Gives the room's creator a 50 ms head start over the devices that join; the others
            // follow 5 ms apart.
            std::this_thread::sleep_for(std::chrono::milliseconds(d == 0 ? 50 : 5));
        }
    auto start = Clock::now();
    // Ends at the wanted number of rolls or after ten minutes, whichever comes first. The poll
    // runs every 100 ms, so the final count can exceed the target.
    while (rolls.turns < o.turns && Clock::now() - start < std::chrono::minutes(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    // After the joins no device thread is left, so the results below are read without locking.
    for (auto& t : devices) t.join();

    std::vector<double> all;
    std::map<int, std::vector<double>> byRoom;
    for (auto& [room, ms] : rolls.delays) {
        all.push_back(ms);
        byRoom[room].push_back(ms);
    }
    std::printf("online_bench: %d rooms of %d bots, %d rolls, time x%.0f, %u hardware threads\n", o.rooms, o.players,
                rolls.turns.load(), o.timeScale, std::thread::hardware_concurrency());
    // Each roll can give one delivery per other device: 300 rolls in rooms of 3 give at most 600.
    std::printf("roll to the other devices' tumble (%zu deliveries), ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n",
                all.size(), Quantile(all, 0.5), Quantile(all, 0.9), Quantile(all, 0.99),
                all.empty() ? 0.0 : *std::max_element(all.begin(), all.end()));
    // Printed in order of room number; a room without samples is left out.
    std::printf("p99 per room, ms:");
    for (auto& [room, v] : byRoom) std::printf(" %.2f", Quantile(v, 0.99));
    std::printf("\n");
    std::printf("per device and match (%zu device-matches), median [min..max]:\n", totals.sentMessages.size());
    auto row = [](const char* name, const std::vector<double>& v) {
        std::printf("  %-18s %9.0f [%.0f..%.0f]\n", name, Quantile(v, 0.5), v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()),
                    v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()));
    };
    row("messages sent", totals.sentMessages);
    row("bytes sent", totals.sentBytes);
    row("messages received", totals.receivedMessages);
    row("bytes received", totals.receivedBytes);
    return 0;
}
