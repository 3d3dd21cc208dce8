// The link to the PKiN unit: the front-end of the Unit program
// "ManyChanDacText", which sends the lines of a file to the unit. The
// component hands the program the number of the line to send and the
// synchronisation, whenever either changes.
#include <cstdint>
#include <string>

#include "components/network/common/datalinks.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kLinePin{{.id = 1, .name = "Номер", .comment = "Управление посылками", .x = 0,
                                        .y = 0.5f, .type = IN_SIGNAL, .value = VALUE_INT}};
constexpr const orv::kit::PinHandle* kPins[] = {&kLinePin};
constexpr orv::kit::Shape kShape{.displayName = "Передача данных в ПКиН", .sides = {.left = true, .bottom = true},
                                 .width = 55, .height = 45, .version = 0x10001, .layout = kPins};

// The synchronisation: "Внутренняя" (0), or any other text "Внешняя" (1).
constexpr CUnitFrontEnd::Choices kSynchronisations{"Внутренняя", "Внешняя"};

}  // namespace

class COrvDataLink_PKiN_BRTCtrl : public CLineLink {
    ORV_DECLARE_MEMBERS()

public:
    COrvDataLink_PKiN_BRTCtrl() : CLineLink(kShape, "ManyChanDacText") {}

    std::string GetSynchro() { return kSynchronisations.Text(m_sync); }
    void SetSynchro(const std::string& text) {
        m_sync = kSynchronisations.Value(text);
        SetModifiedFlag();
        SendParamsWhileRunning();
    }

    std::int32_t m_sync = 0;  // 0 internal, 1 external

protected:
    void SendFields() override {
        CLineLink::SendFields();
        Param(1, m_sync);
    }
};

// Both go under one stored name, the line number first.
ORV_BEGIN_MEMBERS(COrvDataLink_PKiN_BRTCtrl, CLineLink)
ORV_ON(kLinePin, OnLine)
ORV_PROP_EX(2, "Synchro", GetSynchro, SetSynchro, m_sync, "Номер передаваемой строки из файла", .since = 0x10001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDataLink_PKiN_BRTCtrl)
