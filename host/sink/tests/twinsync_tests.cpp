// Twin synchronisation: what a component's twin on the other view receives.

#include <gtest/gtest.h>

#include "framework/protocol.h"
#include "host/sink/twinsync.h"
#include "platform/win/window.h"
#include "sinktest.h"

using namespace orv::proto;
using orv::sink::CTwinSync;
using sinktest::Frame;
using sinktest::KindsCtrl;

namespace {

class Prompts : public PromptService {
public:
    std::vector<std::string> texts;
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        return kIdOk;
    }
};

class TwinSyncTest : public ::testing::Test {
protected:
    sinktest::Model m;
    CCommon& model = m.model;
    Frame page{model, "P"};
    Prompts prompts;
    CTwinSync twins{model, &prompts};

    KindsCtrl* kinds(int index) { return static_cast<KindsCtrl*>(model.Record(index)->control.get()); }
};

}  // namespace

TEST_F(TwinSyncTest, TheTwinGetsCaptionHelpVisibilityAndTheTwelveKindsButNotDword) {
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    orv::win::processPostedMessages();
    KindsCtrl* from = kinds(d);
    KindsCtrl* to = kinds(o);
    model.Record(d)->caption = "Насос 1";
    from->SetCaption("Насос 1");
    from->SetsHelpString("подача");
    from->SetIsVisibleAtRunTime(orv::com::VariantBool::False);
    from->shorty = 7;
    from->count = 8;
    from->frameColor = 0x0000FF;
    from->gain = 0.5f;
    from->scale = 1e10;
    from->label = "Метка";
    from->on = true;
    from->word = 300;
    from->mask = 99;
    from->big = -5000000000LL;
    from->ubig = 1ULL << 63;
    from->native = -2;
    from->unative = 3000000000u;
    from->tintColor = 9;
    from->SetWidth(333);
    to->SetWidth(222);
    model.selection = {d};  // a single selection lists the published framework properties too
    to->refreshes = from->refreshes = 0;

    twins.Capture(page.design.get());
    ASSERT_EQ(twins.states().size(), 1u);
    twins.Apply(page.design.get());
    EXPECT_EQ(to->Caption, "Насос 1");
    EXPECT_EQ(to->sHelpString, "подача");
    EXPECT_EQ(to->IsVisibleAtRunTime, 0);
    EXPECT_EQ(to->shorty, 7);
    EXPECT_EQ(to->count, 8);
    EXPECT_EQ(to->frameColor, 0x0000FF);
    EXPECT_EQ(to->gain, 0.5f);
    EXPECT_EQ(to->scale, 1e10);
    EXPECT_EQ(to->label, "Метка");
    EXPECT_TRUE(to->on);
    EXPECT_EQ(to->word, 300u);
    EXPECT_EQ(to->big, -5000000000LL);
    EXPECT_EQ(to->ubig, 1ULL << 63);
    EXPECT_EQ(to->native, -2);
    EXPECT_EQ(to->unative, 3000000000u);
    EXPECT_EQ(to->tintColor, 9);
    EXPECT_EQ(to->mask, 0u) << "DWORD properties stay as they are";
    EXPECT_EQ(to->GetWidth(), 222u) << "so do the sizes";
    // The twin refused one property: one message naming it, the others are written.
    ASSERT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(prompts.texts[0].find("Свойство не поддерживается"), std::string::npos);
    EXPECT_NE(prompts.texts[0].find("Picky"), std::string::npos);
    EXPECT_EQ(to->pickyPuts, 1);

    // The operator twin is asked for its pins once per listed property.
    orv::sink::ComponentPropertyList list(model);
    list.Load(d, from, model.Record(d)->progId);
    orv::win::processPostedMessages();
    EXPECT_EQ(to->refreshes, int(list.entries().size()));
    EXPECT_EQ(from->refreshes, 0) << "a design twin is not asked";
}

TEST_F(TwinSyncTest, ComponentsWithoutTwinsOrWithAReplacedTwinAreLeftAlone) {
    const int alone = page.place(m.classes.kinds, true);
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    model.Record(alone)->twin = model.Record(o)->control.get();  // stale: the capture sets it afresh
    twins.Capture(page.design.get());
    ASSERT_EQ(twins.states().size(), 1u);
    EXPECT_EQ(twins.states()[0].ownIndex, d);
    EXPECT_EQ(twins.states()[0].twinIndex, o);
    EXPECT_EQ(model.Record(alone)->twin, nullptr);
    EXPECT_EQ(model.Record(d)->twin, model.Record(o)->control.get());

    // The operator copy was replaced by another class with the same GUID.
    model.Record(o)->progId = "Other.Class.1";
    kinds(d)->count = 5;
    model.Record(d)->caption = "new";
    twins.Apply(page.design.get());
    EXPECT_EQ(kinds(o)->count, 0);
    EXPECT_NE(kinds(o)->Caption, "new");
    EXPECT_TRUE(prompts.texts.empty());
}

TEST_F(TwinSyncTest, SeveralSelectedLeaveTheFrameworkPropertiesButTheCaptionStillGoes) {
    const auto [o, d] = page.placeTwins(m.classes.kinds);
    const int other = page.place(m.classes.kinds, true);
    model.selection = {d, other};
    kinds(d)->SetWidth(400);
    kinds(o)->SetWidth(100);
    model.Record(d)->caption = "Клапан";
    twins.Capture(page.design.get());
    twins.Apply(page.design.get());
    EXPECT_EQ(kinds(o)->Caption, "Клапан");
    EXPECT_EQ(kinds(o)->GetWidth(), 100u);
}

namespace {

// Takes in whatever reaches its one input, as "text|value".
class Catcher : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    std::vector<std::string> taken;
    std::int32_t RefreshData(std::int32_t, std::int32_t, const std::string& text, std::int32_t value,
                             std::int32_t) override {
        taken.push_back(text + "|" + std::to_string(value));
        return 0;
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Catcher") == -1) return -1;
        AddContactPin(1, "in", "", 0, 0.5f, PIN_INPUT, IN_STRING, VALUE_TEXT, true, false);
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(Catcher, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Catcher::OnCreate)
ORV_END_MESSAGE_MAP()

}  // namespace

// What the operator sets on an operator control goes out once. The setting is
// copied to the design copy when the page goes back to its design view (as at
// the end of a run), and the copy's setter, which sends what it is given, sends
// nothing then: its twin sent it already. A put of the engineer's still sends,
// and is not sent again by the operator copy when the page turns to it.
TEST_F(TwinSyncTest, ASettingCopiedToATwinIsNotSentAgain) {
    if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
    const auto catcherClass = m.classes.add("Test.Catcher.1", [] { return orv::com::Ref<COleControl>(new Catcher); });
    struct Case {
        const char* deliverable;
        orv::com::DispId property;  // its setter sends the value on pin 1
        orv::com::Variant set;
        const char* sent;
    } cases[] = {
        {"OrvTextField", 1, orv::com::Variant(std::string("COM-текст")), "COM-текст|0"},
        {"OrvCheckBox", 1, orv::com::Variant(true), "|1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deliverable);
        std::string error;
        const auto clsid = m.classes.plugin(c.deliverable, &error);
        ASSERT_FALSE(clsid.isNull()) << error;
        const auto [o, d] = page.placeTwins(clsid);
        const int catcher = page.place(catcherClass, true);
        ASSERT_GE(o, 0);
        ASSERT_GE(d, 0);
        ASSERT_GE(catcher, 0);
        orv::win::processPostedMessages();
        for (int copy : {o, d})
            model.Record(copy)->control->putProperty(DISPID_sHelpString, orv::com::Variant(std::string()));
        model.BeginLink(d, 1);
        ASSERT_TRUE(model.CreateLink(d, catcher, 1));
        auto* caught = dynamic_cast<Catcher*>(model.Record(catcher)->control.get());
        ASSERT_NE(caught, nullptr);
        caught->taken.clear();

        ASSERT_GE(model.Record(o)->control->putProperty(c.property, c.set), 0);
        EXPECT_EQ(caught->taken, (std::vector<std::string>{c.sent}));

        twins.Capture(page.operate.get());
        twins.Apply(page.operate.get());
        orv::com::Variant copied;
        ASSERT_GE(model.Record(d)->control->getProperty(c.property, copied), 0);
        EXPECT_EQ(copied, c.set) << "the setting reached the twin";
        EXPECT_EQ(caught->taken, (std::vector<std::string>{c.sent})) << "and was not sent a second time";

        ASSERT_GE(model.Record(d)->control->putProperty(c.property, c.set), 0);
        EXPECT_EQ(caught->taken.size(), 2u) << "a put of its own sends as before";
        // The other way, as when a run starts: the operator copy takes it quietly too.
        twins.Capture(page.design.get());
        twins.Apply(page.design.get());
        EXPECT_EQ(caught->taken.size(), 2u);
    }
}
