// The current level: the data server's level of a channel, sent in run mode
// whenever the server's running time moved on by more than 0.1 s. The
// library's soft-timer thread only posts, every 100 ms; every call of the
// Server control runs on the window's thread.
#include "components/meters/common/reader.h"
#include "framework/glue/module.h"
#include "framework/ticks.h"

using namespace orv::proto;

// The channel arrives as its name.
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Текущий канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::Out<float> kLevel{
    {.id = 2, .name = "Уровень", .comment = "Текущий уровень сигнала", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kLevel};
constexpr orv::kit::Shape kShape{.displayName = "Текущий уровень", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 52, .version = 0x10000, .managerPin = false,
                                 .serverClient = true, .layout = kPins};

struct COrvCurrenlLevelCtrl : CServerReader {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()
    COrvCurrenlLevelCtrl() : CServerReader(kShape, false) {}

    // A visible child with control id 1001.
    void CreateServer() override {
        if (m_server.Create("", CDSRV::WS_CHILD | CDSRV::WS_VISIBLE, {0, 0, 0, 0}, this, 1001)) m_server.Connect();
        last_ = m_server.TotalTime();
    }
    int OnCreateBlock() override {
        CServerReader::OnCreateBlock();
        AddSoftTimer(moduleState(), handle(), 100);
        return 0;
    }
    void OnClose(std::uint32_t saveOption) override {
        RemoveSoftTimer(moduleState(), handle());
        CServerReader::OnClose(saveOption);
    }
    void OnChannel(const std::string& text) {
        channel_ = -1;
        orv::meters::BindChannel(*this, text, channel_, nullptr, 0);
    }
    LRESULT OnSoftTimer(WPARAM, LPARAM) {
        if (!m_server.GetSafeHwnd()) return 0;
        m_server.NumFileUsed(channel_ < 0 ? 0 : channel_);
        const double now = m_server.TotalTime();
        if (!(now - last_ > 0.1)) return 0;
        last_ = now;
        Refresh();
        return 0;
    }
    void Refresh() {
        if (!Running()) return;
        if (channel_ < 0)
            SendAs(kLevel, 0, sHelpString, FloatBits(0.0f), VALUE_FLOAT_BAD);
        else
            Send(kLevel, m_server.ChannelLevel(channel_));
    }

    std::int32_t channel_ = -1;
    double last_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvCurrenlLevelCtrl, CServerReader)
ORV_ON_MESSAGE(WM_ORV_SOFT_TIMER, &COrvCurrenlLevelCtrl::OnSoftTimer)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvCurrenlLevelCtrl, CServerReader)
ORV_ON(kChannel, OnChannel)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCurrenlLevelCtrl)
