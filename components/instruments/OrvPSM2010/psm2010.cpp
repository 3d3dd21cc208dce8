// The PSM-2010 power supply, one channel, through the program "PSM2010": the
// voltage and current limits, the output switch and the periodic status poll
// go to the program as they change; each result puts the measured voltage
// and current on the outputs.
//
// Parameters: 0 voltage limit, 1 current limit, 2 output on, 13 periodic
// status poll. A result block starts with the measured U and I.
#include <array>

#include "components/instruments/common/unitinstrument.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<float> kU{{.id = 1, .name = "U", .comment = "Ограничение по напряжению канала", .y = 0.25f}};
constexpr orv::kit::In<float> kI{{.id = 2, .name = "I", .comment = "Ограничение по току канала", .y = 0.5f}};
constexpr orv::kit::In<std::int32_t> kSwitch{
    {.id = 3, .name = "Вкл/выкл", .comment = "Включение", .y = 0.75f, .multiLink = true}};
constexpr orv::kit::Out<float> kVoltage{{.id = 4,
                                         .name = "Напр.",
                                         .comment = "Текущее значение напряжения по каналу",
                                         .y = 1.0f / 3,
                                         .multiLink = true,
                                         .hostMark = true}};
constexpr orv::kit::Out<float> kCurrent{{.id = 5,
                                         .name = "Ток",
                                         .comment = "Текущее значение по току по каналу",
                                         .y = 2.0f / 3,
                                         .multiLink = true,
                                         .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kU, &kI, &kSwitch, &kVoltage, &kCurrent};

constexpr orv::kit::Shape kShape{.displayName = "Источник питания PSM-2010", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 68, .version = 0x10000, .managerPin = false,
                                 .layout = kPins};

constexpr std::size_t kResultFloats = 13;

// The fields in the program's order, each with its parameter index.
enum Field : std::size_t { kFieldU, kFieldI, kFieldOutput, kFieldSurvey, kFields };
constexpr std::int32_t kIndex[kFields] = {0, 1, 2, 13};

}  // namespace

class COrvPSM2010Ctrl : public CUnitInstrument {
    ORV_DECLARE_MEMBERS()

public:
    COrvPSM2010Ctrl() : CUnitInstrument(kShape, "PSM2010", 0, kResultFloats) {}

    bool GetSurvey() { return m_survey != 0; }
    // While the project runs the poll goes to the program at once.
    void SetSurvey(bool on) {
        m_survey = on ? 1 : 0;
        m_changed[kFieldSurvey] = true;
        if (Running()) SendParams();
        SetModifiedFlag();
    }

    float m_u = 0.0f, m_i = 0.0f;
    std::int32_t m_survey = 1;

protected:
    void SendFields() override {
        const double values[kFields] = {m_u, m_i, static_cast<double>(m_output), static_cast<double>(m_survey)};
        for (std::size_t f = 0; f < kFields; ++f) {
            if (!m_changed[f]) continue;
            Param(kIndex[f], values[f]);
            m_changed[f] = false;
        }
    }
    void OnProgramLeft() override { m_changed.fill(true); }

    // The block holds U and I first.
    void OnResult(std::span<const float> values) override {
        if (values.size() > 0) Send(kVoltage, values[0]);
        if (values.size() > 1) Send(kCurrent, values[1]);
    }

private:
    // Every value that arrives goes to the program, changed or not.
    void OnU(float v, const orv::kit::Arrival& a) { SetFromPin(m_u, kFieldU, v, a); }
    void OnI(float v, const orv::kit::Arrival& a) { SetFromPin(m_i, kFieldI, v, a); }
    void OnSwitch(std::int32_t v, const orv::kit::Arrival& a) {
        if (!SettingOf(AsFloat(a.value, a.valueType, a.text()), a)) return;
        m_output = v;
        m_changed[kFieldOutput] = true;
        SendParams();
    }
    void SetFromPin(float& limit, Field field, float v, const orv::kit::Arrival& a) {
        const auto value = SettingOf(v, a);
        if (!value) return;
        limit = *value;
        m_changed[field] = true;
        SendParams();
    }

    std::int32_t m_output = 0;  // not stored
    std::array<bool, kFields> m_changed{true, true, true, true};
};

ORV_BEGIN_MEMBERS(COrvPSM2010Ctrl, CUnitInstrument)
ORV_ON(kU, OnU)
ORV_ON(kI, OnI)
ORV_ON(kSwitch, OnSwitch)
ORV_KEPT(m_u, "Ограничение по напряжения на канале", .since = 0x10000)
ORV_KEPT(m_i, "Ограничение по току на канале", .since = 0x10000)
ORV_PROP_EX(1, "Survey", GetSurvey, SetSurvey, m_survey, "Периодический опрос статуса прибора", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPSM2010Ctrl)
