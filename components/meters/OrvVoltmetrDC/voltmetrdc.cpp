// The DC voltmeter: one row of the host's "VoltMeterDC" program; the mean of
// its channel comes back through MultiVDCData once it has settled.
#include "components/meters/common/hostmeter.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::kAverageTime;

// The base properties go with every save: the channel's name is stored under
// the same name as one of them and would otherwise be read back as theirs.
constexpr orv::kit::Shape kShape{.displayName = "Вольтметр постоянного тока",
                                 .sides = {.left = true, .right = true, .bottom = true}, .width = 180, .height = 52,
                                 .version = 0x30000, .serverClient = true, .exchangeBookkeeping = false,
                                 .layout = orv::meters::kVoltmeterPins};
constexpr CHostMeter::Kind kKind{"VoltMeterDC", EV_NewVoltmeter, EV_VoltmeterDCSRVChanNum, 15, true,
                                 orv::meters::kVoltmeterOutputs};

struct COrvVoltmetrDCCtrl : CHostMeter {
    ORV_DECLARE_MEMBERS()
    COrvVoltmetrDCCtrl() : CHostMeter(kShape, kKind) {}

    std::string GetAverageTime() { return kAverageTime.Text(average_); }
    void SetAverageTime(const std::string& t) {
        average_ = kAverageTime.Index(t);
        Report(EV_VoltmeterDCAverageTime, average_);
    }
    std::int32_t MultiVDCData(float value) {
        PassOn({value});
        return 0;
    }

    std::int32_t average_ = 0;
};

ORV_BEGIN_MEMBERS(COrvVoltmetrDCCtrl, CHostMeter)
ORV_ON(orv::meters::kVoltmeterOnOff, OnOnOff)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, average_, "Усреднение", .since = 0x10000)
ORV_PROP_EX(3, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10000)
ORV_KEPT(m_position, "Канал", .since = 0x10000)
ORV_KEPT(m_channelName, "Имя канала", .since = 0x10000)
ORV_PROP_EX(2, "ReactionTime", GetReactionTime, SetReactionTime, m_reaction,
            "Минимальное время сервера для работы", .since = 0x10001)
ORV_DISP_METHOD(4, "MultiVDCData", MultiVDCData)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvVoltmetrDCCtrl)
