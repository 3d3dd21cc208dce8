#pragma once
// The pages of the open project in the main frame's page area: the page
// context they share and the making and closing of pages. The main frame
// holds one; it closes every page (without asking) when it goes.

#include <memory>
#include <string>

#include "host/pages/childframe.h"

class QMdiArea;

namespace orv::pages {

class PageArea {
public:
    PageArea(CCommon& model, QMdiArea* area);
    ~PageArea();
    PageArea(const PageArea&) = delete;
    PageArea& operator=(const PageArea&) = delete;

    PageContext& context() { return context_; }
    // A new page named name with its two views; its index in the model's
    // pages, or -1. A hidden page has no tab until it is shown.
    int AddPage(const std::string& name, bool visible = true);
    CChildFrame* frame(int page) const { return PageFrame(context_.model, page); }
    // Closes every page without asking.
    void DeleteAllPages() { orv::pages::DeleteAllPages(context_); }

private:
    mutable PageContext context_;
};

}  // namespace orv::pages
