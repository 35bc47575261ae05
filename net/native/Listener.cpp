#include <utility>

#include "net/native/Listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "net/native/HttpSession.h"
#include "net/native/SocketService.h"

namespace net::native {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

Listener::Listener(SocketService& service) : service(service), acceptor(service.workers[0].ioc) {}

bool Listener::Listen(std::string& error, bool* addressInUse) {
    const ServerSettings& settings = service.settings;
    boost::system::error_code ec;
    auto address = asio::ip::make_address(settings.address, ec);
    if (ec) {
        error = "not an IP address: '" + settings.address + "'";
        return false;
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (ec) {
        if (addressInUse) *addressInUse = ec == asio::error::address_in_use;
        error = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) + ": " + ec.message();
        acceptor.close();
        return false;
    }
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen: " + ec.message();
        return false;
    }
    port = acceptor.local_endpoint().port();
    protocol = endpoint.protocol();
    // The refusals below read the listening socket directly; it must never
    // block the thread.
    acceptor.native_non_blocking(true, ec);
    // Every socket counts against one cap: max-connections, or what the
    // open-files limit leaves after the descriptors the service needs for
    // itself (the database, the threads' event queues, the spare below).
    rlimit files{};
    int cap = static_cast<int>(std::min<std::size_t>(settings.limits.maxConnections, 1 << 30));
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        cap = static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(cap),
                                                files.rlim_cur > ReservedDescriptors ? files.rlim_cur - ReservedDescriptors : 1));
    service.linkCap = std::max(1, cap);
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return true;
}

void Listener::Close() {
    boost::system::error_code ec;
    acceptor.close(ec);
}

Listener::~Listener() {
    if (spare >= 0) ::close(spare);
}

namespace {

const char TooBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\nServer: snakes-server\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 17\r\nRetry-After: 5\r\nConnection: close\r\n\r\nserver too busy\r\n";

// A short answer on a socket that is then closed. What the client already
// sent is read first: closing with unread bytes would reset the connection
// and could take the answer with it.
void RefuseDescriptor(int fd) {
    char sink[1024];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::send(fd, TooBusy, sizeof TooBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

bool OutOfDescriptors(const boost::system::error_code& ec) {
    return ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
           ec.value() == ENFILE;
}

}  // namespace

// Out of descriptors, the waiting connections would sit in the backlog until
// their clients give up. The spare descriptor is let go so that they can be
// accepted and told, then taken again; accepting resumes after a pause
// rather than failing again at once.
void Listener::RefuseWaiting() {
    if (spare >= 0) ::close(spare);
    spare = -1;
    for (int i = 0; i < MaxRefusedAtOnce; ++i) {
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) break;
        RefuseDescriptor(fd);
        service.rooms.Metrics().CountError("outOfDescriptors");
    }
    spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

// Every link is accepted on the listener's own thread and its descriptor
// handed to the thread chosen for it. Accepting straight into another
// thread's io_context left, at a stop, a cancelled accept in this thread's
// queue holding a socket of the other's, which could be gone by the time
// the queue was cleared.
void Listener::DoAccept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            if (!service.stopping && ec != asio::error::operation_aborted) {
                service.rooms.Metrics().CountError("accept");
                if (OutOfDescriptors(ec)) RefuseWaiting();
                // Wait a moment rather than spin on an error that lasts.
                RetryAcceptLater();
            }
            return;
        }
        Admit(std::move(socket));
        DoAccept();
    });
}

// Every accepted socket counts: against the service's cap on links, and
// while it has not said hello, against its address's cap.
void Listener::Admit(tcp::socket socket) {
    boost::system::error_code ec;
    int fd = socket.release(ec);
    if (ec) return;
    int open = 0;
    for (const SocketWorker& w : service.workers) open += w.links;
    if (open >= service.linkCap) {
        service.rooms.Metrics().CountError("tooManyLinks");
        return RefuseDescriptor(fd);
    }
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    std::string address = "unknown";
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        char text[INET6_ADDRSTRLEN] = {0};
        const void* where = peer.ss_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr)
                                                       : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&peer)->sin_addr);
        if (::inet_ntop(peer.ss_family, where, text, sizeof text)) address = text;
    }
    if (!service.pending.TryAdd(address, service.settings.maxPendingPerAddress)) {
        service.rooms.Metrics().CountError("tooManyFromAddress");
        return RefuseDescriptor(fd);
    }
    Hand(fd, PendingSlot(service.pending, std::move(address)));
}

void Listener::Hand(int fd, PendingSlot slot) {
    SocketWorker& target = ChooseWorker();
    ++target.links;
    asio::post(target.ioc, [this, &target, descriptor = Descriptor(fd), slot = std::move(slot)]() mutable {
        tcp::socket s(target.ioc);
        boost::system::error_code assigned;
        s.assign(protocol, descriptor.Take(), assigned);
        if (assigned) {
            --target.links;
            return;
        }
        std::make_shared<HttpSession>(service, target, std::move(s), std::move(slot))->Start();
    });
}

SocketWorker& Listener::ChooseWorker() {
    for (auto& w : service.workers)
        if (w.links < service.settings.linksPerThread) return w;
    SocketWorker* least = &service.workers[0];
    for (auto& w : service.workers)
        if (w.links < least->links) least = &w;
    return *least;
}

Descriptor::~Descriptor() {
    if (fd >= 0) ::close(fd);
}

void Listener::RetryAcceptLater() {
    auto timer = std::make_shared<asio::steady_timer>(service.workers[0].ioc, std::chrono::milliseconds(50));
    timer->async_wait([this, timer](boost::system::error_code) {
        if (!service.stopping) DoAccept();
    });
}

}  // namespace net::native
