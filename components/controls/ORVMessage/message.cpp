// The operator message: an alarm window on the operator page. Hidden in a
// run until a pulse of 1 on its pin; then it shows its time stamp and text,
// blinks between the page's colour and the alarm colour every 250 ms for the
// caution time, beeps, and stays in the alarm colour until the operator
// acknowledges it with its button, which hides it and sends the text on.

#include <QPainter>
#include <QPushButton>

#include <array>

#include "components/controls/common/stamp.h"
#include "components/widgets/common/hosted.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/sound/tone.h"
#include "platform/win/wallclock.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<std::int32_t> kPulse{{.id = 1, .name = "Импульс", .comment = "Отобразить сообщение"}};
constexpr orv::kit::Out<std::string> kAcknowledged{
    {.id = 2, .name = "Квитир.", .comment = "Принято к сведению", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kAcknowledged};
constexpr orv::kit::Shape kShape{.displayName = "Сообщение оператору", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 40, .version = 0x30000, .managerPin = false, .layout = kPins};

constexpr orv::win::UINT kCommand = 0x0111;  // a child's notification: wParam its control id
// Ties the button to its owner: make sends it as the wParam of kCommand, and OnCommand compares
// the low 16 bits with it.
constexpr int kButtonId = 212;
constexpr std::uintptr_t kBlinkTimer = 1;
// Both the timer interval and the divisor that turns cautionTime_ into a count of ticks, so
// changing it alters the blink rate but hardly the total time.
constexpr unsigned kBlinkMs = 250;

// Five times a low and a high tone: 2.5 s in all.
constexpr auto kBeeps = [] {
    std::array<orv::sound::Tone, 10> tones{};
    // Walks in pairs, the low tone in the even slot and the high one in the odd; i + 1 stays
    // inside the array only while its size is even.
    for (std::size_t i = 0; i < tones.size(); i += 2) {
        tones[i] = {.hz = 500, .ms = 250};
        tones[i + 1] = {.hz = 800, .ms = 250};
    }
    return tones;
}();

// The acknowledgement button: a click reaches the owner as a command with the button's id.
class AckButton : public orv::controls::ChildWidgetWindow {
public:
    bool make(orv::win::HWND owner, const std::string& caption) {
        // The lambda reads text() and hand_ when it runs, so a caption or cursor set before the
        // QPushButton exists is still applied.
        return create(owner, kButtonId, caption, [this, owner] {
            auto* button = new QPushButton(QString::fromStdString(text()));
            QObject::connect(button, &QPushButton::clicked, button,
                             [owner] { orv::win::SendMessage(owner, kCommand, kButtonId, 0); });
            if (hand_) button->setCursor(Qt::PointingHandCursor);
            return button;
        });
    }
    void setCaption(const std::string& caption) {
        setText(caption);
        if (auto* b = as<QPushButton>()) b->setText(QString::fromStdString(caption));
    }
    void showHand() {
        hand_ = true;
        if (auto* w = widget()) w->setCursor(Qt::PointingHandCursor);
    }

private:
    bool hand_ = false;
};

}  // namespace

// windowColor_ is the setting, currentColor_ what OnDraw fills with. An alarm goes from OnPulse to
// showAlarm, which starts the timer; Blink shows the window and swaps the colour at each tick;
// hideAlarm ends it, called by the button or as a method.
class CORVMessageCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVMessageCtrl() : COrvVisualOle(kShape) {}
    ~CORVMessageCtrl() override { button_.destroy(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- properties ----
    void SetWindowColor(std::int32_t v) {
        // Both change so that the new colour shows at once; a blink under way sets currentColor_
        // again at its next tick.
        windowColor_ = currentColor_ = v;
        Changed();
    }
    std::int32_t GetWindowColor() { return windowColor_; }
    std::string GetButtonCaption() { return buttonCaption_; }
    void SetButtonCaption(const std::string& v) {
        buttonCaption_ = v;
        if (button_) button_.setCaption(v);
        SetModifiedFlag();
    }
    std::int32_t GetNothing() { return 0; }
    // Stands behind SoundFreq, SoundDelay and SoundCycles: a written value is dropped and only
    // marks the component modified, and reading gives 0.
    void SetNothing(std::int32_t) { SetModifiedFlag(); }
    void Repaint() { Redraw(); }

    // ---- the alarm ----
    void showAlarm() {
        // The page is checked here as well as in OnPulse, since the member table also offers this
        // as a method.
        if (!OnOperatorPage()) return;
        // Taken once as the alarm is raised, so the header keeps that time through later repaints.
        stamp_ = Stamp();
        orv::win::SetTimer(handle(), kBlinkTimer, kBlinkMs);
        // Restarts the count, so a pulse during an alarm blinks for the full caution time again,
        // with its tones. The window itself is shown by the first tick, 250 ms later.
        ticks_ = 0;
        if (button_) button_.showHand();
    }
    void hideAlarm() {
        // Blink calls showWindow(true), so a timer left running would bring the window back at its
        // next tick.
        orv::win::KillTimer(handle(), kBlinkTimer);
        showWindow(false);
        if (!message_.empty()) Send(kAcknowledged, message_);
    }

    // ---- the framework ----
    int OnCreateBlock() override {
        SetStandardSize(180, 40, 150, 50, true);
        stamp_ = Stamp();
        if (OnOperatorPage() && button_.make(handle(), buttonCaption_)) PlaceButton();
        return 0;
    }
    void OnSize(std::uint32_t type, int cx, int cy) override {
        COrvVisualOle::OnSize(type, cx, cy);
        PlaceButton();
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvVisualOle::OnRunModeChanged(wParam, lParam);
        if (!OnOperatorPage()) return 0;
        // Entering a run hides the window and drops a blink under way, so it waits for a pulse;
        // leaving the run shows it again.
        if (Running()) {
            orv::win::KillTimer(handle(), kBlinkTimer);
            showWindow(false);
        } else {
            showWindow(true);
        }
        return 0;
    }
    // A pulse of 1 in a run raises the alarm on the operator page.
    void OnPulse(std::int32_t v) {
        // Values other than 1 are ignored, so the 0 that ends a pulse neither hides nor restarts
        // the alarm.
        if (v == 1 && Running() && OnOperatorPage()) showAlarm();
    }
    // currentColor_ is not in the member table, so it has to be brought in line with the applied
    // setting here.
    void OnSettingsApplied() override { currentColor_ = windowColor_; }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kBlinkTimer) Blink();
        return OnTimer(id, lParam);
    }
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        if ((wParam & 0xFFFF) == kButtonId) hideAlarm();
        return 0;
    }

protected:
    void OnDraw(QPainter& p) override {
        if (!OnOperatorPage()) return;
        const QSize size = PictureSize();
        const int w = size.width(), h = size.height();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 0, w, h), orv::paint::FromColorRef(std::uint32_t(currentColor_)));
        // For a height of 100 the header takes 25 and the body 75 - 29 = 46, ending at 71, two
        // pixels above the button that PlaceButton puts at 73. The 29 here and the 27 there belong
        // together.
        const QRect header(0, 0, w, h / 4), body(0, h / 4, w, 3 * h / 4 - 29);
        p.setPen(QPen(QColor(0, 0, 0, 150), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(header);
        p.drawRect(body);
        p.setPen(Qt::black);
        p.setFont(orv::paint::MakeFont("Arial", headHeight_, 1));
        p.drawText(header, Qt::AlignCenter, QString::fromStdString(stamp_));
        p.setFont(orv::paint::MakeFont("Arial", textHeight_, 0));
        p.drawText(body, Qt::AlignCenter, QString::fromStdString(message_));
    }

private:
    bool OnOperatorPage() const { return m_viewMode == VIEW_OPERATOR; }
    void Changed() {
        Redraw();
        SetModifiedFlag();
    }
    void PlaceButton() {
        if (!button_ || !OnOperatorPage()) return;
        const auto r = rect();
        // These are edges, not sizes: 180 by 100 gives 2, 73, 178, 93. The max keeps the right
        // edge from falling left of the left one when the width is under 4.
        button_.moveWindow({2, r.height() - 27, 2 + std::max(0, r.width() - 4), r.height() - 7});
    }
    static std::string Stamp() { return orv::controls::AlarmStamp(orv::win::unixMs()); }
    void Blink() {
        showWindow(true);
        // Tick 0 comes once per alarm, so the tones are handed over once, however long the
        // blinking goes on.
        if (ticks_ == 0 && soundAllowed_) orv::sound::CurrentToneSink()->play(kBeeps);
        currentColor_ = ticks_ % 2 ? windowColor_ : std::int32_t(m_backColor);
        // With 1500 ms the limit is 6: ticks 0 to 6 run, the last about 1.75 s after the alarm.
        // Tick 6 is even and has just chosen the page's colour, so the alarm colour is put back
        // before the timer stops. Under 250 ms the limit is 0 and the first tick ends the
        // blinking.
        if (ticks_ == static_cast<std::int64_t>(cautionTime_ / kBlinkMs)) {
            currentColor_ = windowColor_;
            orv::win::KillTimer(handle(), kBlinkTimer);
        }
        Redraw();
        ++ticks_;
    }

    std::uint32_t cautionTime_ = 1500;
    std::string showType_ = "Декремент расширяясь-сужаясь";
    std::int32_t windowColor_ = 255;
    std::string waveFile_;
    std::string buttonCaption_ = "Квитировать";
    std::string message_ = "-.-";
    std::int32_t currentColor_ = 255;
    std::int64_t ticks_ = 0;
    bool cyclicSound_ = false;
    AckButton button_;
    std::string stamp_;
    std::int32_t headHeight_ = 12;
    std::int32_t textHeight_ = 12;
    bool soundAllowed_ = true;
};

ORV_BEGIN_MESSAGE_MAP(CORVMessageCtrl, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVMessageCtrl::OnTimerMessage)
ORV_ON_MESSAGE(kCommand, &CORVMessageCtrl::OnCommand)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVMessageCtrl, COrvVisualOle)
ORV_ON(kPulse, OnPulse)
ORV_PROP(1, "CautionTime", cautionTime_, "Время привлечения внимания (мс)")
ORV_PROP(2, "ShowType", showType_,
         "Тип проявления: Простое появление; Лево-право; Декремент лево-право; Верх-низ; Декремент верх-низ; "
         "Расширяясь-сужаясь; Декремент расширяясь-сужаясь;")
ORV_PROP_EX(3, "WindowColor", GetWindowColor, SetWindowColor, windowColor_, "Цвет окна")
ORV_PROP_NOTIFY(5, "String", message_, "Сообщение", Repaint, .since = 0x10001)
ORV_PROP_NOTIFY(13, "HeadHeight", headHeight_, "Высота заголовочного текста", Repaint, .since = 0x10001)
ORV_PROP_NOTIFY(14, "TextHeight", textHeight_, "Высота осногвного текста", Repaint, .since = 0x10001)
ORV_PROP(15, "AllowSound", soundAllowed_, "Разрешение звуковой сигнализации", .since = 0x10002)
ORV_DISP_PROPERTY_EX(16, "ButtonCaption", GetButtonCaption, SetButtonCaption)
ORV_DISP_METHOD(6, "showAlarm", showAlarm)
ORV_DISP_METHOD(7, "hideAlarm", hideAlarm)
ORV_DISP_PROPERTY(4, "waveFileName", waveFile_)
ORV_DISP_PROPERTY(8, "CyclicSound", cyclicSound_)
ORV_DISP_PROPERTY_EX(10, "SoundFreq", GetNothing, SetNothing)
ORV_DISP_PROPERTY_EX(11, "SoundDelay", GetNothing, SetNothing)
ORV_DISP_PROPERTY_EX(12, "SoundCycles", GetNothing, SetNothing)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVMessageCtrl)
