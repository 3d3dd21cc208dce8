#pragma once
// What the plots' component tests share: the pure colours the pictures are
// looked at for, a component's saved properties, the same library created
// again from a bag, a bag's version changed, the chart-like child (id 1001) of
// a component and what a test reads of it, and arrays handed to a pin with
// their text and value type as a linked peer hands them.

#include <QColor>

#include <memory>
#include <string>
#include <vector>

#include "framework/testing/harness.h"
#include "framework/testing/testcontainer.h"
#include "platform/ole/propexchange.h"
#include "platform/win/window.h"

namespace plotstest {

#if CORVANE_COMPONENTS_BUILT
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

// The pure colours the pictures are looked at for.
inline const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kGreen(0, 255, 0);

inline CPropertyBag Saved(orv::testing::ComponentBench& b) {
    CPropertyBag bag;
    b.control()->Save(bag);
    return bag;
}

// The library's component created on an operator page of its own from a bag.
struct Reloaded {
    std::unique_ptr<orv::testing::TestContainer> page;
    int index = -1;
    std::string error;
    Reloaded(const std::string& deliverable, CPropertyBag bag)
        : page(std::make_unique<orv::testing::TestContainer>(true)) {
        const std::string clsid = orv::testing::registerComponentLibrary(deliverable, {}, &error);
        if (clsid.empty()) return;
        auto control = ::createControl(clsid, &error);
        if (control) index = page->add(control, bag);
    }
    COleControl* control() const { return page->control(index); }
    orv::com::Variant get(const std::string& name) const {
        orv::com::Variant v;
        control()->getProperty(control()->idOfName(name), v);
        return v;
    }
};

// The bag with its version changed and, when given, one name renamed.
inline CPropertyBag Rewritten(const CPropertyBag& bag, std::uint32_t version, const std::string& from = {},
                              const std::string& to = {}) {
    CPropertyBag out;
    for (const auto& e : bag.entries()) {
        if (e.name == kVersionProperty) out.add(e.name, orv::com::Variant(static_cast<std::int32_t>(version)));
        else out.add(!from.empty() && e.name == from ? to : e.name, e.value);
    }
    return out;
}

// The child control with that id (1001 unless told) of a control.
inline COleControl* Child(COleControl* control, int id = 1001) {
    for (auto h : control->children())
        if (auto* w = orv::win::FromHandle(h); w && w->controlId() == id) return dynamic_cast<COleControl*>(w);
    return nullptr;
}

// A member of a control by dispatch id (empty where it has none).
inline orv::com::Variant Read(COleControl* control, orv::com::DispId id) {
    orv::com::Variant v;
    control->getProperty(id, v);
    return v;
}

// The values a chart holds for a graph: the graph made current through the
// member currentGraph, its values read through the member values (none where
// they are not an array of floats).
inline std::vector<float> GraphValues(COleControl* chart, orv::com::DispId currentGraph, orv::com::DispId values,
                                      int graph) {
    chart->putProperty(currentGraph, orv::com::Variant(std::int32_t(graph)));
    const orv::com::Variant v = Read(chart, values);
    return v.type() == (orv::com::VT_ARRAY | orv::com::VT_R4) ? v.floatArray() : std::vector<float>{};
}

// An array handed to a pin as a linked peer hands it.
inline void Array(orv::testing::ComponentBench& b, int pin, const std::string& text, const std::vector<float>& values,
                  int valueType = orv::proto::VALUE_FLOAT_ARRAY) {
    b.component()->RefreshData2(0, pin, text, orv::com::toIntPtr(values.data()), std::int32_t(values.size()),
                                valueType);
}

}  // namespace plotstest
