#pragma once
// CHostMeter: a meter whose program the host runs for every meter of its kind
// in one Unit control of its own. The meter registers with the host by its
// creation event under its meter number (its row in the host's list), reports
// each setting by an event (own window, number, value), and gets its results
// back through its result method. Meters that settle pass results on only once
// ReactionTime seconds of the soft timer have passed since a run or edit
// switch, an on switch, or a new channel list while running.
//
// Meter numbers count every meter of a kind made in the process, deleted ones
// included, and go on counting when the library is unloaded and loaded again:
// the host keeps its rows for the life of the process.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "components/meters/common/frontend.h"

namespace orv::meters {


// The next number of a kind of meter in this process (0 first).
std::int32_t NextMeterNumber(const char* kind);
}  // namespace orv::meters

class CHostMeter : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    struct Kind {
        const char* name;           // what the meter numbers are counted by
        orv::com::DispId created;   // the creation event
        orv::com::DispId channel;   // the channel event
        std::int32_t queue;         // 0: not set
        bool settles;
        std::span<const orv::kit::Out<float>* const> outputs;  // the value pins, in the order of a result's values
    };
    // The channel input every meter of the family has first: the channel arrives as its name.
    static constexpr orv::kit::In<std::string> kChannel{{.id = 1,
                                                         .name = "Канал",
                                                         .comment = "ID сигнального канала",
                                                         .type = orv::proto::IN_POLYSIGNAL,
                                                         .value = orv::proto::VALUE_INT}};
    CHostMeter(const orv::kit::Shape& shape, const Kind& kind) : COrvBasicOle(shape), m_kind(kind) {}
    ~CHostMeter() override;

    int OnCreateBlock() override;
    void OnClose(std::uint32_t saveOption) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void applyChannels() override;
    void OnChannel(const std::string& text);
    // The handler of a member's on/off input: 1 is on (and restarts the settling), anything else off.
    void OnOnOff(std::int32_t v);
    void AboutBox();

    orv::com::VariantBool GetActivate() { return orv::com::toVariantBool(m_on != 0); }
    void SetActivate(orv::com::VariantBool v);
    float GetReactionTime() { return m_reaction; }
    void SetReactionTime(float v) {
        m_reaction = v;
        SetModifiedFlag();
    }

    std::int32_t Number() const { return m_number; }
    bool Settling() const { return m_settling; }

protected:
    // A setting's event to the host; the host reads its value as a whole
    // number, as the events declare it.
    void Report(orv::com::DispId event, std::int32_t value);
    // A result from the host: the values go to the outputs when they may.
    void PassOn(std::initializer_list<float> values);
    void RestartSettling() {
        m_settling = true;
        m_seconds = 0;
    }

    std::int32_t m_number = 0;
    std::int32_t m_on = 1;
    std::int32_t m_position = 0;
    std::string m_channelName;
    float m_reaction = 0;

private:
    LRESULT OnSoftTimer(WPARAM, LPARAM);

    const Kind& m_kind;
    bool m_settling = true;
    int m_seconds = 0;
};

namespace orv::meters {

// The DC and AC voltmeters' switch and their one value output.
inline constexpr orv::kit::In<std::int32_t> kVoltmeterOnOff{
    {.id = 2, .name = "Вкл\\Выкл", .comment = "Включение вольтметра", .multiLink = true}};
inline constexpr orv::kit::Out<float> kVoltmeterValue{
    {.id = 3, .name = "Число(Yn)", .comment = "Выходные значения вольтметра", .multiLink = true, .hostMark = true}};
inline constexpr const orv::kit::PinHandle* kVoltmeterPins[] = {&CHostMeter::kChannel, &kVoltmeterOnOff,
                                                                &kVoltmeterValue};
inline constexpr const orv::kit::Out<float>* kVoltmeterOutputs[] = {&kVoltmeterValue};

}  // namespace orv::meters
