// snakes-server as a program: started with several socket threads, its
// clients come and go, and SIGTERM stops it cleanly. Under the
// AddressSanitizer build the program is sanitized too, so a fault of the
// stop shows here as a failed exit.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/native/WebSocketTransport.h"
#include "tests/net/TestBed.h"

namespace net::test {
namespace {

class ServerProcess {
public:
    // `inChild` runs in the new process just before the program starts.
    explicit ServerProcess(std::vector<std::string> args, void (*inChild)() = nullptr) {
        if (std::find(args.begin(), args.end(), "--io-uring") == args.end()) {
            args.push_back("--io-uring");
            args.push_back(TestWritePathArgument());
        }
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            if (inChild) inChild();
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            static std::string bin = SNAKES_SERVER_BIN;
            argv.push_back(bin.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        log = out[0];
    }
    ~ServerProcess() {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (log >= 0) ::close(log);
    }

    // Reads the log until a line holds `text` (or the wait is over).
    bool WaitFor(const std::string& text, int waitMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (output.find(text) == std::string::npos) {
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{log, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return false;
            char buffer[4096];
            ssize_t n = ::read(log, buffer, sizeof buffer);
            if (n <= 0) return output.find(text) != std::string::npos;
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // The exit status once the process has ended within the wait; -1 if not.
    int WaitForExit(int waitMs) {
        for (int i = 0; i < waitMs / 10; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    pid_t pid = -1;
    std::string output;

private:
    int log = -1;
    bool exited = false;
};

#if defined(__x86_64__)
constexpr std::uint32_t NativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t NativeArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t NativeArch = 0;
#endif

// What a container's seccomp profile does to io_uring: its set-up call
// fails with EPERM, everything else is allowed.
void RefuseIoUring() {
    sock_filter rules[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof rules / sizeof rules[0]), rules};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(126);
}

// Where a seccomp filter refuses io_uring, the default (auto) writes with
// sendmsg, says why in its start-up line and serves its clients; asked for
// io_uring (on), it refuses to start and says why.
TEST(ServerProcess, WhereSeccompRefusesIoUringAutoWritesWithSendmsgAndOnRefusesToStart) {
    if (NativeArch == 0) GTEST_SKIP() << "no seccomp filter written for this architecture";
    ServerProcess automatic({"--port", "0", "--db", "", "--io-uring", "auto"}, RefuseIoUring);
    ASSERT_GT(automatic.pid, 0);
    ASSERT_TRUE(automatic.WaitFor("socket threads, writes with ")) << automatic.output;
    ASSERT_TRUE(automatic.WaitFor("\n", 1000));
    EXPECT_NE(automatic.output.find("writes with sendmsg (io_uring setup refused: Operation not permitted"),
              std::string::npos)
        << automatic.output;
    std::size_t at = automatic.output.find("listening on 127.0.0.1:") + 23;
    int port = std::atoi(automatic.output.c_str() + at);
    ASSERT_GT(port, 0);
    std::string url = "ws://127.0.0.1:" + std::to_string(port);
    RoomClient ann([url] { return std::make_unique<WebSocketTransport>(url); });
    Recorder annSaw;
    ann.AddListener(&annSaw);
    ann.SetUserId("ann");
    ASSERT_TRUE(ann.Connect("02"));
    for (int i = 0; i < 20000 && !annSaw.Has("ready"); ++i) {
        ann.Service();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(annSaw.Has("ready")) << "the service's welcome never came";
    ann.Disconnect();

    ServerProcess forced({"--port", "0", "--db", "", "--io-uring", "on"}, RefuseIoUring);
    ASSERT_GT(forced.pid, 0);
    EXPECT_EQ(forced.WaitForExit(10000), 1) << forced.output;
    forced.WaitFor("refused", 1000);
    EXPECT_NE(forced.output.find("io-uring on, but io_uring setup refused"), std::string::npos) << forced.output;
}

TEST(ServerProcess, SigtermAfterClientsOnSeveralThreadsLeftStopsCleanly) {
    ServerProcess server({"--port", "0", "--db", "", "--threads", "4", "--links-per-thread", "1"});
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.WaitFor("listening on 127.0.0.1:")) << server.output;
    ASSERT_TRUE(server.WaitFor("\n", 1000));
    EXPECT_NE(server.output.find("open-files limit"), std::string::npos) << server.output;
    std::size_t at = server.output.find("listening on 127.0.0.1:") + 23;
    int port = std::atoi(server.output.c_str() + at);
    ASSERT_GT(port, 0);

    std::string url = "ws://127.0.0.1:" + std::to_string(port);
    RoomClient ann([url] { return std::make_unique<WebSocketTransport>(url); });
    RoomClient bob([url] { return std::make_unique<WebSocketTransport>(url); });
    Recorder annSaw, bobSaw;
    ann.AddListener(&annSaw);
    bob.AddListener(&bobSaw);
    ann.SetUserId("ann");
    bob.SetUserId("bob");
    ASSERT_TRUE(ann.Connect("02"));
    ASSERT_TRUE(bob.Connect("02"));
    auto serve = [&](auto done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            ann.Service();
            bob.Service();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    };
    ASSERT_TRUE(serve([&] { return annSaw.Has("ready") && bobSaw.Has("ready"); }));
    ann.Disconnect();
    bob.Disconnect();
    ASSERT_TRUE(serve([&] { return !ann.IsConnected() && !bob.IsConnected(); }));
    ASSERT_TRUE(server.WaitFor("closed by the client"));
    ASSERT_EQ(::kill(server.pid, SIGTERM), 0);
    EXPECT_EQ(server.WaitForExit(20000), 0) << server.output;
    server.WaitFor("stopped", 1000);
    EXPECT_NE(server.output.find("shutting down: serverShutdown"), std::string::npos) << server.output;
    EXPECT_NE(server.output.find("stopped"), std::string::npos) << server.output;
}

// Started on fewer cores than the machine has (as under taskset or a
// container's cpuset), the default socket threads follow the cores the
// process may run on, not the machine's count.
TEST(ServerProcess, DefaultThreadsFollowTheCoresItMayRunOn) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 3) GTEST_SKIP() << "needs three cores to start the server on two of them";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    // The child inherits the mask of the thread that forks it: set on this
    // thread for the fork only.
    ASSERT_EQ(::sched_setaffinity(0, sizeof two, &two), 0);
    ServerProcess server({"--port", "0", "--db", ""});
    ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.WaitFor("socket threads")) << server.output;
    EXPECT_NE(server.output.find(", 2 socket threads"), std::string::npos) << server.output;

    ServerProcess chosen({"--port", "0", "--db", "", "--threads", "3"});
    ASSERT_TRUE(chosen.WaitFor("socket threads")) << chosen.output;
    EXPECT_NE(chosen.output.find(", 3 socket threads"), std::string::npos) << chosen.output;
}

}  // namespace
}  // namespace net::test
