/*
 * Keeps this device's scene in step with the objects the room holds. Objects come in from the
 * replay in Awake and from OnInstantiate; both paths end in Build, which checks an object, makes
 * it from its template and records it in built under its view id. CreateOwnObjects works the other
 * way, asking the room client for objects without building them itself. OnDestroy for a network
 * object looks it up in built and retires a token or destroys anything else.
 */
#include "online/RoomObjects.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "net/RoomClient.h"
#include "online/MultiplayerTurnTracker.h"
#include "online/NetworkToken.h"
#include "online/RoomConnection.h"

using engine::Log;

namespace online {
namespace {

// The index is the member number minus one, so member 3 has "blue"; Build searches the same table
// to get the number back from a template name.
const char* const TokenTemplates[4] = {"red", "yellow", "blue", "green"};

}  // namespace

const char* RoomObjects::TokenTemplate(int memberNumber) {
    return memberNumber >= 1 && memberNumber <= 4 ? TokenTemplates[memberNumber - 1] : nullptr;
}

void RoomObjects::TemplatePosition(const std::string& name, double& x, double& y, double& z) {
    z = -3;
    if (name == "red") x = -0.1, y = -0.236;
    else if (name == "yellow") x = 0.1, y = -0.036;
    else if (name == "blue") x = -0.1, y = -0.036;
    else if (name == "green") x = 0.1, y = 0.036;
    else x = 0.1, y = -0.036;  // "MTT"
}

void RoomObjects::Awake() {
    Use(RoomConnection::Of(GetEngine()));
    if (!connection) return;
    // Listening starts before the replay; an object that comes by both ways is built once, since
    // Build skips known view ids.
    connection->Client().AddListener(this);
    // The room may already hold objects: the connection outlives the scene.
    if (connection->Client().InRoom())
        for (const auto& [view, object] : connection->Client().Objects()) Build(object);
}

void RoomObjects::OnDestroy() { LetGo(); }

void RoomObjects::Unhook(RoomConnection& c) { c.Client().RemoveListener(this); }

bool RoomObjects::RoomHasTracker() const {
    if (!connection) return false;
    for (const auto& [view, object] : connection->Client().Objects())
        if (object.templateName == TrackerTemplate) return true;
    return false;
}

void RoomObjects::CreateOwnObjects(bool withTracker) {
    if (!connection || !connection->Client().InRoom()) return;
    net::RoomClient& client = connection->Client();
    auto create = [&](const char* name) {
        double x, y, z;
        TemplatePosition(name, x, y, z);
        client.Instantiate(name, net::NetVector3{x, y, z});
    };
    // Only the master client creates the tracker, and only when the room's object list has none,
    // so a new master client does not add a second.
    if (withTracker && client.IsMasterClient() && !RoomHasTracker()) create(TrackerTemplate);
    const int number = client.LocalMemberNumber();
    GameManager* gm = GameManager::Instance();
    Log::Print("Player ID: ", number);
    const char* colour = TokenTemplate(number);
    // A member numbered beyond the match's players watches: no token.
    if (!colour || (gm && number > gm->numberOfPlayers)) return;
    for (const auto& [view, object] : client.Objects())
        if (object.owner == number && object.templateName == colour) return;  // back from a rejoin: its token is there
    Log::Print("Instantiate ", colour);
    create(colour);
}

void RoomObjects::OnInstantiate(const net::NetObject& object) { Build(object); }

void RoomObjects::Build(const net::NetObject& object) {
    // A view id already in built is a repeat, and building it again would put two scene objects on
    // the board for one network object.
    if (built.count(object.viewId)) return;
    engine::Engine& e = GetEngine();
    const bool tracker = object.templateName == TrackerTemplate;
    int number = 0;
    for (int n = 1; n <= 4; ++n)
        if (object.templateName == TokenTemplates[n - 1]) number = n;
    if (!tracker && number == 0) {
        Log::Warning("Room object of template '", object.templateName, "' is not part of this game");
        return;
    }
    GameManager* gm = GameManager::Instance();
    // In a match of two, "blue" gives 3 and is turned away, since there is no slot for it.
    if (number > 0 && gm && number > gm->numberOfPlayers) {
        Log::Warning("Room object '", object.templateName, "' has no slot in a match of ", gm->numberOfPlayers);
        return;
    }
    if (!e.HasTemplate(object.templateName)) {
        Log::Error("Room object '", object.templateName, "': no such template in this scene");
        return;
    }
    engine::GameObject* o = e.Instantiate(object.templateName,
                                          engine::Vec3(static_cast<float>(object.position.x),
                                                       static_cast<float>(object.position.y),
                                                       static_cast<float>(object.position.z)));
    if (!o) return;
    built[object.viewId] = o;
    const bool mine = object.owner == connection->Client().LocalMemberNumber();
    if (tracker) {
        if (auto* t = o->GetComponent<MultiplayerTurnTracker>()) t->Bind(connection, object.viewId);
        return;
    }
    // The token's picture starts in the start area, where every token waits for its first roll.
    if (auto* p = o->GetComponent<Player>()) {
        if (gm) {
            if (engine::GameObject* start = gm->BoardSquare(Player::StartSquare)) {
                engine::Vec3 at = start->transform.Position();
                // Depth comes from the token, not from the square, before the offset is added.
                at.z = o->transform.Position().z;
                o->transform.SetPosition(at + p->positionOffset);
            }
        }
        // Set even when there is no start square to move to, so nextPosition matches where the
        // token stands.
        p->nextPosition = o->transform.Position();
    }
    if (auto* view = o->GetComponent<NetworkToken>()) view->Bind(connection, object.viewId, mine);
}

void RoomObjects::OnDestroy(const net::NetObject& object) {
    auto it = built.find(object.viewId);
    if (it == built.end()) return;
    engine::GameObject* o = it->second;
    // Forgotten first, so a later object with this view id can be built even while a retired token
    // stays in the scene.
    built.erase(it);
    if (auto* view = o->GetComponent<NetworkToken>()) {
        view->Retire();
        return;
    }
    GetEngine().Destroy(o);
}

}  // namespace online
