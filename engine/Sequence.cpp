#include "engine/Sequence.h"

#include <algorithm>
#include <limits>

#include "engine/Log.h"
#include "engine/SmallPool.h"

namespace engine {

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
    e->scheduler->DueChanged();
}

void WaitForSecondsRealtime::await_suspend(Sequence::Handle h) const noexcept {
    SequenceEntry* e = h.promise().entry;
    const Time& t = e->scheduler->GetTime();
    e->realtime = true;
    e->due = t.unscaledTime + (seconds > 0 ? seconds : 0);
    e->readyFrame = t.frameCount + 1;
    e->scheduler->DueChanged();
}

void NextFrame::await_suspend(Sequence::Handle h) const noexcept {
    SequenceEntry* e = h.promise().entry;
    const Time& t = e->scheduler->GetTime();
    e->realtime = true;
    e->due = t.unscaledTime;
    e->readyFrame = t.frameCount + 1;
    e->scheduler->DueChanged();
}

Scheduler::~Scheduler() {
    for (auto& e : entries)
        if (e->handle) e->handle.destroy();
}

SequenceId Scheduler::Start(Component* owner, Sequence sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return 0;
    std::unique_ptr<SequenceEntry> entry;
    if (!spareEntries.empty()) {
        entry = std::move(spareEntries.back());
        spareEntries.pop_back();
        *entry = SequenceEntry{};
    } else {
        entry = std::make_unique<SequenceEntry>();
    }
    entry->id = nextId++;
    entry->handle = h;
    entry->owner = owner;
    entry->scheduler = this;
    h.promise().entry = entry.get();
    SequenceEntry* raw = entry.get();
    const SequenceId id = raw->id;
    entries.push_back(std::move(entry));
    duesKnown = false;
    // Runs at once up to its first wait, like a plain call would.
    h.resume();
    if (h.done()) {
        raw->done = true;
        needsSweep = true;
        // The sweep frees the entry of a sequence that ended at once: raw is not used after it.
        if (!resuming) Sweep();
    }
    return id;
}

void Scheduler::Destroy(SequenceEntry& e) {
    if (e.handle) {
        e.handle.destroy();
        e.handle = {};
    }
}

void Scheduler::Stop(SequenceId id) {
    for (auto& e : entries) {
        if (e->id == id && !e->cancelled) {
            e->cancelled = true;
            needsSweep = true;
            duesKnown = false;
        }
    }
    if (!resuming) Sweep();
}

void Scheduler::StopAll(Component* owner) {
    for (auto& e : entries) {
        if (e->owner == owner && !e->cancelled) {
            e->cancelled = true;
            needsSweep = true;
            duesKnown = false;
        }
    }
    if (!resuming) Sweep();
}

void Scheduler::KnowDues() const {
    if (duesKnown) return;
    double scaled = std::numeric_limits<double>::infinity();
    double real = scaled;
    for (auto& e : entries) {
        if (e->cancelled || e->done) continue;
        if (e->realtime) {
            if (e->due < real) real = e->due;
        } else if (e->due < scaled) {
            scaled = e->due;
        }
    }
    earliestScaledDue = scaled;
    earliestRealDue = real;
    duesKnown = true;
}

void Scheduler::Resume() {
    KnowDues();
    if (time.time + 1e-9 < earliestScaledDue && time.unscaledTime + 1e-9 < earliestRealDue) {
        // Nothing is due on either clock.
        Sweep();
        return;
    }
    resuming = true;
    // Sequences started during this pass are appended and wait for the next frame.
    size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        SequenceEntry* e = entries[i].get();
        if (e->cancelled || e->done) continue;
        if (time.frameCount < e->readyFrame) continue;
        double now = e->realtime ? time.unscaledTime : time.time;
        // A tolerance keeps waits that add up in floating point (0.5 + 0.5 + ...) on time.
        if (now + 1e-9 < e->due) continue;
        duesKnown = false;
        e->handle.resume();
        if (e->handle.done()) {
            e->done = true;
            needsSweep = true;
        }
    }
    resuming = false;
    Sweep();
}

void Scheduler::Sweep() {
    if (!needsSweep) return;
    needsSweep = false;
    // Destroying a frame may run destructors that stop other sequences; collect
    // first. The live ones keep their order; nothing is allocated once the
    // graveyard has grown to its usual size.
    size_t kept = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->cancelled || entries[i]->done) {
            graveyard.push_back(std::move(entries[i]));
        } else {
            if (kept != i) entries[kept] = std::move(entries[i]);
            ++kept;
        }
    }
    entries.resize(kept);
    bool wasResuming = resuming;
    resuming = true;
    for (auto& e : graveyard) Destroy(*e);
    for (auto& e : graveyard)
        if (spareEntries.size() < KeptSpareEntries) spareEntries.push_back(std::move(e));
    graveyard.clear();
    resuming = wasResuming;
    if (needsSweep && !resuming) Sweep();
}

bool Scheduler::IsRunning(SequenceId id) const {
    for (auto& e : entries)
        if (e->id == id) return !e->cancelled && !e->done;
    return false;
}

size_t Scheduler::Count() const {
    size_t n = 0;
    for (auto& e : entries)
        if (!e->cancelled && !e->done) ++n;
    return n;
}

size_t Scheduler::CountOwnedBy(const Component* owner) const {
    size_t n = 0;
    for (auto& e : entries)
        if (e->owner == owner && !e->cancelled && !e->done) ++n;
    return n;
}

double Scheduler::RealSecondsUntilNextDue() const {
    double best = std::numeric_limits<double>::infinity();
    if (time.timeScale > 0) {
        // A sequence due by now (whether or not it may resume this frame) means no wait.
        KnowDues();
        if (earliestRealDue < best) best = std::max(0.0, earliestRealDue - time.unscaledTime);
        if (earliestScaledDue < std::numeric_limits<double>::infinity())
            best = std::min(best, std::max(0.0, (earliestScaledDue - time.time) / time.timeScale));
        return best;
    }
    for (auto& e : entries) {
        if (e->cancelled || e->done) continue;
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
