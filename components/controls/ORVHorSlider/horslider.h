#pragma once
// The horizontal slider: the operator's set-point. A track with its scale, a
// cursor to drag, and a side rectangle at each end that steps the value down
// (left) or up (right) and repeats while held; a press on the track with the
// focus walks the cursor toward the pointer; the wheel steps it. Every
// change goes out on pin 1 at once.

#include "components/controls/common/slider.h"

namespace orv::controls {

class CORVHorSliderCtrl : public CSliderBase {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVHorSliderCtrl();

    void SetCurrentValue(float v);
    void SetDigitFrom(float v);
    void SetDigitTo(float v);
    void SetScrollStep(float v);
    orv::com::VariantBool GetCurrentValVisible() { return orv::com::toVariantBool(valueVisible_); }
    void SetCurrentValVisible(orv::com::VariantBool v) { Store(valueVisible_, orv::com::fromVariantBool(v)); }
    std::string GetLinearOrientation() { return up_ ? "Up" : "Down"; }
    void SetLinearOrientation(const std::string& v) { Store(up_, v == "Up"); }
    std::string GetScale() { return log_ ? "Логарифмический" : "Линейный"; }
    void SetScale(const std::string& v);

    // Where things are at the present size and settings.
    struct Layout {
        int H = 5, T = 0, W = 0, L = 0;
        bool smallTrack = false;  // H was raised to 5: smaller inner corners
        QRect track;
        Axis axis;
    };
    Layout Geometry() const;
    // The cursor's left edge and rectangle.
    int CursorX() const;
    QRect CursorRect() const;

    // Steps of the side rectangles and the wheel.
    void StepDown(int n, bool press);
    void StepUp(int n, bool press);
    // Moves the value toward the pointer's x by about a decade at most; false
    // when the cursor is already there.
    bool StepTowardPointer(int x);

    static constexpr std::uintptr_t kTrackTimer = 2;

protected:
    int OnCreateBlock() override;
    void OnDraw(QPainter& painter) override;
    void BeginRepeatRun() override;
    bool RepeatStep(int side) override;
    int RepeatWait() const override { return interval_; }
    void StopOwnRepeats() override;
    bool OnOwnTimer(std::uintptr_t id) override;

private:
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnLButtonDblClk(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnMouseWheel(WPARAM, LPARAM);

    // The side rectangle under (x, y), or -1.
    int SideAt(int x, int y) const;
    bool OnCursor(int x, int y) const;
    void Step(bool up, int n);
    void Drag(int x);
    // Keeps the step above a billionth of either end's magnitude.
    void RaiseStep();
    int Width() const { return PictureSize().width(); }

    bool log_ = false;
    bool valueVisible_ = false;
    bool up_ = true;
    // The side repeat's pace: the wait grows by half every nine steps.
    int interval_ = 140;
    int count_ = 1;
    bool trackRunning_ = false, trackFirst_ = true;
};

}  // namespace orv::controls
