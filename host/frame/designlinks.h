#pragma once
// The design view of the program's pages: the OpenGL design view with its
// links drawn by CLinkMaker, and the factory that makes it for every page.
//
// Part of the program's glue: the page views do not know the design view
// (that one builds on them); the program fills the pages' context with the
// factory:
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
        CLinkMaker m = maker();
        if (m.FinishAtPin(index, pin, at) != CLinkMaker::Result::Ignored) Invalidate();
        // A refused link says why.
        if (!m.refusal().empty() && context().statusText) context().statusText(m.refusal());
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
