#pragma once
#include <utility>

#include <sys/resource.h>

#include <boost/asio/ip/tcp.hpp>
#include <string>

#include "net/native/SocketService.h"

namespace net::native {

struct SocketService;
struct SocketWorker;

// The listening socket: accepts links and deals them out to the socket
// threads (the first with fewer than `links-per-thread`, else the least
// busy), where each starts as an HttpSession.
//
// Every accepted socket counts against the service's link cap
// (max-connections, lowered to what the open-files limit holds) and, until
// it says hello, against its address's cap of pending links; one over a
// cap gets a short 503 and is closed. When accept fails for lack of
// descriptors, a spare one kept for this lets the waiting connections be
// accepted and refused the same way, and accepting pauses instead of
// failing again at once.
//
// Threading. The acceptor belongs to the first socket thread: Listen runs
// before the threads start, Start and Close on that thread, and links are
// accepted there. It reads the other threads' link counts (atomics) and
// posts each new link's descriptor to its thread, where the link's socket
// is made; it touches nothing else of theirs.
class Listener {
public:
    explicit Listener(SocketService& service);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Binds and listens on the configured address; false with `error` set.
    bool Listen(std::string& error, bool* addressInUse);
    int Port() const { return port; }
    // Begins accepting.
    void Start() { DoAccept(); }
    // Stops accepting; a pending accept ends with operation_aborted.
    void Close();

private:
    // Descriptors kept out of the link cap for the service's own use.
    static constexpr rlim_t ReservedDescriptors = 64;
    static constexpr int MaxRefusedAtOnce = 64;

    void DoAccept();
    void Admit(boost::asio::ip::tcp::socket socket);
    void Hand(int fd, PendingSlot slot);
    void RefuseWaiting();
    SocketWorker& ChooseWorker();
    void RetryAcceptLater();

    SocketService& service;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::ip::tcp protocol = boost::asio::ip::tcp::v4();
    int port = 0;
    int spare = -1;  // held so that a link can be accepted and refused when none is left
};

// An accepted descriptor on its way to its thread: closed if it never
// arrives (the thread stopped first).
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor();
    int Take() { return std::exchange(fd, -1); }

private:
    int fd;
};

}  // namespace net::native
