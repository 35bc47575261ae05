/*
 * Keeps a token in step across the devices in a room. Bind ties the token to a view on the
 * connection; the owner then packs square and position into a state, and other devices unpack it
 * into their copy's square and a target. Update glides the copy there, and frame updates are
 * dropped once it arrives.
 */
#include "online/NetworkToken.h"

#include <algorithm>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "game/Player.h"
#include "net/RoomClient.h"
#include "online/RoomConnection.h"

namespace online {

Player* NetworkToken::Token() const { return gameObject->GetComponent<Player>(); }

void NetworkToken::Bind(RoomConnection* c, int view, bool ownedHere) {
    // Use comes first: changing connection runs Unhook, which zeroes viewId, so the new view must
    // be stored afterwards.
    Use(c);
    viewId = view;
    owned = ownedHere;
    if (connection) connection->Client().RegisterView(viewId, this);
    SetWantsUpdate(!owned);
}

void NetworkToken::OnDestroy() { LetGo(); }

void NetworkToken::Unhook(RoomConnection& c) {
    if (viewId) c.Client().UnregisterView(viewId);
    viewId = 0;
}

void NetworkToken::Retire() {
    LetGo();
    haveTarget = false;
    gameObject->alpha = 0.35f;
}

void NetworkToken::OnWriteState(net::NetValues& values) {
    Player* p = Token();
    if (!p) return;
    values.push_back(p->currentPosition);
    engine::Vec3 at = transform->Position();
    values.push_back(static_cast<double>(at.x));
    values.push_back(static_cast<double>(at.y));
}

void NetworkToken::OnReadState(int, const net::NetValues& values) {
    Player* p = Token();
    if (!p || owned || values.empty()) return;
    // A token still walking on this device keeps its own motion; the whole state is dropped,
    // square and target included.
    if (p->isMoving) return;
    p->cp = std::clamp(values[0].AsInt(p->cp), static_cast<int>(Player::StartSquare), static_cast<int>(Player::FinishSquare));
    // Once the match is over its card shows the rank it ended with; a state
    // still arriving from the other device must not put a square back.
    GameManager* gm = GameManager::Instance();
    if (p->t && !(gm && gm->gameOver))
        p->t->text = p->cp == Player::FinishSquare ? "#" + std::to_string(p->rank) : std::to_string(p->cp);
    if (values.size() >= 3 && (values[1].IsDouble() || values[1].IsInt()) && (values[2].IsDouble() || values[2].IsInt())) {
        target = engine::Vec3(static_cast<float>(values[1].AsDouble()), static_cast<float>(values[2].AsDouble()),
                              transform->Position().z);
        haveTarget = true;
        SetWantsUpdate(true);
    }
}

void NetworkToken::Update(float deltaTime) {
    if (owned || !haveTarget) {
        SetWantsUpdate(false);
        return;
    }
    engine::Vec3 at = transform->Position();
    engine::Vec3 d = target - at;
    // The distance is squared, so this means within 0.001 units; snapping there ends a glide that
    // only ever covers a fraction of the rest.
    if (d.x * d.x + d.y * d.y < 1e-6f) {
        transform->SetPosition(target);
        haveTarget = false;
        SetWantsUpdate(false);
        return;
    }
    // A frame of 0.02 s covers 0.2 of the remaining way; from 0.1 s on the factor is capped at 1,
    // so a slow frame cannot overshoot.
    transform->SetPosition(engine::Lerp(at, target, std::min(1.0f, deltaTime * FollowRate)));
    GetEngine().RequestFrames();
}

}  // namespace online
