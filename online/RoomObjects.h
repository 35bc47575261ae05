#pragma once
#include <map>
#include <string>

#include "engine/Component.h"
#include "net/IRoomListener.h"
#include "online/RoomConnection.h"

namespace engine {
class GameObject;
}

namespace online {

// The room's network-created objects as scene objects of this device: a
// token from its colour template for each of "red", "yellow", "blue" and
// "green", the turn tracker from "MTT". Objects the room already holds when
// the match scene starts are built at once; later ones when the service
// announces them. A token whose member left for good stays on the board,
// faded, so the turn order and the results still find it.
class RoomObjects : public engine::Component, public net::IRoomListener, public ConnectionUser {
public:
    ~RoomObjects() override { LetGo(); }
    static constexpr const char* TrackerTemplate = "MTT";
    // The colour template of a member number 1..4, or null.
    static const char* TokenTemplate(int memberNumber);
    // The network position of each template, as the room records it.
    static void TemplatePosition(const std::string& templateName, double& x, double& y, double& z);

    void Awake() override;
    void OnDestroy() override;

    // Creates what this member is missing in the room: the tracker when it is
    // the master client and the room has none, its own token. Never a second one.
    void CreateOwnObjects(bool withTracker);
    bool RoomHasTracker() const;

    void OnInstantiate(const net::NetObject& object) override;
    void OnDestroy(const net::NetObject& object) override;

private:
    void Build(const net::NetObject& object);
    void Unhook(RoomConnection& c) override;
    std::map<int, engine::GameObject*> built;  // by view id
};

}  // namespace online
