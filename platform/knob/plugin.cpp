// The stand-in of the knob control: a dial. It takes puts 1 (minimum, I2),
// 2 (maximum, I2), 3 (position, I2), 4 (unit name), 5 (multiplier, R4) and
// 6 (background colour, UI4), and fires event 1 with a short when the
// operator turns it.

#include <QDial>

#include <algorithm>
#include <cmath>

#include "platform/indicator/standin.h"
#include "platform/unit/control_plugin.h"

namespace {

using orv::com::Variant;

constexpr orv::com::Guid kKnobClsid{0x8352EDFE, 0x28C3, 0x4012, {0x90, 0xBC, 0x43, 0xB0, 0xAF, 0x7B, 0x7E, 0x57}};

class KnobStandIn : public orv::standin::RecordingControl {
public:
    KnobStandIn() : RecordingControl(new QDial, {1, 2, 3, 4, 5, 6}) {
        dial()->setNotchesVisible(true);
        QObject::connect(dial(), &QDial::sliderMoved, dial(), [this](int pos) { Operate(pos); });
    }

protected:
    void Shown(orv::com::DispId id, const Variant& v) override {
        const int x = static_cast<int>(v.to<std::int32_t>().value_or(0));
        if (id == 1) dial()->setMinimum(x);
        if (id == 2) dial()->setMaximum(x);
        if (id == 3) dial()->setValue(x);
    }
    void Operate(double v) override {
        const double clamped = std::isnan(v) ? 0.0 : std::clamp(v, -32768.0, 32767.0);
        fire(orv::standin::DISPID_Changed, static_cast<std::int16_t>(clamped));
    }

private:
    QDial* dial() const { return static_cast<QDial*>(face_.data()); }
};

}  // namespace

ORV_CONTROL_LIBRARY(KnobStandIn, kKnobClsid, "CORVANE.KnobCtrl.1", "Knob Control 2.0")
