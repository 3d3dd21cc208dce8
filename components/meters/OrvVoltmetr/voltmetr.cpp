// The AC voltmeter: one row of the host's "VoltMeter" program; its RMS, peak
// or amplitude, linear or in decibels, comes back through MultiVoltmeterACData.
#include "components/meters/common/hostmeter.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::meters::kAverageTime;

// The base properties go with every save: the channel's name is stored under
// the same name as one of them and would otherwise be read back as theirs.
constexpr orv::kit::Shape kShape{.displayName = "Вольтметр переменного тока",
                                 .sides = {.left = true, .right = true, .bottom = true}, .width = 180, .height = 52,
                                 .version = 0x30000, .serverClient = true, .exchangeBookkeeping = false,
                                 .layout = orv::meters::kVoltmeterPins};
constexpr CHostMeter::Kind kKind{"VoltMeter", EV_NewVoltmeterAC, EV_VoltmeterACSRVChanNum, 0, false,
                                 orv::meters::kVoltmeterOutputs};

constexpr const char* kMeasures[] = {"СКЗ", "Пик", "Амплитуда"};
constexpr orv::meters::Choices kMeasureType{kMeasures, 2};
constexpr const char* kScales[] = {"Линейный", "Децибельный"};
constexpr orv::meters::Choices kScale{kScales, 1};

struct COrvVoltmetrCtrl : CHostMeter {
    ORV_DECLARE_MEMBERS()
    COrvVoltmetrCtrl() : CHostMeter(kShape, kKind) {}

    std::string GetAverageTime() { return kAverageTime.Text(average_); }
    void SetAverageTime(const std::string& t) { Set(average_, kAverageTime.Index(t), EV_VoltmeterACAverageTime); }
    std::string GetMeasureType() { return kMeasureType.Text(measure_); }
    void SetMeasureType(const std::string& t) { Set(measure_, kMeasureType.Index(t), EV_VoltmeterACMeasureType); }
    std::string GetScale() { return kScale.Text(scale_); }
    void SetScale(const std::string& t) { Set(scale_, kScale.Index(t), EV_VoltmeterACScale); }
    void Set(std::int32_t& field, std::int32_t value, orv::com::DispId event) {
        field = value;
        Report(event, value);
        SetModifiedFlag();
    }
    std::int32_t MultiVoltmeterACData(float value) {
        PassOn({value});
        return 0;
    }

    std::int32_t average_ = 0, measure_ = 0, scale_ = 0;
};

ORV_BEGIN_MEMBERS(COrvVoltmetrCtrl, CHostMeter)
ORV_ON(orv::meters::kVoltmeterOnOff, OnOnOff)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, average_, "Усреднение", .since = 0x10000)
ORV_KEPT(m_position, "Канал", .since = 0x10000)
ORV_PROP_EX(2, "MeasureType", GetMeasureType, SetMeasureType, measure_, "СКЗ - пик - амплитуда",
            .since = 0x10000)
ORV_PROP_EX(3, "Activate", GetActivate, SetActivate, m_on, "Состояние", .since = 0x10000)
ORV_KEPT(m_channelName, "Имя канала", .since = 0x10000)
ORV_PROP_EX(4, "Scale", GetScale, SetScale, scale_, "Масштаб", .since = 0x10001)
ORV_DISP_METHOD(10, "MultiVoltmeterACData", MultiVoltmeterACData)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvVoltmetrCtrl)
