#pragma once
// The interface switch and the alignment commands of the program's pages.
//
// Each page frame shows its design view or its operator view; F6 (command
// 32772) on the page that has the focus turns it to its other view: the
// selection of the view being left is kept for it and the view shown gets
// back the one it had, the twins are brought up to date from the view being
// left, and the controls of the view shown are disabled unless a run makes
// them live. The twin lookup of the page menus shows the other view with the
// twin selected. The alignment commands (32857 to 32866) act on the
// selection of the page that has the focus: on the design view the records
// move, on the operator view the properties pane aligns the controls.
//
// The page frames and views are the pages library's; this joins them to
// the switch as its SwitchFrame and SwitchView for the length of one call.
// Each view's saved selection lives here, as long as its page frame.

#include <QObject>

#include <map>
#include <set>
#include <vector>

#include "host/model/common.h"
#include "host/ribbon/commandtable.h"
#include "host/sink/interfaceswitch.h"
#include "host/sink/twinsync.h"

namespace orv::pages {
class CBasic;
class CChildFrame;
}  // namespace orv::pages

namespace orv::shell {
class CMainFrame;
}

namespace orv::frame {

class PageInterfaces : public QObject {
public:
    PageInterfaces(CCommon& model, orv::shell::CMainFrame& frame, PromptService* prompts, QObject* parent = nullptr);
    ~PageInterfaces() override;

    // The page frame the commands act on: the page area's current one, else
    // the model's current page frame; null when it is neither of the project's pages.
    orv::pages::CChildFrame* activeFrame() const;
    // The view a frame shows now.
    static orv::pages::CBasic* shownView(orv::pages::CChildFrame& frame);

    // Command 32772 on the view the active page shows; false (nothing done)
    // during a run or without a page.
    bool SwitchInterface();
    // Its enable and check rule: disabled during a run; checked while the
    // active page shows its operator view.
    orv::ribbon::CommandState SwitchState() const;
    // The switch on a view of a page (the view being left).
    void Switch(orv::pages::CBasic& view);
    // The other view of the page with the twin of record index selected.
    void FindTwinView(orv::pages::CBasic& view, int index, bool notify);
    // An alignment command on the view the active page shows.
    void Align(int command);
    // Every page with a frame: its shown view's components give their twins
    // their properties (capture, then apply).
    void SyncTwinsOfAllPages();

    // A page frame the commands reach: its views' saved selections go when
    // it goes (once per frame; later calls do nothing).
    void WatchFrame(orv::pages::CChildFrame& frame);
    // The selection a view had when it was last left (empty when none).
    std::vector<std::int32_t> savedSelection(const orv::pages::CBasic* view) const;

    orv::sink::InterfaceSwitch& interfaceSwitch() { return switch_; }

private:
    class ViewSide;
    class FrameSide;
    class Sides;
    bool onPageList(const orv::pages::CChildFrame* frame) const;

    CCommon& model_;
    orv::shell::CMainFrame& frame_;
    orv::sink::CTwinSync twins_;
    orv::sink::InterfaceSwitch switch_;
    std::map<const orv::pages::CBasic*, std::vector<std::int32_t>> saved_;
    std::set<const orv::pages::CChildFrame*> watched_;
};

}  // namespace orv::frame
