// The page views' own event sinks as the client site of their controls, and
// the design view made by the program's factory.

#include "pagetest.h"

#include "host/pages/operateview.h"
#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;

namespace pagetest {
namespace {

// Fires component events from parts on a page's design and operator views and checks how the page
// answers, then replaces the factory that makes design views. Each test adds its own page, since
// the fixture starts with none.
class SinkSeamTest : public PageFixture {};

TEST_F(SinkSeamTest, TheDesignViewsSinkAnswersTheLinkTypeAndTheOperatorViewsDoesNot) {
    CChildFrame* frame = addPage();
    ASSERT_NE(frame, nullptr);
    const int d = place(frame->designView(), {0, 0, 60, 50});
    const int o = place(frame->operateView(), {10, 10, 110, 70});
    model.linking = true;
    model.firstEndPinType = OUT_STRING;
    EXPECT_EQ(part(d)->askType(), OUT_STRING);
    // askType starts from 0 and passes its address along, so 0 means that no sink filled in a
    // type.
    EXPECT_EQ(part(o)->askType(), 0);  // not an operator page's event
    // firstEndPinType still holds OUT_STRING here; the linking flag alone decides whether it is
    // given out.
    model.linking = false;
    EXPECT_EQ(part(d)->askType(), 0);
}

TEST_F(SinkSeamTest, APageNameEventRenamesThePageAndTheBackColourReachesBothViews) {
    CChildFrame* frame = addPage("Old");
    const int o = place(frame->operateView(), {10, 10, 110, 70});
    part(o)->fire(EV_SetPageName, std::string("Насосная"));
    EXPECT_EQ(model.pages[0].name, "Насосная");
    part(o)->fire(EV_SetPageBackColor, std::int32_t(0x123456));
    EXPECT_EQ(frame->designView()->backColor(), COLORREF(0x123456));
    EXPECT_EQ(frame->operateView()->backColor(), COLORREF(0x123456));
}

TEST_F(SinkSeamTest, TheFactoryMakesTheDesignViewOfEveryNewPage) {
    // A type of the test's own, so the dynamic_cast below can tell the factory's view from any
    // other placeholder view.
    struct Made : CDesignPlaceholderView {
        using CDesignPlaceholderView::CDesignPlaceholderView;
    };
    int made = 0;
    context.designViewFactory = [&](PageContext& c, CChildFrame& f) -> std::unique_ptr<CBasic> {
        ++made;
        auto view = std::make_unique<Made>(c);
        if (!view->CreateView(f.frameWindow(), &f)) return nullptr;
        return view;
    };
    CChildFrame* frame = addPage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_NE(dynamic_cast<Made*>(frame->designView()), nullptr);
    EXPECT_EQ(model.pages[0].designView, frame->designView());

    // A factory that fails makes no page.
    context.designViewFactory = [](PageContext&, CChildFrame&) -> std::unique_ptr<CBasic> { return nullptr; };
    // The failure shows as index -1, and the page count stays at the one page made before, so no
    // half-made record is left in the model.
    EXPECT_EQ(AddPageFrame(context, "Q"), -1);
    EXPECT_EQ(model.pages.size(), 1u);
}

}  // namespace
}  // namespace pagetest
