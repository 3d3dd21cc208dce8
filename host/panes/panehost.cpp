/*
 * Answers the properties pane's questions from the project model, and passes page edits on through
 * callbacks that may be unset. Windows are checked for life before they are relied on, and a
 * question without an answer yields an empty string, an empty list or a default frame. After a
 * page edit the design view is notified by a posted message, then applyPage runs.
 */
#include "host/panes/panehost.h"

#include "host/panes/serialports.h"

namespace orv::panes {

PropertyPaneHost::ActiveFrame ModelPaneHost::activeFrame() {
    ActiveFrame f;
    if (!model_.currentFrame) return f;
    for (std::size_t i = 0; i < model_.pages.size(); ++i) {
        const PageRecord& page = model_.pages[i];
        if (page.childFrame != model_.currentFrame) continue;
        // A page with no frame window yet counts as existing; one with a handle must still have
        // its window. openPageNames is stricter and leaves out pages without a handle.
        f.exists = page.frameWindow == 0 || orv::win::IsWindow(page.frameWindow);
        f.operatorKind = operatorKind ? operatorKind(page.childFrame) : false;
        f.designViewExists = page.designView != nullptr;
        f.page = static_cast<int>(i);
        return f;
    }
    return f;
}

std::string ModelPaneHost::libraryDisplayName(const std::string& progId) {
    for (const PaletteItem& item : model_.paletteItems)
        if (item.progId == progId) return item.name;
    return {};
}

std::vector<std::string> ModelPaneHost::openPageNames() {
    std::vector<std::string> names;
    for (const PageRecord& page : model_.pages)
        if (page.frameWindow && orv::win::IsWindow(page.frameWindow)) names.push_back(page.name);
    return names;
}

void ModelPaneHost::pageEdited(int page, bool kind) {
    if (page < 0 || std::size_t(page) >= model_.pages.size()) return;
    if (PageView* design = model_.pages[std::size_t(page)].designView; design && design->window())
        orv::win::PostMessage(design->window(), WM_ORV_PAGE_NAME_CHANGED, 0, 0);
    if (applyPage) applyPage(page, kind);
}

void ModelPaneHost::redrawActiveFrame() {
    if (redraw) redraw();
}

std::string ModelPaneHost::deviceName(int channel) {
    orv::com::Variant name;
    // A failed call and an answer that is not a string both give an empty name.
    if (model_.server.call(83, &name, std::int32_t(channel)) < 0 || name.type() != orv::com::VT_BSTR) return {};
    return name.str();
}

std::vector<std::string> ModelPaneHost::serialPorts() { return ListSerialPorts(); }

}  // namespace orv::panes
