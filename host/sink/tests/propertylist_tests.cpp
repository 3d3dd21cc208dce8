// The component property list: kinds and type names from the component's
// own dispatch interface, the framework's published properties for a single
// selection, positions of design components from their records, and the
// fixed lists of group boxes and pages.

#include <gtest/gtest.h>

#include "framework/protocol.h"
#include "host/sink/propertylist.h"
#include "sinktest.h"

using namespace orv::proto;
using orv::sink::ComponentPropertyList;
using orv::sink::PropertyEntry;
using sinktest::Frame;

namespace {

// Each test puts something on one page, fills a ComponentPropertyList from the model and checks
// the resulting entries by name or by position. Load reads model.selection when it is called, so
// the tests that count on the framework's rows set the selection first. The same list object may
// be loaded again and again, and each successful load replaces what it held before.
class PropertyListTest : public ::testing::Test {
protected:
    sinktest::Model m;
    CCommon& model = m.model;
    // Declared after the model because it is built from it. Members are destroyed in reverse
    // order, so the page also goes before the model does.
    Frame page{model, "P"};

    // The result points into the list's own entries, so look it up again after another load. The
    // first match wins, and a missing name gives nullptr.
    const PropertyEntry* find(const ComponentPropertyList& list, const std::string& name) {
        for (const PropertyEntry& e : list.entries())
            if (e.name == name) return &e;
        return nullptr;
    }
    // Keeps the order of the entries, so comparing the result checks order, missing names and
    // extra names at once.
    std::vector<std::string> names(const ComponentPropertyList& list) {
        std::vector<std::string> out;
        for (const PropertyEntry& e : list.entries()) out.push_back(e.name);
        return out;
    }
};

}  // namespace

TEST_F(PropertyListTest, EveryKindGetsItsTypeNameAndValue) {
    const int a = page.place(m.classes.kinds, false);
    auto* k = static_cast<sinktest::KindsCtrl*>(model.Record(a)->control.get());
    // The values are picked so that a wrong width or sign shows. 70000 does not fit in 16 bits,
    // 65000 read as a signed short would be -536, and 4000000000 is above the largest signed
    // 32-bit number.
    k->shorty = -3;
    k->count = 70000;
    k->frameColor = 0x00FF00;
    k->gain = 1.5f;
    k->scale = 2.25;
    k->label = "Дат";
    k->on = true;
    k->word = 65000;
    k->mask = 0xF0000000u;
    k->big = 5000000000LL;
    k->ubig = 18000000000000000000ULL;
    k->native = -8;
    k->unative = 4000000000u;
    k->tintColor = 4;
    // With exactly one component selected Load adds the framework's rows, which the Caption and
    // Width checks below need.
    model.selection = {a};

    ComponentPropertyList list(model);
    list.Load(a, k, sinktest::KindsCtrl::kProgId);
    struct Row {
        const char* name;
        const char* typeName;
        const char* formatted;
    };
    // Colours and masks are formatted as plain decimal numbers: 0x00FF00 gives 65280 and
    // 0xF0000000 gives 4026531840, not a negative number.
    const Row rows[] = {{"Shorty", "short", "-3"},
                        {"Count", "long", "70000"},
                        {"FrameColor", "OLE_COLOR", "65280"},
                        {"Gain", "float", "1.5"},
                        {"Scale", "double", "2.25"},
                        {"Label", "LPCOLESTR", "Дат"},
                        {"On", "VARIANT_BOOL", "true"},
                        {"Word", "WORD", "65000"},
                        {"Mask", "DWORD", "4026531840"},
                        {"Big", "LONGLONG", "5000000000"},
                        {"UBig", "ULONGLONG", "18000000000000000000"},
                        {"Native", "int", "-8"},
                        {"UNative", "UINT", "4000000000"},
                        {"TintColor", "short", "4"},  // a colour by name, but not a long
                        {"Ansi", "VT_LPSTR", ""},      // listed, without a value
                        {"Caption", "LPCOLESTR", k->Caption.c_str()},
                        {"VisibleInRun", "VARIANT_BOOL", "true"},
                        {"m_sHelpString", "LPCOLESTR", k->sHelpString.c_str()}};
    for (const Row& r : rows) {
        const PropertyEntry* e = find(list, r.name);
        // Stops the test here when the name is missing, since the next lines read through the
        // pointer.
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_EQ(e->typeName, r.typeName) << r.name;
        EXPECT_EQ(ComponentPropertyList::FormatValue(*e), r.formatted) << r.name;
        EXPECT_EQ(e->componentIndex, a);
    }
    // The framework's other members and the never-answered CaptionVisible stay out.
    for (const char* hidden : {"CaptionVisible", "uniqueIdent", "queue", "meDispatch", "sHelpString", "IsVisibleAtRunTime"})
        EXPECT_EQ(find(list, hidden), nullptr) << hidden;
    EXPECT_EQ(find(list, "Width")->dispid, DISPID_Width);
}

TEST_F(PropertyListTest, FrameworkPropertiesOnlyForASingleSelectionAndDesignPlacesFromTheRecord) {
    // The operator copy's index comes first in the pair, the design copy's second.
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    ComponentRecord* rd = model.Record(d);
    rd->startRect = {100, 40, 180, 100};  // the working rectangle of the design copy
    ComponentPropertyList list(model);

    // No selection, two components, and a lone kNoIndex: none of them counts as a single selected
    // component.
    for (auto selection : {std::vector<std::int32_t>{}, std::vector<std::int32_t>{o, d}, std::vector<std::int32_t>{kNoIndex}}) {
        model.selection = selection;
        list.Load(d, rd->control.get(), rd->progId);
        // Ids below 200 are the class's own, and those from 200 up belong to the framework.
        for (const PropertyEntry& e : list.entries()) EXPECT_LT(e.dispid, 200) << e.name;
        EXPECT_NE(find(list, "Count"), nullptr);
    }
    model.selection = {d};
    list.Load(d, rd->control.get(), rd->progId);
    // Derived from the rectangle set above: 180 - 100 gives the width 80, and 100 - 40 gives the
    // height 60.
    EXPECT_EQ(find(list, "Width")->longValue, 80);
    EXPECT_EQ(find(list, "Height")->longValue, 60);
    EXPECT_EQ(find(list, "Left")->longValue, 100);
    // The canvas counts y upwards; its top is shown counted downwards, as the file keeps it.
    EXPECT_EQ(find(list, "Top")->longValue, -40);
    // This FormatValue takes a position, which the pointer difference from the first entry
    // supplies.
    EXPECT_EQ(list.FormatValue(int(find(list, "Width") - list.entries().data())), "80");

    // The operator copy reads its place from the control.
    model.selection = {o};
    ComponentRecord* ro = model.Record(o);
    list.Load(o, ro->control.get(), ro->progId);
    EXPECT_EQ(find(list, "Width")->dwordValue, ro->control->handle() ? static_cast<COrvBasicOle*>(ro->control.get())->GetWidth() : 0u);
}

TEST_F(PropertyListTest, ComponentsWithoutAWindowOrDispatchGiveAnEmptyList) {
    const int a = page.place(m.classes.kinds, true);
    ComponentPropertyList list(model);
    list.Load(a, nullptr, "x");  // nothing happens
    EXPECT_TRUE(list.entries().empty());
    // A control held only by this reference. It has no window, so Load finds nothing to list even
    // though its class has properties.
    orv::com::Ref<COleControl> loose(new sinktest::KindsCtrl);  // never created as a window
    list.Load(a, loose.get(), "x");
    EXPECT_TRUE(list.entries().empty());
    // The list keeps the program id it was loaded with although it has no entries.
    EXPECT_EQ(list.progId(), "x");
}

TEST_F(PropertyListTest, GroupBoxesAndPagesHaveTheirFixedEntries) {
    const int g = model.AddGroupBox(page.design.get(), 10, 10);
    ASSERT_GE(g, 0);
    model.Record(g)->caption = "Насосы";
    model.Record(g)->backColor = 0x3CDC00;
    ComponentPropertyList list(model);
    list.LoadGroupBox(g);
    // The order matters here, because the checks below take the entries by position.
    EXPECT_EQ(names(list), (std::vector<std::string>{"GroupName", "GroupColor"}));
    EXPECT_EQ(list.entries()[0].textValue, "Насосы");
    EXPECT_EQ(list.entries()[1].typeName, "OLE_COLOR");
    EXPECT_EQ(list.entries()[1].longValue, 0x3CDC00);
    EXPECT_EQ(list.progId(), kGroupBoxProgId);

    // The two flags get opposite values, so mixing them up would show in the formatted entries 3
    // and 4.
    model.pages[0].grid = false;
    model.pages[0].startVisible = true;
    list.LoadPage(0);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Name", "Back color", "Grid color", "Visible grid", "Visible on start"}));
    EXPECT_EQ(list.FormatValue(0), "P");
    EXPECT_EQ(list.FormatValue(3), "false");
    EXPECT_EQ(list.FormatValue(4), "true");
    // Loading a page clears the program id that the group box left in the same list.
    EXPECT_TRUE(list.progId().empty());
    list.LoadPage(7);  // no such page: the list stays
    EXPECT_EQ(list.entries().size(), 5u);
}

TEST_F(PropertyListTest, OneListServesComponentsOfDifferentClassesInTurn) {
    const int k = page.place(m.classes.kinds, false);
    const int p = page.place(m.classes.plain, false);
    ComponentPropertyList list(model);
    // The second round loads the first class again after the other one, so anything the list kept
    // from the previous class would show.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        model.selection = {k};
        list.Load(k, model.Record(k)->control.get(), sinktest::KindsCtrl::kProgId);
        EXPECT_NE(find(list, "Shorty"), nullptr);
        EXPECT_NE(find(list, "Width"), nullptr);

        // A class without properties of its own lists only the framework's.
        model.selection = {p};
        list.Load(p, model.Record(p)->control.get(), sinktest::PlainCtrl::kProgId);
        ASSERT_NE(find(list, "Caption"), nullptr);
        // No id below 200 may remain from the component loaded just before.
        for (const PropertyEntry& e : list.entries()) EXPECT_GE(e.dispid, 200) << e.name;
        EXPECT_EQ(find(list, "Caption")->textValue, static_cast<COrvBasicOle*>(model.Record(p)->control.get())->GetCaption());
    }
}
