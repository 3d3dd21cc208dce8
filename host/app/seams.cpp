/*
 * Walks from the application to its frame and on to the page area, panes, project tree and main
 * road, collecting the names of unset seams in the order they are tested. A pointer seam counts as
 * set when it is not null, a function seam when it holds something to call; the seams themselves
 * are not called. A missing owner is reported under its own name, and the seams behind it are then
 * left out. Without a frame or a main road the walk ends early with what it has so far.
 */
#include "host/app/seams.h"

#include "host/app/application.h"
#include "host/app/automationbus.h"
#include "host/frame/mainroad.h"
#include "host/pages/pagearea.h"
#include "host/palette/projectview.h"
#include "host/panes/panehost.h"
#include "host/ribbon/framecommands.h"
#include "platform/office/desktop.h"

namespace orv::app {

std::vector<std::string> UnsetSeams(CCorvane2App& app) {
    std::vector<std::string> unset;
    // Appends to the list captured by reference, so the names come out in the order of the calls.
    auto need = [&unset](bool set, const char* name) {
        if (!set) unset.emplace_back(name);
    };
    CCorvaneFrame* frame = app.frame();
    need(frame != nullptr, "app.frame");
    // Nearly everything below is reached through the frame, so without one the result is the
    // single name "app.frame".
    if (!frame) return unset;
    // A missing document and a document without an opener share one name; the && keeps the null
    // document from being used.
    need(app.document() && app.document()->hasOpener(), "document.opener");
    need(app.automationBus() != nullptr, "app.automationBus");
    need(orv::office::desktopOpener() != nullptr, "office.desktopOpener");
    need(orv::office::clipboardText() != nullptr, "office.clipboard");

    const orv::ribbon::FrameSeams& f = frame->commands().seams();
    // These commands have two functions, run and offered, and one name for both: a save with run
    // but no offered is listed once, as "frame.save". The first entry spells out std::pair because
    // the type of the whole list is deduced from it.
    for (const auto& [seam, name] :
         {std::pair{&f.open, "frame.open"}, {&f.save, "frame.save"}, {&f.saveAs, "frame.saveAs"},
          {&f.merge, "frame.merge"}, {&f.closeAll, "frame.closeAll"}, {&f.copy, "frame.copy"},
          {&f.paste, "frame.paste"}, {&f.print, "frame.print"}, {&f.quickPrint, "frame.quickPrint"},
          {&f.printPreview, "frame.printPreview"}})
        need(bool(seam->run) && bool(seam->offered), name);
    need(bool(f.pasteAt), "frame.pasteAt");
    need(bool(f.openFile), "frame.openFile");
    need(bool(f.recentFiles), "frame.recentFiles");
    need(bool(f.newPage), "frame.newPage");
    need(bool(f.runStop), "frame.runStop");
    // The names in kSeamsWithoutWork are not left out here: while empty, they are reported like
    // the others, and the caller has to allow for them.
    need(bool(f.selectAll), "frame.selectAll");
    need(bool(f.switchInterface), "frame.switchInterface");
    need(bool(f.autoscale), "frame.autoscale");
    need(bool(f.align), "frame.align");
    need(bool(f.help), "frame.help");
    need(bool(f.undo), "frame.undo");
    need(bool(f.cyclePane), "frame.cyclePane");
    need(bool(f.destroyAuxiliary), "frame.destroyAuxiliary");
    need(bool(f.showOpcTags), "frame.showOpcTags");
    need(bool(f.opcValue), "frame.opcValue");
    need(bool(f.opcStarted), "frame.opcStarted");
    need(bool(f.reorderComponents), "frame.reorderComponents");
    need(bool(f.fillProjectTree), "frame.fillProjectTree");
    need(bool(f.compileOptionChanged), "frame.compileOptionChanged");
    need(bool(f.gridSnapping), "frame.gridSnapping");
    need(bool(f.drawnCounts), "frame.drawnCounts");
    need(bool(f.fullScreen), "frame.fullScreen");

    need(frame->pages() != nullptr, "frame.pages");
    if (orv::pages::PageArea* pages = frame->pages()) {
        const orv::pages::PageContext& c = pages->context();
        need(bool(c.confirm), "pages.confirm");
        need(bool(c.resetProperties), "pages.resetProperties");
        need(bool(c.designViewFactory), "pages.designViewFactory");
        // A plain pointer, so it is compared with null where its neighbours are tested for a
        // callable.
        need(c.sinkHost != nullptr, "pages.sinkHost");
        need(bool(c.palette), "pages.palette");
        need(bool(c.watchAdd), "pages.watchAdd");
        need(bool(c.watchRemove), "pages.watchRemove");
        need(bool(c.projectTreeRemove), "pages.projectTreeRemove");
        need(bool(c.virtualChannelRemoved), "pages.virtualChannelRemoved");
        need(bool(c.showOpcTags), "pages.showOpcTags");
        need(bool(c.findTwinView), "pages.findTwinView");
        need(bool(c.clipboardHasObjects), "pages.clipboardHasObjects");
        need(bool(c.statusText), "pages.statusText");
    }
    // A missing pane host adds one name in place of the three below.
    if (orv::panes::ModelPaneHost* panes = frame->paneHost()) {
        need(bool(panes->operatorKind), "panes.operatorKind");
        need(bool(panes->applyPage), "panes.applyPage");
        need(bool(panes->redraw), "panes.redraw");
    } else {
        unset.emplace_back("frame.paneHost");
    }
    if (orv::palette::CProjectView* tree = frame->projectView())
        need(bool(tree->resetProperties), "projectTree.resetProperties");
    else
        unset.emplace_back("frame.projectView");

    orv::frame::MainRoad* road = orv::frame::FindMainRoad(*frame);
    need(road != nullptr, "frame.mainRoad");
    // The seven seams that follow hang on the road, so "frame.mainRoad" is then the last name in
    // the list.
    if (!road) return unset;
    need(bool(road->serviceRight), "road.serviceRight");
    need(bool(road->model().classIcon), "model.classIcon");
    need(bool(road->sinks().frameAttached), "road.frameAttached");
    const orv::sink::InterfaceSwitch& s = road->interfaces().interfaceSwitch();
    need(bool(s.resetProperties), "switch.resetProperties");
    need(bool(s.pause), "switch.pause");
    need(bool(s.postToProperties), "switch.postToProperties");
    need(bool(s.warn), "switch.warn");
    return unset;
}

}  // namespace orv::app
