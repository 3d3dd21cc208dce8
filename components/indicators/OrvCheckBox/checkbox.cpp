// The check box: the operator's on/off choice on a boolean output pin. Each
// click while the project runs sends the new state (1 ticked, 0 clear); its
// background is a colour of its own or, when transparent, the page's.
#include <QCheckBox>
#include <QPalette>

#include "components/widgets/common/hosted.h"
#include "framework/glue/module.h"
#include "framework/painting.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Out<std::int32_t> kState{
    {.id = 1, .name = "Вкл\\Выкл", .comment = "На выходе управляющий сигнал", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kState};
constexpr orv::kit::Shape kShape{.displayName = "CheckBox", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30001, .layout = kPins};

}  // namespace

struct COrvCheckBoxCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    COrvCheckBoxCtrl() : CHosted(kShape, {.operatorSize = {60, 20}}) {}

    orv::com::VariantBool GetCheck() { return orv::com::toVariantBool(check_ != 0); }
    // The state is stored first, so a put made before the widget exists is kept and MakeWidget
    // shows it. setChecked does not raise clicked, so the value goes out once, through SendCheck,
    // even if it equals the old one.
    void SetCheck(orv::com::VariantBool v) {
        check_ = orv::com::fromVariantBool(v) ? 1 : 0;
        if (auto* box = Box()) box->setChecked(check_ != 0);
        SendCheck();
        SetModifiedFlag();
    }
    std::string GetName() { return name_; }
    void SetName(const std::string& v) {
        name_ = v;
        SetChildText(name_);
        SetModifiedFlag();
    }
    std::int32_t GetColor() { return colour_; }
    // While transparent, the colour is only stored; Background brings it out once Transparent is
    // cleared.
    void SetColor(std::int32_t v) {
        colour_ = v;
        if (!transparent_) Paint(static_cast<std::uint32_t>(colour_));
        SetModifiedFlag();
    }
    orv::com::VariantBool GetTransparent() { return orv::com::toVariantBool(transparent_ != 0); }
    void SetTransparent(orv::com::VariantBool v) {
        // A COM true is -1, so this field is tested against zero and not against 1. check_ is
        // different: it goes out on the pin as it is, so its setter reduces it to 1 or 0.
        transparent_ = static_cast<std::int16_t>(v);
        Background();
        SetModifiedFlag();
    }

    // The base handles the message before m_backColor is read. A box with a colour of its own
    // keeps it.
    LRESULT OnSetBackColor(WPARAM color, LPARAM lParam) override {
        COrvVisualOle::OnSetBackColor(color, lParam);
        if (transparent_) Paint(m_backColor);
        return 0;
    }

protected:
    QWidget* MakeWidget() override {
        auto* box = new QCheckBox;
        box->setChecked(check_ != 0);
        // Without this Qt would not fill the widget with the palette's Window colour, which is
        // what Paint sets.
        box->setAutoFillBackground(true);
        // Only the operator's clicks send; a put of Check sends by itself.
        QObject::connect(box, &QCheckBox::clicked, box, [this](bool on) {
            // Stored before the send, because SendCheck reads check_.
            check_ = on ? 1 : 0;
            SendCheck();
        });
        return box;
    }
    // Puts the tick back in step with check_ without sending anything.
    void OnRunSwitched() override {
        if (auto* box = Box()) box->setChecked(check_ != 0);
    }
    int OnCreateBlock() override {
        // The base goes first, since the caption and the background set below are meant for the
        // hosted widget.
        CHosted::OnCreateBlock();
        SetChildText(name_);
        Background();
        return 0;
    }
    // The widget shows what was loaded or put.
    void OnSettingsApplied() override {
        SetChildText(name_);
        if (auto* box = Box()) box->setChecked(check_ != 0);
        Background();
    }

private:
    // The cast holds because MakeWidget creates nothing but a QCheckBox. The result may be null,
    // so callers test it.
    QCheckBox* Box() const { return static_cast<QCheckBox*>(Hosted()); }
    void SendCheck() { Send(kState, check_); }
    void Background() { Paint(transparent_ ? m_backColor : static_cast<std::uint32_t>(colour_)); }
    // Changes the Window role in a copy of the palette, so the other colours stay as they were.
    // Without a widget it does nothing, and the settings stay in the fields until Background runs
    // again.
    void Paint(std::uint32_t colorRef) {
        auto* box = Box();
        if (!box) return;
        QPalette palette = box->palette();
        palette.setColor(QPalette::Window, orv::paint::FromColorRef(colorRef));
        box->setPalette(palette);
        box->update();
    }

    std::int32_t check_ = 0;
    std::string name_ = "Check";
    std::int32_t colour_ = 0xC0C0C0;
    std::int32_t transparent_ = 0;
};

ORV_BEGIN_MEMBERS(COrvCheckBoxCtrl, orv::ind::CHosted)
ORV_PROP_EX(2, "Name", GetName, SetName, name_, "Название", .since = 0x10000)
ORV_PROP_EX(1, "Check", GetCheck, SetCheck, check_, "Состояние", .since = 0x10000)
ORV_PROP_EX(3, "Color", GetColor, SetColor, colour_, "Цвет фона", .since = 0x10001)
ORV_PROP_EX(4, "Transparent", GetTransparent, SetTransparent, transparent_, "Прозрачность", .since = 0x30001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCheckBoxCtrl)
