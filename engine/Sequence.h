#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "engine/Coroutine.h"
#include "engine/Time.h"

namespace engine {

class Component;
class Scheduler;
struct SequenceEntry;

// A timed sequence: a coroutine that waits in game time. Write it as a member
// function returning Sequence and start it with Component::StartSequence; it
// runs at once up to its first wait, and its owner's destruction ends it
// (the coroutine frame is destroyed without resuming).
//
//   Sequence DiceController::StopRolling() {
//       co_await WaitForSeconds(diceRollTime);
//       ...
//   }
class Sequence {
public:
    struct promise_type {
        SequenceEntry* entry = nullptr;
        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
        // Frames come from a small pool: a match starts and ends thousands of sequences.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle(h) {}
    Sequence(Sequence&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    ~Sequence() {
        if (handle) handle.destroy();
    }
    Handle Release() { return std::exchange(handle, {}); }

private:
    Handle handle;
};

// Waits this many seconds of scaled game time; resumes no earlier than the next frame.
struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Waits real seconds, ignoring the time scale (for what must run while paused).
struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes at the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

using SequenceId = uint64_t;

struct SequenceEntry {
    SequenceId id = 0;
    Sequence::Handle handle;
    Component* owner = nullptr;
    Scheduler* scheduler = nullptr;
    double due = 0;            // in scaled or unscaled time, see realtime
    bool realtime = false;
    uint64_t readyFrame = 0;   // never resumed before this frame
    bool cancelled = false;
    bool done = false;
    bool queued = false;       // in its clock's due queue
    bool inUse = false;        // the slot holds a sequence (running, or ended and not yet swept)
};

// Runs every timed sequence of one engine. Sequences due in the same frame
// resume in the order they were started, whatever their due times; one that
// is started, or waits again, during a frame resumes in a later frame. A
// stopped sequence never resumes again; its frame is destroyed at once when
// no sequence is running, else once the running turn is over: stops during a
// frame's pass, or during a sequence's first turn (run inside Start), are
// marked and swept after it. So a turn may stop itself or its owner's every
// sequence: it runs on to its next wait or its end, and never resumes.
class Scheduler {
public:
    explicit Scheduler(const Time& time) : time(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    SequenceId Start(Component* owner, Sequence sequence);
    void Stop(SequenceId id);
    void StopAll(Component* owner);
    // Resumes what is due at the current time. Called once per frame by the
    // engine, whose frame is refused inside a sequence (see InTurn): a pass
    // within a pass would resume sequences twice and destroy running frames.
    void Resume();
    // A sequence's turn is running (or a stopped one's frame is being destroyed).
    bool InTurn() const { return resuming; }

    bool IsRunning(SequenceId id) const;
    size_t Count() const;
    size_t CountOwnedBy(const Component* owner) const;
    // The earliest due time among waiting sequences, in real seconds from now
    // (infinity if nothing waits or everything is held by a time scale of 0);
    // 0 when something waits for the next frame.
    double RealSecondsUntilNextDue() const {
        // Asked after every fast-forwarded frame: kept inline.
        if (!(time.timeScale > 0)) return PausedSecondsUntilNextDue();
        // A sequence due by now (whether or not it may resume this frame) means no wait.
        double best = std::numeric_limits<double>::infinity();
        if (!realQueue.empty()) best = std::max(0.0, realQueue.back().due - time.unscaledTime);
        if (!scaledQueue.empty())
            best = std::min(best, std::max(0.0, (scaledQueue.back().due - time.time) / time.timeScale));
        return best;
    }

    const Time& GetTime() const { return time; }
    // A sequence began to wait (the awaiters call this with its new due time set).
    void Waits(SequenceEntry& entry);

private:
    // A waiting sequence in its clock's queue.
    struct Waiting {
        double due;
        SequenceId id;
        SequenceEntry* entry;
    };
    // Each clock's waiting sequences, latest due first (at equal times the
    // later started first): the next due is at the back, and a frame takes
    // what is due from there without looking at the rest. A match has a
    // handful of sequences waiting at a time, so an insert's shift is short.
    using Queue = std::vector<Waiting>;
    Queue& QueueOf(const SequenceEntry& e) { return e.realtime ? realQueue : scaledQueue; }
    void Unqueue(SequenceEntry& e);
    // Moves what is due by now from the back of a queue into the frame's batch
    // (what may not resume before the next frame goes to held).
    void TakeDue(Queue& queue, double now, std::vector<SequenceEntry*>& batch);
    // A frame's pass when more than one sequence is due (out of line: rare).
    [[gnu::noinline]] void ResumeMany(size_t scaledDue, size_t realDue);
    // The sequence ended or was stopped: its frame goes at the next sweep.
    void Ends(SequenceEntry& e) {
        // A sequence stopped before it ended is on its way out already.
        if (!e.cancelled && !e.done) ending.push_back(&e);
        e.done = true;
    }
    void Sweep();
    void Destroy(SequenceEntry& entry);
    void Free(SequenceEntry& entry);
    // With the time scale at 0 only real-time waits count (out of line: rare).
    double PausedSecondsUntilNextDue() const;
    // A slot of its own for a sequence when none is free (out of line: rare).
    [[gnu::noinline]] SequenceEntry& NewSlot();

    const Time& time;
    // Entries stay where they are (a sequence's frame points at its own);
    // a swept one's slot is taken by the next start.
    std::vector<std::unique_ptr<SequenceEntry>> slots;
    std::vector<SequenceEntry*> freeSlots;
    Queue scaledQueue;
    Queue realQueue;
    // Ended or stopped, frames not yet destroyed.
    std::vector<SequenceEntry*> ending;
    // Kept from frame to frame so a pass allocates nothing.
    std::vector<SequenceEntry*> dueScratch;
    std::vector<SequenceEntry*> held;
    std::vector<SequenceEntry*> sweepScratch;
    SequenceId nextId = 1;
    bool resuming = false;
};

}  // namespace engine
