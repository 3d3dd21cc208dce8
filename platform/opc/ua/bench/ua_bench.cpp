// The OPC UA client's speed. Two figures, each with its goal and the ratio
// of the two (1 or more meets the goal):
// - single-item reads from the device through the transport, one request
//   and its reply at a time, against the node-opcua test server on
//   127.0.0.1: at least 1,000 a second (skipped when node or the server's
//   npm packages are missing);
// - decoding Read replies of 1,000 values (doubles, integers, texts, each
//   with status and both time stamps) from their bytes: at least 200 MB/s.
// Run it on two cores, away from the others: taskset -c 2,3 bin/opc_ua_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/opc/ua/backend.h"
#include "platform/opc/ua/codec.h"
#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/tests/node_server.h"

namespace {

namespace ua = orv::opc::ua;
namespace opc = orv::opc;

constexpr double kGoalReadsPerSecond = 1'000;
constexpr double kGoalDecodeBytesPerSecond = 200e6;

void BM_DeviceReadsOfOneItem(benchmark::State& state) {
    if (const std::string why = uatest::ServerMissing(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    static std::unique_ptr<uatest::NodeServer> server;
    if (!server) server = std::make_unique<uatest::NodeServer>(std::vector<std::string>{});
    if (!server->Started()) {
        state.SkipWithError("the test server did not start");
        return;
    }
    ua::UaTransport transport([](const std::string&) {});
    std::shared_ptr<opc::OpcServer> connection;
    std::shared_ptr<opc::OpcGroup> group;
    std::uint32_t rate = 0;
    std::vector<opc::ItemResult> added;
    if (transport.ConnectServer(server->Url(), ua::UaTransport::kEndpointServer, connection) != opc::S_OK ||
        connection->AddGroup({}, group, rate) != opc::S_OK ||
        group->AddItems({{{}, "Line1.Double", true, 1}}, added) != opc::S_OK) {
        state.SkipWithError("cannot reach the test server");
        return;
    }
    const std::vector<opc::OPCHANDLE> handles{added[0].serverHandle};
    std::vector<opc::ItemState> states;
    std::vector<opc::HRESULT> errors;
    for (auto _ : state) {
        if (group->Read(opc::OPC_DS_DEVICE, handles, states, errors) != opc::S_OK) {
            state.SkipWithError("a read failed");
            return;
        }
        benchmark::DoNotOptimize(states[0].value);
    }
    state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["goal_per_s"] = kGoalReadsPerSecond;
    state.counters["ratio_to_goal"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / kGoalReadsPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeviceReadsOfOneItem)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A Read reply of n values, as its bytes come from the server.
std::vector<std::uint8_t> ReadReplyBytes(int n) {
    ua::ReadResponse r;
    r.header.requestHandle = 7;
    r.header.timestamp = ua::DateTime{133'600'000'000'000'000};
    for (int i = 0; i < n; ++i) {
        ua::DataValue v;
        v.mask = ua::DataValue::kValue | ua::DataValue::kStatus | ua::DataValue::kSourceTimestamp |
                 ua::DataValue::kServerTimestamp;
        switch (i % 3) {
        case 0: v.value = ua::Variant::Of(20.5 + i); break;
        case 1: v.value = ua::Variant::Of(std::int32_t(-i)); break;
        default: v.value = ua::Variant::Of(std::string("Line1.Value") + std::to_string(i)); break;
        }
        v.status = ua::StatusCode{i % 10 == 0 ? 0x40000000u : 0u};
        v.sourceTimestamp = ua::DateTime{133'600'000'000'000'000 + i};
        v.serverTimestamp = ua::DateTime{133'600'000'000'000'000 + 2 * i};
        r.results.push_back(std::move(v));
    }
    return ua::EncodeBody(r);
}

void BM_DecodeReadReplies(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = ReadReplyBytes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ua::Decoder d(bytes);
        if (ua::BodyTypeId(d) != ua::ReadResponse::kTypeId) {
            state.SkipWithError("not a Read reply");
            return;
        }
        ua::ReadResponse r;
        d(r);
        benchmark::DoNotOptimize(r.results.data());
    }
    const double total = static_cast<double>(state.iterations()) * static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(total));
    state.counters["goal_MB_per_s"] = kGoalDecodeBytesPerSecond / 1e6;
    state.counters["ratio_to_goal"] = benchmark::Counter(total / kGoalDecodeBytesPerSecond, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeReadReplies)->Arg(1000)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
