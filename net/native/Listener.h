#pragma once
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <string>

namespace net::native {

struct SocketService;
struct SocketWorker;

// The listening socket: accepts links and deals them out to the socket
// threads (the first with fewer than `links-per-thread`, else the least
// busy), where each starts as an HttpSession.
//
// Threading. The acceptor belongs to the first socket thread: Listen runs
// before the threads start, Start and Close on that thread. It reads the
// other threads' link counts (atomics) and posts each new link to its
// thread; it touches nothing else of theirs.
class Listener {
public:
    explicit Listener(SocketService& service);

    // Binds and listens on the configured address; false with `error` set.
    bool Listen(std::string& error, bool* addressInUse);
    int Port() const { return port; }
    // Begins accepting.
    void Start() { DoAccept(); }
    // Stops accepting; a pending accept ends with operation_aborted.
    void Close();

private:
    void DoAccept();
    SocketWorker& ChooseWorker();
    void RetryAcceptLater();

    SocketService& service;
    boost::asio::ip::tcp::acceptor acceptor;
    int port = 0;
};

}  // namespace net::native
