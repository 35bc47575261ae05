#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include "net/IRoomListener.h"
#include "online/RoomConnection.h"

class Player;

namespace online {

// The network view of a token created from its colour template. The owner
// writes the token's square, then where the token stands on the board (the
// template's position synchronisation); the other devices show the square
// on the token's HUD entry ("#rank" once it is on the finish) and glide
// their copy after the owner's, so it moves smoothly rather than jumping
// from square to square.
class NetworkToken : public engine::Component, public net::INetworkView, public ConnectionUser {
public:
    ~NetworkToken() override { LetGo(); }
    static constexpr float FollowRate = 10;  // fraction of the remaining way per second
    int viewId = 0;
    bool owned = false;

    void Bind(RoomConnection* connection, int view, bool ownedHere);
    void OnDestroy() override;
    void Update(float deltaTime) override;

    void OnWriteState(net::NetValues& values) override;
    void OnReadState(int sender, const net::NetValues& values) override;

    // The member that owned it left for good: its copy stays on the board, faded.
    void Retire();

private:
    Player* Token() const;
    void Unhook(RoomConnection& c) override;
    bool haveTarget = false;
    engine::Vec3 target;
};

}  // namespace online
