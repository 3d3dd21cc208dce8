#pragma once
// The OPC demo, built the way a user builds it in the designer: OPC input
// components on a calculation page stand for three variables of the OPC UA
// test server (platform/opc/ua/tests/server) on its demo port, and an
// operator panel shows them: the counter on a digital indicator, the wave on
// a needle gauge and a process bar, and the setpoint that a slider writes,
// read back from the server on a second indicator. The project runs with the
// settings' OPC transport "ua" (tools/run.sh --opc-server starts the server).

#include <string>

#include "host/model/common.h"

namespace orv::pages {
class PageArea;
}
namespace orv::frame {
class PageSinks;
}

namespace orv::demo {

// Where the test server listens for the demo, and the server it is.
inline constexpr const char* kOpcDemoHost = "127.0.0.1:48410";
inline constexpr int kOpcDemoPort = 48410;
inline constexpr const char* kOpcDemoServer = "urn:corvane:test-server";

// The component libraries the OPC demo uses.
inline constexpr const char* kOpcDemoLibraries[] = {"OrvOPCInput", "OrvTable", "OrvGauge", "ORVProcessInd",
                                                    "ORVHorSlider", "OrvStdLabelText"};

struct OpcDemoProject {
    int links = 0;
    // Why the project could not be built; empty when it was.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Builds the OPC demo into the model's pages; the libraries must be registered.
OpcDemoProject BuildOpcDemoProject(CCommon& model, orv::pages::PageArea& pages, orv::frame::PageSinks* sinks);

}  // namespace orv::demo
