// What one write to a loopback TCP link costs the writing thread, by the
// two ways the socket threads write: a sendmsg per link, or every link's
// write of a round in one io_uring submission (net/native/UringWriter, the
// server's own writer). Each round writes one 150-byte frame to each of 200
// links, as a socket thread does at high load; the receivers are drained
// between rounds, outside the timing. The CPU time counts the kernel's work
// in the writing thread, which on loopback includes the receiver's TCP
// receive and its wake-up. Run it pinned to one core:
//   taskset -c 5 build/bench/net/snakes_net_write_bench
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/native/UringWriter.h"

namespace {

constexpr int Links = 200;
constexpr std::size_t FrameBytes = 150;

struct LoopbackLinks {
    LoopbackLinks() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, Links);
        socklen_t length = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
        for (int i = 0; i < Links; ++i) {
            int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            int server = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
            int one = 1;
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            clients.push_back(client);
            servers.push_back(server);
        }
        ::close(listener);
    }
    ~LoopbackLinks() {
        for (int fd : clients) ::close(fd);
        for (int fd : servers) ::close(fd);
    }
    void Drain() {
        char buffer[65536];
        for (int fd : clients)
            while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
            }
    }
    std::vector<int> clients, servers;
};

void Finish(benchmark::State& state, std::int64_t written) {
    state.SetItemsProcessed(state.iterations() * Links);
    if (written != state.iterations() * Links * static_cast<std::int64_t>(FrameBytes))
        state.SkipWithError("a write came out short");
}

void BM_WritePerLinkWithSendmsg(benchmark::State& state) {
    LoopbackLinks links;
    std::string frame(FrameBytes, 'x');
    std::int64_t written = 0;
    for (auto _ : state) {
        for (int fd : links.servers) {
            iovec iov{frame.data(), frame.size()};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) written += n;
        }
        state.PauseTiming();
        links.Drain();
        state.ResumeTiming();
    }
    Finish(state, written);
}
BENCHMARK(BM_WritePerLinkWithSendmsg);

void BM_WriteEveryLinkInOneIoUringSubmission(benchmark::State& state) {
    std::string why;
    std::unique_ptr<net::native::UringWriter> writer = net::native::UringWriter::Open(why);
    if (!writer) {
        state.SkipWithError(("io_uring refused here: " + why).c_str());
        return;
    }
    LoopbackLinks links;
    std::vector<net::native::UringWriter::Completion> done;
    std::int64_t written = 0;
    for (auto _ : state) {
        for (int i = 0; i < Links; ++i) {
            // The copy into the registered buffer is part of the path.
            std::memset(writer->Next(), 'x', FrameBytes);
            writer->Add(links.servers[static_cast<std::size_t>(i)], FrameBytes, static_cast<std::uint32_t>(i));
        }
        done.clear();
        writer->Submit(done);
        for (const auto& c : done)
            if (c.result > 0) written += c.result;
        state.PauseTiming();
        links.Drain();
        state.ResumeTiming();
    }
    Finish(state, written);
}
BENCHMARK(BM_WriteEveryLinkInOneIoUringSubmission);

}  // namespace

BENCHMARK_MAIN();
