// The stand-in of the level slider control: a horizontal slider over real
// values. It takes the R8 properties 12 (minimum), 13 (maximum), 14 (value)
// and 22 (step), and fires event 1 with the new value (R8) when the operator
// moves it. The slider's positions are the steps from the minimum.

#include <QSlider>

#include <algorithm>
#include <cmath>

#include "platform/indicator/standin.h"
#include "platform/unit/control_plugin.h"

namespace {

using orv::com::Variant;

constexpr orv::com::Guid kLevelSliderClsid{0x4106A107, 0xCBAA, 0x42E6, {0x9A, 0xD7, 0xFA, 0xC7, 0x58, 0x2D, 0x94, 0xD5}};
constexpr orv::com::DispId kMinimum = 12, kMaximum = 13, kValue = 14, kStep = 22;
// Most positions the slider is given, whatever the range and step.
constexpr double kMostSteps = 1e9;

class LevelSliderStandIn : public orv::standin::RecordingControl {
public:
    LevelSliderStandIn() : RecordingControl(new QSlider(Qt::Horizontal), {kMinimum, kMaximum, kValue, kStep}) {
        QObject::connect(slider(), &QSlider::valueChanged, slider(), [this](int pos) {
            if (!placing_) Operate(min_ + pos * step_);
        });
        Place();
    }

protected:
    void Shown(orv::com::DispId id, const Variant& v) override {
        const double x = v.to<double>().value_or(0.0);
        if (!std::isfinite(x)) return;
        if (id == kMinimum) min_ = x;
        if (id == kMaximum) max_ = x;
        if (id == kValue) value_ = x;
        if (id == kStep && x > 0) step_ = x;
        Place();
    }
    void Operate(double v) override {
        if (std::isnan(v)) return;
        value_ = std::clamp(v, min_, std::max(min_, max_));
        fire(orv::standin::DISPID_Changed, value_);
        Place();
    }

private:
    QSlider* slider() const { return static_cast<QSlider*>(face_.data()); }
    int Steps(double x) const { return static_cast<int>(std::clamp(std::round((x - min_) / step_), 0.0, kMostSteps)); }
    // The slider's range and position from the values, without an event.
    void Place() {
        if (!slider()) return;
        placing_ = true;
        slider()->setRange(0, Steps(std::max(min_, max_)));
        slider()->setValue(Steps(value_));
        placing_ = false;
    }

    double min_ = 0, max_ = 100, value_ = 0, step_ = 1;
    bool placing_ = false;
};

}  // namespace

ORV_CONTROL_LIBRARY(LevelSliderStandIn, kLevelSliderClsid, "CORVANE.LevelSlider.1", "Level Slider Control")
