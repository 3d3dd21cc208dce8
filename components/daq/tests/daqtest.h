#pragma once
// What the DAQ device tests share: a stand of their own whose devices the
// driver library serves, a device component on a page it serves, a device's
// digital port as the stand holds it, and the settings sheet answered as a
// user would.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "framework/orvbasicole.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/standhost.h"
#include "platform/daqlib/daqlib.h"
#include "platform/daqlib/simulator.h"
#include "platform/dataserver/driver.h"

namespace daqtest {

using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

// An ORV M1 settings block: vibrometer, RMS, filter Vel1, the rest a pattern
// that must come back unchanged.
inline std::array<std::uint8_t, 72> MeterBlock(int mode = 1, int type = 1, int vibroFilter = 3, int soundFilter = 0) {
    std::array<std::uint8_t, 72> b{};
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0xA0 + i);
    auto field = [&b](std::size_t at, int v) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    field(26, type);
    field(44, vibroFilter);
    field(46, soundFilter);
    field(58, mode);
    return b;
}

inline std::string Hex(const std::array<std::uint8_t, 72>& b) {
    std::string out;
    char two[3];
    for (auto v : b) {
        std::snprintf(two, sizeof two, "%02X", v);
        out += two;
    }
    return out;
}

// Two ORV M3 (the first with the demo's channels), an ORV M2 whose rate is
// off its list and whose gain list has one entry, and an ORV M1.
inline std::string Stand(int meterMode = 1) {
    return R"xml(<stand configuration="3" buffer-size="1024">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001" digital-lines="8"
          adc-rates="1000 5000 25000" adc-rate="25000" dac-rates="25000 50000" dac-rate="50000" gains="1 10 100">
    <channel name="Вибрация 1" frequency="25000"/>
    <channel name="Вибрация 2" frequency="25000" gain="10"/>
    <channel name="Генератор 1" frequency="25000" kind="dac"/>
  </device>
  <device type="16" number="1" name="OrvM3 1002" serial="0x1002" adc-rates="2000 4000" gains="1 2 4 8">
    <channel name="Удар" frequency="4000" gain="4"/>
  </device>
  <device type="10" number="0" name="OrvM2 2002" serial="0x2002" adc-rates="1000 5000 25000" adc-rate="30000" gains="5">
    <channel name="Давление" frequency="1000"/>
  </device>
  <device type="12" number="0" name="OrvM1 3003" serial="0x3003" gains="1 10 100" measured-value="94.0"
          meter-settings=")xml" +
           Hex(MeterBlock(meterMode)) + R"xml(">
    <channel name="Шум" frequency="48000"/>
  </device>
</stand>)xml";
}

// A device component of the library on a page the stand host serves.
struct Device {
    ComponentBench bench;
    Device(StandHost& host, const std::string& deliverable) : bench(deliverable) { host.serve(bench); }
    COleControl* control() const { return bench.control(); }
    double amplify(int channel) {
        Variant v;
        const Variant arg(std::int32_t{channel});
        control()->invoke(control()->idOfName("Amplify"), orv::com::DISPATCH_PROPERTYGET, {&arg, 1}, &v);
        return v.to<double>().value_or(-1);
    }
    void setAmplify(int channel, double gain) {
        const Variant args[] = {Variant(std::int32_t{channel}), Variant(gain)};
        control()->invoke(control()->idOfName("Amplify"), orv::com::DISPATCH_PROPERTYPUT, args);
    }
    double number(const std::string& name) { return bench.get(name).to<double>().value_or(-1); }
    std::string text(const std::string& name) { return bench.get(name).to<std::string>().value_or("?"); }
};

// The member of the component's persisted row of that name, as it stands.
inline Variant RowMember(COleControl* control, std::string_view persisted) {
    if (const auto* component = dynamic_cast<const COrvBasicOle*>(control))
        for (const orv::kit::RowValue& v : component->RowValues())
            if (v.row->persisted == persisted) return v.member;
    return {};
}

// The digital port of device (type, number) as the stand holds it.
struct Port {
    std::uint32_t input = 0, enable = 0, output = 0;
};
inline Port PortOf(StandHost& host, int type, int number) {
    Port p;
    host.stand().withDriver(type, number, [&](orv::dataserver::DriverDevice& d) {
        p.input = d.input;
        p.enable = d.outEnable;
        p.output = d.output;
    });
    return p;
}

// The texts of a combo box of the sheet, and its selected entry.
struct Combo {
    QStringList items;
    int selected = -1;
};
struct SheetSeen {
    QString title;
    Combo device, adcRate, channel, gain, dacRate;
};

inline Combo Read(QDialog& d, const char* name) {
    Combo c;
    if (auto* box = d.findChild<QComboBox*>(QString::fromLatin1(name))) {
        for (int i = 0; i < box->count(); ++i) c.items << box->itemText(i);
        c.selected = box->currentIndex();
    }
    return c;
}

// Opens the component's settings sheet, lets act work on it, records what it
// shows afterwards and closes it with OK.
inline SheetSeen OpenSheet(COleControl* c, const std::function<void(QDialog&)>& act = {}) {
    SheetSeen seen;
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        if (act) act(d);
        seen.title = d.windowTitle();
        seen.device = Read(d, "device");
        seen.adcRate = Read(d, "adcRate");
        seen.channel = Read(d, "channel");
        seen.gain = Read(d, "gain");
        seen.dacRate = Read(d, "dacRate");
        d.accept();
    });
    EXPECT_EQ(orv::win::SendMessage(c->handle(), orv::proto::WM_ORV_EDIT_SETTINGS, 0, 0), 1);
    return seen;
}

// Chooses an entry of a combo box of the sheet as the user does.
inline void Choose(QDialog& d, const char* name, int position) {
    auto* box = d.findChild<QComboBox*>(QString::fromLatin1(name));
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(position);
    emit box->activated(position);
}

class DaqTest : public ::testing::Test {
protected:
    void SetUp() override {
        orv::daqlib::clearFaults();
        orv::daqlib::resetCounts();
        ASSERT_TRUE(host.ok()) << host.error();
    }
    // No operation keeps a device open.
    void TearDown() override { EXPECT_EQ(orv::daqlib::openHandles(), 0); }
    StandHost host{Stand()};
};

}  // namespace daqtest
