#pragma once
// CViewTree: the tree of the component palette and of the project tree (and
// their hidden full copies, which keep the unfiltered tree for the search).
// Each item shows an image of its pane's image list and may point to a
// PaletteItemData record as its data.

#include <QString>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

#include <QIcon>

namespace orv::palette {

// The data of a component-class item of the palette (tag "VI_COMPONENTS",
// paletteIndex the entry's index in the palette) or of a placed component in
// the project tree (tag its ProgID, paletteIndex its record index). item is
// the tree item the record was made for; the trees are rebuilt by copying,
// so it names that item only, not its copies.
struct PaletteItemData {
    QTreeWidgetItem* item = nullptr;
    std::string caption;
    int paletteIndex = 0;
    std::string tag;
};

class CViewTree : public QTreeWidget {
public:
    // The visible tree of both panes; the mouse handlers act on it only.
    static constexpr const char* kLibraryName = "Library";
    static constexpr int kMaxCopiedText = 256;
    static constexpr int kDataRole = Qt::UserRole;       // PaletteItemData*
    static constexpr int kImageRole = Qt::UserRole + 1;  // image number
    // The palette shows its icons at 32 x 32, the project tree at 16 x 16.
    static constexpr int kIconSize = 32;
    static constexpr int kSmallIconSize = 16;

    explicit CViewTree(QWidget* parent = nullptr);

    std::string name;
    // The pane's image list (not owned).
    void SetImages(const std::vector<QIcon>* images) { images_ = images; }
    // Starts a drag of the pressed item (the palette's begin-drag); none in the project tree.
    std::function<void(QTreeWidgetItem*)> beginDrag;

    // The first top-level item: "Компоненты ВП Corvane" and, under it, the pages.
    QTreeWidgetItem* rootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
    QTreeWidgetItem* AddRootItem(const QString& text, int image = 0);
    // A text item with that image as the last child of the root item.
    QTreeWidgetItem* AddGroupItem(int image, const QString& text);
    // A text item with that image as the last child of parent.
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& text, int image);

    // Deletes every item and copies source item by item (text up to 256
    // characters, image, data), keeping the hierarchy and the order.
    void CopyFrom(const CViewTree& source);
    // Keeps, from first and its following siblings down, the items without
    // children whose text contains text (lower case) and the items that
    // still have children, expanded. Nothing for an empty text.
    void FilterItems(QTreeWidgetItem* first, const QString& text);

    static PaletteItemData* DataOf(const QTreeWidgetItem* item);
    static void SetData(QTreeWidgetItem* item, PaletteItemData* data);
    static int ImageOf(const QTreeWidgetItem* item);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void setImage(QTreeWidgetItem* item, int image);
    void copyChildren(const QTreeWidgetItem* from, QTreeWidgetItem* to);

    const std::vector<QIcon>* images_ = nullptr;
};

}  // namespace orv::palette
