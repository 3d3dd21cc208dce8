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

// The channels arrive as their names.
constexpr orv::kit::In<std::string> kFirst{
    {.id = 1, .name = "Канал 1", .comment = "Имя первого канала", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kSecond{
    {.id = 2, .name = "Канал 2", .comment = "Имя второго канала", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::Out<std::int32_t> kPulse{{.id = 3, .name = "Импульс",
                                              .comment = "На выходе результат сравнения двух каналов",
                                              .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFirst, &kSecond, &kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Компаратор", .sides = {.left = true, .right = true}, .width = 180,
                                 .height = 50, .version = 0x10000, .managerPin = false, .serverClient = true,
                                 .layout = kPins};

// State lives across cycles: previous_ marks where the last span ended, state_ holds the last
// comparison, and first_ says that state_ has yet to be set from real samples.
struct COrvCompareCtrl : CServerReader {
    ORV_DECLARE_MEMBERS()
    COrvCompareCtrl() : CServerReader(kShape, true) {}

    void OnFirst(const std::string& text) { orv::meters::BindChannel(*this, text, channel_[0], nullptr, 0); }
    void OnSecond(const std::string& text) { orv::meters::BindChannel(*this, text, channel_[1], nullptr, 1); }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam) {
            // A start takes the present time as the beginning of the first span, so samples from
            // before the run raise no pulses.
            first_ = true;
            previous_ = m_server.CurrentTime(channel_[0]);
        }
        return 0;
    }
    void OnTick() override {
        // Both calls come before the run mode check, so they are made on each tick, running or
        // not.
        m_server.NumFileUsed(channel_[0]);
        m_server.NumFileUsed(channel_[1]);
        if (Running()) Cycle();
    }
    void Cycle() {
        const double t = m_server.CurrentTime(channel_[0]);
        // Channel time that went back means a new count, so the span starts from zero. With
        // previous_ 50, t 2 and 1000 Hz it is 2000 samples.
        if (t < previous_) previous_ = 0;
        const double f = m_server.Frequency(channel_[0]);
        const double span = (t - previous_) * f;
        // Moved on before the checks below, so a span that is skipped or refused is not read again
        // in the next cycle.
        previous_ = t;
        // Written as a negation so that a NaN span also ends the cycle.
        if (!(span >= 1)) return;
        // The limit is applied before the cast, which keeps the number within int. With a buffer
        // of 2000, a span of 300.7 gives 300 and one of 2500.7 gives 2000; a negative buffer size
        // counts as 0.
        const int n = static_cast<int>(std::min<double>(span, std::max(0, m_server.BufferSize())));
        if (n <= 0) return;
        a_.resize(static_cast<std::size_t>(n));
        b_.resize(static_cast<std::size_t>(n));
        if (m_server.GetData(channel_[0], 0, t, n, a_.data()) != 0 ||
            m_server.GetData(channel_[1], 0, t, n, b_.data()) != 0)
            return;
        std::size_t i = 0;
        // The very first sample pair only sets the state and sends nothing, since there is no
        // earlier state to differ from. The loop then begins at the second pair.
        if (first_) {
            state_ = b_[0] < a_[0] ? 1 : 0;
            first_ = false;
            i = 1;
        }
        // Equal samples keep the state. For a = 1, 3, 3, 2 and b = 2, 2, 3, 3 on a first block,
        // the state starts at 0, the second pair sends 1, the third nothing and the fourth 0.
        for (; i < a_.size(); ++i) {
            if (state_ == 1 && b_[i] > a_[i]) {
                state_ = 0;
                Send(kPulse, 0);
            } else if (state_ == 0 && b_[i] < a_[i]) {
                state_ = 1;
                Send(kPulse, 1);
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
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCompareCtrl)
