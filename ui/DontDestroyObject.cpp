#include "ui/DontDestroyObject.h"

#include <algorithm>
#include <vector>

#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace {
struct Survivor {
    const engine::Engine* engine;
    engine::Ref<engine::GameObject> object;
};

// One entry per engine; an entry whose object is gone no longer counts.
std::vector<Survivor>& Survivors() {
    static std::vector<Survivor> survivors;
    return survivors;
}
}  // namespace

engine::GameObject* DontDestroyObject::Instance(const engine::Engine& engine) {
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
    auto& survivors = Survivors();
    survivors.erase(std::remove_if(survivors.begin(), survivors.end(),
                                   [&e](const Survivor& s) { return s.engine == &e || !s.object; }),
                    survivors.end());
    survivors.push_back({&e, engine::Ref<engine::GameObject>(gameObject)});
    gameObject->DontDestroyOnLoad();
}
