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

// The pins of the DC and AC voltmeters, and their one value output.
inline constexpr orv::kit::PinSpec kVoltmeterPins[] = {
    {.id = 1, .name = "Канал", .comment = "ID сигнального канала", .x = 0, .y = 1 / 3.f,
     .direction = orv::proto::PIN_INPUT, .type = orv::proto::IN_POLYSIGNAL, .value = orv::proto::VALUE_INT},
    {.id = 2, .name = "Вкл\\Выкл", .comment = "Включение вольтметра", .x = 0, .y = 2 / 3.f,
     .direction = orv::proto::PIN_INPUT, .type = orv::proto::IN_BOOL, .value = orv::proto::VALUE_INT,
     .multiLink = true},
    {.id = 3, .name = "Число(Yn)", .comment = "Выходные значения вольтметра", .x = 1, .y = 0.5f,
     .direction = orv::proto::PIN_OUTPUT, .type = orv::proto::OUT_SIGNAL, .value = orv::proto::VALUE_FLOAT,
     .multiLink = true, .hostMark = true}};
inline constexpr int kVoltmeterOutputs[] = {3};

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
        std::span<const int> outputs;  // the value pins, in the order of a result's values
    };
    CHostMeter(const orv::kit::Shape& shape, const Kind& kind) : COrvBasicOle(shape), m_kind(kind) {}
    ~CHostMeter() override;

    int OnCreateBlock() override;
    void OnClose(std::uint32_t saveOption) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void applyChannels() override;
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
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
