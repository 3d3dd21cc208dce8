/*
 * Links the two dock panes to the model and the host's page frames. ChildFramePages looks its
 * frame up by page index on each call and keeps none, so a page whose frame is gone is skipped.
 * InstallPalettePanes builds the palette first and then hands it to the project tree, which reads
 * class entries from it.
 */
#include "host/palette/palettepanes.h"

#include <QDockWidget>
#include <QMdiArea>

#include "host/pages/childframe.h"

namespace orv::palette {

void ChildFramePages::BringToTop(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame) return;
    // A frame that sits in no MDI area is still raised.
    if (QMdiArea* area = frame->mdiArea()) area->setActiveSubWindow(frame);
    frame->raise();
}

// A page without a frame answers false, the same as one showing its design interface.
bool ChildFramePages::ShowsOperate(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    return frame && frame->kind() == orv::pages::CChildFrame::kOperate;
}

void ChildFramePages::SwitchInterface(int page) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame) return;
    frame->SetKind(frame->kind() == orv::pages::CChildFrame::kOperate ? orv::pages::CChildFrame::kDesign
                                                                       : orv::pages::CChildFrame::kOperate);
}

void ChildFramePages::SelectOnView(int page, bool designView, int index, int lParam, bool highlight) {
    orv::pages::CChildFrame* frame = orv::pages::PageFrame(model_, page);
    if (!frame) return;
    orv::pages::CBasic* view = designView ? frame->designView() : frame->operateView();
    if (!view || !view->handle()) return;
    // Set before the message goes out, so that the view's handler finds the new value.
    view->operatorFlag = highlight;
    orv::win::SendMessage(view->handle(), orv::pages::WM_ORV_SELECT_COMPONENT, orv::win::WPARAM(index),
                          orv::win::LPARAM(lParam));
}

PalettePanes InstallPalettePanes(QDockWidget* paletteDock, QDockWidget* projectDock, CCommon& model,
                                 orv::pages::PageContext* context, PageFrames* frames) {
    PalettePanes panes;
    if (paletteDock) {
        // The dock is the Qt parent and owns the pane; the returned pointers do not own.
        panes.palette = new CClassView(paletteDock);
        panes.palette->setObjectName("palette");
        panes.palette->SetPageContext(context);
        paletteDock->setWidget(panes.palette);
    }
    if (projectDock) {
        panes.project = new CProjectView(model, projectDock);
        panes.project->setObjectName("projectTree");
        panes.project->SetPageFrames(frames);
        // Null when there was no palette dock; class items are then looked up in the project pane
        // itself.
        panes.project->SetPalette(panes.palette);
        projectDock->setWidget(panes.project);
    }
    return panes;
}

}  // namespace orv::palette
