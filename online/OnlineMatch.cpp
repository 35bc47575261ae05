/*
 * Prepares a match scene for online play by attaching the room components to the manager object
 * and registering the templates that build tokens and the tracker.
 */
#include "online/OnlineMatch.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "online/MultiplayerGameManager.h"
#include "online/MultiplayerTurnTracker.h"
#include "online/NetworkToken.h"
#include "online/RoomObjects.h"
#include "online/RoomProtocol.h"

namespace online {

void AddOnlineComponents(engine::GameObject& multiplayerManager) {
    // The protocol first: the room manager's arrival handling reads the snapshot through it.
    multiplayerManager.AddComponent<RoomProtocol>();
    multiplayerManager.AddComponent<MultiplayerGameManager>();
    multiplayerManager.AddComponent<RoomObjects>();
}

void RegisterRoomTemplates(engine::Engine& e, const std::function<void(engine::GameObject&, int slot)>& fillToken) {
    for (int slot = 0; slot < 4; ++slot) {
        // Slots count from 0 but templates from 1, so slot 0 uses TokenTemplate(1). The lambda
        // holds its own copies of fillToken and slot, so it stays valid after this call returns.
        e.RegisterTemplate(RoomObjects::TokenTemplate(slot + 1), [fillToken, slot](engine::GameObject& o) {
            fillToken(o, slot);
            o.AddComponent<NetworkToken>();
        });
    }
    e.RegisterTemplate(RoomObjects::TrackerTemplate, [](engine::GameObject& o) { o.AddComponent<MultiplayerTurnTracker>(); });
}

}  // namespace online
