#include "engine/Sequence.h"

#include <algorithm>
#include <limits>

#include "engine/Log.h"
#include "engine/SmallPool.h"

namespace engine {

// Frames come from the pool (which, under AddressSanitizer, is the heap, so
// a frame destroyed while its sequence still runs is seen).
void* Sequence::promise_type::operator new(std::size_t size) { return SmallPool::Allocate(size); }
void Sequence::promise_type::operator delete(void* frame, std::size_t size) noexcept { SmallPool::Free(frame, size); }

void Sequence::promise_type::unhandled_exception() noexcept {
    // A sequence that throws ends; the frame loop goes on.
    Log::Error("Sequence ended by an exception");
}

void WaitForSeconds::await_suspend(Sequence::Handle h) const noexcept {
    SequenceEntry* e = h.promise().entry;
    const Time& t = e->scheduler->GetTime();
    e->realtime = false;
    e->due = t.time + (seconds > 0 ? seconds : 0);
    e->readyFrame = t.frameCount + 1;
    e->scheduler->Waits(*e);
}

void WaitForSecondsRealtime::await_suspend(Sequence::Handle h) const noexcept {
    SequenceEntry* e = h.promise().entry;
    const Time& t = e->scheduler->GetTime();
    e->realtime = true;
    e->due = t.unscaledTime + (seconds > 0 ? seconds : 0);
    e->readyFrame = t.frameCount + 1;
    e->scheduler->Waits(*e);
}

void NextFrame::await_suspend(Sequence::Handle h) const noexcept {
    SequenceEntry* e = h.promise().entry;
    const Time& t = e->scheduler->GetTime();
    e->realtime = true;
    e->due = t.unscaledTime;
    e->readyFrame = t.frameCount + 1;
    e->scheduler->Waits(*e);
}

Scheduler::~Scheduler() {
    std::vector<SequenceEntry*> left;
    for (auto& e : slots)
        if (e->inUse && e->handle) left.push_back(e.get());
    std::sort(left.begin(), left.end(), [](const SequenceEntry* a, const SequenceEntry* b) { return a->id < b->id; });
    // A frame's destructors may stop other sequences: nothing is swept meanwhile.
    resuming = true;
    for (SequenceEntry* e : left) Destroy(*e);
}

namespace {
bool ById(const SequenceEntry* a, const SequenceEntry* b) { return a->id < b->id; }
}  // namespace

SequenceEntry& Scheduler::NewSlot() {
    slots.push_back(std::make_unique<SequenceEntry>());
    return *slots.back();
}

SequenceId Scheduler::Start(Component* owner, Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return 0;
    SequenceEntry& e = freeSlots.empty() ? NewSlot() : *freeSlots.back();
    if (!freeSlots.empty()) freeSlots.pop_back();
    e.id = nextId++;
    e.handle = h;
    e.owner = owner;
    e.scheduler = this;
    e.due = 0;
    e.realtime = false;
    e.readyFrame = 0;
    e.cancelled = false;
    e.done = false;
    e.queued = false;
    e.inUse = true;
    h.promise().entry = &e;
    const SequenceId id = e.id;
    // Runs at once up to its first wait, like a plain call would. While it
    // runs, stops are marked and swept after it, as during a frame's pass:
    // its turn may stop itself (or its owner's every sequence), and its
    // frame must outlive that turn.
    const bool inPass = resuming;
    resuming = true;
    h.resume();
    if (h.done()) Ends(e);
    resuming = inPass;
    // The sweep frees the entry of a sequence that ended at once: e is not used after it.
    if (!inPass && !ending.empty()) Sweep();
    return id;
}

void Scheduler::Waits(SequenceEntry& e) {
    // A sequence stopped while it ran still reaches its next wait; it never resumes from it.
    if (e.cancelled) return;
    if (e.queued) Unqueue(e);
    Queue& q = QueueOf(e);
    const Waiting w{e.due, e.id, &e};
    // Latest first; at equal due times the later started first.
    q.push_back(w);
    size_t i = q.size() - 1;
    for (; i > 0; --i) {
        const Waiting& before = q[i - 1];
        if (!(w.due > before.due || (w.due == before.due && w.id > before.id))) break;
        q[i] = before;
    }
    q[i] = w;
    e.queued = true;
}

void Scheduler::Unqueue(SequenceEntry& e) {
    if (!e.queued) return;
    e.queued = false;
    for (Queue* q : {&scaledQueue, &realQueue})
        for (auto it = q->end(); it != q->begin();) {
            --it;
            if (it->entry == &e) {
                q->erase(it);
                return;
            }
        }
}

void Scheduler::Destroy(SequenceEntry& e) {
    if (e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
}

void Scheduler::Stop(SequenceId id) {
    for (auto& slot : slots) {
        SequenceEntry& e = *slot;
        if (e.inUse && e.id == id) {
            if (!e.cancelled) {
                if (!e.done) ending.push_back(&e);
                e.cancelled = true;
                Unqueue(e);
            }
            break;
        }
    }
    if (!resuming) Sweep();
}

void Scheduler::StopAll(Component* owner) {
    for (auto& slot : slots) {
        SequenceEntry& e = *slot;
        if (e.inUse && e.owner == owner && !e.cancelled) {
            if (!e.done) ending.push_back(&e);
            e.cancelled = true;
            Unqueue(e);
        }
    }
    if (!resuming) Sweep();
}

void Scheduler::TakeDue(Queue& queue, double now, std::vector<SequenceEntry*>& batch) {
    while (!queue.empty() && !(now < queue.back().due)) {
        SequenceEntry* e = queue.back().entry;
        queue.pop_back();
        e->queued = false;
        // It began this wait during this frame, before the pass: the next frame is its first.
        if (time.frameCount < e->readyFrame)
            held.push_back(e);
        else
            batch.push_back(e);
    }
    for (SequenceEntry* e : held) Waits(*e);
    held.clear();
}

namespace {
// How many at the back of a queue are due by now.
template <class Queue>
size_t DueAtBack(const Queue& q, double now) {
    size_t n = q.size();
    while (n > 0 && !(now < q[n - 1].due)) --n;
    return q.size() - n;
}
}  // namespace

void Scheduler::Resume() {
    // A tolerance keeps waits that add up in floating point (0.5 + 0.5 + ...) on time.
    const double scaledNow = time.time + 1e-9;
    const double realNow = time.unscaledTime + 1e-9;
    const size_t scaledDue = DueAtBack(scaledQueue, scaledNow);
    const size_t realDue = DueAtBack(realQueue, realNow);
    if (scaledDue + realDue == 1) {
        // Most frames of a fast-forwarded match wake exactly one sequence.
        Queue& q = scaledDue ? scaledQueue : realQueue;
        SequenceEntry* e = q.back().entry;
        if (time.frameCount >= e->readyFrame) {
            q.pop_back();
            e->queued = false;
            resuming = true;
            e->handle.resume();
            if (e->handle.done()) Ends(*e);
            resuming = false;
            if (ending.size() == 1 && ending.back() == e) {
                // It ended, and nothing else did: its frame goes now, as a sweep would take it.
                ending.pop_back();
                resuming = true;
                Destroy(*e);
                resuming = false;
                Free(*e);
            }
        }
    } else if (scaledDue + realDue > 1) {
        ResumeMany(scaledDue, realDue);
    }
    if (!ending.empty()) Sweep();
}

void Scheduler::ResumeMany(size_t scaledDue, size_t realDue) {
    // What is due is fixed as the pass begins: a sequence started or
    // waiting anew during it resumes in a later frame, one stopped during
    // it not at all.
    std::vector<SequenceEntry*> batch;
    batch.swap(dueScratch);
    batch.clear();
    if (scaledDue) TakeDue(scaledQueue, time.time + 1e-9, batch);
    if (realDue) TakeDue(realQueue, time.unscaledTime + 1e-9, batch);
    if (batch.size() > 1) std::sort(batch.begin(), batch.end(), ById);
    resuming = true;
    for (SequenceEntry* e : batch) {
        if (e->cancelled || e->done) continue;
        e->handle.resume();
        if (e->handle.done()) Ends(*e);
    }
    resuming = false;
    batch.clear();
    dueScratch.swap(batch);
}

void Scheduler::Sweep() {
    // Destroying a frame may run destructors that stop other sequences: they
    // wait for the next round of this loop. Frames go in the order their
    // sequences started; nothing is allocated once the lists have grown to
    // their usual size.
    const bool wasResuming = resuming;
    while (!ending.empty()) {
        if (ending.size() == 1) {
            SequenceEntry* e = ending.back();
            ending.pop_back();
            resuming = true;
            Destroy(*e);
            resuming = wasResuming;
            Free(*e);
            continue;
        }
        std::vector<SequenceEntry*> batch;
        batch.swap(sweepScratch);
        batch.clear();
        batch.swap(ending);
        std::sort(batch.begin(), batch.end(), ById);
        resuming = true;
        for (SequenceEntry* e : batch) Destroy(*e);
        resuming = wasResuming;
        for (SequenceEntry* e : batch) Free(*e);
        batch.clear();
        sweepScratch.swap(batch);
    }
}

void Scheduler::Free(SequenceEntry& e) {
    e.inUse = false;
    e.owner = nullptr;
    freeSlots.push_back(&e);
}

bool Scheduler::IsRunning(SequenceId id) const {
    for (auto& e : slots)
        if (e->inUse && e->id == id) return !e->cancelled && !e->done;
    return false;
}

size_t Scheduler::Count() const {
    size_t n = 0;
    for (auto& e : slots)
        if (e->inUse && !e->cancelled && !e->done) ++n;
    return n;
}

size_t Scheduler::CountOwnedBy(const Component* owner) const {
    size_t n = 0;
    for (auto& e : slots)
        if (e->inUse && e->owner == owner && !e->cancelled && !e->done) ++n;
    return n;
}

double Scheduler::PausedSecondsUntilNextDue() const {
    double best = std::numeric_limits<double>::infinity();
    for (auto& slot : slots) {
        const SequenceEntry* e = slot.get();
        if (!e->inUse || e->cancelled || e->done) continue;
        double wait;
        if (time.frameCount < e->readyFrame && e->due <= (e->realtime ? time.unscaledTime : time.time)) {
            wait = 0;
        } else if (e->realtime) {
            wait = e->due - time.unscaledTime;
        } else {
            if (time.timeScale <= 0) continue;
            wait = (e->due - time.time) / time.timeScale;
        }
        if (wait < 0) wait = 0;
        if (wait < best) best = wait;
    }
    return best;
}

}  // namespace engine
