// The relay path without sockets: decoding a client's message, stamping it
// and queuing it for the other three members of a room.
#include <benchmark/benchmark.h>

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

void BM_DecodeStateMessage(benchmark::State& state) {
    net::ClientMessageDecoder decoder(4096);
    const std::string frame = R"({"op":"state","view":1001,"values":[57,"T1234567890"]})";
    for (auto _ : state) benchmark::DoNotOptimize(decoder.Decode(frame));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStateMessage);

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
        server.ReceiveFrame(ids[i], R"({"op":"hello","protocol":1,"version":"b","userId":"u)" + std::to_string(i) + "\"}");
        server.ReceiveFrame(ids[i], i == 0 ? R"({"op":"create","name":"r"})" : R"({"op":"join","name":"r"})");
    }
    server.ReceiveFrame(ids[0], R"({"op":"instantiate","view":1001,"template":"red"})");
    const std::string frame = R"({"op":"state","view":1001,"values":[57,"T1234567890"]})";
    for (auto _ : state) server.ReceiveFrame(ids[0], frame);
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_RelayToThreeMembers);

}  // namespace

BENCHMARK_MAIN();
