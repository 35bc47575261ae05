#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/Sequence.h"

namespace engine {

class Engine;
class GameObject;
class Transform;
class Random;
class Preferences;
struct Time;

// A behaviour attached to a scene object. The engine calls, in this order:
// Awake once when the object first becomes active (after the whole scene or
// template is built, so references set up by the builder are in place),
// OnEnable, Start once before the first Update, Update every frame while the
// object is active and the component enabled, LateUpdate after all Updates
// and sequences of the frame, OnDisable, OnDestroy. Sequences started by a
// component are owned by it and end with it.
class Component : public Object {
public:
    ~Component() override;
    // Components come and go with every scene; their memory is recycled.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    GameObject* gameObject = nullptr;
    Transform* transform = nullptr;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update(float deltaTime) {}
    virtual void LateUpdate(float deltaTime) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    bool IsEnabled() const { return enabled; }
    uint32_t ClassIndex() const { return classIndex; }
    // A component with nothing to do for a while (an animation at rest) can
    // step out of the per-frame Update until it has work again; the engine
    // then passes it at almost no cost.
    void SetWantsUpdate(bool wants);
    bool WantsUpdate() const { return wantsUpdate; }
    void SetEnabled(bool value);
    // Enabled and on an object that is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    SequenceId StartSequence(Sequence sequence);
    void StopSequence(SequenceId id);
    // Ends every sequence this component started.
    void StopAllSequences();
    bool IsSequenceRunning(SequenceId id) const;

    // Calls fn once after delay seconds of game time.
    SequenceId Invoke(std::function<void()> fn, double delay);
    // Calls fn first after firstDelay seconds, then every interval seconds.
    SequenceId InvokeRepeating(std::function<void()> fn, double firstDelay, double interval);

    Engine& GetEngine() const;
    const Time& GetTime() const;
    Random& GetRandom() const;
    Preferences& Prefs() const;

private:
    friend class Engine;
    friend class GameObject;
    bool enabled = true;
    bool wantsUpdate = true;
    bool awoken = false;
    bool started = false;
    bool enabledNotified = false;
    // Bookkeeping that lets a scene of hundreds of quiet components be torn
    // down without searching every list for each of them.
    bool startedSequences = false;
    bool inUpdateLists = false;
    int updateSlot = -1;  // index in the engine's update list
    // A small number for the component's own class, given by AddComponent
    // (0: not known), so type tests answer from a table.
    uint32_t classIndex = 0;
    bool cachedInstance = false;  // some Engine::CachedInstance slot points here
};

}  // namespace engine
