// Base properties, geometry, caption and appearance.

#include <gtest/gtest.h>

#include "framework/testing/testcontainer.h"
#include "testcomponents.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;
using fwtest::RelayCtrl;

namespace {

orv::com::Ref<RelayCtrl> relayCtrl() { return orv::com::makeRef<RelayCtrl>(); }

// Base properties are written in a fixed order under fixed names; this test pins both, along with
// the zeros stored under the three reserved names.
TEST(BaseProperties, SaveWritesTheNamesInOrderWithReservedZeros) {
    TestContainer page;
    auto c = relayCtrl();
    page.add(orv::com::Ref<COleControl>(c.get()));
    c->Caption = "Насос";
    c->queue = 7;
    c->m_channelUniqueId = 12.5;
    CPropertyBag bag;
    // Raises the flag just before the save under test. The second Save, made without raising it
    // again, writes one entry instead of fifteen.
    c->m_basePersist = true;
    c->Save(bag);
    std::vector<std::string> names;
    for (const auto& e : bag.entries()) names.push_back(e.name);
    // Names are matched byte for byte, so the Latin letter inside "Назваzние" has to stay: the
    // load tests find the caption under exactly this spelling.
    const std::vector<std::string> expected = {"_Version",      "Назваzние",        "Ширина", "Высота",
                                               "Лево",          "Верх",             "Идентификатор", "Идент.2",
                                               "Идент вн.объекта", "Левый отступ",  "Правый отступ",
                                               "Порядковый номер загрузки", "Имя канала", "уникальный ID канала",
                                               "Подсказка"};
    EXPECT_EQ(names, expected);
    for (const char* reserved : {"Идент вн.объекта", "Левый отступ", "Правый отступ"})
        EXPECT_EQ(bag.find(reserved)->value, Variant(std::int32_t(0))) << reserved;
    EXPECT_EQ(bag.find("_Version")->value, Variant(std::int32_t(0x10000)));
    EXPECT_EQ(bag.find("Назваzние")->value, Variant(std::string("Насос")));
    // After the first exchange the base properties are no longer exchanged.
    CPropertyBag again;
    c->Save(again);
    EXPECT_EQ(again.entries().size(), 1u);
}

// The component is not on a page here: Load and Save work on a control that has no window yet.
TEST(BaseProperties, LoadRoundTripsAndDefaultsWhatIsMissing) {
    CPropertyBag bag;
    bag.add("Назваzние", std::string("Клапан"));
    bag.add("Ширина", std::int32_t(120));
    bag.add("Высота", std::int32_t(80));
    bag.add("Левый отступ", std::int32_t(55));  // reserved: loads without effect
    bag.add("Порядковый номер загрузки", std::int32_t(4));
    bag.add("уникальный ID канала", 3.25);
    auto c = relayCtrl();
    // A non-zero start shows that a property missing from the bag is overwritten with its default,
    // here 0, rather than left alone.
    c->m_left = 9;
    c->Load(bag);
    EXPECT_EQ(c->Caption, "Клапан");
    EXPECT_EQ(c->m_width, 120);
    EXPECT_EQ(c->m_height, 80);
    EXPECT_EQ(c->queue, 4);
    EXPECT_EQ(c->m_channelUniqueId, 3.25);
    EXPECT_EQ(c->m_channelName, "№ канала");  // missing: its default
    EXPECT_EQ(c->m_left, 0);
    EXPECT_EQ(c->m_leftOffset, 0);

    // What one component saves, another loads the same.
    auto d = relayCtrl();
    d->Caption = "x";
    CPropertyBag saved;
    // The Load above was the first exchange of c, so the flag has to be raised again or Save would
    // leave the base properties out. d is fresh and loads without it.
    c->m_basePersist = true;
    c->Save(saved);
    d->Load(saved);
    EXPECT_EQ(d->Caption, "Клапан");
    EXPECT_EQ(d->m_width, 120);
    EXPECT_EQ(d->queue, 4);
    EXPECT_EQ(d->m_channelUniqueId, 3.25);
}

TEST(BaseProperties, AnIdentifiedComponentIsNotReinitialisedFromStoredProperties) {
    auto c = relayCtrl();
    // A non-zero ident makes Load keep the live values: neither the 1 nor the caption in the bag
    // gets through.
    c->uniqueIdent = 777;
    c->Caption = "живой";
    CPropertyBag bag;
    bag.add("Назваzние", std::string("сохранённый"));
    bag.add("Идентификатор", std::int32_t(1));
    c->Load(bag);
    EXPECT_EQ(c->uniqueIdent, 777);
    EXPECT_EQ(c->Caption, "живой");
}

// A put of the current value is a no-op, with no event and no modified flag. A new value raises
// one EV_PositionChanged and sets the flag in both views.
TEST(Geometry, WidthPutDoesNothingForTheSameValue) {
    for (bool operatorView : {false, true}) {
        TestContainer page(operatorView);
        auto c = relayCtrl();
        page.add(orv::com::Ref<COleControl>(c.get()));
        // All four strips are switched on so that m_leftOffset starts non-zero; otherwise the last
        // check of the loop could not tell a dropped strip from one never set.
        c->SetOffsets(true, true, true, true);
        // Written to the field directly, which bypasses the property put. The flag and the events
        // are then cleared, so whatever is seen later comes from the puts.
        c->m_width = 100;
        c->SetModifiedFlag(false);
        page.clearEvents();
        c->putProperty(DISPID_Width, std::uint32_t(100));
        EXPECT_TRUE(page.events.empty());
        EXPECT_FALSE(c->IsModified());

        c->putProperty(DISPID_Width, std::uint32_t(140));
        auto moved = page.eventsWithId(EV_PositionChanged);
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].args[3], Variant(std::int32_t(140)));
        EXPECT_TRUE(c->IsModified());
        // The operator view also resizes the window and drops the pin strips.
        EXPECT_EQ(c->rect().width() == 140, operatorView) << operatorView;
        // Comparing two booleans lets one line serve both passes: the offset must be 0 in the
        // operator view and must not be 0 in the design view.
        EXPECT_EQ(c->m_leftOffset == 0, operatorView) << operatorView;
    }
}

TEST(Geometry, WidthToggleTable) {
    struct Case {
        bool left, right;
        int from, to;
    };
    // The target depends on the pin sides as well as on the current width. One side swaps 55 and
    // 115, two sides swap 75 and 180, and no pins takes 100 to 55. The last row starts outside its
    // pair: 55 with two sides goes to 75, not 180.
    const Case cases[] = {{true, false, 55, 115}, {true, false, 115, 55}, {false, false, 100, 55},
                          {true, true, 75, 180},  {true, true, 180, 75},  {true, true, 55, 75}};
    for (const auto& k : cases) {
        TestContainer page;
        auto c = relayCtrl();
        page.add(orv::com::Ref<COleControl>(c.get()));
        c->SetOffsets(k.left, k.right, false, false);
        c->m_width = k.from;
        // SendMessage returns after the handler has run, so m_width can be read at once.
        orv::win::SendMessage(c->handle(), WM_ORV_TOGGLE_WIDTH, 0, 0);
        EXPECT_EQ(c->m_width, k.to) << k.from;
    }
}

TEST(Geometry, InnerControlLeavesTenPixelsOnEachSideWithPins) {
    TestContainer page;
    auto c = relayCtrl();
    page.add(orv::com::Ref<COleControl>(c.get()));
    // An outside control hosted inside the component.
    struct Hosted : COleControl {};
    auto inner = orv::com::makeRef<Hosted>();
    ASSERT_TRUE(inner->CreateControlWindow(c->handle(), {0, 0, 90, 60}, 1001));
    inner->showWindow(true);
    c->m_innerControl = orv::com::Ref<COleControl>(inner.get());
    // Strips on the left and at the bottom only, so the expected rectangle is asymmetric and
    // mixed-up sides would show.
    c->SetOffsets(true, false, false, true);
    c->moveWindow({0, 0, 100, 60});
    orv::win::SendMessage(c->handle(), orv::win::WM_SIZE, 0, orv::win::MAKELPARAM(100, 60));
    // Each strip takes 10 pixels and a margin of 2 remains on every side. Across: left 10 + 2 =
    // 12, width 100 - 10 - 4 = 86. Down: top 2, height 60 - 10 - 4 = 46.
    EXPECT_EQ(inner->rect(), (orv::win::Rect{12, 2, 12 + 86, 2 + 46}));
    // The component lets go of the inner control before it is closed, so it holds no reference to
    // a control whose window is gone.
    c->m_innerControl.reset();
    inner->Close();
}

TEST(Caption, PutTellsThePageViewAndDefaultCaptionDoesNot) {
    // A page window that records the messages it gets.
    struct Recorder : orv::win::Window {
        std::vector<std::pair<orv::win::UINT, orv::win::WPARAM>> got;
        orv::win::LRESULT defaultHandler(orv::win::UINT m, orv::win::WPARAM w, orv::win::LPARAM l) override {
            // System messages lie below WM_USER; dropping them leaves the application's own
            // messages, which can be compared as an exact list.
            if (m >= orv::win::WM_USER) got.emplace_back(m, w);
            return Window::defaultHandler(m, w, l);
        }
    };
    TestContainer page;
    auto c = relayCtrl();
    page.add(orv::com::Ref<COleControl>(c.get()));
    Recorder view;
    view.create(0, {0, 0, 10, 10}, 0);
    // Redirects the component's notices from the page that hosts it to the recorder.
    c->m_parentWindow = view.handle();
    c->SetDefaultCaption("Реле");
    c->putProperty(DISPID_Configuration, std::string("Debug"));
    c->putProperty(DISPID_Caption, std::string("Новое"));
    // The notices are posted, not sent, so the recorder has nothing until the queue is pumped.
    orv::win::processPostedMessages();
    // Two entries in the order of the two puts, each with the component's window handle in wParam.
    // SetDefaultCaption came first and left no entry.
    const std::vector<std::pair<orv::win::UINT, orv::win::WPARAM>> expected = {
        {WM_ORV_CONFIG_CHANGED, c->handle()}, {WM_ORV_CAPTION_CHANGED, c->handle()}};
    EXPECT_EQ(view.got, expected);
    // The caption is already "Новое", so this call must change nothing.
    c->SetCaptionIfEmpty("другое");
    EXPECT_EQ(c->Caption, "Новое");
}

TEST(RefreshPins, ReportsPinsThenStandardSizeOnlyOnceIdentified) {
    TestContainer page;
    auto c = relayCtrl();
    page.add(orv::com::Ref<COleControl>(c.get()));
    // The page set the ident to the window handle when it placed the component; 0 puts it back to
    // the unidentified state.
    c->uniqueIdent = 0;
    page.clearEvents();
    orv::win::SendMessage(c->handle(), WM_ORV_REFRESH_PINS, 0, 1);
    EXPECT_TRUE(page.events.empty());
    c->uniqueIdent = 5150;
    orv::win::SendMessage(c->handle(), WM_ORV_REFRESH_PINS, 0, 1);
    // Three pin reports, numbered from 1, and then one size report.
    ASSERT_EQ(page.events.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page.events[i].id, EV_ContactPinInformation);
        EXPECT_EQ(page.events[i].args[1], Variant(std::int32_t(i + 1)));
    }
    EXPECT_EQ(page.events[1].args[2], Variant(std::string("Выход")));
    EXPECT_EQ(page.events[1].args[9], Variant(true));
    const auto& size = page.events[3];
    EXPECT_EQ(size.id, EV_refreshStandardSize);
    // The size report starts with the ident, followed by the width 100 and the height 60.
    EXPECT_EQ(size.args[0], Variant(std::int32_t(5150)));
    EXPECT_EQ(size.args[1], Variant(std::int32_t(100)));
    EXPECT_EQ(size.args[2], Variant(std::int32_t(60)));
    EXPECT_EQ(size.args[3], Variant(std::int32_t(1)));
    EXPECT_EQ(size.args[6], Variant(std::int32_t(1)));
}

TEST(BackColor, StoresTheColourAndItsBytes) {
    TestContainer page;
    auto c = relayCtrl();
    page.add(orv::com::Ref<COleControl>(c.get()));
    // A Win32 colour is 0x00BBGGRR, so red is the low byte: 0x00336699 splits into red 0x99, green
    // 0x66 and blue 0x33.
    orv::win::SendMessage(c->handle(), WM_ORV_SET_BACKCOLOR, 0x00336699, 0);
    EXPECT_EQ(c->m_backColor, 0x00336699u);
    EXPECT_EQ(c->m_backRed, 0x99);
    EXPECT_EQ(c->m_backGreen, 0x66);
    EXPECT_EQ(c->m_backBlue, 0x33);
}

TEST(Visibility, DesignViewWindowsNeverShowThemselves) {
    // The same call is made on both pages; only the answer each page gives to defineView differs.
    TestContainer design, operatorPage(true);
    auto d = relayCtrl(), o = relayCtrl();
    design.add(orv::com::Ref<COleControl>(d.get()));
    operatorPage.add(orv::com::Ref<COleControl>(o.get()));
    d->showWindow(true);
    o->showWindow(true);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(o->isVisible());
}

}  // namespace
