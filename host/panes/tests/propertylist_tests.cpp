#include <gtest/gtest.h>

#include <algorithm>

#include "panestest.h"

using namespace orv::panes;
using orv::com::Variant;

namespace {

const PropertyEntry* find(const ComponentPropertyList& list, const std::string& name) {
    for (const PropertyEntry& e : list.entries())
        if (e.name == name) return &e;
    return nullptr;
}

class PropertyListTest : public ::testing::Test {
protected:
    panestest::Project p;
};

TEST_F(PropertyListTest, ComponentPropertiesComeFromItsMemberCatalogueWithTypeNames) {
    const int index = p.place(panestest::kPartProgId, true);
    p.select({index});
    ComponentPropertyList list(p.model);
    list.Load(index, p.model.components[std::size_t(index)].control.get(), panestest::kPartProgId);

    struct Case {
        const char* name;
        const char* typeName;
        const char* text;
    };
    const Case cases[] = {
        {"Gain", "float", "1.5"},           {"Mode", "short", "2"},
        {"Count", "long", "7"},             {"LineColor", "OLE_COLOR", "16711680"},
        {"MarkColor", "short", "3"},        {"Enabled", "VARIANT_BOOL", "true"},
        {"IconFile", "LPCOLESTR", "a.ico"}, {"Ticks", "LONGLONG", "5000000000"},
        {"Margin", "DWORD", "4"},           {"Caption", "LPCOLESTR", "Деталь_0"},
        {"VisibleInRun", "VARIANT_BOOL", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyEntry* e = find(list, c.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->typeName, c.typeName);
        EXPECT_EQ(ComponentPropertyList::FormatValue(*e), c.text);
        EXPECT_EQ(e->componentIndex, index);
    }
    // The framework's own members that are not published never appear.
    for (const char* hidden : {"CaptionVisible", "uniqueIdent", "queue", "meDispatch", "LeftX", "QueOnRun",
                               "IsVisibleAtRunTime", "sHelpString"})
        EXPECT_EQ(find(list, hidden), nullptr) << hidden;
    EXPECT_NE(find(list, "m_sHelpString"), nullptr);
    EXPECT_EQ(list.progId(), panestest::kPartProgId);
}

TEST_F(PropertyListTest, FrameworkPropertiesOnlyForASingleSelection) {
    const int a = p.place(panestest::kPartProgId, true);
    const int b = p.place(panestest::kPartProgId, true);
    ComponentPropertyList list(p.model);
    p.select({a, b});
    list.Load(a, p.model.components[std::size_t(a)].control.get(), panestest::kPartProgId);
    EXPECT_NE(find(list, "Gain"), nullptr);
    for (const PropertyEntry& e : list.entries()) EXPECT_LT(e.dispid, kFirstFrameworkDispId) << e.name;
    p.select({a});
    list.Load(a, p.model.components[std::size_t(a)].control.get(), panestest::kPartProgId);
    for (const char* name : {"Caption", "VisibleInRun", "m_sHelpString", "Width", "Height", "Left", "Top"})
        EXPECT_NE(find(list, name), nullptr) << name;
}

TEST_F(PropertyListTest, DesignCanvasPositionIsTheRecordsWorkingRectangle) {
    const int index = p.place(panestest::kPartProgId, false, {30, 40, 130, 90});
    ComponentRecord& r = p.model.components[std::size_t(index)];
    r.startRect = {35, 45, 185, 105};
    p.select({index});
    ComponentPropertyList list(p.model);
    list.Load(index, r.control.get(), r.progId);
    EXPECT_EQ(ComponentPropertyList::FormatValue(*find(list, "Width")), "150");
    EXPECT_EQ(ComponentPropertyList::FormatValue(*find(list, "Height")), "60");
    EXPECT_EQ(ComponentPropertyList::FormatValue(*find(list, "Left")), "35");
    // The canvas counts y upwards; its top is shown counted downwards, as the file keeps it.
    EXPECT_EQ(ComponentPropertyList::FormatValue(*find(list, "Top")), "-45");
    // A DWORD without those words is still read from the control.
    EXPECT_EQ(ComponentPropertyList::FormatValue(*find(list, "Margin")), "4");
}

TEST_F(PropertyListTest, NoWindowOrNoControlGivesNothing) {
    const int index = p.place(panestest::kPartProgId, true);
    ComponentPropertyList list(p.model);
    list.Load(index, nullptr, "X");
    EXPECT_TRUE(list.empty());
    COleControl* control = p.model.components[std::size_t(index)].control.get();
    control->Close();
    list.Load(index, control, panestest::kPartProgId);
    EXPECT_TRUE(list.empty());
}

TEST_F(PropertyListTest, PageAndGroupBoxLists) {
    PageRecord& page = p.model.pages[0];
    page.backColor = 0x102030;
    page.foreColor = 0x405060;
    page.grid = false;
    page.startVisible = true;
    ComponentPropertyList list(p.model);
    list.LoadPage(0);
    ASSERT_EQ(list.size(), 5u);
    const char* names[] = {"Name", "Back color", "Grid color", "Visible grid", "Visible on start"};
    const char* texts[] = {"Главная", "1056816", "4214880", "false", "true"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list.entries()[i].name, names[i]);
        EXPECT_EQ(list.FormatValue(int(i)), texts[i]);
        EXPECT_EQ(list.entries()[i].componentIndex, -1);
    }
    EXPECT_TRUE(list.IsPageList());
    list.LoadPage(3);  // no such page: the list stays as it was
    EXPECT_EQ(list.size(), 5u);

    ComponentRecord box;
    box.progId = kGroupBoxProgId;
    box.caption = "Насосы";
    box.backColor = 0x00AA00;
    p.model.components.push_back(box);
    const int boxIndex = p.model.RecordCount() - 1;
    list.LoadGroupBox(boxIndex);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.entries()[0].name, "GroupName");
    EXPECT_EQ(list.FormatValue(0), "Насосы");
    EXPECT_EQ(list.entries()[1].typeName, "OLE_COLOR");
    EXPECT_EQ(list.FormatValue(1), std::to_string(0x00AA00));
    EXPECT_FALSE(list.IsPageList());
}

TEST(PropertyListFormat, ValuesByType) {
    struct Case {
        orv::com::VarType vt;
        Variant value;
        const char* text;
    };
    const Case cases[] = {
        {orv::com::VT_I8, Variant(static_cast<long long>(1) << 40), "1099511627776"},
        {orv::com::VT_UI8, Variant(18000000000000000000ULL), "18000000000000000000"},
        {orv::com::VT_UI4, Variant(std::uint32_t(4000000000u)), "4000000000"},
        {orv::com::VT_I4, Variant(std::int32_t(-5)), "-5"},
        {orv::com::VT_R8, Variant(0.25), "0.25"},
        {orv::com::VT_BOOL, Variant(false), "false"},
        {VT_LPSTR, Variant(), ""},
    };
    for (const Case& c : cases) {
        PropertyEntry e;
        e.vartype = c.vt;
        e.value = c.value;
        EXPECT_EQ(ComponentPropertyList::FormatValue(e), c.text) << c.text;
    }
    EXPECT_EQ(TypeNameOfVarType(VT_LPSTR), "VT_LPSTR");
    EXPECT_EQ(TypeNameOfVarType(orv::com::VT_DISPATCH), "");
}

}  // namespace
