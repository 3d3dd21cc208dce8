/*
 * Gives both panes a tree that wraps long captions, copies itself from another tree and narrows
 * itself to a search text. Filtering deletes items for good, so a search needs a full tree kept
 * elsewhere and brought back with CopyFrom before the next FilterItems. Items carry a pointer to
 * their record and an image number in two data roles; copies share the record, which the tree does
 * not own. The mouse handlers work on the drag state shared with the palette, and act on it just
 * for trees bearing the library name.
 */
#include "host/palette/viewtree.h"

#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "host/palette/palettedrag.h"

namespace orv::palette {

namespace {
// Measures a caption at the width its row leaves it (the column less the
// indentation of its level), so a caption that wraps gets the lines it needs.
class WrappingDelegate : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Counts the indentation steps to the left of the caption, the decorated root being one.
        // With a column of 300, an indentation of 20 and two ancestors, the depth is 3 and the
        // caption wraps at 240.
        int depth = tree_->rootIsDecorated() ? 1 : 0;
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) ++depth;
        QStyleOptionViewItem measured = option;
        // A rectangle the style takes as valid: a width to wrap at, and a height.
        measured.rect = QRect(0, 0, std::max(1, tree_->columnWidth(0) - depth * tree_->indentation()), 1);
        return QStyledItemDelegate::sizeHint(measured, index);
    }

private:
    QTreeView* tree_;
};
}  // namespace

CViewTree::CViewTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(kIconSize, kIconSize));
    // A caption longer than the pane is wide goes on in a second line rather than being cut.
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new WrappingDelegate(this));
}

void CViewTree::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    // The rows' heights follow the captions' lines at the new width.
    if (wordWrap()) scheduleDelayedItemsLayout();
}

QTreeWidgetItem* CViewTree::AddRootItem(const QString& text, int image) {
    auto* item = new QTreeWidgetItem(this, QStringList{text});
    setImage(item, image);
    return item;
}

QTreeWidgetItem* CViewTree::AddGroupItem(int image, const QString& text) {
    QTreeWidgetItem* root = rootItem();
    if (!root) return nullptr;
    return AddItem(root, text, image);
}

QTreeWidgetItem* CViewTree::AddItem(QTreeWidgetItem* parent, const QString& text, int image) {
    if (!parent) return nullptr;
    auto* item = new QTreeWidgetItem(parent, QStringList{text});
    setImage(item, image);
    return item;
}

void CViewTree::setImage(QTreeWidgetItem* item, int image) {
    // The number is stored even when there is no icon for it, so ImageOf still answers. The icon
    // is looked up just once, here, so SetImages has to come before the items are added.
    item->setData(0, kImageRole, image);
    if (images_ && image >= 0 && std::size_t(image) < images_->size()) item->setIcon(0, (*images_)[std::size_t(image)]);
}

PaletteItemData* CViewTree::DataOf(const QTreeWidgetItem* item) {
    // The pointer is kept as an integer in the item's data. An item that was never given one
    // yields zero, and so null.
    return item ? reinterpret_cast<PaletteItemData*>(item->data(0, kDataRole).value<quintptr>()) : nullptr;
}

void CViewTree::SetData(QTreeWidgetItem* item, PaletteItemData* data) {
    if (item) item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
}

int CViewTree::ImageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

void CViewTree::copyChildren(const QTreeWidgetItem* from, QTreeWidgetItem* to) {
    for (int i = 0; i < from->childCount(); ++i) {
        const QTreeWidgetItem* child = from->child(i);
        auto* copy = new QTreeWidgetItem(to, QStringList{child->text(0).left(kMaxCopiedText)});
        copy->setIcon(0, child->icon(0));
        copy->setData(0, kImageRole, child->data(0, kImageRole));
        // The pointer is copied and not the record, so the record must outlive both trees.
        copy->setData(0, kDataRole, child->data(0, kDataRole));
        copy->setFont(0, child->font(0));
        copyChildren(child, copy);
    }
}

void CViewTree::CopyFrom(const CViewTree& source) {
    // Clearing the tree below would destroy the source if a tree were copied onto itself.
    if (&source == this) return;
    clear();
    for (int i = 0; i < source.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = source.topLevelItem(i);
        auto* copy = new QTreeWidgetItem(this, QStringList{top->text(0).left(kMaxCopiedText)});
        copy->setIcon(0, top->icon(0));
        copy->setData(0, kImageRole, top->data(0, kImageRole));
        copy->setData(0, kDataRole, top->data(0, kDataRole));
        copy->setFont(0, top->font(0));
        copyChildren(top, copy);
    }
}

void CViewTree::FilterItems(QTreeWidgetItem* first, const QString& text) {
    if (text.isEmpty() || !first) return;
    // The siblings are collected before anything is deleted, because a deletion shifts the indexes
    // of those that follow.
    std::vector<QTreeWidgetItem*> items;
    if (QTreeWidgetItem* parent = first->parent()) {
        for (int i = parent->indexOfChild(first); i >= 0 && i < parent->childCount(); ++i) items.push_back(parent->child(i));
    } else {
        for (int i = indexOfTopLevelItem(first); i >= 0 && i < topLevelItemCount(); ++i) items.push_back(topLevelItem(i));
    }
    for (QTreeWidgetItem* item : items) {
        if (item->childCount() > 0) {
            // Starting from the first child covers all the children. They may all be deleted in
            // there, so the count is taken again: a parent that kept some is expanded, an emptied
            // one goes too.
            FilterItems(item->child(0), text);
            if (item->childCount() > 0) item->setExpanded(true);
            else delete item;
        } else if (!item->text(0).toLower().contains(text)) {
            delete item;
        }
    }
}

void CViewTree::mouseMoveEvent(QMouseEvent* event) {
    if (name == kLibraryName) setCursor(paletteDrag().dragging ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTreeWidget::mouseMoveEvent(event);
}

void CViewTree::mouseReleaseEvent(QMouseEvent* event) {
    if (name == kLibraryName) {
        // Ends the drag state here as well, so that a press released without a drop does not leave
        // the pointing hand on.
        paletteDrag().dragging = false;
        setCursor(Qt::ArrowCursor);
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CViewTree::startDrag(Qt::DropActions) {
    // Replaces Qt's own drag entirely, as the base method is not called. Without a callback
    // nothing starts.
    if (beginDrag) beginDrag(currentItem());
}

}  // namespace orv::palette
