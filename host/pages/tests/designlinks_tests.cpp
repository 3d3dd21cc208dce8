// The program's design view: made by the factory for every page, drawing its
// links through the link maker.

#include "pagetest.h"

#include "host/frame/designlinks.h"

using namespace orv::pages;
using namespace orv::proto;

namespace pagetest {
namespace {

class DesignLinksTest : public PageFixture {};

TEST_F(DesignLinksTest, TheFactorysDesignViewLinksThroughTheLinkMaker) {
    context.designViewFactory = MakeDesignViewFactory(false);
    CChildFrame* frame = addPage();
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CLinkingDesignView*>(frame->designView());
    ASSERT_NE(view, nullptr);
    const int a = place(view, {0, 0, 60, 50});
    const int b = place(view, {200, 0, 260, 50});
    model.Record(a)->SetPin(2, "out", "", 1, 0.5f, PIN_OUTPUT, OUT_SIGNAL, 0, false, false);
    model.Record(b)->SetPin(1, "in", "", 0, 0.5f, PIN_INPUT, IN_STRING, 0, false, false);
    model.Record(b)->SetPin(3, "in", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, 0, false, false);
    std::vector<std::string> told;
    context.statusText = [&](const std::string& text) { told.push_back(text); };
    view->StartLink(a, 2, {60, 25});
    ASSERT_TRUE(model.linking);
    const int row = model.currentLink;
    view->FinishLink(b, 1, {200, 25});  // a signal does not feed a string input
    EXPECT_TRUE(model.linking);
    // The status line says why, naming both pins and their types.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Связь не создана: контакты «out» (OUT_SIGNAL) и «in» (IN_STRING) несовместимы по типу");
    view->cursorClip = {1, 1, 2, 2};
    view->FinishLink(b, 3, {200, 25});
    EXPECT_EQ(told.size(), 1u);  // a link made says nothing
    EXPECT_FALSE(model.linking);
    EXPECT_FALSE(model.Record(row)->link.pending);
    EXPECT_EQ(view->cursorClip, (ModelRect{0, 0, 6500, 6500}));  // the press's clip is released

    // The page point of a window point follows the renderer's camera.
    const orv::design::Camera c = view->camera();
    const QPoint p = view->PagePointOf({c.width / 2 + 10, c.height / 2 - 20});
    EXPECT_EQ(p, QPoint(int((10 + c.panX) / c.zoom), int((-20 + c.panY) / c.zoom)));
}

}  // namespace
}  // namespace pagetest
