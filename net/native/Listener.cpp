#include <utility>

#include "net/native/Listener.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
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
    return true;
}

void Listener::Close() {
    boost::system::error_code ec;
    acceptor.close(ec);
}

void Listener::DoAccept() {
    SocketWorker& target = ChooseWorker();
    ++target.links;
    acceptor.async_accept(target.ioc, [this, &target](boost::system::error_code ec, tcp::socket socket) {
        if (ec) {
            --target.links;
            if (!service.stopping && ec != asio::error::operation_aborted) {
                CoreLock lock(service);
                service.rooms.Metrics().CountError("accept");
                // Out of descriptors: wait a moment rather than spin.
                RetryAcceptLater();
            }
            return;
        }
        asio::post(target.ioc, [this, &target, s = std::make_shared<tcp::socket>(std::move(socket))]() mutable {
            std::make_shared<HttpSession>(service, target, std::move(*s))->Start();
        });
        DoAccept();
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

void Listener::RetryAcceptLater() {
    auto timer = std::make_shared<asio::steady_timer>(service.workers[0].ioc, std::chrono::milliseconds(50));
    timer->async_wait([this, timer](boost::system::error_code) {
        if (!service.stopping) DoAccept();
    });
}

}  // namespace net::native
