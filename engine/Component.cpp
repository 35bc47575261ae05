/*
 * Ties a component to its engine: pooled memory, enable and disable notices, and timed work run as
 * sequences owned by the component. Most calls reach the engine through gameObject, so they need
 * the component to be attached.
 */
#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/SmallPool.h"

namespace engine {

void* Component::operator new(std::size_t size) { return SmallPool::Allocate(size); }
void Component::operator delete(void* p, std::size_t size) noexcept { SmallPool::Free(p, size); }

Component::~Component() {
    // Sequences are stopped by owner, so none can resume on a destroyed component. The flag spares
    // the scheduler a search when none was ever started.
    if (gameObject && startedSequences) gameObject->GetEngine().GetScheduler().StopAll(this);
    if (gameObject && cachedInstance) gameObject->GetEngine().ForgetCachedInstance(*this);
}

void Component::SetEnabled(bool value) {
    if (enabled == value) return;
    enabled = value;
    // The engine's run flags must follow the change even when the early return below skips the
    // notices.
    if (gameObject) gameObject->GetEngine().RefreshRunnable(*this);
    if (!gameObject || !gameObject->ActiveInHierarchy() || !awoken) return;
    if (value) {
        // This flag pairs the notices: OnDisable is sent only after a matching OnEnable. It is set
        // before the call, so a handler that disables the component again still gets its
        // OnDisable.
        enabledNotified = true;
        OnEnable();
        if (!started) gameObject->GetEngine().pendingStart.push_back(this);
    } else if (enabledNotified) {
        enabledNotified = false;
        OnDisable();
    }
}

void Component::SetWantsUpdate(bool wants) {
    wantsUpdate = wants;
    // The engine keeps the flags beside its list, so a frame does not visit sleeping components.
    if (updateSlot >= 0 && gameObject) gameObject->GetEngine().RefreshRunnable(*this);
}

bool Component::IsActiveAndEnabled() const { return enabled && gameObject && gameObject->ActiveInHierarchy(); }

SequenceId Component::StartSequence(Sequence sequence) {
    startedSequences = true;
    return GetEngine().GetScheduler().Start(this, std::move(sequence));
}
void Component::StopSequence(SequenceId id) { GetEngine().GetScheduler().Stop(id); }
void Component::StopAllSequences() { GetEngine().GetScheduler().StopAll(this); }
bool Component::IsSequenceRunning(SequenceId id) const { return GetEngine().GetScheduler().IsRunning(id); }

namespace {
// The function is taken by value so that it lives in the coroutine's own frame while the wait is
// suspended; a reference could dangle by then.
Sequence CallLater(std::function<void()> fn, double delay) {
    co_await WaitForSeconds(delay);
    fn();
}

Sequence CallRepeating(std::function<void()> fn, double first, double interval) {
    co_await WaitForSeconds(first);
    // Runs until the sequence is stopped. The interval is counted from the end of each call, with
    // first = 2 and interval = 5 giving waits of 2, 5, 5 and so on.
    for (;;) {
        fn();
        co_await WaitForSeconds(interval);
    }
}
}  // namespace

SequenceId Component::Invoke(std::function<void()> fn, double delay) {
    return StartSequence(CallLater(std::move(fn), delay));
}

SequenceId Component::InvokeRepeating(std::function<void()> fn, double firstDelay, double interval) {
    return StartSequence(CallRepeating(std::move(fn), firstDelay, interval));
}

Engine& Component::GetEngine() const { return gameObject->GetEngine(); }
const Time& Component::GetTime() const { return GetEngine().GetTime(); }
Random& Component::GetRandom() const { return GetEngine().GetRandom(); }
Preferences& Component::Prefs() const { return GetEngine().Prefs(); }

}  // namespace engine
