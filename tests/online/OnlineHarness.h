#pragma once
// Devices of an online match in one test process: each is an engine of its
// own with the real match scene, its room connection over a link of the
// test bed, and frames ticked with a fixed step while the service's clock
// and the clients' clock move with the test's.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/InputField.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Text.h"
#include "game/Board.h"
#include "game/DiceController.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "game/PrefKeys.h"
#include "net/LoopbackTransport.h"
#include "net/RoomClient.h"
#include "net/native/WebSocketTransport.h"
#include "online/ConnectScene.h"
#include "online/MultiplayerGameManager.h"
#include "online/MultiplayerTurnTracker.h"
#include "online/OnlineBot.h"
#include "online/RoomConnection.h"
#include "online/RoomProtocol.h"
#include "scenes/MatchScene.h"
#include "tests/net/TestBed.h"
#include "ui/UIManager.h"

namespace online::test {

struct DeviceOptions {
    std::string name = "Ann";
    int players = 2;
    int mode = 0;
    std::string deviceId;  // empty: made from the name
    // Laid around the device's link to the service (to watch what crosses it); none when empty.
    std::function<std::unique_ptr<net::ITransport>(std::unique_ptr<net::ITransport>)> wrapTransport;
};

class Device {
public:
    Device(net::test::TestBed& bed, DeviceOptions o) : options(std::move(o)) {
        engine.GetRandom().Seed(std::hash<std::string>{}(options.name));
        auto& prefs = engine.Prefs();
        prefs.SetInt(PrefKeys::PlayMode, 2);
        prefs.SetInt(PrefKeys::NumberOfPlayers, options.players);
        prefs.SetInt(PrefKeys::Mode, options.mode);
        prefs.SetInt(PrefKeys::Sound, 0);
        prefs.SetInt(PrefKeys::Music, 0);
        prefs.SetString(PrefKeys::Username, options.name);
        connection = std::make_unique<RoomConnection>(
            engine,
            [this, &bed]() -> std::unique_ptr<net::ITransport> {
                if (offline) return nullptr;
                auto t = bed.MakeTransport();
                transport = t.get();
                return options.wrapTransport ? options.wrapTransport(std::move(t)) : std::move(t);
            },
            bed.Clock());
        connection->SetDeviceId(options.deviceId.empty() ? "device-" + options.name : options.deviceId);
        RegisterSampleScene(engine);
        engine.RegisterScene("MainMenu", [](engine::Engine& e) { e.CreateObject("MenuMarker"); });
        LoadMatch();
    }

    void LoadMatch() {
        engine.LoadScene("SampleScene");
        engine.Tick(0);
        engine.Tick(0);
    }

    engine::Engine engine;
    std::unique_ptr<RoomConnection> connection;
    DeviceOptions options;
    // While set, the service cannot be reached from this device.
    bool offline = false;
    // Its game has closed: it runs no more frames.
    bool closed = false;
    net::ITransport* transport = nullptr;

    // The link breaks as a cable would.
    void Drop() {
        if (auto* loop = dynamic_cast<net::LoopbackTransport*>(transport)) loop->Drop();
        else if (auto* ws = dynamic_cast<net::WebSocketTransport*>(transport)) ws->Drop();
    }

    GameManager* Gm() {
        engine.MakeCurrent();
        return GameManager::Instance();
    }
    net::RoomClient& Client() { return connection->Client(); }
    ConnectScene* Screen() { return Gm()->multiplayerManager->GetComponent<ConnectScene>(); }
    MultiplayerGameManager* Manager() { return Gm()->multiplayerManager->GetComponent<MultiplayerGameManager>(); }
    RoomProtocol* Protocol() { return Gm()->multiplayerManager->GetComponent<RoomProtocol>(); }
    DiceController* Dice() { return Gm()->dice; }
    UIManager* Ui() { return UIManager::Of(Gm()); }
    Player* Token(int slot) { return Gm()->PlayerAt(slot); }
    bool BoardShown() { return Gm()->gameCanvas->ActiveSelf() && !Gm()->connectCanvas->ActiveSelf(); }
    std::string Status() { return Screen()->statusText ? Screen()->statusText->text : ""; }
    std::string Name(int slot) { return Ui()->playerNames[slot] ? Ui()->playerNames[slot]->text : "<none>"; }
    std::string Timer() { return Ui()->timerText ? Ui()->timerText->text : "<none>"; }
    std::string PositionLabel(int slot) {
        engine::GameObject* label = Ui()->allPlayers[slot]->FindChild("Position");
        auto* t = label ? label->GetComponent<engine::Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    bool Shown(const char* name) {
        engine::GameObject* o = engine.FindIncludingInactive(name);
        return o && o->ActiveInHierarchy();
    }
    void AddBot() {
        engine.MakeCurrent();
        if (!bot) bot = Gm()->multiplayerManager->AddComponent<OnlineBot>();
    }
    // The player's own slot taps the die, which comes out as face (1..6).
    // The player types a code into the connect screen and creates, or joins, that room.
    void CreateRoom(const std::string& code) {
        Screen()->createRoomNameText->SetText(code);
        Screen()->CreateRoom();
    }
    void JoinRoom(const std::string& code) {
        Screen()->customRoomNameText->SetText(code);
        Screen()->JoinCustomRoom();
    }
    bool Roll(int face) {
        DiceController* d = Dice();
        d->forcedFaces.push_back(face);
        bool was = d->isRolling;
        d->OnTap();
        bool began = !was && d->isRolling;
        if (!began) d->forcedFaces.pop_back();
        return began;
    }

private:
    OnlineBot* bot = nullptr;
};

// The devices and the service, moved together one frame at a time.
class World {
public:
    static constexpr double Step = 1.0 / 30;

    explicit World(net::test::TestBed::Kind kind = net::test::TestBed::Kind::Loopback) : bed(kind, LimitsFor(kind)) {
        sink = engine::Log::AddSink([this](engine::Log::Level, std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 0; i < devices.size(); ++i)
                if (&devices[i]->engine == engine::Engine::Current()) logs[i].emplace_back(line);
        });
    }
    ~World() {
        engine::Log::RemoveSink(sink);
        devices.clear();
    }

    Device& Add(DeviceOptions o) {
        devices.push_back(std::make_unique<Device>(bed, std::move(o)));
        logs.emplace_back();
        return *devices.back();
    }
    Device& operator[](size_t i) { return *devices[i]; }
    // The device's game closes (its process ends): the link goes without a word.
    void Close(size_t i) {
        devices[i]->offline = true;
        devices[i]->Drop();
        devices[i]->closed = true;
    }
    // The same player starts the game again: a fresh engine, the stored preferences kept.
    Device& Restart(size_t i) {
        DeviceOptions o = devices[i]->options;
        auto& old = devices[i]->engine.Prefs();
        std::string previous = old.GetString(ConnectScene::PreviousRoomKey, "");
        std::string secret = old.GetString(ConnectScene::PreviousRoomSecretKey, "");
        devices[i] = std::make_unique<Device>(bed, o);
        if (!previous.empty()) devices[i]->engine.Prefs().SetString(ConnectScene::PreviousRoomKey, previous);
        if (!secret.empty()) devices[i]->engine.Prefs().SetString(ConnectScene::PreviousRoomSecretKey, secret);
        std::lock_guard<std::mutex> lock(mutex);
        logs[i].clear();
        return *devices[i];
    }
    size_t Size() const { return devices.size(); }

    void Frame() {
        for (auto& d : devices)
            if (!d->closed) d->engine.Tick(Step);
        bed.Advance(static_cast<std::int64_t>(Step * 1000 + 0.5));
        bed.Pump();
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += Step) Frame();
    }
    // Frames until the condition holds; false after `limit` seconds of game
    // time. Over real sockets the service answers on a thread of its own, in
    // real time, while a frame takes well under a millisecond: 30 seconds of
    // game time are gone in about a third of a second, which a loaded machine
    // may give the service next to none of. There the wait also lasts at
    // least `limit` seconds of real time.
    bool RunUntil(const std::function<bool()>& condition, double limit = 30) {
        const auto began = std::chrono::steady_clock::now();
        const bool realTimeToo = bed.GetKind() != net::test::TestBed::Kind::Loopback;
        auto realTimeLeft = [&] {
            return realTimeToo && std::chrono::steady_clock::now() - began < std::chrono::duration<double>(limit);
        };
        for (double t = 0; t < limit || realTimeLeft(); t += Step) {
            if (condition()) return true;
            Frame();
        }
        return condition();
    }
    bool Logged(size_t device, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : logs[device])
            if (l == line) return true;
        return false;
    }
    bool LoggedPrefix(size_t device, const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : logs[device])
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> Logs(size_t device) {
        std::lock_guard<std::mutex> lock(mutex);
        return logs[device];
    }

    // The device presses "Play a random room" and waits for its room.
    bool JoinRandom(Device& d, double limit = 30) {
        d.Screen()->JoinRandomRoom();
        return RunUntil([&] { return d.Client().InRoom(); }, limit);
    }
    // Every device does, in turn.
    bool JoinAllRandom() {
        for (auto& d : devices)
            if (!JoinRandom(*d, 10)) return false;
        return true;
    }
    // Frames until the condition holds on every device that is still open.
    bool RunUntilEvery(const std::function<bool(Device&)>& condition, double limit = 30) {
        return RunUntil([&] {
            for (auto& d : devices)
                if (!d->closed && !condition(*d)) return false;
            return true;
        }, limit);
    }
    // Lets the die come in and become rollable for the device whose turn it is.
    bool WaitForDie(Device& d, double limit = 15) {
        return RunUntil([&] {
            return d.Dice()->canRoll && !d.Dice()->isRolling && !d.Gm()->AnyTokenHasStepsLeft() &&
                   d.Gm()->currentPlayer == d.Gm()->selfPlayerID;
        }, limit);
    }
    // The device's player waits for the die and rolls it, to come out as face.
    bool RollOnTurn(Device& d, int face) { return WaitForDie(d) && d.Roll(face); }
    // Everyone in one room and the match begun on every device.
    bool StartMatch() {
        return JoinAllRandom() &&
               RunUntilEvery([](Device& d) { return d.BoardShown() && d.Gm()->multiplayerTurnTracker != nullptr; });
    }

    net::test::TestBed bed;

private:
    // Over real sockets the service's clock is the game's, but its messages
    // come in real time: a service that fell behind on a loaded machine reads
    // many seconds of a device's messages at one instant of that clock, and
    // its rate limit took them for a flood and closed every device. There a
    // burst holds whatever a wait may pile up; the loopback worlds, which
    // deliver each message at once, keep the service's own limits, so a game
    // that sends too much is still caught.
    static net::RoomServer::Limits LimitsFor(net::test::TestBed::Kind kind) {
        net::RoomServer::Limits limits;
        if (kind != net::test::TestBed::Kind::Loopback) limits.messageBurst = 1e6;
        return limits;
    }

    std::vector<std::unique_ptr<Device>> devices;
    std::vector<std::vector<std::string>> logs;
    std::mutex mutex;
    int sink = 0;
};

// Ann and Bob, each on a device of their own, in one room with their match
// begun: the start of most tests of online play.
class TwoPlayers : public ::testing::Test {
protected:
    explicit TwoPlayers(int players = 2) : a(world.Add({"Ann", players})), b(world.Add({"Bob", players})) {}
    void SetUp() override { ASSERT_TRUE(world.StartMatch()); }

    World world;
    Device& a;
    Device& b;
};

// Ann, Bob and Cid in a match of three.
class ThreePlayers : public TwoPlayers {
protected:
    ThreePlayers() : TwoPlayers(3) {}

    Device& c = world.Add({"Cid", 3});
};

}  // namespace online::test
