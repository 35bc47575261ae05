#pragma once
#include <memory>

#include "engine/Component.h"
#include "engine/Sequence.h"
#include "net/IRoomListener.h"
#include "net/TurnManager.h"
#include "online/RoomConnection.h"

namespace engine {
class Text;
}


// The room manager of an online match: it begins the match on this device
// when the room holds the chosen number of players, gives the first device
// its die, swaps the connection layer for the board, reacts to members
// arriving and leaving, and lets the master client begin the turn manager's
// next turn a second after every switch. The turn counter in the room
// tells whether the match has begun there: a device arriving in a begun
// room takes the match up from the room's snapshot instead.
class MultiplayerGameManager : public engine::Component,
                               public net::IRoomListener,
                               public net::ITurnListener,
                               public online::ConnectionUser {
public:
    ~MultiplayerGameManager() override { LetGo(); }
    static constexpr double TurnDurationSeconds = 5;
    static constexpr double ResultPauseSeconds = 1;

    std::unique_ptr<net::TurnManager> turnManager;
    engine::Text* waitIndicator = nullptr;

    void Awake() override;
    void OnDestroy() override;
    // The match controller's look-up of the turn tracker, once a frame until found.
    void Update(float deltaTime) override;

    void OnJoinedRoom() override;
    void OnMemberEnteredRoom(const net::RoomMember& member) override;
    void OnMemberLeftRoom(const net::RoomMember& member) override;
    void OnMasterClientSwitched(const net::RoomMember& newMaster) override;
    void OnLeftRoom() override;

    void OnTurnBegins(int turn) override {}
    void OnTurnTimeEnds(int turn) override {}
    void OnTurnCompleted(int obj) override;
    void OnPlayerMove(const net::RoomMember& member, int turn, const net::NetValues& move) override;
    void OnPlayerFinished(const net::RoomMember& member, int turn, const net::NetValues& move) override;

    void OnEndTurn();
    engine::Sequence ResultPause();
    void StartTurn();
    void OnClickConnect();
    void OnClickReConnectAndRejoin();
    void EndGame();

    // Whether the match has begun in this room (the turn counter is past 0).
    bool MatchBegun() const { return turnManager && turnManager->Turn() != 0; }

private:
    void BeginMatch(bool nameFirst);
    void TakeUpMatch();
    void ShowBoard();
    // This device is the master client now: it takes over what a leaver held.
    void TakeOverAsMaster();
    void Unhook(online::RoomConnection& c) override;
};
