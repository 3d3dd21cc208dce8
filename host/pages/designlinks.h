#pragma once
// The design view of the program's pages: the OpenGL design view with its
// links drawn by CLinkMaker, and the factory that makes it for every page.
//
// Header only: the page views' library does not link the design view's
// library (that one builds on this one); a program that has both includes
// this and fills the pages' context with the factory:
//
//     pageArea.context().designViewFactory = orv::pages::MakeDesignViewFactory(compiledProject);

#include <memory>

#include "host/design/designview.h"
#include "host/pages/childframe.h"
#include "host/pages/linkmaker.h"

namespace orv::pages {

class CLinkingDesignView : public orv::design::CCorvane2View {
public:
    using CCorvane2View::CCorvane2View;

    void StartLink(int index, int pin, QPoint at) override {
        if (maker().StartAtPin(this, index, pin, at)) Invalidate();
    }
    void FinishLink(int index, int pin, QPoint at) override {
        if (maker().FinishAtPin(index, pin, at) != CLinkMaker::Result::Ignored) Invalidate();
    }
    // The drop and the paste point of a window point: the renderer's
    // ((x - W/2 + Px) / z, (y - H/2 + Py) / z), truncated.
    QPoint PagePointOf(QPoint p) override {
        const orv::design::Camera c = camera();
        if (c.zoom == 0) return p;
        return {int((float(p.x()) - float(c.width) / 2 + c.panX) / c.zoom),
                int((float(p.y()) - float(c.height) / 2 + c.panY) / c.zoom)};
    }

private:
    CLinkMaker maker() {
        CLinkMaker m(model());
        m.releaseCursorClip = [this] { ReleaseCursorClip(); };
        return m;
    }
};

// Makes and creates a CLinkingDesignView in the frame (no renderer in a compiled project).
inline DesignViewFactory MakeDesignViewFactory(bool compiledProject) {
    return [compiledProject](PageContext& context, CChildFrame& frame) -> std::unique_ptr<CBasic> {
        auto view = std::make_unique<CLinkingDesignView>(context);
        if (!view->Create(frame.frameWindow(), &frame, compiledProject)) return nullptr;
        return view;
    };
}

}  // namespace orv::pages
