#pragma once
#include <utility>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "net/IFrameServer.h"
#include "net/native/SocketService.h"
#include "net/native/WsFrameReader.h"
#include "net/server/TokenBucket.h"

namespace net::native {

struct SocketService;
struct SocketWorker;
class UringWriter;

// One WebSocket connection: the room server's IFramePeer.
//
// Beast answers the upgrade; after that the link reads and writes frames on
// the socket itself (RFC 6455 without extensions; a server's frames are a 2
// to 10 byte header and the payload). Beast's websocket stream was used for
// every frame at first and is kept for the handshake only, for these
// reasons, measured on the relay:
//  - its write is a composed operation per frame with its own timer, and
//    one system call per frame; here every frame queued for a link leaves in
//    one gathered sendmsg, and on loopback a send costs about 6 µs of CPU on
//    its own and under 1 µs in a batch;
//  - its stream may only be written from the thread that owns it, so a
//    frame for a link of another socket thread cost a wake-up of that
//    thread; here any thread writes to the descriptor under `outMutex`.
// WsFrameReader, which reads the client's frames, unmasks a message that
// came in one frame in place and hands it to the decoder without a copy.
//
// Threading. The link belongs to one socket thread (`worker`), where it
// reads, sweeps and closes its socket; that thread's state is the part
// marked below. SendFrame, CloseConnection and PendingBytes are called by
// the room server from any socket thread, under the room server's lock
// (whole or shared), and touch only what `outMutex` guards. Flush is called
// by whichever thread queued frames, at the end of its round. Anything
// that must touch the socket object itself is posted to the owner thread
// (RunOnOwner). Lock order: the room server's lock, then `outMutex`.
class WsLink : public std::enable_shared_from_this<WsLink>, public IFramePeer {
public:
    // A frame above the room limit is still read whole up to this size, so
    // the client gets a clear "tooLarge" and keeps its connection; beyond it
    // the link is closed with the WebSocket "message too big" code.
    static constexpr std::size_t HardFrameLimit = 64 * 1024;

    WsLink(SocketService& service, SocketWorker& worker, boost::asio::ip::tcp::socket&& socket, PendingSlot pending);
    ~WsLink() override;

    // On the owner thread. Answers the upgrade `request`; `early` holds the
    // bytes the client sent after it.
    void Start(boost::beast::http::request<boost::beast::http::string_body> request, std::string_view early);

    // Any thread, under the room server's lock.
    void SendFrame(Frame frame) override;
    void CloseConnection(std::string_view cause) override;
    std::size_t PendingBytes() const override;

    // Writes what is queued, on whichever thread queued it.
    void Flush();

    // The same through a thread's io_uring writer (see SocketRound): Stage
    // copies what is queued into the writer's arena and marks it in flight;
    // once the writer has submitted, Landed takes the result. Full: the
    // writer has no room left for this link, which goes in the next
    // submission. Landed is true when the link took everything and has more
    // queued meanwhile, to be staged again.
    enum class Staging { Nothing, Staged, Full };
    Staging Stage(UringWriter& writer, std::uint32_t tag);
    bool Landed(int result);

    // On the owner thread, a few times a second: keep-alive pings, the idle
    // timeout and the end of a close handshake the client never answers.
    void Sweep(std::int64_t nowMs);

private:
    static constexpr unsigned char OpText = WsFrameReader::OpText;
    static constexpr unsigned char OpClose = WsFrameReader::OpClose;
    static constexpr unsigned char OpPing = WsFrameReader::OpPing;
    static constexpr unsigned char OpPong = WsFrameReader::OpPong;
    static constexpr std::int64_t CloseWaitMs = 2000;
    static constexpr std::size_t ReadChunk = 2048;
    // Each socket thread reads into one buffer of this size, shared by its
    // links (see OnReadable).
    static constexpr std::size_t ThreadReadBytes = 64 * 1024;
    static constexpr std::size_t MaxIov = 64;
    static constexpr std::uint16_t PolicyViolation = 1008;
    // Frames that carry no message (pings, pongs, fragments) a client may
    // send: a browser pongs the service's pings and sends a message whole,
    // so a few a second is far more than any client needs, and a flood of
    // them (tens of millions of pings held a core) is cut off.
    static constexpr double IdleFrameRate = 20;
    static constexpr double IdleFrameBurst = 200;

    struct Outgoing {
        Frame payload;
        unsigned char header[10];
        unsigned char headerBytes;
        unsigned char opcode;
    };

    static std::int64_t NowMs();

    // Under outMutex.
    void Push(Frame frame, unsigned char opcode);
    void PushControlLocked(unsigned char opcode, std::string payload);
    void QueueCloseLocked(std::uint16_t code, std::string_view reason);
    void DropQueuedLocked();
    void WriteLocked();
    // Takes `n` written bytes off the front of the queue.
    void AdvanceLocked(std::size_t n);
    void AfterWriteLocked();
    void DropAllLocked();
    void WaitWritableLocked();

    // Posts `work` to the owner thread, also from the owner thread itself:
    // callers hold outMutex.
    template <class Work>
    void RunOnOwner(Work work);

    // On the owner thread.
    void OnAccept(boost::system::error_code ec);
    void DoRead();
    void OnReadable(boost::system::error_code ec);
    static char* ThreadReadBuffer();
    // Decodes the whole frames of data[0, size) (the thread's buffer or
    // `in`), keeping a cut-off frame in `in`.
    void Consume(char* data, std::size_t size);
    void ReleaseInput();
    bool TakeIdleFrame();
    void PeerClosed(std::uint16_t code);
    void ProtocolFailure(const WsFrameReader::Item& item);
    void LinkLost(boost::system::error_code ec);
    void CloseSocket();
    void CloseDescriptor();

    SocketService& service;
    SocketWorker& worker;
    // Until the upgrade is answered.
    std::unique_ptr<boost::beast::websocket::stream<boost::asio::ip::tcp::socket>> upgrade;
    boost::asio::ip::tcp::socket socket;
    int fd = -1;  // written to by any thread that flushes
    std::atomic<std::uint64_t> connectionId{0};

    // The owner thread only:
    WsFrameReader reader;
    std::vector<char> in;
    std::size_t inUsed = 0;
    std::string remote;
    std::int64_t lastHeardMs = 0;
    std::int64_t closeStartedMs = -1;
    bool pingSent = false;
    bool discarding = false;
    TokenBucket idleFrames;
    // By the room server's clock: the time up to which the thread's hold-ups
    // were told to the room server, and what is still to be told with the
    // next message (see OnReadable).
    std::int64_t unreadToldTo = 0;
    std::int64_t unreadMs = 0;
    PendingSlot pending;  // until the client's hello

    mutable std::mutex outMutex;  // guards everything below
    std::deque<Outgoing> queue;
    std::size_t frontSent = 0;  // bytes of the front frame already written
    std::size_t queuedBytes = 0;  // payload bytes not yet written
    // A write of another thread's io_uring round holds the descriptor (and
    // the first inFlightFrames of the queue, whose bytes it copied): no
    // other write starts, those frames stay queued until it lands, and the
    // descriptor stays open (closeWhenLanded), so its number cannot be
    // reused by a new socket the write would then go to.
    bool inFlight = false;
    std::size_t inFlightFrames = 0;
    std::size_t inFlightBytes = 0;
    bool closeWhenLanded = false;
    bool socketOpen = true;
    std::uint64_t listedBy = 0;  // the threads whose flush list holds this link
    bool waitingWritable = false;
    bool closing = false;  // no more frames from the room server
    bool closeWritten = false;
    bool closeTimed = false;
    bool peerClosed = false;
    bool failed = false;
};

}  // namespace net::native
