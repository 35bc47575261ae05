#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace net::native {

// One socket thread's io_uring, for the writes of a round: each link's
// bytes are copied into the ring's registered buffer (the arena) and every
// link's write goes to the kernel in one system call (Submit), where today
// each link costs a sendmsg of its own.
//
// The writes are non-blocking (RWF_NOWAIT): the kernel does each one while
// Submit runs, as a sendmsg with MSG_DONTWAIT would, and a socket that is
// full answers -EAGAIN at once instead of keeping the write for later. So
// the kernel holds the arena only during Submit, and no write of a round is
// left behind in the kernel for the next one to trip over.
//
// A write to a socket the peer has closed raises SIGPIPE in the writing
// thread (a write has no MSG_NOSIGNAL): a thread that uses a writer blocks
// SIGPIPE while it does (see SocketRound::Begin).
//
// Threading: a writer belongs to the thread that opened it (the ring is set
// up for a single submitter); no call may come from another.
class UringWriter {
public:
    // Bytes of the registered buffer: a round's writes for one thread are
    // a few kilobytes; a round with more submits more than once. Locked
    // memory (ulimit -l) must hold one per socket thread.
    static constexpr std::size_t ArenaBytes = 64 * 1024;
    // Writes in one submission at most.
    static constexpr unsigned Entries = 256;

    struct Completion {
        std::uint32_t tag;
        int result;  // bytes written, or -errno; -ECANCELED: not written at all
    };

    // Whether this build, kernel and process can write to a socket through
    // io_uring with a registered buffer (a kernel too old, io_uring switched
    // off by /proc/sys/kernel/io_uring_disabled or a seccomp filter, a
    // locked-memory limit too low): false with the reason in `why`.
    static bool Probe(std::string& why);
    // A writer for the calling thread; null with `why` when it cannot be set up.
    static std::unique_ptr<UringWriter> Open(std::string& why);

    ~UringWriter();
    UringWriter(const UringWriter&) = delete;
    UringWriter& operator=(const UringWriter&) = delete;

    // Arena bytes left for this submission; 0 also when no write slot is.
    std::size_t Space() const;
    bool Empty() const { return count == 0; }
    // Where the next write's bytes are copied to (Space() of them at most).
    char* Next() { return arena + used; }
    // A write of the `bytes` just copied to Next(), to `fd`.
    void Add(int fd, std::size_t bytes, std::uint32_t tag);
    // Hands every write added to the kernel in one system call and waits for
    // their results (which come at once, see above); `done` gets one each.
    // After it the arena is free again. False when the ring failed: the
    // writes not made say -ECANCELED, and the writer must not be used again.
    bool Submit(std::vector<Completion>& done);

private:
    struct Ring;
    UringWriter(std::unique_ptr<Ring> ring, char* arena);

    std::unique_ptr<Ring> ring;
    char* arena;
    std::size_t used = 0;
    unsigned count = 0;
    std::uint32_t tags[Entries];  // of the writes added, in order
};

}  // namespace net::native
