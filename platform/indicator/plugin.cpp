// The stand-in of the suite's indicator control that selector No. 1 hosts:
// a number display with up and down steps. It takes puts 5 (text colour,
// UI4), 6 (background colour, UI4), 10 (maximum, R4), 11 (minimum, R4),
// 12 (value, R4), 14 (total digits, I2) and 15 (digits after the point,
// I2), and fires event 1 with a double when the operator changes the value.

#include <QDoubleSpinBox>
#include <QPalette>

#include "platform/indicator/standin.h"
#include "platform/unit/control_plugin.h"

namespace {

using orv::com::Variant;

constexpr orv::com::Guid kIndicatorClsid{0xAC57B299, 0x749C, 0x4D02, {0x81, 0xB3, 0x1A, 0x8D, 0x1B, 0xB9, 0xC0, 0xE9}};

QColor FromRef(const Variant& v) {
    const auto c = static_cast<std::uint32_t>(v.to<std::int64_t>().value_or(0));
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

class IndicatorStandIn : public orv::standin::RecordingControl {
public:
    IndicatorStandIn() : RecordingControl(new QDoubleSpinBox, {5, 6, 10, 11, 12, 14, 15}) {
        box()->setRange(-1e9, 1e9);
        QObject::connect(box(), &QDoubleSpinBox::valueChanged, box(), [this](double v) {
            if (!setting_) Operate(v);
        });
    }

protected:
    void Shown(orv::com::DispId id, const Variant& v) override {
        setting_ = true;
        QPalette p = box()->palette();
        switch (id) {
        case 5: p.setColor(QPalette::Text, FromRef(v)); box()->setPalette(p); break;
        case 6: p.setColor(QPalette::Base, FromRef(v)); box()->setPalette(p); break;
        case 10: box()->setMaximum(v.to<double>().value_or(0)); break;
        case 11: box()->setMinimum(v.to<double>().value_or(0)); break;
        case 12: box()->setValue(v.to<double>().value_or(0)); break;
        case 15: box()->setDecimals(static_cast<int>(v.to<std::int32_t>().value_or(0))); break;
        default: break;
        }
        setting_ = false;
    }
    void Operate(double v) override { fire(orv::standin::DISPID_Changed, v); }

private:
    QDoubleSpinBox* box() const { return static_cast<QDoubleSpinBox*>(face_.data()); }
    bool setting_ = false;
};

}  // namespace

ORV_CONTROL_LIBRARY(IndicatorStandIn, kIndicatorClsid, "CORVANE.IndicatorCtrl.1", "Indicator Control")
