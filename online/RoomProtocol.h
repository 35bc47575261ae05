#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "engine/Component.h"
#include "game/MatchRoom.h"
#include "net/IRoomListener.h"
#include "online/RoomConnection.h"

class GameManager;

namespace net {
class RoomClient;
}  // namespace net

namespace online {

// The room protocol of the match: the match controller's network view
// (scene view 1) and the match's MatchRoom. Sending runs the call on every
// device, this one at once; receiving checks the sender, which the service
// stamps, and every argument before the match controller runs the call:
//   roll, face, snake, ladder, end-of-walk switch  only from the member whose slot has the turn
//   timer expiry and skip switches, resets           also from the master client
//   "SetPlayerName"                                  only for the sender's own slot
//   "PlayerTurnComplete"                             only from the token's owner, its token on 101
//   "SendTurnInfoRPC"                                only from the master client
// A refused call is logged and changes nothing.
//
// The master client also keeps a small snapshot of the match in the room's
// shared properties (whose turn, finishes and ranks, retired slots, squares,
// names), from which a device that arrives in a begun match takes it up.
class RoomProtocol : public engine::Component,
                     public MatchRoom,
                     public net::INetworkView,
                     public net::IRoomListener,
                     public ConnectionUser {
public:
    ~RoomProtocol() override { LetGo(); }
    static constexpr int MatchViewId = 1;

    void Awake() override;
    void OnDestroy() override;

    // --- MatchRoom ------------------------------------------------------------
    void RollAllDice() override;
    void StopAllDice(int faceIndex) override;
    void SnakeEffect(int snakeIndex) override;
    void LadderEffect(int ladderIndex) override;
    void SwitchTurn(int endingSlot) override;
    void ResetTimer() override;
    void SetPlayerName(const std::string& name, int slot) override;
    void PlayerTurnComplete(int playerNumber) override;
    void SetRank(int slot, int rank) override;
    void ShowGameOver() override;
    void SendTurnInfo() override;
    bool IsMasterClient() const override;
    void TurnSwitched(int currentPlayer) override;
    void MatchStateChanged() override { snapshotDirty = true; }
    void LeaveForGood() override;

    // --- network view of the match controller ----------------------------------
    void OnRpc(int sender, const std::string& method, const net::NetValues& args) override;
    void OnWriteState(net::NetValues& values) override;
    void OnReadState(int sender, const net::NetValues& values) override;

    // Takes up a begun match from the room's snapshot (no-op without one).
    void ApplySnapshot();
    // The names the room's devices sent, by slot.
    const std::array<std::string, 4>& Names() const { return names; }
    // Counts of what this device sent and received, for the benchmark.
    int CallsSent() const { return callsSent; }
    int CallsRefused() const { return callsRefused; }

    static constexpr const char* CurrentKey = "m.cur";
    static constexpr const char* FinishedKey = "m.fin";  // "slot:rank,slot:rank"
    static constexpr const char* RetiredKey = "m.ret";   // "slot,slot"
    static constexpr const char* SquaresKey = "m.sq";    // "s0,s1,s2,s3"
    static constexpr const char* NamesKey = "m.n";       // + slot digit

private:
    void OnUpdate() override;
    void Send(const char* method, const net::NetValues& args = {});
    void Refuse(int sender, const std::string& method, const std::string& why);
    void WriteSnapshot();
    GameManager* Match() const;
    net::RoomClient* Client() const;

    void Unhook(RoomConnection& c) override;
    bool snapshotDirty = false;
    std::array<std::string, 4> names;
    int lastEndedSlot = -1;
    static constexpr std::int64_t FinishWaitMs = 3000;
    static constexpr std::int64_t SquaresLookMs = 500;
    std::int64_t nextSquaresLook = 0;
    // Finishes reported before the token's square said so, by slot: until when they wait.
    std::array<std::int64_t, 4> pendingFinish{};
    int callsSent = 0;
    int callsRefused = 0;
};

}  // namespace online
