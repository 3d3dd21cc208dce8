#pragma once
// What the locators' tests share: a component's saved properties read back by
// name, since the locators keep their results there, and pixels told apart
// by the colour that dominates them.

#include <gtest/gtest.h>

#include <QColor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QPushButton>

#include <string>

#include "framework/testing/harness.h"
#include "platform/ole/propexchange.h"

namespace locatortest {

using orv::com::Variant;

#if CORVANE_COMPONENTS_BUILT
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

class LocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kBuilt) GTEST_SKIP() << "component libraries not built";
    }
};

// The seismic stations' saved properties that the tests read by name.
inline const char* kResult = "флаг результата работы станции";
inline const char* kSourceX = "координата X центра сейсмических волн";
inline const char* kSourceY = "координата Y сейсмических волн";

// The component's properties as it saves them now.
inline CPropertyBag Saved(COleControl& control) {
    CPropertyBag bag;
    control.Save(bag);
    return bag;
}
// The n-th (from 0) entry of that name as a number; NaN when there is none.
inline double Number(const CPropertyBag& bag, std::string_view name, int n = 0) {
    for (const auto& e : bag.entries())
        if (e.name == name && n-- == 0) return e.value.to<double>().value_or(std::nan(""));
    return std::nan("");
}
inline bool Flag(const CPropertyBag& bag, std::string_view name, int n = 0) { return Number(bag, name, n) != 0.0; }

// Presses a button of a settings dialog.
inline void Press(QDialog& d, QDialogButtonBox::StandardButton which) {
    d.findChild<QDialogButtonBox*>()->button(which)->click();
}

// The pixel's strongest channel leads the others by a margin.
inline bool Reddish(QColor c) { return c.red() > c.green() + 40 && c.red() > c.blue() + 40; }
inline bool Greenish(QColor c) { return c.green() > c.red() + 30 && c.green() > c.blue() + 30; }
inline bool Bluish(QColor c) { return c.blue() > c.red() + 30 && c.blue() > c.green() + 30; }
inline bool White(QColor c) { return c.red() > 250 && c.green() > 250 && c.blue() > 250; }
// Some pixel within radius r of (x, y) passes the test.
template <class Test>
bool AnyNear(const QImage& image, QPointF at, int r, Test test) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const QPoint p(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
            if (image.rect().contains(p) && test(image.pixelColor(p))) return true;
        }
    return false;
}

}  // namespace locatortest
