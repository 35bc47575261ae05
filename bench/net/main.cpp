// snakes-net-load: the room service's load benchmark. It starts a server
// (snakes-server, or the Colyseus relay peer under Node.js), spreads rooms
// of 4 clients over worker processes (the open-files limit is per process),
// plays the game's turn pattern with a 10 Hz state exchange per token, and
// reports relayed messages per second, relay latency percentiles, server
// memory per room and server CPU time read from /proc.
//
//   snakes-net-load [--rooms 10,100,1000] [--seconds 10] [--peers snakes,colyseus]
//                   [--idle-connections 10000] [--server-bin PATH] [--colyseus-dir DIR]
//   snakes-net-load worker ...   (started by the above)
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoadWorker.h"

namespace {

using bench::Histogram;
using bench::LoadWorker;

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A child process with its standard input and output on pipes.
struct Child {
    pid_t pid = -1;
    FILE* in = nullptr;  // the child's stdin
    FILE* out = nullptr;  // the child's stdout
};

Child Spawn(const std::vector<std::string>& args, const std::string& workdir = "", bool pipes = true) {
    int toChild[2], fromChild[2];
    if (pipes && (pipe(toChild) != 0 || pipe(fromChild) != 0)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (pipes) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[1]);
            close(fromChild[0]);
        } else {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    Child c;
    c.pid = pid;
    if (pipes) {
        close(toChild[0]);
        close(fromChild[1]);
        c.in = fdopen(toChild[1], "w");
        c.out = fdopen(fromChild[0], "r");
    }
    return c;
}

std::string ReadLine(FILE* f) {
    std::string line;
    int ch;
    while ((ch = fgetc(f)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    return line;
}

// CPU seconds (user + system) of a process, all its threads.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double RssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

bool PortOpen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

void StopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::vector<int> ParseList(const std::string& text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
    return out;
}

struct Options {
    std::vector<int> rooms = {10, 100, 1000};
    std::vector<std::string> peers = {"snakes", "colyseus"};
    double seconds = 10;
    double warmup = 2;
    int idleConnections = 10000;
    // Each load process must stay far from a full core: a busy one queues
    // what it reads, and that wait would be counted as the server's latency.
    int roomsPerWorker = 50;
    std::string serverBin;
    std::string colyseusDir;
    int serverThreads = -1;  // -1: the server's default
};

struct RunResult {
    std::string peer;
    int rooms = 0;
    bool ok = false;
    double deliveredPerSecond = 0, sentPerSecond = 0;
    double p50 = 0, p99 = 0;  // ms
    double cpuSeconds = 0, memoryPerRoomKiB = 0, rssMiB = 0;
    std::uint64_t errors = 0;
    double delivered = 0;
    double busiestWorker = 0;  // share of one core used by the busiest load process
    double DeliveredPerCpuSecond() const { return cpuSeconds > 0 ? delivered / cpuSeconds : 0; }
};

// Starts the server under test; returns its pid or -1.
pid_t StartServer(const Options& o, const std::string& peer, int port, bool idle) {
    Child c;
    if (peer == "snakes") {
        std::vector<std::string> args = {o.serverBin, "--port", std::to_string(port), "--quiet", "--db", "",
                                         "--max-connections", "19000", "--max-rooms", "10000",
                                         // Every load process is on loopback: one address for all.
                                         "--max-rooms-per-address", "10000", "--connection-rate-per-address", "100000",
                                         "--connection-burst-per-address", "100000", "--max-pending-per-address", "100000"};
        // The connection-count run asks what one core holds: one socket thread.
        int threads = o.serverThreads >= 0 ? o.serverThreads : idle ? 1 : -1;
        if (threads >= 0) {
            args.push_back("--threads");
            args.push_back(std::to_string(threads));
        }
        c = Spawn(args, "", false);
    } else {
        c = Spawn({"node", "server.js", std::to_string(port)}, o.colyseusDir, false);
    }
    for (int i = 0; i < 200; ++i) {
        if (PortOpen(port)) return c.pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    StopChild(c.pid);
    return -1;
}

RunResult RunOne(const Options& o, const std::string& peer, int rooms, bool idle, const std::string& self) {
    RunResult r;
    r.peer = peer;
    r.rooms = rooms;
    int port = FreePort();
    pid_t server = StartServer(o, peer, port, idle);
    if (server < 0) {
        std::cerr << "cannot start the " << peer << " server\n";
        return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double rssBefore = RssMiB(server);
    int perWorker = idle ? 625 : o.roomsPerWorker;
    std::vector<Child> workers;
    for (int first = 0; first < rooms; first += perWorker) {
        int count = std::min(perWorker, rooms - first);
        workers.push_back(Spawn({self, "worker", peer, std::to_string(port), std::to_string(first), std::to_string(count),
                                 idle ? "idle" : "play", "w" + std::to_string(first)}));
    }
    bool allReady = true;
    for (auto& w : workers) {
        std::string line = ReadLine(w.out);
        if (line.rfind("READY", 0) != 0) {
            std::cerr << peer << " worker not ready: " << line << "\n";
            allReady = false;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double rssAfter = RssMiB(server);
    std::int64_t start = LoadWorker::NowMicros() + 200000;
    std::int64_t from = start + static_cast<std::int64_t>(o.warmup * 1e6);
    std::int64_t to = from + static_cast<std::int64_t>(o.seconds * 1e6);
    for (auto& w : workers) {
        fprintf(w.in, "GO %lld %lld %lld\n", static_cast<long long>(start), static_cast<long long>(from), static_cast<long long>(to));
        fflush(w.in);
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(from)));
    double cpuFrom = CpuSeconds(server);
    std::vector<double> workerFrom;
    for (auto& w : workers) workerFrom.push_back(CpuSeconds(w.pid));
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(to)));
    double cpuTo = CpuSeconds(server);
    for (std::size_t i = 0; i < workers.size(); ++i)
        r.busiestWorker = std::max(r.busiestWorker, (CpuSeconds(workers[i].pid) - workerFrom[i]) / o.seconds);
    r.rssMiB = RssMiB(server);
    Histogram latency;
    std::uint64_t sent = 0, delivered = 0;
    for (auto& w : workers) {
        std::string line = ReadLine(w.out);
        std::istringstream in(line);
        std::string word, buckets;
        std::uint64_t s = 0, d = 0, e = 0;
        in >> word >> s >> d >> e >> buckets;
        if (word != "RESULT") {
            std::cerr << peer << " worker gave no result: " << line << "\n";
            allReady = false;
            continue;
        }
        sent += s;
        delivered += d;
        r.errors += e;
        Histogram h;
        h.Parse(buckets);
        latency.Merge(h);
        fclose(w.in);
        fclose(w.out);
        waitpid(w.pid, nullptr, 0);
    }
    StopChild(server);
    r.ok = allReady;
    r.cpuSeconds = cpuTo - cpuFrom;
    r.delivered = static_cast<double>(delivered);
    r.deliveredPerSecond = static_cast<double>(delivered) / o.seconds;
    r.sentPerSecond = static_cast<double>(sent) / o.seconds;
    r.p50 = latency.Percentile(0.50) / 1000.0;
    r.p99 = latency.Percentile(0.99) / 1000.0;
    r.memoryPerRoomKiB = (rssAfter - rssBefore) * 1024.0 / rooms;
    return r;
}

int Worker(int argc, char** argv) {
    if (argc < 8) return 2;
    RaiseFileLimit();
    LoadWorker::Config config;
    config.peer = std::string(argv[2]) == "colyseus" ? LoadWorker::Peer::Colyseus : LoadWorker::Peer::Snakes;
    config.port = std::atoi(argv[3]);
    config.firstRoom = std::atoi(argv[4]);
    config.rooms = std::atoi(argv[5]);
    config.idle = std::string(argv[6]) == "idle";
    config.tag = argv[7];
    LoadWorker worker(config);
    bool ready = worker.Setup(120);
    const auto& partial = worker.Progress();
    if (!ready) {
        std::printf("FAILED ready %d of %d, %llu errors\n", partial.ready, partial.clients,
                    static_cast<unsigned long long>(partial.errors));
        std::fflush(stdout);
        return 1;
    }
    std::printf("READY %d\n", partial.clients);
    std::fflush(stdout);
    std::string line = ReadLine(stdin);
    long long start = 0, from = 0, to = 0;
    if (std::sscanf(line.c_str(), "GO %lld %lld %lld", &start, &from, &to) != 3) return 1;
    worker.Run(start, from, to);
    auto result = worker.TakeResult();
    std::printf("RESULT %llu %llu %llu %s\n", static_cast<unsigned long long>(result.sent),
                static_cast<unsigned long long>(result.delivered), static_cast<unsigned long long>(result.errors),
                result.latency.Serialize().c_str());
    std::fflush(stdout);
    // The links close with the process.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::string(argv[1]) == "worker") return Worker(argc, argv);
    RaiseFileLimit();
    namespace fs = std::filesystem;
    Options o;
    fs::path self = fs::canonical("/proc/self/exe");
    o.serverBin = (self.parent_path().parent_path().parent_path() / "app" / "server" / "snakes-server").string();
    o.colyseusDir = (fs::path(SNAKES_BENCH_SOURCE_DIR) / "colyseus").string();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--rooms") o.rooms = ParseList(next());
        else if (a == "--seconds") o.seconds = std::stod(next());
        else if (a == "--warmup") o.warmup = std::stod(next());
        else if (a == "--peers") {
            o.peers.clear();
            std::stringstream in(next());
            std::string p;
            while (std::getline(in, p, ',')) o.peers.push_back(p);
        } else if (a == "--idle-connections") o.idleConnections = std::stoi(next());
        else if (a == "--server-bin") o.serverBin = next();
        else if (a == "--server-threads") o.serverThreads = std::stoi(next());
        else if (a == "--rooms-per-worker") o.roomsPerWorker = std::stoi(next());
        else if (a == "--colyseus-dir") o.colyseusDir = next();
        else if (a == "--help") {
            std::printf("usage: snakes-net-load [--rooms 10,100,1000] [--seconds 10] [--warmup 2] [--peers snakes,colyseus]\n"
                        "                       [--idle-connections 10000] [--server-bin PATH] [--server-threads N]\n"
                        "                       [--rooms-per-worker 50] [--colyseus-dir DIR]\n");
            return 0;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    for (const auto& peer : o.peers) {
        if (peer != "colyseus") continue;
        if (!fs::exists(fs::path(o.colyseusDir) / "node_modules" / "@colyseus" / "core")) {
            std::cerr << "installing the Colyseus peer (npm ci) in " << o.colyseusDir << "\n";
            std::string cmd = "cd '" + o.colyseusDir + "' && (npm ci --no-audit --no-fund || npm install --no-audit --no-fund) >&2";
            if (std::system(cmd.c_str()) != 0) {
                std::cerr << "npm failed: the Colyseus peer is left out\n";
                o.peers.erase(std::remove(o.peers.begin(), o.peers.end(), "colyseus"), o.peers.end());
            }
            break;
        }
    }

    std::vector<RunResult> results;
    std::printf("%-9s %6s %8s %12s %12s %9s %9s %9s %12s %12s %7s %8s\n", "server", "rooms", "clients", "sent/s", "relayed/s",
                "p50 ms", "p99 ms", "cpu s", "relayed/cpu-s", "KiB/room", "errors", "load %");
    for (int rooms : o.rooms) {
        for (const auto& peer : o.peers) {
            RunResult r = RunOne(o, peer, rooms, false, self.string());
            results.push_back(r);
            std::printf("%-9s %6d %8d %12.0f %12.0f %9.3f %9.3f %9.2f %12.0f %12.1f %7llu %8.0f%s%s\n", peer.c_str(), rooms,
                        rooms * 4, r.sentPerSecond, r.deliveredPerSecond, r.p50, r.p99, r.cpuSeconds, r.DeliveredPerCpuSecond(),
                        r.memoryPerRoomKiB, static_cast<unsigned long long>(r.errors), 100.0 * r.busiestWorker,
                        r.ok ? "" : "  (incomplete)",
                        r.busiestWorker > 0.5 ? "  (a load process was over half a core: latency is partly its own)" : "");
            std::fflush(stdout);
        }
        const RunResult* mine = nullptr;
        const RunResult* peer = nullptr;
        for (const auto& r : results)
            if (r.rooms == rooms) (r.peer == "snakes" ? mine : peer) = &r;
        if (mine && peer && peer->DeliveredPerCpuSecond() > 0)
            std::printf("  R=%d: relayed messages per CPU second, snakes-server / Colyseus = %.2f\n", rooms,
                        mine->DeliveredPerCpuSecond() / peer->DeliveredPerCpuSecond());
    }
    if (o.idleConnections > 0) {
        int rooms = o.idleConnections / 4;
        for (const auto& peer : o.peers) {
            RunResult r = RunOne(o, peer, rooms, true, self.string());
            std::printf("idle connections, %s: %d connected (%s), server CPU %.1f%% of one core, %.1f MiB resident (%.1f KiB per connection)\n",
                        peer.c_str(), rooms * 4, r.ok ? "all in rooms" : "incomplete", 100.0 * r.cpuSeconds / o.seconds,
                        r.rssMiB, r.memoryPerRoomKiB / 4.0);
        }
    }
    return 0;
}
