// snakes-server as a program: started with several socket threads, its
// clients come and go, and SIGTERM stops it cleanly. Under the
// AddressSanitizer build the program is sanitized too, so a fault of the
// stop shows here as a failed exit.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
    explicit ServerProcess(std::vector<std::string> args) {
        args.push_back("--io-uring");
        args.push_back(TestWritePathArgument());
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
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
