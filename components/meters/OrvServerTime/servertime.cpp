// Server time: a channel's current time on a sync pulse, or with Auto once a
// second of channel time as Frequency evenly spaced values ending at the
// whole second.
#include <algorithm>
#include <cmath>

#include "components/meters/common/reader.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channel arrives as its name.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Имя измерительного канала", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kSync{{.id = 2, .name = "Синхро", .comment = "Синхронизация", .multiLink = true}};
constexpr orv::kit::Out<float> kTime{
    {.id = 3, .name = "Время", .comment = "Время по измерительному каналу", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kSync, &kTime};
constexpr orv::kit::Shape kShape{.displayName = "Время сервера", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30001, .managerPin = false,
                                 .serverClient = true, .layout = kPins};

struct COrvServerTimeCtrl : CServerReader {
    ORV_DECLARE_MEMBERS()
    COrvServerTimeCtrl() : CServerReader(kShape, true) {}

    void OnChannel(const std::string& text) {
        // An empty name sets channel_ to -1, which makes OnSync ignore pulses and OnTick return
        // before the Auto part.
        if (orv::meters::BindChannel(*this, text, channel_, nullptr, 0) == orv::meters::Binding::Empty) {
            for (int i = 0; i < m_server.QuanChannel(); ++i) m_server.NumFileUsed(i);
            channel_ = -1;
        }
    }
    // Only an integer 1 is a sync pulse (a float 1 is not).
    void OnSync(std::int32_t v, const orv::kit::Arrival& a) {
        if (a.valueType == VALUE_INT && v == 1 && channel_ >= 0) {
            // The time is read afresh at the pulse, not taken from the last tick.
            time_ = static_cast<float>(m_server.CurrentTime(channel_));
            Send(kTime, time_);
        }
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Counting starts again from zero at either change of run mode. If the channel already
        // stands at 57.3, the next Auto tick sends one set, for second 57, and not the 56 before
        // it.
        time_ = lastWhole_ = 0;
        return 0;
    }
    void OnTick() override {
        if (channel_ < 0) {
            m_server.NumFileUsed(0);
            return;
        }
        m_server.NumFileUsed(channel_);
        if (!auto_) return;
        const float t = static_cast<float>(m_server.CurrentTime(channel_));
        time_ = t;
        // Channel time went back, so the wait restarts from there: after a drop to 3.4 the next
        // set is due at 4.4 and covers second 4.
        if (t < lastWhole_) {
            lastWhole_ = t;
        } else if (t - lastWhole_ >= 1.0f) {
            // Remembering the whole second keeps late ticks from adding up: a set sent at 5.03
            // makes the next one due at 6.0, not 6.03.
            const float g = std::trunc(t);
            lastWhole_ = time_ = g;
            // All values of the second go out in one tick. With frequency_ 10 and g 5 they are
            // 4.1, 4.2 and so on to 5.0; starting at 1 leaves out 4.0, which ended the set before.
            // A frequency of 0 would send nothing and divide nothing.
            for (int i = 1; i <= frequency_; ++i)
                Send(kTime, g - 1.0f + static_cast<float>(i) / static_cast<float>(frequency_));
        }
    }

    orv::com::VariantBool GetAuto() { return orv::com::toVariantBool(auto_); }
    void SetAuto(orv::com::VariantBool v) {
        auto_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    std::int32_t GetFrequency() { return frequency_; }
    // Stores the value as given; the range 1 to 1000 is stated in the member table.
    void SetFrequency(std::int32_t v) {
        frequency_ = v;
        SetModifiedFlag();
    }

    // Starts at 0, so a new block reads channel 0 until a name arrives; -1 means that the name was
    // emptied.
    std::int32_t channel_ = 0;
    bool auto_ = false;
    std::int32_t frequency_ = 10;
    float time_ = 0, lastWhole_ = 0;
};

ORV_BEGIN_MEMBERS(COrvServerTimeCtrl, CServerReader)
ORV_ON(kChannel, OnChannel)
ORV_ON(kSync, OnSync)
ORV_KEPT(channel_, "Канал", .since = 0x10000)
ORV_PROP_EX(1, "Auto", GetAuto, SetAuto, auto_, "Автоопрос", .since = 0x30001)
ORV_PROP_EX(2, "Frequency", GetFrequency, SetFrequency, frequency_, "Частота опроса", .since = 0x30001, .min = 1,
            .max = 1000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvServerTimeCtrl)
