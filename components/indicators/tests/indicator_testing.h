#pragma once
// Shared pieces of the indicator tests: an indicator on the operator page fed
// by a probe, its picture and where its green mark lies, and saving and
// loading it.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPointF>

#include <memory>
#include <string>

#include "framework/testing/harness.h"
#include "framework/testing/render.h"
#include "platform/win/window.h"

namespace indtest {

using orv::com::Variant;

// An indicator of the library on the operator page, with a probe feeding pin 1.
struct OnPage {
    orv::testing::ComponentBench bench;
    explicit OnPage(const std::string& deliverable, bool operatorView = true) : bench(deliverable, operatorView) {
        if (bench.ok()) bench.feed(1);
    }
    bool ok() const { return bench.ok(); }
    void push(float v) { bench.pushFloat(1, v); }
    // A value of any type on pin 1, as a linked peer sends it.
    void pushTyped(std::int32_t bits, int valueType, const std::string& text = {}) {
        Variant r;
        bench.control()->callMethod(orv::proto::DISPID_RefreshData, &r, std::int32_t(0), std::int32_t(1), text,
                                    bits, std::int32_t(valueType));
    }
    QImage picture(std::uint32_t page = 0xC0C0C0) { return orv::testing::Render(*bench.control(), page); }
};

inline CPropertyBag saved(orv::testing::ComponentBench& b) {
    CPropertyBag bag;
    b.control()->Save(bag);
    return bag;
}

// The component of the library created on a page of its own from a saved bag.
struct Reloaded {
    std::unique_ptr<orv::testing::TestContainer> page;
    int index = -1;
    std::string error;
    Reloaded(const std::string& deliverable, CPropertyBag bag, bool operatorView = true)
        : page(std::make_unique<orv::testing::TestContainer>(operatorView)) {
        const std::string clsid = orv::testing::registerComponentLibrary(deliverable, {}, &error);
        if (clsid.empty()) return;
        auto control = ::createControl(clsid, &error);
        if (control) index = page->add(control, bag);
    }
    COleControl* control() const { return page->control(index); }
    Variant get(const std::string& name) const {
        Variant v;
        control()->getProperty(control()->idOfName(name), v);
        return v;
    }
};

// The widget in the component's child window (id 1), shown once the
// messages posted at its creation were handled; null when there is none.
template <class W>
W* HostedWidget(COleControl& control) {
    orv::win::processPostedMessages();
    orv::win::Window* child = orv::win::FromHandle(orv::win::GetDlgItem(control.handle(), 1));
    return child ? qobject_cast<W*>(child->widget()) : nullptr;
}
template <class W>
W* HostedWidget(orv::testing::ComponentBench& b) {
    return HostedWidget<W>(*b.control());
}

// Where the pure green of a filled mark lies (the test kit's).
using orv::testing::GreenCentre;

// The bag with the stored version replaced (older builds' data).
inline CPropertyBag withVersion(const CPropertyBag& bag, std::uint32_t version) {
    CPropertyBag out;
    for (const auto& e : bag.entries())
        out.add(e.name, e.name == kVersionProperty ? Variant(static_cast<std::int32_t>(version)) : e.value, false);
    return out;
}

}  // namespace indtest
