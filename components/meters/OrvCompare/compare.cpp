// The comparator: 1 each time channel 1 rises above channel 2, 0 each time it
// falls below, sample by sample over what arrived since the previous cycle.
// A cycle reads at most what the data server keeps, skips an empty or
// backward span and any read the server refuses; its blocks are kept from
// cycle to cycle.
#include <algorithm>
#include <vector>

#include "components/meters/common/reader.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал 1", .comment = "Имя первого канала", .x = 0, .y = 1 / 3.f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 2, .name = "Канал 2", .comment = "Имя второго канала", .x = 0, .y = 2 / 3.f, .direction = PIN_INPUT,
     .type = IN_POLYSIGNAL, .value = VALUE_INT},
    {.id = 3, .name = "Импульс", .comment = "На выходе результат сравнения двух каналов", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Компаратор", .sides = {.left = true, .right = true}, .width = 180,
                                 .height = 50, .version = 0x10000, .pins = kPins, .managerPin = false,
                                 .serverClient = true};

struct COrvCompareCtrl : CServerReader {
    ORV_DECLARE_MEMBERS()
    COrvCompareCtrl() : CServerReader(kShape, true) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 || pinId == 2) orv::meters::BindChannel(*this, text, channel_[pinId - 1], nullptr, pinId - 1);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam) {
            first_ = true;
            previous_ = m_server.CurrentTime(channel_[0]);
        }
        return 0;
    }
    void OnTick() override {
        m_server.NumFileUsed(channel_[0]);
        m_server.NumFileUsed(channel_[1]);
        if (Running()) Cycle();
    }
    void Cycle() {
        const double t = m_server.CurrentTime(channel_[0]);
        if (t < previous_) previous_ = 0;
        const double f = m_server.Frequency(channel_[0]);
        const double span = (t - previous_) * f;
        previous_ = t;
        if (!(span >= 1)) return;
        const int n = static_cast<int>(std::min<double>(span, std::max(0, m_server.BufferSize())));
        if (n <= 0) return;
        a_.resize(static_cast<std::size_t>(n));
        b_.resize(static_cast<std::size_t>(n));
        if (m_server.GetData(channel_[0], 0, t, n, a_.data()) != 0 ||
            m_server.GetData(channel_[1], 0, t, n, b_.data()) != 0)
            return;
        std::size_t i = 0;
        if (first_) {
            state_ = b_[0] < a_[0] ? 1 : 0;
            first_ = false;
            i = 1;
        }
        for (; i < a_.size(); ++i) {
            if (state_ == 1 && b_[i] > a_[i]) {
                state_ = 0;
                SendInt(3, 0);
            } else if (state_ == 0 && b_[i] < a_[i]) {
                state_ = 1;
                SendInt(3, 1);
            }
        }
    }

    std::int32_t channel_[2] = {0, 0};
    double previous_ = 0;
    bool first_ = true;
    int state_ = 0;
    std::vector<float> a_, b_;
};

ORV_BEGIN_MEMBERS(COrvCompareCtrl, CServerReader)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCompareCtrl)
