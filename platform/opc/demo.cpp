// The demo host the program offers when the settings ask for the simulated
// transport: a line of a test stand to subscribe to, browse and write.
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/opc/sim.h"

namespace orv::opc {

SimNetwork SimOpcHost::DemoNetwork() {
    SimNetwork net;
    SimServer& server = net.Host(kDemoHost).Server(kDemoServer, "Имитатор OPC-сервера Corvane", kDemoClsid);
    constexpr std::uint32_t kReadWrite = OPC_READABLE | OPC_WRITEABLE;
    server.Branch("Line1")
        .Item("Counter", Variant(std::int32_t(0)), OPC_READABLE, 100)
        .Item("Temp", Variant(20.0f), OPC_READABLE, 1000,
              [](const Variant&, std::int64_t step) { return Variant(float(20.0 + 2.0 * std::sin(0.3 * double(step)))); })
        .Item("Press", Variant(1.013f), OPC_READABLE);
    server.Branch("Line2")
        .Item("Setpoint", Variant(0.0), kReadWrite)
        .Item("Mode", Variant(std::string("Стоп")), kReadWrite);
    return net;
}

}  // namespace orv::opc
