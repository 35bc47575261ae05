#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Sequence.h"

namespace engine {
class GameObject;
class SpriteRenderer;
class Transform;
}  // namespace engine

// One ticket lying on the board. Collected, it waits a moment, flies towards
// the scatterer while shrinking, turns invisible 1.4 s after the collection
// began and credits one ticket at that moment. It is never removed: it goes
// on gliding, invisible, for the rest of the scene.
class Tickets : public engine::Component {
public:
    static constexpr double LiftSeconds = 0.2;    // before it starts to fly
    static constexpr double ShrinkSeconds = 0.2;  // flying at full size
    static constexpr double FadeSeconds = 1.0;    // shrinking, until it is credited
    static constexpr float ApproachRate = 3;      // share of the remaining way per second
    static constexpr float CollectedScale = 0.2f;

    // Set during collection; from then on the ticket moves and shrinks every
    // frame (its Update sleeps until then).
    bool isCollected = false;
    engine::Transform* selfTransform = nullptr;
    engine::Transform* scattererPosition = nullptr;
    engine::Vec3 scatterScale{1, 1, 1};

    void Start() override;
    void Update(float deltaTime) override;

    // Begins the collection. A ticket is collected once: further calls while
    // (or after) it is being collected do nothing, so it is never credited twice.
    void CollectTicket();
    // True from the moment CollectTicket began, before isCollected is set.
    bool CollectionBegun() const { return collectionBegun; }

private:
    engine::Sequence Collect();
    engine::SpriteRenderer* Sprite();

    bool collectionBegun = false;
    engine::Ref<engine::GameObject> scatterer;
    engine::SpriteRenderer* sprite = nullptr;
};
