#pragma once
#include <string>

#include "engine/Component.h"
#include "net/IRoomListener.h"
#include "online/RoomConnection.h"


// The room's turn tracker, created by the master client from the template
// "MTT" and present on every device as "MTT(Clone)". It carries the call
// that shows the online results on every device, and a two-player turn
// marker of its own.
class MultiplayerTurnTracker : public engine::Component, public net::INetworkView, public online::ConnectionUser {
public:
    ~MultiplayerTurnTracker() override { LetGo(); }
    int currentPlayer = 0;
    int viewId = 0;

    // Registration: the match controller of this device takes it.
    void Start() override;
    void OnDestroy() override;

    // Asks every device to show its results; false when the tracker has no view in a room.
    bool ShowMultiplayerGameOver();
    void SwitchPlayer();

    // Binds the tracker to its network object's view.
    void Bind(online::RoomConnection* connection, int view);
    void OnRpc(int sender, const std::string& method, const net::NetValues& args) override;

private:
    void Unhook(online::RoomConnection& c) override;
};
