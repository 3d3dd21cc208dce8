#pragma once
// The level vessels: the thermometer and the flask show the value on their pin
// as the height of a liquid column beside an upright scale. A new value
// moves the column linearly over one second in 5 ms steps (the thermometer
// jumps when the column moves 10 px or less); the value shown follows the
// column. The operator reads them only: the mouse does nothing.

#include <QFont>
#include <QSize>

#include <cstdint>
#include <string>

#include "components/indicators/common/indicator.h"
#include "components/indicators/common/steptimer.h"
#include "components/widgets/common/scale.h"

namespace orv::ind {

// The vessel's one pin: the level shown.
inline constexpr orv::kit::In<float> kLevel{
    {.id = 1, .name = "Вкл\\Выкл", .comment = "На выходе управляющий сигнал", .multiLink = true, .hostMark = true}};
inline constexpr const orv::kit::PinHandle* kVesselPins[] = {&kLevel};

class CVessel : public CIndicator {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    // What tells one vessel from the other.
    struct Kind {
        bool flask = false;
        std::int32_t liquidUp = 0, liquidDown = 0;  // the liquid's default colours
    };
    CVessel(const orv::kit::Shape& shape, QSize operatorSize, Kind kind);

    std::int16_t GetTextSize() { return textSize_; }
    void SetTextSize(std::int16_t v);
    std::string GetTextStyle() { return textStyle_; }
    void SetTextStyle(const std::string& v);
    std::int32_t GetTextColor() { return textColor_; }
    void SetTextColor(std::int32_t v) { Store(textColor_, v); }
    float GetCurrentValue() { return animate_ ? target_ : shown_; }
    void SetCurrentValue(float v);
    float GetDigitFrom() { return from_; }
    void SetDigitFrom(float v) { SetEnd(from_, v); }
    float GetDigitTo() { return to_; }
    void SetDigitTo(float v) { SetEnd(to_, v); }
    std::string GetAccuracy();
    void SetAccuracy(const std::string& v);
    orv::com::VariantBool GetLinearsUnderline() { return orv::com::toVariantBool(underline_); }
    void SetLinearsUnderline(orv::com::VariantBool v) { Store(underline_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetLinearVisible() { return orv::com::toVariantBool(scaleVisible_); }
    void SetLinearVisible(orv::com::VariantBool v) { Store(scaleVisible_, orv::com::fromVariantBool(v)); }
    std::string GetLinearOrientation() { return left_ ? "left" : "right"; }
    void SetLinearOrientation(const std::string& v) { Store(left_, v == "left"); }
    std::int32_t GetBackColorUp() { return glassUp_; }
    void SetBackColorUp(std::int32_t v) { Store(glassUp_, v); }
    std::int32_t GetBackColorDown() { return glassDown_; }
    void SetBackColorDown(std::int32_t v) { Store(glassDown_, v); }
    std::int32_t GetLiquidUpColor() { return liquidUp_; }
    void SetLiquidUpColor(std::int32_t v) { Keep(liquidUp_, v); }
    std::int32_t GetLiquidDownColor() { return liquidDown_; }
    void SetLiquidDownColor(std::int32_t v) { Keep(liquidDown_, v); }
    orv::com::VariantBool GetEnabled() { return orv::com::toVariantBool(enabled_); }
    void SetEnabled(orv::com::VariantBool v) { Store(enabled_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetAnimation() { return orv::com::toVariantBool(animate_); }
    void SetAnimation(orv::com::VariantBool v) { Keep(animate_, orv::com::fromVariantBool(v)); }

    // An enabled vessel moves its column toward the value.
    void OnLevel(float value);

protected:
    void OnClose(std::uint32_t saveOption) override;
    void OnDraw(QPainter& painter) override;

    // Stores a setting that shows at the next repaint; marks the control modified.
    template <class T, class V>
    void Keep(T& member, const V& v) {
        member = static_cast<T>(v);
        SetModifiedFlag();
    }

    std::string unit_;  // the thermometer's unit text

private:
    struct Layout {
        int h = 0;       // the height reckoned with (never below the vessel's least)
        int tube = 0;    // TW: the width of the vessel's area
        int x0 = 0;      // its left edge
        int a = 0;       // the vessel's unit: the thermometer's bulb, the flask's rims
        orv::controls::Axis axis;  // the level pixel of a value: DigitTo at the top
    };
    Layout Geometry();
    double Clamp(double v) const;
    void SetEnd(float& end, float v);
    // The value whose level is the pixel; the target when the vessel has no height.
    float ValueAt(const Layout& g, int level) const;
    // Moves the column toward the target: at once when near (thermometer) or by a run.
    void Animate();
    LRESULT OnTimerMessage(orv::win::WPARAM id, orv::win::LPARAM lParam);
    // Takes the steps of the run that fell due; whether any did.
    bool CatchUp();
    const QFont& ScaleFont();
    void DrawThermometer(QPainter& p, const Layout& g, int level);
    void DrawFlask(QPainter& p, const Layout& g, int level);
    void DrawScaleAt(QPainter& p, const Layout& g, int line);

    Kind kind_;
    std::int16_t textSize_ = 8;
    std::string textStyle_ = "FontStyleItalic";
    std::int32_t textColor_ = 0;
    float from_ = 0, to_ = 10;
    int accuracy_ = 1;
    bool underline_ = true, scaleVisible_ = true, left_ = true;
    std::int32_t glassUp_ = 0, glassDown_ = 0x808080, liquidUp_, liquidDown_;
    bool enabled_ = true, animate_ = true;

    float target_ = 5, shown_ = 5;
    bool firstPut_ = true;
    // The run: the column's top pixel moves from `from` to `to`.
    StepTimer run_;
    int runFrom_ = 0, runTo_ = 0, level_ = 0;

    QFont font_;
    std::pair<int, int> fontKey_{-1, -1};
};

}  // namespace orv::ind
