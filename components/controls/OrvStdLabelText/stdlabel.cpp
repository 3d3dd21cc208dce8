// The static text: a fixed line of text that exists only on the operator
// page, no pins; its text is edited in the sheet "Текст - настройка параметров".

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "components/controls/common/label.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"

using namespace orv::proto;
using namespace orv::controls;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::Shape kShape{.displayName = "Текст", .sides = {}, .width = 0, .height = 0, .version = 0x30001,
                                 .managerPin = false};

// The sheet: the text in a plain-text editor; OK gives the edited text.
std::optional<std::string> EditText(QWidget* parent, const std::string& text, bool grey) {
    QDialog sheet(parent);
    sheet.setWindowTitle(QStringLiteral("Текст - настройка параметров"));
    // The widgets are made without a parent; the layouts below hand them to the sheet, which
    // deletes them when it goes out of scope. The editor can therefore still be read after exec().
    auto* editor = new QPlainTextEdit(QString::fromStdString(text));
    QFont mono(QStringLiteral("Courier New"));
    // Set in pixels, so the letter height does not follow the screen's DPI. The style hint asks
    // for a typewriter face if Courier New is missing.
    mono.setPixelSize(16);
    mono.setStyleHint(QFont::TypeWriter);
    editor->setFont(mono);
    auto* font = new QPushButton(QStringLiteral("Шрифт..."));
    auto* colour = new QPushButton(QStringLiteral("Цвет..."));
    auto* transparent = new QCheckBox(QStringLiteral("Прозрачность"));
    transparent->setChecked(grey);
    // Shown but not usable, which leaves the text as the one thing the sheet can change. The casts
    // give the braced list a single element type, without which the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(font), static_cast<QWidget*>(colour), static_cast<QWidget*>(transparent)})
        w->setEnabled(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Accept and reject end exec() and set the result tested below; without these connections the
    // buttons would not close the sheet.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(transparent);
    row->addStretch();
    row->addWidget(colour);
    row->addWidget(font);
    auto* layout = new QVBoxLayout(&sheet);
    layout->addWidget(editor);
    layout->addLayout(row);
    layout->addWidget(buttons);
    sheet.resize(430, 320);
    // Cancel or closing the window gives nullopt, which differs from an accepted empty text: that
    // one comes back as an empty string and does replace the old text.
    if (sheet.exec() != QDialog::Accepted) return std::nullopt;
    return editor->toPlainText().toStdString();
}

}  // namespace

// The text, its background and the drawing itself come from CTextBase; this class adds the ink
// colour and the sheet. A settings message opens EditText with the present text, and the result
// goes into text_, which the base also offers as the String property.
class COrvStdLabelTextCtrl : public CTextBase {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvStdLabelTextCtrl() : CTextBase(kShape, "Комментарий", 0x808080) {}

    std::int32_t GetBackColor() { return background_; }
    void SetBackColor(std::int32_t v) { Store(background_, v); }
    std::int32_t GetTextColor() { return ink_; }
    void SetTextColor(std::int32_t v) { Store(ink_, v); }

protected:
    int OnCreateBlock() override {
        SetStandardSize(0, 0, 140, 30, true);
        return 0;
    }
    // The colour is a signed number as a property and is cast to unsigned before it is split into
    // channels.
    void OnDraw(QPainter& p) override { DrawText(p, orv::paint::FromColorRef(static_cast<std::uint32_t>(ink_))); }

private:
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        // Waits here until the sheet closes. The optional is tested, not the string, so clearing
        // the text and pressing OK counts as an edit, while Cancel leaves both the text and the
        // modified flag alone. The tick box shows whether the background equals 0x808080.
        if (auto text = EditText(widget(), text_, background_ == 0x808080)) {
            text_ = *text;
            SetModifiedFlag();
        }
        // Asked for after Cancel as well as after OK.
        Redraw();
        return 0;
    }

    // Zero is black. This row of the member map is marked since 0x30001, the same number as the
    // version in kShape.
    std::int32_t ink_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvStdLabelTextCtrl, CTextBase)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvStdLabelTextCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvStdLabelTextCtrl, CTextBase)
ORV_PROP_EX(5, "String", GetString, SetString, text_, "Текст")
ORV_PROP_EX(4, "BackColor", GetBackColor, SetBackColor, background_, "Цвет")
ORV_PROP_EX(1, "TextSize", GetTextSize, SetTextSize, size_, "Размер цифр", .since = 0x10001)
ORV_PROP_EX(2, "TextStyle", GetTextStyle, SetTextStyle, style_, "Стиль текста", .since = 0x10001)
ORV_PROP_EX(3, "Transparent", GetTransparent, SetTransparent, transparent_, "Цвет фона", .since = 0x10001)
ORV_PROP_EX(7, "Frame", GetFrame, SetFrame, framed_, "Надпись в рамке", .since = 0x10002)
ORV_PROP_EX(6, "Alignment", GetAlignment, SetAlignment, alignment_, kAlignmentName, .since = 0x10002)
ORV_PROP_EX(8, "TextColor", GetTextColor, SetTextColor, ink_, "Цвет текста", .since = 0x30001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStdLabelTextCtrl)
