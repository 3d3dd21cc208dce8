// The virtual filter and formula channels: the records the host keeps, the
// program's parameters through the Unit controls 33998 and 33997, the
// components' events 155 and 160, and the channels the programs produce.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "framework/testing/harness.h"
#include "unitstest.h"

using namespace runtest;
using Lines = std::vector<std::string>;

namespace {

// The events are the host's own (host/run/virtualchannels.h), named from the global
// namespace: the protocol's constants of the same names are in orv::proto.
constexpr int kFilterUnit = 33998, kFormulaUnit = 33997;

Lines filterRecord(int base, const std::string& name = "Filter") {
    const auto p = [base](int k, const char* v) { return "8 " + std::to_string(base + k) + " " + v; };
    return {p(0, "0"), p(1, "0"), p(2, "0"), p(3, "1"), p(4, "0"), p(5, "1"), p(6, "0"), p(7, "1"),
            "28 " + std::to_string(base + 9) + " " + name + " 0"};
}

Lines formulaRecord(int base) {
    const auto b = [base](int k) { return std::to_string(base + k); };
    return {"28 " + b(0) + " Канал 0", "28 " + b(1) + " мВ 0", "8 " + b(2) + " 1000", "8 " + b(3) + " 0.001",
            "28 " + b(4) + " 0 0"};
}

Lines joined(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class VirtualChannels : public ::testing::Test, public UnitsFixture {
protected:
    JournalCtrl* copy(int index) { return part(index); }
};

TEST_F(VirtualChannels, APlacedFilterStartsItsProgramOnceAndEveryRecordIsSentWhenItIsAdded) {
    const auto drop = placeBoth({kFilterProgId, "Фильтрация", 10, 3});
    // Both copies are records, the operator copy first.
    ASSERT_EQ(channels.filters.records().size(), 2u);
    EXPECT_EQ(channels.filters.records()[0].ident, std::int32_t(model.Record(drop.operatorIndex)->window()));
    EXPECT_EQ(channels.filters.records()[1].ident, std::int32_t(model.Record(drop.designIndex)->window()));
    EXPECT_EQ(calls(kFilterUnit),
              joined({{"7 filtrdiff", "8 0 1", "12 0"}, filterRecord(10), {"8 0 2"}, filterRecord(20)}));
    EXPECT_TRUE(calls(kFormulaUnit).empty());
    EXPECT_EQ(unit(kFilterUnit).programName(), "filtrdiff");
}

TEST_F(VirtualChannels, AFilterEventSendsTheChangedFieldOfItsOwnRecord) {
    const auto drop = placeBoth({kFilterProgId, "Фильтрация", 10, 3});
    clearCalls();
    struct Case {
        int field;
        float value;
        std::string text;
        std::string sent;
    };
    const Case cases[] = {
        {6, 2.5f, "", "8 25 2.5"},       // the low-pass cut-off of the second record
        {1, 3.7f, "", "8 20 3"},         // the channel number as a whole number
        {2, 2.0f, "", "8 21 2"},         // the filter type
        {3, -1.0f, "", "8 22 1"},        // any value but 0 switches on
        {5, 0.0f, "", "8 24 0"},
        {8, 0.125f, "", "8 27 0.125"},
        {0, 0.0f, "Ф-канал", "28 29 Ф-канал 0"},
        {1, std::nanf(""), "", "8 20 0"},  // whole-number fields take no value that is none
        {2, 3e9f, "", "8 21 2147483647"},  // or one out of their range
        {2, 2.0f, "", "8 21 2"},
        {1, 3.7f, "", "8 20 3"},
    };
    for (const Case& c : cases) {
        clearCalls();
        copy(drop.designIndex)->fireParam(::EV_FilterParamChanged, c.field, c.value, c.text);
        EXPECT_EQ(calls(kFilterUnit), Lines{c.sent}) << c.field;
    }
    // Field codes outside the record, keys the host does not know and
    // events without their arguments send nothing.
    clearCalls();
    copy(drop.designIndex)->fireParam(::EV_FilterParamChanged, 9, 1.0f, "");
    copy(drop.designIndex)->fireParam(::EV_FilterParamChanged, -1, 1.0f, "");
    const orv::com::Variant shortEvent[] = {orv::com::Variant(std::int32_t(model.Record(drop.designIndex)->window())),
                                            orv::com::Variant(std::int32_t(4))};
    EXPECT_TRUE(channels.HandleEvent(::EV_FilterParamChanged, shortEvent));
    const orv::com::Variant wrongTypes[] = {orv::com::Variant("window"), orv::com::Variant("field"),
                                            orv::com::Variant(1.0f), orv::com::Variant("")};
    EXPECT_TRUE(channels.HandleEvent(::EV_FilterParamChanged, wrongTypes));
    EXPECT_FALSE(channels.HandleEvent(::EV_FilterParamChanged + 1, wrongTypes));
    channels.filters.OnParamChanged(12345, 4, 1.0f, "");
    channels.filters.Update(12345, kSendField, 4);
    EXPECT_TRUE(calls(kFilterUnit).empty());
    const FilterChannelRecord& r = channels.filters.records()[1];
    EXPECT_EQ(r.channel, 3);
    EXPECT_EQ(r.type, 2);
    EXPECT_TRUE(r.highPass);
    EXPECT_FLOAT_EQ(r.lowCutoff, 2.5f);
    EXPECT_EQ(r.name, "Ф-канал");
    EXPECT_EQ(channels.filters.records()[0].name, "Filter");
}

TEST_F(VirtualChannels, DeletingARecordResendsTheOthersFromBaseTenAndTheLastOneStopsTheProgram) {
    const auto drop = placeBoth({kFilterProgId, "Фильтрация", 10, 3});
    copy(drop.designIndex)->fireParam(::EV_FilterParamChanged, 6, 2.5f, "");
    const auto operatorWindow = model.Record(drop.operatorIndex)->window();
    const auto designWindow = model.Record(drop.designIndex)->window();
    clearCalls();
    channels.removeUser(operatorWindow);
    Lines resent = filterRecord(10);
    resent[5] = "8 15 2.5";
    EXPECT_EQ(calls(kFilterUnit), joined({{"8 0 1"}, resent}));

    // A key without a record changes nothing, even with one record left.
    clearCalls();
    channels.filters.Update(12345, kRemoveChannel, 0);
    EXPECT_TRUE(calls(kFilterUnit).empty());
    EXPECT_EQ(channels.filters.records().size(), 1u);
    EXPECT_TRUE(unit(kFilterUnit).running());

    channels.removeUser(designWindow);
    EXPECT_EQ(calls(kFilterUnit), Lines{"1"});
    EXPECT_TRUE(channels.filters.records().empty());
    EXPECT_FALSE(unit(kFilterUnit).running());

    // Placing again starts the program again.
    clearCalls();
    place({kFilterProgId, "Фильтрация", 10, 3});
    EXPECT_EQ(calls(kFilterUnit).front(), "7 filtrdiff");
}

TEST_F(VirtualChannels, FormulaTextsGoOutAsTextParametersAtTheirRecordsBase) {
    const auto drop = placeBoth({kFormulaChannelProgId, "Канал формулы", 10, 3});
    EXPECT_EQ(calls(kFormulaUnit),
              joined({{"7 ORVFormula", "8 0 1", "12 0"}, formulaRecord(10), {"8 0 2"}, formulaRecord(20)}));
    struct Case {
        int index;  // of the firing copy
        int field;
        float value;
        std::string text;
        std::string sent;
    };
    const Case cases[] = {
        {drop.operatorIndex, 4, 0.0f, "dc*2", "28 14 dc*2 0"},
        {drop.operatorIndex, 0, 0.0f, "Удвоенный", "28 10 Удвоенный 0"},
        {drop.operatorIndex, 1, 0.0f, "В", "28 11 В 0"},
        {drop.designIndex, 2, 500.0f, "", "8 22 500"},
        {drop.designIndex, 3, 0.01f, "", "8 23 0.01"},
    };
    for (const Case& c : cases) {
        clearCalls();
        copy(c.index)->fireParam(::EV_FormulaChannelParamChanged, c.field, c.value, c.text);
        EXPECT_EQ(calls(kFormulaUnit), Lines{c.sent});
    }
    const FormulaChannelRecord& r = channels.formulas.records()[0];
    EXPECT_EQ(r.text, "dc*2");
    EXPECT_EQ(r.name, "Удвоенный");
    EXPECT_EQ(r.unit, "В");
    EXPECT_FLOAT_EQ(channels.formulas.records()[1].maxLevel, 500.0f);
}

TEST_F(VirtualChannels, TheVirtualChannelsCarryTheProgramsSamples) {
    const auto formula = placeBoth({kFormulaChannelProgId, "Канал формулы", 10, 3});
    JournalCtrl* f = copy(formula.operatorIndex);
    f->fireParam(::EV_FormulaChannelParamChanged, 0, 0.0f, "Удвоенный");
    f->fireParam(::EV_FormulaChannelParamChanged, 4, 0.0f, "dc*2");

    const auto filter = placeBoth({kFilterProgId, "Фильтрация", 10, 3});
    JournalCtrl* g = copy(filter.operatorIndex);
    g->fireParam(::EV_FilterParamChanged, 0, 0.0f, "Фильтр");
    g->fireParam(::EV_FilterParamChanged, 1, 1.0f, "");  // "dc", as it is (the linear response)

    advance(50);
    advance(1000);
    const auto doubled = newest("Удвоенный", 500);
    ASSERT_EQ(doubled.size(), 500u);
    for (float v : doubled) ASSERT_FLOAT_EQ(v, 3.0f);
    const auto filtered = newest("Фильтр", 500);
    ASSERT_EQ(filtered.size(), 500u);
    for (float v : filtered) ASSERT_FLOAT_EQ(v, 1.5f);

    // The design copy's formula ("0", reading no channel) is sampled at 1000 Hz.
    bool found = false;
    for (const auto& c : stand->channels())
        if (c.name == "Канал") {
            found = true;
            EXPECT_EQ(c.frequency, 1000.0);
        }
    EXPECT_TRUE(found);

    // The last records gone, the programs and their channels go.
    channels.RemoveAll();
    advance(100);
    EXPECT_TRUE(newest("Удвоенный", 1).empty());
    EXPECT_TRUE(newest("Фильтр", 1).empty());
    EXPECT_FALSE(unit(kFilterUnit).running());
    EXPECT_FALSE(unit(kFormulaUnit).running());
}

#ifdef COMPONENT_DIR
// The real filter and formula-channel libraries placed on a page: their
// events fill the host's records, the programs make the channels.
TEST_F(VirtualChannels, RealFilterAndFormulaComponentsMakeTheirChannelsThroughTheHost) {
    const auto realClass = [](const char* deliverable) {
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary(deliverable, COMPONENT_DIR, &error);
        EXPECT_FALSE(clsid.empty()) << error;
        return orv::com::Guid::parse(clsid).value_or(orv::com::Guid{});
    };
    const auto put = [](COleControl* control, const char* name, orv::com::Variant value) {
        ASSERT_NE(control, nullptr);
        const orv::com::DispId id = control->idOfName(name);
        ASSERT_NE(id, orv::com::DISPID_UNKNOWN) << name;
        EXPECT_EQ(control->putProperty(id, value), orv::com::S_OK) << name;
    };
    const auto control = [this](int index) {
        ComponentRecord* r = model.Record(index);
        return r ? r->control.get() : nullptr;
    };
    const auto drop = [this](const orv::com::Guid& clsid) {
        model.currentClsid = clsid;
        model.paletteInOperate = model.paletteInDesign = true;
        return model.DropComponent(&design, &oper, true, 100, 100, 0, 0);
    };

    // A filter on the stand's first channel, x: a 7 Hz sine of amplitude 2.
    const auto filter = drop(realClass("OrvFilter"));
    put(control(filter.designIndex), "Type", orv::com::Variant(std::string("Дифференцирующий 1")));
    put(control(filter.designIndex), "FiltrName", orv::com::Variant(std::string("Скорость x")));
    const auto formula = drop(realClass("ORVFormulaChannel"));
    put(control(formula.designIndex), "ChannelName", orv::com::Variant(std::string("Двойная вибрация")));
    put(control(formula.designIndex), "Formula", orv::com::Variant(std::string("2*Вибрация_1")));

    // Two seconds in the programs' steps; the formula channel's component
    // announces its settings again a second after it was made.
    for (int step = 0; step < 40; ++step) advance(50);
    // The derivative's amplitude: 2 × 2π × 7 = 87.96.
    const auto speed = newest("Скорость x", 500);
    ASSERT_EQ(speed.size(), 500u);
    float peak = 0;
    for (float v : speed) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 87.96f, 87.96f * 0.02f);

    double t = 0;
    const auto doubled = newest("Двойная вибрация", 500, &t);
    const auto source = upTo("Вибрация 1", t, 500);
    ASSERT_EQ(doubled.size(), 500u);
    ASSERT_EQ(source.size(), 500u);
    for (std::size_t i = 0; i < source.size(); ++i) ASSERT_FLOAT_EQ(doubled[i], 2 * source[i]) << i;
}
#endif

}  // namespace
