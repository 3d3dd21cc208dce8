// Server time: a channel's current time on a sync pulse, or with Auto once a
// second of channel time as Frequency evenly spaced values ending at the
// whole second.
#include <algorithm>
#include <cmath>

#include "components/meters/common/reader.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал", .comment = "Имя измерительного канала", .x = 0, .y = 1 / 3.f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Синхро", .comment = "Синхронизация", .x = 0, .y = 2 / 3.f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 3, .name = "Время", .comment = "Время по измерительному каналу", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Время сервера", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30001, .pins = kPins,
                                 .managerPin = false, .serverClient = true};

struct COrvServerTimeCtrl : CServerReader {
    ORV_DECLARE_MEMBERS()
    COrvServerTimeCtrl() : CServerReader(kShape, true) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && orv::meters::BindChannel(*this, text, channel_, nullptr, 0) == orv::meters::Binding::Empty) {
            for (int i = 0; i < m_server.QuanChannel(); ++i) m_server.NumFileUsed(i);
            channel_ = -1;
        }
        if (pinId == 2 && valueType == VALUE_INT && value == 1 && channel_ >= 0) {
            time_ = static_cast<float>(m_server.CurrentTime(channel_));
            SendFloat(3, time_);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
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
        if (t < lastWhole_) {
            lastWhole_ = t;
        } else if (t - lastWhole_ >= 1.0f) {
            const float g = std::trunc(t);
            lastWhole_ = time_ = g;
            for (int i = 1; i <= frequency_; ++i)
                SendFloat(3, g - 1.0f + static_cast<float>(i) / static_cast<float>(frequency_));
        }
    }

    orv::com::VariantBool GetAuto() { return orv::com::toVariantBool(auto_); }
    void SetAuto(orv::com::VariantBool v) {
        auto_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    std::int32_t GetFrequency() { return frequency_; }
    void SetFrequency(std::int32_t v) {
        frequency_ = std::clamp(v, 1, 1000);
        SetModifiedFlag();
    }

    std::int32_t channel_ = 0;
    bool auto_ = false;
    std::int32_t frequency_ = 10;
    float time_ = 0, lastWhole_ = 0;
};

ORV_BEGIN_MEMBERS(COrvServerTimeCtrl, CServerReader)
ORV_PERSISTED(channel_, "Канал", 0, .since = 0x10000)
ORV_PROPERTY_EX(1, "Auto", GetAuto, SetAuto, auto_, "Автоопрос", false, .since = 0x30001)
ORV_PROPERTY_EX(2, "Frequency", GetFrequency, SetFrequency, frequency_, "Частота опроса", 10, .since = 0x30001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvServerTimeCtrl)
