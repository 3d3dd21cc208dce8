#include <gtest/gtest.h>

#include <memory>

#include "panestest.h"

using namespace orv::panes;
using namespace orv::treelist;

namespace {

class WatchPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        design = p.place(panestest::kPartProgId, false);
        oper = p.place(panestest::kPartProgId, true, {10, 20, 110, 70}, design);
        p.model.components[std::size_t(design)].twin = p.model.components[std::size_t(oper)].control.get();
        p.model.components[std::size_t(oper)].twin = p.model.components[std::size_t(design)].control.get();
        for (int index : {design, oper}) {
            ComponentRecord& r = p.model.components[std::size_t(index)];
            r.SetPin(1, "In", "", 0, 0.5f, 1, orv::proto::IN_SIGNAL, 1, false, false);
            r.SetPin(2, "Ctl", "", 0.5f, 0, 5, orv::proto::IN_MANAGE, 3, false, false);
            r.SetPin(3, "Arr", "", 1, 0.5f, 2, orv::proto::OUT_PARRAY, 101, false, false);
            r.SetPin(4, "Text", "", 1, 0.7f, 2, orv::proto::OUT_STRING, 4, false, false);
        }
    }
    CTreeListCtrl& tree() { return p.watch->tree(); }
    std::vector<HTREEITEM> children(HTREEITEM parent) {
        std::vector<HTREEITEM> out;
        for (HTREEITEM h = tree().GetNextItem(parent, TVGN_CHILD); h; h = tree().GetNextItem(h, TVGN_NEXT))
            out.push_back(h);
        return out;
    }
    std::vector<std::string> texts(HTREEITEM parent, int column) {
        std::vector<std::string> out;
        for (HTREEITEM h : children(parent)) out.push_back(tree().GetItemText(h, column).toStdString());
        return out;
    }
    HTREEITEM pins(HTREEITEM row) { return children(row).at(0); }
    HTREEITEM properties(HTREEITEM row) { return children(row).at(1); }
    std::string text(HTREEITEM h, int column) { return tree().GetItemText(h, column).toStdString(); }

    panestest::Project p;
    int design = -1, oper = -1;
};

TEST_F(WatchPaneTest, AComponentRowWithItsPinsAndProperties) {
    p.watch->AddComponent(oper, design);
    const HTREEITEM row = p.watch->FindRow(design);
    ASSERT_NE(row, 0u);
    EXPECT_EQ(p.watch->FindRow(oper), row);
    EXPECT_EQ(text(row, 0), p.model.components[std::size_t(oper)].caption);
    const WatchEntry* e = p.watch->EntryOf(row);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->designIndex, design);
    EXPECT_EQ(e->operatorIndex, oper);
    EXPECT_EQ(texts(row, 0), (std::vector<std::string>{"контакты", "свойства"}));

    // Manage pins never appear.
    EXPECT_EQ(texts(pins(row), 0), (std::vector<std::string>{"In", "Arr", "Text"}));
    EXPECT_EQ(texts(pins(row), 1), (std::vector<std::string>{"0.000000", "size = 0", ""}));
    EXPECT_EQ(texts(pins(row), 2), (std::vector<std::string>{CCommon::GetPinTypeName(orv::proto::IN_SIGNAL),
                                                              CCommon::GetPinTypeName(orv::proto::OUT_PARRAY),
                                                              CCommon::GetPinTypeName(orv::proto::OUT_STRING)}));
    const HTREEITEM in = children(pins(row)).at(0);
    EXPECT_EQ(static_cast<COLORREF>(tree().Send(TLM_GETCELLBKCOLOR, in, 2)),
              CCommon::GetPinTypeColor(orv::proto::IN_SIGNAL));

    // Own properties only (below 200), with their values and type names.
    const auto names = texts(properties(row), 0);
    EXPECT_EQ(names.front(), "Gain");
    EXPECT_EQ(std::find(names.begin(), names.end(), "Caption"), names.end());
    EXPECT_EQ(texts(properties(row), 1).front(), "1.5");
    EXPECT_EQ(texts(properties(row), 2).front(), "float");
}

TEST_F(WatchPaneTest, AddingTwiceOrTheTwinOfAWatchedComponentAddsNothing) {
    p.watch->AddComponent(oper, design);
    p.watch->AddComponent(design, oper);
    p.watch->AddComponent(oper);
    EXPECT_EQ(children(TVI_ROOT).size(), 1u);
    ComponentRecord box;
    box.progId = kGroupBoxProgId;
    p.model.components.push_back(box);
    p.watch->AddComponent(p.model.RecordCount() - 1);
    EXPECT_EQ(children(TVI_ROOT).size(), 1u);
}

TEST_F(WatchPaneTest, EchoesReachTheTwinFirstAndShowInTheRow) {
    p.watch->AddComponent(design);
    const HTREEITEM row = p.watch->FindRow(design);
    p.watch->OnFloatEcho(oper, 1, 2.5f);
    p.watch->OnTextEcho(oper, 4, "готово");
    EXPECT_FLOAT_EQ(p.model.components[std::size_t(design)].pin(1)->floatValue, 2.5f);
    EXPECT_FLOAT_EQ(p.model.components[std::size_t(oper)].pin(1)->floatValue, 2.5f);
    EXPECT_EQ(texts(pins(row), 1), (std::vector<std::string>{"2.500000", "size = 0", "готово"}));
    // An echo from the design copy changes only that record.
    p.watch->OnFloatEcho(design, 1, 7.0f);
    EXPECT_FLOAT_EQ(p.model.components[std::size_t(oper)].pin(1)->floatValue, 2.5f);
    EXPECT_EQ(text(children(pins(row)).at(0), 1), "7.000000");
    // Echoes of records that cannot have sent one are ignored.
    p.watch->OnFloatEcho(9999, 1, 1.0f);
    p.watch->OnFloatEcho(-1, 1, 1.0f);
    p.watch->OnIntEcho(design, 200, 1);
}

TEST_F(WatchPaneTest, ArrayRowsFollowTheEchoedCountFromACopy) {
    p.watch->AddComponent(oper, design);
    const HTREEITEM row = p.watch->FindRow(design);
    auto sent = std::make_unique<float[]>(3);
    sent[0] = 1.5f;
    sent[1] = -2;
    sent[2] = 1e6f;
    p.watch->OnArrayEcho(oper, 3, sent.get(), 3);
    // The sender reuses its buffer at once: the pane keeps what was sent.
    sent[0] = 99;
    sent.reset();
    const HTREEITEM arr = children(pins(row)).at(1);
    EXPECT_EQ(text(arr, 1), "size = 3");
    EXPECT_EQ(texts(arr, 0), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(texts(arr, 1), (std::vector<std::string>{"1.5", "-2", "1e+06"}));
    p.watch->UpdateComponent(design);
    EXPECT_EQ(texts(arr, 1), (std::vector<std::string>{"1.5", "-2", "1e+06"}));

    const float two[] = {4, 5};
    p.watch->OnArrayEcho(oper, 3, two, 2);
    EXPECT_EQ(text(arr, 1), "size = 2");
    EXPECT_EQ(texts(arr, 0), (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(texts(arr, 1), (std::vector<std::string>{"4", "5"}));
    // No data or a negative count shows an empty array.
    p.watch->OnArrayEcho(oper, 3, nullptr, 5);
    EXPECT_EQ(text(arr, 1), "size = 0");
    EXPECT_TRUE(children(arr).empty());
}

TEST_F(WatchPaneTest, DeleteKeyRemovesOnlyComponentRowsAndClearsTheirFlags) {
    ComponentRecord& d = p.model.components[std::size_t(design)];
    ComponentRecord& o = p.model.components[std::size_t(oper)];
    d.watched = o.watched = true;
    p.watch->AddComponent(oper, design);
    const HTREEITEM row = p.watch->FindRow(design);
    const HTREEITEM pinRow = children(pins(row)).at(0);
    const auto key = [&](HTREEITEM item) {
        return orv::win::SendMessage(p.watch->handle(), WM_TREELIST_DELETEKEY, item, 0);
    };
    EXPECT_EQ(key(0), -1);
    EXPECT_EQ(key(pinRow), -2);
    EXPECT_EQ(children(TVI_ROOT).size(), 1u);
    EXPECT_TRUE(d.watched);
    EXPECT_EQ(key(row), 0);
    EXPECT_TRUE(children(TVI_ROOT).empty());
    EXPECT_FALSE(d.watched);
    EXPECT_FALSE(o.watched);
    EXPECT_EQ(p.watch->FindRow(design), 0u);
    // The Delete key in the control reaches the pane the same way.
    p.watch->AddComponent(design);
    const HTREEITEM again = p.watch->FindRow(design);
    tree().Send(TVM_SELECTITEM, TVGN_CARET, again);
    tree().Send(WM_KEYDOWN, VK_DELETE, 0);
    orv::win::processPostedMessages();
    EXPECT_TRUE(children(TVI_ROOT).empty());
}

TEST_F(WatchPaneTest, RemoveAndRefreshByIndex) {
    p.watch->AddComponent(oper, design);
    p.watch->UpdateComponent(12345);  // not watched: nothing
    p.watch->RemoveComponent(oper);
    EXPECT_TRUE(children(TVI_ROOT).empty());
    p.watch->RemoveComponent(oper);
}

TEST_F(WatchPaneTest, APropertyWrittenFromTheGridShowsInTheRow) {
    p.watch->AddComponent(oper, design);
    p.select({oper});
    p.properties->ShowComponent();
    GridProperty* gain = nullptr;
    for (const PropertyEntry& e : p.properties->list().entries())
        if (e.name == "Gain") gain = e.editor;
    ASSERT_NE(gain, nullptr);
    p.properties->grid()->SetUserValue(gain, orv::com::Variant(4.75f));
    orv::win::processPostedMessages();
    const HTREEITEM row = p.watch->FindRow(oper);
    EXPECT_EQ(texts(properties(row), 1).front(), "4.75");
}

}  // namespace
