// Projects a careless engineer or a hostile file author may hand the program:
// blocks wired in loops, a page name of megabytes. Each is opened, run, stopped,
// saved and closed by the program itself.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "host/app/application.h"
#include "host/app/tests/programtest.h"
#include "host/design/designview.h"
#include "host/model/shown.h"
#include "host/pages/childframe.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/run/runcommand.h"

namespace orv::app {
namespace {

namespace cmd = orv::ribbon::cmd;
using testing::readBytes;
using testing::RecordingPrompts;
using testing::writeBytes;

// The library name has neither the lib prefix nor the .so suffix; SetUp adds both to find the
// file, and projectOf uses the bare name to begin the caption. The two identifiers are written
// into the project as they stand.
struct Block {
    const char* library;
    const char* progId;
    const char* clsid;
};
constexpr Block kSum{"OrvSum", "ORV.Sum.1", "{2DFD2774-7098-4D12-A7EE-947F36B2413E}"};
constexpr Block kMultiplication{"OrvMultiplication", "ORV.Multiplication.1", "{FC8EB32A-0B4F-4D38-9DEE-C18BE60B62C9}"};
constexpr Block kSubtraction{"OrvSubtraction", "ORV.Subtraction.1", "{509E0A04-F68B-4A50-9AED-E21FB90933DE}"};
constexpr Block kAnd{"OrvLogicalAnd", "ORV.LogicalAnd.1", "{7254BE4D-C573-42A4-A4FD-217627E3F2B0}"};
constexpr Block kMultiplexer{"OrvMultiplexer", "ORV.Multiplexer.1", "{1C5F9766-AB79-4049-A5EC-9965CAA0539C}"};

// The from and to numbers are indexes into the blocks of the same Loop, and the pins are contact
// numbers. So {0, 3, 1, 1} leads from contact 3 of the first block to contact 1 of the second.
struct Wire {
    int from, fromPin, to, toPin;
};
struct Loop {
    const char* name;
    std::vector<Block> blocks;
    std::vector<Wire> wires;
};

// The number is padded to the twelve digits of the last group, so guidOf(0) ends in 000000000100.
// Adding 100 keeps these clear of the small numbers used for the project GUIDs here. The result is
// 38 characters and fits the buffer with its terminator.
std::string guidOf(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012d}", 100 + n);
    return text;
}

// Builds the project text by hand, blocks first and links after the page. The page name goes in
// unescaped, so it must hold no character that XML reserves.
std::string projectOf(const Loop& loop, const std::string& page = "Кольцо") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"" +
                      std::to_string(loop.blocks.size()) + "\" ConnLinkCount=\"" + std::to_string(loop.wires.size()) +
                      "\">\n  <CompileParams AsDialog=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\" "
                      "ProjectGUID=\"{00000000-0000-0000-0000-000000000031}\"/>\n"
                      "  <Page name=\"" + page + "\" StartVisibility=\"True\">\n";
    for (std::size_t i = 0; i < loop.blocks.size(); ++i) {
        const Block& b = loop.blocks[i];
        const std::string caption = std::string(b.library) + "_" + std::to_string(i);
        xml += "    <Component GUID=\"" + guidOf(int(i)) + "\" ProgID=\"" + b.progId + "\" CLSID=\"" + b.clsid +
               "\" IsOperatorView=\"False\" Caption=\"" + caption + "\" m_sHelpString=\"" + caption +
               "\" Width=\"62\" height=\"68\" Left=\"" + std::to_string(40 + 120 * i) + "\" Top=\"60\" />\n";
    }
    xml += "  </Page>\n";
    // Links are numbered from 500, so the first link's GUID ends in 600 and the first block's in
    // 100; they stay apart while a loop has fewer than 500 blocks. The ends refer to blocks by the
    // GUID made from their index.
    for (std::size_t i = 0; i < loop.wires.size(); ++i) {
        const Wire& w = loop.wires[i];
        xml += "  <ConnectionLink ownGUID=\"" + guidOf(500 + int(i)) + "\" firstContNum=\"" + std::to_string(w.fromPin) +
               "\" firstCont_hostGUID=\"" + guidOf(w.from) + "\" secondContNum=\"" + std::to_string(w.toPin) +
               "\" secondCont_hostGUID=\"" + guidOf(w.to) + "\" linkColor=\"16744448\" isVertical=\"False\" />\n";
    }
    return xml + "</Project>\n";
}

class HostileProjects : public testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so no test goes on
        // without its component libraries.
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "a build without the component libraries";
        const char* dir = std::getenv("CORVANE_COMPONENT_DIR");
        ASSERT_NE(dir, nullptr);
        for (const Block& b : {kSum, kMultiplication, kSubtraction, kAnd, kMultiplexer})
            testing::registerLibrary((std::filesystem::path(dir) / ("lib" + std::string(b.library) + ".so")).c_str());
    }
    // The caller writes the file first. The number of pages is not checked here, because the tests
    // open projects of different sizes.
    std::unique_ptr<CCorvane2App> open(CCommon& m, const std::filesystem::path& file) {
        auto app = std::make_unique<CCorvane2App>(m, prompts, designer(), std::vector<std::string>{file.string()});
        EXPECT_TRUE(app->DetectStartMode());
        EXPECT_TRUE(app->InitInstance());
        orv::win::processPostedMessages();
        return app;
    }
    RecordingPrompts prompts;
};

TEST_F(HostileProjects, LoopsOfBlocksOpenRunStopSaveAndClose) {
    // In these wires the arithmetic and gate blocks give their value at contact 3 and take values
    // at 1 and 2, while the multiplexer gives at 2 and takes at 1 and 3. In the ring of three, the
    // subtraction's result goes back both to the sum and to the multiplication's second input.
    const std::vector<Loop> loops = {
        {"a sum feeding itself", {kSum}, {{0, 3, 0, 1}, {0, 3, 0, 2}}},
        {"a ring of two sums", {kSum, kSum}, {{0, 3, 1, 1}, {1, 3, 0, 1}}},
        {"a ring of three blocks",
         {kSum, kMultiplication, kSubtraction},
         {{0, 3, 1, 1}, {1, 3, 2, 1}, {2, 3, 0, 1}, {2, 3, 1, 2}}},
        {"a ring through a gate", {kSum, kAnd}, {{0, 3, 1, 1}, {0, 3, 1, 2}, {1, 3, 0, 1}}},
        {"a ring through a multiplexer", {kMultiplexer, kSum}, {{0, 2, 1, 1}, {1, 3, 0, 3}, {1, 3, 0, 1}}},
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.name);
        const auto file = root() / "Ring.cvp";
        writeBytes(file, projectOf(loop));
        // This hides the fixture's model, so each loop starts with an empty one. The file name can
        // be reused because the program of the previous loop has already exited.
        CCommon model;
        auto app = open(model, file);
        CCorvaneFrame* frame = app->frame();
        ASSERT_TRUE(frame);
        // Counts the block records that have a live control and leaves out the links. A block
        // whose component could not be created makes the count fall short, so a loop cannot pass
        // merely because its blocks are absent.
        int live = 0;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (const ComponentRecord* r = model.Record(i); r && !r->isLink && r->control) ++live;
        EXPECT_EQ(live, int(loop.blocks.size()));

        frame->runCommand().OnRunStop();
        EXPECT_TRUE(model.running);
        // The same command starts and stops the run. In between, the event loop turns for two
        // seconds so values can go round the ring; endless recursion or a blocked loop would keep
        // the test from reaching the stop.
        QTest::qWait(2000);
        frame->runCommand().OnRunStop();
        EXPECT_FALSE(model.running);

        // Nothing was edited, and Save is offered only for a modified project, so the flag is set
        // by hand.
        model.modified = true;
        EXPECT_TRUE(frame->commands().table().Execute(cmd::kSave));
        const std::string saved = readBytes(file);
        EXPECT_NE(saved.find(loop.blocks.back().progId), std::string::npos);
        EXPECT_NE(saved.find("ConnectionLink"), std::string::npos);
        app->ExitInstance();
    }
}

// A chain of sums saved as every project is: each with its design copy and
// its operator copy, every copy linked with both copies of the next.
std::string twinChainOf(int pairs) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"" +
                      std::to_string(2 * pairs) + "\" ConnLinkCount=\"" + std::to_string(pairs - 1) +
                      "\">\n  <CompileParams AsDialog=\"False\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"False\" "
                      "ProjectGUID=\"{00000000-0000-0000-0000-000000000032}\"/>\n"
                      "  <Page name=\"Цепочка\" StartVisibility=\"True\">\n";
    // Both copies of a pair carry the same GUID and caption and differ only in IsOperatorView. A
    // link names its ends by GUID, so one link element stands for the connections between all
    // copies of two neighbours.
    for (int i = 0; i < pairs; ++i)
        for (const char* operatorView : {"True", "False"}) {
            const std::string caption = "Сложение_" + std::to_string(i);
            // The blocks are laid out twelve to a row: number 13 falls in the second column of the
            // second row, at Left 120 and Top 140.
            xml += "    <Component GUID=\"" + guidOf(i) + "\" ProgID=\"" + kSum.progId + "\" CLSID=\"" + kSum.clsid +
                   "\" IsOperatorView=\"" + operatorView + "\" Caption=\"" + caption + "\" m_sHelpString=\"" + caption +
                   "\" Width=\"62\" height=\"68\" Left=\"" + std::to_string(40 + 80 * (i % 12)) + "\" Top=\"" +
                   std::to_string(60 + 80 * (i / 12)) + "\" />\n";
        }
    xml += "  </Page>\n";
    // A chain of n pairs has n - 1 links, so 40 pairs give 39, as the header's count says.
    // Numbering from 100000 keeps the link GUIDs away from those of the blocks.
    for (int i = 0; i + 1 < pairs; ++i)
        xml += "  <ConnectionLink ownGUID=\"" + guidOf(100000 + i) + "\" firstContNum=\"3\" firstCont_hostGUID=\"" +
               guidOf(i) + "\" secondContNum=\"1\" secondCont_hostGUID=\"" + guidOf(i + 1) +
               "\" linkColor=\"16744448\" isVertical=\"False\" />\n";
    return xml + "</Project>\n";
}

// Without the twins' echoes dropped, each pair would get twice what the pair
// before it got: a value along a chain of 40 pairs would make 2^40 hops. Each
// copy gets it once, so nothing is dropped for making too many hops, and the
// end of the chain holds the sum.
TEST_F(HostileProjects, AChainOfTwinCopiesDeliversEachValueOnceToEachCopy) {
    const int pairs = 40;
    const auto file = root() / "Chain.cvp";
    writeBytes(file, twinChainOf(pairs));
    auto app = open(model, file);
    ASSERT_TRUE(app->frame());
    // Collected afresh on each call, so no pointer is kept across the start or the stop. The
    // records own the controls; these plain pointers are good only while the project stays open.
    const auto sums = [&] {
        std::vector<COrvBasicOle*> out;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (const ComponentRecord* r = model.Record(i); r && !r->isLink && r->control)
                if (auto* c = dynamic_cast<COrvBasicOle*>(r->control.get())) out.push_back(c);
        return out;
    };
    ASSERT_EQ(sums().size(), std::size_t(2 * pairs));
    const auto dropped = [&] {
        std::uint64_t n = 0;
        for (COrvBasicOle* c : sums()) n += c->droppedValues();
        return n;
    };
    // Checked before the run as well, so that values dropped while opening are not mistaken for
    // values dropped while running.
    EXPECT_EQ(dropped(), 0u);
    app->frame()->runCommand().OnRunStop();
    ASSERT_TRUE(model.running);
    orv::win::processPostedMessages();
    app->frame()->runCommand().OnRunStop();
    EXPECT_EQ(dropped(), 0u);
    // Every copy took in what the sum before it gave: both copies of a sum
    // hold the same first operand, one more (its second operand) than the
    // sum before it, from the third sum to the last.
    std::map<int, std::vector<float>> firsts;
    for (COrvBasicOle* c : sums()) {
        orv::com::Variant first;
        ASSERT_GE(c->getProperty(c->idOfName("First"), first), 0);
        // The number after the last underscore of the caption is the place in the chain, so both
        // copies of Сложение_7 put their value under 7. A value that does not convert to a number
        // is stored as -1.
        firsts[std::stoi(c->Caption.substr(c->Caption.rfind('_') + 1))].push_back(first.to<float>().value_or(-1));
    }
    ASSERT_EQ(firsts.size(), std::size_t(pairs));
    // If the sum at index 1 holds v, index 2 must hold v + 1 and index 39 must hold v + 38. The
    // size is asserted first because the next line reads both copies.
    for (int i = 2; i < pairs; ++i) {
        ASSERT_EQ(firsts[i].size(), 2u) << i;
        EXPECT_EQ(firsts[i][0], firsts[i][1]) << i;
        EXPECT_EQ(firsts[i][0], firsts[i - 1][0] + 1) << i;
    }
    app->ExitInstance();
}

TEST_F(HostileProjects, AMegabytesLongPageNameIsShownCutAndSavedWhole) {
    // The shift gives 20,971,520 letters after a Cyrillic beginning, so the name also has
    // characters of more than one byte.
    const std::string name = "Страница" + std::string(20 << 20, 'x');
    const auto file = root() / "LongName.cvp";
    // One block on the page, or there is nothing to save.
    writeBytes(file, projectOf({"one sum", {kSum}, {}}, name));
    auto app = open(model, file);
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, name);
    auto* page = orv::pages::PageFrame(model, 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->windowTitle().toStdString(), orv::model::ShownText(name));
    // The one extra character is the mark that shows the cut. Only the title is shortened; the
    // model keeps the full name, and that is what the save writes.
    EXPECT_LE(page->windowTitle().size(), qsizetype(orv::model::kShownLength + 1));

    model.modified = true;
    EXPECT_TRUE(app->frame()->commands().table().Execute(cmd::kSave));
    EXPECT_NE(readBytes(file).find(name), std::string::npos) << "the whole name is saved";
    app->ExitInstance();
}

// Pages behind other pages' tabs cost no renderer until their tab is chosen.
TEST_F(HostileProjects, OnlyThePageInFrontMakesItsRenderer) {
    std::string pages;
    for (int i = 0; i < 40; ++i) pages += "  <Page name=\"Страница " + std::to_string(i) + "\" StartVisibility=\"True\"/>\n";
    std::string xml = testing::project("{00000000-0000-0000-0000-000000000034}", "Первая");
    // The forty pages go in just before the closing tag, after the page the project already has,
    // which therefore stays at index 0 and brings the total to 41.
    xml.insert(xml.find("</Project>"), pages);
    const auto file = root() / "Pages.cvp";
    writeBytes(file, xml);
    auto app = open(model, file);
    ASSERT_EQ(model.pages.size(), 41u);
    auto designOf = [&](int i) {
        auto* page = orv::pages::PageFrame(model, i);
        return page ? dynamic_cast<orv::design::CCorvane2View*>(page->designView()) : nullptr;
    };
    // Renderers are looked for only after the event loop has had time to show and paint the
    // windows; counted at once, even the page in front might not have one yet.
    QTest::qWait(200);
    auto* area = orv::pages::PageFrame(model, 0)->mdiArea();
    ASSERT_TRUE(area);
    int withRenderer = 0, front = -1;
    for (int i = 0; i < 41; ++i) {
        ASSERT_TRUE(designOf(i));
        if (designOf(i)->hasRenderer()) ++withRenderer;
        if (area->currentSubWindow() == orv::pages::PageFrame(model, i)) front = i;
    }
    ASSERT_GE(front, 0);
    EXPECT_TRUE(designOf(front)->hasRenderer()) << "the page in front draws";
    EXPECT_EQ(withRenderer, 1) << "pages behind other tabs wait";

    // Picks a page that is surely not in front: 3, or 4 when 3 is. As only the front page had a
    // renderer, one found on this page afterwards comes from choosing its tab.
    const int other = front == 3 ? 4 : 3;
    area->setActiveSubWindow(orv::pages::PageFrame(model, other));
    QTest::qWait(100);
    EXPECT_TRUE(designOf(other)->hasRenderer()) << "a chosen tab's page draws";
    app->ExitInstance();
}

TEST(ShownText, CutsWholeCharactersAndMarksTheCut) {
    using orv::model::ShownText;
    EXPECT_EQ(ShownText("Стенд"), "Стенд");
    // The limit counts characters and not bytes: these five letters take ten bytes in UTF-8 and
    // still fit a limit of five, so no mark is added.
    EXPECT_EQ(ShownText("Стенд", 5), "Стенд");
    // The mark comes on top of the limit, so a limit of three gives four characters.
    EXPECT_EQ(ShownText("Стенд", 3), "Сте\u2026");
    EXPECT_EQ(ShownText("", 0), "");
    // Without a limit given, 255 characters are kept. The ellipsis takes three bytes in UTF-8, so
    // 300 letters come out as 258 bytes.
    EXPECT_EQ(ShownText(std::string(300, 'a')).size(), 255u + std::string("\u2026").size());
}

}  // namespace
}  // namespace orv::app
