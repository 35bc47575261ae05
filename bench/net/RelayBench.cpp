// The relay path without sockets: decoding a client's message, stamping it
// and queuing it for the other three members of a room.
#include <benchmark/benchmark.h>

#include <memory>

#include "net/JsonWriter.h"
#include "net/Protocol.h"
#include "net/server/ClientMessageDecoder.h"
#include "net/server/RoomServer.h"

namespace {

class NullPeer : public net::IFramePeer {
public:
    void SendFrame(Frame frame) override { bytes += frame->size(); }
    void CloseConnection(std::string_view) override {}
    std::size_t PendingBytes() const override { return 0; }
    std::size_t bytes = 0;
};

// What the game and the load generator send most: a token's state at 10 Hz
// and the turn's remote calls.
const std::string stateFrame = R"({"op":"state","view":1001,"values":[57,"T1234567890"]})";
const std::string rpcFrame = R"({"op":"rpc","view":1,"method":"SwitchMultiplayerTurn","args":["T1766480000123456"]})";
const std::string batchFrame =
    R"([{"op":"state","view":1001,"values":[57,"T1234567890"]},{"op":"state","view":1002,"values":[12,"T1234567891"]},)"
    R"({"op":"rpc","view":1,"method":"RollAllDice","args":["T1766480000123456",3]}])";

void DecodeEach(benchmark::State& state, const std::string& frame, std::size_t messages) {
    net::ClientMessageDecoder decoder(4096);
    for (auto _ : state) benchmark::DoNotOptimize(decoder.Decode(frame));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages));
}

void BM_DecodeStateMessage(benchmark::State& state) { DecodeEach(state, stateFrame, 1); }
BENCHMARK(BM_DecodeStateMessage);

void BM_DecodeRpcMessage(benchmark::State& state) { DecodeEach(state, rpcFrame, 1); }
BENCHMARK(BM_DecodeRpcMessage);

void BM_DecodeBatchOfThree(benchmark::State& state) { DecodeEach(state, batchFrame, 3); }
BENCHMARK(BM_DecodeBatchOfThree);

// The full parser on the same frame, for comparison with the scanner.
void BM_DecodeStateMessageFullParse(benchmark::State& state) {
    net::ClientMessageDecoder decoder(4096);
    for (auto _ : state) benchmark::DoNotOptimize(decoder.DecodeFull(stateFrame));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStateMessageFullParse);

// Decoding into a result kept from the previous frame, as a connection can.
void BM_DecodeStateMessageReusingResult(benchmark::State& state) {
    net::ClientMessageDecoder decoder(4096);
    net::ClientMessageDecoder::Result result;
    for (auto _ : state) {
        decoder.DecodeInto(stateFrame, result);
        benchmark::DoNotOptimize(result.messages.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStateMessageReusingResult);

net::NetValues StateValues() { return {net::NetValue(57), net::NetValue(std::string("T1234567890"))}; }
net::NetValues RpcArgs() { return {net::NetValue(std::string("T1766480000123456"))}; }

// The relayed message written field by field with the general writer, then
// put into a buffer the receivers share.
void BM_EncodeRelayedStateWithWriter(benchmark::State& state) {
    const net::NetValues values = StateValues();
    for (auto _ : state) {
        std::string out;
        out.reserve(96);
        net::JsonWriter w(out);
        w.BeginObject().Field("op", net::Protocol::Op::State).Field("from", 2).Field("view", std::int64_t{1001});
        w.Key("values").Values(values).EndObject();
        benchmark::DoNotOptimize(std::make_shared<const std::string>(std::move(out)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeRelayedStateWithWriter);

void BM_EncodeRelayedState(benchmark::State& state) {
    const net::NetValues values = StateValues();
    for (auto _ : state) benchmark::DoNotOptimize(net::JsonWriter::RelayedState(2, 1001, values));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeRelayedState);

void BM_EncodeRelayedCall(benchmark::State& state) {
    const net::NetValues args = RpcArgs();
    for (auto _ : state) benchmark::DoNotOptimize(net::JsonWriter::RelayedCall(2, 1, "SwitchMultiplayerTurn", args));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EncodeRelayedCall);

// What the relay's codec work comes to once a connection keeps its decode
// result and the relay shares one written frame: decode, write once, hand
// the same bytes to three receivers.
void BM_DecodeAndShareWithThree(benchmark::State& state) {
    net::ClientMessageDecoder decoder(4096);
    net::ClientMessageDecoder::Result result;
    NullPeer peers[3];
    for (auto _ : state) {
        decoder.DecodeInto(stateFrame, result);
        const net::ClientMessage& m = result.messages.front();
        auto frame = net::JsonWriter::RelayedState(2, m.view, m.values);
        for (NullPeer& peer : peers) peer.SendFrame(frame);
    }
    benchmark::DoNotOptimize(peers[0].bytes);
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_DecodeAndShareWithThree);

void BM_RelayToThreeMembers(benchmark::State& state) {
    std::int64_t now = 0;
    net::RoomServer::Limits limits;
    limits.messageRate = 1e12;
    limits.messageBurst = 1e12;
    net::RoomServer server(limits, [&] { return now; });
    NullPeer peers[4];
    std::uint64_t ids[4];
    for (int i = 0; i < 4; ++i) {
        ids[i] = server.OpenConnection(peers[i], {"bench", "bench"});
        server.ReceiveFrame(ids[i], R"({"op":"hello","protocol":2,"version":"b","userId":"u)" + std::to_string(i) + "\"}");
        server.ReceiveFrame(ids[i], i == 0 ? R"({"op":"create","name":"r"})" : R"({"op":"join","name":"r"})");
    }
    server.ReceiveFrame(ids[0], R"({"op":"instantiate","view":1001,"template":"red"})");
    for (auto _ : state) server.ReceiveFrame(ids[0], stateFrame);
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_RelayToThreeMembers);

}  // namespace

BENCHMARK_MAIN();
