#pragma once
// A page view of a test: its window and event sink are a test container, its
// back colour is what the test sets, and it keeps the control windows the
// model gives it.

#include <algorithm>
#include <vector>

#include "framework/testing/testcontainer.h"
#include "host/model/services.h"

namespace hosttest {

class ContainerView : public PageView {
public:
    explicit ContainerView(bool designView, COLORREF back = 0xC0C0C0)
        : container(!designView), back(back), design_(designView) {}
    orv::win::HWND window() const override { return container.pageWindow(); }
    orv::com::Dispatch* eventSink() override { return &container; }
    bool isDesignView() const override { return design_; }
    COLORREF backColor() const override { return back; }
    void addControlWindow(orv::win::HWND w) override { controls.push_back(w); }
    void removeControlWindow(orv::win::HWND w) override { std::erase(controls, w); }

    orv::testing::TestContainer container;
    COLORREF back;
    std::vector<orv::win::HWND> controls;

private:
    bool design_;
};

}  // namespace hosttest
