// The LPS-305 power supply, two channels, through the program "LPS305": the
// voltage and current limits of both channels and the output switch go to
// the program as they change; each result puts both channels' measured
// voltage and current on the outputs.
//
// Parameters: 0 voltage limit of channel 1, 1 of channel 2, 2 current limit
// of channel 1, 3 of channel 2, 8 output on. A result block starts with the
// measured U1, U2, I1, I2.
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "components/instruments/common/unitinstrument.h"

using namespace orv::proto;

namespace {

// The inputs sit at sixths of the height (1/6 to 5/6) and the outputs at fifths (0.2 to 0.8). Pins
// go channel by channel, voltage then current, while the program's parameters and results group
// both voltages before both currents.
constexpr orv::kit::In<float> kU1{
    {.id = 1, .name = "U1", .comment = "Ограничение по напряжению первого канала", .y = 1.0f / 6}};
constexpr orv::kit::In<float> kI1{{.id = 2, .name = "I1", .comment = "Ограничение по току первого канала", .y = 1.0f / 3}};
constexpr orv::kit::In<float> kU2{
    {.id = 3, .name = "U2", .comment = "Ограничение по напряжению второго канала", .y = 0.5f}};
constexpr orv::kit::In<float> kI2{{.id = 4, .name = "I2", .comment = "Ограничение по току второго канала", .y = 2.0f / 3}};
constexpr orv::kit::In<std::int32_t> kSwitch{
    {.id = 5, .name = "Вкл/выкл", .comment = "Включение", .y = 5.0f / 6, .multiLink = true}};
constexpr orv::kit::Out<float> kVoltage1{{.id = 6,
                                          .name = "Напр. 1",
                                          .comment = "Текущее значение напряжения по первому каналу",
                                          .y = 0.2f,
                                          .multiLink = true,
                                          .hostMark = true}};
constexpr orv::kit::Out<float> kCurrent1{{.id = 7,
                                          .name = "Ток 1",
                                          .comment = "Текущее значение по току по первому каналу",
                                          .y = 0.4f,
                                          .multiLink = true,
                                          .hostMark = true}};
constexpr orv::kit::Out<float> kVoltage2{{.id = 8,
                                          .name = "Напр. 2",
                                          .comment = "Текущее значение по напряжению по второму каналу",
                                          .y = 0.6f,
                                          .multiLink = true,
                                          .hostMark = true}};
constexpr orv::kit::Out<float> kCurrent2{{.id = 9,
                                          .name = "Ток 2",
                                          .comment = "Текущее значение по току по второму каналу",
                                          .y = 0.8f,
                                          .multiLink = true,
                                          .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kU1,       &kI1,       &kU2,       &kI2,      &kSwitch,
                                                &kVoltage1, &kCurrent1, &kVoltage2, &kCurrent2};

constexpr orv::kit::Shape kShape{.displayName = "Источник питания LPS-305", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 100, .version = 0x10000, .managerPin = false,
                                 .layout = kPins};

// Handed to the base class constructor; of a result block OnResult reads only the first four
// values.
constexpr std::size_t kResultFloats = 17;

// The fields in the program's order, each with its parameter index.
enum Field : std::size_t { kFieldU1, kFieldU2, kFieldI1, kFieldI2, kFieldOutput, kFields };
// Indexed by Field, so its order must match the enum and the values array in SendFields. The first
// four positions equal their parameter index; the output is field 4 but parameter 8.
constexpr std::int32_t kIndex[kFields] = {0, 1, 2, 3, 8};

}  // namespace

// Every change takes the same path: store the value, mark its field in m_changed, then call
// SendParams. SendFields passes on just the marked fields and clears their marks. Since all marks
// start set and are set again when the program leaves, a newly started program gets the full state
// and later sends carry only differences.
class COrvLPS305Ctrl : public CUnitInstrument {
    ORV_DECLARE_MEMBERS()

public:
    COrvLPS305Ctrl() : CUnitInstrument(kShape, "LPS305", 0, kResultFloats) {}

    // The limit the text names ("U1", "U2", "I1", "I2", exactly); 0 for any other.
    float GetLimit(const std::string& name) {
        const float* limit = LimitOf(name);
        return limit ? *limit : 0.0f;
    }
    void SetLimit(const std::string& name, float value) {
        float* limit = LimitOf(name);
        // An unknown name is dropped quietly: nothing is marked or sent, and LimitPut still
        // answers S_OK.
        if (!limit) return;
        *limit = value;
        // Marked even when the value equals the old one, so a limit set by name is sent again,
        // unlike one arriving on a pin.
        m_changed[FieldOf(limit)] = true;
        SendChanged();
        SetModifiedFlag();
    }

    // Both voltage limits and the output go to 0; the current limits stay.
    void Reset() {
        m_u1 = m_u2 = 0.0f;
        m_output = 0;
        // All three are marked whether or not they were already 0, so the zeros go out again. The
        // marks must be set before SendChanged, as unmarked fields are skipped.
        m_changed[kFieldU1] = m_changed[kFieldU2] = m_changed[kFieldOutput] = true;
        SendChanged();
    }

    // Limit takes an argument, the limit's name, so it is served by this static pair, which gets
    // the object as self and casts it back. In both functions args[0] is the name, and argError
    // receives the position of the argument that failed.
    static orv::com::HRESULT LimitGet(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                      orv::com::Variant* result, unsigned* argError) {
        if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
        const auto name = args[0].to<std::string>();
        if (!name) {
            if (argError) *argError = 0;
            return orv::com::DISP_E_TYPEMISMATCH;
        }
        if (result) *result = orv::com::Variant(static_cast<COrvLPS305Ctrl*>(self)->GetLimit(*name));
        return orv::com::S_OK;
    }
    // A limit that is no finite number is refused and nothing changes.
    static orv::com::HRESULT LimitPut(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                      orv::com::Variant*, unsigned* argError) {
        if (args.size() != 2) return orv::com::DISP_E_BADPARAMCOUNT;
        const auto name = args[0].to<std::string>();
        const auto value = args[1].to<double>();
        if (!name || !value) {
            // When both arguments fail to convert, the name (0) is the one reported.
            if (argError) *argError = name ? 1 : 0;
            return orv::com::DISP_E_TYPEMISMATCH;
        }
        // The test comes after narrowing because a finite double can be too large for a float:
        // 1e39 exceeds the float maximum of about 3.4e38 and becomes infinity here.
        const auto limit = static_cast<float>(*value);
        if (!std::isfinite(limit)) {
            if (argError) *argError = 1;
            return orv::com::DISP_E_OVERFLOW;
        }
        static_cast<COrvLPS305Ctrl*>(self)->SetLimit(*name, limit);
        return orv::com::S_OK;
    }

    float m_u1 = 0.0f, m_u2 = 0.0f, m_i1 = 0.0f, m_i2 = 0.0f;

protected:
    void SendFields() override {
        // A double holds every float and every 32-bit integer exactly, so the limits and the
        // switch can share one array. The order is that of Field.
        const double values[kFields] = {m_u1, m_u2, m_i1, m_i2, static_cast<double>(m_output)};
        for (std::size_t f = 0; f < kFields; ++f) {
            // If only the switch was turned to 1, the loop makes the single call Param(8, 1.0).
            if (!m_changed[f]) continue;
            Param(kIndex[f], values[f]);
            m_changed[f] = false;
        }
    }
    // What was sent went to the program that has left, so every field counts as unsent again.
    void OnProgramLeft() override { m_changed.fill(true); }

    // The block holds U1, U2, I1, I2 first.
    void OnResult(std::span<const float> values) override {
        // Each pin is paired with its place in the block, where U2 comes before I1. A block
        // starting 12, 5, 0.5, 0.2 puts 12 V and 0.5 A on channel 1's pins, 5 V and 0.2 A on
        // channel 2's.
        const std::pair<const orv::kit::Out<float>*, std::size_t> outputs[] = {
            {&kVoltage1, 0}, {&kCurrent1, 2}, {&kVoltage2, 1}, {&kCurrent2, 3}};
        // A shorter block feeds only the pins it reaches: with two values, just the two voltages
        // are sent.
        for (const auto& [pin, at] : outputs)
            if (at < values.size()) Send(*pin, values[at]);
    }

private:
    void OnU1(float v, const orv::kit::Arrival& a) { SetFromPin(m_u1, kFieldU1, v, a); }
    void OnI1(float v, const orv::kit::Arrival& a) { SetFromPin(m_i1, kFieldI1, v, a); }
    void OnU2(float v, const orv::kit::Arrival& a) { SetFromPin(m_u2, kFieldU2, v, a); }
    void OnI2(float v, const orv::kit::Arrival& a) { SetFromPin(m_i2, kFieldI2, v, a); }
    // The switch is taken as it came, and goes again even when it did not change.
    void OnSwitch(std::int32_t v, const orv::kit::Arrival& a) {
        // The raw arrival is converted only to decide whether it counts as a setting; the value
        // stored is v.
        if (!SettingOf(AsFloat(a.value, a.valueType, a.text()), a)) return;
        m_output = v;
        m_changed[kFieldOutput] = true;
        SendChanged();
    }

    // A limit from a pin changes only when it is a number other than the one held.
    void SetFromPin(float& limit, Field field, float v, const orv::kit::Arrival& a) {
        const auto value = SettingOf(v, a);
        if (!value) return;
        if (*value != limit) {
            limit = *value;
            m_changed[field] = true;
        }
        // Called even when the limit did not change, so a field still marked from earlier is
        // offered again.
        SendChanged();
    }

    void SendChanged() { SendParams(); }

    // The match is case-sensitive. The pointer leads into this object, so writing through it
    // changes the limit itself.
    float* LimitOf(const std::string& name) {
        if (name == "U1") return &m_u1;
        if (name == "U2") return &m_u2;
        if (name == "I1") return &m_i1;
        if (name == "I2") return &m_i2;
        return nullptr;
    }
    // Tells the field by the member's address, so it needs a non-null pointer from LimitOf;
    // anything unrecognised counts as I2.
    Field FieldOf(const float* limit) const {
        if (limit == &m_u1) return kFieldU1;
        if (limit == &m_u2) return kFieldU2;
        if (limit == &m_i1) return kFieldI1;
        return kFieldI2;
    }

    std::int32_t m_output = 0;  // not stored
    // Needs one true per Field: an element without an initialiser would start false, and its field
    // would be missing from the first send.
    std::array<bool, kFields> m_changed{true, true, true, true, true};
};

namespace {
constexpr orv::com::VarType kLimitParams[] = {orv::com::VT_BSTR, orv::com::VT_EMPTY};
// Written out by hand after the class, since it takes the addresses of the two static accessors.
constexpr orv::com::DispatchEntry kLimit{1, "Limit", orv::com::MemberKind::Property, orv::com::VT_R4, kLimitParams, 1,
                                         &COrvLPS305Ctrl::LimitGet, &COrvLPS305Ctrl::LimitPut, nullptr};
}  // namespace

// The four limits are kept but the output switch is not, so a new object starts with the output at
// 0.
ORV_BEGIN_MEMBERS(COrvLPS305Ctrl, CUnitInstrument)
::orv::kit::Member{kLimit},
ORV_DISP_METHOD(2, "Reset", Reset)
ORV_ON(kU1, OnU1)
ORV_ON(kI1, OnI1)
ORV_ON(kU2, OnU2)
ORV_ON(kI2, OnI2)
ORV_ON(kSwitch, OnSwitch)
ORV_KEPT(m_u1, "Ограничение по напряжения на первом канале", .since = 0x10000)
ORV_KEPT(m_u2, "Ограничение по напряжению на втором канале", .since = 0x10000)
ORV_KEPT(m_i1, "Ограничение по току на первом канале", .since = 0x10000)
ORV_KEPT(m_i2, "Ограничение по току на втором канале", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvLPS305Ctrl)
