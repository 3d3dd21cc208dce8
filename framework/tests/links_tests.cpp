// Pins, links, peer names and what closing tells the peers.

#include <gtest/gtest.h>

#include "framework/testing/testcontainer.h"
#include "testcomponents.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;
using fwtest::relay;

namespace {

// Counts WM_ORV_PEER_CLOSED messages that reach a component.
class PeerClosedCounter : public fwtest::RelayCtrl {
    // The map opened below the class names RelayCtrl as its base and lists one message, so
    // everything else a relay reacts to keeps its handlers.
    ORV_DECLARE_MESSAGE_MAP()
public:
    // One entry for each message in order of arrival, duplicates kept, so a test can check both
    // who closed and how often it was told.
    std::vector<orv::win::HWND> closedPeers;
    LRESULT OnPeerClosed(WPARAM w, LPARAM) {
        closedPeers.push_back(static_cast<orv::win::HWND>(w));
        return 0;
    }
};
ORV_BEGIN_MESSAGE_MAP(PeerClosedCounter, fwtest::RelayCtrl)
ORV_ON_MESSAGE(WM_ORV_PEER_CLOSED, &PeerClosedCounter::OnPeerClosed)
ORV_END_MESSAGE_MAP()

TEST(Pins, ManagerPinComesLastInTheMiddleOfTheBottom) {
    TestContainer page;
    // By the time the page has added the control, its pin list is complete: the relay's own input
    // and output, then the manager pin.
    auto* c = page.component(page.add(relay()));
    ASSERT_EQ(c->m_pins.size(), 3u);
    // A pin's id is its list index plus 1, so index 2 has to hold id 3. If the manager pin came
    // earlier, the ids of the component's own pins would shift.
    const auto& m = c->m_pins[2];
    EXPECT_EQ(m.pinId, 3);
    EXPECT_EQ(m.x, 0.5f);
    EXPECT_EQ(m.y, 1.0f);
    EXPECT_EQ(m.direction, PIN_MANAGER_INPUT);
    EXPECT_EQ(m.pinType, IN_MANAGE);
    EXPECT_EQ(m.valueType, VALUE_MANAGER);
    EXPECT_EQ(m.comment, "Контакт связи с менеджером свойств");
    EXPECT_EQ(c->m_pins[0].reserved, 0xFFFF);
}

// A pin id is its position plus 1 and removing a link relies on it, so a pin
// that breaks the declaration rules is refused and its fault kept.
TEST(Pins, ADeclarationAgainstTheRulesIsRefusedAndKept) {
    struct Case {
        const char* what;
        int id, direction, pinType;
        const char* fault;
    } cases[] = {
        {"a shared id", 2, PIN_OUTPUT, OUT_SIGNAL, "follows the property-manager pin"},
        {"a pin type beyond 26", 4, PIN_OUTPUT, 30, "follows the property-manager pin"},
    };
    // Both rows expect the same fault. The relay already has its manager pin when AddContactPin is
    // called, and that is reported ahead of the reused id 2 in the first row and the type 30 in
    // the second.
    for (const auto& k : cases) {
        TestContainer page;
        auto* c = page.component(page.add(relay()));
        c->AddContactPin(k.id, "x", "y", 1, 1, k.direction, k.pinType, VALUE_FLOAT, false, false);
        EXPECT_EQ(c->m_pins.size(), 3u) << k.what;
        // A fresh page for each case keeps the count at exactly one; faults pile up in the
        // component they belong to.
        ASSERT_EQ(c->pinFaults().size(), 1u) << k.what;
        EXPECT_NE(c->pinFaults()[0].find(k.fault), std::string::npos) << k.what << ": " << c->pinFaults()[0];
        // The refused pin with id 2 must not replace the caption of the real pin 2, and id 4 must
        // not have come into being: "-.-" is the answer for an id without a pin.
        EXPECT_EQ(c->ContactCaption(2), "Выход\tзначение") << k.what;
        EXPECT_EQ(c->ContactCaption(4), "-.-") << k.what;
    }
}

// PinFault is called directly here, because a relay on a page already has its manager pin and
// would report that first. With 0 pins declared so far the next id must be 0 + 1, so id 3 gives
// "pin 3 declared where pin 1 belongs". The other rows use id 1 to get past that check to the
// direction and type checks.
TEST(Pins, FaultsOfAPinBeforeTheManagerPin) {
    struct Case {
        const char* what;
        int id, direction, pinType;
        const char* fault;
    } cases[] = {
        {"id out of order", 3, PIN_INPUT, IN_SIGNAL, "pin 3 declared where pin 1 belongs"},
        {"an input of output type", 1, PIN_INPUT, OUT_SIGNAL, "is an input of output type 1"},
        {"an output of input type", 1, PIN_OUTPUT, IN_BOOL, "is an output of input type 4"},
        {"no pin type", 1, PIN_OUTPUT, 30, "has no pin type (30)"},
        {"no direction", 1, 3, OUT_SIGNAL, "has no direction (3)"},
    };
    for (const auto& k : cases) {
        // The casts let through values that no enumerator has, such as type 30 or direction 3.
        const std::string fault = orv::kit::PinFault(
            0, false, {.id = k.id, .direction = static_cast<PinDirection>(k.direction), .type = static_cast<PinType>(k.pinType)});
        EXPECT_NE(fault.find(k.fault), std::string::npos) << k.what << ": " << fault;
    }
    // The accepted case: one pin is declared, so id 2 is next in order, and an empty text means no
    // fault.
    EXPECT_EQ(orv::kit::PinFault(1, false, {.id = 2, .direction = PIN_MANAGER_INPUT, .type = IN_MANAGE}), "");
}

TEST(Links, ConnectionInfoRecordsTheLinkAndThePeerName) {
    TestContainer page;
    const int a = page.add(relay()), b = page.add(relay());
    // Links run from an own pin to a peer's pin, here output 2 of a to input 1 of b; the checks
    // below read the record on the side of a.
    page.link(a, 2, b, 1);
    auto* ca = page.component(a);
    ASSERT_EQ(ca->m_links.size(), 1u);
    EXPECT_EQ(ca->m_links[0].peerWindow, page.window(b));
    EXPECT_EQ(ca->m_links[0].peerDispatch, static_cast<orv::com::Dispatch*>(page.control(b)));
    EXPECT_EQ(ca->m_links[0].ownPinId, 2);
    EXPECT_EQ(ca->m_links[0].peerPinId, 1);
    // Pin 2 sits at index 1. A peer on the same page sets connected but not otherPageLink.
    EXPECT_TRUE(ca->m_pins[1].connected);
    EXPECT_FALSE(ca->m_pins[1].otherPageLink);
    ASSERT_EQ(ca->m_peerNames.size(), 1u);
    EXPECT_EQ(ca->m_peerNames[0].name, "");  // not a script component
    EXPECT_EQ(ca->m_peerNames[0].peerWindow, page.window(b));
}

TEST(Links, ScriptComponentsNamePeersBySameOrOtherPage) {
    TestContainer page, otherPage;
    const int script = page.add(relay()), here = page.add(relay());
    const int there = otherPage.add(relay());
    // This has to be set before the links are made, because the peer's name is worked out while
    // the link is recorded.
    page.component(script)->b_isScript = true;
    // Both peers get the same caption, so only the ending can tell them apart: "Генератор" becomes
    // "generator", then _D for a peer on the script's own page and _L for one on another page.
    page.control(here)->putProperty(DISPID_Caption, std::string("Генератор"));
    otherPage.control(there)->putProperty(DISPID_Caption, std::string("Генератор"));
    Variant r;
    // The arguments are own window, own pin, peer window, peer pin. Calling the method directly
    // allows a peer on another page, which the indexes of a single page could not name.
    page.control(script)->callMethod(DISPID_connectionInfo, &r, std::int32_t(page.window(script)), std::int32_t(2),
                                     std::int32_t(page.window(here)), std::int32_t(1));
    page.control(script)->callMethod(DISPID_connectionInfo, &r, std::int32_t(page.window(script)), std::int32_t(2),
                                     std::int32_t(otherPage.window(there)), std::int32_t(1));
    auto* s = page.component(script);
    ASSERT_EQ(s->m_peerNames.size(), 2u);
    EXPECT_EQ(s->m_peerNames[0].name, "generator_D");
    EXPECT_EQ(s->m_peerNames[1].name, "generator_L");
}

TEST(Links, UnansweredGetOrvIDispatchRecordsALinkThatNeverCarriesValues) {
    TestContainer page;
    const int a = page.add(relay()), b = page.add(relay());
    // Switched off before linking, since the peer's dispatch is asked for while the link is
    // recorded. The link is still kept, but with a null peerDispatch and no peer name.
    page.answerGetOrvIDispatch = false;
    page.link(a, 2, b, 1);
    auto* ca = page.component(a);
    ASSERT_EQ(ca->m_links.size(), 1u);
    EXPECT_EQ(ca->m_links[0].peerDispatch, nullptr);
    EXPECT_TRUE(ca->m_peerNames.empty());
    // Sending has to pass over a link whose peerDispatch is null; pin 2 has no other link, so
    // nothing may arrive.
    ca->SendValueToLinks(2, "", COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    EXPECT_TRUE(static_cast<fwtest::RelayCtrl*>(page.control(b))->received.empty());
}

TEST(Links, RemovingOneOfTwoLinksClearsThePinsConnectedFlag) {
    TestContainer page;
    const int src = page.add(relay()), p1 = page.add(relay()), p2 = page.add(relay());
    page.link(src, 2, p1, 1);
    page.link(src, 2, p2, 1);
    page.removeLink(src, 2, p1, 1);
    auto* s = page.component(src);
    ASSERT_EQ(s->m_links.size(), 1u);
    EXPECT_EQ(s->m_links[0].peerWindow, page.window(p2));
    EXPECT_EQ(s->m_peerNames.size(), 1u);
    // The flag drops although the link to p2 still starts at this pin. A cleared flag therefore
    // does not prove that the pin has no links; m_links does.
    EXPECT_FALSE(s->m_pins[1].connected);
    // An own pin id outside the pin list erases the links and touches no flag.
    page.removeLink(src, 9, p2, 1);
    EXPECT_EQ(s->m_links.size(), 1u);  // pin 9 has no link
    orv::win::SendMessage(page.window(src), WM_ORV_REMOVE_LINK, page.window(p2), 0);
    EXPECT_EQ(s->m_links.size(), 1u);
}

TEST(Links, CloseTellsEachPeerOncePerLink) {
    TestContainer page;
    const int closing = page.add(relay());
    // The test holds its own references to the counters, so it can read them after the page has
    // closed the component.
    auto p1 = orv::com::makeRef<PeerClosedCounter>(), p2 = orv::com::makeRef<PeerClosedCounter>();
    const int a = page.add(orv::com::Ref<COleControl>(p1.get()));
    const int b = page.add(orv::com::Ref<COleControl>(p2.get()));
    // Three links touch the closing component: one to a, one to b and one from a. Direction does
    // not matter for the count, so a is told twice and b once.
    page.link(closing, 2, a, 1);
    page.link(closing, 2, b, 1);
    page.link(a, 2, closing, 1);
    // Read before closing, because the peers are told this handle and the component gives up its
    // window when it closes.
    const auto closingWindow = page.window(closing);
    page.close(closing);
    // The peers are told by posted messages, so the queue must be emptied before the counters are
    // read.
    orv::win::processPostedMessages();
    EXPECT_EQ(p1->closedPeers, (std::vector<orv::win::HWND>{closingWindow, closingWindow}));
    EXPECT_EQ(p2->closedPeers, (std::vector<orv::win::HWND>{closingWindow}));
}

TEST(Names, Transliteration) {
    fwtest::RelayCtrl c;
    // The control lives on the stack. The extra reference keeps a balanced addRef and release
    // inside a call from bringing the count to zero.
    c.addRef();
    // Without the script flag the answer is this fixed text and not an empty string, so callers
    // must set the flag first.
    EXPECT_EQ(c.TransliterateName("Сигнал"), "b_isScript not Supported");
    c.b_isScript = true;
    // Letters become lower-case Latin and a space inside becomes an underscore. A leading digit
    // gets an m in front ("3 фаза" gives "m3_faza") and a leading space is dropped. Hard signs
    // vanish, й gives nothing in "й" and "ий" but i in "май", and a character such as № passes
    // unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Бегун 2", "begun_2"}, {"3 фаза", "m3_faza"}, {"Сигнал", "signal"}, {"й", ""},
        {"ий", "i"},           {"май", "mai"},        {"Ёж", "ezh"},        {" Насос", "nasos"},
        {"Щука_Ъ", "shuka_"},   {"Pump-A", "pump-a"},  {"объём", "obem"},    {"цех №5", "tseh_№5"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(c.TransliterateName(in), out) << in;
    // The plain form only lowers the case and turns each space into an underscore. It keeps the
    // alphabet, a leading space (" x" gives "_x"), double spaces and a leading digit.
    const std::pair<const char*, const char*> plain[] = {
        {"Бегун 2", "бегун_2"}, {"3 фаза", "3_фаза"}, {" x", "_x"}, {"a  b", "a__b"}, {"", ""},
    };
    for (auto [in, out] : plain) EXPECT_EQ(COrvBasicOle::MakePlainName(in), out) << in;
}

}  // namespace
