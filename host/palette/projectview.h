#pragma once
// CProjectView: the project tree pane "Компоненты в проекте". The palette's
// tree with, under each component class, the placed components of the
// project by caption; pages and classes without a placed component are left
// out. It searches like the palette (timer 11026) and starts no drag.
// Selecting a placed component brings its page to the top on the side the
// component sits on and selects it.

#include <functional>
#include <list>
#include <string>

#include "host/model/common.h"
#include "host/palette/classview.h"

namespace orv::palette {

// What the project tree asks of the page frames. Pages are indices in the model's pages.
class PageFrames {
public:
    virtual ~PageFrames() = default;
    virtual void BringToTop(int page) = 0;
    // Whether the page's frame shows its operator interface.
    virtual bool ShowsOperate(int page) = 0;
    // Switches the frame to its other interface.
    virtual void SwitchInterface(int page) = 0;
    // WM_ORV_SELECT_COMPONENT (wParam index, lParam) to the design view or the operator view of
    // the page, with that view's highlight flag set or cleared first.
    virtual void SelectOnView(int page, bool designView, int index, int lParam, bool highlight) = 0;
};

class CProjectView : public CClassView {
public:
    static constexpr std::uintptr_t kSearchTimer = 11026;

    explicit CProjectView(CCommon& model, QWidget* parent = nullptr);
    ~CProjectView() override;

    // Not owned; without them a selection only posts its notice and selects.
    void SetPageFrames(PageFrames* frames) { frames_ = frames; }
    // The palette whose entries the class items point to, when the pane has
    // no catalogue of its own (not owned).
    void SetPalette(const CClassView* palette) { palette_ = palette; }
    // The properties pane forgets its component.
    std::function<void()> resetProperties;

    // Rebuilds the tree from the palette's library tree and the component table.
    void FillTree(const CViewTree& source);
    // Takes a deleted component's item out of the tree.
    void RemoveComponentItem(int index);
    // The newly selected item.
    void OnSelChanged(QTreeWidgetItem* item);

private:
    // The ProgID of the palette entry a class item points to; empty when none.
    std::string classProgId(const QTreeWidgetItem* classItem) const;
    void removeFrom(CViewTree& tree, int index, const std::string& progId);

    CCommon& model_;
    PageFrames* frames_ = nullptr;
    const CClassView* palette_ = nullptr;
    std::list<PaletteItemData> placed_;
};

}  // namespace orv::palette
