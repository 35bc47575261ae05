#pragma once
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
};

// Runs every timed sequence of one engine. Sequences resume in the order they
// were started; the list is never changed while it is walked (stops during a
// pass are marked and swept after it).
class Scheduler {
public:
    explicit Scheduler(const Time& time) : time(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    SequenceId Start(Component* owner, Sequence sequence);
    void Stop(SequenceId id);
    void StopAll(Component* owner);
    // Resumes what is due at the current time. Called once per frame.
    void Resume();

    bool IsRunning(SequenceId id) const;
    size_t Count() const;
    size_t CountOwnedBy(const Component* owner) const;
    // The earliest due time among waiting sequences, in real seconds from now
    // (infinity if nothing waits or everything is held by a time scale of 0);
    // 0 when something waits for the next frame.
    double RealSecondsUntilNextDue() const;

    const Time& GetTime() const { return time; }
    // A waiting sequence set a new due time (the awaiters call this).
    void DueChanged() { duesKnown = false; }

private:
    void Sweep();
    void Destroy(SequenceEntry& entry);
    // The earliest due time of the waiting sequences on each clock, found
    // again only after something changed: most frames resume nothing, and
    // fast-forward asks for the next due time after every frame.
    void KnowDues() const;
    mutable bool duesKnown = false;
    mutable double earliestScaledDue = 0;
    mutable double earliestRealDue = 0;

    const Time& time;
    std::vector<std::unique_ptr<SequenceEntry>> entries;
    SequenceId nextId = 1;
    bool resuming = false;
    bool needsSweep = false;
    std::vector<std::unique_ptr<SequenceEntry>> graveyard;
    std::vector<std::unique_ptr<SequenceEntry>> spareEntries;
    static constexpr size_t KeptSpareEntries = 64;
};

}  // namespace engine
