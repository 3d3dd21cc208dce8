// The encoder wheel: the knob turned by a data-server channel. While the
// project runs, the channel's newest sample is read once per sample period
// on the framework's tick (about every 20 ms, on the window's thread); each
// change of the channel is added to the value, turns the knob by the same
// share of ValueOnLap and goes out on its pin. The operator chooses the channel
// from a menu of the data server's channels, and may turn the knob with the
// mouse as on the endless selector while the channel is there.
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>
#include <string>

#include "components/widgets/common/knob.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/menuplace.h"
#include "framework/painting.h"
#include "framework/ticks.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Энкодер S4E", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x10000, .serverClient = true,
                                 .layout = orv::ind::kKnobPins};

constexpr const char* kNoChannel = "вх.канал";
constexpr const char* kYes = "Да";
constexpr std::int64_t kIdleKeepAliveMs = 500;

}  // namespace

class CORVEncoderS4ECtrl : public orv::ind::CKnob {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVEncoderS4ECtrl()
        : CKnob(kShape, {.valueOnLap = 1.0f, .valueInStep = 0.05f, .stepMove = true, .form = kDisc, .encoder = true}) {}

    std::string GetShowList() { return showList_; }
    void SetShowList(const std::string& v) {
        showList_ = v;
        SetModifiedFlag();
    }
    std::string GetChannel() { return channel_; }
    void SetChannel(const std::string& v) {
        if (v != channel_) {
            channel_ = v;
            LookUp();
        }
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    int OnCreateBlock() override {
        CKnob::OnCreateBlock();
        ready_ = CreateServerControl(server_, this);
        // Reading is paced by the framework's tick, on this window's thread:
        // every tick while it reads, every half second while it only keeps
        // the connection.
        if (ready_) RegisterTickWindow(moduleState(), handle(), pace_ = Pace());
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = CKnob::OnRunModeChanged(wParam, lParam);
        Repace();
        return result;
    }

    void OnClose(std::uint32_t saveOption) override {
        if (ready_) {
            UnregisterTickWindow(moduleState(), handle());
            if (server_.GetSafeHwnd()) server_.Disconnect();
        }
        CKnob::OnClose(saveOption);
    }

    int OnChannelsAdded(int, int) override {
        if (m_viewMode == VIEW_OPERATOR) LookUp();
        return 0;
    }
    int OnChannelsRemoved(int, int) override {
        if (m_viewMode == VIEW_OPERATOR) LookUp();
        return 0;
    }

    bool TurnsByMouse() const override { return found_ && ready_; }

    void DrawOver(QPainter& p) override {
        QPainterPath lamp;
        lamp.addEllipse(QRectF(5, 5, 10, 10));
        p.fillPath(lamp, found_ && ready_ ? QColor(2, 192, 60) : QColor(196, 30, 58));
        p.strokePath(lamp, QPen(orv::paint::FromColorRef(static_cast<std::uint32_t>(tickColour_)), 1));
    }

private:
    bool Reads() const {
        return found_ && m_run && index_ >= 0 && static_cast<std::size_t>(index_) < m_inChannels.size();
    }
    unsigned Pace() const {
        return Reads() ? orv::ticks::ModuleTicks::kServerPollInterval : static_cast<unsigned>(kIdleKeepAliveMs);
    }
    void Repace() {
        if (ready_ && Pace() != pace_) PaceTickWindow(moduleState(), handle(), pace_ = Pace());
    }

    // The chosen channel in the list the host pushed: the last entry of its name wins.
    void LookUp() {
        if (channel_ == kNoChannel) {  // no channel chosen: nothing is read
            found_ = false;
            Repace();
            Redraw();
            return;
        }
        bool found = false;
        for (std::size_t i = 0; i < m_inChannels.size(); ++i)
            if (m_inChannels[i].name == channel_) {
                index_ = static_cast<int>(i);
                found = true;
            }
        if (found && (!found_ || index_ != readIndex_)) first_ = true;  // a new channel starts from its own value
        found_ = found;
        Repace();
        if (found) Redraw();
    }

    LRESULT OnTick(WPARAM window, LPARAM) {
        if (window != handle()) return 0;
        const std::int64_t now = orv::win::Clock::nowMs();
        Repace();  // the channel list may have moved under the index
        if (!Reads()) {
            // The half-second ticks come on their grid: one a little sooner
            // after a late one still keeps the connection.
            if (now - lastKeepAlive_ >= kIdleKeepAliveMs - orv::ticks::ModuleTicks::kServerPollInterval) {
                server_.NumFileUsed(0);
                lastKeepAlive_ = now;
            }
            return 0;
        }
        // One reading per sample period; a channel without a frequency is not read.
        const float frequency = m_inChannels[static_cast<std::size_t>(index_)].value1;
        if (!(frequency > 0)) return 0;
        const double period = 1000.0 / frequency;
        if (first_) {
            const double t = server_.CurrentTime(index_);
            server_.GetData(index_, 0, t, 1, &previous_);
            first_ = false;
            readIndex_ = index_;
            lastRead_ = now;
            return 0;
        }
        if (now - lastRead_ < static_cast<std::int64_t>(period)) return 0;
        lastRead_ = now;
        const double t = server_.CurrentTime(index_);
        float v = previous_;
        server_.GetData(index_, 0, t, 1, &v);
        server_.NumFileUsed(index_);
        if (v == previous_) return 0;
        const double change = static_cast<double>(v) - previous_;
        previous_ = v;
        TurnBy(change);
        return 0;
    }

    // The menu of the channels; the item's data is its position in the list.
    void ShowMenu() {
        if (m_inChannels.empty()) return;
        QMenu menu;
        std::size_t chosen = m_inChannels.size();
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) {
            QAction* a = menu.addAction(QString::fromStdString(m_inChannels[i].name));
            a->setData(static_cast<qulonglong>(i));
            a->setCheckable(true);
            a->setChecked(m_inChannels[i].name == channel_);
            QObject::connect(a, &QAction::triggered, &menu, [&chosen, i] { chosen = i; });
        }
        menu.exec(MenuPoint());
        // The list may have changed while the menu was open.
        if (chosen >= m_inChannels.size()) return;
        channel_ = m_inChannels[chosen].name;
        index_ = static_cast<int>(chosen);
        LookUp();
        SetModifiedFlag();
    }

    // Under the control on the operator page; on the design page under its
    // place on the page, corrected by the scroll position the host reports.
    QPoint MenuPoint() {
        if (m_viewMode == VIEW_OPERATOR) return WindowPointOnScreen(handle(), QPoint(0, rect().height()));
        std::int32_t vertical = 0, horizontal = 0;
        fire(EV_GetViewScrollPosition, &vertical, &horizontal);
        return DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical);
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        if (!m_run || showList_ == kYes) ShowMenu();
        return 0;
    }
    LRESULT OnRButtonUp(WPARAM, LPARAM) {
        if (showList_ == kYes) ShowMenu();
        return 0;
    }

    CDSRV server_;
    std::string channel_ = kNoChannel, showList_ = kYes;
    int index_ = 0, readIndex_ = -1;
    bool found_ = false, ready_ = false, first_ = true;
    unsigned pace_ = static_cast<unsigned>(kIdleKeepAliveMs);  // of its ticks, as last asked
    float previous_ = 0;
    std::int64_t lastRead_ = 0, lastKeepAlive_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVEncoderS4ECtrl, orv::ind::CKnob)
ORV_ON_MESSAGE(WM_ORV_TICK, &CORVEncoderS4ECtrl::OnTick)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVEncoderS4ECtrl::OnEditSettings)
ORV_ON_MESSAGE(orv::win::WM_RBUTTONUP, &CORVEncoderS4ECtrl::OnRButtonUp)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVEncoderS4ECtrl, orv::ind::CKnob)
ORV_DISP_PROPERTY_EX(14, "ShowList", GetShowList, SetShowList)
ORV_DISP_PROPERTY_EX(15, "Channel", GetChannel, SetChannel)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVEncoderS4ECtrl)
