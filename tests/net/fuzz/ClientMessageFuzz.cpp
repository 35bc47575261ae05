// The room service's message decoder and the client's reader under random
// input; the decoder's two ways of reading, and the relay's two ways of
// writing, are held to the same answers.
// Built as a libFuzzer target with clang (-fsanitize=fuzzer); the same entry
// point replays the committed corpus in the ordinary test run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/JsonWriter.h"
#include "net/LoopbackTransport.h"
#include "net/RoomClient.h"
#include "net/server/ClientMessageDecoder.h"
#include "net/server/RoomServer.h"

namespace {

// Plays the input as frames of one connection, then of a client: nothing
// may crash, hang or throw.
class FuzzPeer : public net::IFramePeer {
public:
    void SendFrame(Frame frame) override { bytes += frame->size(); }
    void CloseConnection(std::string_view) override {}
    std::size_t PendingBytes() const override { return 0; }
    std::size_t bytes = 0;
};

class ScriptedTransport : public net::ITransport {
public:
    explicit ScriptedTransport(std::string frame) : frame(std::move(frame)) {}
    void Connect() override { state = State::Open; }
    bool Send(std::string) override { return true; }
    void Service() override {}
    bool Receive(std::string& out) override {
        if (delivered) return false;
        delivered = true;
        out = frame;
        return true;
    }
    void Close() override { state = State::Closed; }
    State GetState() const override { return state; }
    CloseKind GetCloseKind() const override { return CloseKind::None; }
    std::string CloseDetail() const override { return {}; }

private:
    std::string frame;
    bool delivered = false;
    State state = State::Idle;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);

    // The scanner and the full parser must agree on every input, also when
    // decoding into a result left over from another input.
    net::ClientMessageDecoder decoder(4096);
    auto result = decoder.Decode(input);
    if (!(result == decoder.DecodeFull(input))) std::abort();
    static net::ClientMessageDecoder::Result reused;
    decoder.DecodeInto(input, reused);
    if (!(reused == result)) std::abort();

    // What a decoded message becomes when relayed: the one-pass writer must
    // give the general writer's bytes.
    for (const net::ClientMessage& m : result.messages) {
        using Op = net::ClientMessage::Op;
        if (m.op != Op::Rpc && m.op != Op::State && m.op != Op::Event) continue;
        std::string expected;
        net::JsonWriter w(expected);
        w.BeginObject().Field("op", m.op == Op::Rpc ? "rpc" : m.op == Op::State ? "state" : "event").Field("from", 7);
        if (m.op != Op::Event) w.Field("view", m.view);
        if (m.op != Op::State) w.Field(m.op == Op::Rpc ? "method" : "name", m.name);
        w.Key(m.op == Op::State ? "values" : "args").Values(m.values).EndObject();
        auto relayed = m.op == Op::Rpc     ? net::JsonWriter::RelayedCall(7, m.view, m.name, m.values)
                       : m.op == Op::State ? net::JsonWriter::RelayedState(7, m.view, m.values)
                                           : net::JsonWriter::RelayedEvent(7, m.name, m.values);
        if (*relayed != expected) std::abort();
    }

    // The server: a greeted member in a room receives the input.
    std::int64_t now = 0;
    net::RoomServer server({}, [&] { return now; });
    FuzzPeer peer;
    std::uint64_t id = server.OpenConnection(peer, {"fuzz", "fuzz"});
    server.ReceiveFrame(id, R"({"op":"hello","protocol":2,"version":"02","userId":"f"})");
    server.ReceiveFrame(id, R"({"op":"create","name":"r"})");
    server.ReceiveFrame(id, input);
    server.Tick();

    // The client: the input arrives as a message from the service.
    net::RoomClient client([&] { return std::make_unique<ScriptedTransport>(input); }, [&] { return now; });
    client.Connect("02");
    client.Service();
    client.Service();
    return 0;
}
