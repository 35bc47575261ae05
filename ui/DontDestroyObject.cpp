#include "ui/DontDestroyObject.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {
struct Survivor {
    const engine::Engine* engine;
    engine::Ref<engine::GameObject> object;
};

// One entry per engine; an entry whose object is gone no longer counts.
// Engines may run on threads of their own (bots and test devices in one
// process), and all of them share this list, so every use holds the lock.
// A lookup touches only its own engine's object; the lock guards the list.
std::vector<Survivor>& Survivors() {
    static std::vector<Survivor> survivors;
    return survivors;
}
std::mutex& SurvivorsLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

engine::GameObject* DontDestroyObject::Instance(const engine::Engine& engine) {
    std::lock_guard<std::mutex> hold(SurvivorsLock());
    for (const Survivor& s : Survivors())
        if (s.engine == &engine)
            if (engine::GameObject* o = s.object.Get(); o && !o->IsDestroyRequested()) return o;
    return nullptr;
}

void DontDestroyObject::Awake() {
    engine::Engine& e = GetEngine();
    engine::GameObject* kept = Instance(e);
    if (kept && kept != gameObject) {
        // Switched off first, so nothing else on this copy wakes or plays
        // before the removal at the end of the frame.
        gameObject->SetActive(false);
        e.Destroy(gameObject);
        return;
    }
    std::lock_guard<std::mutex> hold(SurvivorsLock());
    auto& survivors = Survivors();
    survivors.erase(std::remove_if(survivors.begin(), survivors.end(),
                                   [&e](const Survivor& s) { return s.engine == &e || !s.object; }),
                    survivors.end());
    survivors.push_back({&e, engine::Ref<engine::GameObject>(gameObject)});
    gameObject->DontDestroyOnLoad();
}
