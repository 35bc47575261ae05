#include "net/native/UringWriter.h"

#include <liburing.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace net::native {

struct UringWriter::Ring {
    io_uring ring{};
    void* memory = MAP_FAILED;
    ~Ring() {
        if (ring.ring_fd >= 0) io_uring_queue_exit(&ring);
        if (memory != MAP_FAILED) munmap(memory, ArenaBytes);
    }
};

namespace {

std::string Failure(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

}  // namespace

std::unique_ptr<UringWriter> UringWriter::Open(std::string& why) {
    auto ring = std::make_unique<Ring>();
    ring->ring.ring_fd = -1;
    // One submitter (this thread), and no interrupt to run completion work:
    // every write completes inside Submit. Kernels before 6.0 know neither
    // flag; they work without.
    io_uring_params params{};
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
    int r = io_uring_queue_init_params(Entries, &ring->ring, &params);
    if (r == -EINVAL) {
        params = {};
        r = io_uring_queue_init_params(Entries, &ring->ring, &params);
    }
    if (r < 0) {
        ring->ring.ring_fd = -1;
        why = Failure("io_uring setup refused", -r);
        if (r == -EPERM) why += " (see /proc/sys/kernel/io_uring_disabled)";
        return nullptr;
    }
    ring->memory = mmap(nullptr, ArenaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (ring->memory == MAP_FAILED) {
        why = Failure("no memory for the io_uring buffer", errno);
        return nullptr;
    }
    iovec buffer{ring->memory, ArenaBytes};
    r = io_uring_register_buffers(&ring->ring, &buffer, 1);
    if (r < 0) {
        why = Failure("io_uring buffer registration refused", -r);
        if (r == -ENOMEM) why += " (locked-memory limit, ulimit -l)";
        return nullptr;
    }
    char* arena = static_cast<char*>(ring->memory);
    return std::unique_ptr<UringWriter>(new UringWriter(std::move(ring), arena));
}

// The probe's ring is used and closed on a thread of its own: the kernel
// finishes taking a ring down later, with work it signals to each thread
// that used the ring, and that signal cuts short a blocking call the thread
// is in (a read with a time limit fails with EINTR). The caller, which may
// be a game's main thread making the server it plays on, is left alone.
bool UringWriter::Probe(std::string& why) {
    auto probe = [&why] {
        std::unique_ptr<UringWriter> writer = Open(why);
        if (!writer) return false;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
            why = Failure("no socket pair to try io_uring on", errno);
            return false;
        }
        // The write as a round makes it: a socket, the registered buffer, no wait.
        std::memcpy(writer->Next(), "probe", 5);
        writer->Add(pair[0], 5, 7);
        std::vector<Completion> done;
        bool submitted = writer->Submit(done);
        char back[8] = {};
        ssize_t got = recv(pair[1], back, sizeof back, MSG_DONTWAIT);
        close(pair[0]);
        close(pair[1]);
        if (!submitted || done.size() != 1 || done[0].tag != 7) {
            why = "io_uring submission failed";
            return false;
        }
        if (done[0].result < 0) {
            why = Failure("io_uring socket write refused", -done[0].result);
            return false;
        }
        if (done[0].result != 5 || got != 5 || std::memcmp(back, "probe", 5) != 0) {
            why = "io_uring socket write came out wrong";
            return false;
        }
        return true;
    };
    bool works = false;
    std::thread([&] { works = probe(); }).join();
    return works;
}

UringWriter::UringWriter(std::unique_ptr<Ring> ring, char* arena) : ring(std::move(ring)), arena(arena) {}

UringWriter::~UringWriter() = default;

std::size_t UringWriter::Space() const { return count < Entries ? ArenaBytes - used : 0; }

void UringWriter::Add(int fd, std::size_t bytes, std::uint32_t tag) {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring->ring);
    // Space() said there is a slot: the queue holds Entries and is emptied
    // by every Submit.
    io_uring_prep_write_fixed(sqe, fd, arena + used, static_cast<unsigned>(bytes), 0, 0);
    sqe->rw_flags = RWF_NOWAIT;
    sqe->user_data = tag;
    used += bytes;
    tags[count++] = tag;
}

bool UringWriter::Submit(std::vector<Completion>& done) {
    unsigned want = count;
    count = 0;
    used = 0;
    if (want == 0) return true;
    int r;
    do r = io_uring_submit_and_wait(&ring->ring, want);
    while (r == -EINTR || r == -EAGAIN || r == -EBUSY);
    unsigned submitted = r > 0 ? static_cast<unsigned>(r) : 0;
    bool ok = submitted == want;
    // Every write handed over is reaped before the arena is used again;
    // they are normally all there already.
    std::size_t first = done.size();
    for (unsigned seen = 0; seen < submitted;) {
        io_uring_cqe* cqe = nullptr;
        int w = io_uring_wait_cqe(&ring->ring, &cqe);
        if (w == -EINTR) continue;
        if (w < 0) {
            // The kernel no longer tells what became of the rest: those
            // links may or may not have had their bytes sent, so they are
            // given up as broken rather than written twice.
            for (unsigned i = 0; i < want; ++i) {
                bool reported = false;
                for (std::size_t c = first; c < done.size(); ++c) reported = reported || done[c].tag == tags[i];
                if (!reported) done.push_back({tags[i], i < submitted ? -EIO : -ECANCELED});
            }
            return false;
        }
        done.push_back({static_cast<std::uint32_t>(cqe->user_data), cqe->res});
        io_uring_cqe_seen(&ring->ring, cqe);
        ++seen;
    }
    // The kernel takes the queue in order: what it did not take never left.
    for (unsigned i = submitted; i < want; ++i) done.push_back({tags[i], -ECANCELED});
    return ok;
}

}  // namespace net::native
