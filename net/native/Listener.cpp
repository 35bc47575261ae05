#include <utility>

#include "net/native/Listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <unistd.h>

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
    return true;
}

void Listener::Close() {
    boost::system::error_code ec;
    acceptor.close(ec);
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
                CoreLock lock(service);
                service.rooms.Metrics().CountError("accept");
                // Out of descriptors: wait a moment rather than spin.
                RetryAcceptLater();
            }
            return;
        }
        Hand(std::move(socket));
        DoAccept();
    });
}

void Listener::Hand(tcp::socket socket) {
    SocketWorker& target = ChooseWorker();
    boost::system::error_code ec;
    int fd = socket.release(ec);
    if (ec) return;
    ++target.links;
    asio::post(target.ioc, [this, &target, descriptor = Descriptor(fd)]() mutable {
        tcp::socket s(target.ioc);
        boost::system::error_code assigned;
        s.assign(protocol, descriptor.Take(), assigned);
        if (assigned) {
            --target.links;
            return;
        }
        std::make_shared<HttpSession>(service, target, std::move(s))->Start();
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
