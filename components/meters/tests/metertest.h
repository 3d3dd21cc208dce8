#pragma once
// What the meter tests share: a stand of their own, a meter on a page it
// serves, the channel texts and lists a host would push, and reading a
// meter's saved entries.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/testing/standhost.h"

namespace metertest {

using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

// Channels of known content: a 1 kHz line at 25 kHz, two 50 Hz sines 30°
// apart, constants for the thermometers and the arithmometer.
inline const char* kStand = R"xml(<stand configuration="7" buffer-size="300000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" unit="м/с²" frequency="25000">
      <sum><sine frequency="1000" amplitude="9.81"/><noise seed="1" amplitude="0.2"/></sum>
    </channel>
    <channel name="Сеть 0" unit="В" frequency="5000"><sine frequency="50" amplitude="10"/></channel>
    <channel name="Сеть 30" unit="В" frequency="5000"><sine frequency="50" amplitude="3" phase="30"/></channel>
  </device>
  <device type="10" number="1" name="OrvM2 2002" serial="0x2002">
    <channel name="ЭДС" unit="мВ" frequency="100"><constant value="4.096"/></channel>
    <channel name="Rизм" unit="Ом" frequency="100"><constant value="138.5"/></channel>
    <channel name="Rоп" unit="Ом" frequency="100"><constant value="100"/></channel>
    <channel name="Полтора" unit="В" frequency="100"><constant value="1.5"/></channel>
    <channel name="Два" unit="В" frequency="100"><constant value="2"/></channel>
  </device>
</stand>)xml";

inline std::int32_t asInt(const Variant& v) { return v.to<std::int32_t>().value_or(-12345); }
inline std::string asText(const Variant& v) { return v.to<std::string>().value_or("?"); }

// A meter of the library on a page served by a stand host.
struct Meter {
    ComponentBench bench;
    explicit Meter(StandHost& host, const std::string& deliverable, bool operatorView = false)
        : bench(deliverable, operatorView) {
        host.serve(bench);
    }
    COleControl* control() const { return bench.control(); }
    // A saved entry of the meter: the last of that name (its own entries
    // follow the base properties, one of which may share the name).
    Variant saved(const std::string& name) const {
        CPropertyBag bag;
        control()->Save(bag);
        Variant v;
        for (const auto& e : bag.entries())
            if (e.name == name) v = e.value;
        return v;
    }
    std::vector<std::string> log() const { return StandHost::unitLog(control()); }
    // The parameter lines (8 …) of the log, in order.
    std::vector<std::string> params() const {
        std::vector<std::string> out;
        for (const auto& l : log())
            if (l.rfind("8 ", 0) == 0) out.push_back(l);
        return out;
    }
};

// A meter made again from what it saved, on a page of its own served by the host.
struct Reloaded {
    orv::testing::TestContainer page;
    int index = -1;
    Reloaded(StandHost& host, const std::string& deliverable, CPropertyBag bag) {
        host.serve(page);
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary(deliverable, {}, &error);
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

inline CPropertyBag savedBag(COleControl* c) {
    CPropertyBag bag;
    c->Save(bag);
    return bag;
}

// A channel list of the test's choosing, pushed as the host pushes one.
inline void pushList(COleControl* c, const std::vector<std::pair<int, std::string>>& channels) {
    Variant r;
    c->callMethod(orv::proto::DISPID_removeAllChannels, &r);
    for (const auto& [id, name] : channels)
        c->callMethod(orv::proto::DISPID_fillChannels, &r, std::int32_t(id), name, std::string("В"), 100.0f, 1.0f,
                      std::int32_t(0));
    c->callMethod(orv::proto::DISPID_applyChannels, &r);
}

class MeterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    StandHost host{kStand};
};

}  // namespace metertest
