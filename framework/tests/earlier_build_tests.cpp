// The earlier build of the base: its reduced dispatch table, no watch mode,
// its transliteration, channel class codes and posted channel comparison,
// run visibility, closing, and the array processor's host buffers.

#include <gtest/gtest.h>

#include <set>

#include "buildcomponents.h"
#include "framework/testing/testcontainer.h"
#include "platform/connlink/connlink.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;

namespace {

using fwtest::EarlierCtrl;

int addEarlier(TestContainer& page, bool wantsBuffers = false) {
    auto c = orv::com::makeRef<EarlierCtrl>();
    c->wantsBuffers = wantsBuffers;
    return page.add(orv::com::Ref<COleControl>(c.get()));
}
// The cast is unchecked, so the index must come from addEarlier; a link control's index would give
// a pointer of the wrong type.
EarlierCtrl* early(TestContainer& page, int i) { return static_cast<EarlierCtrl*>(page.control(i)); }

TEST(EarlierBuild, DispatchTableLacksTheLaterMembers) {
    TestContainer page;
    auto* c = page.control(addEarlier(page));
    Variant r;
    // Each id is tried both as a method and as a property, since a member left in the table as
    // either kind would still answer one of the two calls.
    for (int id : {247, 248, 250, 251, 252, 253, 254, 255}) {
        EXPECT_EQ(c->callMethod(id, &r), orv::com::DISP_E_MEMBERNOTFOUND) << id;
        EXPECT_EQ(c->getProperty(id, r), orv::com::DISP_E_MEMBERNOTFOUND) << id;
    }
    std::set<int> ids;
    for (const auto& m : c->members()) ids.insert(m.id);
    for (int id : {202, 204, 205, 214, 218, 220, 224, 227, 228, 230, 235, 240, 241, 242, 244, 245, 246})
        EXPECT_TRUE(ids.count(id)) << id;
    // The value inputs under their names of this build, answering 0.
    const std::pair<const char*, int> names[] = {{"RefrashData", 227}, {"RefrashDataArray1", 235}, {"RefrashData2", 244}};
    for (auto [name, id] : names) EXPECT_EQ(c->idOfName(name), id) << name;
    EXPECT_EQ(c->idOfName("Configuration"), orv::com::DISPID_UNKNOWN);
    // Success together with a 0 result shows that the input is still in the table and takes its
    // arguments, unlike the ids in the first loop, which give an error code.
    ASSERT_EQ(c->callMethod(DISPID_RefreshData, &r, 1, 1, std::string("x"), 5, VALUE_INT), orv::com::S_OK);
    EXPECT_EQ(r.to<std::int32_t>(), 0);
}

TEST(EarlierBuild, WatchMessageIsNotMappedSoNothingIsEchoed) {
    TestContainer page;
    const int a = addEarlier(page), b = addEarlier(page);
    page.link(a, 2, b, 1);
    // The map is searched directly instead of sending the message, because a message without a
    // handler can also return quietly and would prove nothing about the mapping.
    const auto mapped = [&](orv::win::UINT message) {
        return page.control(a)->messageMap()->find([&](const auto& e) { return e.message == message; }) != nullptr;
    };
    EXPECT_FALSE(mapped(WM_ORV_WATCH));
    for (auto message : {WM_ORV_RUN_MODE, WM_ORV_PEER_CLOSED, WM_ORV_CONNECTOR_ACTION, WM_ORV_LINK_ACTION,
                         WM_ORV_INNER_NOTICE, WM_LBUTTONDOWN, WM_ORV_REMOVE_LINK, orv::win::WM_TIMER})
        EXPECT_TRUE(mapped(message)) << message;
    // The component has a live link at this point, so m_watch staying false is not merely the
    // result of having nothing to watch.
    orv::win::SendMessage(page.window(a), WM_ORV_WATCH, 1, 1);
    EXPECT_FALSE(early(page, a)->m_watch);
    // Placing and linking may fire events of their own; clearing them leaves just those of the two
    // sends for the loop below.
    page.clearEvents();
    early(page, a)->SendValueToLinks(2, "", COrvBasicOle::FloatBits(2.5f), VALUE_FLOAT);
    const float data[3] = {1, 2, 3};
    early(page, a)->SendArrayToLinks(2, "", data, 3, VALUE_FLOAT_ARRAY);
    // The check covers the whole id range from EV_EchoFloatValue to EV_EchoArrayValue, both ends
    // included. Events outside it are allowed, so ordinary sending does not fail the test.
    for (const auto& e : page.events) EXPECT_TRUE(e.id < EV_EchoFloatValue || e.id > EV_EchoArrayValue) << e.id;
}

TEST(EarlierBuild, ResetGivesOneToSymmetryLabelAndRunVisibility) {
    TestContainer page;
    auto* c = early(page, addEarlier(page));
    // The control was added without a property bag, so these values come from the reset and not
    // from loaded data.
    EXPECT_EQ(c->isSimetric, 1);
    EXPECT_EQ(c->labelVisible, 1);
    EXPECT_EQ(c->IsVisibleAtRunTime, 1);
    Variant v;
    ASSERT_EQ(c->getProperty(DISPID_IsVisibleAtRunTime, v), orv::com::S_OK);
    EXPECT_EQ(v.type(), orv::com::VT_I4);
    EXPECT_EQ(v.i4(), 1);
    // The flag is cleared first so that IsModified below can be true only because of the property
    // write.
    c->SetModifiedFlag(false);
    ASSERT_EQ(c->putProperty(DISPID_IsVisibleAtRunTime, Variant(std::int32_t(0))), orv::com::S_OK);
    EXPECT_EQ(c->IsVisibleAtRunTime, 0);
    EXPECT_TRUE(c->IsModified());
}

TEST(EarlierBuild, HelpTextIsExchangedAlsoWhenTheGuardHoldsTheRestBack) {
    CPropertyBag bag;
    // The key mixes a Latin z into a Cyrillic word. Loading finds the caption under exactly this
    // spelling, so tidying it here would make the second half of the test lose the caption.
    bag.add("Назваzние", Variant(std::string("Сохранённый")));
    bag.add("Виден в режиме RUN", Variant(std::int32_t(0)));
    bag.add("Подсказка", Variant(std::string("подсказка")));
    auto c = orv::com::makeRef<EarlierCtrl>();
    // A non-zero ident set before Load makes the exchange skip the caption and the run visibility,
    // which keep their initial values "" and 1, while the help text is still read.
    c->uniqueIdent = 77;  // already identified by the host
    ASSERT_TRUE(c->Load(bag));
    EXPECT_EQ(c->sHelpString, "подсказка");
    EXPECT_EQ(c->Caption, "");
    EXPECT_EQ(c->IsVisibleAtRunTime, 1);

    auto fresh = orv::com::makeRef<EarlierCtrl>();
    // The first Load has already read through the bag, so it is set back to its start before a
    // second control reads it.
    bag.rewind();
    ASSERT_TRUE(fresh->Load(bag));
    EXPECT_EQ(fresh->Caption, "Сохранённый");
    EXPECT_EQ(fresh->IsVisibleAtRunTime, 0);
    CPropertyBag saved;
    fresh->Save(saved);
    // The help text is written after everything else, which fits its place outside the guarded
    // part of the exchange.
    EXPECT_EQ(saved.entries().back().name, "Подсказка");
    EXPECT_NE(saved.find("Виден в режиме RUN"), nullptr);
}

TEST(EarlierBuild, ViewModeIsAskedBySetStandardSizeNotAtCreation) {
    TestContainer page(true);
    // Clearing before the control is added limits the count below to what its creation causes.
    page.clearEvents();
    auto c = orv::com::makeRef<EarlierCtrl>();
    const int i = page.add(orv::com::Ref<COleControl>(c.get()));
    // Asked once, by the creation handler's SetStandardSize.
    EXPECT_EQ(page.eventsWithId(EV_defineView).size(), 1u);
    EXPECT_EQ(c->m_viewMode, VIEW_OPERATOR);
    // Registered on every page.
    EXPECT_EQ(c->moduleState().instances.back().window, page.window(i));
    page.clearEvents();
    // A new width asks the page exactly once more, so the view mode is not settled for good at
    // creation.
    c->putProperty(DISPID_Width, Variant(std::uint32_t(140)));
    EXPECT_EQ(page.eventsWithId(EV_defineView).size(), 1u);
}

TEST(EarlierBuild, RunModeHidesOnAnyPageWhenNotVisibleAtRun) {
    for (bool operatorView : {false, true}) {
        // Messages still queued from an earlier round or test are delivered now, so that they
        // cannot arrive in the middle of this round.
        orv::win::processPostedMessages();
        TestContainer page(operatorView);
        const int i = addEarlier(page);
        auto* c = early(page, i);
        if (!operatorView) c->m_viewMode = VIEW_OPERATOR;  // let the design page show it, to see it hide
        c->showWindow(true);
        ASSERT_TRUE(c->isVisible());
        // The field is written directly, not through the property, so nothing else happens before
        // the run mode message arrives.
        c->IsVisibleAtRunTime = 0;
        // Values held on the pins are none of this build's business: nothing is cleared or pulled.
        orv::win::SendMessage(page.window(i), WM_ORV_RUN_MODE, 1, 1);
        EXPECT_FALSE(c->isVisible()) << operatorView;
        EXPECT_TRUE(c->m_run);
        // With the flag cleared here, IsModified below shows that leaving run mode, which brings
        // the component back into view, also marks it as changed.
        c->SetModifiedFlag(false);
        orv::win::SendMessage(page.window(i), WM_ORV_RUN_MODE, 0, 0);
        EXPECT_TRUE(c->isVisible()) << operatorView;
        EXPECT_TRUE(c->IsModified());
        EXPECT_FALSE(c->m_run);
    }
}

TEST(EarlierBuild, Transliteration) {
    // The object lives on the stack, so it takes a reference of its own: a temporary reference
    // taken and released during a call then cannot bring the count to zero and delete it.
    EarlierCtrl c;
    c.addRef();
    // While b_isScript is false the method returns this fixed text instead of a transliteration,
    // so the flag must be set before the cases below.
    EXPECT_EQ(c.TransliterateName("Сигнал"), "b_isScript not Supported");
    c.b_isScript = true;
    // Each space becomes "_", Cyrillic letters become lower-case Latin, and a digit in first place
    // gets an "m" before it. For "цех №5" the letters give "tseh", the space "_", the sign is
    // dropped and the digit stays, which makes "tseh_5".
    const std::pair<const char*, const char*> cases[] = {
        {" Pump насос", "__nasos"},  // a leading space too; Latin letters dropped
        {" Насос", "_nasos"},
        {"Бегун 2", "begun_2"},      // a later digit gets no "m"
        {"3 фаза", "m3_faza"},
        {"Щука_Ъ", "shuka"},         // "_" is neither space, digit nor Cyrillic
        {"цех №5", "tseh_5"},
        {"Ёж-май", "ezhmai"},
        {"ABC", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(c.TransliterateName(in), out) << in;
}

TEST(EarlierBuild, ScriptLinksRegisterTheVariantName) {
    TestContainer page;
    const int script = addEarlier(page), peer = addEarlier(page);
    early(page, script)->b_isScript = true;
    // The caption must be set before linking, because the name is built from it at that moment.
    // The leading space gives "_", the word "nasos", the next space "_", the Latin A is dropped,
    // the 1 stays and "_D" is appended: "_nasos_1_D".
    page.control(peer)->putProperty(DISPID_Caption, std::string(" Насос A1"));
    page.link(script, 2, peer, 1);
    auto* s = early(page, script);
    ASSERT_EQ(s->m_linkRecords.size(), 1u);
    EXPECT_EQ(s->m_linkRecords[0].peerName, "_nasos_1_D");
    EXPECT_EQ(s->m_peerNames[0].name, "_nasos_1_D");
}

TEST(EarlierBuild, ChannelClassCodes) {
    TestContainer page;
    auto* c = early(page, addEarlier(page));
    // The pairs sit on the borders of the ranges: 99 still gives 0 and 100 gives 1, 199 still
    // gives 1 and 200 gives -1. Of the two negative kinds, -5 has a code of its own while -1 gives
    // -1.
    const std::pair<std::int32_t, int> cases[] = {{0, 0},   {99, 0},  {100, 1}, {199, 1},
                                                  {-5, 2},  {200, -1}, {-1, -1}};
    for (auto [kind, code] : cases) {
        c->fillChannels(1, "k", "", 1.0f, 0.1f, kind);
        // fillChannels appends, so back() is the entry just filled although the channel id is 1 in
        // each round.
        EXPECT_EQ(c->m_inChannels.back().integer, code) << kind;
    }
}

TEST(EarlierBuild, ChannelComparisonEndsInPostedMessages) {
    // Time stands still until advance is called, so the delayed comparison runs without real
    // waiting. Being declared before the page, the clock also outlives it.
    orv::win::ManualClock clock;
    orv::win::processPostedMessages();
    TestContainer page;
    auto* c = early(page, addEarlier(page));
    // Refills the list and applies it as a host would. The first pump handles what applyChannels
    // posts at once, the advance of 1000 makes the delayed comparison due, and the second pump
    // delivers it with the message it posts.
    auto push = [&](std::vector<int> ids) {
        c->removeAllChannels();
        for (int id : ids) c->fillChannels(id, "ch" + std::to_string(id), "", 1.0f, 0.1f, 0);
        c->applyChannels();
        orv::win::processPostedMessages();
        clock.advance(1000);
        orv::win::processPostedMessages();
    };
    struct Step {
        std::vector<int> ids;
        UINT message;
        std::vector<int> current;
    };
    // The steps build on one another: each new list is compared with the current list the step
    // before left behind, so reordering them changes the expected messages. Going from {1, 2, 3}
    // to {1} removes two channels.
    const Step steps[] = {
        {{1, 2}, WM_ORV_CHANNELS_ADDED, {1, 2}},
        {{1, 2, 3}, WM_ORV_CHANNELS_ADDED, {1, 2, 3}},
        {{1}, WM_ORV_CHANNELS_REMOVED, {1}},
        {{7}, WM_ORV_CHANNELS_ADDED, {1}},  // the same count: the list is kept
    };
    for (const Step& s : steps) {
        c->channelMessages.clear();
        push(s.ids);
        EXPECT_EQ(c->channelMessages, std::vector<UINT>{s.message});
        std::vector<int> current;
        for (const auto& ch : c->m_curChannels) current.push_back(ch.channelId);
        EXPECT_EQ(current, s.current);
    }
    // Channels 2 and 3 from the third step are still listed after the fourth, which kept the
    // current list and so removed nothing.
    ASSERT_EQ(c->m_removedChannels.size(), 2u);
    EXPECT_EQ(c->m_removedChannels[0].channelId, 2);
}

TEST(EarlierBuild, PeerClosedNoticeAndClosing) {
    orv::win::processPostedMessages();
    TestContainer page;
    const int closing = addEarlier(page), a = addEarlier(page), b = addEarlier(page);
    const int l1 = page.add(orv::com::Ref<COleControl>(orv::com::makeRef<COrvConnLinkCtrl>().get()));
    const int l2 = page.add(orv::com::Ref<COleControl>(orv::com::makeRef<COrvConnLinkCtrl>().get()));
    page.link(closing, 2, a, 1);
    page.link(closing, 2, b, 1);
    page.link(a, 2, closing, 1);
    auto* c = early(page, closing);
    orv::win::SendMessage(page.window(closing), WM_ORV_PEER_CLOSED, page.window(a), 1);
    // Links are recorded at both ends, so the two outgoing links and the incoming one make three.
    // A closing notice with lParam 1 leaves them all in place.
    EXPECT_EQ(c->m_links.size(), 3u);
    EXPECT_EQ(c->m_linkRecords.size(), 3u);
    c->SaveConnectionLinkHandle(static_cast<std::int32_t>(page.window(l1)));
    c->SaveConnectionLinkHandle(static_cast<std::int32_t>(page.window(l2)));
    // The handle is read before closing, since the link controls are later asked which window they
    // were told about.
    const auto window = page.window(closing);
    page.clearEvents();
    page.close(closing);
    orv::win::processPostedMessages();
    for (int l : {l1, l2})
        EXPECT_EQ(static_cast<COrvConnLinkCtrl*>(page.control(l))->closedOwners(), std::vector<orv::win::HWND>{window});
    // One notice is sent per link, not per peer: the first peer is linked in both directions and
    // gets two, the second gets one.
    EXPECT_EQ(early(page, a)->peerClosedNotices, 2);
    EXPECT_EQ(early(page, b)->peerClosedNotices, 1);
    EXPECT_TRUE(early(page, a)->m_linkRecords.empty());
    EXPECT_TRUE(early(page, b)->m_links.empty());
    EXPECT_EQ(page.eventsWithId(EV_connectToServer).size(), 1u);
}

TEST(EarlierBuild, ArrayProcessorGetsTwoHostBuffersAndARamp) {
    // The component writes through raw pointers into these vectors, so they have the full size and
    // are declared before the page, which makes them outlive it. The -1 filling shows which
    // elements were written.
    std::vector<float> first(kMaxArrayCount, -1.0f), second(kMaxArrayCount, -1.0f);
    std::vector<std::vector<std::int32_t>> asked;
    int answered = 0;
    TestContainer page;
    // The handler must be in place before the control is added, because the requests come during
    // placement. Returning false leaves other events unanswered.
    page.onEvent = [&](int, orv::com::DispId id, std::span<const Variant> p) {
        if (id != EV_AllocSharedFloatBuffer) return false;
        asked.push_back({p[0].to<std::int32_t>().value_or(-1), p[1].to<std::int32_t>().value_or(-1),
                         p[2].to<std::int32_t>().value_or(-1)});
        float* buffer = answered == 0 ? first.data() : second.data();
        // These two arguments are references to the component's own variables, so the buffer
        // number and address are handed back through them even though the span is const.
        p[3].setReferenced(Variant(std::int32_t(10 + answered)));
        p[4].setReferenced(Variant(orv::com::toIntPtr(buffer)));
        ++answered;
        return true;
    };
    const int i = addEarlier(page, true);
    const auto w = static_cast<std::int32_t>(page.window(i));
    // Both requests carry the same arguments, so only their order tells them apart: the first
    // answer, number 10, becomes the output and the second, number 11, the axis.
    EXPECT_EQ(asked, (std::vector<std::vector<std::int32_t>>{{w, 1, kMaxArrayCount}, {w, 1, kMaxArrayCount}}));
    const auto& buffers = early(page, i)->buffers;
    EXPECT_EQ(buffers.outputNumber, 10);
    EXPECT_EQ(buffers.output, first.data());
    EXPECT_EQ(buffers.axisNumber, 11);
    EXPECT_EQ(buffers.axis, second.data());
    EXPECT_EQ(second[0], 0.0f);
    EXPECT_EQ(second[1], 1.0f);
    // Element n of the ramp holds n, so the last of the 500000 elements holds 499999, a value that
    // a float still represents exactly.
    EXPECT_EQ(second[kMaxArrayCount - 1], 499999.0f);
    EXPECT_EQ(first[0], -1.0f);  // the output buffer is left to the component
}

TEST(EarlierBuild, NoHostBuffersMeansNothingIsWritten) {
    TestContainer page;
    // The event counts as answered, but the reference arguments are left untouched. The component
    // therefore sees null addresses and must not write its ramp through them.
    page.onEvent = [](int, orv::com::DispId id, std::span<const Variant>) { return id == EV_AllocSharedFloatBuffer; };
    const int i = addEarlier(page, true);
    EXPECT_EQ(early(page, i)->buffers.output, nullptr);
    EXPECT_EQ(early(page, i)->buffers.axis, nullptr);
}

}  // namespace
