// Drawing links on the design page: pin types, duplicates, the generator
// inputs, the copy pairs told of a link, the initializer and pages apart.

#include "pagetest.h"

#include "host/pages/linkmaker.h"
#include "host/pages/operateview.h"
#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;
using Result = orv::pages::CLinkMaker::Result;

namespace pagetest {
namespace {

// One pin as the tests write it, in the order id, direction, type. The order matters because the
// braces fill the fields by position; {2, PIN_OUTPUT, OUT_SIGNAL} is output pin 2.
struct PinSpec {
    int id, direction, type;
};

// Gives each test one page and a link maker on the shared model. A link is drawn in two steps,
// start and finish, and between them its state lives in model.linking, model.currentLink and the
// pending row.
class LinkTest : public PageFixture {
protected:
    void SetUp() override {
        frame = addPage();
        ASSERT_NE(frame, nullptr);
        design = frame->designView();
        // The log is shared by the Part objects and outlives a single test, so it is emptied here.
        // One test compares it whole and would otherwise see earlier entries.
        Part::connectionLog().clear();
    }
    // A component on view with pins.
    int comp(CBasic* view, std::initializer_list<PinSpec> pins, const std::string& progId = "CV.Part.1") {
        // The returned record index is what the other helpers take; pins are set on the record
        // after the component has been placed.
        const int i = place(view, {0, 0, 60, 50}, progId);
        for (const PinSpec& p : pins)
            model.Record(i)->SetPin(p.id, "p", "", 0.5f, 0.5f, p.direction, p.type, 0, false, false);
        return i;
    }
    // The twin of record index on the page's operator view.
    int twinOf(int index) {
        const ComponentRecord& r = *model.Record(index);
        const int t = place(frame->operateView(), {10, 10, 110, 70}, r.progId);
        // The copies of one component share a guid, and each record points at the control of the
        // other, so either one leads to its twin.
        model.SetRecordGuid(t, r.guid);
        model.Record(t)->twin = r.control.get();
        model.Record(index)->twin = model.Record(t)->control.get();
        return t;
    }
    orv::win::HWND win(int index) { return model.Record(index)->window(); }
    std::vector<int> liveLinks() {
        std::vector<int> out;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (const ComponentRecord* r = model.Record(i); r && r->isLink) out.push_back(i);
        return out;
    }
    // The fixed points here and in finish are different, so a test can tell which end was stored
    // where: {1, 2} is the first point and {3, 4} the second.
    bool start(int index, int pin) { return maker.StartAtPin(design, index, pin, {1, 2}); }
    Result finish(int index, int pin) { return maker.FinishAtPin(index, pin, {3, 4}); }
    void cancel() {
        // A pending row is removed, but a finished link is kept, because currentLink may still
        // name its row after the second end was accepted.
        if (ComponentRecord* r = model.Record(model.currentLink); r && r->isLink && r->link.pending)
            model.RemoveRecord(model.currentLink);
        model.linking = false;
    }

    CChildFrame* frame = nullptr;
    CBasic* design = nullptr;
    CLinkMaker maker{model};
};

// A mismatch of pin types is reported as Ignored, yet it leaves a refusal text and keeps the row
// pending, so the user can go on to another pin.
TEST_F(LinkTest, PinTypesAreAskedInBothOrdersAndARefusalKeepsLinking) {
    struct Case {
        int out, in;
        bool linked;
    };
    // The ALL types accept a partner of a different kind on either end, while OUT_SIGNAL to
    // IN_STRING and OUT_BOOL to IN_SIGNAL are turned down.
    const Case cases[] = {
        {OUT_SIGNAL, IN_SIGNAL, true},   {OUT_SIGNAL, IN_CONTROLS, true}, {OUT_ALL, IN_STRING, true},
        {OUT_STRING, IN_ALL, true},      {OUT_SIGNAL, IN_STRING, false},  {OUT_BOOL, IN_SIGNAL, false},
    };
    for (const Case& c : cases) {
        // Each case gets two fresh components, so no earlier link can make the pair a duplicate.
        const int a = comp(design, {{2, PIN_OUTPUT, c.out}});
        const int b = comp(design, {{1, PIN_INPUT, c.in}});
        ASSERT_TRUE(start(a, 2));
        EXPECT_TRUE(model.linking);
        EXPECT_EQ(model.firstEndPinType, c.out);
        const int row = model.currentLink;
        EXPECT_TRUE(model.Record(row)->link.pending);
        EXPECT_EQ(finish(b, 1), c.linked ? Result::Linked : Result::Ignored) << c.out << " to " << c.in;
        // A refusal says why; a link says nothing.
        EXPECT_EQ(maker.refusal().empty(), c.linked) << maker.refusal();
        EXPECT_EQ(model.linking, !c.linked);
        EXPECT_EQ(model.Record(row)->link.pending, !c.linked);
        cancel();
    }
}

TEST_F(LinkTest, ThePressOnTheStartPinAndAPinWithoutTypeAreIgnored) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}, {3, PIN_INPUT, 0}});
    ASSERT_TRUE(start(a, 2));
    // This call names the start pin again by window, ident, index and pin number, but passes a
    // fitting input type and direction. A type mismatch therefore cannot be the reason it is
    // ignored.
    EXPECT_EQ(maker.Finish(0, 0, win(a), model.Record(a)->uniqueIdent, a, IN_SIGNAL, PIN_INPUT, 2), Result::Ignored);
    // Pin 3 has type 0 and takes no link. Unlike a type mismatch, this sets no refusal text.
    EXPECT_EQ(finish(a, 3), Result::Ignored);
    EXPECT_TRUE(maker.refusal().empty());  // nothing to tell
    EXPECT_TRUE(model.linking);
    // A pin type of 0 starts nothing.
    cancel();
    const int b = comp(design, {{2, PIN_OUTPUT, 0}});
    EXPECT_FALSE(start(b, 2));
    EXPECT_FALSE(model.linking);
}

TEST_F(LinkTest, TheSamePairTwiceIsRefusedAndLinkingGoesOnFromTheFirstPin) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    const int b = comp(design, {{1, PIN_INPUT, IN_SIGNAL}, {3, PIN_INPUT, IN_SIGNAL}});
    ASSERT_TRUE(start(a, 2));
    ASSERT_EQ(finish(b, 1), Result::Linked);
    ASSERT_TRUE(start(a, 2));
    const int row = model.currentLink;
    EXPECT_EQ(finish(b, 1), Result::Duplicate);
    EXPECT_EQ(maker.refusal(), CLinkMaker::kDuplicateText);
    EXPECT_TRUE(model.linking);
    // The second end is cleared to window 0 and pin -1, which leaves the row as it was after the
    // start. Without that, the next finish would begin from a row that still names the refused
    // pin.
    EXPECT_EQ(model.Record(row)->secondWindow, 0);
    EXPECT_EQ(model.Record(row)->secondPin, -1);
    // The same row ends on another pin.
    EXPECT_EQ(finish(b, 3), Result::Linked);
    EXPECT_TRUE(maker.refusal().empty());
    EXPECT_EQ(model.Record(row)->link.secondPin, 3);
    // Two links remain, from output 2 to pin 1 and from output 2 to pin 3. One output may feed
    // several inputs, and the duplicate attempt added no third row.
    EXPECT_EQ(liveLinks().size(), 2u);
}

TEST_F(LinkTest, TheSuperpositionGeneratorTakesOnlyItsOwnKindOnEachInput) {
    const int noise = comp(design, {{1, PIN_OUTPUT, OUT_SIGNAL}}, "ORV.GeneratorNoise.1");
    const int all = comp(design, {{2, PIN_INPUT, IN_SIGNAL}, {4, PIN_INPUT, IN_SIGNAL}}, kGeneratorAllProgId);
    ASSERT_TRUE(start(noise, 1));
    const int row = model.currentLink;
    // Refused differs from Ignored and Duplicate: it drops the row and ends linking, so a new
    // start is needed before input 4 can be tried.
    EXPECT_EQ(finish(all, 2), Result::Refused);
    EXPECT_EQ(maker.refusal(), std::string(CLinkMaker::kGeneratorText) + "ORV.GeneratorSinus.1");
    EXPECT_EQ(model.Record(row), nullptr);  // the row is gone
    EXPECT_FALSE(model.linking);
    EXPECT_TRUE(part(noise)->connections.empty());
    EXPECT_TRUE(part(all)->connections.empty());

    ASSERT_TRUE(start(noise, 1));
    EXPECT_EQ(finish(all, 4), Result::Linked);
    // The refused attempt told neither component anything, so the accepted link is the first and
    // only connection in the list.
    ASSERT_EQ(part(all)->connections.size(), 1u);
    EXPECT_EQ(part(all)->connections[0][1], 4);

    // Input 9 maps to the same kind as input 2 above, 14 is the last input with a kind, and 15
    // gives null rather than an empty string.
    EXPECT_STREQ(GeneratorKindOfInput(9), "ORV.GeneratorSinus.1");
    EXPECT_STREQ(GeneratorKindOfInput(14), "ORV.GeneratorBarker.1");
    EXPECT_EQ(GeneratorKindOfInput(15), nullptr);
}

TEST_F(LinkTest, EveryCopyPairLearnsOfTheLinkInOrderAndTheRowIsComplete) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    const int b = comp(design, {{1, PIN_INPUT, IN_SIGNAL}});
    const int ta = twinOf(a), tb = twinOf(b);
    // Placing the components may already have marked the model, so the flag is cleared to show
    // that the link itself sets it.
    model.modified = false;
    ASSERT_TRUE(start(a, 2));
    const int row = model.currentLink;
    ASSERT_EQ(finish(b, 1), Result::Linked);
    using W = std::int32_t;
    const W A = W(win(a)), B = W(win(b)), TA = W(win(ta)), TB = W(win(tb));
    // Two copies at each end give four pairs, and each pair is told in both directions, which
    // makes eight calls. The vectors are compared in order, so changing the sequence fails the
    // test even when the same calls are made.
    const std::vector<std::pair<W, W>> expected = {{A, B},  {B, A},  {A, TB},  {TB, A},
                                                   {TA, TB}, {TB, TA}, {TA, B}, {B, TA}};
    EXPECT_EQ(Part::connectionLog(), expected);

    const ComponentRecord& r = *model.Record(row);
    EXPECT_FALSE(r.link.pending);
    EXPECT_TRUE(r.link.samePage);
    // Each end is stored by guid, by record index and by window. These must agree, since the row
    // can be looked up by any of them, as LinksAtWindow does by window below.
    EXPECT_EQ(r.link.firstHostGuid, model.Record(a)->guid);
    EXPECT_EQ(r.link.secondHostGuid, model.Record(b)->guid);
    EXPECT_EQ(r.link.firstIndex, a);
    EXPECT_EQ(r.link.secondIndex, b);
    EXPECT_EQ(r.link.firstDirection, PIN_OUTPUT);
    EXPECT_EQ(r.link.secondDirection, PIN_INPUT);
    EXPECT_EQ(r.link.firstPoint, (std::array<float, 2>{1, 2}));
    EXPECT_EQ(r.link.secondPoint, (std::array<float, 2>{3, 4}));
    EXPECT_EQ(r.firstWindow, A);
    EXPECT_EQ(r.secondWindow, B);
    // The colour follows the type of the output pin.
    EXPECT_EQ(r.color, GetLinkTypeColor(OUT_SIGNAL));
    EXPECT_TRUE(model.Record(a)->hasLinks && model.Record(b)->hasLinks);
    EXPECT_TRUE(model.Record(a)->pin(2)->connected && model.Record(b)->pin(1)->connected);
    EXPECT_TRUE(model.modified);
    EXPECT_EQ(model.LinksAtWindow(win(a)), std::vector<int>{row});
}

TEST_F(LinkTest, AnInitializerAtTheSecondEndRunsItsPassAgain) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_ALL}});
    const int init = comp(design, {{1, PIN_INPUT, IN_ALL}}, kInitializationProgId);
    const int other = comp(design, {{1, PIN_INPUT, IN_ALL}});
    start(a, 2);
    ASSERT_EQ(finish(init, 1), Result::Linked);
    start(a, 2);
    ASSERT_EQ(finish(other, 1), Result::Linked);
    // The refresh message is posted, not sent, so it reaches the component only when the queue is
    // run. One message after two links shows that the link to the other component did not cause a
    // second.
    orv::win::processPostedMessages();
    EXPECT_EQ(part(init)->heardOf(WM_ORV_INITIALIZER_REFRESH).size(), 1u);
    EXPECT_TRUE(part(other)->heardOf(WM_ORV_INITIALIZER_REFRESH).empty());
}

TEST_F(LinkTest, ALinkBetweenTwoPagesIsNotOnOnePage) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    CChildFrame* second = addPage("Second");
    const int b = comp(second->designView(), {{1, PIN_INPUT, IN_SIGNAL}});
    start(a, 2);
    // The row is noted while the link is still pending, so that the same record can be checked
    // once the link is made.
    const int row = model.currentLink;
    ASSERT_EQ(finish(b, 1), Result::Linked);
    EXPECT_FALSE(model.Record(row)->link.samePage);
}

TEST_F(LinkTest, ARepeatedConnectionLinkOfAProjectFileGivesOneRow) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    const int b = comp(design, {{1, PIN_INPUT, IN_SIGNAL}});
    for (int n = 0; n < 2; ++n) {
        // This goes through the model directly, without the link maker. The second round starts a
        // row for a pair that is already linked, and that row must not survive, nor may linking
        // stay on.
        model.BeginLink(a, 2);
        model.CreateLink(a, b, 1);
    }
    EXPECT_EQ(liveLinks().size(), 1u);
    EXPECT_FALSE(model.linking);
}

TEST_F(LinkTest, AComponentsBeginLinkFromPinStartsALinkOnlyOnTheDesignPage) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    const std::int32_t ident = model.Record(a)->uniqueIdent;
    // The component reports the press itself, with its own window and ident. The sink has to turn
    // these into the record index, and the point 40, 50 becomes the first point of the link.
    part(a)->FireBeginLinkFromPin(40, 50, std::int32_t(win(a)), ident, OUT_SIGNAL, PIN_OUTPUT, 2);
    ASSERT_TRUE(model.linking);
    const ComponentRecord& r = *model.Record(model.currentLink);
    EXPECT_TRUE(r.link.pending);
    EXPECT_EQ(r.link.firstIndex, a);
    EXPECT_EQ(r.link.firstPin, 2);
    EXPECT_EQ(r.link.firstPoint, (std::array<float, 2>{40, 50}));
    EXPECT_EQ(part(a)->askType(), OUT_SIGNAL);  // the sink answers the start type while linking
    // Linking must be off again before the operator component fires, or the last check could not
    // tell whether that event started anything.
    cancel();

    const int o = comp(frame->operateView(), {{2, PIN_OUTPUT, OUT_SIGNAL}});
    part(o)->FireBeginLinkFromPin(40, 50, std::int32_t(win(o)), model.Record(o)->uniqueIdent, OUT_SIGNAL, PIN_OUTPUT, 2);
    EXPECT_FALSE(model.linking);
}

}  // namespace
}  // namespace pagetest
