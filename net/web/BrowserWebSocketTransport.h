#pragma once
#include <deque>
#include <string>

#include "net/ITransport.h"

namespace net {

// The room link in the browser: the page's own WebSocket. The browser does
// the socket work and answers the service's pings by itself (so the link
// stays alive while the tab is hidden and no frames run); what arrives
// between frames waits here until the client takes it with Receive().
class BrowserWebSocketTransport : public ITransport {
public:
    // url: "ws://host:port/path" or "wss://..."; empty for the rooms of the
    // server that served the page.
    explicit BrowserWebSocketTransport(std::string url = {});
    ~BrowserWebSocketTransport() override;
    BrowserWebSocketTransport(const BrowserWebSocketTransport&) = delete;
    BrowserWebSocketTransport& operator=(const BrowserWebSocketTransport&) = delete;

    // The rooms' address on the server the page came from.
    static std::string PageRoomUrl();
    // Whether the browser believes it has a network at all.
    static bool BrowserOnline();

    void Connect() override;
    bool Send(std::string frame) override;
    void Service() override {}
    bool Receive(std::string& frame) override;
    void Close() override;
    State GetState() const override { return state; }
    CloseKind GetCloseKind() const override { return closeKind; }
    std::string CloseDetail() const override { return closeDetail; }
    const std::string& Url() const { return url; }

    // --- from the browser's callbacks ---------------------------------------
    void Opened();
    void Message(const char* data, int length, bool text);
    void Closed(bool clean, int code, const char* reason);
    void Failed();

private:
    void Release();

    std::string url;
    int socket = 0;
    State state = State::Idle;
    CloseKind closeKind = CloseKind::None;
    std::string closeDetail;
    std::deque<std::string> received;
};

}  // namespace net
