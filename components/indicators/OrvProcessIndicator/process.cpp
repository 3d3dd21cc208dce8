// The busy indicator: in a run, a progress bar with a block running through
// it while the value on its pin is not zero, and nothing while it is zero. It
// shows no amount, only that something is going on.

#include <QProgressBar>

#include "components/widgets/common/hosted.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<std::int32_t> kProcess{
    {.id = 1, .name = "Процесс", .comment = "Cостояние процесса", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kProcess};
constexpr orv::kit::Shape kShape{.displayName = "Индикатор процесса", .sides = {.left = true}, .width = 115,
                                 .height = 40, .version = 0x30000, .managerPin = false, .layout = kPins};

// The bar: a progress bar running a block through it while busy (range 0 to 0).
class BusyBar : public orv::controls::ChildWidgetWindow {
public:
    bool make(orv::win::HWND owner) {
        onWidget([this] { apply(); });
        return create(owner, 1, {}, [] {
            auto* bar = new QProgressBar;
            bar->setTextVisible(false);
            return bar;
        });
    }
    void setBusy(bool busy) {
        busy_ = busy;
        apply();
    }
    void setEnabled(bool on) {
        enabled_ = on;
        apply();
    }

private:
    void apply() {
        auto* bar = as<QProgressBar>();
        if (!bar) return;
        bar->setEnabled(enabled_);
        bar->setRange(0, busy_ ? 0 : 100);
        bar->setValue(0);
    }
    bool busy_ = false;
    bool enabled_ = false;
};

}  // namespace

class COrvProcessIndicatorCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
public:
    COrvProcessIndicatorCtrl() : COrvBasicOle(kShape) {}
    ~COrvProcessIndicatorCtrl() override { bar_.destroy(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    std::int32_t GetProcess() { return process_; }
    void SetProcess(std::int32_t v) {
        process_ = v;
        if (Running()) {
            bar_.setBusy(v != 0);
            showWindow(v != 0);
        }
        SetModifiedFlag();
    }

    int OnCreateBlock() override {
        SetStandardSize(115, 40, 130, 25, true);
        bar_.make(handle());
        PlaceBar();
        return 0;
    }
    void OnSize(std::uint32_t type, int cx, int cy) override {
        COrvBasicOle::OnSize(type, cx, cy);
        PlaceBar();
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        bar_.setEnabled(Running());
        if (Running()) {
            showWindow(false);
        } else {
            process_ = 0;
            bar_.setBusy(false);
            SetModifiedFlag();
            showWindow(true);
        }
        return 0;
    }
    // Any 32 bits but zero mean busy, a float's too: the bits as they came,
    // not the number they make.
    void OnProcess(std::int32_t, const orv::kit::Arrival& a) { SetProcess(a.value); }

private:
    void PlaceBar() {
        if (!bar_ || m_viewMode != VIEW_OPERATOR) return;
        const auto r = rect();
        bar_.moveWindow({0, 0, r.width(), r.height()});
    }

    std::int32_t process_ = 0;
    BusyBar bar_;
};

ORV_BEGIN_MEMBERS(COrvProcessIndicatorCtrl, COrvBasicOle)
ORV_ON(kProcess, OnProcess)
ORV_DISP_PROPERTY_EX(1, "Process", GetProcess, SetProcess)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvProcessIndicatorCtrl)
