#pragma once
// What the horizontal and the vertical slider share: their settings and the
// puts that only store and repaint, the value range and its steps, the kept
// painting objects (fonts, pens, gradient brushes, each made again only when
// what it is made from changed), the cursor with its grip dots, the press,
// release and leave bookkeeping (the pointer is captured only while the
// button is down) and the side repeat as a window timer.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRect>

#include <cstdint>
#include <string>
#include <tuple>

#include "components/controls/common/kept.h"
#include "components/widgets/common/scale.h"
#include "framework/visual.h"
#include "platform/ole/controlinput.h"

namespace orv::controls {

// A kept object made again when the key it was made from changes.
template <class Key, class T>
class KeptFor {
public:
    template <class Make>
    const T& get(const Key& key, Make&& make) {
        if (!kept_.has() || key_ != key) {
            kept_.discard();
            key_ = key;
        }
        return kept_.get(std::forward<Make>(make));
    }
    void discard() { kept_.discard(); }

private:
    Key key_{};
    Kept<T> kept_;
};

// The cursor's shapes, in the order of their codes.
enum class CursorForm { Arrow = 0, Ellipse = 1, Rectangle = 2, Triangle = 3 };

// The colours of a gradient as the slider's state gives them: greys when
// disabled, a fifth darker when the pointer is not over the control.
QColor Dimmed(const QColor& c);

// The slider's one pin: the value it is set to.
inline constexpr orv::kit::Out<float> kSliderValue{
    {.id = 1, .name = "Значение", .comment = "На выходе управляющий сигнал", .multiLink = true, .hostMark = true}};
inline constexpr const orv::kit::PinHandle* kSliderPins[] = {&kSliderValue};

class CSliderBase : public COrvVisualOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit CSliderBase(const orv::kit::Shape& shape) : COrvVisualOle(shape) {}

    // ---- the puts every slider answers alike --------------------------------------
    std::int16_t GetTextSize() { return textSize_; }
    void SetTextSize(std::int16_t v);
    std::string GetTextStyle() { return textStyle_; }
    void SetTextStyle(const std::string& v) { Store(textStyle_, v); }
    float GetCurrentValue() { return value_; }
    float GetDigitFrom() { return from_; }
    float GetDigitTo() { return to_; }
    float GetScrollStep() { return step_; }
    std::string GetAccuracy() { return AccuracyText(accuracy_); }
    void SetAccuracy(const std::string& v);
    std::int16_t GetLinearGap() { return gap_; }
    void SetLinearGap(std::int16_t v) { Store(gap_, v); }
    std::int16_t GetLinearsHeight() { return tickLength_; }
    void SetLinearsHeight(std::int16_t v) { Store(tickLength_, v); }
    orv::com::VariantBool GetLinearsUnderline() { return orv::com::toVariantBool(underline_); }
    void SetLinearsUnderline(orv::com::VariantBool v) { Store(underline_, orv::com::fromVariantBool(v)); }
    std::int16_t GetScrollerWidth() { return scrollerWidth_; }
    void SetScrollerWidth(std::int16_t v) { Store(scrollerWidth_, v); }
    std::int16_t GetWidthSideRects() { return sideWidth_; }
    void SetWidthSideRects(std::int16_t v) { Store(sideWidth_, v); }
    std::int32_t GetTextColor() { return textColor_; }
    void SetTextColor(std::int32_t v) { Store(textColor_, v); }
    std::int32_t GetBackColorUp() { return trackUp_; }
    void SetBackColorUp(std::int32_t v) { Store(trackUp_, v); }
    std::int32_t GetBackColorDown() { return trackDown_; }
    void SetBackColorDown(std::int32_t v) { Store(trackDown_, v); }
    std::int32_t GetSideRectsUpColor() { return sideUp_; }
    void SetSideRectsUpColor(std::int32_t v) { Store(sideUp_, v); }
    std::int32_t GetSideRectsDownColor() { return sideDown_; }
    void SetSideRectsDownColor(std::int32_t v) { Store(sideDown_, v); }
    std::int32_t GetCursorUpColor() { return cursorUp_; }
    void SetCursorUpColor(std::int32_t v) { Store(cursorUp_, v); }
    std::int32_t GetCursorDownColor() { return cursorDown_; }
    void SetCursorDownColor(std::int32_t v) { Store(cursorDown_, v); }
    std::string GetCursorForm();
    void SetCursorForm(const std::string& v);
    orv::com::VariantBool GetLinearVisible() { return orv::com::toVariantBool(scaleVisible_); }
    void SetLinearVisible(orv::com::VariantBool v) { Store(scaleVisible_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetEnabled() { return orv::com::toVariantBool(enabled_); }
    void SetEnabled(orv::com::VariantBool v) { Store(enabled_, orv::com::fromVariantBool(v)); }

    // The smaller and the larger end, and a value kept between them (NaN gives the smaller).
    double Lo() const { return std::min(from_, to_); }
    double Hi() const { return std::max(from_, to_); }
    double Clamp(double v) const;

    // Interaction state the tests and the painting read.
    bool Pressed() const { return pressed_; }
    bool Dragging() const { return dragging_; }
    bool Hover() const { return hover_; }
    bool Focused() const { return focus_; }
    int SideAlpha(int side) const { return alpha_[side]; }

    // Side rectangles: 0 the one toward DigitFrom, 1 the one toward DigitTo.
    static constexpr int kTowardFrom = 0, kTowardTo = 1;
    static constexpr int kMargin = 2;
    static constexpr std::uintptr_t kSideRepeatTimer = 1;

protected:
    int OnCreateBlock() override;
    void OnClose(std::uint32_t saveOption) override;

    // Stores a setting, repaints and marks the control modified (changed or not).
    template <class T, class V>
    void Store(T& member, const V& v) {
        member = static_cast<T>(v);
        Changed();
    }
    void Changed() {
        Redraw();
        SetModifiedFlag();
    }
    // Sends the value on the slider's pin.
    void SendValue() { Send(kSliderValue, value_); }

    // ---- pointer bookkeeping ---------------------------------------------------------
    // Press: the pointer is captured until the button comes up, the pointer
    // leaves or the focus goes.
    void BeginPress() { orv::ole::SetCapture(*this); }
    // Everything a press set ends: flags, alphas, repeats, capture.
    void EndPress();
    void SetSidePressed(int side, bool pressed);
    // The pressed side's alpha follows the pointer: 100 on its rectangle, 255 off it.
    void FollowSide(int side, bool onRectangle);
    void ShowHand(bool hand) {
        orv::ole::SetPointerShape(*this, hand ? orv::ole::PointerShape::Hand : orv::ole::PointerShape::Arrow);
    }

    // ---- the side repeat -------------------------------------------------------------
    // Starts the repeat of the pressed side: a first wait, then steps while
    // the side stays pressed; a step waits while the pointer is off the side.
    void StartSideRepeat(int side);
    void StopRepeats();
    // One step of the run; false ends it. The wait before the next step in ms.
    virtual void BeginRepeatRun() {}
    virtual bool RepeatStep(int side) = 0;
    virtual int RepeatWait() const = 0;
    virtual void StopOwnRepeats() {}
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    virtual bool OnOwnTimer(std::uintptr_t) { return false; }
    LRESULT OnLeave(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);

    // ---- painting ---------------------------------------------------------------------
    const QFont& ScaleFont();
    const QFont& ValueFont();
    const QPen& LinePen();
    const QPen& TextPen();
    const QBrush& ShadowBrush(const QColor& c);
    // The three gradients over their rectangles: track, a side, cursor.
    // Horizontal gradients run top to bottom, upright ones left to right.
    const QBrush& TrackBrush(const QRect& over, bool horizontal, bool dim);
    const QBrush& SideBrush(int side, const QRect& over, bool horizontal, bool dim);
    const QBrush& CursorBrush(const QRect& over, bool horizontal, bool dim);
    // The cursor's shape and its grip dots: (x, y) its top left, `across`
    // its extent across the track, `along` its extent along it; `towardScale`
    // says whether the scale lies above (left of) the track.
    void DrawCursor(QPainter& p, const QRect& cursor, bool horizontal, bool scaleBefore, const QBrush& fill,
                    const QColor& shadow);

    // ---- settings ----------------------------------------------------------------------
    std::int16_t textSize_ = 8;
    std::string textStyle_ = "FontStyleItalic";
    float value_ = 0, from_ = 0, to_ = 10, step_ = 0;
    int accuracy_ = 1;
    std::int16_t gap_ = 4, tickLength_ = 7;
    bool underline_ = true;
    std::int16_t scrollerWidth_ = 20, sideWidth_ = 25;
    std::int32_t textColor_ = 0, trackUp_ = 0, trackDown_ = 0x808080;
    std::int32_t sideUp_ = 0x0000F4, sideDown_ = 0x00007F;    // RGB(244,0,0), RGB(127,0,0)
    std::int32_t cursorUp_ = 0xFFF400, cursorDown_ = 0xFF7F00;  // RGB(0,244,255), RGB(0,127,255)
    CursorForm form_ = CursorForm::Arrow;
    bool scaleVisible_ = true;
    bool enabled_ = true;

    // ---- state -------------------------------------------------------------------------
    bool pressed_ = false, dragging_ = false, hover_ = false, focus_ = false;
    bool sidePressed_[2] = {false, false};
    int alpha_[2] = {255, 255};
    int pointerX_ = 0, pointerY_ = 0;  // where the pointer was last seen

private:
    enum class RepeatPhase { Idle, FirstWait, Waiting, Paused };
    void NextRepeatWait();
    RepeatPhase phase_ = RepeatPhase::Idle;
    int repeatSide_ = 0;

    using GradientKey = std::tuple<int, int, int, int, QRgb, QRgb, bool>;
    KeptFor<std::tuple<int, int>, QFont> scaleFont_, valueFont_;
    KeptFor<bool, QPen> linePen_;
    KeptFor<std::tuple<bool, std::int32_t>, QPen> textPen_;
    KeptFor<QRgb, QBrush> shadow_;
    KeptFor<GradientKey, QBrush> track_, side_[2], cursor_;
};

// The gradient of a slider part over a rectangle: the edges in `edge`, the
// middle in 90 % (the track: 60 %) of the way to `middle`.
QBrush SliderGradient(const QRect& over, bool horizontal, const QColor& edge, const QColor& middle, double scale);

}  // namespace orv::controls
