#pragma once
// Puts the palette and the project tree into the main frame's two docks, and
// the project tree's way to the page frames of the host.

#include "host/palette/classview.h"
#include "host/palette/projectview.h"

class QDockWidget;

namespace orv::palette {

// The page frames of the host's page area.
class ChildFramePages : public PageFrames {
public:
    explicit ChildFramePages(CCommon& model) : model_(model) {}
    void BringToTop(int page) override;
    bool ShowsOperate(int page) override;
    void SwitchInterface(int page) override;
    void SelectOnView(int page, bool designView, int index, int lParam, bool highlight) override;

private:
    CCommon& model_;
};

struct PalettePanes {
    CClassView* palette = nullptr;
    CProjectView* project = nullptr;
};

// Makes both panes as the contents of the docks (either may be null), lets
// the palette's drags reach the pages' shared state and the project tree
// select on the model's page frames (context, frames: not owned, may be
// null). The project tree reads the palette's entries: giving the palette
// its catalogue is enough for both.
PalettePanes InstallPalettePanes(QDockWidget* paletteDock, QDockWidget* projectDock, CCommon& model,
                                 orv::pages::PageContext* context, PageFrames* frames);

}  // namespace orv::palette
