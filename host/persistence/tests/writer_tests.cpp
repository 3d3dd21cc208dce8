// Writing a project: a small golden project compared element by element and
// attribute by attribute, the same properties whatever is selected, secrets
// never in the clear, components that fail a read, the ProjectGUID rules,
// the file name rules, and a failed write that leaves the old file intact.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <pugixml.hpp>

#include "framework/testing/harness.h"
#include "germanlocale.h"
#include "host/persistence/projectformat.h"
#include "platform/xml/xmltext.h"
#include "tempfolder.h"
#include "writertest.h"

using orv::com::Guid;
using orv::com::Variant;
using namespace persistencetest;
using namespace writertest;

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;
// An element reduced to what the tests compare. The attributes are a list rather than a map, so
// file order counts and a repeated name shows up.
struct Element {
    std::string name;
    int depth;
    Attributes attributes;
};

// Every element of the file in document order with its attributes in file order.
std::vector<Element> elementsOf(const std::string& path) {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(path.c_str())) << path;
    std::vector<Element> out;
    // A local struct cannot use the function's own variables, so the result vector is handed over
    // through this pointer, which must be set before traverse runs.
    struct Walker : pugi::xml_tree_walker {
        std::vector<Element>* out;
        bool for_each(pugi::xml_node& n) override {
            // Nodes other than elements are passed over. Returning true keeps the walk going,
            // while false would stop the whole traversal.
            if (n.type() != pugi::node_element) return true;
            // pugixml counts depth from 0 for the document's own children, so Project gets 0, a
            // Page 1 and a Component inside it 2.
            Element e{n.name(), depth(), {}};
            for (pugi::xml_attribute a : n.attributes()) e.attributes.emplace_back(a.name(), a.value());
            out->push_back(std::move(e));
            return true;
        }
    } walker;
    walker.out = &out;
    doc.traverse(walker);
    return out;
}

// Returns the first attribute with this name. The marker "<missing>" tells an absent attribute
// from one that is present but empty, and comparing with it is how the tests assert absence.
std::string attributeOf(const Element& e, const std::string& name) {
    for (const auto& [n, v] : e.attributes)
        if (n == name) return v;
    return "<missing>";
}

// Keeps order and repeats, so comparing the whole list shows that nothing is extra, out of place
// or written twice.
std::vector<std::string> namesOf(const Element& e) {
    std::vector<std::string> names;
    for (const auto& a : e.attributes) names.push_back(a.first);
    return names;
}

// A file's elements with the ProjectGUID taken out (it differs at every designer save).
std::vector<Element> withoutProjectGuid(std::vector<Element> elements) {
    // The value is overwritten but the attribute stays, so its presence and position are still
    // compared between two saves. The vector is taken by value, so the caller's elements do not
    // change.
    for (Element& e : elements)
        for (auto& a : e.attributes)
            if (a.first == "ProjectGUID") a.second = "-";
    return elements;
}

// Sits in the namespace of Element so that vector comparison and EXPECT_EQ find it by
// argument-dependent lookup. Attribute lists compare in order, so two swapped attributes count as
// a difference.
bool operator==(const Element& a, const Element& b) {
    return a.name == b.name && a.depth == b.depth && a.attributes == b.attributes;
}

// GoogleTest prints both sides of a failed comparison with this. The indent is two spaces a level,
// so a Component at depth 2 starts after four spaces.
std::ostream& operator<<(std::ostream& os, const Element& e) {
    os << std::string(std::size_t(e.depth) * 2, ' ') << e.name;
    for (const auto& [n, v] : e.attributes) os << " " << n << "=\"" << v << "\"";
    return os;
}

// The attributes expected first in a component that has a help string, in file order. Tests append
// the part's own properties to get a full name list. Spellings such as IsVisibleLable and the
// small h of height are matched exactly.
const std::string kTypedStandard[] = {"GUID",    "ProgID", "CLSID",  "IsOperatorView",     "Caption",
                                      "IsVisibleLable", "IsDebug", "IsVisibleAtRunTime", "m_sHelpString", "Width",
                                      "height",  "Left",   "Top",    "SortIndex"};

// A saver over a model: the recording shell and prompts, secrets under a key
// in the test's folder.
class WriterTest : public ::testing::Test {
protected:
    // The key file is placed in a subfolder that TempFolder does not make itself, which is why
    // "keys" appears among the folder's entries in the failed-write test.
    WriterTest() : shell(&project.classes), secrets(tmp.path() / "keys" / "project.key"), writer(project.model) {
        writer.SetShell(&shell);
        writer.SetPromptService(&prompts);
        writer.SetSecretProtector(&secrets);
    }

    // Returns the name the writer reports, not the one asked for, because the writer may change
    // the extension. A failed write marks the test as failed but does not stop it. A second save
    // under the same name replaces the file, so read the first result before saving again.
    std::string save(const std::string& name = "project.cvp") {
        const std::string path = tmp.file(name);
        EXPECT_TRUE(writer.WriteProjectXml(path));
        return writer.writtenFile();
    }

    // The order of these members matters. At construction shell needs project.classes, secrets
    // needs tmp and writer needs project.model. Destruction runs backwards, so the writer goes
    // before the shell, prompts and protector it holds pointers to, and the folder goes last.
    TempFolder tmp;
    Project project;
    RecordingShell shell;
    RecordingPrompts prompts;
    KeyFileSecretProtector secrets;
    ProjectWriter writer;
};

// ---- the golden project ----------------------------------------------------------------

#ifndef CORVANE_TEST_REAL_SUM_BLOCK
// The sum block's persisted properties, for builds without the component libraries.
class SumStandIn : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    // The golden project changes secondReaction to false and first to 2.5 and leaves the other two
    // alone, so the expected file shows changed values beside these defaults, with 1.0f written as
    // "1".
    orv::com::VariantBool firstReaction = orv::com::VariantBool::True;
    orv::com::VariantBool secondReaction = orv::com::VariantBool::True;
    float first = 1.0f;
    float second = 1.0f;

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        return OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "ORV.Sum.1");
    }
};
// The golden file expects the four properties in the order of the dispatch entries below, after
// the standard attributes. Reordering the entries would break that comparison.
ORV_BEGIN_MESSAGE_MAP(SumStandIn, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &SumStandIn::OnCreate)
ORV_END_MESSAGE_MAP()
ORV_BEGIN_DISPATCH_MAP(SumStandIn, COrvBasicOle)
ORV_DISP_PROPERTY(1, "FirstReaction", firstReaction)
ORV_DISP_PROPERTY(2, "SecondReaction", secondReaction)
ORV_DISP_PROPERTY(3, "First", first)
ORV_DISP_PROPERTY(4, "Second", second)
ORV_END_DISPATCH_MAP()
#endif

// Two pages: a twin pair of the typed component (the design copy first in the
// table) and a group box on the first, the real sum block on the design page
// only of the second, and a link from the typed component to the sum block.
class GoldenProject : public WriterTest {
protected:
    // Fills the table in a fixed order because the tests rely on the indices: components 0 to 3,
    // then the link as 4. ASSERT is used where later steps would use something that failed to
    // appear, and a fatal failure here also keeps the test body from running.
    void SetUp() override {
#ifdef CORVANE_TEST_REAL_SUM_BLOCK
        std::string error;
        sumClsid = orv::testing::registerComponentLibrary("OrvSum", "", &error);
        ASSERT_FALSE(sumClsid.empty()) << error;
#else
        sumClsid = project.classes.add("ORV.Sum.1", [] { return orv::com::Ref<COleControl>(new SumStandIn()); }).toString();
#endif

        {
            PageRecord& first = project.addPage("Главная");
            first.frameRect = {10, 20, 810, 620};
            first.backColor = 0xC0C0C0;
            first.foreColor = 0x000080;
            first.startVisible = true;
            first.grid = false;
        }
        // The ampersand and angle brackets in the name have to survive a save and a parse. The
        // settings not given here are expected at their defaults: hidden at start, BackColor
        // 16777215, ForeColor 0 and the grid on.
        project.addPage("Вторая & <последняя>").frameRect = {0, 0, 400, 300};

        typedGuid = Guid::create();
        sumGuid = Guid::create();
        // The sensor's two copies share typedGuid, which makes them twins. Tops on the design view
        // are stored negative: -200 to -148 gives height 52 and is written as Top 200. The
        // operator copy's top of 40 is written unchanged.
        design = project.place(0, false, project.typedClsid, typedGuid, {100, -200, 162, -148}, "Датчик.1");
        sum = project.place(1, false, *Guid::parse(sumClsid), sumGuid, {40, -60, 140, 0}, "Сумма");
        oper = project.place(0, true, project.typedClsid, typedGuid, {30, 40, 130, 100}, "Датчик.1");
        // The expected box of 200 by 100 is centred on the point given here: 300 - 100 is Left
        // 200, and 200 - 50 is 150, which the sign change of the design view turns into Top -150.
        group = project.model.AddGroupBox(project.model.pages[0].designView, 300, 200);
        ASSERT_EQ(std::vector<int>({design, sum, oper, group}), std::vector<int>({0, 1, 2, 3}));
        project.model.components[std::size_t(oper)].operatorView = true;
        // watched is what the file shows as IsDebug True. The sortIndex of 17 below replaces the
        // sum block's default; the other components are expected with their table index, such as 2
        // for the operator copy.
        project.model.components[std::size_t(design)].watched = true;
        project.model.components[std::size_t(sum)].sortIndex = 17;
        project.typed(oper)->mode = 9;  // the copies differ until twins are synchronised
        // Each twin has a control object of its own, so the help string has to be put into both. A
        // negative result from putProperty means failure.
        for (int copy : {design, oper})
            ASSERT_GE(project.model.components[std::size_t(copy)].control->putProperty(
                          orv::proto::DISPID_sHelpString, Variant("Датчик давления")),
                      0);

        // The reference is last used before BeginLink, which adds a record to the same table.
        ComponentRecord& s = project.model.components[std::size_t(sum)];
        ASSERT_TRUE(s.control);
        ASSERT_GE(s.control->putProperty(orv::proto::DISPID_sHelpString, Variant("Сумма двух")), 0);
        ASSERT_GE(s.control->putProperty(s.control->idOfName("First"), Variant(2.5f)), 0);
        ASSERT_GE(s.control->putProperty(s.control->idOfName("SecondReaction"), Variant(false)), 0);

        // The numbers 2 and 1 come back as firstContNum and secondContNum, and the two components
        // as their GUIDs. The link sits in the same table as the components, at index 4, yet is
        // counted apart: ComponentCount is 4 and ConnLinkCount is 1.
        project.model.BeginLink(design, 2);
        ASSERT_TRUE(project.model.CreateLink(design, sum, 1));
        link = project.model.currentLink;
        ASSERT_EQ(link, 4);
        // ribbonCx is kept as text and replaces the default CX of 498. The height is not set, so
        // CY is expected at its default of 500.
        writer.settings.ribbonCx = "640";
        writer.settings.checkConfiguration = true;
    }

    std::string sumClsid;
    Guid typedGuid, sumGuid;
    // Indices into the component table, -1 until SetUp has placed the record.
    int design = -1, sum = -1, oper = -1, group = -1, link = -1;
};

// The save comes before the expected list is built, because writtenProjectGuid has its value only
// after a write. The list goes page by page, a component's twin directly after it even when
// another record lies between them in the table, and the link last at depth 1. The two sensor
// elements differ in Mode, -3 and 9, which shows that each is read from its own control.
TEST_F(GoldenProject, IsWrittenElementByElementInTheOrderOfTheFormat) {
    const std::string file = save();
    const std::vector<Element> actual = elementsOf(file);

    const std::string typedClsid = project.typedClsid.toString();
    const ComponentRecord& linkRecord = project.model.components[std::size_t(link)];
    const std::vector<Element> expected = {
        {"Project", 0,
         {{"ProjectXMLVersion", "1.1"}, {"ComponentCount", "4"}, {"ConnLinkCount", "1"}, {"CheckConfiguration", "True"}}},
        {"CompileParams", 1,
         {{"AsDialog", "False"},
          {"AsFullWindowMax", "False"},
          {"CX", "640"},
          {"CY", "500"},
          {"SaveConfigOnClose", "False"},
          {"ProjectGUID", writer.writtenProjectGuid()}}},
        {"Page", 1,
         {{"name", "Главная"},
          {"StartVisibility", "True"},
          {"BackColor", "12632256"},
          {"ForeColor", "128"},
          {"CoordinateGrid", "False"},
          {"Top", "20"},
          {"Bottom", "620"},
          {"Left", "10"},
          {"Right", "810"}}},
        {"Component", 2,
         {{"GUID", typedGuid.toString()},
          {"ProgID", kTypedProgId},
          {"CLSID", typedClsid},
          {"IsOperatorView", "False"},
          {"Caption", "Датчик.1"},
          {"IsVisibleLable", "True"},
          {"IsDebug", "True"},
          {"IsVisibleAtRunTime", "True"},
          {"m_sHelpString", "Датчик давления"},
          {"Width", "62"},
          {"height", "52"},
          {"Left", "100"},
          {"Top", "200"},
          {"SortIndex", "0"},
          {"Enabled", "True"},
          {"BackColor", "2109504"},
          {"Title", "Давление \"Р1\" <кПа> & температура"},
          {"Mode", "-3"},
          {"Gain", "0.1"},
          {"Offset", "-0.0025"},
          {"Ticks", "-9000000000"},
          {"Serial", "18000000000000000000"},
          {"Count", "42"},
          {"Password", "(protected)"}}},
        {"Component", 2,
         {{"GUID", typedGuid.toString()},
          {"ProgID", kTypedProgId},
          {"CLSID", typedClsid},
          {"IsOperatorView", "True"},
          {"Caption", "Датчик.1"},
          {"IsVisibleLable", "False"},
          {"IsDebug", "False"},
          {"IsVisibleAtRunTime", "True"},
          {"m_sHelpString", "Датчик давления"},
          {"Width", "100"},
          {"height", "60"},
          {"Left", "30"},
          {"Top", "40"},
          {"SortIndex", "2"},
          {"Enabled", "True"},
          {"BackColor", "2109504"},
          {"Title", "Давление \"Р1\" <кПа> & температура"},
          {"Mode", "9"},
          {"Gain", "0.1"},
          {"Offset", "-0.0025"},
          {"Ticks", "-9000000000"},
          {"Serial", "18000000000000000000"},
          {"Count", "42"},
          {"Password", "(protected)"}}},
        {"Component", 2,
         {{"GUID", project.model.components[std::size_t(group)].guid.toString()},
          {"ProgID", "GroupBox"},
          {"CLSID", "{00000000-0000-0000-0000-000000000000}"},
          {"IsOperatorView", "False"},
          {"Caption", "Компонентформирование"},
          {"IsVisibleLable", "True"},
          {"IsDebug", "False"},
          {"IsVisibleAtRunTime", "True"},
          {"Width", "200"},
          {"height", "100"},
          {"Left", "200"},
          {"Top", "-150"},
          {"SortIndex", "3"},
          {"GroupName", "Компонентформирование"},
          {"GroupColor", "3988700"}}},
        {"Page", 1,
         {{"name", "Вторая & <последняя>"},
          {"StartVisibility", "False"},
          {"BackColor", "16777215"},
          {"ForeColor", "0"},
          {"CoordinateGrid", "True"},
          {"Top", "0"},
          {"Bottom", "300"},
          {"Left", "0"},
          {"Right", "400"}}},
        {"Component", 2,
         {{"GUID", sumGuid.toString()},
          {"ProgID", "ORV.Sum.1"},
          {"CLSID", sumClsid},
          {"IsOperatorView", "False"},
          {"Caption", "Сумма"},
          {"IsVisibleLable", "True"},
          {"IsDebug", "False"},
          {"IsVisibleAtRunTime", "True"},
          {"m_sHelpString", "Сумма двух"},
          {"Width", "100"},
          {"height", "60"},
          {"Left", "40"},
          {"Top", "60"},
          {"SortIndex", "17"},
          {"FirstReaction", "True"},
          {"SecondReaction", "False"},
          {"First", "2.5"},
          {"Second", "1"}}},
        {"ConnectionLink", 1,
         {{"ownGUID", linkRecord.guid.toString()},
          {"firstContNum", "2"},
          {"firstCont_hostGUID", typedGuid.toString()},
          {"secondContNum", "1"},
          {"secondCont_hostGUID", sumGuid.toString()},
          {"linkColor", cvp::ColorText(linkRecord.color)},
          {"isVertical", "False"}}},
    };

    // Secrets are compared apart: a fresh nonce makes each protected form differ.
    std::vector<Element> compared = actual;
    // The protected texts are set aside for the checks below and replaced by the placeholder that
    // the expected list holds.
    std::vector<std::string> protectedPasswords;
    for (Element& e : compared)
        for (auto& [name, value] : e.attributes)
            if (name == "Password") {
                protectedPasswords.push_back(value);
                value = "(protected)";
            }
    // EXPECT rather than ASSERT, so that the differing elements are still printed when the counts
    // differ. The loop then stops at the end of the shorter list.
    EXPECT_EQ(compared.size(), expected.size());
    for (std::size_t i = 0; i < std::min(expected.size(), compared.size()); ++i)
        EXPECT_EQ(compared[i], expected[i]) << "element " << i;

    // One password comes from each sensor copy. Each must have the protected form and open again
    // under the property name "Password" to the clear text.
    ASSERT_EQ(protectedPasswords.size(), 2u);
    for (const std::string& p : protectedPasswords) {
        EXPECT_TRUE(IsProtectedValue(p)) << p;
        EXPECT_EQ(secrets.Unprotect("Password", p), "pump-s3cret");
    }
    // The same secret under the same key must give two different texts. Equal ones would tell a
    // reader of the file that both copies share a password.
    EXPECT_NE(protectedPasswords[0], protectedPasswords[1]);
    // Searches the raw bytes, so the clear text is found wherever in the file it might stand, not
    // just in a Password attribute.
    EXPECT_EQ(readFile(file).find("pump-s3cret"), std::string::npos);
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(shell.log.empty());
}

// Compares the whole recorded list, so a call that is dropped, repeated or moved fails the test.
// The twins are synchronised while the shell is still busy, and the status text is put back before
// the progress bar is hidden.
TEST_F(GoldenProject, TheShellIsBusyWhileTheFileIsWritten) {
    save();
    const std::vector<std::string> calls = {"busy",           "wait cursor",   "show progress",
                                            "status Загрузка компонентов", "sync twins",   "arrow cursor",
                                            "not busy",       "status Строка состояния",  "hide progress"};
    EXPECT_EQ(shell.calls, calls);
}

// The same project saves the same way whatever is selected: the framework's
// own properties never join the component's.
TEST_F(GoldenProject, TheSameSetIsWrittenWhateverIsSelected) {
    const auto none = withoutProjectGuid(elementsOf(save("none.cvp")));
    // Selection is held in two places, the model's list and a flag in the record, so both are set
    // before each save to imitate a real selection.
    project.model.selection = {sum};
    project.model.components[std::size_t(sum)].selected = true;
    const auto one = withoutProjectGuid(elementsOf(save("one.cvp")));
    project.model.selection = {sum, design};
    project.model.components[std::size_t(design)].selected = true;
    const auto two = withoutProjectGuid(elementsOf(save("two.cvp")));

    // The fresh nonce changes Password at every save, so the attribute is dropped before files are
    // compared.
    auto withoutSecrets = [](std::vector<Element> elements) {
        for (Element& e : elements) std::erase_if(e.attributes, [](const auto& a) { return a.first == "Password"; });
        return elements;
    };
    EXPECT_EQ(withoutSecrets(one), withoutSecrets(none));
    EXPECT_EQ(withoutSecrets(two), withoutSecrets(none));
    // Equal files alone would also result if the framework's names were written in all three, so
    // their absence is checked directly.
    for (const Element& e : one)
        for (const char* framework : {"FrameworkExtra", "CaptionVisible", "VisibleInRun", "uniqueIdent", "queue"})
            EXPECT_EQ(attributeOf(e, framework), "<missing>") << e.name << " " << framework;
}

TEST_F(GoldenProject, IsWrittenTheSameUnderAGermanLocale) {
    project.typed(design)->gain = -1234.5678f;
    project.typed(design)->offset = 0.125;
    // The reference file is saved before the locale object exists. German number formatting uses a
    // decimal comma, so a writer that followed the locale would give texts such as "-1234,5677" in
    // the second file.
    const auto plain = withoutProjectGuid(elementsOf(save("c.cvp")));
    GermanLocale german;
    // Without such a locale both files would be written under the same conditions and their
    // equality would prove nothing, so the test is skipped rather than passed.
    if (!german.active()) GTEST_SKIP() << "no German locale can be had on this machine";
    const auto inGerman = withoutProjectGuid(elementsOf(save("de.cvp")));
    auto withoutSecrets = [](std::vector<Element> elements) {
        for (Element& e : elements) std::erase_if(e.attributes, [](const auto& a) { return a.first == "Password"; });
        return elements;
    };
    EXPECT_EQ(withoutSecrets(inGerman), withoutSecrets(plain));
    // The float nearest to -1234.5678 is about -1234.567749, so its eight-digit text ends in 7,
    // not 8. The offset of 0.125 is exact in binary and comes back as typed.
    EXPECT_EQ(attributeOf(inGerman[3], "Gain"), "-1234.5677");
    EXPECT_EQ(attributeOf(inGerman[3], "Offset"), "0.125");
}

// ---- failing components -------------------------------------------------------------------

TEST_F(GoldenProject, AFailedPropertyReadLeavesOutThatAttributeOnlyAndTheSaveGoesOn) {
    // Only the design copy is told to fail on Gain, so the twin serves as the control case: same
    // class, same GUID, but a complete element.
    project.typed(design)->failing = {"Gain"};
    // Positions in the golden file, used by the tests that follow: 0 Project, 1 CompileParams, 2
    // the first Page, 3 and 4 the sensor's design and operator copies, 5 the group box, 6 the
    // second Page, 7 the sum block, 8 the link.
    const auto elements = elementsOf(save());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0],
              "Компонент устарел: Test.Typed.1. Причина: не поддерживает одно из стандартных свойств");

    std::vector<std::string> names(std::begin(kTypedStandard), std::end(kTypedStandard));
    for (const char* n : {"Enabled", "BackColor", "Title", "Mode", "Offset", "Ticks", "Serial", "Count", "Password"})
        names.push_back(n);
    // The full name list without Gain, in order: the attributes after the failed one must neither
    // vanish nor move.
    EXPECT_EQ(namesOf(elements[3]), names);
    // The twin and every other component are written in full.
    EXPECT_EQ(attributeOf(elements[4], "Gain"), "0.1");
    EXPECT_EQ(elements.size(), 9u);
    EXPECT_EQ(attributeOf(elements[7], "First"), "2.5");
}

TEST_F(GoldenProject, AComponentWithoutAStandardPropertyIsToldOnceAndWrittenWithTheRest) {
    // One standard attribute and one property of the part's own fail together, and a single prompt
    // is expected for both. The checks below take attributes from before and after the failed ones
    // to show that the reading went on.
    project.typed(oper)->failing = {"IsVisibleAtRunTime", "Title"};
    const auto elements = elementsOf(save());
    ASSERT_EQ(prompts.shown.size(), 1u);
    const Element& e = elements[4];
    EXPECT_EQ(attributeOf(e, "IsVisibleAtRunTime"), "<missing>");
    EXPECT_EQ(attributeOf(e, "Title"), "<missing>");
    EXPECT_EQ(attributeOf(e, "m_sHelpString"), "Датчик давления");
    EXPECT_EQ(attributeOf(e, "Top"), "40");
    EXPECT_EQ(attributeOf(e, "Count"), "42");
    EXPECT_EQ(elements.size(), 9u);
}

// A property that takes a channel number has no one value: it is no
// setting of the component, neither shown nor kept, and no reason to call the
// component outdated.
class ChannelGainPart : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    // An ordinary property beside the one with a parameter. Finding "2.5" in the file shows that
    // the part was read and that only GainOf was passed over.
    float level = 2.5f;
    static orv::com::HRESULT getGain(orv::com::Dispatch*, std::span<const Variant> args, Variant* result, unsigned*) {
        // Read without a channel, as a plain property would be, this fails. The test expects that
        // failure to lead to no attribute and no prompt, unlike the failed reads in the tests
        // above.
        if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
        // Channel 3 gives 30.0. An argument that does not convert to an integer counts as channel
        // 0 and gives 0, and a caller that passes no result pointer still gets S_OK.
        if (result) *result = Variant(10.0 * args[0].to<std::int32_t>().value_or(0));
        return orv::com::S_OK;
    }
    static constexpr orv::com::VarType kChannelParam[] = {orv::com::VT_I4, orv::com::VT_EMPTY};

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        return OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Test.ChannelGain.1");
    }
};
ORV_BEGIN_MESSAGE_MAP(ChannelGainPart, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &ChannelGainPart::OnCreate)
ORV_END_MESSAGE_MAP()
ORV_BEGIN_DISPATCH_MAP(ChannelGainPart, COrvBasicOle)
orv::com::DispatchEntry{1, "GainOf", orv::com::MemberKind::Property, orv::com::VT_R8, ChannelGainPart::kChannelParam, 1,
                        &ChannelGainPart::getGain, nullptr, nullptr},
ORV_DISP_PROPERTY(2, "Level", level)
ORV_END_DISPATCH_MAP()

TEST_F(WriterTest, APropertyTakingAChannelIsNoSettingAndNoReasonToCallTheComponentOutdated) {
    project.addPage("P");
    const auto gains = project.classes.add("Test.ChannelGain.1", [] { return orv::com::Ref<COleControl>(new ChannelGainPart()); });
    project.place(0, false, gains, Guid::create(), {5, 6, 67, 58}, "Каналы");
    const auto elements = elementsOf(save());
    EXPECT_TRUE(prompts.shown.empty()) << ::testing::PrintToString(prompts.shown);
    // Project, CompileParams, Page and the one component, which is therefore element 3.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(attributeOf(elements[3], "GainOf"), "<missing>");
    EXPECT_EQ(attributeOf(elements[3], "Level"), "2.5");
}

// A component's own property named like a standard attribute replaces that
// attribute's value: an element has one attribute per name.
class ShadowPart : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    // caption and top compete with values the writer takes from the record: the test places the
    // part with another caption and a top of 6, and expects this text and 777 in the file.
    std::string caption = "из компонента";
    std::int32_t top = 777;
    // Both fields are published under the name "Level" in the dispatch map. The later entry wins,
    // so the file holds one Level with the value 2.
    std::int32_t level = 1;
    std::int32_t levelAgain = 2;

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        return OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Test.Shadow.1");
    }
};
ORV_BEGIN_MESSAGE_MAP(ShadowPart, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &ShadowPart::OnCreate)
ORV_END_MESSAGE_MAP()
ORV_BEGIN_DISPATCH_MAP(ShadowPart, COrvBasicOle)
ORV_DISP_PROPERTY(20, "Caption", caption)
ORV_DISP_PROPERTY(21, "Top", top)
ORV_DISP_PROPERTY(22, "Level", level)
ORV_DISP_PROPERTY(23, "Level", levelAgain)
ORV_END_DISPATCH_MAP()

TEST_F(WriterTest, APropertyNamedLikeAStandardAttributeReplacesIt) {
    project.addPage("P");
    const auto shadow = project.classes.add("Test.Shadow.1", [] { return orv::com::Ref<COleControl>(new ShadowPart()); });
    const int index = project.place(0, true, shadow, Guid::create(), {5, 6, 15, 16}, "из записи");
    project.model.components[std::size_t(index)].operatorView = true;
    const auto elements = elementsOf(save());
    ASSERT_EQ(elements.size(), 4u);
    const Element& e = elements[3];
    EXPECT_EQ(attributeOf(e, "Caption"), "из компонента");
    EXPECT_EQ(attributeOf(e, "Top"), "777");
    EXPECT_EQ(attributeOf(e, "Level"), "2");
    // Caption and Top keep their standard places although their values were replaced, and Level is
    // appended once. A second attribute of either name would make the lists differ.
    std::vector<std::string> names(std::begin(kTypedStandard), std::end(kTypedStandard));
    names.push_back("Level");
    EXPECT_EQ(namesOf(e), names);

    // Filling an element that has attributes already replaces them too.
    CXmlDocument doc;
    ASSERT_TRUE(doc.Create("Project"));
    // This element is filled directly, without a file. It already holds GUID and Level, and the
    // GUID passed below is a made-up one, so the result shows that the argument is written and not
    // the record's own GUID.
    const XmlNode c = doc.CreateChild(doc.GetRoot(), "Component");
    doc.SetAttribute(c, "GUID", "old");
    doc.SetAttribute(c, "Level", "old");
    EXPECT_TRUE(writer.WriteComponentXml(doc, c, "{00000000-0000-0000-0000-000000000001}", index));
    std::string text;
    ASSERT_TRUE(doc.SaveToString(text));
    EXPECT_EQ(text.find("old"), std::string::npos) << text;
    // Replaced attributes stay where they were: GUID and Level come first because they existed
    // before the call, and ProgID is the first one added after them.
    EXPECT_NE(text.find("<Component GUID=\"{00000000-0000-0000-0000-000000000001}\" Level=\"2\" ProgID="),
              std::string::npos)
        << text;
}

// Texts from components reach the file escaped, with every character XML
// forbids and every byte that is not UTF-8 replaced, whether the element is
// written as it is read or kept until a repeated name has been replaced.
TEST_F(WriterTest, PropertyTextsAreEscapedAndCleanedOnEveryPath) {
    project.addPage("P");
    const auto shadow = project.classes.add("Test.Shadow.1", [] { return orv::com::Ref<COleControl>(new ShadowPart()); });
    // U+FFFD, the Unicode replacement character, as its three UTF-8 bytes.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        std::string text, expected;
    };
    // Markup characters and Cyrillic come back unchanged after parsing. Two control characters
    // give two replacements. A lead byte C3 without its continuation gives one and the bracket
    // after it survives. ED A0 80 encodes a surrogate, which UTF-8 forbids, so each of its three
    // bytes is replaced. EF BF BF is well-formed but stands for U+FFFF, which XML forbids, so the
    // whole character gives one. A sequence cut off at the end gives one.
    const std::vector<Case> cases = {
        {"a&b<c>\"d'e", "a&b<c>\"d'e"},
        {"Давление \"Р1\" <кПа> & ещё", "Давление \"Р1\" <кПа> & ещё"},
        {"bad\x01\x1F", "bad" + replacement + replacement},
        {"x\xC3(\xFFy", "x" + replacement + "(" + replacement + "y"},
        {"0123456789\xED\xA0\x80" "tail", "0123456789" + replacement + replacement + replacement + "tail"},
        {"Ж\xEF\xBF\xBF", "Ж" + replacement},
        {"cut\xD0", "cut" + replacement},
    };
    std::vector<int> typed, shadows;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int x = int(i) * 10;
        // The typed part carries the text twice, as the record's caption and as its own Title.
        // None of its properties repeats a standard name, so this is the plain path.
        typed.push_back(project.place(0, true, project.typedClsid, Guid::create(), {x, 0, x + 5, 5}, cases[i].text));
        project.typed(typed.back())->title = cases[i].text;
        // The shadow part is placed with the caption "-" and then given the text as its own
        // Caption, so the text arrives as a replacement for a value already read.
        shadows.push_back(project.place(0, true, shadow, Guid::create(), {x, 9, x + 5, 14}, "-"));
        dynamic_cast<ShadowPart*>(project.model.components[std::size_t(shadows.back())].control.get())->caption =
            cases[i].text;
    }
    const std::string file = save();
    const std::string bytes = readFile(file);
    // Checked on the raw bytes, apart from the parsed values, so that the result does not depend
    // on how the parser treats malformed input.
    EXPECT_FALSE(persistence::FindInvalidUtf8(bytes));
    const auto elements = elementsOf(file);
    // Finds an element by the record's GUID, so the test does not depend on the order in the file.
    // Each part here has a fresh GUID, so at most one element fits. Gives null when the record was
    // not written.
    auto elementOf = [&](int index) -> const Element* {
        const std::string guid = project.model.components[std::size_t(index)].guid.toString();
        for (const Element& e : elements)
            if (attributeOf(e, "GUID") == guid) return &e;
        return nullptr;
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Element* t = elementOf(typed[i]);
        const Element* s = elementOf(shadows[i]);
        // Stops before the pointers below are used if either element is absent.
        ASSERT_TRUE(t && s) << i;
        EXPECT_EQ(attributeOf(*t, "Caption"), cases[i].expected) << i;
        EXPECT_EQ(attributeOf(*t, "Title"), cases[i].expected) << i;
        EXPECT_EQ(attributeOf(*s, "Caption"), cases[i].expected) << i;
        EXPECT_EQ(attributeOf(*s, "Level"), "2") << i;
    }
}

// ---- secrets ------------------------------------------------------------------------------------

class RefusingProtector : public SecretProtector {
public:
    // An empty optional is how a protector reports failure, which differs from a present but empty
    // string.
    std::optional<std::string> Protect(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<std::string> Unprotect(std::string_view, std::string_view) override { return std::nullopt; }
};

TEST_F(GoldenProject, ASecretThatCannotBeProtectedIsNotStoredAtAll) {
    RefusingProtector refusing;
    // Takes the place of the fixture's protector before the save, so every secret of this project
    // meets a refusal.
    writer.SetSecretProtector(&refusing);
    const std::string file = save();
    EXPECT_EQ(readFile(file).find("pump-s3cret"), std::string::npos);
    const auto elements = elementsOf(file);
    EXPECT_EQ(attributeOf(elements[3], "Password"), "<missing>");
    // Count stands directly before Password in the element, so its presence shows that the refusal
    // cost the component that one attribute.
    EXPECT_EQ(attributeOf(elements[3], "Count"), "42");
    // The sensor's two copies each hold a Password, so there are two log entries and, below, two
    // prompts. The entry names the component and the property but not the value.
    ASSERT_EQ(shell.log.size(), 2u);  // once for each copy
    EXPECT_EQ(shell.log[0].text, "Секретное свойство не сохранено: Test.Typed.1.Password");
    EXPECT_EQ(shell.log[0].eventId, 0xC0020008u);
    EXPECT_EQ(prompts.shown.size(), 2u);
}

TEST(Secrets, ProtectedValuesComeBackOnlyWithTheKeyAndTheName) {
    TempFolder tmp;
    // The folder "a" does not exist yet. The checks below expect the key file in it to be readable
    // and writable by its owner alone.
    KeyFileSecretProtector keys(tmp.path() / "a" / "project.key");
    const auto stored = keys.Protect("Password", "Пароль 1");
    ASSERT_TRUE(stored) << keys.lastError();
    EXPECT_TRUE(IsProtectedValue(*stored));
    EXPECT_EQ(keys.Unprotect("Password", *stored), "Пароль 1");
    EXPECT_EQ(std::filesystem::status(tmp.path() / "a" / "project.key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The same key file read again, by another protector.
    KeyFileSecretProtector again(tmp.path() / "a" / "project.key");
    EXPECT_EQ(again.Unprotect("Password", *stored), "Пароль 1");
    // Another property name, another key, a changed text, plain text: nothing.
    EXPECT_EQ(keys.Unprotect("Login", *stored), std::nullopt);
    KeyFileSecretProtector other(tmp.path() / "b" / "project.key");
    // Makes sure the second protector has a working key of its own, so that the failure on the
    // next line comes from a different key and not from an absent one.
    ASSERT_TRUE(other.Protect("x", "y"));
    EXPECT_EQ(other.Unprotect("Password", *stored), std::nullopt);
    std::string changed = *stored;
    // Changes the last character to one that is sure to differ: '0' becomes '1' and anything else
    // becomes '0'. One altered character must be enough for Unprotect to refuse the text.
    changed.back() = changed.back() == '0' ? '1' : '0';
    EXPECT_EQ(keys.Unprotect("Password", changed), std::nullopt);
    // A text without the protected form gives nothing. It is not handed back as if it had been
    // stored in the clear.
    EXPECT_EQ(keys.Unprotect("Password", "Пароль 1"), std::nullopt);
    // An empty secret is protected too.
    EXPECT_EQ(keys.Unprotect("Password", keys.Protect("Password", "").value()), "");
    // A damaged key file is never replaced.
    writeFile((tmp.path() / "c.key").string(), "short");
    KeyFileSecretProtector damaged(tmp.path() / "c.key");
    // Protect has to fail here rather than write a new key over the damaged file, since values
    // stored under the old key could not be opened with another one.
    EXPECT_EQ(damaged.Protect("Password", "x"), std::nullopt);
    EXPECT_EQ(readFile((tmp.path() / "c.key").string()), "short");
}

// ---- project identity, sizes, names -----------------------------------------------------------

TEST_F(WriterTest, DesignerSavesMakeANewProjectGuidACompiledProjectKeepsItsOwn) {
    project.addPage("P");
    // The file is parsed before the next save writes over it under the same name.
    const auto first = elementsOf(save());
    const auto second = elementsOf(save());
    const std::string a = attributeOf(first[1], "ProjectGUID"), b = attributeOf(second[1], "ProjectGUID");
    EXPECT_TRUE(Guid::parse(a)) << a;
    // Two braces, 32 hex digits and four hyphens make 38 characters.
    EXPECT_EQ(a.size(), 38u);
    EXPECT_NE(a, b);
    EXPECT_EQ(attributeOf(first[1], "CX"), "498");
    EXPECT_EQ(attributeOf(first[1], "CY"), "500");

    // In compiled mode the identity and the size come from the compiled settings. ribbonCx is set
    // to "1" below to show that it is ignored: CX must be 1024. The height of -1 is written as it
    // stands.
    writer.settings.compiledMode = true;
    writer.settings.compiledProjectGuid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    writer.settings.compiledWidth = 1024;
    writer.settings.compiledHeight = -1;
    writer.settings.ribbonCx = "1";
    // Saved twice, because a GUID made anew at each save would show up by the second round.
    for (int i = 0; i < 2; ++i) {
        const auto compiled = elementsOf(save("stand.ccfg"));
        EXPECT_EQ(attributeOf(compiled[1], "ProjectGUID"), "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
        EXPECT_EQ(attributeOf(compiled[1], "CX"), "1024");
        EXPECT_EQ(attributeOf(compiled[1], "CY"), "-1");
    }
    EXPECT_EQ(writer.writtenFile(), tmp.file("stand.ccfg"));
}

TEST_F(WriterTest, AProjectWithoutPagesWritesTheSettingsAndCountsOnly) {
    // The group box and the lost control belong to no view, so they get no element. Both are still
    // counted in ComponentCount, which here is 2 although the file has no Component. The link
    // hangs under Project and not under a page, so it is written.
    project.model.AddGroupBox(nullptr, 0, 0);
    project.model.CreateComponentFromFile(nullptr, false, "Lost.Control.1", Guid::create(), Guid::create());
    project.model.BeginLink(0, 1);  // a link record with no second end yet
    const auto elements = elementsOf(save());
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].name, "Project");
    EXPECT_EQ(attributeOf(elements[0], "ComponentCount"), "2");
    EXPECT_EQ(attributeOf(elements[0], "ConnLinkCount"), "1");
    EXPECT_EQ(elements[1].name, "CompileParams");
    EXPECT_EQ(elements[2].name, "ConnectionLink");
}

TEST_F(WriterTest, RemovedRecordsAreNeitherWrittenNorCounted) {
    project.addPage("P");
    const int a = project.place(0, false, project.typedClsid, Guid::create(), {0, 0, 10, 10}, "a");
    project.place(0, false, project.typedClsid, Guid::create(), {0, 0, 10, 10}, "b");
    // The first of two records is removed, so the survivor has to be found past a removed entry.
    // The element count of 4 leaves room for one component after Project, CompileParams and Page.
    project.model.RemoveRecord(a);
    const auto elements = elementsOf(save());
    EXPECT_EQ(attributeOf(elements[0], "ComponentCount"), "1");
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(attributeOf(elements[3], "Caption"), "b");
}

// Each component is followed by its copy on the other view, the twin the
// model finds: the same GUID and ProgID, the latest live copy when there are
// more, wherever in the table and on whichever page it is.
TEST_F(WriterTest, EachComponentIsFollowedByItsTwinAsTheModelFindsIt) {
    project.addPage("A");
    project.addPage("B");
    const auto shadow = project.classes.add("Test.Shadow.1", [] { return orv::com::Ref<COleControl>(new ShadowPart()); });
    const Guid pair = Guid::create(), three = Guid::create(), lone = Guid::create(), gone = Guid::create();
    struct Copy {
        int page;
        bool operatorView;
        Guid clsid, guid;
    };
    // The table index times ten becomes the left edge below, so a Left of 60 in the file means
    // entry 6. Copies of one GUID are spread over both pages and views, and "three" has a third
    // copy to make the choice of twin matter.
    const std::vector<Copy> copies = {
        {0, false, project.typedClsid, pair},   {1, true, project.typedClsid, lone},
        {0, true, project.typedClsid, three},   {0, false, shadow, pair},  // same GUID, another class
        {1, false, project.typedClsid, three},  {0, true, project.typedClsid, gone},
        {0, true, project.typedClsid, pair},    {1, true, project.typedClsid, three},
        {1, false, project.typedClsid, gone},
    };
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const Copy& c = copies[i];
        const int x = int(i) * 10;
        const int index = project.place(c.page, c.operatorView, c.clsid, c.guid, {x, 0, x + 5, 5}, "c");
        project.model.components[std::size_t(index)].operatorView = c.operatorView;
    }
    // Entry 5 is left without a live twin and must be written alone.
    project.model.RemoveRecord(8);  // the other copy of "gone" is removed

    // The order the model's own twin lookup gives.
    std::vector<std::string> expected;
    // Marks the records already listed. A twin is listed early, next to its partner, and must not
    // be listed again when the loop reaches it.
    std::vector<bool> written(std::size_t(project.model.RecordCount()), false);
    for (std::size_t p = 0; p < project.model.pages.size(); ++p) {
        const PageRecord& page = project.model.pages[p];
        for (int i = 0; i < project.model.RecordCount(); ++i) {
            const ComponentRecord* r = project.model.Record(i);
            // Record(i) can give null, so that is tested before the record is used. Records of
            // other pages are left for their own page's round.
            if (!r || written[std::size_t(i)] || (r->view != page.designView && r->view != page.operatorView)) continue;
            written[std::size_t(i)] = true;
            expected.push_back(std::to_string(r->rect.left));
            // A negative index means no twin. A twin on another page is still taken now: entry 2
            // on page A brings entry 7 from page B.
            const int twin = project.model.FindTwinIndex(i);
            if (twin >= 0 && !written[std::size_t(twin)]) {
                written[std::size_t(twin)] = true;
                expected.push_back(std::to_string(project.model.components[std::size_t(twin)].rect.left));
            }
        }
    }
    // Pins the loop's result, so that a change in the model's lookup cannot shift both sides
    // unnoticed. Entry 0 pairs with 6, since 3 has another class. Entry 2 pairs with 7, the latest
    // copy, which leaves 4 to be written alone at the end. Entries 3, 5 and 1 have no twin.
    ASSERT_EQ(expected, (std::vector<std::string>{"0", "60", "20", "70", "30", "50", "10", "40"}));

    std::vector<std::string> lefts;
    for (const Element& e : elementsOf(save()))
        if (e.name == "Component") lefts.push_back(attributeOf(e, "Left"));
    EXPECT_EQ(lefts, expected);
}

TEST_F(WriterTest, TheFileNameFollowsThePath) {
    project.addPage("P");
    // The extension .cvl and a missing extension both become .cvp. Other extensions are kept, and
    // only the last one counts, so "a.cvp.bak" stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"stand.cvl", "stand.cvp"}, {"stand", "stand.cvp"}, {"prog2.ccfg", "prog2.ccfg"}, {"a.cvp.bak", "a.cvp.bak"}};
    for (auto [asked, written] : cases) {
        ASSERT_TRUE(writer.WriteProjectXml(tmp.file(asked))) << asked;
        EXPECT_EQ(writer.writtenFile(), tmp.file(written));
        EXPECT_TRUE(std::filesystem::exists(tmp.file(written))) << written;
    }
    // The name asked for must not be left behind beside the one that was written.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("stand.cvl")));
}

// ---- failed writes ---------------------------------------------------------------------------

TEST_F(WriterTest, AFailedWriteIsReportedAndLeavesThePreviousFileIntact) {
    project.addPage("P");
    const std::string path = tmp.file("stand.cvp");
    // A good file has to exist first, since the test is about what a later failure does to it.
    ASSERT_TRUE(writer.WriteProjectXml(path));
    const std::string before = readFile(path);

    // Makes the next file far larger than the limit set below. The GUID and CLSID texts alone take
    // 76 characters a component, or 15200 for 200 of them, against a margin of 1000 bytes.
    for (int i = 0; i < 200; ++i)
        project.place(0, i % 2 == 0, project.typedClsid, Guid::create(), {0, 0, 10, 10}, "c" + std::to_string(i));
    shell.calls.clear();

    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore {}, previous{};
    // Going past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write call fails with an error instead, and that is the case the writer
    // has to handle.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process is allowed to
    // raise the soft one again afterwards.
    limited.rlim_cur = before.size() + 1000;
    setrlimit(RLIMIT_FSIZE, &limited);
    // The result is kept and checked later, so that the limit is lifted before any assertion
    // prints. Test output redirected to a file could run into the same limit.
    const bool saved = writer.WriteProjectXml(path);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), before);
    // Nothing but the key folder and the old project may remain, so a partly written file left
    // under another name would fail here.
    EXPECT_EQ(tmp.entries(), std::vector<std::string>({"keys", "stand.cvp"}));
    ASSERT_GE(shell.log.size(), 1u);
    EXPECT_EQ(shell.log[0].level, 1);
    EXPECT_EQ(shell.log[0].eventId, 0xC0020008u);
    EXPECT_EQ(shell.log[0].text, "Невозможно сохранить файл проекта!");
    // The shell has to be released after a failure just as after a success: no longer busy, the
    // status text put back and the progress bar hidden last.
    EXPECT_FALSE(shell.busy);
    EXPECT_EQ(shell.status, "Строка состояния");
    EXPECT_EQ(shell.calls.back(), "hide progress");

    // A folder that does not exist.
    EXPECT_FALSE(writer.WriteProjectXml(tmp.file("missing/stand.cvp")));
    // After a failed write the name is empty, so a caller cannot mistake the file of an earlier
    // save for this one.
    EXPECT_EQ(writer.writtenFile(), "");
}

}  // namespace
