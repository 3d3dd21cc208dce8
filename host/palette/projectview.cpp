/*
 * Builds the project tree by copying the palette's tree, hanging the placed components under their
 * classes by ProgID and deleting what stays empty. Each placed item points to data in placed_,
 * whose paletteIndex is the component's index in the model's table, not a palette index. Selecting
 * such an item posts a notice to the main frame, brings the page forward and replaces the model's
 * selection. The tree and its full copy, which the search restores from, have to change together.
 */
#include "host/palette/projectview.h"
#include "host/model/shown.h"

#include <algorithm>

#include "host/palette/palettedrag.h"
#include "platform/win/window.h"

namespace orv::palette {

namespace {

// A record still waiting for its class item; index is its position in the model's component table.
struct ProjectTreeEntry {
    int index;
    std::string caption;
    std::string progId;
    orv::com::Guid guid;
};

}  // namespace

CProjectView::CProjectView(CCommon& model, QWidget* parent) : CClassView(parent, kSearchTimer), model_(model) {
    tree().setIconSize(QSize(CViewTree::kSmallIconSize, CViewTree::kSmallIconSize));
    fullCopy().setIconSize(QSize(CViewTree::kSmallIconSize, CViewTree::kSmallIconSize));
    tree().beginDrag = nullptr;
    tree().setDragEnabled(false);
    tree().setDragDropMode(QAbstractItemView::NoDragDrop);
    connect(&tree(), &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
}

CProjectView::~CProjectView() {
    // The trees go after this part of the pane: no selection reaches it then.
    tree().disconnect(this);
}

// The tag is checked first because a placed component's item keeps a model index in paletteIndex,
// which would name an unrelated entry here. The index is resolved in the pane's own catalogue if
// it has one, otherwise in the palette the tree was copied from.
std::string CProjectView::classProgId(const QTreeWidgetItem* classItem) const {
    const PaletteItemData* data = CViewTree::DataOf(classItem);
    if (!data || data->tag != kComponentsFormat) return {};
    const PaletteEntry* entry =
        catalogue() || !palette_ ? EntryAt(data->paletteIndex) : palette_->EntryAt(data->paletteIndex);
    return entry ? entry->progId : std::string();
}

void CProjectView::FillTree(const CViewTree& source) {
    CViewTree& t = tree();
    // Rebuilding can change the current item; with signals blocked that does not run OnSelChanged
    // and disturb the model's selection.
    const QSignalBlocker quiet(&t);
    placed_.clear();
    t.CopyFrom(source);

    std::list<ProjectTreeEntry> entries;
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord& r = model_.components[std::size_t(i)];
        // Links, removed records and records without a control get no item.
        if (r.removed || r.isLink || !r.control) continue;
        entries.push_back({i, r.caption, r.progId, r.guid});
    }

    if (QTreeWidgetItem* root = t.rootItem()) {
        // In tree order: a component of a class listed twice goes to the first.
        std::vector<QTreeWidgetItem*> pages;
        // The children are gathered before the walk because empty pages and classes are deleted
        // during it, which would shift the child indices.
        for (int p = 0; p < root->childCount(); ++p) pages.push_back(root->child(p));
        for (QTreeWidgetItem* page : pages) {
            std::vector<QTreeWidgetItem*> classes;
            for (int c = 0; c < page->childCount(); ++c) classes.push_back(page->child(c));
            for (QTreeWidgetItem* cls : classes) {
                const std::string progId = classProgId(cls);
                if (!progId.empty()) {
                    // Every waiting entry with this ProgID moves under the class and leaves the
                    // list. If two class items share a ProgID and two components use it, the first
                    // item takes both, and the second finds none and is deleted below. A class
                    // item without a ProgID takes nothing and goes the same way.
                    for (auto it = entries.begin(); it != entries.end();) {
                        if (it->progId != progId) {
                            ++it;
                            continue;
                        }
                        QTreeWidgetItem* item =
                            t.AddItem(cls, QString::fromStdString(orv::model::ShownText(it->caption)), CViewTree::ImageOf(cls));
                        placed_.push_back({cls, it->caption, it->index, it->progId});
                        // The item keeps a raw pointer into placed_. That works because a
                        // std::list does not move its elements as it grows; a vector would leave
                        // earlier items dangling.
                        CViewTree::SetData(item, &placed_.back());
                        it = entries.erase(it);
                    }
                    cls->sortChildren(0, Qt::AscendingOrder);
                }
                if (cls->childCount() == 0) delete cls;
            }
            if (page->childCount() == 0) delete page;
        }
    }
    // Copied last, so the full copy holds the placed components and not the palette's whole class
    // list.
    fullCopy().CopyFrom(t);
}

void CProjectView::removeFrom(CViewTree& t, int index, const std::string& progId) {
    QTreeWidgetItem* root = t.rootItem();
    if (!root || root->childCount() == 0) return;
    // Pages and classes are walked from last to first, so deleting one does not shift those still
    // to visit. Removing the only component of a class deletes the class item, and the page too if
    // that was its last class.
    for (int p = root->childCount() - 1; p >= 0; --p) {
        QTreeWidgetItem* page = root->child(p);
        for (int c = page->childCount() - 1; c >= 0; --c) {
            QTreeWidgetItem* cls = page->child(c);
            if (classProgId(cls) == progId) {
                for (int k = 0; k < cls->childCount(); ++k) {
                    const PaletteItemData* data = CViewTree::DataOf(cls->child(k));
                    if (data && data->paletteIndex == index) {
                        delete cls->child(k);
                        // The deletion has renumbered the children, and an index has one item in a
                        // tree, so the search ends here.
                        break;
                    }
                }
            }
            if (cls->childCount() == 0) delete cls;
        }
        if (page->childCount() == 0) delete page;
    }
}

// The record must still be in the model's table when this is called, since its ProgID is read from
// there to find the class item. An index outside the table changes nothing.
void CProjectView::RemoveComponentItem(int index) {
    if (index < 0 || index >= model_.RecordCount()) return;
    const std::string progId = model_.components[std::size_t(index)].progId;
    // Deleting the current item makes Qt choose another one, which would otherwise count as a
    // selection by the user.
    const QSignalBlocker quiet(&tree());
    removeFrom(tree(), index, progId);
    // The full copy too, or the next search would bring the component back.
    removeFrom(fullCopy(), index, progId);
}

void CProjectView::OnSelChanged(QTreeWidgetItem* item) {
    // Classes without components were deleted from the tree, so an item with children is a page or
    // a class and a leaf is a placed component.
    if (!item || item->childCount() > 0) return;
    const PaletteItemData* data = CViewTree::DataOf(item);
    if (!data) return;
    if (resetProperties) resetProperties();
    if (model_.RecordCount() == 0) return;
    const int index = data->paletteIndex;
    if (model_.mainFrame)
        orv::win::PostMessage(model_.mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(index), 0);
    ComponentRecord* r = model_.Record(index);
    if (!r || !r->view) return;
    int page = -1;
    // Stops at the first page that has the record's view on either side; page stays -1 when none
    // has it, and the selection is then left as it was.
    for (std::size_t i = 0; i < model_.pages.size() && page < 0; ++i)
        if (model_.pages[i].designView == r->view || model_.pages[i].operatorView == r->view) page = int(i);
    if (page < 0) return;
    const bool onOperate = r->operatorView;
    if (frames_) {
        frames_->BringToTop(page);
        // Switches only on a mismatch: an operator component on a frame showing the design side
        // gives false != true and switches, while a frame already on the right side is left alone.
        if (frames_->ShowsOperate(page) != onOperate) frames_->SwitchInterface(page);
    }
    // The selection is replaced here without the "nothing selected" notice of
    // CCommon::ClearSelection, which would reach the main frame after the
    // notice above and empty the properties pane again.
    for (std::int32_t s : model_.selection)
        if (ComponentRecord* sr = model_.Record(s)) sr->selected = false;
    model_.selection.assign(1, index);
    r->selected = true;
    if (frames_) {
        if (onOperate) frames_->SelectOnView(page, true, index, 0, true);
        else frames_->SelectOnView(page, false, index, 1, false);
    }
}

}  // namespace orv::palette
