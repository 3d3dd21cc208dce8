#pragma once
// What the generator tests share: a stand with two DAC outputs and channels
// of known content, a generator on a page it serves, its Unit control's call
// log and last error, a master that records what slaves forward, and reading
// a DAC output back from the stand.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/testing/standhost.h"

namespace gentest {

using orv::com::Variant;
using orv::testing::ComponentBench;
using orv::testing::StandHost;

inline const char* kStand = R"xml(<stand configuration="7" buffer-size="300000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="Вибрация 1" unit="м/с²" frequency="25000">
      <sine frequency="1000" amplitude="4"/>
    </channel>
    <channel name="Генератор 1" unit="В" frequency="25000" kind="dac"><constant value="7"/></channel>
    <channel name="Генератор 2" unit="В" frequency="25000" kind="dac"><constant value="7"/></channel>
  </device>
</stand>)xml";

inline const Variant kOn(orv::com::VariantBool::True);
inline const Variant kOff(orv::com::VariantBool::False);

// The multichannel generator's properties that its tests use by name.
inline const char* kGenList = "Параметрический список каналов генератора";
inline const char* kQuantity = "Количество генераторов";

inline std::int32_t asInt(const Variant& v) { return v.to<std::int32_t>().value_or(-12345); }
inline std::string asText(const Variant& v) { return v.to<std::string>().value_or("?"); }

// A generator of the library on a page served by the host (or by none).
struct Gen {
    ComponentBench bench;
    explicit Gen(StandHost* host, const std::string& deliverable) : bench(deliverable) {
        if (host) host->serve(bench);
    }
    COleControl* control() const { return bench.control(); }
    std::vector<std::string> log() const { return StandHost::unitLog(control()); }
    // The parameter lines (8 …, 23 …) of the log, in order.
    std::vector<std::string> params() const {
        std::vector<std::string> out;
        for (const auto& l : log())
            if (l.rfind("8 ", 0) == 0 || l.rfind("23 ", 0) == 0) out.push_back(l);
        return out;
    }
    void clearLog() const { StandHost::clearUnitLog(control()); }
    std::string lastError() const {
        Variant v;
        if (auto* unit = StandHost::unitOf(control())) unit->getProperty(902, v);
        return asText(v);
    }
    Variant saved(const std::string& name) const {
        CPropertyBag bag;
        control()->Save(bag);
        Variant v;
        for (const auto& e : bag.entries())
            if (e.name == name) v = e.value;
        return v;
    }
    bool has(const std::string& name) const {
        CPropertyBag bag;
        control()->Save(bag);
        for (const auto& e : bag.entries())
            if (e.name == name) return true;
        return false;
    }
    void changeGenParam(std::int32_t code, float value, const std::string& text = {}) const {
        Variant r;
        control()->callMethod(orv::proto::DISPID_OnChangeGenParam, &r, code, value, text);
    }
};

// Lines "8 index value" for a list of {index, value}.
inline std::vector<std::string> P(std::initializer_list<std::pair<int, const char*>> items) {
    std::vector<std::string> out;
    for (const auto& [i, v] : items) out.push_back("8 " + std::to_string(i) + " " + v);
    return out;
}

// The newest samples of a stand channel.
inline std::vector<float> readBack(StandHost& host, const std::string& channel, int count) {
    auto session = host.stand().openSession();
    if (session->connect() != 0) return {};
    const int position = host.position(channel);
    std::vector<float> out(static_cast<std::size_t>(count));
    if (session->getData(position, 0, session->currentTime(position), count, out.data()) != 0) return {};
    return out;
}

// The frequency of a block by its rising zero crossings.
inline double crossingFrequency(const std::vector<float>& x, double fs) {
    int crossings = 0;
    double first = 0, last = 0;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double t = static_cast<double>(i - 1) + -x[i - 1] / (x[i] - x[i - 1]);
            if (crossings++ == 0) first = t;
            last = t;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) / (last - first) * fs;
}

// The menu the generator opened, when one is shown.
inline QMenu* shownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
}

// Closes a settings dialog with OK or Cancel.
inline void Close(QDialog& d, bool ok) {
    auto* box = d.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    box->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
}

// The superposition component's end of a slave's talk: every forwarded parameter, in order.
class Master : public orv::testing::Probe {
public:
    Master() : Probe(pins()) {}
    struct Got {
        int code;
        float value;
        std::string text;
    };
    std::vector<Got> got;
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const std::string& text) override {
        got.push_back({code, value, text});
        return 0;
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& g : got) out.push_back(g.code);
        return out;
    }

private:
    static std::vector<PinSpec> pins() {
        std::vector<PinSpec> p{{orv::proto::PIN_OUTPUT, orv::proto::OUT_POLYSIGNAL, orv::proto::VALUE_TEXT2}};
        for (int i = 2; i <= 14; ++i) p.push_back({orv::proto::PIN_INPUT, orv::proto::IN_POLYSIGNAL, orv::proto::VALUE_TEXT2});
        return p;
    }
};

class GenTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ok()) << host.error(); }
    StandHost host{kStand};
};

}  // namespace gentest
