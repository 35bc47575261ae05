#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/Engine.h"

using namespace engine;

namespace {

// Counts its Updates and runs an optional action from inside one.
// `tally`, when set, counts them too where a test can read it after the
// component is gone.
class Counter : public Component {
public:
    int updates = 0;
    int* tally = nullptr;
    std::function<void()> onUpdate;
    void Update(float) override {
        ++updates;
        if (tally) ++*tally;
        if (onUpdate) {
            auto fn = std::move(onUpdate);
            onUpdate = nullptr;
            fn();
        }
    }
};

struct Pair {
    Counter* actor;
    Counter* target;
    GameObject* targetObject;
};

// Two updating objects in one scene; when targetFirst the target's Update
// comes before the actor's in the frame.
Pair MakePair(Engine& e, bool targetFirst) {
    Pair p{};
    auto make = [&](Counter*& c, GameObject** object) {
        GameObject* holder = e.CreateObject("holder");
        GameObject* o = e.CreateObject("o", holder);
        c = o->AddComponent<Counter>();
        if (object) *object = o;
    };
    if (targetFirst) {
        make(p.target, &p.targetObject);
        make(p.actor, nullptr);
    } else {
        make(p.actor, nullptr);
        make(p.target, &p.targetObject);
    }
    e.Tick(0.01);  // Start and the first Update
    return p;
}

}  // namespace

TEST(FrameUpdates, WhatAnUpdateChangesAppliesToComponentsLaterInTheSameFrame) {
    struct Case {
        const char* what;
        std::function<void(Engine&, Pair&)> stop;
        std::function<void(Engine&, Pair&)> resume;  // null: no way back
    };
    const std::vector<Case> cases = {
        {"disabled", [](Engine&, Pair& p) { p.target->SetEnabled(false); },
         [](Engine&, Pair& p) { p.target->SetEnabled(true); }},
        {"asleep", [](Engine&, Pair& p) { p.target->SetWantsUpdate(false); },
         [](Engine&, Pair& p) { p.target->SetWantsUpdate(true); }},
        {"object inactive", [](Engine&, Pair& p) { p.targetObject->SetActive(false); },
         [](Engine&, Pair& p) { p.targetObject->SetActive(true); }},
        {"parent inactive", [](Engine&, Pair& p) { p.targetObject->Parent()->SetActive(false); },
         [](Engine&, Pair& p) { p.targetObject->Parent()->SetActive(true); }},
        {"moved under an inactive object",
         [](Engine& e, Pair& p) {
             GameObject* off = e.CreateObject("off");
             off->SetActive(false);
             p.targetObject->SetParent(off);
         },
         [](Engine&, Pair& p) { p.targetObject->SetParent(nullptr); }},
        {"destroyed", [](Engine& e, Pair& p) { e.Destroy(p.targetObject); }, nullptr},
    };
    for (const Case& c : cases) {
        for (bool targetFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (targetFirst ? ", target first" : ", target last"));
            Engine e;
            Pair p = MakePair(e, targetFirst);
            ASSERT_EQ(p.target->updates, 1);
            int targetUpdates = 1;  // still readable once a destroyed target is freed
            p.target->tally = &targetUpdates;
            p.actor->onUpdate = [&] { c.stop(e, p); };
            e.Tick(0.01);
            // A target that already ran this frame keeps its Update; a later one misses it.
            EXPECT_EQ(targetUpdates, targetFirst ? 2 : 1);
            if (!c.resume) {
                EXPECT_EQ(e.ObjectCount(), 3u);  // the two holders and the actor
                continue;
            }
            e.Tick(0.01);
            const int stopped = targetUpdates;
            EXPECT_EQ(stopped, targetFirst ? 2 : 1);
            p.actor->onUpdate = [&] { c.resume(e, p); };
            e.Tick(0.01);
            EXPECT_EQ(targetUpdates, targetFirst ? stopped : stopped + 1);
            e.Tick(0.01);
            EXPECT_EQ(targetUpdates, targetFirst ? stopped + 1 : stopped + 2);
        }
    }
}

TEST(FrameUpdates, ManyUpdatersAllRunAndOneWokenFarAheadRunsInTheSameFrame) {
    Engine e;
    std::vector<Counter*> all;
    for (int i = 0; i < 150; ++i) all.push_back(e.CreateObject("c")->AddComponent<Counter>());
    // Gaps across the list: destroyed ones leave holes that the end of the frame closes up.
    for (int i = 10; i < 150; i += 20) e.Destroy(all[i]->gameObject);
    e.Tick(0.01);
    all[140]->SetWantsUpdate(false);
    e.Tick(0.01);
    for (int i = 0; i < 150; ++i) {
        if (i % 20 == 10) continue;
        EXPECT_EQ(all[i]->updates, i == 140 ? 1 : 2) << i;
    }
    all[3]->onUpdate = [&] { all[140]->SetWantsUpdate(true); };
    e.Tick(0.01);
    EXPECT_EQ(all[140]->updates, 2);
    EXPECT_EQ(all[149]->updates, 3);
}

namespace {

class Starter : public Component {
public:
    int starts = 0;
    std::function<void()> onStart;
    void Start() override {
        ++starts;
        if (onStart) onStart();
    }
};

}  // namespace

// A layer hidden by a component that starts before its children (the match
// controller hides the board until an online room fills) must not keep the
// children from ever starting and updating once the layer is shown.
TEST(FrameUpdate, AComponentHiddenBeforeItsFirstFrameStartsAndUpdatesWhenShown) {
    Engine e;
    GameObject* layer = nullptr;
    Counter* child = nullptr;
    Starter* childStart = nullptr;
    {
        Engine::BuildScope scope(e);
        GameObject* controller = e.CreateObject("controller");
        auto* hider = controller->AddComponent<Starter>();
        layer = e.CreateObject("layer");
        GameObject* o = e.CreateObject("child", layer);
        child = o->AddComponent<Counter>();
        childStart = o->AddComponent<Starter>();
        hider->onStart = [layer] { layer->SetActive(false); };
    }
    e.Tick(0.1);
    e.Tick(0.1);
    EXPECT_EQ(childStart->starts, 0);
    EXPECT_EQ(child->updates, 0);
    layer->SetActive(true);
    e.Tick(0.1);
    e.Tick(0.1);
    EXPECT_EQ(childStart->starts, 1);
    EXPECT_EQ(child->updates, 2);
    layer->SetActive(false);
    layer->SetActive(true);
    e.Tick(0.1);
    EXPECT_EQ(childStart->starts, 1) << "Start runs once";
}
