#pragma once
// The process bars: the value on their pin as a bar filling a track in
// proportion to its share of the full scale, with an optional percentage.
// The bar glides to each new value in an eased run of 5 ms steps (the
// factor grows by 0.005 a step, so it starts slowly) that ends after one
// second at the latest; a new value runs on from the length reached. The
// horizontal bar grows to the right and has five styles, the vertical one
// grows upwards and has the first four.

#include <QColor>
#include <QSize>

#include <cstdint>
#include <string>

#include "components/indicators/common/indicator.h"
#include "components/indicators/common/steptimer.h"

namespace orv::ind {

enum class BarStyle { Slanted = 0, Segmented = 1, Convex = 2, Glass = 3, Solid = 4 };

// The bar's one pin: the value shown.
inline constexpr orv::kit::In<float> kBarValue{{.id = 1, .name = "Число", .comment = "Данные для отображения"}};
inline constexpr const orv::kit::PinHandle* kBarPins[] = {&kBarValue};

class CProcessBar : public CIndicator {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CProcessBar(const orv::kit::Shape& shape, QSize operatorSize, bool vertical)
        : CIndicator(shape, operatorSize), vertical_(vertical) {}

    float GetmaxValue() { return full_; }
    void SetmaxValue(float v);
    float GetcurrValue() { return value_; }
    void SetcurrValue(float v);
    std::int32_t GetfillColorUp() { return fillUp_; }
    void SetfillColorUp(std::int32_t v) { Store(fillUp_, v); }
    std::int32_t GetfillColorDown() { return fillDown_; }
    void SetfillColorDown(std::int32_t v) { Store(fillDown_, v); }
    std::int32_t GetbackColorUp() { return trackUp_; }
    void SetbackColorUp(std::int32_t v) { Store(trackUp_, v); }
    std::int32_t GetbackColorDown() { return trackDown_; }
    void SetbackColorDown(std::int32_t v) { Store(trackDown_, v); }
    orv::com::VariantBool GetFrameVisible() { return orv::com::toVariantBool(frame_); }
    void SetFrameVisible(orv::com::VariantBool v) { Store(frame_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetProcentVisible() { return orv::com::toVariantBool(percentVisible_); }
    void SetProcentVisible(orv::com::VariantBool v) { Store(percentVisible_, orv::com::fromVariantBool(v)); }
    std::string GetStyle();
    void SetStyle(const std::string& text);
    orv::com::VariantBool GetAnimationEnable() { return orv::com::toVariantBool(animate_); }
    void SetAnimationEnable(orv::com::VariantBool v) {
        animate_ = orv::com::fromVariantBool(v);
        SetModifiedFlag();
    }
    orv::com::VariantBool GetEnable() { return orv::com::toVariantBool(enabled_); }
    void SetEnable(orv::com::VariantBool v) { Store(enabled_, orv::com::fromVariantBool(v)); }

    // A good float is shown and held for pulls; any other arrival is not.
    void OnValue(float v, const orv::kit::Arrival& a);

protected:
    int OnCreateBlock() override;
    void OnSize(std::uint32_t type, int cx, int cy) override;
    void OnClose(std::uint32_t saveOption) override;
    void OnDraw(QPainter& painter) override;

private:
    // The length the full scale fills at the control's size.
    double FullLength() const;
    // The new value is shown: a run toward it, or a repaint at once.
    void Show();
    LRESULT OnTimerMessage(orv::win::WPARAM id, orv::win::LPARAM lParam);
    // Takes the steps of the run that fell due; whether any did.
    bool CatchUp();

    // The frame, when shown, and the track under the bar (styles 0 to 3).
    void DrawTrack(QPainter& p);
    void DrawHorizontal(QPainter& p, double f);
    void DrawVertical(QPainter& p, double f);
    void DrawSolid(QPainter& p, double f);
    void DrawPercent(QPainter& p);

    bool vertical_;
    float value_ = 0;
    float full_ = 100;  // never below 1
    float percent_ = 0;
    std::int32_t fillUp_ = 0xE8A200, fillDown_ = 0xFFFFFF, trackUp_ = 0x000000, trackDown_ = 0xC0C0C0;
    bool frame_ = false, percentVisible_ = false;
    BarStyle style_ = BarStyle::Convex;
    std::string styleText_;
    bool animate_ = true, enabled_ = true, resized_ = false;
    double length_ = 0;  // of the filled part, as last drawn or as the run set it
    double drawnLength_ = 0;  // the length the last picture showed
    // The run: its start length is the length reached, its target fixed when it starts.
    StepTimer run_;
    double target_ = 0;
};

}  // namespace orv::ind
