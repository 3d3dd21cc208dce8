// Links: every pairing of the two ends' copies learns of the link, a second
// identical link is refused, and the link takes the colour of its types.

#include <gtest/gtest.h>

#include <set>

#include "modeltest.h"

using namespace orv::proto;
using namespace modeltest;

namespace {

// Two relays, a and b, each dropped as a design copy and an operator copy, so every test starts
// with four records. Pin 1 of a relay is its input and pin 2 its output.
class LinkTest : public ::testing::Test {
protected:
    LinkTest() {
        model.SetComponentClasses(&classes);
        // The parts must be registered and both palette flags set before the drops, since
        // DropComponent takes the class and the wanted copies from these model fields.
        model.currentClsid = addPart(classes, {"Test.Relay.1", inputsAndOutputs(1, 1)});
        model.paletteInOperate = model.paletteInDesign = true;
        a = model.DropComponent(&design, &oper, true, 100, 100, 0, 0);
        b = model.DropComponent(&design, &oper, true, 300, 100, 0, 0);
    }
    // Draws a link as the page does. The end types are handed over through model fields, so they
    // are set first; BeginLink then opens a pending link and CreateLink completes or refuses it.
    bool link(int from, int fromPin, int to, int toPin, int firstType = OUT_SIGNAL, int secondType = IN_SIGNAL) {
        model.firstEndPinType = firstType;
        model.secondEndPinType = secondType;
        model.BeginLink(from, fromPin);
        return model.CreateLink(from, to, toPin);
    }
    // The windows one copy is connected to. Being a set, it merges several links to the same peer;
    // tests that need the number of connections read m_links itself.
    std::set<orv::win::HWND> peersOf(int index) {
        std::set<orv::win::HWND> peers;
        for (const auto& l : part(model.components[std::size_t(index)])->m_links) peers.insert(l.peerWindow);
        return peers;
    }
    orv::win::HWND win(int index) { return model.components[std::size_t(index)].window(); }

    CCommon model;
    TestClasses classes;
    ModelView design{model, true};
    ModelView oper{model, false};
    CCommon::Drop a, b;
};

// One link between two components with two copies each makes four connections, so each copy must
// list both windows of the other component.
TEST_F(LinkTest, EveryPairingOfCopiesIsConnected) {
    ASSERT_TRUE(link(a.designIndex, 2, b.designIndex, 1));
    const std::set<orv::win::HWND> bCopies{win(b.designIndex), win(b.operatorIndex)};
    const std::set<orv::win::HWND> aCopies{win(a.designIndex), win(a.operatorIndex)};
    EXPECT_EQ(peersOf(a.designIndex), bCopies);
    EXPECT_EQ(peersOf(a.operatorIndex), bCopies);
    EXPECT_EQ(peersOf(b.designIndex), aCopies);
    EXPECT_EQ(peersOf(b.operatorIndex), aCopies);

    // After a successful CreateLink, currentLink still names the finished link's record.
    const int index = model.currentLink;
    const ComponentRecord& r = model.components[std::size_t(index)];
    EXPECT_TRUE(r.isLink);
    EXPECT_EQ(r.progId, "ORV.OrvConnLink.1");
    EXPECT_EQ(r.sortIndex, index);
    EXPECT_FALSE(r.control);
    const LinkDescriptor& d = r.link;
    EXPECT_FALSE(d.pending);
    EXPECT_TRUE(d.samePage);
    // The descriptor names the design copies alone, although the operator copies were connected as
    // well.
    EXPECT_EQ(d.firstIndex, a.designIndex);
    EXPECT_EQ(d.secondIndex, b.designIndex);
    EXPECT_EQ(d.firstPin, 2);
    EXPECT_EQ(d.secondPin, 1);
    EXPECT_EQ(d.firstDirection, PIN_OUTPUT);
    EXPECT_EQ(d.secondDirection, PIN_INPUT);
    EXPECT_EQ(orv::win::HWND(d.firstWindow), win(a.designIndex));
    EXPECT_EQ(orv::win::HWND(d.secondWindow), win(b.designIndex));
    EXPECT_EQ(d.firstHostGuid, model.components[std::size_t(a.designIndex)].guid);
    EXPECT_EQ(d.secondHostGuid, model.components[std::size_t(b.designIndex)].guid);
    EXPECT_TRUE(model.components[std::size_t(a.designIndex)].pin(2)->connected);
    EXPECT_TRUE(model.components[std::size_t(b.designIndex)].pin(1)->connected);
    EXPECT_TRUE(model.components[std::size_t(a.designIndex)].hasLinks);
    EXPECT_FALSE(model.linking);
}

TEST_F(LinkTest, TheSameLinkIsMadeOnce) {
    ASSERT_TRUE(link(a.designIndex, 2, b.designIndex, 1));
    const int count = model.RecordCount();
    EXPECT_FALSE(link(a.designIndex, 2, b.designIndex, 1));
    EXPECT_FALSE(link(b.designIndex, 1, a.designIndex, 2));  // drawn the other way
    // A refused link must leave no extra row behind, and currentLink goes back to kNoIndex.
    EXPECT_EQ(model.RecordCount(), count);
    EXPECT_EQ(model.currentLink, kNoIndex);
    // Two entries are the design and operator copies of a, from the one accepted link; a repeat
    // that got through would add to them.
    EXPECT_EQ(part(model.components[std::size_t(b.designIndex)])->m_links.size(), 2u);
    // Another pin of the same two components is a new link.
    EXPECT_TRUE(link(b.designIndex, 2, a.designIndex, 1));
}

// Starting from no record adds nothing, so the count stays at the four dropped copies.
TEST_F(LinkTest, NoRecordMeansNoLink) {
    model.BeginLink(kNoIndex, 1);
    EXPECT_FALSE(model.linking);
    EXPECT_EQ(model.RecordCount(), 4);
    model.BeginLink(a.designIndex, 2);
    EXPECT_FALSE(model.CreateLink(a.designIndex, kNoIndex, 1));
    EXPECT_FALSE(model.CreateLink(a.designIndex, 999, 1));
    // A bad target, be it kNoIndex or an index past the list, fails the call but keeps the started
    // link pending.
    EXPECT_TRUE(model.components[std::size_t(model.currentLink)].link.pending);
}

// Checks colour and orientation by end types alone, without connecting components. An end that
// takes all types yields to the specific type at the other end, whichever end comes first: OUT_ALL
// with IN_MANAGE gives the colour and vertical line of a manage link. Two such ends have a colour
// of their own.
TEST_F(LinkTest, LinkColourFollowsTheEndTypes) {
    struct Case {
        int first, second;
        COLORREF color;
        bool vertical;
    };
    const Case cases[] = {
        {OUT_SIGNAL, IN_SIGNAL, 0x008000, false}, {OUT_BOOL, IN_CONTROLS, 0x000080, false},
        {OUT_ALL, IN_STRING, 0x000000, false},    {IN_ALL, OUT_PARRAY, 0xFF6A6A, false},
        {OUT_ALL, IN_ALL, 0x00DC00, false},       {OUT_DOUBLE, IN_DOUBLE, 0x00A600, false},
        {OUT_MANAGE, IN_MANAGE, 0x098AFF, true},  {OUT_ALL, IN_MANAGE, 0x098AFF, true},
        {16, 15, 0xFF8000, false},
    };
    for (const Case& c : cases) {
        model.firstEndPinType = c.first;
        model.secondEndPinType = c.second;
        // Each case gets a fresh record, which becomes currentLink, the one ApplyLinkTypeColor
        // works on.
        model.AddLinkRecord(&design);
        model.ApplyLinkTypeColor();
        const ComponentRecord& r = model.components[std::size_t(model.currentLink)];
        EXPECT_EQ(r.color, c.color) << c.first << ", " << c.second;
        EXPECT_EQ(r.verticalLink, c.vertical) << c.first << ", " << c.second;
    }
}

}  // namespace

namespace {

// Two links run in opposite directions between the same components, so removing one by component
// instead of by pin would also break the other.
TEST_F(LinkTest, RemovingALinkFreesEveryCopyAndLeavesTheOthers) {
    ASSERT_TRUE(link(a.designIndex, 2, b.designIndex, 1));
    const int first = model.currentLink;
    ASSERT_TRUE(link(b.designIndex, 2, a.designIndex, 1));
    const int second = model.currentLink;

    model.RemoveRecord(first);
    // Runs the messages posted during the removal before the controls' own link lists are read.
    orv::win::processPostedMessages();
    EXPECT_FALSE(model.IsLiveIndex(first));
    EXPECT_TRUE(model.IsLiveIndex(second));
    // The operator copies no longer feed each other along the removed link.
    for (int index : {a.designIndex, a.operatorIndex}) {
        // Pin 2 of a carried the removed link. Each copy of a had four entries, two per link, and
        // keeps the two on pin 1.
        for (const auto& l : part(model.components[std::size_t(index)])->m_links) EXPECT_NE(l.ownPinId, 2) << index;
        EXPECT_EQ(part(model.components[std::size_t(index)])->m_links.size(), 2u) << index;
    }
    EXPECT_FALSE(model.components[std::size_t(a.designIndex)].pin(2)->connected);
    EXPECT_TRUE(model.components[std::size_t(a.designIndex)].pin(1)->connected);
    // The surviving link's index and ends stay valid because a removed row keeps its place.
    const LinkDescriptor& d = model.components[std::size_t(second)].link;
    EXPECT_EQ(d.firstIndex, b.designIndex);
    EXPECT_EQ(d.secondIndex, a.designIndex);
}

}  // namespace
