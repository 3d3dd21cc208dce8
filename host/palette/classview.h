#pragma once
// CClassView: the component palette pane "Перечень компонентов ВП". A search
// box over the library tree (groups of the library description, their
// component classes); a hidden full copy keeps the unfiltered tree. Typing
// in the box searches 500 ms after the last key. Dragging a component class
// starts a palette drag (see palettedrag.h). The library loader fills the
// pane through its PaletteSink side.

#include <QWidget>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "host/loading/libraryinfo.h"
#include "host/model/records.h"
#include "host/palette/viewtree.h"
#include "platform/win/types.h"

class QLineEdit;

namespace orv::pages {
struct PageContext;
}

namespace orv::palette {

class CClassView : public QWidget, public PaletteSink {
public:
    static constexpr int kTreeId = 2;
    static constexpr int kSearchId = 3;
    static constexpr int kFullCopyId = 4;
    static constexpr std::uintptr_t kSearchTimer = 11025;
    static constexpr int kSearchDelayMs = 500;
    static constexpr int kSearchHeight = 21;
    static constexpr int kTreeTop = 22;
    static constexpr int kSortCommand = 145;
    static constexpr const char* kFontFamily = "Segoe UI";
    static constexpr int kFontPixels = 16;

    explicit CClassView(QWidget* parent = nullptr);
    ~CClassView() override;

    // The palette entries the component items point into (the loader's catalogue; not owned).
    void SetCatalogue(const LibraryCatalogue* catalogue) { catalogue_ = catalogue; }
    const LibraryCatalogue* catalogue() const { return catalogue_; }
    // The pages' shared state (not owned): a drag that ends without a drop
    // leaves no placement pending there.
    void SetPageContext(orv::pages::PageContext* context) { pageContext_ = context; }
    // The entry at a palette index; null outside the palette.
    const PaletteEntry* EntryAt(int index) const;

    CViewTree& tree() { return *tree_; }
    CViewTree& fullCopy() { return *fullCopy_; }
    QLineEdit& searchBox() { return *search_; }
    const QString& searchText() const { return searchText_; }
    const std::vector<QIcon>& images() const { return images_; }
    // The width the pane needs so that no caption of the palette is cut: a
    // caption wraps at its spaces, so its longest word, at its level of the
    // tree, after its icon, beside the scroll bar.
    int CaptionWidth() const;
    // The icon of palette entry index; null outside the palette.
    QIcon EntryIcon(int index) const;
    // The icon of a component class as the design page draws it: the icon of
    // the last palette entry of that ProgID, else the icon of the library the
    // ProgID is registered with, else the default component icon; 32 x 32,
    // made once per ProgID.
    std::shared_ptr<const IconImage> ClassIconImage(const std::string& progId);

    // A component class under parent, with its item data (tag "VI_COMPONENTS").
    QTreeWidgetItem* AddComponentItem(QTreeWidgetItem* parent, const QString& text, int image, int paletteIndex);
    // Empties the item data list (the trees with it: their items point into it).
    void ClearItems();
    // A drag of item from the library tree: with component data it becomes
    // the palette's current selection; false when there is nothing to drag.
    bool OnBeginDrag(QTreeWidgetItem* item);
    // The search: the tree becomes the full copy filtered by the search text.
    void Search();

    // ---- PaletteSink: the library loader fills the pane -----------------------------------
    void ResetImages() override;
    void AddRootItem(const std::string& text) override;
    void AppendGroupIcon(int resource) override;
    int AppendComponentIcon(const std::string& libraryFile) override;
    Item AddGroupItem(int image, const std::string& name) override;
    Item AddComponentItem(int image, const std::string& name, Item group, int paletteIndex) override;
    void Finish() override;

protected:
    CClassView(QWidget* parent, std::uintptr_t searchTimer);
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Starts the Qt drag of a component whose drag began.
    virtual void StartDrag(QTreeWidgetItem* item);

    std::vector<QIcon> images_;

private:
    class TimerWindow;
    void OnSearchChanged(const QString& text);

    std::uintptr_t searchTimer_;
    CViewTree* tree_ = nullptr;
    CViewTree* fullCopy_ = nullptr;
    QLineEdit* search_ = nullptr;
    std::unique_ptr<TimerWindow> timer_;
    std::list<PaletteItemData> items_;
    QString searchText_;
    const LibraryCatalogue* catalogue_ = nullptr;
    orv::pages::PageContext* pageContext_ = nullptr;
    std::map<std::string, std::shared_ptr<const IconImage>> classIcons_;
    std::map<std::string, QIcon> libraryIcons_;  // by library file, read when first drawn
};

}  // namespace orv::palette
