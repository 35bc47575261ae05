// snakes-net-load: the room service's load benchmark. It starts a server
// (snakes-server, or the Colyseus relay peer under Node.js), spreads rooms
// of 4 clients over worker processes (the open-files limit is per process),
// plays the game's turn pattern with a 10 Hz state exchange per token, and
// reports relayed messages per second, relay latency percentiles, server
// memory per room and server CPU time read from /proc.
//
// Each server compared and the load processes run on cores of their own
// (printed at the start), the servers take turns in one run, and a run
// where a server or a load process is saturated is flagged and left out of
// the comparison: its messages per CPU-second would measure queueing, not
// the server's cost.
//
//   snakes-net-load [--rooms 10,100,1000] [--state-hz 10] [--seconds N] [--peers snakes,colyseus]
//                   [--repeat N] [--server-cores N] [--idle-connections N] ...
//   snakes-net-load worker ...   (started by the above)
// (--help lists every option with its default, from the table in Table()).
#include <fcntl.h>
#include <sched.h>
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
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoadWorker.h"
#include "cmdline/OptionTable.h"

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

// The cores this process may run on, in order.
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

std::string CpuList(const std::vector<int>& cpus) {
    std::string out;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(cpus[i]);
        if (j > i) out += "-" + std::to_string(cpus[j]);
        i = j + 1;
    }
    return out;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", one, five, fifteen);
    return text;
}

// The children alive (servers and load processes), so that a benchmark
// stopped with Ctrl-C or a TERM does not leave a server running.
constexpr int MaxChildren = 256;
volatile sig_atomic_t childCount = 0;
pid_t children[MaxChildren];

void Track(pid_t pid) {
    for (int i = 0; i < childCount; ++i)
        if (children[i] == 0) {
            children[i] = pid;
            return;
        }
    if (childCount < MaxChildren) {
        children[childCount] = pid;
        childCount = childCount + 1;
    }
}

void Untrack(pid_t pid) {
    for (int i = 0; i < childCount; ++i)
        if (children[i] == pid) children[i] = 0;
}

void StopChildrenAndExit(int signalNumber) {
    for (int i = 0; i < childCount; ++i)
        if (children[i] > 0) kill(children[i], SIGTERM);
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// `cpus` empty: the child keeps this process's affinity.
Child Spawn(const std::vector<std::string>& args, const std::string& workdir = "", bool pipes = true,
            const std::vector<int>& cpus = {}) {
    int toChild[2], fromChild[2];
    if (pipes && (pipe(toChild) != 0 || pipe(fromChild) != 0)) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (!cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int c : cpus) CPU_SET(c, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
        }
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
    if (pid > 0) Track(pid);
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

// How long the threads of a process ran, and waited for a CPU while ready
// to run (the kernel's schedstat), in seconds, summed over its threads.
struct SchedTimes {
    double run = 0, wait = 0, slices = 0;
};
SchedTimes ReadSched(pid_t pid) {
    SchedTimes t;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0, wait = 0, slices = 0;
        if (in >> run >> wait >> slices) {
            t.run += run / 1e9;
            t.wait += wait / 1e9;
            t.slices += slices;
        }
    }
    return t;
}
// The mean wait for a CPU each time a thread of the process became ready
// to run over a window, in microseconds: on a core of its own a wake-up
// takes a few; behind other work, milliseconds.
double WaitPerWake(const SchedTimes& from, const SchedTimes& to) {
    double slices = to.slices - from.slices;
    return slices > 0 ? 1e6 * (to.wait - from.wait) / slices : 0;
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
    Untrack(pid);
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

struct Options {
    std::vector<int> rooms = {10, 100, 1000};
    // "snakes", "colyseus", or "snakes@PATH": snakes-server built elsewhere
    // (e.g. before a change), compared in the same run; "+NAME=VALUE" after
    // either gives that server a setting (snakes+io-uring=off).
    std::vector<std::string> peers = {"snakes", "colyseus"};
    int repeat = 3;  // rounds of every peer at every room count, interleaved
    int serverCores = 4;  // cores of each server compared (its own ones)
    std::map<std::string, std::vector<int>> peerCpus;
    std::vector<int> loadCpus;
    // Each token's state messages a second: 10 is the game's pattern;
    // lower rates find the highest load every server compared carries.
    std::vector<double> stateHz = {10};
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
    // Mean wait for a CPU per wake-up, µs: the server's threads, and the
    // load process that waited most.
    double serverWait = 0, loadWait = 0;
    double DeliveredPerCpuSecond() const { return cpuSeconds > 0 ? delivered / cpuSeconds : 0; }
    // Every message goes to the three other members of its room; a server
    // that falls behind delivers fewer, or later.
    bool ServerSaturated() const { return p50 > 5.0 || deliveredPerSecond < 0.97 * 3 * sentPerSecond; }
    bool LoadSaturated() const { return busiestWorker > 0.5; }
    // Other work ran on the cores given to the server or the load: what
    // was measured is then partly a wait for the CPU. Waking a thread on an
    // idle core of this virtual machine takes 10 to 50 µs (the core may
    // have to be woken first); a mean of 200 µs means the core was busy
    // with something else (compilers of other builds held them for
    // milliseconds at a time).
    bool CoresTaken() const { return serverWait > MaxWaitPerWake || loadWait > MaxWaitPerWake; }
    static constexpr double MaxWaitPerWake = 200;
    // A figure that measures the server, not a queue in front of it.
    bool Valid() const { return ok && errors == 0 && !ServerSaturated() && !LoadSaturated() && !CoresTaken(); }
};

bool IsSnakes(const std::string& peer) { return peer.rfind("snakes", 0) == 0; }

// snakes[@PATH][+NAME=VALUE]..., or colyseus.
bool IsPeer(const std::string& peer) {
    if (peer == "colyseus") return true;
    if (!IsSnakes(peer)) return false;
    std::string build = peer.substr(0, peer.find('+'));
    return build == "snakes" || (build.rfind("snakes@", 0) == 0 && build.size() > 7);
}

cmdline::OptionTable Table(Options& o) {
    cmdline::OptionTable t;
    t.Custom(
        "rooms", "10,100,1000", "room counts to run, each in turn", "room counts from 1 to 100000, comma-separated",
        [&o](const std::string& text, std::string&) {
            std::vector<std::string> items;
            std::size_t start = 0;
            for (std::size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
                items.push_back(text.substr(start, comma - start));
            items.push_back(text.substr(start));
            std::vector<int> rooms;
            for (const std::string& item : items) {
                std::int64_t n = 0;
                if (!cmdline::ParseWhole(item, 1, 100000, n)) return false;
                rooms.push_back(static_cast<int>(n));
            }
            o.rooms = rooms;
            return true;
        },
        [&o] {
            std::string out;
            for (int n : o.rooms) out += (out.empty() ? "" : ",") + std::to_string(n);
            return out;
        });
    t.Custom(
        "state-hz", "10",
        "state messages a second per token (the game sends 10); several: each in turn, the servers compared at "
        "the highest all carried",
        "rates from 0.1 to 1000, comma-separated",
        [&o](const std::string& text, std::string&) {
            std::vector<double> rates;
            std::size_t start = 0;
            for (;;) {
                std::size_t comma = text.find(',', start);
                double hz = 0;
                if (!cmdline::ParseNumber(text.substr(start, comma - start), 0.1, 1000, hz)) return false;
                rates.push_back(hz);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            o.stateHz = rates;
            return true;
        },
        [&o] {
            std::string out;
            for (double hz : o.stateHz) out += (out.empty() ? "" : ",") + cmdline::ShowNumber(hz);
            return out;
        });
    t.Number("seconds", "N", "seconds measured in each run", o.seconds, 0.5, 3600);
    t.Number("warmup", "N", "seconds of load before the measuring starts", o.warmup, 0, 600);
    t.List("peers", "snakes,colyseus",
           "servers compared: snakes, colyseus, snakes@PATH (another snakes-server build, e.g. before a change); "
           "+NAME=VALUE after a snakes one gives it a setting (snakes+io-uring=off)",
           o.peers);
    t.Whole("repeat", "N", "rounds of every server at every room count, interleaved", o.repeat, 1, 1000);
    t.Whole("server-cores", "N", "cores of each server compared, its own; the load processes get the rest",
            o.serverCores, 1, 1024);
    t.Whole("idle-connections", "N", "connections of the idle run (0: none)", o.idleConnections, 0, 10000000);
    t.Text("server-bin", "PATH", "the snakes-server to run", o.serverBin, "a path");
    t.Whole("server-threads", "N", "socket threads of snakes-server", o.serverThreads, 0, 64)
        .Shows("its own choice (one for the idle run)");
    t.Whole("rooms-per-worker", "N", "rooms of each load process", o.roomsPerWorker, 1, 10000);
    t.Text("colyseus-dir", "DIR", "the Colyseus peer's folder", o.colyseusDir, "a folder");
    return t;
}

// How a peer is named in the tables: "snakes@PATH" by its place in --peers.
std::string Label(const std::vector<std::string>& peers, const std::string& peer) {
    if (!IsSnakes(peer) || peer == "snakes") return peer;
    auto at = std::find(peers.begin(), peers.end(), peer);
    return "snakes@" + std::to_string(at - peers.begin() + 1);
}

// Starts the server under test; returns its pid or -1.
pid_t StartServer(const Options& o, const std::string& peer, int port, bool idle) {
    Child c;
    const std::vector<int>& cpus = o.peerCpus.at(peer);
    if (IsSnakes(peer)) {
        // snakes[@PATH][+NAME=VALUE]...: another build, and settings of its own.
        std::string spec = peer.substr(6);
        std::vector<std::string> extra;
        for (std::size_t plus; (plus = spec.rfind('+')) != std::string::npos; spec.erase(plus))
            extra.insert(extra.begin(), "--" + spec.substr(plus + 1));
        std::string bin = !spec.empty() && spec[0] == '@' ? spec.substr(1) : o.serverBin;
        std::vector<std::string> args = {bin, "--port", std::to_string(port), "--quiet", "--db", "",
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
        args.insert(args.end(), extra.begin(), extra.end());
        c = Spawn(args, "", false, cpus);
    } else {
        c = Spawn({"node", "server.js", std::to_string(port)}, o.colyseusDir, false, cpus);
    }
    for (int i = 0; i < 200; ++i) {
        if (PortOpen(port)) return c.pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    StopChild(c.pid);
    return -1;
}

RunResult RunOne(const Options& o, const std::string& peer, int rooms, double stateHz, bool idle, const std::string& self) {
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
        // One core per load process, in turn over the load cores.
        int cpu = o.loadCpus[workers.size() % o.loadCpus.size()];
        workers.push_back(Spawn({self, "worker", IsSnakes(peer) ? "snakes" : peer, std::to_string(port), std::to_string(first),
                                 std::to_string(count), idle ? "idle" : "play", "w" + std::to_string(first),
                                 std::to_string(stateHz)},
                                "", true, {cpu}));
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
    SchedTimes serverFrom = ReadSched(server);
    std::vector<double> workerFrom;
    std::vector<SchedTimes> workerSchedFrom;
    for (auto& w : workers) {
        workerFrom.push_back(CpuSeconds(w.pid));
        workerSchedFrom.push_back(ReadSched(w.pid));
    }
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(to)));
    double cpuTo = CpuSeconds(server);
    r.serverWait = WaitPerWake(serverFrom, ReadSched(server));
    for (std::size_t i = 0; i < workers.size(); ++i) {
        r.busiestWorker = std::max(r.busiestWorker, (CpuSeconds(workers[i].pid) - workerFrom[i]) / o.seconds);
        r.loadWait = std::max(r.loadWait, WaitPerWake(workerSchedFrom[i], ReadSched(workers[i].pid)));
    }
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
        Untrack(w.pid);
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

// `worker PEER PORT FIRST-ROOM ROOMS idle|play TAG STATE-HZ`, as RunOne starts it.
int Worker(int argc, char** argv) {
    std::int64_t port = 0, first = 0, rooms = 0;
    double stateHz = 0;
    const std::string peer = argc == 9 ? argv[2] : "", mode = argc == 9 ? argv[6] : "";
    if (argc != 9 || (peer != "snakes" && peer != "colyseus") || !cmdline::ParseWhole(argv[3], 1, 65535, port) ||
        !cmdline::ParseWhole(argv[4], 0, 10000000, first) || !cmdline::ParseWhole(argv[5], 1, 10000000, rooms) ||
        (mode != "idle" && mode != "play") || !cmdline::ParseNumber(argv[8], 0.1, 1000, stateHz)) {
        std::fprintf(stderr, "usage: snakes-net-load worker snakes|colyseus PORT FIRST-ROOM ROOMS idle|play TAG STATE-HZ\n");
        return 2;
    }
    RaiseFileLimit();
    LoadWorker::Config config;
    config.peer = peer == "colyseus" ? LoadWorker::Peer::Colyseus : LoadWorker::Peer::Snakes;
    config.port = static_cast<int>(port);
    config.firstRoom = static_cast<int>(first);
    config.rooms = static_cast<int>(rooms);
    config.idle = mode == "idle";
    config.tag = argv[7];
    config.stateHz = stateHz;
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
    signal(SIGINT, StopChildrenAndExit);
    signal(SIGTERM, StopChildrenAndExit);
    if (argc > 1 && std::string(argv[1]) == "worker") return Worker(argc, argv);
    RaiseFileLimit();
    namespace fs = std::filesystem;
    Options o;
    fs::path self = fs::canonical("/proc/self/exe");
    o.serverBin = (self.parent_path().parent_path().parent_path() / "app" / "server" / "snakes-server").string();
    o.colyseusDir = (fs::path(SNAKES_BENCH_SOURCE_DIR) / "colyseus").string();
    {
        cmdline::OptionTable table = Table(o);
        cmdline::OptionTable::Result parsed = table.Parse(argc, argv);
        for (const std::string& peer : o.peers)
            if (parsed && !IsPeer(peer))
                parsed = {false, false, "--peers: no such server '" + peer + "' (snakes, colyseus or snakes@PATH, each snakes one +NAME=VALUE)"};
        if (parsed && o.peers.empty()) parsed = {false, false, "--peers needs at least one server"};
        if (!parsed) {
            std::fprintf(stderr, "snakes-net-load: %s (see --help)\n", parsed.error.c_str());
            return 2;
        }
        if (parsed.help) {  // nothing was applied: the table shows the defaults
            std::printf("usage: %s\n       snakes-net-load worker ...   (started by the above)\n\n%s",
                        table.Synopsis("snakes-net-load", "", 7).c_str(), table.OptionsHelp().c_str());
            return 0;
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

    // Cores: a block of its own for each server compared, the rest for the
    // load processes, so that none takes CPU from another.
    std::vector<int> cpus = AllowedCpus();
    int blocks = static_cast<int>(o.peers.size());
    if (static_cast<int>(cpus.size()) < blocks * o.serverCores + 2) {
        std::fprintf(stderr, "%zu cores allowed: too few for %d servers of %d cores and the load; lower --server-cores\n",
                     cpus.size(), blocks, o.serverCores);
        return 2;
    }
    for (int b = 0; b < blocks; ++b)
        o.peerCpus[o.peers[b]] = std::vector<int>(cpus.begin() + b * o.serverCores, cpus.begin() + (b + 1) * o.serverCores);
    o.loadCpus.assign(cpus.begin() + blocks * o.serverCores, cpus.end());
    std::printf("cores:");
    for (const auto& peer : o.peers) std::printf(" %s %s;", Label(o.peers, peer).c_str(), CpuList(o.peerCpus[peer]).c_str());
    std::printf(" load processes %s (one core each, in turn)\n", CpuList(o.loadCpus).c_str());
    for (const auto& peer : o.peers)
        if (Label(o.peers, peer) != peer) std::printf("%s is %s\n", Label(o.peers, peer).c_str(), peer.c_str());
    std::printf("load average at start: %s\n", LoadAverage().c_str());
    std::printf("flags: S = server saturated (p50 over 5 ms, or under 97%% of the messages relayed), "
                "L = a load process over half a core, C = other work took the cores (the server's threads or a load "
                "process waited for a CPU over 200 us a wake-up on average: wait us, lwait us); a flagged run's "
                "per-CPU figure is no result\n");

    auto header = [] {
        std::printf("%-9s %6s %5s %5s %8s %10s %10s %8s %8s %7s %13s %9s %6s %6s %7s %8s %s\n", "server", "rooms", "Hz", "round",
                    "clients", "sent/s", "relayed/s", "p50 ms", "p99 ms", "cpu s", "relayed/cpu-s", "KiB/room", "errors",
                    "load %", "wait us", "lwait us", "flags");
    };
    auto Median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::sort(v.begin(), v.end());
        std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    auto Spread = [&](const std::vector<double>& v, const char* format) {
        if (v.empty()) return std::string("none valid");
        char text[160];
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        std::string f = std::string("median ") + format + " (" + format + " to " + format + ", %zu valid)";
        std::snprintf(text, sizeof text, f.c_str(), Median(v), *lo, *hi, v.size());
        return std::string(text);
    };
    header();
    for (int rooms : o.rooms) {
        // Per state rate: whether every peer relayed everything in every
        // round, and the ratios of the rounds valid for both.
        struct AtRate {
            double hz = 0, sentPerSecond = 0;
            bool allCarried = true;
            std::map<std::string, std::vector<double>> ratios;
        };
        std::vector<AtRate> rates;
        for (double hz : o.stateHz) {
            AtRate at;
            at.hz = hz;
            std::map<std::string, std::vector<RunResult>> runs;
            auto& ratios = at.ratios;  // per peer other than the first, against the first
            for (int round = 1; round <= o.repeat; ++round) {
                std::map<std::string, RunResult> thisRound;
                for (const auto& peer : o.peers) {
                    RunResult r = RunOne(o, peer, rooms, hz, false, self.string());
                    std::string flags = std::string(r.ok ? "" : "incomplete ") + (r.errors ? "errors " : "") +
                                        (r.ServerSaturated() ? "S " : "") + (r.LoadSaturated() ? "L " : "") +
                                        (r.CoresTaken() ? "C" : "");
                    char perCpu[32];
                    if (r.Valid()) std::snprintf(perCpu, sizeof perCpu, "%.0f", r.DeliveredPerCpuSecond());
                    else std::snprintf(perCpu, sizeof perCpu, "-");
                    std::string name = Label(o.peers, peer);
                    std::printf("%-9s %6d %5g %5d %8d %10.0f %10.0f %8.3f %8.3f %7.2f %13s %9.1f %6llu %6.0f %7.0f %8.0f %s\n",
                                name.c_str(), rooms, hz, round, rooms * 4, r.sentPerSecond, r.deliveredPerSecond, r.p50, r.p99,
                                r.cpuSeconds, perCpu, r.memoryPerRoomKiB, static_cast<unsigned long long>(r.errors),
                                100.0 * r.busiestWorker, r.serverWait, r.loadWait, flags.c_str());
                    std::fflush(stdout);
                    runs[peer].push_back(r);
                    thisRound[peer] = r;
                    if (!r.ok || r.errors || r.ServerSaturated()) at.allCarried = false;
                    at.sentPerSecond = std::max(at.sentPerSecond, r.sentPerSecond);
                }
                // At equal offered load (the same pattern, checked by what was
                // sent) and with both unsaturated, or not at all.
                const RunResult& first = thisRound[o.peers[0]];
                for (std::size_t i = 1; i < o.peers.size(); ++i) {
                    const RunResult& other = thisRound[o.peers[i]];
                    bool equalLoad = std::abs(first.sentPerSecond - other.sentPerSecond) <= 0.02 * first.sentPerSecond;
                    if (first.Valid() && other.Valid() && equalLoad && other.DeliveredPerCpuSecond() > 0)
                        ratios[o.peers[i]].push_back(first.DeliveredPerCpuSecond() / other.DeliveredPerCpuSecond());
                }
                std::printf("  load average after round %d: %s\n", round, LoadAverage().c_str());
            }
            std::printf("summary at %d rooms, %g state messages a second per token, over %d rounds:\n", rooms, hz, o.repeat);
            for (const auto& peer : o.peers) {
                std::vector<double> perCpu, p50, p99;
                for (const auto& r : runs[peer])
                    if (r.Valid()) {
                        perCpu.push_back(r.DeliveredPerCpuSecond());
                        p50.push_back(r.p50);
                        p99.push_back(r.p99);
                    }
                std::printf("  %s: relayed per CPU-second %s; p50 ms %s; p99 ms %s\n", Label(o.peers, peer).c_str(),
                            Spread(perCpu, "%.0f").c_str(), Spread(p50, "%.2f").c_str(), Spread(p99, "%.2f").c_str());
            }
            for (std::size_t i = 1; i < o.peers.size(); ++i)
                std::printf("  %s / %s, relayed per CPU-second, rounds where both were unflagged: %s\n",
                            Label(o.peers, o.peers[0]).c_str(), Label(o.peers, o.peers[i]).c_str(),
                            Spread(ratios[o.peers[i]], "%.2f").c_str());
            std::fflush(stdout);
            rates.push_back(std::move(at));
        }
        if (rates.size() > 1 && o.peers.size() > 1) {
            // The comparison at the highest load that every server carried
            // in every round: beyond it one of them queues, and its figure
            // would count the queue.
            const AtRate* best = nullptr;
            for (const auto& at : rates)
                if (at.allCarried && (!best || at.hz > best->hz)) best = &at;
            if (!best) {
                std::printf("at %d rooms no state rate tried was carried by every server in every round\n", rooms);
            } else {
                std::printf("at %d rooms the highest load every server carried unsaturated in every round: %g state "
                            "messages a second per token (%.0f sent/s)\n", rooms, best->hz, best->sentPerSecond);
                for (std::size_t i = 1; i < o.peers.size(); ++i) {
                    auto it = best->ratios.find(o.peers[i]);
                    std::printf("  %s / %s there, relayed per CPU-second: %s\n", Label(o.peers, o.peers[0]).c_str(),
                                Label(o.peers, o.peers[i]).c_str(),
                                Spread(it == best->ratios.end() ? std::vector<double>{} : it->second, "%.2f").c_str());
                }
            }
        }
    }
    if (o.idleConnections > 0) {
        int rooms = o.idleConnections / 4;
        for (const auto& peer : o.peers) {
            RunResult r = RunOne(o, peer, rooms, 10, true, self.string());
            std::printf("idle connections, %s (cores %s): %d connected (%s), server CPU %.1f%% of one core, %.1f MiB resident (%.1f KiB per connection)\n",
                        Label(o.peers, peer).c_str(), CpuList(o.peerCpus[peer]).c_str(), rooms * 4, r.ok ? "all in rooms" : "incomplete", 100.0 * r.cpuSeconds / o.seconds,
                        r.rssMiB, r.memoryPerRoomKiB / 4.0);
        }
    }
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
