// The colour choice: a pulse of 1 on pin 1 while the project runs opens the
// colour dialog; when it closes, the colour (a stored colour, 0x00BBGGRR, as
// a number) goes out on pin 2, the previous one again after Cancel. The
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

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Импульс", .comment = "Команда на выбор цвета", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "Цвет", .comment = "На выходе число, определяющее цвет в формате RGB", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_SIGNAL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Выбор цвета", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 40, .version = 0x30000, .pins = kPins,
                                 .managerPin = false};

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

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && m_run && value == 1) orv::win::PostMessage(handle(), kOpenDialog, 1, 0);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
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
        if (Choose() && send && !closing_) SendValueToLinks(2, sHelpString, FloatBits(colour_), VALUE_FLOAT);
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
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvColorCtrl)
