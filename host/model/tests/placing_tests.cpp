// Placing components from the palette: which copies a drop gives, twins with
// one GUID and cross-set SecondIdent, twin and ident lookups, and removal
// that leaves every other record where it was.

#include <gtest/gtest.h>

#include "modeltest.h"

using namespace orv::proto;
using namespace modeltest;
using orv::com::Variant;

namespace {

class PlacingTest : public ::testing::Test {
protected:
    PlacingTest() {
        model.SetComponentClasses(&classes);
        model.SetPromptService(&prompts);
        relay = addPart(classes, {"Test.Relay.1", inputsAndOutputs(1, 1)});
        gauge = addPart(classes, {"Test.Gauge.1", inputsAndOutputs(3, 0)});
    }
    void palette(const orv::com::Guid& clsid, bool inOperate, bool inDesign) {
        model.currentClsid = clsid;
        model.paletteInOperate = inOperate;
        model.paletteInDesign = inDesign;
    }
    CCommon::Drop drop(bool onDesign, int x = 200, int y = 150) {
        return model.DropComponent(&design, &oper, onDesign, x, y, 0, 0);
    }
    std::int32_t secondIdentOf(int index) {
        Variant v;
        model.components[std::size_t(index)].control->getProperty(DISPID_SecondIdent, v);
        return v.to<std::int32_t>().value_or(-1);
    }

    CCommon model;
    TestClasses classes;
    RecordingPrompts prompts;
    ModelView design{model, true};
    ModelView oper{model, false};
    orv::com::Guid relay, gauge;
};

TEST_F(PlacingTest, DropTable) {
    struct Case {
        bool inOperate, inDesign, onDesign;
        bool operatorCopy, designCopy;
    };
    const Case cases[] = {
        {true, true, true, true, true},     {true, true, false, true, true},
        {false, true, true, false, true},   {false, true, false, false, false},
        {true, false, true, false, false},  {true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "operate " << c.inOperate << " design " << c.inDesign << " on design "
                                          << c.onDesign);
        model.RemoveAllRecords();
        palette(relay, c.inOperate, c.inDesign);
        const auto d = drop(c.onDesign);
        EXPECT_EQ(d.operatorIndex >= 0, c.operatorCopy);
        EXPECT_EQ(d.designIndex >= 0, c.designCopy);
        EXPECT_EQ(model.LiveCount(), int(c.operatorCopy) + int(c.designCopy));
        if (c.operatorCopy && c.designCopy) {
            // Operator first, one GUID, each knows the other's window.
            EXPECT_EQ(d.operatorIndex, 0);
            EXPECT_EQ(d.designIndex, 1);
            const auto& op = model.components[0];
            const auto& de = model.components[1];
            EXPECT_TRUE(op.operatorView);
            EXPECT_FALSE(de.operatorView);
            EXPECT_EQ(op.guid, de.guid);
            EXPECT_EQ(op.progId, "Test.Relay.1");
            EXPECT_EQ(secondIdentOf(0), std::int32_t(de.window()));
            EXPECT_EQ(secondIdentOf(1), std::int32_t(op.window()));
            EXPECT_EQ(op.twin, de.control.get());
            EXPECT_EQ(de.twin, op.control.get());
            EXPECT_EQ(model.FindTwinIndex(0), 1);
            EXPECT_EQ(model.FindTwinIndex(1), 0);
        } else if (c.designCopy) {
            EXPECT_EQ(secondIdentOf(d.designIndex), 0);
            EXPECT_EQ(model.FindTwinIndex(d.designIndex), -1);
        }
    }
}

TEST_F(PlacingTest, CopiesLandWhereTheyShould) {
    palette(relay, true, true);
    design.sx = 40;
    design.sy = 30;
    const auto d = model.DropComponent(&design, &oper, true, 200, 150, 40, 30);
    const ComponentRecord& op = model.components[std::size_t(d.operatorIndex)];
    const ComponentRecord& de = model.components[std::size_t(d.designIndex)];

    // Operator copy at (0, 25) with the component's own size, in the operator view.
    EXPECT_EQ(op.control->rect(), (orv::win::Rect{0, 25, 100, 85}));
    EXPECT_EQ(op.rect, (ModelRect{0, 25, 100, 85}));
    EXPECT_EQ(op.backColor, oper.back);
    EXPECT_EQ(orv::win::GetDlgCtrlID(op.window()), 34000 + d.operatorIndex);
    EXPECT_EQ(op.control->parent(), oper.window());
    EXPECT_EQ(oper.controls, std::vector<orv::win::HWND>{op.window()});
    EXPECT_FALSE(op.control->GetEnabled());

    // Design copy at the drop point on the canvas (scroll added, axis up), sized from its pins.
    EXPECT_EQ(de.rect, (ModelRect{240, -180, 302, -128}));
    EXPECT_EQ(de.startRect, de.rect);
    EXPECT_EQ(orv::win::GetDlgCtrlID(de.window()), 34000 + d.designIndex);
    EXPECT_EQ(de.uniqueIdent, std::int32_t(de.window()));
    EXPECT_EQ(de.caption.rfind("Test.Relay.1", 0), 0u) << de.caption;  // the caption as the component gave it
    ASSERT_NE(de.pin(2), nullptr);
    EXPECT_TRUE(de.pin(1)->declared);
    EXPECT_EQ(de.pin(2)->direction, PIN_OUTPUT);
    EXPECT_TRUE(model.modified);

    // The operator copy declares no pins to the host.
    EXPECT_EQ(op.pin(1), nullptr);
}

// A page update after the drop gives the operator copy its own size back,
// not none: the size it then reports with its next move is its own.
TEST_F(PlacingTest, AnUpdateAfterTheDropKeepsTheOperatorCopysSize) {
    palette(relay, true, true);
    const auto d = model.DropComponent(&design, &oper, true, 200, 150, 0, 0);
    ComponentRecord& op = model.components[std::size_t(d.operatorIndex)];
    EXPECT_EQ(op.storedWidth, 100);
    EXPECT_EQ(op.storedHeight, 60);
    model.UpdateComponentControl(d.operatorIndex, &oper, kNoBackColor);
    for (const auto& [id, expected] : {std::pair{DISPID_CompWidth, 100}, std::pair{DISPID_Width, 100},
                                       std::pair{DISPID_CompHeight, 60}, std::pair{DISPID_Height, 60}}) {
        Variant v;
        op.control->getProperty(id, v);
        EXPECT_EQ(v.to<std::int32_t>().value_or(-1), expected) << id;
    }
}

TEST_F(PlacingTest, UnknownClassIsNotPlacedAndFailedCreationKeepsItsRow) {
    palette(orv::com::Guid::create(), true, true);
    drop(true);
    EXPECT_EQ(model.RecordCount(), 0);

    palette(relay, false, true);
    classes.failCreation = true;
    const auto d = drop(true);
    ASSERT_EQ(d.designIndex, 0);
    EXPECT_FALSE(model.components[0].control);
    EXPECT_EQ(model.FindTwinIndex(0), -1);
    EXPECT_EQ(model.FindComponentByIdent(0), kNoIndex);
}

TEST_F(PlacingTest, DesignCopyTakesNoTwinFromAnUnrelatedRecord) {
    // The newest record is a gauge's operator copy; a relay's design copy must
    // not share its GUID or learn its window.
    palette(gauge, true, false);
    const int gaugeOp = drop(false).operatorIndex;
    palette(relay, true, true);
    const int relayDesign = model.AddComponent(&design, 10, 10, true, 0, 0);
    ASSERT_GE(relayDesign, 0);
    EXPECT_NE(model.components[std::size_t(relayDesign)].guid, model.components[std::size_t(gaugeOp)].guid);
    EXPECT_EQ(secondIdentOf(relayDesign), 0);
    EXPECT_EQ(secondIdentOf(gaugeOp), 0);
}

TEST_F(PlacingTest, TwinLookupTakesTheHighestMatch) {
    const auto guid = orv::com::Guid::create();
    const int a = model.CreateComponentFromFile(&oper, true, "Test.Relay.1", guid, relay);
    const int b = model.CreateComponentFromFile(&design, false, "Test.Relay.1", guid, relay);
    const int c = model.CreateComponentFromFile(&design, false, "Test.Relay.1", guid, relay);
    const int other = model.CreateComponentFromFile(&design, false, "Test.Gauge.1", guid, gauge);
    EXPECT_EQ(model.FindTwinIndex(a), c);
    EXPECT_EQ(model.FindTwinIndex(c), b);
    EXPECT_EQ(model.FindTwinIndex(other), -1);  // same GUID, other ProgID
    // The loader's records go to the view's list only as operator copies.
    EXPECT_EQ(oper.controls.size(), 1u);
    EXPECT_TRUE(design.controls.empty());
    EXPECT_TRUE(model.components[std::size_t(a)].operatorView);
    EXPECT_FALSE(model.components[std::size_t(b)].operatorView);
    // A record without a window has no twin.
    model.components[std::size_t(c)].control->Close();
    EXPECT_EQ(model.FindTwinIndex(c), -1);
    EXPECT_EQ(model.FindTwinIndex(a), b);
}

TEST_F(PlacingTest, IdentLookupFindsTheFirstRecordWithAControl) {
    palette(relay, false, true);
    const int a = drop(true).designIndex;
    const int b = drop(true).designIndex;
    const std::int32_t identB = model.components[std::size_t(b)].uniqueIdent;
    EXPECT_EQ(model.FindComponentByIdent(identB), b);
    EXPECT_EQ(model.FindComponentByIdent(model.components[std::size_t(a)].uniqueIdent), a);
    EXPECT_EQ(model.FindComponentByIdent(12345), kNoIndex);
    // Two records with one ident: the lower index wins, even after the other was found last.
    model.SetUniqueIdent(a, identB);
    EXPECT_EQ(model.FindComponentByIdent(identB), a);
    model.RemoveRecord(a);
    EXPECT_EQ(model.FindComponentByIdent(identB), b);
}

TEST_F(PlacingTest, GroupBoxIsARecordWithoutControl) {
    const int g = model.AddGroupBox(&design, 300, 200);
    const ComponentRecord& r = model.components[std::size_t(g)];
    EXPECT_EQ(r.progId, "GroupBox");
    EXPECT_EQ(r.caption, "Компонентформирование");
    EXPECT_EQ(r.rect, (ModelRect{200, 150, 400, 250}));
    EXPECT_EQ(r.backColor, 3988700u);
    EXPECT_FALSE(r.control);
    EXPECT_FALSE(r.operatorView);
    EXPECT_EQ(model.FindTwinIndex(g), -1);
}

TEST_F(PlacingTest, RemovingARecordMovesNoOtherRecord) {
    palette(relay, true, true);
    std::vector<CCommon::Drop> drops;
    for (int i = 0; i < 3; ++i) drops.push_back(drop(true, 100 + 100 * i, 100));
    // Link the design copies 0 -> 1 and 1 -> 2.
    auto link = [&](int from, int to) {
        model.firstEndPinType = OUT_SIGNAL;
        model.secondEndPinType = IN_SIGNAL;
        model.BeginLink(drops[std::size_t(from)].designIndex, 2);
        return model.CreateLink(drops[std::size_t(from)].designIndex, drops[std::size_t(to)].designIndex, 1);
    };
    ASSERT_TRUE(link(0, 1));
    ASSERT_TRUE(link(1, 2));
    const int link12 = model.RecordCount() - 1;
    model.selection = {drops[2].designIndex, drops[1].designIndex};

    struct Snapshot {
        orv::win::HWND window;
        int controlId;
        LinkDescriptor link;
        orv::com::Guid guid;
    };
    auto snapshot = [&](int i) {
        const ComponentRecord& r = model.components[std::size_t(i)];
        return Snapshot{r.window(), orv::win::GetDlgCtrlID(r.window()), r.link, r.guid};
    };
    std::vector<Snapshot> before;
    for (int i = 0; i < model.RecordCount(); ++i) before.push_back(snapshot(i));
    const int count = model.RecordCount();

    // Remove the first component's design copy: its link (0 -> 1) goes with it.
    const int removed = drops[0].designIndex;
    const orv::win::HWND removedWindow = model.components[std::size_t(removed)].window();
    model.RemoveRecord(removed);
    orv::win::processPostedMessages();

    EXPECT_EQ(model.RecordCount(), count);
    EXPECT_FALSE(model.IsLiveIndex(removed));
    EXPECT_FALSE(orv::win::IsWindow(removedWindow));
    EXPECT_FALSE(model.IsLiveIndex(link12 - 1));  // the link 0 -> 1
    EXPECT_EQ(model.LiveCount(), count - 2);
    for (int i = 0; i < count; ++i) {
        if (!model.IsLiveIndex(i)) continue;
        const Snapshot now = snapshot(i);
        EXPECT_EQ(now.window, before[std::size_t(i)].window) << i;
        EXPECT_EQ(now.controlId, before[std::size_t(i)].controlId) << i;
        EXPECT_EQ(now.guid, before[std::size_t(i)].guid) << i;
        EXPECT_EQ(now.link.firstIndex, before[std::size_t(i)].link.firstIndex) << i;
        EXPECT_EQ(now.link.secondIndex, before[std::size_t(i)].link.secondIndex) << i;
        if (now.controlId) {
            EXPECT_EQ(now.controlId, 34000 + i);
        }
    }
    // The survivors still find each other by their indices.
    const LinkDescriptor& d = model.components[std::size_t(link12)].link;
    EXPECT_EQ(model.components[std::size_t(d.firstIndex)].window(), orv::win::HWND(d.firstWindow));
    EXPECT_EQ(model.components[std::size_t(d.secondIndex)].window(), orv::win::HWND(d.secondWindow));
    EXPECT_EQ(model.FindTwinIndex(drops[0].operatorIndex), -1);
    EXPECT_EQ(model.components[std::size_t(drops[0].operatorIndex)].twin, nullptr);
    EXPECT_EQ(model.FindTwinIndex(drops[2].designIndex), drops[2].operatorIndex);
    EXPECT_EQ(model.FindComponentByIdent(model.components[std::size_t(drops[2].designIndex)].uniqueIdent),
              drops[2].designIndex);
    EXPECT_EQ(model.selection, (std::vector<std::int32_t>{drops[2].designIndex, drops[1].designIndex}));
    // Component 1's input pin is free again; its output still feeds component 2.
    EXPECT_FALSE(model.components[std::size_t(drops[1].designIndex)].pin(1)->connected);
    EXPECT_TRUE(model.components[std::size_t(drops[1].designIndex)].pin(2)->connected);
    // The component that lost its peer was told.
    const auto* peer = part(model.components[std::size_t(drops[1].designIndex)]);
    for (const auto& l : peer->m_links) EXPECT_NE(l.peerWindow, removedWindow);

    // A new record takes the next index, never a removed one.
    palette(relay, false, true);
    EXPECT_EQ(drop(true).designIndex, count);
}

}  // namespace

namespace {

TEST_F(PlacingTest, LookupsFollowKeysChangedInPlace) {
    palette(relay, true, true);
    const auto d = drop(true);
    // A fresh GUID parts the twins (as a file gets fresh GUIDs copy by copy).
    model.SetRecordGuid(d.designIndex, orv::com::Guid::create());
    EXPECT_EQ(model.FindTwinIndex(d.operatorIndex), -1);
    // Code that writes the field itself reindexes the record.
    ComponentRecord& de = model.components[std::size_t(d.designIndex)];
    de.guid = model.components[std::size_t(d.operatorIndex)].guid;
    model.Reindex(d.designIndex);
    EXPECT_EQ(model.FindTwinIndex(d.operatorIndex), d.designIndex);
    de.uniqueIdent = 4242;
    model.Reindex(d.designIndex);
    EXPECT_EQ(model.FindComponentByIdent(4242), d.designIndex);
    EXPECT_EQ(model.FindComponentByIdent(std::int32_t(de.window())), kNoIndex);
    EXPECT_EQ(model.FindRecordByWindow(de.window()), d.designIndex);
}

}  // namespace
