#include "economy/Tickets.h"

#include "economy/TicketScatterer.h"
#include "economy/TicketTracker.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SpriteRenderer.h"

using engine::Log;

void Tickets::Start() {
    engine::GameObject* target = GetEngine().Find(TicketScatterer::ObjectName);
    scatterer = target;
    scattererPosition = target ? &target->transform : nullptr;
    selfTransform = transform;
    // A ticket collected in the frame it was placed has already begun; its
    // collection must not be undone by its own start.
    if (!collectionBegun) isCollected = false;
}

void Tickets::Update(float deltaTime) {
    // A ticket waiting on the board has nothing to do until its collection flies it away.
    if (!isCollected || !selfTransform) {
        SetWantsUpdate(false);
        return;
    }
    const float t = ApproachRate * deltaTime;
    selfTransform->localScale = engine::Lerp(selfTransform->localScale, scatterScale, t);
    if (scattererPosition && scatterer.Get())
        selfTransform->SetPosition(engine::Lerp(selfTransform->Position(), scattererPosition->Position(), t));
}

void Tickets::CollectTicket() {
    if (collectionBegun) return;
    collectionBegun = true;
    scatterScale = {1, 1, 1};
    StartSequence(Collect());
}

engine::SpriteRenderer* Tickets::Sprite() {
    if (!sprite) sprite = gameObject->GetComponent<engine::SpriteRenderer>();
    return sprite;
}

engine::Sequence Tickets::Collect() {
    co_await engine::WaitForSeconds(LiftSeconds);
    isCollected = true;
    SetWantsUpdate(true);
    co_await engine::WaitForSeconds(ShrinkSeconds);
    scatterScale = {CollectedScale, CollectedScale, CollectedScale};
    co_await engine::WaitForSeconds(FadeSeconds);
    if (engine::SpriteRenderer* s = Sprite()) s->color = engine::Color::Clear();
    engine::Engine& e = GetEngine();
    // The holder may sit on a layer that is hidden just now (a result panel
    // over the HUD); the ticket is still owed.
    engine::GameObject* holder = e.Find(TicketScatterer::HolderName);
    if (!holder) holder = e.FindIncludingInactive(TicketScatterer::HolderName);
    TicketTracker* tracker = holder ? holder->GetComponent<TicketTracker>() : nullptr;
    if (!tracker) {
        Log::Warning("Tickets: no '", TicketScatterer::HolderName, "' with a TicketTracker; the ticket on '",
                     gameObject->Name(), "' is not credited");
        co_return;
    }
    tracker->TicketTransaction(1);
}
