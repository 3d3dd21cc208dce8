// The HLE-ID micrometer through the program "HLE_ID": the component names the
// serial port the micrometer is on and puts each distance the program
// reports on its output.
//
// Parameters: 0 port number, 1 the reading off (0) or on (1); the port is
// changed with the reading off. A result is the one distance.
#include "components/instruments/common/unitinstrument.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Out<float> kDistance{
    {.id = 1, .name = "Расстояние", .comment = "Выходные значения микрометра", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kDistance};

constexpr orv::kit::Shape kShape{.displayName = "Микрометр", .sides = {.right = true}, .width = 115, .height = 40,
                                 .version = 0x30000, .managerPin = false, .layout = kPins};

constexpr std::int32_t kQueue = 10;
constexpr std::int32_t kPortIndex = 0;
constexpr std::int32_t kReadingIndex = 1;

}  // namespace

class COrvHLE_IDCtrl : public CUnitInstrument {
    ORV_DECLARE_MEMBERS()

public:
    COrvHLE_IDCtrl() : CUnitInstrument(kShape, "HLE_ID", kQueue, 1) {}

    void PortChanged() { SendParams(); }

    std::int32_t m_port = 1;

protected:
    void SendFields() override {
        Param(kReadingIndex, 0);
        Param(kPortIndex, m_port);
        Param(kReadingIndex, 1);
    }

    void OnResult(std::span<const float> values) override { Send(kDistance, values[0]); }
};

ORV_BEGIN_MEMBERS(COrvHLE_IDCtrl, CUnitInstrument)
ORV_DISP_MEMBER(1, "COMPort", m_port, &ThisClass::PortChanged)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvHLE_IDCtrl)
