// The extended build of the base: link-control members, the connector
// events, property slots per link, the creation note and closing.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "buildcomponents.h"
#include "framework/testing/testcontainer.h"
#include "platform/connlink/connlink.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;

namespace {

using fwtest::ExtendedCtrl;

// The temporary reference lives until the end of the whole expression, so the Ref built from its
// raw pointer holds the object before the temporary lets go.
int addExtended(TestContainer& page) {
    return page.add(orv::com::Ref<COleControl>(orv::com::makeRef<ExtendedCtrl>().get()));
}
ExtendedCtrl* ext(TestContainer& page, int i) { return static_cast<ExtendedCtrl*>(page.control(i)); }

// Gives the page a real link control with its own window, so the tests can count the messages that
// reach it.
int addLinkControl(TestContainer& page) {
    return page.add(orv::com::Ref<COleControl>(orv::com::makeRef<COrvConnLinkCtrl>().get()));
}
COrvConnLinkCtrl* linkControl(TestContainer& page, int i) { return static_cast<COrvConnLinkCtrl*>(page.control(i)); }

TEST(ExtendedBuild, DispatchTable) {
    TestContainer page;
    auto* c = page.control(addExtended(page));
    // The members this build adds or changes answer; the memory stubs are gone.
    std::set<int> ids;
    for (const auto& m : c->members()) ids.insert(m.id);
    for (int id : {202, 204, 205, 214, 218, 220, 224, 227, 230, 247, 248, 250, 251, 252, 253})
        EXPECT_TRUE(ids.count(id)) << id;
    Variant r;
    // These two ids lie just past the last member in the list above and have to be absent, not
    // present with an empty answer.
    for (int id : {254, 255}) EXPECT_EQ(c->callMethod(id, &r), orv::com::DISP_E_MEMBERNOTFOUND) << id;
    EXPECT_EQ(c->idOfName("labelVisible"), 224);
    EXPECT_EQ(c->idOfName("ResetMemoryLeak"), orv::com::DISPID_UNKNOWN);
    // The current base's reserved inputs still answer 0.
    ASSERT_EQ(c->callMethod(DISPID_RefreshData3, &r, 1, 1, std::string(), std::int64_t(5), 1, 0), orv::com::S_OK);
    EXPECT_EQ(r.to<std::int32_t>(), 0);
}

TEST(ExtendedBuild, PropertiesOfTheBuild) {
    TestContainer page;
    const int i = addExtended(page);
    auto* c = ext(page, i);
    struct Case {
        int id;
        std::int32_t put, expectGet;
    };
    // The InsideCWnd case puts 7 and reads back 0: the write succeeds and marks the control as
    // changed, but the value cannot be read again. The other two read back what was put.
    for (Case k : {Case{DISPID_isSimetric, 0, 0}, Case{DISPID_InsideCWnd, 7, 0}, Case{DISPID_labelVisible, 0, 0}}) {
        // Cleared in each round, since otherwise the flag set by the first property would satisfy
        // the check for the later ones.
        c->SetModifiedFlag(false);
        ASSERT_EQ(c->putProperty(k.id, Variant(k.put)), orv::com::S_OK) << k.id;
        EXPECT_TRUE(c->IsModified()) << k.id;
        Variant v;
        ASSERT_EQ(c->getProperty(k.id, v), orv::com::S_OK);
        EXPECT_EQ(v.to<std::int32_t>(), k.expectGet) << k.id;
    }
}

TEST(ExtendedBuild, SymmetryAndLabelDefaultToOneOnResetAndZeroWithout) {
    // A control built without a page has symmetry 0 but its label already visible. Placing it new
    // on a page, as below, is what raises symmetry to 1.
    ExtendedCtrl fresh;
    fresh.addRef();
    EXPECT_EQ(fresh.isSimetric, 0);
    EXPECT_EQ(fresh.labelVisible, 1);

    TestContainer page;
    auto* c = ext(page, addExtended(page));  // placed new: properties reset
    EXPECT_EQ(c->isSimetric, 1);
    EXPECT_EQ(c->labelVisible, 1);

    // Saved and loaded back in the order the build persists them.
    c->isSimetric = 0;
    c->labelVisible = 0;
    CPropertyBag bag;
    c->Save(bag);
    std::vector<std::string> names;
    for (const auto& e : bag.entries()) names.push_back(e.name);
    // Gives the position of a name in the saved order. A missing name counts as past the end, so
    // one on the left side of a comparison below fails it.
    auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(pos("Правый отступ"), pos("Симметричность"));
    EXPECT_LT(pos("Симметричность"), pos("Порядковый номер загрузки"));
    EXPECT_LT(pos("Порядковый номер загрузки"), pos("Виден ли Лэйбл"));
    EXPECT_LT(pos("Виден ли Лэйбл"), pos("Имя канала"));
    EXPECT_EQ(names.back(), "Подсказка");
    // This control is not placed on a page, so no reset runs. Its label would start as 1, which
    // means the 0 expected below has to come from the bag.
    auto again = orv::com::makeRef<ExtendedCtrl>();
    bag.rewind();
    again->Load(bag);
    EXPECT_EQ(again->isSimetric, 0);
    EXPECT_EQ(again->labelVisible, 0);
}

TEST(ExtendedBuild, EveryExchangeEndsInTheCaptionSetter) {
    TestContainer page;
    const int i = addExtended(page);
    auto* c = ext(page, i);
    c->SetModifiedFlag(false);
    CPropertyBag bag;
    // Saving is an exchange too, so it ends in the caption setter and marks the control as
    // changed. Code that wants a clear flag has to clear it after Save, not before.
    c->Save(bag);
    EXPECT_TRUE(c->IsModified());
}

TEST(ExtendedBuild, CreationNoteNamesCaptionAndDisplayName) {
    struct Case {
        const char* caption;
        std::string note;
    };
    // The separator belongs to the fixed part, so an empty caption still gives a note that begins
    // with ": ".
    const std::string suffix = std::string(": ") + ExtendedCtrl::kDisplayName + " представлен в режиме DEBUG";
    for (const Case& k : {Case{"A", "A" + suffix}, Case{"", suffix}}) {
        TestContainer page;
        CPropertyBag bag;
        // The bag goes in with the control, so caption and position are loaded before the note is
        // fired; 30 and 40 then come back as its second and third arguments.
        bag.add("Назваzние", Variant(std::string(k.caption)));
        bag.add("Лево", Variant(std::int32_t(30)));
        bag.add("Верх", Variant(std::int32_t(40)));
        const int i = page.add(orv::com::Ref<COleControl>(orv::com::makeRef<ExtendedCtrl>().get()), bag);
        const auto notes = page.eventsWithId(EV_ShowComponentNote);
        ASSERT_EQ(notes.size(), 1u) << k.caption;
        // This stops the test when the count differs, because the lines below index the arguments
        // directly.
        ASSERT_EQ(notes[0].args.size(), 5u);
        EXPECT_EQ(notes[0].args[0].to<std::int32_t>(), static_cast<std::int32_t>(page.window(i)));
        EXPECT_EQ(notes[0].args[1].to<float>(), 30.0f);
        EXPECT_EQ(notes[0].args[2].to<float>(), 40.0f);
        EXPECT_EQ(notes[0].args[3].str(), k.note);
        EXPECT_EQ(notes[0].args[4].to<std::int32_t>(), 0);
    }
}

TEST(ExtendedBuild, ContInfoGivesPixelPositionAndDirection) {
    TestContainer page;
    auto* c = page.control(addExtended(page));  // 100 x 52
    struct Case {
        std::int32_t pinId;
        std::vector<std::int32_t> expect;
    };
    // Positions are the pin's fractions of the size: pin 1 lies halfway down the left edge, so 52
    // / 2 gives 26, and pin 3 halfway along the bottom, so 100 / 2 gives 50. A positive id without
    // a pin answers three zeros, not an error.
    for (const Case& k : {Case{1, {0, 26, PIN_INPUT}}, Case{2, {100, 26, PIN_OUTPUT}},
                          Case{3, {50, 52, PIN_MANAGER_INPUT}}, Case{4, {0, 0, 0}}, Case{1000, {0, 0, 0}}}) {
        Variant r;
        ASSERT_EQ(c->callMethod(DISPID_ContInfo, &r, k.pinId), orv::com::S_OK) << k.pinId;
        ASSERT_EQ(r.type(), orv::com::VT_ARRAY | orv::com::VT_I4);
        EXPECT_EQ(r.intArray(), k.expect) << k.pinId;
    }
    Variant r;
    // Zero and negative ids are refused outright, unlike unknown positive ones such as 4 or 1000.
    EXPECT_EQ(c->callMethod(DISPID_ContInfo, &r, std::int32_t(0)), orv::com::E_INVALIDARG);
    EXPECT_EQ(c->callMethod(DISPID_ContInfo, &r, std::int32_t(-3)), orv::com::E_INVALIDARG);
    const Variant zero(std::int32_t(0));
    // The same refusal must hold when the member is read as a property with a parameter. The
    // argument list is a pointer and a count, so the variant has to be a named object that lives
    // through the call.
    EXPECT_EQ(c->invoke(DISPID_ContInfo, orv::com::DISPATCH_PROPERTYGET, {&zero, 1}, &r), orv::com::E_INVALIDARG);
}

TEST(ExtendedBuild, LinkControlWindowsAreKeptToldOfMovesAndClosing) {
    orv::win::processPostedMessages();
    TestContainer page;
    const int i = addExtended(page);
    const int l1 = addLinkControl(page), l2 = addLinkControl(page);
    auto* c = page.control(i);
    Variant r;
    // The first link control is saved twice on purpose: the list keeps duplicates and the order of
    // saving.
    for (int l : {l1, l2, l1}) {
        ASSERT_EQ(c->callMethod(DISPID_SaveConnectionLinkHandle, &r, std::int32_t(page.window(l))), orv::com::S_OK);
        EXPECT_EQ(r.to<std::int32_t>(), 0);
    }
    // The handle is stored without checking that a window exists; it is read back below, and
    // telling the controls of a move has to cope with it.
    ASSERT_EQ(c->callMethod(DISPID_SaveConnectionLinkHandle, &r, std::int32_t(999999)), orv::com::S_OK);  // no window
    ASSERT_EQ(c->callMethod(DISPID_readConnLinkHandles, &r, std::int32_t(0)), orv::com::S_OK);
    EXPECT_EQ(r.intArray(), (std::vector<std::int32_t>{std::int32_t(page.window(l1)), std::int32_t(page.window(l2)),
                                                       std::int32_t(page.window(l1)), 999999}));
    ASSERT_EQ(c->callMethod(DISPID_ChangeLocation, &r, std::int32_t(0)), orv::com::S_OK);
    // The move notices are posted, so they reach the link controls only when the queue is
    // processed. The control saved twice gets two, the other one.
    orv::win::processPostedMessages();
    EXPECT_EQ(linkControl(page, l1)->count(WM_ORV_LINK_MOVED), 2);
    EXPECT_EQ(linkControl(page, l2)->count(WM_ORV_LINK_MOVED), 1);
    EXPECT_EQ(linkControl(page, l2)->notices()[0].wParam, 0u);
}

TEST(ExtendedBuild, ClosingTellsLinkControlsAndPeersAndTheServer) {
    orv::win::processPostedMessages();
    TestContainer page;
    const int closing = addExtended(page), a = addExtended(page), b = addExtended(page);
    const int l1 = addLinkControl(page), l2 = addLinkControl(page);
    // The first peer is linked in both directions and the second in one, which separates counting
    // per link from counting per peer.
    page.link(closing, 2, a, 1);
    page.link(closing, 2, b, 1);
    page.link(a, 2, closing, 1);
    auto* c = page.control(closing);
    Variant r;
    for (int l : {l1, l2}) c->callMethod(DISPID_SaveConnectionLinkHandle, &r, std::int32_t(page.window(l)));
    // Window and ident are read while the component still exists, since both are compared after it
    // has closed.
    const auto window = page.window(closing);
    const auto ident = ext(page, closing)->uniqueIdent;
    page.clearEvents();
    page.close(closing);
    orv::win::processPostedMessages();

    EXPECT_EQ(linkControl(page, l1)->closedOwners(), std::vector<orv::win::HWND>{window});
    EXPECT_EQ(linkControl(page, l2)->closedOwners(), std::vector<orv::win::HWND>{window});
    // Three links give three notices, even though there are only two peers.
    EXPECT_EQ(ext(page, a)->peerClosedNotices + ext(page, b)->peerClosedNotices, 3);
    // The peers dropped every link to the closed component.
    EXPECT_TRUE(ext(page, a)->m_links.empty());
    EXPECT_TRUE(ext(page, a)->m_linkProps.empty());
    // The first peer used pin 2 for its own link and pin 1 for the incoming one, so both pins must
    // be free again.
    EXPECT_FALSE(ext(page, a)->m_pins[0].connected);
    EXPECT_FALSE(ext(page, a)->m_pins[1].connected);
    EXPECT_TRUE(ext(page, b)->m_links.empty());
    // Never enabled, still told.
    const auto server = page.eventsWithId(EV_connectToServer);
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0].args[0].to<std::int32_t>(), 0);
    EXPECT_EQ(server[0].args[1].to<std::int32_t>(), ident);
}

TEST(ExtendedBuild, ConnectorMessagesFireTheirEvents) {
    struct Case {
        UINT message;
        orv::win::WPARAM action;
        int pinId;
        bool connected;
        orv::com::DispId event;  // 0: none
        std::int32_t type;
    };
    // Action 1 creates a connector or begins a link, depending on the message, and action 2 places
    // a connector for both. The type is the signal constant when the pin is unconnected; when
    // connected, pin 1 with flagA clear gives 0 and pin 2 with flagA set keeps OUT_SIGNAL.
    const Case cases[] = {
        {WM_ORV_CONNECTOR_ACTION, 1, 1, true, EV_CreateConnector, 0},   // connected, flagA clear
        {WM_ORV_CONNECTOR_ACTION, 1, 1, false, EV_CreateConnector, IN_SIGNAL},
        {WM_ORV_CONNECTOR_ACTION, 2, 2, true, EV_PlaceConnector, OUT_SIGNAL},  // flagA set
        {WM_ORV_CONNECTOR_ACTION, 3, 1, true, 0, 0},
        {WM_ORV_LINK_ACTION, 1, 1, true, EV_BeginLinkFromPin, 0},
        {WM_ORV_LINK_ACTION, 2, 1, false, EV_PlaceConnector, IN_SIGNAL},
        {WM_ORV_LINK_ACTION, 0, 1, false, 0, 0},
        {WM_ORV_LINK_ACTION, 1, 9, false, 0, 0},  // no such pin
    };
    for (const Case& k : cases) {
        TestContainer page;
        const int i = addExtended(page);
        auto* c = ext(page, i);
        // The state is forced on the pins without making links, so each case depends on the table
        // alone.
        for (auto& pin : c->m_pins) pin.connected = k.connected;
        // Placing the control fires events as well, and these must not be counted as answers to
        // the message.
        page.clearEvents();
        EXPECT_EQ(orv::win::SendMessage(page.window(i), k.message, k.action, k.pinId), 0);
        std::vector<orv::testing::ReceivedEvent> fired;
        // All three events are collected, so a wrong event, or a second one beside the right one,
        // is noticed too.
        for (auto id : {EV_CreateConnector, EV_PlaceConnector, EV_BeginLinkFromPin})
            for (auto& e : page.eventsWithId(id)) fired.push_back(e);
        if (!k.event) {
            EXPECT_TRUE(fired.empty()) << k.message << " " << k.action;
            continue;
        }
        ASSERT_EQ(fired.size(), 1u) << k.message << " " << k.action;
        EXPECT_EQ(fired[0].id, k.event);
        // Pin ids start at 1 and the vector at 0. Cases without an event have already left the
        // loop, so the missing pin 9 is not looked up here.
        const auto& pin = c->m_pins[static_cast<std::size_t>(k.pinId - 1)];
        std::vector<std::int32_t> args;
        // An argument that cannot be converted becomes -999, which makes the comparison fail
        // instead of passing as 0.
        for (const auto& v : fired[0].args) args.push_back(v.to<std::int32_t>().value_or(-999));
        // The first two arguments are the pin's fractions times the 100 by 52 size, cut to whole
        // pixels; window, ident, type, direction and pin id follow in this fixed order.
        EXPECT_EQ(args, (std::vector<std::int32_t>{static_cast<std::int32_t>(100 * pin.x),
                                                   static_cast<std::int32_t>(52 * pin.y),
                                                   static_cast<std::int32_t>(page.window(i)), c->uniqueIdent, k.type,
                                                   pin.direction, k.pinId}));
    }
}

TEST(ExtendedBuild, LeftClickAndTheSilentMessages) {
    TestContainer page;
    const int i = addExtended(page);
    auto* c = ext(page, i);
    page.clearEvents();
    // The low 16 bits of lParam hold x and the next 16 hold y, so this is a click at x 10, y 20.
    orv::win::SendMessage(page.window(i), WM_LBUTTONDOWN, 0, (20 << 16) | 10);
    const auto near = page.eventsWithId(EV_MouseNearContact);
    ASSERT_EQ(near.size(), 1u);
    std::vector<std::int32_t> args;
    for (const auto& v : near[0].args) args.push_back(v.to<std::int32_t>().value_or(-999));
    EXPECT_EQ(args, (std::vector<std::int32_t>{0, 0, c->uniqueIdent, 0, 1, 0, 3}));
    page.clearEvents();
    EXPECT_EQ(orv::win::SendMessage(page.window(i), WM_ORV_INNER_NOTICE, 1, 2), 0);
    EXPECT_EQ(orv::win::SendMessage(page.window(i), WM_LBUTTONUP, 0, 0), 0);
    // The whole event list is checked, not single ids, because these two messages have to stay
    // entirely silent.
    EXPECT_TRUE(page.events.empty());
}

TEST(ExtendedBuild, LinksCarryTheRegisteredNameAndOneHundredSlots) {
    TestContainer page;
    const int script = addExtended(page), peer = addExtended(page);
    // Set before linking, because the peer's name is looked up and stored when the link is made.
    // The peer itself stays a plain component and registers no name.
    ext(page, script)->b_isScript = true;
    page.control(peer)->putProperty(DISPID_Caption, std::string("Генератор"));
    page.link(script, 2, peer, 1);
    // From here on the page gives no IDispatch for a peer. The second link is still recorded, with
    // an empty name and a null pointer, so later code must expect both.
    page.answerGetOrvIDispatch = false;
    page.link(script, 1, peer, 2);
    auto* s = ext(page, script);
    ASSERT_EQ(s->m_linkProps.size(), 2u);
    const auto& rec = s->m_linkProps[0];
    EXPECT_EQ(rec.peerWindow, page.window(peer));
    EXPECT_EQ(rec.ownPinId, 2);
    EXPECT_EQ(rec.peerPinId, 1);
    // The caption is transliterated and gets "_D" appended, so "Генератор" becomes "generator_D".
    EXPECT_EQ(rec.peerName, "generator_D");
    EXPECT_EQ(rec.secondText, "");
    EXPECT_EQ(rec.propSlots.size(), 100u);
    // The slots exist as soon as the link is made, and each starts with the same kind and without
    // a peer window.
    for (const auto& slot : rec.propSlots) {
        EXPECT_EQ(slot.kind, 12);
        EXPECT_EQ(slot.peerWindow, 0);
    }
    EXPECT_EQ(s->m_linkProps[1].peerName, "");  // no IDispatch answered
    EXPECT_EQ(s->m_linkProps[1].peerDispatch, nullptr);
    // Not a script component: registered without a name.
    EXPECT_EQ(ext(page, peer)->m_linkProps[0].peerName, "");
}

TEST(ExtendedBuild, PeerClosedNoticeWithNonZeroLParamRemovesNothing) {
    TestContainer page;
    const int a = addExtended(page), b = addExtended(page);
    page.link(a, 2, b, 1);
    page.link(a, 1, b, 2);
    auto* c = ext(page, a);
    // The notice acts only when lParam is 0. The same message is sent twice here with just that
    // value changed, so the difference in the result comes from it.
    orv::win::SendMessage(page.window(a), WM_ORV_PEER_CLOSED, page.window(b), 1);
    EXPECT_EQ(c->m_links.size(), 2u);
    EXPECT_EQ(c->m_linkProps.size(), 2u);
    EXPECT_EQ(c->m_peerNames.size(), 2u);
    EXPECT_TRUE(c->m_pins[0].connected);
    // Links, property records, peer names and pin flags are cleared together; if one of them
    // stayed behind, the lists would no longer describe the same links.
    orv::win::SendMessage(page.window(a), WM_ORV_PEER_CLOSED, page.window(b), 0);
    EXPECT_TRUE(c->m_links.empty());
    EXPECT_TRUE(c->m_linkProps.empty());
    EXPECT_TRUE(c->m_peerNames.empty());
    EXPECT_FALSE(c->m_pins[0].connected);
    EXPECT_FALSE(c->m_pins[1].connected);
}

TEST(ExtendedBuild, RemovingALinkDropsEveryPeerNameOfThatPeer) {
    TestContainer page;
    const int a = addExtended(page), b = addExtended(page), other = addExtended(page);
    page.link(a, 2, b, 1);
    page.link(a, 1, b, 2);
    page.link(a, 2, other, 1);
    auto* c = ext(page, a);
    ASSERT_EQ(c->m_peerNames.size(), 3u);
    // wParam names the peer's window and lParam the component's own pin, so only the link from pin
    // 2 to that peer goes. Its other link, on pin 1, stays, which leaves two of three.
    orv::win::SendMessage(page.window(a), WM_ORV_REMOVE_LINK, page.window(b), 2);
    ASSERT_EQ(c->m_links.size(), 2u);
    ASSERT_EQ(c->m_linkProps.size(), 2u);
    EXPECT_EQ(c->m_linkProps[0].ownPinId, 1);  // records stay in step with the links
    EXPECT_EQ(c->m_linkProps[1].peerWindow, page.window(other));
    // Peer names are dropped by window and not by pin, so both entries of that peer go at once and
    // three become one, although a link to it remains.
    ASSERT_EQ(c->m_peerNames.size(), 1u);
    EXPECT_EQ(c->m_peerNames[0].peerWindow, page.window(other));
    EXPECT_FALSE(c->m_pins[1].connected);  // also while another link of the pin remains
}

TEST(ExtendedBuild, ApplyChannelsPostsAtOnceAndComparesASecondLater) {
    orv::win::ManualClock clock;
    orv::win::processPostedMessages();
    TestContainer page;
    const int i = addExtended(page);
    auto* c = ext(page, i);
    Variant r;
    // Two things start here: a message posted at once, and a comparison that waits for the clock.
    // They are counted separately, as message and as hook.
    c->callMethod(DISPID_applyChannels, &r);
    orv::win::processPostedMessages();
    EXPECT_EQ(c->channelsAddedMessages, 1);
    EXPECT_EQ(c->channelsAddedHook, 0);
    // 999 is one step short of the delay and the next advance completes it, which fixes the wait
    // at exactly 1000.
    clock.advance(999);
    orv::win::processPostedMessages();
    EXPECT_EQ(c->channelsAddedHook, 0);
    clock.advance(1);
    orv::win::processPostedMessages();
    EXPECT_EQ(c->channelsAddedHook, 1);  // unchanged lists still end in the hook
    EXPECT_EQ(c->channelsAddedMessages, 1);
}

TEST(ExtendedBuild, ShowingAgainReappliesTheLabelAndHidingTellsTheParent) {
    TestContainer page(true);  // the operator page: the design page keeps components from showing
    auto* c = ext(page, addExtended(page));
    // Hiding works only while this is 0. With 1, as at the end of the test, the same call leaves
    // the component visible.
    c->IsVisibleAtRunTime = 0;
    c->HideComponent(true);
    EXPECT_FALSE(c->isVisible());
    // Cleared between hiding and showing, so the flag checked below comes from the showing alone.
    c->SetModifiedFlag(false);
    c->HideComponent(false);
    EXPECT_TRUE(c->isVisible());
    EXPECT_TRUE(c->IsModified());
    c->IsVisibleAtRunTime = 1;
    c->HideComponent(true);
    EXPECT_TRUE(c->isVisible());
}

TEST(ExtendedBuild, RegisterPeerObjectHoldsNoReference) {
    TestContainer page;
    auto* c = ext(page, addExtended(page));
    auto object = orv::com::makeRef<fwtest::ExtendedCtrl>();
    // The count is compared before and after, since the entry keeps a bare pointer. Whoever
    // registers an object must keep it alive for as long as the entry is used.
    const auto before = object->refCount();
    // The returned name has a space on each side, so "obj" comes back as " obj "; a null object,
    // tried at the end, gives an empty string.
    EXPECT_EQ(c->RegisterPeerObject("obj", object.get()), " obj ");
    EXPECT_EQ(object->refCount(), before);
    ASSERT_EQ(c->m_peerNames.size(), 1u);
    EXPECT_EQ(c->m_peerNames[0].peerWindow, 0u);
    // The entry stores the Dispatch base of the object, so the pointer is converted to that base
    // before the two are compared.
    EXPECT_EQ(c->m_peerNames[0].peerDispatch, static_cast<orv::com::Dispatch*>(object.get()));
    EXPECT_EQ(c->RegisterPeerObject("none", nullptr), "");
}

}  // namespace
