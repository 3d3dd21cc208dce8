// Loading a project: the golden project back into the same records, the
// attribute edge cases, links, the start calls, and files that are broken or
// hostile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "framework/orvbasicole.h"
#include "framework/testing/harness.h"
#include "host/persistence/projectwriter.h"
#include "loadtest.h"
#include "platform/com/class_registry.h"
#include "platform/win/window.h"

using namespace loadtest;
using namespace orv::proto;
using orv::com::Guid;
using orv::com::Variant;

namespace {

// The tests compare these strings directly with Guid::toString(), so their spelling, braces and
// upper-case hex included, must be exactly what toString() produces. A lower-case digit here would
// fail the comparisons even though the GUID is the same.
const std::string kA = "{11111111-0000-4000-8000-00000000000A}";
const std::string kB = "{11111111-0000-4000-8000-00000000000B}";
const std::string kC = "{11111111-0000-4000-8000-00000000000C}";
const std::string kG = "{11111111-0000-4000-8000-0000000000FF}";
// Stands in the file as the CLSID of a group box, which has no class to create.
const std::string kNull = "{00000000-0000-0000-0000-000000000000}";

// Gives each test a new Stage, since gtest constructs the fixture anew for every test, so records,
// pages and log lines cannot carry over between them. Tests that need a second, independent model,
// or one model per table row, make local Stage objects; the helpers below read the fixture's own
// stage and do not see those.
class Loader : public ::testing::Test {
protected:
    // Registration comes before any load because the loader finds the classes through the
    // registry. A fatal failure here makes gtest skip the test body, so a broken registration is
    // reported once with its reason instead of as a row of missing records.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(registerTestComponents(&error)) << error;
    }
    Stage stage;
    // References into stage, so stage has to stay declared above them: members are initialised in
    // declaration order.
    CCommon& model = stage.model;
    TestHost& host = stage.host;

    // The live records that are components (not links), in table order.
    std::vector<ComponentRecord*> components() {
        std::vector<ComponentRecord*> out;
        // RecordCount() bounds the slots of the table, and a slot can yield null, so the pointer
        // is tested before isLink is read.
        for (int i = 0; i < model.RecordCount(); ++i)
            if (ComponentRecord* r = model.Record(i); r && !r->isLink) out.push_back(r);
        return out;
    }
    std::vector<ComponentRecord*> links() {
        std::vector<ComponentRecord*> out;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (ComponentRecord* r = model.Record(i); r && r->isLink) out.push_back(r);
        return out;
    }
    // Reads a property through the component itself, not through the record, so it shows what the
    // component was really given. The record must have a control: a group box has none and must
    // not be passed here.
    static Variant get(const ComponentRecord* r, const char* name) {
        Variant v;
        r->control->getProperty(r->control->idOfName(name), v);
        return v;
    }
};

// The small project the writer produces: a twin pair written as two adjacent
// elements (first), a second twin pair, a design-only component, a group box,
// and a link from the first pair's output to the second pair's input.
std::string goldenProject() {
    const std::string part = std::string(kPartProgId), clsid = kPartClsid;
    // The four edges differ from one another so that a swapped pair would show. The attributes
    // come as Top, Bottom, Left, Right, while the test expects them as left, top, right, bottom:
    // {20, 10, 820, 510}.
    std::string page = "<Page name=\"Стенд\" StartVisibility=\"True\" BackColor=\"16777215\" ForeColor=\"255\" "
                       "CoordinateGrid=\"False\" Top=\"10\" Bottom=\"510\" Left=\"20\" Right=\"820\">\n";
    // One attribute for each kind of property, with values that a narrower type would damage: Mask
    // is the largest 32-bit unsigned number, Big lies below the 32-bit signed range, and Huge
    // exceeds the largest signed 64-bit number, 9223372036854775807. The &amp; checks that
    // entities are decoded. StartPass is the one value the caller chooses.
    auto typed = [](const std::string& pass) {
        return "Flag=\"True\" FillColor=\"-16777216\" Label=\"текст &amp; знаки\" Small=\"-12\" Count=\"7\" "
               "Gain=\"2.5\" Precise=\"0.1\" Mask=\"4294967295\" Big=\"-9000000000\" Huge=\"18000000000000000000\" "
               "StartPass=\"" + pass + "\"";
    };
    // Operator copy: Left 100, Top 30 and size 80 by 40 give the rectangle {100, 30, 180, 70}. Its
    // SortIndex of 5 is above B's 1, which decides the stacking checked later.
    page += component(kA, part, clsid, true,
                      "Caption=\"A.1\" IsVisibleLable=\"False\" IsDebug=\"False\" IsVisibleAtRunTime=\"True\" "
                      "m_sHelpString=\"помощь A\" Width=\"80\" height=\"40\" Left=\"100\" Top=\"30\" SortIndex=\"5\" " +
                          typed("3"));
    // Design copy of the same GUID. Its Top is stored with the opposite sign, so 200 becomes -200
    // in the model and the rectangle is {40, -200, 102, -148}, the bottom being -200 + 52.
    page += component(kA, part, clsid, false,
                      "Caption=\"A.1\" IsVisibleLable=\"True\" IsDebug=\"False\" IsVisibleAtRunTime=\"True\" "
                      "m_sHelpString=\"помощь A\" Width=\"62\" height=\"52\" Left=\"40\" Top=\"200\" SortIndex=\"0\" " +
                          typed("3"));
    // B leaves out nearly all typed attributes and IsVisibleLable, so its records show what a
    // component and the loader fall back to when the file is silent.
    page += component(kB, part, clsid, true,
                      "Caption=\"B\" Width=\"80\" height=\"40\" Left=\"300\" Top=\"30\" SortIndex=\"1\" StartPass=\"1\"");
    page += component(kB, part, clsid, false,
                      "Caption=\"B\" Width=\"62\" height=\"52\" Left=\"240\" Top=\"200\" StartPass=\"1\"");
    // Without Width and height the default size of 62 by 52 applies: Left 400 and Top 80 give
    // {400, -80, 462, -28}.
    page += component(kC, part, clsid, false, "Caption=\"C\" Left=\"400\" Top=\"80\" StartPass=\"2\"");
    // A group box is placed like a design copy, so Top 150 and height 100 give the edges -150 and
    // -50. Its GroupColor is expected in the record's backColor.
    page += component(kG, kGroupBoxProgId, kNull, false,
                      "Caption=\"Группа\" IsVisibleLable=\"True\" IsDebug=\"False\" IsVisibleAtRunTime=\"True\" "
                      "Width=\"200\" height=\"100\" Left=\"10\" Top=\"150\" SortIndex=\"0\" GroupName=\"Группа\" "
                      "GroupColor=\"3988700\"");
    page += "</Page>\n";
    // Pin 3 is an output of the test part and pin 1 an input. The ends are named by GUID alone, so
    // which copy of A and of B is joined is left to the loader.
    const std::string link = "<ConnectionLink ownGUID=\"{11111111-0000-4000-8000-0000000000EE}\" firstContNum=\"3\" "
                             "firstCont_hostGUID=\"" + kA + "\" secondContNum=\"1\" secondCont_hostGUID=\"" + kB +
                             "\" linkColor=\"32768\" isVertical=\"False\"/>\n";
    // ComponentCount counts elements, not GUIDs: two copies of A, two of B, one of C and the group
    // box make 6.
    return project("<CompileParams AsDialog=\"False\" AsFullWindowMax=\"True\" CX=\"640\" CY=\"480\" "
                   "SaveConfigOnClose=\"True\" ProjectGUID=\"{11111111-0000-4000-8000-0000000000DD}\"/>\n" +
                       page + link,
                   "ProjectXMLVersion=\"1.1\" ComponentCount=\"6\" ConnLinkCount=\"1\" CheckConfiguration=\"True\"");
}

TEST_F(Loader, GoldenProjectComesBackIntoTheSameRecords) {
    ASSERT_TRUE(stage.load(goldenProject()));
    // The streamed text is evaluated only when the expectation fails, that is when the log has an
    // entry, so front() is never called on an empty log.
    EXPECT_TRUE(host.log.empty()) << host.log.front().text;
    EXPECT_TRUE(host.messages.empty());

    // Pages and settings.
    ASSERT_EQ(model.pages.size(), 1u);
    const PageRecord& page = model.pages[0];
    EXPECT_EQ(page.name, "Стенд");
    EXPECT_TRUE(page.startVisible);
    EXPECT_FALSE(page.grid);
    EXPECT_EQ(page.backColor, 16777215u);
    EXPECT_EQ(page.foreColor, 255u);
    EXPECT_EQ(page.frameRect, (ModelRect{20, 10, 820, 510}));
    // The file has one attribute for the full window, AsFullWindowMax, and both flags are expected
    // to be on after the load.
    EXPECT_TRUE(host.frameSettings.fullWindow);
    EXPECT_TRUE(host.frameSettings.frameFullWindow);
    EXPECT_EQ(host.frameSettings.compiledWidth, 640);
    EXPECT_EQ(host.frameSettings.compiledHeight, 480);
    EXPECT_TRUE(host.frameSettings.saveConfigOnClose);
    EXPECT_TRUE(host.frameSettings.checkConfiguration);
    EXPECT_EQ(model.projectPath, "/stand/test.cvp");
    // Both flags are raised for the duration of a load and have to be down again once it returns;
    // the tests of broken files check the same for the failing path.
    EXPECT_FALSE(model.loading);
    EXPECT_FALSE(host.busy);

    // Operator copies first, then the design copies and the group box in document order.
    const auto records = components();
    ASSERT_EQ(records.size(), 6u);
    const std::vector<std::pair<std::string, bool>> expected = {
        {kA, true}, {kB, true}, {kA, false}, {kB, false}, {kC, false}, {kG, false}};
    // Stops before the sixth record, the group box, because the checks in the body need a control
    // with a window.
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->guid.toString(), expected[i].first);
        EXPECT_EQ(records[i]->operatorView, expected[i].second);
        // For A this is what its attributes say. B and C carry no IsVisibleLable, so for them it
        // is a default that depends on the view: the label shows on a design copy and is hidden on
        // an operator copy.
        EXPECT_EQ(records[i]->labelVisible, !expected[i].second);
        ASSERT_TRUE(CCommon::IsValidWindow(records[i]->control.get()));
        const orv::win::HWND w = records[i]->control->handle();
        // Control ids run on from the first one in table order, so for these records the id and
        // the table position can be derived from each other.
        EXPECT_EQ(orv::win::GetDlgCtrlID(w), kFirstComponentControlId + int(i));
        // The window handle, cut to 32 bits, serves as the component's identity, and the record
        // and the component must hold the same number: twins and links refer to components by it.
        EXPECT_EQ(records[i]->uniqueIdent, std::int32_t(w));
        EXPECT_EQ(get(records[i], "uniqueIdent").to<std::int32_t>(), std::int32_t(w));
        EXPECT_EQ(records[i]->view, expected[i].second ? page.operatorView : page.designView);
    }

    // Twins joined through SecondIdent; the design-only component has none.
    for (auto [design, op] : {std::pair{2, 0}, std::pair{3, 1}}) {
        EXPECT_EQ(records[design]->twin, records[op]->control.get());
        EXPECT_EQ(get(records[design], "SecondIdent").to<std::int32_t>(), std::int32_t(records[op]->control->handle()));
        EXPECT_EQ(get(records[op], "SecondIdent").to<std::int32_t>(), std::int32_t(records[design]->control->handle()));
    }
    EXPECT_EQ(records[4]->twin, nullptr);

    // Standard attributes: captions, placing (the design copy's Top negated back), sizes.
    EXPECT_EQ(records[0]->caption, "A_1");
    EXPECT_EQ(get(records[0], "Caption").to<std::string>(), "A_1");
    EXPECT_EQ(get(records[0], "sHelpString").to<std::string>(), "помощь A");
    EXPECT_EQ(records[0]->rect, (ModelRect{100, 30, 180, 70}));
    // An operator copy's window has the same coordinates as its record, without a change of sign.
    EXPECT_EQ(records[0]->control->rect(), (orv::win::Rect{100, 30, 180, 70}));
    EXPECT_EQ(records[0]->storedWidth, 80);
    EXPECT_EQ(records[2]->rect, (ModelRect{40, -200, 102, -148}));
    EXPECT_EQ(records[4]->rect, (ModelRect{400, -80, 462, -28}));
    // The default width is passed on to the component as well, although the file has no Width for
    // C.
    EXPECT_EQ(get(records[4], "Width").to<std::int32_t>(), 62);

    // Typed properties of every kind.
    const ComponentRecord* a = records[0];
    EXPECT_EQ(get(a, "Flag").to<bool>(), true);
    EXPECT_EQ(get(a, "FillColor").to<std::int32_t>(), -16777216);
    EXPECT_EQ(get(a, "Label").to<std::string>(), "текст & знаки");
    EXPECT_EQ(get(a, "Small").to<std::int32_t>(), -12);
    EXPECT_EQ(get(a, "Count").to<std::int32_t>(), 7);
    EXPECT_EQ(get(a, "Gain").to<float>(), 2.5f);
    // 0.1 has no exact binary form, so this equality holds only if the text was read with full
    // double precision; a detour through float would fail it.
    EXPECT_EQ(get(a, "Precise").to<double>(), 0.1);
    EXPECT_EQ(get(a, "Mask").to<std::uint32_t>(), 4294967295u);
    EXPECT_EQ(get(a, "Big").to<std::int64_t>(), -9000000000LL);
    EXPECT_EQ(get(a, "Huge").to<std::uint64_t>(), 18000000000000000000ULL);
    // A text property without its attribute keeps the value the component reported.
    EXPECT_EQ(get(records[1], "Label").to<std::string>(), "метка");

    // Pins asked for: the design copies declared theirs.
    for (int i : {2, 3, 4}) {
        const PinRecord* out = records[std::size_t(i)]->pin(3);
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(out->declared);
        EXPECT_EQ(out->direction, PIN_OUTPUT);
    }

    // The group box: a record without control, a GUID of its own, the group colour.
    const ComponentRecord* group = records[5];
    EXPECT_TRUE(group->isGroupBox());
    EXPECT_EQ(group->control, nullptr);
    // The loader gives a group box a new GUID instead of the one in the file, which is why the
    // round trip below does not compare the GUIDs of group boxes.
    EXPECT_NE(group->guid.toString(), kG);
    EXPECT_EQ(group->caption, "Группа");
    EXPECT_EQ(group->backColor, 3988700u);
    EXPECT_EQ(group->rect, (ModelRect{10, -150, 210, -50}));

    // The link joins the design copies and was told to all four pairings.
    const auto linkRecords = links();
    ASSERT_EQ(linkRecords.size(), 1u);
    const LinkDescriptor& d = linkRecords[0]->link;
    // Not pending means that both ends were found. The window numbers below then belong to the
    // design copies at positions 2 and 3, since the host here is not a compiled project.
    EXPECT_FALSE(d.pending);
    EXPECT_EQ(d.firstHostGuid.toString(), kA);
    EXPECT_EQ(d.secondHostGuid.toString(), kB);
    EXPECT_EQ(d.firstPin, 3);
    EXPECT_EQ(d.secondPin, 1);
    EXPECT_EQ(d.firstWindow, std::int32_t(records[2]->control->handle()));
    EXPECT_EQ(d.secondWindow, std::int32_t(records[3]->control->handle()));
    EXPECT_EQ(linkRecords[0]->color, 32768u);
    EXPECT_FALSE(linkRecords[0]->verticalLink);
    EXPECT_TRUE(records[2]->pin(3)->connected);
    EXPECT_TRUE(records[3]->pin(1)->connected);
    // One link record in the model becomes several ties between components: each copy of A is tied
    // to both copies of B, and the other way round in the next loop.
    for (int i : {0, 2}) {
        auto* c = dynamic_cast<COrvBasicOle*>(records[std::size_t(i)]->control.get());
        ASSERT_EQ(c->m_links.size(), 2u) << i;  // both copies of B
    }
    for (int i : {1, 3}) {
        auto* c = dynamic_cast<COrvBasicOle*>(records[std::size_t(i)]->control.get());
        ASSERT_EQ(c->m_links.size(), 2u) << i;  // both copies of A
    }
    // Two copies of A times two copies of B are four pairings, and each pairing is told to both of
    // its ends: 4 * 2 = 8 calls.
    EXPECT_EQ(host.journalOf("link ").size(), 8u);

    // The start passes: 3, then 2, then 1, one component at a time in table order.
    EXPECT_EQ(host.journalOf("post "),
              (std::vector<std::string>{"post A_1", "post A_1", "post C", "post B", "post B"}));
    // The event has to be set again after the start passes, or a later pass would find it taken.
    EXPECT_TRUE(host.startEvent() && host.startEvent()->IsSet());

    // The operator windows in the order of their sort index: A (5) above B (1),
    // and every sort index renumbered to the position in that order.
    EXPECT_LT(records[1]->sortIndex, records[0]->sortIndex);
    EXPECT_EQ(records[0]->sortIndex, 4);
    const auto stack = orv::win::FromHandle(page.operatorView->window())->children();
    // children() lists the topmost window first, so the higher sort index comes first here.
    EXPECT_EQ(stack, (std::vector<orv::win::HWND>{records[0]->control->handle(), records[1]->control->handle()}));
    EXPECT_FALSE(host.watchShown);
}

// What the loader made, written by the project writer and loaded again,
// gives the same records: the writer's file and the loader agree.
TEST_F(Loader, AWrittenProjectLoadsBackIntoTheSameRecords) {
    ASSERT_TRUE(stage.load(goldenProject()));
    TempFolder folder;
    KeyFileSecretProtector secrets(folder.file("key"));
    // The writer and the second loader get the same protector, because the password sealed on
    // writing has to be opened with the same key on reading. The folder that holds the key file is
    // declared first and so outlives the protector.
    stage.loader.SetSecretProtector(&secrets);
    auto before = components();
    // The golden project has no Password, so the value is put into the live component. Finding it
    // again after the second load proves that it went through the written file.
    before[0]->control->putProperty(before[0]->control->idOfName("Password"), Variant("тайна"));

    ProjectWriter writer(model);
    writer.SetSecretProtector(&secrets);
    const std::string file = folder.file("round.cvp");
    ASSERT_TRUE(writer.WriteProjectXml(file));
    std::ifstream in(file);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // The secret must not stand in the file as plain text; the check at the end shows that it was
    // sealed and not simply left out.
    EXPECT_EQ(written.find("тайна"), std::string::npos);

    // A second stage with an empty table is essential: loading into the same model would meet
    // GUIDs already in use, and the loader would renew them, so the comparison of GUIDs below
    // would fail.
    Stage again;
    again.loader.SetSecretProtector(&secrets);
    ASSERT_TRUE(again.loader.OpenProjectXml(file));
    EXPECT_TRUE(again.host.log.empty()) << again.host.log.front().text;
    // Collected by hand because components() reads the fixture's stage.
    std::vector<ComponentRecord*> after;
    for (int i = 0; i < again.model.RecordCount(); ++i)
        if (ComponentRecord* r = again.model.Record(i); r && !r->isLink) after.push_back(r);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i]->progId, before[i]->progId);
        // A group box gets a new GUID with every load, so the two sides cannot match.
        if (!before[i]->isGroupBox()) {
            EXPECT_EQ(after[i]->guid, before[i]->guid);
        }
        EXPECT_EQ(after[i]->operatorView, before[i]->operatorView);
        EXPECT_EQ(after[i]->caption, before[i]->caption);
        EXPECT_EQ(after[i]->rect, before[i]->rect);
        EXPECT_EQ(after[i]->sortIndex, before[i]->sortIndex);
        EXPECT_EQ(after[i]->backColor, before[i]->backColor);
        // The pointers belong to different stages and cannot be equal; what has to agree is
        // whether there is a twin at all.
        EXPECT_EQ(after[i]->twin != nullptr, before[i]->twin != nullptr);
        // get() needs a control, which a group box does not have.
        if (before[i]->isGroupBox()) continue;
        // Comparing as text lets one loop cover properties of every type, from bool to the 64-bit
        // numbers.
        for (const char* name : {"Flag", "FillColor", "Label", "Small", "Count", "Gain", "Precise", "Mask", "Big",
                                 "Huge", "StartPass", "sHelpString", "IsVisibleAtRunTime"})
            EXPECT_EQ(get(after[i], name).to<std::string>(), get(before[i], name).to<std::string>()) << name;
    }
    EXPECT_EQ(get(after[0], "Password").to<std::string>(), "тайна");
    ASSERT_EQ(links().size(), 1u);
    std::vector<ComponentRecord*> linksAfter;
    for (int i = 0; i < again.model.RecordCount(); ++i)
        if (ComponentRecord* r = again.model.Record(i); r && r->isLink) linksAfter.push_back(r);
    ASSERT_EQ(linksAfter.size(), 1u);
    EXPECT_EQ(linksAfter[0]->link.firstHostGuid, links()[0]->link.firstHostGuid);
    EXPECT_EQ(linksAfter[0]->link.secondPin, links()[0]->link.secondPin);
    EXPECT_EQ(linksAfter[0]->color, links()[0]->color);
    // The start order depends on StartPass and on the table order, so equal journals show that
    // both survived the round trip.
    EXPECT_EQ(again.host.journalOf("post "), host.journalOf("post "));
}

// A sealed value that the protector cannot open is no reason to fail the load: the property keeps
// what the component had, here the empty text, and a single log line names it as ProgID and
// property. The sealed text itself never reaches the component.
TEST_F(Loader, ASecretThatCannotBeOpenedIsLeftAsTheComponentHasIt) {
    TempFolder folder;
    KeyFileSecretProtector secrets(folder.file("key"));
    stage.loader.SetSecretProtector(&secrets);
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" +
                                   component(kA, kPartProgId, kPartClsid, true,
                                             "Password=\"protected:1:00112233445566778899aabbccddeeff00112233\"") +
                                   "</Page>")));
    EXPECT_EQ(get(model.Record(0), "Password").to<std::string>(), "");
    EXPECT_EQ(host.logged("Секретное свойство не восстановлено: CVLOAD.Part.1.Password"), 1);
}

// The page gives no BackColor, so its default 0xC0C0C0 applies. The record has the colour as soon
// as the load returns, but the component learns it through a posted message, so the queue has to
// be drained before m_backColor is looked at.
TEST_F(Loader, AnOperatorCopyGetsThePageColourAndPinsAreAskedForEveryCopy) {
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
                                   component(kA, kPartProgId, kPartClsid, false) + "</Page>")));
    const auto records = components();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->backColor, 0xC0C0C0u);
    orv::win::processPostedMessages();
    EXPECT_EQ(dynamic_cast<COrvBasicOle*>(records[0]->control.get())->m_backColor, 0xC0C0C0u);
}

// Attributes whose reading the format fixes, each on one design copy.
struct AttributeCase {
    const char* name;
    // Goes on the Project element. It matters because the presence of ProjectXMLVersion changes
    // how IsVisibleAtRunTime is read.
    std::string rootAttributes;
    std::string attributes;
    bool loaded;
    std::string caption;
    bool visible;
    // In model coordinates, with the design copy's Top already negated.
    ModelRect rect;
};

TEST_F(Loader, AttributeEdgeCases) {
    // Some rows traced: Width 0 falls back to 62, so Left 5 and Top 7 give {5, -7, 67, 45}. Width
    // " 90px" reads as 90 and Left "12.7" as 12, so the right edge is 102. Far out values are held
    // at one million either way: Left and Width both become 1000000, hence the right edge 2000000,
    // and Top is held at -1000000, negated to 1000000, with the bottom 52 further.
    // IsVisibleAtRunTime "False" counts only if the root has a version.
    const std::vector<AttributeCase> cases = {
        {"lower-case true is not True", "ProjectXMLVersion=\"1.1\"", "IsVisibleAtRunTime=\"true\"", true, "", false,
         {0, 0, 62, 52}},
        {"a missing version means visible", "", "IsVisibleAtRunTime=\"False\"", true, "", true, {0, 0, 62, 52}},
        {"False with a version", "ProjectXMLVersion=\"1.1\"", "IsVisibleAtRunTime=\"False\"", true, "", false,
         {0, 0, 62, 52}},
        {"width and height 0", "ProjectXMLVersion=\"1.1\"", "Width=\"0\" height=\"0\" Left=\"5\" Top=\"7\"", true,
         "", true, {5, -7, 67, 45}},
        {"sizes below 0 are the defaults too", "ProjectXMLVersion=\"1.1\"", "Width=\"-40\" height=\"-1\"", true, "",
         true, {0, 0, 62, 52}},
        {"dots become underscores", "ProjectXMLVersion=\"1.1\"", "Caption=\"a.b..c\"", true, "a_b__c", true,
         {0, 0, 62, 52}},
        {"integers read their leading digits", "ProjectXMLVersion=\"1.1\"", "Width=\" 90px\" Left=\"12.7\"", true,
         "", true, {12, 0, 102, 52}},
        {"coordinates far out are held", "ProjectXMLVersion=\"1.1\"",
         "Left=\"2147483647\" Width=\"2147483647\" Top=\"-99999999999\"", true, "", true,
         {1000000, 1000000, 2000000, 1000052}},
    };
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stage for every row keeps the component at slot 0 and keeps the loader from
        // renewing kA, which every row uses.
        Stage s;
        ASSERT_TRUE(s.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, false, c.attributes) +
                                       "</Page>",
                                   c.rootAttributes)));
        ASSERT_EQ(s.model.LiveCount(), 1);
        const ComponentRecord* r = s.model.Record(0);
        EXPECT_EQ(r->caption, c.caption);
        EXPECT_EQ(get(r, "IsVisibleAtRunTime").to<bool>(), c.visible);
        EXPECT_EQ(r->rect, c.rect);
    }
}

// IsOperatorView is compared as exact text, so a different case, a number, an empty value or the
// trailing space in "False " matches neither view. Such a component is dropped without a record
// while the load as a whole succeeds. The second part does the same for an element that has no
// IsOperatorView at all.
TEST_F(Loader, OnlyTheExactTextsChooseThePageView) {
    for (const char* value : {"true", "", "1", "TRUE", "False "}) {
        SCOPED_TRACE(value);
        Stage s;
        ASSERT_TRUE(s.load(project("<Page name=\"p\"><Component GUID=\"" + kA + "\" ProgID=\"" + kPartProgId +
                                   "\" CLSID=\"" + kPartClsid + "\" IsOperatorView=\"" + value + "\"/></Page>")));
        EXPECT_EQ(s.model.RecordCount(), 0);
    }
    Stage s;
    ASSERT_TRUE(s.load(project("<Page name=\"p\"><Component GUID=\"" + kA + "\" ProgID=\"" + kPartProgId +
                               "\" CLSID=\"" + kPartClsid + "\"/></Page>")));
    EXPECT_EQ(s.model.RecordCount(), 0);
}

// The loader goes through the whole ignore list instead of stopping at the first hit, so a ProgID
// listed twice logs two lines for one skipped component. The entry that matches nothing logs
// nothing, which the total of 2 confirms, and the listener after the skipped part still loads.
TEST_F(Loader, IgnoredComponentsLogOneLinePerMatchingEntry) {
    model.ignoreList = {"CVLOAD.Part.1", "ORV.Other.1", "CVLOAD.Part.1"};
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
                                   component(kB, kListenerProgId, kListenerClsid, true) + "</Page>")));
    ASSERT_EQ(components().size(), 1u);
    EXPECT_EQ(components()[0]->progId, kListenerProgId);
    EXPECT_EQ(host.logged("Компонент CVLOAD.Part.1 не загружен, как компонент занесенный в список игнорируемых"), 2);
    EXPECT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[0].level, 1);
    EXPECT_EQ(host.log[0].eventId, 0xC0020008u);
}

// The failed component keeps its slot and its ProgID, so the project still knows what stood there,
// and the component after it loads normally. Compare a class that is registered but is no
// component, two tests below, which leaves no record.
TEST_F(Loader, AnUnknownClassLeavesItsRecordWithoutAWindow) {
    const std::string unknown = "{99999999-0000-4000-8000-000000000001}";
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, "ORV.Gone.1", unknown, true) +
                                   component(kB, kPartProgId, kPartClsid, true) + "</Page>")));
    ASSERT_EQ(model.LiveCount(), 2);
    EXPECT_EQ(model.Record(0)->progId, "ORV.Gone.1");
    // Accepts either outcome for a failed creation, no control at all or a control without a
    // window; what counts is that there is no handle.
    EXPECT_EQ(model.Record(0)->control ? model.Record(0)->control->handle() : 0, 0);
    EXPECT_TRUE(CCommon::IsValidWindow(model.Record(1)->control.get()));
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].text, "Компонент ORV.Gone.1 не загружен из проекта /stand/test.cvp");
    EXPECT_EQ(host.log[0].level, 1);
}

// Group boxes belong to the designer. In a compiled host the element takes the path of a class
// that could not be created: a record without a window and a log line, where the golden project
// loads it silently.
TEST_F(Loader, AGroupBoxInACompiledProjectIsAFailedComponent) {
    host.compiled = true;
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kG, kGroupBoxProgId, kNull, false) + "</Page>")));
    ASSERT_EQ(model.LiveCount(), 1);
    EXPECT_EQ(model.Record(0)->control ? model.Record(0)->control->handle() : 0, 0);
    EXPECT_EQ(host.logged("Компонент GroupBox не загружен из проекта"), 1);
}

TEST_F(Loader, ARegisteredButForeignClassCreatesNothing) {
    // The listener's class under the part's ProgID: the ignore list names the
    // listener, and the file must not get it past the list by another ProgID.
    model.ignoreList = {kListenerProgId};
    // And a class that is registered but is not a control.
    const Guid plain = Guid::create();
    // The entry is complete as far as the registry is concerned, with a CLSID, a ProgID and a
    // library, so a lookup succeeds and the refusal has to come from the check of what the class
    // is.
    orv::com::ClassInfo info;
    info.clsid = plain;
    info.progId = "CVLOAD.Plain.1";
    info.file = std::string(LOAD_COMPONENTS) + "/libCvLoadPart.so";
    ASSERT_TRUE(orv::com::ClassRegistry().registerClass(info));

    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kListenerClsid, true) +
                                   component(kB, "CVLOAD.Plain.1", plain.toString(), true) +
                                   component(kC, kPartProgId, kPartClsid, true) + "</Page>")));
    // Refused classes leave no record at all, so the one sound component ends up at slot 0.
    ASSERT_EQ(model.RecordCount(), 1);
    EXPECT_EQ(model.Record(0)->guid.toString(), kC);
    EXPECT_EQ(host.logged("не является компонентом"), 2);
    // The message names the CLSID as well, because the ProgID alone, being that of the part, would
    // not show what was wrong.
    EXPECT_EQ(host.logged("Компонент CVLOAD.Part.1 не загружен из проекта /stand/test.cvp: класс " +
                          std::string(kListenerClsid)),
              1);
    // The registry outlives the ClassRegistry objects used here, so the entry has to be taken out
    // again or later tests would find it.
    orv::com::ClassRegistry().unregisterClass(plain, "CVLOAD.Plain.1");
}

// The counts in the root are no more than hints, held between 0 and kMaxRecordIndex + 1. Whether
// the text is too large, negative, beyond 64 bits or not a number, the load takes the components
// that are really there.
TEST_F(Loader, HugeCountsAreHintsWithABound) {
    for (const char* count : {"2000000000", "-5", "99999999999999999999", "abc"}) {
        SCOPED_TRACE(count);
        Stage s;
        ASSERT_TRUE(s.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) + "</Page>",
                                   std::string("ProjectXMLVersion=\"1.1\" ComponentCount=\"") + count +
                                       "\" ConnLinkCount=\"" + count + "\"")));
        EXPECT_EQ(s.model.LiveCount(), 1);
        EXPECT_GE(s.loader.componentCountHint(), 0);
        EXPECT_LE(s.loader.componentCountHint(), CCommon::kMaxRecordIndex + 1);
        EXPECT_LE(s.loader.linkCountHint(), CCommon::kMaxRecordIndex + 1);
    }
}

TEST_F(Loader, BrokenFilesAreReportedAndChangeNothing) {
    // Something sound is loaded first, so that there are records, pages and a path which a failed
    // load could damage.
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) + "</Page>")));
    const int records = model.RecordCount();
    const std::size_t pages = model.pages.size();
    const std::string golden = goldenProject();
    // Nothing in the file, a file cut in half, plain text, elements closed in the wrong order, and
    // a zero byte inside. The length of 20 in the last one is needed: 9 characters, the zero and
    // 10 more; without it the string would end at the zero.
    const std::vector<std::string> broken = {
        "",
        golden.substr(0, golden.size() / 2),
        "not xml at all",
        "<?xml version=\"1.0\"?><Project><Page name=\"x\"></Project>",
        std::string("<Project>\0</Project>", 20),
    };
    for (const std::string& text : broken) {
        SCOPED_TRACE(text.substr(0, 40));
        // Cleared for every text, so that the single log line and the single message expected
        // below belong to this attempt.
        host.log.clear();
        host.messages.clear();
        EXPECT_FALSE(stage.loader.OpenProjectText(text, "/stand/broken.cvp"));
        EXPECT_EQ(model.RecordCount(), records);
        EXPECT_EQ(model.pages.size(), pages);
        // The path still names the project loaded first, so a later save cannot go to the broken
        // file's name.
        EXPECT_EQ(model.projectPath, "/stand/test.cvp");
        ASSERT_EQ(host.log.size(), 1u);
        EXPECT_EQ(host.log[0].text, "Ошибка открытия файла проекта. Ошибка открытия XML");
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].find("/stand/broken.cvp"), std::string::npos);
        EXPECT_FALSE(model.loading);
        EXPECT_FALSE(host.busy);
    }
}

TEST_F(Loader, AFileTooBigOrNotAFileIsNotRead) {
    TempFolder folder;
    const std::string big = folder.file("big.cvp");
    writeFile(big, project(""));
    // One byte past the limit, the smallest size that has to be refused. The content in front is a
    // sound project, so size alone is the reason.
    std::filesystem::resize_file(big, ProjectLoader::kMaxFileBytes + 1);  // sparse: nothing is written
    // Too big, absent, a name under /dev and a directory: each one has to end in one message and a
    // reason in lastError(), with no page made.
    for (const std::string& path : {big, folder.file("missing.cvp"), std::string("/dev/zero.cvp"), folder.folder()}) {
        SCOPED_TRACE(path);
        host.messages.clear();
        EXPECT_FALSE(stage.loader.OpenProjectXml(path));
        EXPECT_EQ(host.messages.size(), 1u);
        EXPECT_FALSE(stage.loader.lastError().empty());
        EXPECT_TRUE(model.pages.empty());
    }
}

TEST_F(Loader, OpenProjectGoesByTheNameAndKeepsTheDefaultProjectWhenTheFileIsBroken) {
    TempFolder folder;
    const std::string good = folder.file("stand.cvp"), bad = folder.file("bad.cvp"), upper = folder.file("up.CVP");
    writeFile(good, project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) + "</Page>"));
    writeFile(bad, "<Project><Page>");
    writeFile(upper, project("<Page name=\"p\"/>"));
    // Plays the empty project that a host starts with; it may be replaced by the first successful
    // load, but not by a failed one.
    host.AddPage("default");

    // The extension is compared with its case, so ".CVP" is not taken for a project although the
    // content is sound.
    EXPECT_FALSE(stage.loader.OpenProject(upper));  // ignored without a word
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(stage.loader.OpenProject(bad));
    // The default project is closed only after the new file has proved readable, so a broken file
    // costs the user nothing.
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(host.messages.size(), 1u);

    EXPECT_TRUE(stage.loader.OpenProject(good));
    EXPECT_EQ(host.closed, 1);  // the untouched default project went first
    // One page before and one after, but not the same: the default page went and the file's page
    // came.
    EXPECT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.LiveCount(), 1);
    EXPECT_EQ(host.treeFilled, 1);
    EXPECT_EQ(model.projectPath, good);

    // A second project is added to the first.
    EXPECT_TRUE(stage.loader.OpenProject(good));
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(model.pages.size(), 2u);
}

// The file commands check a file just before they load it, and the load
// takes what the check read; a file that changed in between is loaded as it
// is then, never as it was.
TEST_F(Loader, AFileChangedAfterItsCheckIsLoadedAsItIsNow) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> change;  // what happens to the checked file before the load
        bool loads;
        std::size_t pages;  // the pages the load makes
    };
    // The two texts differ in their number of pages, so the count after the load tells which
    // content was used.
    const std::string twoPages = project("<Page name=\"a\"/><Page name=\"b\"/>");
    const std::string onePage = project("<Page name=\"a\"/>");
    const std::vector<Case> cases = {
        {"unchanged", [](const std::string&) {}, true, 2},
        {"rewritten", [&](const std::string& f) { writeFile(f, onePage); }, true, 1},
        {"broken", [](const std::string& f) { writeFile(f, "<Project><Page>"); }, false, 0},
        {"removed", [](const std::string& f) { std::filesystem::remove(f); }, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage fresh;
        TempFolder folder;
        const std::string file = folder.file("stand.cvp");
        writeFile(file, twoPages);
        // A static call, made without the loader that opens the file next, just as a file command
        // checks first and loads afterwards. Its result has to be tied to the file's state, or the
        // changes below would go unnoticed.
        ASSERT_TRUE(ProjectLoader::CheckProjectFile(file));
        c.change(file);
        EXPECT_EQ(fresh.loader.OpenProject(file), c.loads);
        EXPECT_EQ(fresh.model.pages.size(), c.pages);
        // A failure is told to the user once, even though the check before it had passed.
        EXPECT_EQ(fresh.host.messages.size(), c.loads ? 0u : 1u);
    }
    // A check of one file is not what the load of another reads.
    Stage fresh;
    TempFolder folder;
    const std::string checked = folder.file("a.cvp"), other = folder.file("b.cvp");
    writeFile(checked, twoPages);
    writeFile(other, onePage);
    ASSERT_TRUE(ProjectLoader::CheckProjectFile(checked));
    EXPECT_TRUE(fresh.loader.OpenProject(other));
    EXPECT_EQ(fresh.model.pages.size(), 1u);
    // Nor does a file that is no project pass its check.
    std::string why;
    // Well-formed XML is not enough: the root element has to be that of a project, and the reason
    // given names the root that was found.
    writeFile(other, "<Library/>");
    EXPECT_FALSE(ProjectLoader::CheckProjectFile(other, &why));
    EXPECT_NE(why.find("Library"), std::string::npos);
}

// A page the host refuses does not fail the load: the user gets one message with the page's name,
// and its components are passed over because they have no page window to stand in.
TEST_F(Loader, APageThatCannotBeMadeIsReportedAndItsComponentsSkipped) {
    host.refusePages = true;
    ASSERT_TRUE(stage.load(project("<Page name=\"Первая\">" + component(kA, kPartProgId, kPartClsid, true) + "</Page>")));
    EXPECT_EQ(model.RecordCount(), 0);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Ошибка открытия файла проекта. Ошибка создания страницы Первая");
}

// The component itself refuses the negative value. The refusal goes to the user with ProgID,
// property and value, and the loader carries on with the next attribute, which Count shows.
TEST_F(Loader, ARefusedPropertyIsReportedAndTheRestAreApplied) {
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" +
                                   component(kA, kPartProgId, kPartClsid, true, "Strict=\"-5\" Count=\"9\"") +
                                   "</Page>")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Компонент: CVLOAD.Part.1,\nСвойство не поддерживается: \n\tStrict\n\t\n\t-5");
    EXPECT_EQ(get(model.Record(0), "Count").to<std::int32_t>(), 9);
}

TEST_F(Loader, ManyRefusalsDoNotFloodTheUserWithBoxes) {
    std::string page = "<Page name=\"p\">";
    // Starting from 10 keeps the number at two digits for all 40 parts, so each GUID has its full
    // length, and distinct GUIDs keep the loader from renewing them.
    for (int i = 0; i < 40; ++i)
        page += component("{11111111-0000-4000-8000-0000000001" + std::to_string(10 + i) + "}", kPartProgId, kPartClsid,
                          true, "Strict=\"-1\"");
    ASSERT_TRUE(stage.load(project(page + "</Page>")));
    // The first kMaxPrompts refusals are shown and the others go to the log, so the two counts add
    // up to 40 and nothing is lost.
    EXPECT_EQ(host.messages.size(), std::size_t(ProjectLoader::kMaxPrompts));
    EXPECT_EQ(host.logged("Свойство не поддерживается"), 40 - ProjectLoader::kMaxPrompts);
}

TEST_F(Loader, LinksThatCannotBeMadeOrExistAlreadyMakeNoRecord) {
    const std::string missing = "{11111111-0000-4000-8000-000000000099}";
    auto link = [](const std::string& a, int pa, const std::string& b, int pb, const std::string& extra = {}) {
        return "<ConnectionLink firstContNum=\"" + std::to_string(pa) + "\" firstCont_hostGUID=\"" + a +
               "\" secondContNum=\"" + std::to_string(pb) + "\" secondCont_hostGUID=\"" + b + "\" " + extra + "/>\n";
    };
    // Of five links one is made. It is the first sound one, as its isVertical shows: a repetition
    // does not replace or change the link already there, and the same two pins named in reverse
    // order count as the same link.
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
                                   component(kA, kPartProgId, kPartClsid, false) +
                                   component(kB, kPartProgId, kPartClsid, false) + "</Page>" +
                                   link(missing, 3, kB, 1, "linkColor=\"5\"") +  // no such end
                                   link(kA, 3, kB, 1, "isVertical=\"True\"") +
                                   link(kA, 3, kB, 1) +  // the same link again
                                   link(kB, 1, kA, 3) +  // and from its other end
                                   link("not a guid", 3, kB, 1))));
    const auto made = links();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->verticalLink);
    EXPECT_FALSE(model.linking);
    // Missing ends and repetitions are passed over silently, unlike the refused pins in the next
    // test, which are logged.
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Loader, LinksToPinsNotDeclaredOrBetweenTwoOutputsAreRefusedAndLoggedOnce) {
    // The test part declares inputs 1 and 2 and output 3.
    auto link = [](const std::string& a, std::int64_t pa, const std::string& b, std::int64_t pb) {
        return "<ConnectionLink firstContNum=\"" + std::to_string(pa) + "\" firstCont_hostGUID=\"" + a +
               "\" secondContNum=\"" + std::to_string(pb) + "\" secondCont_hostGUID=\"" + b + "\"/>\n";
    };
    std::string body = "<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, false) +
                       component(kB, kPartProgId, kPartClsid, false) + "</Page>";
    // Below the first pin, just past the last one, far away, and at and beyond the edges of the
    // 32-bit range. Each value is tried at either end of a link, the other end being sound.
    for (std::int64_t pin : {-1ll, 0ll, 4ll, 99ll, 2147483647ll, -2147483648ll, 2147483648ll}) {
        body += link(kA, 3, kB, pin);
        body += link(kA, pin, kB, 1);
    }
    body += link(kA, 3, kB, 3);  // output to output
    body += link(kA, 3, kB, 2);  // the one sound link
    ASSERT_TRUE(stage.load(project(body)));
    const auto made = links();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->link.firstPin, 3);
    EXPECT_EQ(made[0]->link.secondPin, 2);
    EXPECT_FALSE(model.linking);
    ASSERT_EQ(host.log.size(), 1u);
    // Seven pin numbers at two ends each make 14 refusals, and the link between two outputs is the
    // fifteenth. They are summed up in one line, so a damaged file cannot fill the log.
    EXPECT_NE(host.log[0].text.find("связей не восстановлено: 15"), std::string::npos) << host.log[0].text;
    EXPECT_NE(host.log[0].text.find("/stand/test.cvp"), std::string::npos) << host.log[0].text;

    // In a compiled project the operator copies are linked by the same rule.
    Stage compiled;
    compiled.host.compiled = true;
    // Here the parts have operator copies only. The link from 3 to 1 is made; output to output and
    // the undeclared pin 7 are the two refusals logged.
    ASSERT_TRUE(compiled.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
                                      component(kB, kPartProgId, kPartClsid, true) + "</Page>" + link(kA, 3, kB, 1) +
                                      link(kA, 3, kB, 3) + link(kA, 3, kB, 7))));
    int linked = 0;
    for (int i = 0; i < compiled.model.RecordCount(); ++i)
        linked += compiled.model.Record(i) && compiled.model.Record(i)->isLink;
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(compiled.host.logged("связей не восстановлено: 2"), 1);
}

TEST_F(Loader, RepeatedGuidsAreRenewedAndTheFileKeepsItsTies) {
    // Page one: a twin pair and a second design copy under its GUID; page two
    // repeats the pair; a link from the first pair's output to B.
    const std::string body =
        "<Page name=\"one\">" + component(kA, kPartProgId, kPartClsid, true, "Caption=\"A1\"") +
        component(kA, kPartProgId, kPartClsid, false, "Caption=\"A1\"") +
        component(kA, kPartProgId, kPartClsid, false, "Caption=\"A1 again\"") +
        component(kB, kPartProgId, kPartClsid, false, "Caption=\"B\"") + "</Page><Page name=\"two\">" +
        component(kA, kPartProgId, kPartClsid, true, "Caption=\"A2\"") +
        component(kA, kPartProgId, kPartClsid, false, "Caption=\"A2\"") + "</Page>" +
        "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + kA + "\" secondContNum=\"1\" secondCont_hostGUID=\"" +
        kB + "\"/>";
    ASSERT_TRUE(stage.load(project(body)));
    // Finds a record by caption and view because the GUIDs are what the loader changes. Null means
    // that there is no such record, which is checked before the pointers are used.
    auto byCaption = [&](const std::string& caption, bool operatorView) -> ComponentRecord* {
        for (ComponentRecord* r : components())
            if (r->caption == caption && r->operatorView == operatorView) return r;
        return nullptr;
    };
    ComponentRecord *a1o = byCaption("A1", true), *a1d = byCaption("A1", false), *again = byCaption("A1 again", false),
                    *a2o = byCaption("A2", true), *a2d = byCaption("A2", false), *b = byCaption("B", false);
    for (ComponentRecord* r : {a1o, a1d, again, a2o, a2d, b}) ASSERT_NE(r, nullptr);
    const Guid a = *Guid::parse(kA);
    EXPECT_EQ(a1o->guid, a);
    EXPECT_EQ(a1d->guid, a);
    // A twin pair is one operator copy and one design copy; the second design copy finds that
    // place taken, so it gets a GUID of its own and, as checked below, no twin.
    EXPECT_NE(again->guid, a);
    EXPECT_NE(a2o->guid, a);
    EXPECT_EQ(a2o->guid, a2d->guid);  // the repeated pair stays a pair
    EXPECT_NE(again->guid, a2o->guid);
    EXPECT_EQ(a1d->twin, a1o->control.get());
    EXPECT_EQ(a2d->twin, a2o->control.get());
    EXPECT_EQ(again->twin, nullptr);
    // The link joins the copy that kept the GUID.
    const auto made = links();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->link.firstWindow, std::int32_t(a1d->control->handle()));
    // The second design copy on page one and both copies on page two make 3; the count is of
    // copies, not of GUIDs.
    EXPECT_EQ(host.logged("повторяющимся GUID: 3"), 1);  // the three copies that were renewed
}

TEST_F(Loader, AProjectOpenedOnTopOfItselfGetsFreshGuidsThroughout) {
    const std::string body = "<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
                             component(kA, kPartProgId, kPartClsid, false) +
                             component(kB, kPartProgId, kPartClsid, false) + "</Page>" +
                             "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + kA +
                             "\" secondContNum=\"1\" secondCont_hostGUID=\"" + kB + "\"/>";
    ASSERT_TRUE(stage.load(project(body)));
    // The records of the second load start at this index, behind the components and the link of
    // the first.
    const int first = model.RecordCount();
    ASSERT_TRUE(stage.load(project(body)));
    std::vector<ComponentRecord*> second;
    for (int i = first; i < model.RecordCount(); ++i)
        if (ComponentRecord* r = model.Record(i); r && !r->isLink) second.push_back(r);
    ASSERT_EQ(second.size(), 3u);
    for (ComponentRecord* r : second) {
        EXPECT_NE(r->guid, *Guid::parse(kA));
        EXPECT_NE(r->guid, *Guid::parse(kB));
    }
    // The renewal maps an old GUID to one new GUID for both copies, so twins still find each other
    // by it.
    EXPECT_EQ(second[0]->guid, second[1]->guid);  // twins
    EXPECT_EQ(second[1]->twin, second[0]->control.get());
    // Each file's link joins its own components.
    const auto made = links();
    ASSERT_EQ(made.size(), 2u);
    // The file's link names the old GUIDs, which now belong to the first load's components. It has
    // to be resolved through the renewed ones, or it would repeat the first link and make no
    // record.
    EXPECT_EQ(made[1]->link.firstHostGuid, second[1]->guid);
    EXPECT_EQ(made[1]->link.secondHostGuid, second[2]->guid);
}

TEST_F(Loader, OnlyAProjectInAnEncodingItIsValidInIsRead) {
    TempFolder folder;
    const std::string cp1251 = folder.file("cp1251.cvp"), bad = folder.file("bad.cvp");
    // "Насос" in windows-1251, declared so.
    writeFile(cp1251, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<Project ProjectXMLVersion=\"1.1\">"
                      "<Page name=\"\xCD\xE0\xF1\xEE\xF1\">" +
                          component(kA, kPartProgId, kPartClsid, true, "Label=\"\xE4\xE0\"") + "</Page></Project>");
    ASSERT_TRUE(stage.loader.OpenProjectXml(cp1251)) << stage.loader.lastError();
    // The expected text is UTF-8: the loader converts from the declared encoding, for page names
    // and for property values alike.
    EXPECT_EQ(model.pages.back().name, "Насос");
    EXPECT_EQ(get(model.Record(0), "Label").to<std::string>(), "да");

    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } refused[] = {
        {"windows-1251 bytes in a file declared UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n<Page name=\"\xCD\xE0\xF1\"/></Project>",
         "строка 3"},
        {"a clipboard file", "<CopyObjects>" + component(kA, kPartProgId, kPartClsid, true) + "</CopyObjects>",
         "<CopyObjects>"},
        {"a stand", "<stand buffer-size=\"16\"/>", "<stand>"},
        {"a library description", "<Library><Page root=\"x\"/></Library>", "<Library>"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        writeFile(bad, c.text);
        host.messages.clear();
        // Taken anew for each text; the sound project loaded above has to stay untouched by the
        // refusals.
        const int records = model.RecordCount();
        EXPECT_FALSE(stage.loader.OpenProjectXml(bad));
        EXPECT_NE(stage.loader.lastError().find(c.reason), std::string::npos) << stage.loader.lastError();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_NE(host.messages[0].find(c.reason), std::string::npos) << host.messages[0];
        EXPECT_EQ(model.RecordCount(), records);
    }
}

// XML 1.0 does not allow U+0001 and U+001F, not even as character references. The loader accepts
// such references, so the characters can get into the model, and the writer has to replace them,
// or the file it wrote would not be XML that can be read back.
TEST_F(Loader, TextXmlForbidsIsNotWrittenBack) {
    ASSERT_TRUE(stage.load(project("<Page name=\"p&#1;\">" +
                                   component(kA, kPartProgId, kPartClsid, true, "Label=\"a&#1;b&#x1F;c\"") + "</Page>")));
    TempFolder folder;
    ProjectWriter writer(model);
    const std::string file = folder.file("out.cvp");
    ASSERT_TRUE(writer.WriteProjectXml(file));
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    // Covers decimal and hexadecimal references as well as the raw bytes, since any of them would
    // make the file malformed.
    for (const char* forbidden : {"&#1;", "&#01;", "&#31;", "&#x1F;", "\x01", "\x1F"})
        EXPECT_EQ(written.find(forbidden), std::string::npos) << forbidden;
    // Each forbidden character becomes one U+FFFD, so the text around it keeps its place.
    EXPECT_NE(written.find("a\uFFFDb\uFFFDc"), std::string::npos);
    Stage again;
    EXPECT_TRUE(again.loader.OpenProjectXml(file)) << again.loader.lastError();
}

// With both copies in the file the compiled host creates the operator copy and skips the design
// copy, so four elements make two records. A component that has a design copy alone is still
// created, as the table below shows.
TEST_F(Loader, ACompiledProjectCreatesEachComponentOnceAndLinksItsOperatorCopies) {
    host.compiled = true;
    ASSERT_TRUE(stage.load(project(
        "<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
        component(kA, kPartProgId, kPartClsid, false) + component(kB, kPartProgId, kPartClsid, true) +
        component(kB, kPartProgId, kPartClsid, false) + "</Page>" + "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" +
        kA + "\" secondContNum=\"1\" secondCont_hostGUID=\"" + kB + "\"/>")));
    const auto records = components();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0]->operatorView && records[1]->operatorView);
    const auto made = links();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->link.firstWindow, std::int32_t(records[0]->control->handle()));
    EXPECT_EQ(made[0]->link.secondWindow, std::int32_t(records[1]->control->handle()));
}

// Which copies a link joins, by the copies each end has.
struct LinkCase {
    const char* name;
    bool compiled;
    std::string firstCopies, secondCopies;  // "o", "d" or "od"
    std::string joined;                     // "" for none, else the kinds joined, e.g. "od"
};

TEST_F(Loader, ALinkJoinsTheCopiesTheTableChooses) {
    // In the designer both ends need a design copy, or there is no link. A compiled project takes
    // the copy that each end has, so mixed pairs are possible there. In the first row A has both
    // copies, and its design copy is the one joined.
    const std::vector<LinkCase> cases = {
        {"design to design", false, "od", "d", "dd"},
        {"design to design in a compiled project", true, "d", "d", "dd"},
        {"operator only in the designer", false, "o", "d", ""},
        {"operator to design", true, "o", "d", "od"},
        {"operator to operator", true, "o", "o", "oo"},
        {"design to operator", true, "d", "o", "do"},
        {"operator to operator in the designer", false, "o", "o", ""},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        s.host.compiled = c.compiled;
        std::string page = "<Page name=\"p\">";
        for (auto [guid, copies] : {std::pair{kA, c.firstCopies}, std::pair{kB, c.secondCopies}})
            for (char kind : copies) page += component(guid, kPartProgId, kPartClsid, kind == 'o');
        ASSERT_TRUE(s.load(project(page + "</Page><ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + kA +
                                   "\" secondContNum=\"1\" secondCont_hostGUID=\"" + kB + "\"/>")));
        std::string joined;
        for (int i = 0; i < s.model.RecordCount(); ++i) {
            const ComponentRecord* r = s.model.Record(i);
            if (!r || !r->isLink) continue;
            // The ends are kept as table indices, so the view of each is read from its own record.
            // One link adds two letters, first end first, and an unmade link leaves the text
            // empty.
            for (int end : {r->link.firstIndex, r->link.secondIndex})
                joined += s.model.Record(end)->operatorView ? 'o' : 'd';
        }
        EXPECT_EQ(joined, c.joined);
    }
}

TEST_F(Loader, InTheDesignerOperatorOnlyEndsAreNotLinked) {
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true) +
                                   component(kB, kPartProgId, kPartClsid, true) + "</Page>" +
                                   "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + kA +
                                   "\" secondContNum=\"1\" secondCont_hostGUID=\"" + kB + "\"/>")));
    EXPECT_TRUE(links().empty());
}

TEST_F(Loader, ADebugDesignCopySwitchesWatchingOnForBothCopies) {
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, true, "Caption=\"W\"") +
                                   component(kA, kPartProgId, kPartClsid, false, "Caption=\"W\" IsDebug=\"True\"") +
                                   component(kB, kPartProgId, kPartClsid, true, "Caption=\"X\" IsDebug=\"True\"") +
                                   "</Page>")));
    // Operator copies come first, so the order here is A's operator copy, B's operator copy and
    // A's design copy, not the order of the file.
    const auto records = components();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(records[0]->watched);   // A's operator copy, through its twin
    EXPECT_FALSE(records[1]->watched);  // B: IsDebug on an operator copy does nothing
    EXPECT_TRUE(records[2]->watched);
    EXPECT_TRUE(host.watchShown);
    ASSERT_EQ(host.watched.size(), 1u);
    // Table indices, the design copy at 2 and its twin at 0: one entry stands for both copies.
    EXPECT_EQ(host.watched[0], (std::pair<int, int>{2, 0}));
    // The components are told by posted messages, so the queue has to be drained before the
    // journal shows the two calls.
    orv::win::processPostedMessages();
    EXPECT_EQ(host.journalOf("watch ").size(), 2u);
}

// A channel list that counts how often it was read.
class CountingChannels : public ChannelSource {
public:
    int reads = 0;
    bool windowExists() const override { return true; }
    // Counts the call and reports one channel. Reading the list begins by asking for its length,
    // so the number of calls stands for the number of times the list was read.
    int QuanChannel() override { return ++reads, 1; }
    int ChannelId(int) override { return 0x10001; }
    std::string ChannelName(int) override { return "ch"; }
    float Frequency(int) override { return 1000; }
    std::string ChannelUnits(int) override { return "В"; }
    float Reference(int) override { return 1; }
    int ChannelKind(int) override { return 0; }
    int DeviceType(int) override { return 1; }
    int DeviceNumber(int) override { return 1; }
};

TEST_F(Loader, InitializersAreResetAndSubscribersGetTheChannelListTwice) {
    CountingChannels channels;
    // The source must be set before the load, because a subscriber is given the list as soon as it
    // is created.
    model.SetChannelSource(&channels);
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" +
                                   component(kA, kListenerProgId, kListenerClsid, false, "Caption=\"L\"") +
                                   component(kB, kInitializerProgId, kInitClsid, true, "Caption=\"I\"") + "</Page>")));
    // The model holds a pointer to the local object and lives longer than it does, so the pointer
    // is taken back before the test ends.
    model.SetChannelSource(nullptr);
    ASSERT_EQ(model.channelSubscribers.size(), 1u);
    EXPECT_EQ(channels.reads, 2);  // right after its creation, and at the end of the load
    const auto order = host.journal;
    std::vector<std::string> init;
    for (const auto& s : order)
        if (s.find(" I") != std::string::npos && s.rfind("post", 0) != 0) init.push_back(s);
    EXPECT_EQ(init, (std::vector<std::string>{"refresh I", "run I", "run I"}));
}

TEST_F(Loader, CompileParamsAreNotReadOnceAsDialogIsOn) {
    // With the dialog setting already on, the whole CompileParams element is passed over: neither
    // AsDialog nor the width of 640 replaces the host's values. The 11 is simply a value that the
    // file does not contain.
    host.frameSettings.asDialog = true;
    host.frameSettings.compiledWidth = 11;
    ASSERT_TRUE(stage.load(project("<CompileParams AsDialog=\"False\" CX=\"640\"/>")));
    EXPECT_TRUE(host.frameSettings.asDialog);
    EXPECT_EQ(host.frameSettings.compiledWidth, 11);
}

TEST(StartEvent, ANestedPassDoesNotWaitForItself) {
    // Constructed in the set state, so the first Enter() succeeds at once and takes the event.
    StartEvent event(true);
    ASSERT_TRUE(event.Enter());
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Enter());  // the same thread holds it: no deadlock
    // Set() gives the event back, after which the same thread can enter again.
    event.Set();
    EXPECT_TRUE(event.Enter());
    event.Set();
}

#ifdef ORVSUM_DIR
TEST_F(Loader, ARealLogicBlockLoadsWithItsPinsAndLinks) {
    std::string error;
    // Returns the CLSID as text. The ProgID is then looked up in the registry instead of being
    // written here, because the loader refuses a file whose ProgID and CLSID do not belong
    // together.
    const std::string sum = orv::testing::registerComponentLibrary("OrvSum", ORVSUM_DIR, &error);
    ASSERT_FALSE(sum.empty()) << error;
    std::string progId;
    {
        const auto info = orv::com::ClassRegistry().find(*Guid::parse(sum));
        ASSERT_TRUE(info);
        progId = info->progId;
    }
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, progId, sum, true) +
                                   component(kA, progId, sum, false, "Caption=\"S.1\"") +
                                   component(kB, progId, sum, false) + "</Page>" +
                                   "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + kA +
                                   "\" secondContNum=\"1\" secondCont_hostGUID=\"" + kB + "\"/>")));
    const auto records = components();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1]->caption, "S_1");
    ASSERT_NE(records[1]->pin(3), nullptr);
    // Declared by the component itself when the loader asked for its pins; without that the link
    // to pin 3 would be refused.
    EXPECT_TRUE(records[1]->pin(3)->declared);
    ASSERT_EQ(links().size(), 1u);
    EXPECT_TRUE(host.log.empty());
}
#endif

}  // namespace

TEST_F(Loader, ALinkKeepsTheGuidItWasSavedWithWhenNoOtherRecordCarriesIt) {
    const std::string own = "{22222222-0000-4000-8000-000000000001}";
    // From the output (3) of one part to an input (1 or 2) of the other.
    auto link = [](const std::string& ownGuid, const std::string& from, const std::string& to, int input) {
        return "<ConnectionLink ownGUID=\"" + ownGuid + "\" firstContNum=\"3\" firstCont_hostGUID=\"" + from +
               "\" secondContNum=\"" + std::to_string(input) + "\" secondCont_hostGUID=\"" + to + "\"/>\n";
    };
    // The four links join different pairs of pins, so none is dropped as a repetition and what is
    // tested is the GUID alone. The last one has an own GUID that cannot be parsed and still gets
    // a valid one.
    ASSERT_TRUE(stage.load(project("<Page name=\"p\">" + component(kA, kPartProgId, kPartClsid, false) +
                                   component(kB, kPartProgId, kPartClsid, false) + "</Page>" +
                                   link(own, kA, kB, 1) +
                                   link(own, kA, kB, 2) +         // the same GUID again: a fresh one
                                   link(kA, kB, kA, 1) +          // a component's GUID: a fresh one
                                   link("not a guid", kB, kA, 2))));
    const auto made = links();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[0]->guid, *orv::com::Guid::parse(own));
    std::set<orv::com::Guid> seen;
    for (const ComponentRecord* r : made) {
        // insert() reports false in second when the GUID is already in the set, which would mean
        // two links sharing it.
        EXPECT_TRUE(seen.insert(r->guid).second) << "two links share a GUID";
        EXPECT_NE(r->guid, *orv::com::Guid::parse(kA));
        EXPECT_NE(r->guid, *orv::com::Guid::parse(kB));
    }
}
