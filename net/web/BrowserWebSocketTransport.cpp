/*
 * Runs one WebSocket through Emscripten's browser API and turns its events into a state, a close
 * reason and a queue of text frames. Connect() creates the socket and registers the free functions
 * below with this object as their user pointer; they forward each event to Opened(), Message(),
 * Failed() or Closed(). Message() fills the queue and Receive() empties it. Release() is the one
 * place that drops the handle, and it unhooks the callbacks first, since they hold a raw pointer
 * to this object.
 */
#include "net/web/BrowserWebSocketTransport.h"

#include <emscripten.h>
#include <emscripten/websocket.h>

namespace net {

namespace {

// A page under https needs wss, because browsers block plain ws from a secure page. l.host carries
// the port when there is one. stringToUTF8 writes at most size bytes, the terminating zero among
// them, so a longer address is cut short.
EM_JS(int, page_room_url, (char* out, int size), {
    var l = window.location;
    var url = (l.protocol === 'https:' ? 'wss://' : 'ws://') + l.host + '/';
    stringToUTF8(url, out, size);
    return lengthBytesUTF8(url);
});

// Only an explicit false counts as offline, so a browser that leaves onLine undefined is taken as
// online.
EM_JS(int, browser_online, (), { return navigator.onLine === false ? 0 : 1; });

BrowserWebSocketTransport* Self(void* user) { return static_cast<BrowserWebSocketTransport*>(user); }

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void* user) {
    Self(user)->Opened();
    return EM_TRUE;
}
EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
    // Text arrives with its terminating zero counted in numBytes.
    int length = static_cast<int>(e->numBytes);
    // The text "hi" arrives as 3 bytes and becomes length 2; an empty text arrives as 1 byte and
    // becomes 0. The length test keeps the index from going to -1.
    if (e->isText && length > 0 && e->data[length - 1] == 0) --length;
    Self(user)->Message(reinterpret_cast<const char*>(e->data), length, e->isText != 0);
    return EM_TRUE;
}
EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void* user) {
    Self(user)->Failed();
    return EM_TRUE;
}
// Closed() deletes the socket handle, so nothing here uses the socket after that call.
EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
    Self(user)->Closed(e->wasClean != 0, e->code, e->reason);
    return EM_TRUE;
}

}  // namespace

BrowserWebSocketTransport::BrowserWebSocketTransport(std::string u) : url(u.empty() ? PageRoomUrl() : std::move(u)) {}

BrowserWebSocketTransport::~BrowserWebSocketTransport() {
    if (socket > 0) {
        emscripten_websocket_close(socket, 1000, "bye");
        Release();
    }
}

std::string BrowserWebSocketTransport::PageRoomUrl() {
    char buffer[512];
    page_room_url(buffer, sizeof buffer);
    return buffer;
}

bool BrowserWebSocketTransport::BrowserOnline() { return browser_online() != 0; }

// Harmless to call twice: the handle is 0 after the first call, and the guard then returns.
void BrowserWebSocketTransport::Release() {
    if (socket <= 0) return;
    // No callback may reach this object once it lets go of the socket.
    emscripten_websocket_set_onopen_callback(socket, nullptr, nullptr);
    emscripten_websocket_set_onmessage_callback(socket, nullptr, nullptr);
    emscripten_websocket_set_onerror_callback(socket, nullptr, nullptr);
    emscripten_websocket_set_onclose_callback(socket, nullptr, nullptr);
    emscripten_websocket_delete(socket);
    socket = 0;
}

void BrowserWebSocketTransport::Connect() {
    if (state == State::Connecting || state == State::Open) return;
    // Frames of an earlier link stay readable after it closes; they are dropped only here, when a
    // new attempt starts.
    received.clear();
    closeKind = CloseKind::None;
    closeDetail.clear();
    if (!BrowserOnline()) {
        state = State::Closed;
        closeKind = CloseKind::ConnectFailed;
        closeDetail = "no network connection";
        return;
    }
    if (!emscripten_websocket_is_supported()) {
        state = State::Closed;
        closeKind = CloseKind::ConnectFailed;
        closeDetail = "this browser has no WebSocket";
        return;
    }
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url.c_str();
    attributes.protocols = nullptr;
    attributes.createOnMainThread = EM_TRUE;
    int s = emscripten_websocket_new(&attributes);
    // A handle is positive; zero or a negative result means that no socket was made, so there is
    // nothing to release.
    if (s <= 0) {
        state = State::Closed;
        closeKind = CloseKind::ConnectFailed;
        closeDetail = "not a WebSocket address: " + url;
        return;
    }
    socket = s;
    state = State::Connecting;
    // Setting the callbacks after creation misses no event, since the browser delivers events only
    // once this code has returned to its event loop.
    emscripten_websocket_set_onopen_callback(socket, this, OnOpen);
    emscripten_websocket_set_onmessage_callback(socket, this, OnMessage);
    emscripten_websocket_set_onerror_callback(socket, this, OnError);
    emscripten_websocket_set_onclose_callback(socket, this, OnClose);
}

// Nothing is queued before the link is open: the frame is refused with false. It goes out as
// zero-terminated text, so it must not hold a zero byte. True means the browser accepted it, not
// that it arrived.
bool BrowserWebSocketTransport::Send(std::string frame) {
    if (state != State::Open) return false;
    return emscripten_websocket_send_utf8_text(socket, frame.c_str()) == EMSCRIPTEN_RESULT_SUCCESS;
}

// Gives one frame a call, oldest first, and leaves `frame` untouched when none waits, so a caller
// loops until false.
bool BrowserWebSocketTransport::Receive(std::string& frame) {
    if (received.empty()) return false;
    frame = std::move(received.front());
    received.pop_front();
    return true;
}

void BrowserWebSocketTransport::Close() {
    if (state == State::Closed || state == State::Idle) return;
    // The close must come before Release(), which zeroes the handle. Release() also removes the
    // close callback, so Closed() will not run for this and the state and kind are set here by
    // hand.
    if (socket > 0) emscripten_websocket_close(socket, 1000, "client closed");
    Release();
    state = State::Closed;
    closeKind = CloseKind::ByClient;
}

void BrowserWebSocketTransport::Opened() {
    if (state == State::Connecting) state = State::Open;
}

void BrowserWebSocketTransport::Message(const char* data, int length, bool text) {
    // The service speaks text frames only; anything else is not for us.
    if (!text || state != State::Open) return;
    // Copies the bytes, so the queue does not depend on the event's buffer after the callback
    // ends.
    received.emplace_back(data, static_cast<size_t>(length));
}

void BrowserWebSocketTransport::Failed() {
    // The browser tells no more than that; the close that follows says how.
    if (closeDetail.empty()) closeDetail = state == State::Connecting ? "cannot connect to " + url : "link error";
}

void BrowserWebSocketTransport::Closed(bool clean, int code, const char* reason) {
    // Read before the state changes: a close while still connecting is a failed connect, whatever
    // the clean flag says.
    bool wasConnecting = state == State::Connecting;
    state = State::Closed;
    std::string why = reason && *reason ? reason : "";
    if (wasConnecting) {
        closeKind = CloseKind::ConnectFailed;
        if (closeDetail.empty()) closeDetail = "cannot connect to " + url;
        if (!BrowserOnline()) closeDetail = "no network connection";
    } else if (clean) {
        closeKind = CloseKind::ByPeer;
        // With code 1000 and no reason the text is "closed by the server (1000)"; a reason, when
        // given, replaces it whole.
        closeDetail = why.empty() ? "closed by the server (" + std::to_string(code) + ")" : why;
    } else {
        closeKind = CloseKind::Lost;
        closeDetail = BrowserOnline() ? "the link was lost (" + std::to_string(code) + ")" : "no network connection";
    }
    // Comes last, after the reason has been copied into `why`. With the handle gone, the
    // destructor does not close the socket a second time.
    Release();
}

}  // namespace net
