#include <utility>

#include "LoadWorker.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::int64_t TurnMicros = 2000000;  // one turn every 2 s per room

// A msgpack string header, as Colyseus frames its message type and payload.
void AppendMsgpackString(std::string& out, std::string_view text) {
    // The header depends on the length: 5 bytes of text give a5, 200 give d9 c8, and 300 give da
    // 01 2c, high byte first. The longest form has two length bytes, so the text must stay under
    // 65536 bytes.
    std::size_t n = text.size();
    if (n < 32) {
        out.push_back(static_cast<char>(0xa0 | n));
    } else if (n < 256) {
        out.push_back(static_cast<char>(0xd9));
        out.push_back(static_cast<char>(n));
    } else {
        out.push_back(static_cast<char>(0xda));
        out.push_back(static_cast<char>((n >> 8) & 0xff));
        out.push_back(static_cast<char>(n & 0xff));
    }
    out.append(text);
}

}  // namespace

// The clock is monotonic, and on Linux shared by all processes of the machine, so times chosen by
// one process can be used as they are in another.
std::int64_t LoadWorker::NowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

class LoadWorker::Impl {
public:
    class Client;

    explicit Impl(Config config) : config(std::move(config)), tick(ioc) {}

    Config config;
    // Declared before the timer and the clients so that it is built first and destroyed after
    // them, as both refer to it.
    asio::io_context ioc{1};
    asio::steady_timer tick;
    // Ordered by room, then by slot. OnFirstReady computes indexes from this order, so it must not
    // change.
    std::vector<std::shared_ptr<Client>> clients;
    Result result;
    std::int64_t start = 0, measureFrom = 0, measureTo = 0;
    bool running = false;

    // False throughout Setup, because running is set only by Run; joining traffic therefore never
    // enters the counts.
    bool Measuring(std::int64_t now) const { return running && now >= measureFrom && now < measureTo; }
    // 10 Hz gives 100000 µs. The result must be above zero, since Run takes a remainder by it.
    std::int64_t StatePeriodMicros() const { return static_cast<std::int64_t>(1e6 / config.stateHz); }
    void OnFirstReady(int roomIndex);
    void Schedule();
    void OnTick();
};

// One simulated game client.
class LoadWorker::Impl::Client : public std::enable_shared_from_this<Client> {
public:
    Client(Impl& worker, int room, int slot) : worker(worker), room(room), slot(slot), ws(worker.ioc), http(worker.ioc) {}

    bool ready = false;
    // Stays true after the join; joining without ready is what Setup counts as in flight.
    bool joining = false;
    int room, slot;
    std::int64_t nextStateAt = 0;
    // Highest turn step already sent, as turn * 3 + stage. It starts at -1 so that step 0 still
    // counts as new.
    std::int64_t lastTurnStage = -1;
    int square = 0;

    void Start() {
        // Only the Colyseus peer needs an HTTP request first, as its WebSocket path comes from the
        // answer.
        endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(worker.config.port));
        if (worker.config.peer == Peer::Colyseus) return Matchmake();
        ConnectWs("/");
    }

    // Sends one of the game's messages, timestamped for the latency count.
    void SendState() {
        // The "T" before the time is the mark CountDelivered searches for, so the two must change
        // together. The value before it runs from 0 to 100 and starts again.
        std::string json = "{\"op\":\"state\",\"view\":" + std::to_string(view) + ",\"values\":[" +
                           std::to_string(square++ % 101) + ",\"T" + std::to_string(NowMicros()) + "\"]}";
        SendGame(std::move(json));
    }
    void SendRpc(const char* method) {
        std::string json = std::string("{\"op\":\"rpc\",\"view\":1,\"method\":\"") + method + "\",\"args\":[\"T" +
                           std::to_string(NowMicros()) + "\"]}";
        SendGame(std::move(json));
    }
    // Goes out through SendRaw, so heartbeats are not counted as sent game messages.
    void SendPing() { SendRaw("{\"op\":\"ping\",\"t\":" + std::to_string(NowMicros() / 1000) + "}"); }

private:
    void SendGame(std::string json) {
        // Counted once when queued, however many members receive it, whereas delivered counts each
        // receipt.
        if (worker.Measuring(NowMicros())) ++worker.result.sent;
        if (worker.config.peer == Peer::Snakes) return SendRaw(std::move(json));
        std::string frame;
        // The extra 8 bytes cover the type byte, two bytes for "m" and at most three of string
        // header, so the frame is not reallocated while it is built.
        frame.reserve(json.size() + 8);
        frame.push_back(13);  // room data
        AppendMsgpackString(frame, "m");
        AppendMsgpackString(frame, json);
        SendRaw(std::move(frame));
    }

    // Beast allows one write at a time on a stream. Frames wait in the queue, and a new write
    // starts here only if none is under way; otherwise the running one picks them up when it
    // completes.
    void SendRaw(std::string frame) {
        out.push_back(std::move(frame));
        if (!writing) Write();
    }

    void Write() {
        if (out.empty()) return;
        writing = true;
        // The write reads from this member until it completes, so the frame must not live in a
        // local or be replaced earlier.
        current = std::move(out.front());
        out.pop_front();
        // Colyseus frames carry msgpack bytes and go as binary; the other protocol is JSON text.
        ws.binary(worker.config.peer == Peer::Colyseus);
        ws.async_write(asio::buffer(current), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->writing = false;
            if (ec) {
                ++self->worker.result.errors;
                return;
            }
            self->Write();
        });
    }

    void Matchmake() {
        http.async_connect(endpoint, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Fail();
            self->request = {http::verb::post, "/matchmake/joinOrCreate/relay", 11};
            self->request.set(http::field::host, "127.0.0.1");
            self->request.set(http::field::content_type, "application/json");
            // The group is the same for all clients of one room and differs between rooms.
            self->request.body() = "{\"group\":\"" + self->worker.config.tag + "-" + std::to_string(self->room) + "\"}";
            self->request.prepare_payload();
            http::async_write(self->http, self->request, [self](beast::error_code ec, std::size_t) {
                if (ec) return self->Fail();
                http::async_read(self->http, self->buffer, self->response, [self](beast::error_code ec, std::size_t) {
                    if (ec) return self->Fail();
                    // With exceptions turned off, bad JSON gives a discarded value, which is
                    // tested below.
                    auto doc = nlohmann::json::parse(self->response.body(), nullptr, false);
                    beast::error_code ignored;
                    self->http.socket().shutdown(tcp::socket::shutdown_both, ignored);
                    self->http.close();
                    if (doc.is_discarded() || !doc.contains("room")) return self->Fail();
                    std::string path = "/" + doc["room"].value("processId", "") + "/" + doc["room"].value("roomId", "") +
                                       "?sessionId=" + doc.value("sessionId", "");
                    self->ConnectWs(path);
                });
            });
        });
    }

    void ConnectWs(std::string path) {
        beast::get_lowest_layer(ws).async_connect(endpoint, [self = shared_from_this(), path](beast::error_code ec) {
            if (ec) return self->Fail();
            // Without this, small frames could be held back to be merged, and that delay would
            // show up as latency.
            beast::get_lowest_layer(self->ws).socket().set_option(tcp::no_delay(true), ec);
            self->ws.read_message_max(1 << 22);
            self->ws.async_handshake("127.0.0.1", path, [self](beast::error_code ec) {
                if (ec) return self->Fail();
                self->Read();
                if (self->worker.config.peer == Peer::Snakes) {
                    self->SendRaw("{\"op\":\"hello\",\"protocol\":2,\"version\":\"bench\",\"nickname\":\"load\",\"userId\":\"" +
                                  self->worker.config.tag + "-" + std::to_string(self->room) + "-" +
                                  std::to_string(self->slot) + "\"}");
                }
            });
        });
    }

    void Read() {
        ws.async_read(readBuffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                // Links that drop outside Run are not counted here; a client that loses its link
                // before it is ready makes Setup time out instead.
                if (self->worker.running) ++self->worker.result.errors;
                return;
            }
            auto data = self->readBuffer.cdata();
            // The view points into readBuffer and is valid only until the consume below, so
            // OnFrame must not keep it.
            self->OnFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
            self->readBuffer.consume(self->readBuffer.size());
            self->Read();
        });
    }

    void OnFrame(std::string_view frame) {
        // Taken before the frame is searched, so that the scan does not add to the latency.
        std::int64_t now = NowMicros();
        if (ready) {
            CountDelivered(frame, now);
            return;
        }
        if (worker.config.peer == Peer::Colyseus) {
            if (!frame.empty() && static_cast<unsigned char>(frame[0]) == 10) {
                SendRaw(std::string(1, static_cast<char>(10)));  // finish joining
                BecomeReady();
            }
            return;
        }
        // A plain text search also finds the answer inside a batch, but relies on JSON written
        // without spaces.
        if (frame.find("\"op\":\"welcome\"") != std::string_view::npos) {
            if (slot == 0) SendRaw("{\"op\":\"create\",\"name\":\"" + RoomName() + "\",\"options\":{\"maxMembers\":4}}");
            else Join();
        } else if (frame.find("\"op\":\"joined\"") != std::string_view::npos) {
            auto doc = nlohmann::json::parse(frame, nullptr, false);
            int self = 0;
            // The answer may come inside a batch (a JSON array).
            auto read = [&](const nlohmann::json& m) {
                if (m.is_object() && m.value("op", "") == "joined") self = m.value("self", 0);
            };
            if (doc.is_array())
                for (const auto& m : doc) read(m);
            else if (!doc.is_discarded())
                read(doc);
            // Member 2 gets view 2001, for example, so members with different numbers never share
            // a view.
            view = self * 1000 + 1;
            // Queued before the client becomes ready, so the token's creation leaves ahead of its
            // first state message.
            SendRaw("{\"op\":\"instantiate\",\"view\":" + std::to_string(view) + ",\"template\":\"token\",\"pos\":[0,0,0]}");
            BecomeReady();
        } else if (frame.find("\"joinFailed\"") != std::string_view::npos) {
            // The room's creator is not in yet: try again shortly.
            auto timer = std::make_shared<asio::steady_timer>(worker.ioc, std::chrono::milliseconds(20));
            // The handler holds the timer itself; otherwise it would be destroyed on return and
            // the wait cancelled at once.
            timer->async_wait([self = shared_from_this(), timer](beast::error_code) { self->Join(); });
        }
    }

    void CountDelivered(std::string_view frame, std::int64_t now) {
        // Receipt time decides what counts, so a message sent just before the window but received
        // inside it is included.
        bool measuring = worker.Measuring(now);
        std::size_t pos = 0;
        // A batch can hold several stamps, and each is one delivery. "T1000500" received at
        // 1002000 adds a latency of 1500 µs. A "T" with no digits after it is ordinary text and is
        // skipped.
        while ((pos = frame.find("\"T", pos)) != std::string_view::npos) {
            pos += 2;
            std::int64_t sent = 0;
            std::size_t digits = 0;
            while (pos < frame.size() && frame[pos] >= '0' && frame[pos] <= '9') {
                sent = sent * 10 + (frame[pos] - '0');
                ++pos;
                ++digits;
            }
            if (digits == 0 || !measuring) continue;
            ++worker.result.delivered;
            worker.result.latency.Add(now - sent);
        }
        if (measuring && frame.find("\"op\":\"error\"") != std::string_view::npos) ++worker.result.errors;
    }

    void Join() { SendRaw("{\"op\":\"join\",\"name\":\"" + RoomName() + "\"}"); }
    std::string RoomName() const { return worker.config.tag + "-" + std::to_string(room); }

    void BecomeReady() {
        // Keeps the ready count exact, since Setup finishes when it equals the number of clients.
        if (ready) return;
        ready = true;
        ++worker.result.ready;
        // Room members after the first join once it is in.
        if (slot == 0) worker.OnFirstReady(room);
    }

    // Nothing retries after this: the client stays in flight and Setup runs into its timeout.
    void Fail() { ++worker.result.errors; }

public:
    std::int64_t view = 0;

private:
    Impl& worker;
    tcp::endpoint endpoint;
    websocket::stream<beast::tcp_stream> ws;
    beast::tcp_stream http;
    beast::flat_buffer buffer;
    beast::flat_buffer readBuffer;
    http::request<http::string_body> request;
    http::response<http::string_body> response;
    std::deque<std::string> out;
    std::string current;
    bool writing = false;
};

LoadWorker::LoadWorker(Config config) : impl(std::make_unique<Impl>(std::move(config))) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
LoadWorker::~LoadWorker() = default;

bool LoadWorker::Setup(double timeoutSeconds) {
    Impl& w = *impl;
    int perRoom = w.config.clientsPerRoom;
    for (int r = 0; r < w.config.rooms; ++r)
        for (int s = 0; s < perRoom; ++s) w.clients.push_back(std::make_shared<Impl::Client>(w, w.config.firstRoom + r, s));
    w.result.clients = static_cast<int>(w.clients.size());
    // First members first, a few hundred at a time, so the accept queue holds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    std::size_t next = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        int inFlight = 0;
        for (auto& c : w.clients)
            if (c->joining && !c->ready) ++inFlight;
        // The limit of 256 holds back first members only; the clients they bring in through
        // OnFirstReady count as in flight but are started regardless. The position is kept between
        // passes, so no client is started twice.
        for (; next < w.clients.size() && inFlight < 256; ++next) {
            auto& c = w.clients[next];
            if (c->slot != 0) continue;
            c->joining = true;
            c->Start();
            ++inFlight;
        }
        w.ioc.run_for(std::chrono::milliseconds(5));
        if (w.result.ready == w.result.clients) return true;
    }
    return false;
}

void LoadWorker::Impl::OnFirstReady(int roomIndex) {
    int perRoom = config.clientsPerRoom;
    // With firstRoom 50 and 4 clients a room, room 52 has base 8, and its other members are at 9
    // to 11.
    std::size_t base = static_cast<std::size_t>((roomIndex - config.firstRoom) * perRoom);
    for (int s = 1; s < perRoom; ++s) {
        auto& c = clients[base + static_cast<std::size_t>(s)];
        c->joining = true;
        c->Start();
    }
}

void LoadWorker::Run(std::int64_t startMicros, std::int64_t from, std::int64_t to) {
    Impl& w = *impl;
    w.start = startMicros;
    w.measureFrom = from;
    w.measureTo = to;
    w.running = true;
    // Spread the tokens' exchanges over the period, as real devices would be.
    std::uint64_t spread = 0;
    for (auto& c : w.clients) {
        // At 10 Hz the first clients start 0, 7919 and 15838 µs in, and the offsets wrap at
        // 100000.
        c->nextStateAt = startMicros + static_cast<std::int64_t>((spread++ * 7919) % static_cast<std::uint64_t>(w.StatePeriodMicros()));
    }
    w.Schedule();
    while (NowMicros() < to) w.ioc.run_for(std::chrono::milliseconds(20));
    // Cleared before the cancel, so a tick that is already due does not schedule another when poll
    // runs it.
    w.running = false;
    w.tick.cancel();
    w.ioc.poll();
}

void LoadWorker::Impl::Schedule() {
    // Set again only after OnTick returns, so ticks never overlap and a slow one delays the next.
    tick.expires_after(std::chrono::milliseconds(2));
    tick.async_wait([this](beast::error_code ec) {
        if (ec || !running) return;
        OnTick();
        Schedule();
    });
}

void LoadWorker::Impl::OnTick() {
    std::int64_t now = NowMicros();
    for (auto& c : clients) {
        if (!c->ready) continue;
        if (config.idle) {
            if (now >= c->nextStateAt) {
                c->nextStateAt += 5000000;  // a heartbeat every 5 s
                if (config.peer == Peer::Snakes) c->SendPing();
            }
            continue;
        }
        if (now >= c->nextStateAt) {
            // Advances from the due time, not from now, so a late client catches up by one message
            // a tick: 250 ms behind at 10 Hz, it sends on three ticks in a row.
            c->nextStateAt += StatePeriodMicros();
            c->SendState();
        }
        // The turn pattern: the player whose turn it is rolls, the die
        // stops a second later, and half a second after that the turn
        // passes with its timer reset.
        // Rooms play their turns on clocks of their own: a thousand rooms
        // rolling in the same millisecond is a burst no real set of games makes.
        std::int64_t sinceStart = now - start - (static_cast<std::int64_t>(c->room) * 104729) % TurnMicros;
        // Each room's clock starts at its own offset; room 20 begins 94580 µs after the start.
        if (sinceStart < 0) continue;
        std::int64_t turn = sinceStart / TurnMicros;
        if (turn % config.clientsPerRoom != c->slot) continue;
        std::int64_t within = sinceStart % TurnMicros;
        std::int64_t stage = within >= 1500000 ? 2 : within >= 1000000 ? 1 : 0;
        // Turn 5 at 1200000 µs is stage 1, so its key is 16. Keys only grow, so each step is sent
        // at most once, and a step that no tick fell into is skipped.
        std::int64_t key = turn * 3 + stage;
        if (key <= c->lastTurnStage) continue;
        c->lastTurnStage = key;
        if (stage == 0) c->SendRpc("RollAllDice");
        else if (stage == 1) c->SendRpc("StopAllDice");
        else {
            c->SendRpc("SwitchMultiplayerTurn");
            c->SendRpc("ResetTimeToNextTurn");
        }
    }
}

const LoadWorker::Result& LoadWorker::Progress() const { return impl->result; }

// Moves the counts out, so call it last; Progress no longer shows them in full afterwards.
LoadWorker::Result LoadWorker::TakeResult() { return std::move(impl->result); }

}  // namespace bench
