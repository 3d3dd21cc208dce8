// The playback generator's and current-level meter's build of the base: the
// 64-bit, double and object senders, the double pin value, the OPC quality
// conversions, the shared string array and the generator's Unit wrapper form.

#include <gtest/gtest.h>

#include "buildcomponents.h"
#include "framework/testing/testcontainer.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/clock.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;

namespace {

using fwtest::PlaybackCtrl;

// The returned index is what pb, link and close take. The Ref built from the raw pointer needs a
// reference of its own, as the one from makeRef ends with the statement.
int addPlayback(TestContainer& page) {
    return page.add(orv::com::Ref<COleControl>(orv::com::makeRef<PlaybackCtrl>().get()));
}
// The cast is unchecked, so the index must come from addPlayback and not from a control of another
// class on the same page.
PlaybackCtrl* pb(TestContainer& page, int i) { return static_cast<PlaybackCtrl*>(page.control(i)); }

TEST(PlaybackBuild, Int64ArrivesWholeWithItsCountCapped) {
    TestContainer page;
    const int src = addPlayback(page), a = addPlayback(page), b = addPlayback(page);
    page.link(src, 2, a, 1);
    page.link(src, 2, b, 1);
    // The values would show a cut to 32 bits: 2^32 would arrive as 0 and 7 * 2^40 + 5 as 5. For
    // the counts, 500001 is lowered to 500000, while 500000 and 0 pass unchanged.
    struct Case {
        std::int64_t value;
        std::int32_t count, sentCount;
    };
    for (Case k : {Case{std::int64_t(1) << 32, 10, 10}, Case{(std::int64_t(7) << 40) + 5, 500001, 500000},
                   Case{-(std::int64_t(1) << 33), 500000, 500000}, Case{42, 0, 0}}) {
        // Emptied for each case, so that the size of 1 below means one delivery by this send.
        pb(page, a)->int64s.clear();
        pb(page, b)->int64s.clear();
        pb(page, src)->SendInt64ToLinks(2, "t", k.value, k.count, VALUE_INT);
        for (int peer : {a, b}) {
            ASSERT_EQ(pb(page, peer)->int64s.size(), 1u);
            const auto& got = pb(page, peer)->int64s[0];
            EXPECT_EQ(got.value, k.value);
            EXPECT_EQ(got.count, k.sentCount);
            EXPECT_EQ(got.sender, static_cast<int>(page.window(src)));
            // The receiver is told its own pin, 1, and not the sender's pin 2.
            EXPECT_EQ(got.pinId, 1);
            EXPECT_EQ(got.text, "t");
            EXPECT_EQ(got.valueType, VALUE_INT);
        }
    }
}

TEST(PlaybackBuild, SendersSkipOtherPinsAndGonePeersAndKeepLinkOrder) {
    TestContainer page;
    const int src = addPlayback(page), a = addPlayback(page), gone = addPlayback(page), other = addPlayback(page);
    page.link(src, 2, a, 1);
    page.link(src, 2, gone, 1);
    page.link(src, 1, other, 2);
    // A second link to the same peer, made last. Values go out in the order of the links, so a
    // gets pin 1 first and then pin 2.
    page.link(src, 2, a, 2);
    page.close(gone);
    auto* s = pb(page, src);
    // 0.1 + 0.2 is not exactly 0.3 as a double and would change on a detour through float, so the
    // exact comparison below proves that the full double arrived.
    s->SendDoubleToLinks(2, "", 0.1 + 0.2, VALUE_FLOAT);
    EXPECT_EQ(pb(page, a)->doubles, (std::vector<std::pair<int, double>>{{1, 0.1 + 0.2}, {2, 0.1 + 0.2}}));
    EXPECT_TRUE(pb(page, gone)->doubles.empty());
    EXPECT_TRUE(pb(page, other)->doubles.empty());
    s->SendInt64ToLinks(2, "", 1, 1, VALUE_INT);
    EXPECT_EQ(pb(page, a)->int64s.size(), 2u);
    EXPECT_TRUE(pb(page, other)->int64s.empty());
    // None of the senders echoes, also in watch mode.
    orv::win::SendMessage(page.window(src), WM_ORV_WATCH, 1, 1);
    // Drops what linking, closing and the switch to watch mode fired, leaving only events from the
    // two sends below.
    page.clearEvents();
    s->SendDoubleToLinks(2, "", 1.0, VALUE_FLOAT);
    s->SendInt64ToLinks(2, "", 1, 1, VALUE_INT);
    // The echo events are treated as one unbroken range of ids, from EV_EchoFloatValue to
    // EV_EchoArrayValue. Events outside it are allowed.
    for (const auto& e : page.events) EXPECT_TRUE(e.id < EV_EchoFloatValue || e.id > EV_EchoArrayValue);
}

TEST(PlaybackBuild, ObjectsAreLentWithoutChangingTheirReferences) {
    TestContainer page;
    const int src = addPlayback(page), a = addPlayback(page), b = addPlayback(page);
    // A peer that takes no objects (it answers no RefreshData4) stops nobody.
    const int refuses = page.add(orv::com::Ref<COleControl>(orv::com::makeRef<fwtest::ExtendedCtrl>().get()));
    page.link(src, 2, a, 1);
    // Placed between a and b on purpose of the order: b can only receive the object if the sender
    // goes on after this peer's refusal.
    page.link(src, 2, refuses, 1);
    page.link(src, 2, b, 1);
    auto object = orv::com::makeRef<PlaybackCtrl>();
    const auto before = object->refCount();
    pb(page, src)->SendDispatchToLinks(2, "obj", object.get(), VALUE_OBJECT);
    // The count is the same once the send returns, so no peer owns the object afterwards. A
    // receiver that wants to keep it must add a reference of its own.
    EXPECT_EQ(object->refCount(), before);
    ASSERT_EQ(pb(page, a)->objects.size(), 1u);
    EXPECT_EQ(pb(page, a)->objects[0].second, static_cast<orv::com::Dispatch*>(object.get()));
    EXPECT_EQ(pb(page, b)->objects.size(), 1u);
}

TEST(PlaybackBuild, QualityConversions) {
    // The text must match exactly. Lower case, an empty text or a trailing space, as in "GOOD ",
    // all fall to 0, the same code as BAD.
    const std::pair<const char*, std::uint32_t> codes[] = {{"GOOD", 192}, {"UNCERTAIN", 64}, {"BAD", 0},
                                                          {"good", 0},    {"", 0},           {"GOOD ", 0}};
    for (auto [text, code] : codes) EXPECT_EQ(COrvBasicOlePlayback::QualityCodeFromText(text), code) << text;
    const std::pair<const char*, std::int32_t> types[] = {{"GOOD", VALUE_FLOAT}, {"UNCERTAIN", VALUE_FLOAT_UNCERTAIN},
                                                         {"", VALUE_FLOAT_BAD},   {"Uncertain", VALUE_FLOAT_BAD}};
    for (auto [text, type] : types) EXPECT_EQ(COrvBasicOlePlayback::ValueTypeFromQualityText(text), type) << text;
    // Codes are compared whole, without masking. 216 is 192 + 24 and 65 is 64 + 1, yet both count
    // as bad, as does every other row that is not exactly 192 or 64.
    const std::pair<std::uint32_t, std::int32_t> fromCode[] = {
        {192, VALUE_FLOAT}, {64, VALUE_FLOAT_UNCERTAIN}, {0, VALUE_FLOAT_BAD}, {216, VALUE_FLOAT_BAD},
        {65, VALUE_FLOAT_BAD}, {0xFFFFFFFF, VALUE_FLOAT_BAD}};
    for (auto [code, type] : fromCode) EXPECT_EQ(COrvBasicOlePlayback::ValueTypeFromQualityCode(code), type) << code;
}

TEST(PlaybackBuild, DoublePinValueIsHeldButNotResent) {
    TestContainer page;
    const int src = addPlayback(page), peer = addPlayback(page);
    page.link(src, 2, peer, 1);
    auto* s = pb(page, src);
    // SetPinValue takes a list index, not a pin id. The size of the list is one past its end, and
    // such a call must change no pin.
    s->SetPinValue(static_cast<int>(s->m_pins.size()), 2.5, "x");
    for (const auto& pin : s->m_pins) EXPECT_FALSE(pin.hasValue);
    s->m_pins[1].valueType = VALUE_FLOAT_ARRAY;
    // Index 1 is pin 2. The double is held even though the pin was just given an array type.
    s->SetPinValue(1, 2.5, "двойное");
    EXPECT_TRUE(s->m_pins[1].hasValue);
    EXPECT_EQ(s->m_pins[1].doubleValue, 2.5);
    EXPECT_EQ(s->m_pins[1].accompanyingText, "двойное");
    Variant r;
    // The peer asks for the value held by the pin it is linked to. The call sends it nothing,
    // because a value set as a double is not sent again.
    s->callMethod(DISPID_GetUncertainData, &r, std::int32_t(page.window(peer)), 1, 2);
    EXPECT_TRUE(pb(page, peer)->values.empty());
    // The float form is still the current base's.
    s->SetPinValue(1, 1.5f, "");
    // The f suffix picks the float overload, which fills floatValue; the double literals above
    // went to doubleValue.
    EXPECT_EQ(s->m_pins[1].floatValue, 1.5f);
}

TEST(PlaybackBuild, SharedStrings) {
    // The host owns the strings and the control only keeps a pointer to the first one. This vector
    // must not be resized while the pointer is in use, and it is declared before the page so that
    // it outlives it.
    std::vector<std::string> host(kMaxArrayCount);
    host[0] = "a";
    host[kMaxArrayCount - 1] = "z";
    bool answer = false;
    std::vector<std::int32_t> asked;
    TestContainer page;
    page.onEvent = [&](int, orv::com::DispId id, std::span<const Variant> p) {
        // Only the allocation request is handled here; false reports every other event as not
        // handled.
        if (id != EV_AllocSharedStringArray) return false;
        asked = {p[0].to<std::int32_t>().value_or(-1), p[1].to<std::int32_t>().value_or(-1),
                 p[2].to<std::int32_t>().value_or(-1)};
        if (answer) {
            // The host answers through two by-reference arguments: the number of the array, then
            // the address of its first string as an integer. Left unwritten, they give the control
            // 0 and a null pointer.
            p[3].setReferenced(Variant(std::int32_t(3)));
            p[4].setReferenced(Variant(orv::com::toIntPtr(host.data())));
        }
        return true;
    };
    const int i = addPlayback(page);
    auto* c = pb(page, i);
    c->ClearSharedStrings();  // nothing to clear yet
    c->AllocSharedStrings();  // the host gives none
    EXPECT_EQ(c->m_sharedStringArrayNumber, 0);
    EXPECT_EQ(c->m_sharedStringArray, nullptr);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{static_cast<std::int32_t>(page.window(i)), -1, kMaxArrayCount}));
    c->ClearSharedStrings();
    // After the refused request there is no array, so clearing must be harmless and leave the
    // host's strings alone.
    EXPECT_EQ(host[0], "a");
    answer = true;
    c->AllocSharedStrings();
    EXPECT_EQ(c->m_sharedStringArrayNumber, 3);
    EXPECT_EQ(c->m_sharedStringArray, host.data());
    c->ClearSharedStrings();
    EXPECT_EQ(host[0], "");
    // The first and the last element are checked, so clearing has to cover all kMaxArrayCount
    // strings and not stop early.
    EXPECT_EQ(host[kMaxArrayCount - 1], "");
}

TEST(PlaybackBuild, ChangeGenParamCarriesTheCallersText) {
    TestContainer page;
    const int i = addPlayback(page);
    page.clearEvents();
    pb(page, i)->RequestChangeGenParam(1234, 5, 2.5f, "C:\\data\\file.dat");
    // Exactly one event, carrying the four arguments in the order of the call; the backslashes of
    // the path arrive unchanged.
    const auto fired = page.eventsWithId(EV_ChangeGenParam);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].args[0].to<std::int32_t>(), 1234);
    EXPECT_EQ(fired[0].args[1].to<std::int32_t>(), 5);
    EXPECT_EQ(fired[0].args[2].to<float>(), 2.5f);
    EXPECT_EQ(fired[0].args[3].str(), "C:\\data\\file.dat");
}

TEST(PlaybackBuild, UnitWrapperFormPausesOnlyWhenAsked) {
    std::vector<std::int64_t> waits;
    // The hook is static, so it serves every CUnit object, and it refers to the local vector. It
    // has to be taken out before the test ends.
    CUnit::SetWaitHook([&](std::int64_t ms) { waits.push_back(ms); });
    CUnitPlayback unit;
    TestContainer page;
    unit.SetProgram("DAC_OCX", page.control(addPlayback(page)));
    EXPECT_EQ(unit.m_programName, "DAC_OCX");
    EXPECT_NE(unit.m_pParent, nullptr);
    // No Unit control here: no call, and the wait only with the pause flag.
    unit.SetParameterBuffer(72, "file.dat", false);
    EXPECT_TRUE(waits.empty());
    // Without a control the answer is 0, yet the pause still takes place: the wait depends on the
    // flag and not on a successful call.
    EXPECT_EQ(unit.SetParameterBuffer(72, "file.dat", true), 0);
    EXPECT_EQ(waits, std::vector<std::int64_t>{150});
    // A well-formed id of an unregistered class and a text that is no class id both end in false.
    EXPECT_FALSE(unit.CreateUnitControl("{00000000-0000-0000-0000-000000000001}", true));
    EXPECT_FALSE(unit.CreateUnitControl("not a class", true));
    CUnit::SetWaitHook({});
}

}  // namespace

namespace {

class PlaybackUnitTest : public orv::testing::UnitControlTest {
protected:
    // Property 900 answers the control's log, one call to a line. Trailing line ends are cut
    // first, or the text after the last one would be empty: "7 DAC_OCX\n23 72 file.dat\n" gives
    // "23 72 file.dat". With a single line rfind finds nothing, and npos + 1 wraps to 0, which
    // takes the whole text.
    static std::string lastCall(CUnit& unit) {
        Variant log;
        EXPECT_EQ(unit.Control()->getProperty(900, log), orv::com::S_OK);
        std::string text = log.str();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
};

TEST_F(PlaybackUnitTest, GeneratorStartsItsProgramAndSendsItsFileWithAPause) {
    std::vector<std::int64_t> waits;
    // No reset is needed at the end of this test, since the fixture's TearDown clears the hook.
    CUnit::SetWaitHook([&](std::int64_t ms) { waits.push_back(ms); });
    CUnitPlayback unit;
    unit.SetProgram("DAC_OCX", &parent);
    ASSERT_TRUE(unit.CreateUnitControl(kUnitControlClsid, false));
    EXPECT_FALSE(unit.Control()->GetEnabled());
    ASSERT_TRUE(unit.CreateUnitControl("{81485d29-20e5-4356-8061-a3552fe20adc}", true));  // the same control
    // Creating the control a second time must replace the first one; otherwise the parent would
    // have two children.
    EXPECT_EQ(parent.children().size(), 1u);
    EXPECT_TRUE(unit.StartProgram());
    EXPECT_EQ(lastCall(unit), "7 DAC_OCX");
    unit.SetParameterBuffer(72, "file.dat", false);
    EXPECT_EQ(lastCall(unit), "23 72 file.dat");
    EXPECT_TRUE(waits.empty());
    unit.SetParameterBuffer(72, "file2.dat", true);
    EXPECT_EQ(lastCall(unit), "23 72 file2.dat");
    // One entry for two sends: only the call with the pause flag waited.
    EXPECT_EQ(waits, std::vector<std::int64_t>{150});
}

}  // namespace
