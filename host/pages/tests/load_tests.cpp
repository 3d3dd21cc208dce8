// A project file loads into real page frames: the operator page shows the
// live widgets at their saved rectangles, stacked by their sort index; the
// design copies, which the design page draws itself, have no widgets.

#include <QWidget>

#include "framework/testing/harness.h"
#include "host/loading/projectloader.h"
#include "pagetest.h"

using namespace orv::pages;

namespace pagetest {
namespace {

constexpr const char* kPartProgId = "CVLOAD.Part.1";
constexpr const char* kPartClsid = "{B4B595DB-4CB1-4CC8-A697-9C0BE478B5CF}";

// The main frame as the loader sees it, making real pages.
class FrameHost : public LoaderHost {
public:
    // The context is held by reference and must outlive the host.
    explicit FrameHost(PageContext& context) : context_(context) {}
    // Both kinds of message land in one list, in the order in which they arrive.
    std::vector<std::string> log;
    void LogMessage(int, std::uint32_t, const std::string& text) override { log.push_back(text); }
    void ShowMessage(const std::string& text) override { log.push_back(text); }
    // The index returned here is the one the loader uses for the page, and ApplyPageSettings
    // expects it to name an existing record.
    int AddPage(const std::string& name) override { return AddPageFrame(context_, name); }
    void ApplyPageSettings(int page) override {
        const PageRecord& p = context_.model.pages[std::size_t(page)];
        // A page without a frame is skipped. Otherwise both views get the saved colour, so
        // switching between them does not change the background.
        if (CChildFrame* frame = PageFrame(context_.model, page)) {
            frame->designView()->SetBackColor(p.backColor);
            frame->operateView()->SetBackColor(p.backColor);
        }
    }
    LoaderSettings& settings() override { return settings_; }

private:
    PageContext& context_;
    LoaderSettings settings_;
};

class LoadTest : public PageFixture {
protected:
    void SetUp() override {
        // Null drops the classes the fixture uses in favour of the registered libraries, so the
        // part library has to be registered before a project is loaded.
        model.SetComponentClasses(nullptr);  // the registered component libraries
        std::string error;
        // An empty result means the registration failed, and the error text then says why.
        ASSERT_FALSE(orv::testing::registerComponentLibrary("CvLoadPart", LOAD_COMPONENTS, &error).empty()) << error;
    }
};

// Builds one Component element. The operator copy and the design copy of a component are written
// with the same guid and differ in IsOperatorView. The extra text goes in unescaped, so it must
// already be well-formed attributes.
std::string component(const std::string& guid, bool operatorView, const std::string& extra) {
    return std::string("<Component GUID=\"") + guid + "\" ProgID=\"" + kPartProgId + "\" CLSID=\"" + kPartClsid +
           "\" IsOperatorView=\"" + (operatorView ? "True" : "False") + "\" " + extra + "/>\n";
}

TEST_F(LoadTest, TheOperatorPageShowsTheLiveWidgetsAtTheirSavedRectangles) {
    const std::string a = "{11111111-2222-3333-4444-555555555555}";
    const std::string b = "{11111111-2222-3333-4444-666666666666}";
    // Component a comes first in the file but has the higher sort index, 5 against 1. The saved
    // rectangles overlap, so their stacking matters on the page.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.1\">\n"
        "<Page name=\"Стенд\" BackColor=\"16777215\" CoordinateGrid=\"True\">\n" +
        component(a, true, "Caption=\"A\" Width=\"80\" height=\"40\" Left=\"100\" Top=\"30\" SortIndex=\"5\"") +
        component(a, false, "Caption=\"A\" Left=\"40\" Top=\"200\"") +
        component(b, true, "Caption=\"B\" Width=\"120\" height=\"50\" Left=\"130\" Top=\"50\" SortIndex=\"1\"") +
        component(b, false, "Caption=\"B\" Left=\"240\" Top=\"200\"") + "</Page>\n</Project>\n";
    FrameHost host(context);
    ProjectLoader loader(model, host);
    ASSERT_TRUE(loader.OpenProjectText(text, "/stand/test.cvp")) << loader.lastError();

    ASSERT_EQ(model.pages.size(), 1u);
    CChildFrame* frame = PageFrame(model, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(model.pages[0].name, "Стенд");
    frame->SetKind(CChildFrame::kOperate);
    CCorvane2ViewOperate* view = frame->operateView();

    struct Expected {
        QRect geometry;
        std::int32_t viewMode;
    };
    std::vector<QRect> shown;
    std::vector<orv::win::HWND> operatorWindows;
    for (int i = 0; i < model.RecordCount(); ++i) {
        ComponentRecord* r = model.Record(i);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->control && r->control->handle()) << i;
        // The parent window is compared with the operator flag of the record: a control placed on
        // the wrong view would disagree with its own record.
        const bool onOperator = orv::win::GetParent(r->control->handle()) == view->handle();
        EXPECT_EQ(onOperator, r->operatorView) << i;
        auto* component = dynamic_cast<COrvBasicOle*>(r->control.get());
        ASSERT_NE(component, nullptr);
        if (!onOperator) {
            EXPECT_FALSE(r->control->isVisible()) << "a design copy has no window to show";
            // Its page draws it as a box: it costs no widget until one is asked for.
            EXPECT_EQ(r->control->existingWidget(), nullptr) << i;
            continue;
        }
        operatorWindows.push_back(r->control->handle());
        QWidget* w = r->control->widget();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), view->canvas());
        // isHidden() reports the widget's own state. isVisible() would also need every ancestor to
        // be shown, which this test does not arrange.
        EXPECT_FALSE(w->isHidden());
        shown.push_back(w->geometry());
    }
    // The rectangles come in record order, a before b. For a, Left 100, Top 30, Width 80 and
    // height 40 become QRect(100, 30, 80, 40).
    EXPECT_EQ(shown, (std::vector<QRect>{QRect(100, 30, 80, 40), QRect(130, 50, 120, 50)}));
    // The higher sort index stacks on top.
    std::vector<orv::win::HWND> stack;
    // Other children of the view are filtered out while the order is kept. The expected list has
    // a, with sort index 5, before b, with 1, so children() has to list the topmost window first.
    for (orv::win::HWND w : view->children())
        if (std::find(operatorWindows.begin(), operatorWindows.end(), w) != operatorWindows.end()) stack.push_back(w);
    EXPECT_EQ(stack, operatorWindows);
    // Closing the loaded page asks and takes its components with it.
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(questions, 1);
    // The design copies count as live records too, so zero means that both copies of each
    // component are gone.
    EXPECT_EQ(model.LiveCount(), 0);
}

}  // namespace
}  // namespace pagetest
