// The colour choice: a pulse of 1 on its input while the project runs opens the
// colour dialog; when it closes, the colour (a stored colour, 0x00BBGGRR, as
// a number) goes out on its output, the previous one again after Cancel. The
// dialog opens from the event loop after the pulse returned, so the chain of
// sends that brought the pulse never waits for the operator. The host's
// request for the settings opens the same dialog and sends nothing. There is
// no face on the operator page.
#include <QColorDialog>
#include <QPointer>

#include <cmath>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/painting.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<std::int32_t> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Команда на выбор цвета", .multiLink = true}};
// The colour goes out as a float, on a pin declared of integers.
constexpr orv::kit::Out<float> kColour{{.id = 2,
                                        .name = "Цвет",
                                        .comment = "На выходе число, определяющее цвет в формате RGB",
                                        .value = VALUE_INT,
                                        .multiLink = true,
                                        .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kColour};
constexpr orv::kit::Shape kShape{.displayName = "Выбор цвета", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 40, .version = 0x30000, .managerPin = false,
                                 .layout = kPins};

// Asks the component's own window to open the dialog, once the pulse returned.
constexpr orv::win::UINT kOpenDialog = orv::win::WM_USER + 0x3C1;

}  // namespace

struct COrvColorCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
    COrvColorCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(180, 40, 0, 0, true);
        return 0;
    }

    void OnPulse(std::int32_t v) {
        if (m_run && v == 1) orv::win::PostMessage(handle(), kOpenDialog, 1, 0);
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        // A dialog still open is closed; its answer is dropped.
        closing_ = true;
        if (dialog_) dialog_->reject();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    LRESULT OnOpenDialog(WPARAM send, LPARAM) {
        if (Choose() && send && !closing_) Send(kColour, colour_);
        return 0;
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        Choose();
        return 0;
    }

    // The dialog, modal, on the present colour; false when the component
    // closed meanwhile (nothing of it is touched then but what it still owns).
    bool Choose() {
        if (dialog_) return false;  // one dialog at a time
        orv::com::Ref<COrvColorCtrl> keep(this);  // the component outlives its dialog
        const auto initial = static_cast<std::uint32_t>(colour_ >= 0 && colour_ <= 0xFFFFFF ? colour_ : 0);
        dialog_ = new QColorDialog(orv::paint::FromColorRef(initial));
        const int answer = dialog_->exec();
        const QColor picked = dialog_ ? dialog_->selectedColor() : QColor();
        delete dialog_.data();
        if (closing_) return false;
        if (answer == QDialog::Accepted && picked.isValid()) colour_ = static_cast<float>(orv::paint::ToColorRef(picked));
        return true;
    }

    float colour_ = 0.0f;
    QPointer<QColorDialog> dialog_;
    bool closing_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvColorCtrl, COrvBasicOle)
ORV_ON_MESSAGE(kOpenDialog, &COrvColorCtrl::OnOpenDialog)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvColorCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvColorCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvColorCtrl)
