// The member catalogue read from components' dispatch tables.
#include <gtest/gtest.h>

#include "components/scripting/common/catalogue.h"
#include "framework/testing/harness.h"
#include "platform/com/persist.h"
#include "platform/ole/olecontrol.h"

using namespace orv::scripting;
using orv::com::Ref;

namespace {

// A control in the manner of a scenario component: what the catalogue leaves
// out for itself or for its class, a get and a put of one name, and
// documented properties.
class ScenarioDouble : public COleControl {
    ORV_DECLARE_DISPATCH_MAP()
public:
    void Execute() {}
    // Present so that the filter by class can be tested: the catalogue drops this name for a
    // scenario class and keeps it for others.
    std::int32_t FillNeighbourList(std::int32_t, const std::string&) { return 0; }
    std::int32_t Call(std::int32_t, const std::string&) { return 0; }
    void Swap(std::int32_t*, float*) {}
    // The get and the put are both registered as methods named "Level", get first, so the
    // catalogue has to choose between them.
    std::int32_t GetLevel() { return level; }
    void SetLevel(std::int32_t v) { level = v; }
    std::int32_t level = 0;
    std::int32_t mode = 0;
    std::string text;
};

ORV_BEGIN_DISPATCH_MAP(ScenarioDouble, COleControl)
    ORV_DISP_METHOD(1, "Execute", Execute, "Запуск сценария")
    ORV_DISP_METHOD(2, "FillNeighbourList", FillNeighbourList)
    ORV_DISP_METHOD(3, "Call", Call, "Вызов")
    ORV_DISP_METHOD(4, "Swap", Swap)
    ORV_DISP_METHOD(5, "Level", GetLevel)
    ORV_DISP_METHOD(6, "Level", SetLevel)
    ORV_DISP_PROPERTY(7, "Mode", mode, "Режим:A;B;")
    ORV_DISP_PROPERTY(8, "Text", text)
ORV_END_DISPATCH_MAP()

Ref<ScenarioDouble> scenario(orv::com::Guid clsid = kScenarioClassId) {
    // The object is made directly, not by a library, so its class id has to be set by hand. The
    // tests pass another id, or call makeRef themselves to get an object with none.
    auto s = orv::com::makeRef<ScenarioDouble>();
    s->SetClassId(clsid);
    return s;
}

// Returns the first match as a pointer into the caller's list, so the list must outlive it.
// Duplicates stay hidden from this helper, which is why the "Level" test counts them itself.
const functionInfoS* entry(const std::vector<functionInfoS>& list, const std::string& name) {
    for (const auto& f : list)
        if (f.name == name) return &f;
    return nullptr;
}

}  // namespace

TEST(Catalogue, VarTypeNames) {
    // Codes are matched whole, not split into flags and a base type: 0x2000 alone has a name, but
    // 0x2003 and 0x4003, an array of long and a long by reference, give an empty string although 3
    // is "long".
    const std::pair<unsigned, const char*> cases[] = {
        {0, ""},         {1, ""},          {3, "long"},         {8, "LPCOLESTR"}, {11, "VARIANT_BOOL"},
        {14, "IUnknown*"}, {16, "signed char"}, {26, "VARIANT(& or *)"}, {24, "void"}, {0x2000, "SAFEARRAY*"},
        {0x0FFF, "VT_BSTR_BLOB"}, {0x4003, ""}, {0x2003, ""}, {0xFFFF, "VT_ILLEGAL"}, {39, ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(VarTypeName(code), name) << code;
}

TEST(Catalogue, ItselfAnotherScenarioAndAnotherClass) {
    auto self = scenario();
    // The same object is passed as target and as asker, so this is the list a scenario gets for
    // itself. It opens with "Wait", which the double's dispatch map does not hold, and leaves out
    // Execute.
    const auto own = BuildFunctionList(self.get(), self.get());
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own[0].name, "Wait");
    EXPECT_EQ(own[0].argTypes, "long");
    EXPECT_EQ(own[0].returnType, "");
    EXPECT_EQ(own[0].description, "Задержка");
    EXPECT_FALSE(entry(own, "Execute"));
    EXPECT_FALSE(entry(own, "FillNeighbourList"));

    auto other = scenario();
    // The class is the same but the object is another one, so Execute is offered and Wait is not.
    // Identity of the object decides this, while the class id decides about FillNeighbourList.
    const auto peer = BuildFunctionList(other.get(), self.get());
    EXPECT_FALSE(entry(peer, "Wait"));
    ASSERT_TRUE(entry(peer, "Execute"));
    EXPECT_EQ(entry(peer, "Execute")->description, "Запуск сценария");
    // A method without arguments lists "void" rather than an empty string.
    EXPECT_EQ(entry(peer, "Execute")->argTypes, "void");
    EXPECT_FALSE(entry(peer, "FillNeighbourList"));

    // A component of another class keeps its FillNeighbourList; one without a class id too.
    for (auto& o : {scenario(*orv::com::Guid::parse("{01BC2D4C-EDAF-41FD-BBEA-BB63001FF51C}")),
                    orv::com::makeRef<ScenarioDouble>()})
        EXPECT_TRUE(entry(BuildFunctionList(o.get(), self.get()), "FillNeighbourList"));

    EXPECT_EQ(BuildFunctionList(nullptr, self.get()).size(), 0u);
}

TEST(Catalogue, TypesGetAndPutAndProperties) {
    auto s = scenario();
    const auto list = BuildFunctionList(s.get(), nullptr);
    const functionInfoS* call = entry(list, "Call");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->kind, "method");
    EXPECT_EQ(call->returnType, "long");
    // Types come from the C++ signature: std::int32_t gives "long" and const std::string& gives
    // "LPCOLESTR", joined by a comma and a space.
    EXPECT_EQ(call->argTypes, "long, LPCOLESTR");
    ASSERT_TRUE(entry(list, "Swap"));
    EXPECT_EQ(entry(list, "Swap")->argTypes, "VARIANT(& or *), VARIANT(& or *)");  // by reference
    // The get ("long") gave way to the put ("void") of the same name.
    int levels = 0;
    // The comparison adds 1 for each match, so a get left in beside the put would make this 2.
    for (const auto& f : list) levels += f.name == "Level";
    EXPECT_EQ(levels, 1);
    EXPECT_EQ(entry(list, "Level")->returnType, "void");
    EXPECT_EQ(entry(list, "Level")->argTypes, "long");

    const functionInfoS* mode = entry(list, "Mode");
    ASSERT_TRUE(mode);
    // A property is described like its put: the return type is "void" and the property's own type
    // stands in the argument list.
    EXPECT_EQ(mode->kind, "property");
    EXPECT_EQ(mode->returnType, "void");
    EXPECT_EQ(mode->argTypes, "long");
    EXPECT_EQ(entry(list, "Text")->argTypes, "LPCOLESTR");
    // Methods come before properties.
    EXPECT_LT(call - list.data(), mode - list.data());

    EXPECT_EQ(GetPropertyDescription(s.get(), "Mode"), "Режим:A;B;");
    EXPECT_EQ(GetPropertyDescription(s.get(), "mode"), "");  // names compare case-sensitively
    EXPECT_EQ(GetPropertyDescription(s.get(), "Call"), "");  // a method is no property
    EXPECT_EQ(GetPropertyDescription(s.get(), ""), "");
    EXPECT_EQ(GetPropertyDescription(nullptr, "Mode"), "");
}

TEST(Catalogue, CheckStepAndValueLists) {
    // The results told apart below: 1 for a step that fits, 2 for a known name with other types, 0
    // for an unknown name. Names and types compare without case, Cyrillic included, and an empty
    // name passes whatever its types are.
    const std::vector<functionInfoS> list = {{"Level", "property", "void", "long", ""},
                                             {"Уровень", "property", "void", "float", ""}};
    struct Case {
        const char* function;
        const char* types;
        int expect;
    };
    const Case cases[] = {{"level", "long", 1}, {"LEVEL", "LONG", 1}, {"level", "float", 2}, {"unknown", "long", 0},
                          {"", "anything", 1},  {"уровень", "float", 1}};
    for (const Case& c : cases) EXPECT_EQ(CheckStep(list, c.function, c.types), c.expect) << c.function << c.types;

    using V = std::vector<std::string>;
    // Values start after the first colon and each ends at a semicolon. So "A;B" yields A alone
    // because B is not closed, spaces are kept, and a later colon, as in "c:d", belongs to the
    // value.
    EXPECT_EQ(PropertyValues("Режим:A;B;"), (V{"A", "B"}));
    EXPECT_EQ(PropertyValues("Режим:A;B"), (V{"A"}));
    EXPECT_EQ(PropertyValues("Режим: a b ;c:d;"), (V{" a b ", "c:d"}));
    EXPECT_EQ(PropertyValues("Режим:"), V{});
    EXPECT_EQ(PropertyValues("Режим"), V{});
}

// A component made by its library answers the class id of its catalogue row.
TEST(Catalogue, ALibrarysComponentAnswersItsClassId) {
    orv::testing::ComponentBench bench("ORVConst");
    // Without its library the component cannot be made, so the test is skipped rather than failed.
    if (!bench.ok()) GTEST_SKIP() << bench.error();
    const auto clsid = orv::com::ClassIdOf(bench.control());
    ASSERT_TRUE(clsid);
    EXPECT_EQ(*clsid, *orv::com::Guid::parse("{361BA614-B989-4B9F-969A-25CF190D34F6}"));
}
