// The fixed protocol of every component: dispatch ids 206-255, creation and
// closing, the instance registry.

#include <gtest/gtest.h>

#include "framework/testing/testcontainer.h"
#include "testcomponents.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;
using fwtest::relay;

namespace {

TEST(Protocol, IdsTheBaseDoesNotAnswerAreMemberNotFound) {
    TestContainer page;
    const int i = page.add(relay());
    // These ids lie inside the protocol's range but have no entry in the base. Each is tried both
    // as a property and as a method, since a map entry could answer just one of the two.
    for (int id : {214, 215, 216, 217, 218, 220, 224, 234, 243, 249}) {
        Variant r;
        EXPECT_EQ(page.control(i)->invoke(id, orv::com::DISPATCH_PROPERTYGET, {}, &r), orv::com::DISP_E_MEMBERNOTFOUND)
            << id;
        EXPECT_EQ(page.control(i)->invoke(id, orv::com::DISPATCH_METHOD, {}, &r), orv::com::DISP_E_MEMBERNOTFOUND)
            << id;
    }
}

TEST(Protocol, PropertiesGetAndPutAsTheProtocolSays) {
    TestContainer page;
    const int i = page.add(relay());
    auto* c = page.component(i);
    auto get = [&](int id) {
        Variant v;
        EXPECT_EQ(c->getProperty(id, v), orv::com::S_OK) << id;
        return v;
    };
    auto put = [&](int id, Variant v) { EXPECT_EQ(c->putProperty(id, v), orv::com::S_OK) << id; };

    struct Case {
        int id;
        Variant value;
        Variant expected;   // what get answers after the put
        bool marksModified;
    };
    // The rows fall into three kinds. Size and LeftX/LeftY are stored without marking the control
    // modified. Most others are stored and mark it. savedHwnd, LabelHWND and IsSource drop the
    // value, so a put of 99 or 1 reads back as 0, but they still mark it.
    const Case cases[] = {
        {DISPID_CompWidth, std::int32_t(77), std::int32_t(77), false},
        {DISPID_CompHeight, std::int32_t(33), std::int32_t(33), false},
        {DISPID_LeftX, std::int32_t(5), std::int32_t(5), false},
        {DISPID_LeftY, std::int32_t(6), std::int32_t(6), false},
        {DISPID_Caption, std::string("Насос 1"), std::string("Насос 1"), true},
        {DISPID_SecondIdent, std::int32_t(4242), std::int32_t(4242), true},
        {DISPID_savedHwnd, std::int32_t(99), std::int32_t(0), true},
        {DISPID_LabelHWND, std::int32_t(99), std::int32_t(0), true},
        {DISPID_IsSource, std::int32_t(1), std::int32_t(0), true},
        {DISPID_sHelpString, std::string("подсказка"), std::string("подсказка"), true},
        {DISPID_queue, std::int32_t(3), std::int32_t(3), true},
        {DISPID_Configuration, std::string("Debug"), std::string("Debug"), true},
        {DISPID_QueOnRun, std::int32_t(1), std::int32_t(1), true},
        // Callers pass unsigned where a signed integer is declared, and the reverse.
        {DISPID_queue, std::uint32_t(7), std::int32_t(7), true},
        {DISPID_Left, std::int32_t(40), std::uint32_t(40), true},
    };
    for (const auto& k : cases) {
        // Cleared before each put, or the true left by one row would hide a missing mark in the
        // next.
        c->SetModifiedFlag(false);
        put(k.id, k.value);
        EXPECT_EQ(get(k.id), k.expected) << k.id;
        EXPECT_EQ(c->IsModified(), k.marksModified) << k.id;
    }
    // hasLeftOffset and hasRightOffset answer the flags; their put only marks modified.
    EXPECT_EQ(get(DISPID_hasLeftOffset), Variant(std::int32_t(1)));
    EXPECT_EQ(get(DISPID_hasRightOffset), Variant(std::int32_t(1)));
    c->SetModifiedFlag(false);
    put(DISPID_hasLeftOffset, std::int32_t(0));
    EXPECT_EQ(get(DISPID_hasLeftOffset), Variant(std::int32_t(1)));
    EXPECT_TRUE(c->IsModified());
    // IdentModify reads and sets the modified state.
    put(DISPID_IdentModify, std::int32_t(0));
    // The put above left the control modified, so the 0 read here can only come from writing 0 to
    // this property.
    EXPECT_EQ(get(DISPID_IdentModify), Variant(std::int32_t(0)));
    // meDispatch is the control itself.
    EXPECT_EQ(get(DISPID_meDispatch).dispatch(), static_cast<orv::com::Dispatch*>(c));
    // The caption put tells the page view.
    EXPECT_TRUE(get(DISPID_uniqueIdent).i4() == static_cast<std::int32_t>(c->handle()));
}

TEST(Protocol, MethodsWithFixedAnswers) {
    TestContainer page;
    auto* c = page.control(page.add(relay()));
    // The helper demands S_OK, which sets these members apart from the unanswered ids: they exist
    // and succeed even where they do nothing but answer 0.
    auto call = [&](int id, std::vector<Variant> args) {
        Variant r;
        EXPECT_EQ(c->invoke(id, orv::com::DISPATCH_METHOD, args, &r), orv::com::S_OK) << id;
        return r;
    };
    // The value-taking calls below use kinds that the relay has no handling of its own for, so the
    // answer is the base's.
    const Variant zero(std::int32_t(0));
    EXPECT_EQ(call(DISPID_GetMethodsDisp, {}), zero);
    EXPECT_EQ(call(DISPID_ResetMemoryLeak, {}), zero);
    EXPECT_EQ(call(DISPID_GetMemoryLeak, {}), zero);
    EXPECT_EQ(call(DISPID_RefreshData3, {std::int32_t(1), std::int32_t(1), std::string("x"), std::int64_t(5),
                                         std::int32_t(0), std::int32_t(0)}),
              zero);
    EXPECT_EQ(call(DISPID_RefreshData5, {std::int32_t(1), std::int32_t(1), std::string("x"), 2.5, std::int32_t(0)}),
              zero);
    EXPECT_EQ(call(DISPID_RefreshDataArray1, {std::int32_t(1), Variant(), Variant()}), zero);
    EXPECT_EQ(call(DISPID_OnChangeGenParam, {std::int32_t(1), 2.0f, std::string("t")}), zero);
    EXPECT_EQ(call(DISPID_ContactCaption, {std::int32_t(1)}), Variant(std::string("Вход\tзначение")));
    EXPECT_EQ(call(DISPID_ContactCaption, {std::int32_t(9)}), Variant(std::string("-.-")));
}

TEST(Protocol, ADerivedMapAnswers227InsteadOfTheBase) {
    TestContainer page;
    // Kept under its own type, so that the lists can be read after the page has taken the control.
    auto own = orv::com::makeRef<fwtest::OwnRefreshCtrl>();
    page.add(orv::com::Ref<COleControl>(own.get()));
    Variant r;
    own->callMethod(DISPID_RefreshData, &r, std::uint32_t(1), std::uint32_t(1), std::string(), std::int32_t(42),
                    std::int32_t(VALUE_INT));
    EXPECT_EQ(own->ownValues, std::vector<std::int32_t>{42});
    // The derived entry replaces the base's handler and does not run beside it; otherwise 42 would
    // have reached received too.
    EXPECT_TRUE(own->received.empty());
    // The other base members still answer.
    EXPECT_EQ(own->getProperty(DISPID_queue, r), orv::com::S_OK);
}

TEST(Protocol, DesignInstancesRegisterAndNumberTheirCaptions) {
    // A fresh library state for this test: the registry belongs to the library.
    ModuleState module;
    // The module state is set before the control is handed to a page, because registration and the
    // numbered caption happen while it is being added. The state is declared ahead of the pages,
    // so it outlives the controls that point to it.
    auto make = [&] {
        auto r = orv::com::makeRef<fwtest::RelayCtrl>();
        r->SetModuleState(&module);
        return orv::com::Ref<COleControl>(r.get());
    };
    TestContainer design;
    TestContainer operatorPage(true);
    const int a = design.add(make());
    EXPECT_EQ(module.instances.size(), 1u);
    // Numbers start at 0 and captions at 1, so number 0 gives "Реле_1".
    EXPECT_EQ(module.instances[0].number, 0);
    EXPECT_EQ(design.component(a)->Caption, "Реле_1");
    const int b = design.add(make());
    const auto bWindow = module.instances[1].window;
    // Closing clears the closing instance's own entry and no other.
    design.close(a);
    // A closed instance's entry stays in the list with its window set to 0. Removing it would move
    // the entry of b from index 1 to 0.
    EXPECT_EQ(module.instances[0].window, 0u);
    EXPECT_EQ(module.instances[1].window, bWindow);
    EXPECT_NE(bWindow, 0u);
    design.close(b);
    EXPECT_EQ(module.instances[1].window, 0u);
    // Operator-view instances are not registered.
    operatorPage.add(make());
    EXPECT_EQ(module.instances.size(), 2u);
    const int c = design.add(make());
    ASSERT_EQ(module.instances.size(), 3u);
    // Numbers are not used again: both earlier design instances are closed, yet the new one gets 2
    // and the caption "Реле_3". The operator instance in between used up no number.
    EXPECT_EQ(module.instances[2].number, 2);
    EXPECT_EQ(design.component(c)->Caption, "Реле_3");
}

TEST(Protocol, ViewModeComesFromTheContainer) {
    TestContainer design, operatorPage(true);
    EXPECT_EQ(design.component(design.add(relay()))->m_viewMode, VIEW_DESIGN);
    EXPECT_EQ(operatorPage.component(operatorPage.add(relay()))->m_viewMode, VIEW_OPERATOR);
}

TEST(Protocol, ConnectToServerOnlyAfterEnableServerConnection) {
    TestContainer page;
    const int plain = page.add(relay(false));
    const int reader = page.add(relay(true));
    // Both relays have been added by now, but only the one made with true may have fired, so a
    // single event is expected.
    auto fired = page.eventsWithId(EV_connectToServer);
    ASSERT_EQ(fired.size(), 1u);
    // The page numbers its controls from kFirstComponentControlId, so the index in the page
    // identifies the sender.
    EXPECT_EQ(fired[0].controlId, kFirstComponentControlId + reader);
    // The first argument tells connecting (1) from disconnecting (0); the second names the
    // component by its window.
    EXPECT_EQ(fired[0].args[0], Variant(std::int32_t(1)));
    EXPECT_EQ(fired[0].args[1], Variant(std::int32_t(page.window(reader))));

    page.clearEvents();
    // Read before closing and compared afterwards: the event fired on closing must still carry the
    // component's identity from its lifetime.
    const auto readerIdent = page.component(reader)->uniqueIdent;
    page.close(plain);
    page.close(reader);
    fired = page.eventsWithId(EV_connectToServer);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].args[0], Variant(std::int32_t(0)));
    EXPECT_EQ(fired[0].args[1], Variant(readerIdent));
}

}  // namespace
