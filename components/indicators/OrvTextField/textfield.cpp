// The text field: an edit box whose text goes out on a string pin, on every
// key the operator releases in it (mode "по изменению"), on a pulse on its
// second pin and when a link is made from its output. A text on its third pin
// while the project runs replaces the field's text. Outside a run the operator cannot type.
//
// A text of any length is kept and sent whole; the box shows at most its
// first kShownChars characters (laying out megabytes would stall the page),
// and while it shows such a cut text the operator's keys do not replace it.
#include <QEvent>
#include <QKeyEvent>
#include <QTextEdit>

#include <functional>

#include "components/widgets/common/hosted.h"
#include "framework/glue/module.h"
#include "framework/helptext.h"
#include "framework/painting.h"
#include "framework/shown.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Out<std::string> kText{{.id = 1,
                                            .name = "Текст",
                                            .comment = "Надпись текстового поля",
                                            .value = VALUE_INT,
                                            .multiLink = true,
                                            .hostMark = true}};
constexpr orv::kit::In<std::int32_t> kSendPulse{{.id = 2, .name = "Текст", .comment = "Передать строку"}};
constexpr orv::kit::In<std::string> kNewText{
    {.id = 3, .name = "Текст", .comment = "Передать строку", .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kText, &kSendPulse, &kNewText};
constexpr orv::kit::Shape kShape{.displayName = "Текстовое поле", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30002, .layout = kPins};

constexpr const char* kOnChange = "по изменению";
constexpr std::size_t kShownChars = 4096;

// Hands every released key that is not a repeat to the field.
class KeyUps : public QObject {
public:
    explicit KeyUps(std::function<void()> onKeyUp) : onKeyUp_(std::move(onKeyUp)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) onKeyUp_();
        return false;
    }

private:
    std::function<void()> onKeyUp_;
};

}  // namespace

struct COrvTextFieldCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    COrvTextFieldCtrl() : CHosted(kShape, {.operatorSize = {130, 25}}) {}

    std::string GetText() { return text_; }
    void SetText(const std::string& v) {
        text_ = v;
        if (mode_ == kOnChange) SendField();
        ShowText();
        SetModifiedFlag();
    }
    std::string GetType() { return mode_; }
    void SetType(const std::string& v) {
        mode_ = v;
        SetModifiedFlag();
    }

    // On the operator page in a run: a pulse of 1 sends the text, a text replaces it.
    void OnSendPulse(std::int32_t v) {
        if (m_run && m_viewMode == VIEW_OPERATOR && v == 1) SendField();
    }
    void OnNewText(const std::string& text) {
        if (m_run && m_viewMode == VIEW_OPERATOR) SetText(text);
    }

    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const std::int32_t r = COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        if (IsPin(ownPinId, kText)) SendField();
        return r;
    }

protected:
    QWidget* MakeWidget() override {
        auto* edit = new QTextEdit;
        edit->setAcceptRichText(false);
        edit->setFont(orv::paint::MakeFont("Courier New", 11));
        cut_ = orv::ShownCut(text_, kShownChars);
        edit->setPlainText(QString::fromStdString(cut_ ? orv::ShownText(text_, kShownChars) : text_));
        edit->setReadOnly(cut_);
        auto* keys = new KeyUps([this] {
            if (auto* e = Edit(); e && !cut_) text_ = e->toPlainText().toStdString();
            if (mode_ == kOnChange) SendField();
        });
        keys->setParent(edit);
        edit->installEventFilter(keys);
        return edit;
    }
    void OnSettingsApplied() override { ShowText(); }

private:
    QTextEdit* Edit() const { return static_cast<QTextEdit*>(Hosted()); }
    // The text in the box: whole, or its start when it is longer than the box shows.
    void ShowText() {
        cut_ = orv::ShownCut(text_, kShownChars);
        if (auto* e = Edit()) {
            e->setPlainText(QString::fromStdString(cut_ ? orv::ShownText(text_, kShownChars) : text_));
            e->setReadOnly(cut_);
        }
    }
    void SendField() { Send(kText, orv::WithHelpText(text_, sHelpString)); }

    std::string text_;
    std::string mode_ = kOnChange;
    bool cut_ = false;
};

ORV_BEGIN_MEMBERS(COrvTextFieldCtrl, orv::ind::CHosted)
ORV_ON(kSendPulse, OnSendPulse)
ORV_ON(kNewText, OnNewText)
ORV_PROP_EX(1, "Text", GetText, SetText, text_, "Строка текста", .since = 0x10000)
ORV_PROP_EX(2, "Type", GetType, SetType, mode_, "Режим работы", .since = 0x30001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTextFieldCtrl)
