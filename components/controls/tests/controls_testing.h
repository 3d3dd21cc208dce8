#pragma once
// Shared pieces of the control tests: a control of the group on an operator
// page with its output captured, pointer messages as the page sends them,
// and pixel tests by hue.

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "framework/testing/harness.h"
#include "framework/testing/render.h"
#include "platform/ole/controlinput.h"
#include "platform/win/window.h"

namespace controlstest {

using orv::com::Variant;
using orv::testing::ComponentBench;

// The control on an operator page, its pin 1 captured.
struct OnPage : ComponentBench {
    explicit OnPage(const std::string& deliverable, bool operatorView = true) : ComponentBench(deliverable, operatorView) {
        if (ok()) capture(1);
    }
    orv::win::LRESULT send(orv::win::UINT message, int x = 0, int y = 0, orv::win::WPARAM wParam = 0) {
        return orv::win::SendMessage(component()->handle(), message, wParam, orv::win::MAKELPARAM(x, y));
    }
    void press(int x, int y) { send(orv::win::WM_LBUTTONDOWN, x, y, orv::win::MK_LBUTTON); }
    void move(int x, int y, bool held = true) { send(orv::win::WM_MOUSEMOVE, x, y, held ? orv::win::MK_LBUTTON : 0); }
    void release(int x, int y) { send(orv::win::WM_LBUTTONUP, x, y); }
    void focus() { send(orv::win::WM_SETFOCUS); }
    std::vector<float> values() const {
        std::vector<float> out;
        for (const auto& c : sent(1)) out.push_back(c.asFloat());
        return out;
    }
    QImage picture(std::uint32_t page = 0xC0C0C0) { return orv::testing::Render(*control(), page); }
};

// Pixels whose colour leans to one hue: blue over red, red over blue, or
// neither (every channel within `spread` of the others).
inline bool bluish(const QColor& c) { return c.blue() - c.red() > 80; }
inline bool reddish(const QColor& c) { return c.red() - c.blue() > 80 && c.red() - c.green() > 80; }
inline bool grey(const QColor& c, int spread = 8) {
    return std::abs(c.red() - c.green()) <= spread && std::abs(c.green() - c.blue()) <= spread;
}
template <class Test>
int count(const QImage& image, const QRect& area, Test test) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

}  // namespace controlstest
