/*
 * Hides the active descendants at start, then shows them one at a time through a sequence that
 * starts its successor. The index activated carries the progress from one run to the next.
 */
#include "effects/ActivateAllChildren.h"

#include "engine/GameObject.h"

void ActivateAllChildren::Start() {
    std::vector<engine::GameObject*> objects;
    gameObject->CollectHierarchy(objects, true);
    allChilds.clear();
    for (engine::GameObject* o : objects) allChilds.push_back(&o->transform);
    // Index 0 is the object itself, which stays active.
    for (size_t i = 1; i < allChilds.size(); ++i) allChilds[i]->Owner().SetActive(false);
    StartSequence(ActiveOneByOne());
}

engine::Sequence ActivateAllChildren::ActiveOneByOne() {
    co_await engine::WaitForSeconds(introWaitTime);
    // Only the first run has the long wait: by default the first child appears after 2 s, the
    // second at 2.5 s.
    introWaitTime = 0;
    ++activated;
    const int count = static_cast<int>(allChilds.size());
    if (activated < count) allChilds[activated]->Owner().SetActive(true);
    co_await engine::WaitForSeconds(durationWait);
    // Stops once every element had its turn, even if the count was configured past the end.
    if (activated < count) StartSequence(ActiveOneByOne());
}
