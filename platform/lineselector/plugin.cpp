// The stand-in of the line selector control: a ruler with a moving mark.
// It takes puts 1 to 9 and 11 to 15 (state, fixation, value, minimum,
// maximum, scale kind, main and intermediate divisions, small marks, font
// size, font name, unit, background colour, colour) and fires event 1 with a
// double when the operator moves the mark.

#include <QSlider>

#include <cmath>

#include "platform/indicator/standin.h"
#include "platform/unit/control_plugin.h"

namespace {

using orv::com::Variant;

constexpr orv::com::Guid kLineSelectorClsid{0x001CEE2A, 0xE7A9, 0x4CB0, {0xAE, 0x16, 0x74, 0x79, 0x3C, 0x31, 0xAC, 0xC0}};
constexpr int kSteps = 1000;  // the ruler's positions from the minimum to the maximum

class LineSelectorStandIn : public orv::standin::RecordingControl {
public:
    LineSelectorStandIn()
        : RecordingControl(new QSlider(Qt::Horizontal), {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}) {
        ruler()->setRange(0, kSteps);
        QObject::connect(ruler(), &QSlider::sliderMoved, ruler(),
                         [this](int pos) { Operate(min_ + (max_ - min_) * pos / kSteps); });
    }

protected:
    void Shown(orv::com::DispId id, const Variant& v) override {
        const double x = v.to<double>().value_or(0);
        if (id == 4) min_ = x;
        if (id == 5) max_ = x;
        if (id == 3) value_ = x;
        if (id == 3 || id == 4 || id == 5) {
            const double span = max_ - min_;
            ruler()->setValue(span != 0 && std::isfinite(span) ? int((value_ - min_) / span * kSteps) : 0);
        }
    }
    void Operate(double v) override { fire(orv::standin::DISPID_Changed, v); }

private:
    QSlider* ruler() const { return static_cast<QSlider*>(face_.data()); }
    double min_ = 0, max_ = 9, value_ = 1;
};

}  // namespace

ORV_CONTROL_LIBRARY(LineSelectorStandIn, kLineSelectorClsid, "CORVANE.LineSelectorCtrl.1", "Line Selector Control")
