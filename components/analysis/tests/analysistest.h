#pragma once
// What the analysis tests share: a stand of their own, a front-end on a page
// it serves, its Unit control's parameters read off the call log, and a
// component made again from what it saved.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "framework/testing/standhost.h"
#include "platform/unit/unit_control.h"

namespace analysistest {

using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

// The first channel at 50 kHz; the stand's 1 kHz line at 25 kHz; two 50 Hz
// lines 30° apart; a 1 kHz line with a 10 % second harmonic; a second 1 kHz
// line at 50 kHz, 30° later; a 50 Hz line 36° later than "Сеть 0"; uniform
// noise in [-1, 1); pulses of 5 V, 10 ms long, ten a second.
inline const char* kStand = R"xml(<stand configuration="7" buffer-size="600000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Быстрый" unit="В" frequency="50000"><sine frequency="1000" amplitude="1"/></channel>
    <channel name="Вибрация 1" unit="м/с²" frequency="25000"><sine frequency="1000" amplitude="9.81"/></channel>
    <channel name="Сеть 0" unit="В" frequency="5000"><sine frequency="50" amplitude="10"/></channel>
    <channel name="Сеть 30" unit="В" frequency="5000"><sine frequency="50" amplitude="3" phase="30"/></channel>
    <channel name="Гармоники" unit="В" frequency="25000">
      <sum><sine frequency="1000" amplitude="2"/><sine frequency="2000" amplitude="0.2" phase="30"/></sum>
    </channel>
    <channel name="Быстрый 30" unit="В" frequency="50000"><sine frequency="1000" amplitude="3" phase="30"/></channel>
    <channel name="Сеть -36" unit="В" frequency="5000"><sine frequency="50" amplitude="10" phase="-36"/></channel>
    <channel name="Шум" unit="В" frequency="5000"><noise seed="3" amplitude="1" distribution="uniform"/></channel>
    <channel name="Импульсы" unit="В" frequency="5000">
      <square frequency="10" amplitude="2.5" duty="0.1" offset="2.5"/>
    </channel>
  </device>
</stand>)xml";

inline std::int32_t asInt(const Variant& v) { return v.to<std::int32_t>().value_or(-12345); }
inline std::string asText(const Variant& v) { return v.to<std::string>().value_or("?"); }
// A property's value as a script shows it: a text as it is, a number in "%g".
inline std::string show(const Variant& v) {
    if (auto s = v.to<std::string>()) return *s;
    if (auto d = v.to<double>()) {
        char text[40];
        std::snprintf(text, sizeof text, "%g", *d);
        return text;
    }
    return "?";
}

inline CPropertyBag savedBag(COleControl* c) {
    CPropertyBag bag;
    c->Save(bag);
    return bag;
}

// The bag with every entry of that name holding value instead.
inline CPropertyBag withEntry(const CPropertyBag& bag, const std::string& name, const Variant& value) {
    CPropertyBag out;
    for (const auto& e : bag.entries()) out.add(e.name, e.name == name ? value : e.value, e.secret);
    return out;
}

// A front-end of the library on a page served by the stand host.
struct Front {
    ComponentBench bench;
    Front(StandHost& host, const std::string& library, bool operatorView = false) : bench(library, operatorView) {
        host.serve(bench);
    }
    COleControl* control() const { return bench.control(); }
    // The last saved entry of that name (the component's own follow the base's).
    Variant saved(const std::string& name) const {
        Variant v;
        const CPropertyBag bag = savedBag(control());
        for (const auto& e : bag.entries())
            if (e.name == name) v = e.value;
        return v;
    }
    std::vector<std::string> log() const { return StandHost::unitLog(control()); }
    // The parameters sent (dispatch 8), in order.
    std::vector<std::pair<int, double>> params() const {
        std::vector<std::pair<int, double>> out;
        for (const auto& l : log()) {
            if (l.rfind("8 ", 0) != 0) continue;
            char* end = nullptr;
            const long index = std::strtol(l.c_str() + 2, &end, 10);
            out.emplace_back(static_cast<int>(index), std::strtod(end, nullptr));
        }
        return out;
    }
};

// A component made again from what it saved, on a page of its own.
struct Reloaded {
    orv::testing::TestContainer page;
    int index = -1;
    Reloaded(StandHost& host, const std::string& library, CPropertyBag bag) {
        host.serve(page);
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary(library, {}, &error);
        auto control = ::createControl(clsid, &error);
        if (control) index = page.add(control, bag);
    }
    COleControl* control() const { return page.control(index); }
    Variant get(const std::string& name) const {
        Variant v;
        control()->getProperty(control()->idOfName(name), v);
        return v;
    }
};

class AnalysisTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    StandHost host{kStand};
};

// A stand whose first channel runs at 25 kHz.
class AnalysisAt25kHz : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    StandHost host{R"xml(<stand configuration="7" buffer-size="100000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="A" unit="В" frequency="25000"><sine frequency="1000" amplitude="1"/></channel>
  </device>
</stand>)xml"};
};

}  // namespace analysistest
