/*
 * Hands one shared context to every page it makes and closes the pages while that context still
 * lives.
 */
#include "host/pages/pagearea.h"

namespace orv::pages {

PageArea::PageArea(CCommon& model, QMdiArea* area) : context_(model) { context_.area = area; }

PageArea::~PageArea() { DeleteAllPages(); }

int PageArea::AddPage(const std::string& name, bool visible) { return AddPageFrame(context_, name, visible); }

}  // namespace orv::pages
