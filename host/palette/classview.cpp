/*
 * Keeps a visible component tree in step with a search box, a hidden unfiltered copy and a shared
 * image list. The loader fills the visible tree through the PaletteSink methods and ends with
 * Finish, which stores the full copy; each search then rebuilds the visible tree from that copy
 * and filters it. Component items point into items_ and carry indexes into images_ and the
 * catalogue, so the trees have to go before items_ does. Drags pass their state to the pages
 * through paletteDrag() and the page context.
 */
#include "host/palette/classview.h"

#include <QDrag>
#include <QFontMetrics>
#include <QStyle>

#include <functional>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPalette>

#include "host/pages/pagecontext.h"
#include "host/palette/componenticon.h"
#include "host/palette/palettedrag.h"
#include "platform/com/class_registry.h"
#include "platform/win/window.h"

namespace orv::palette {

// Receives the search timer of the pane.
class CClassView::TimerWindow : public orv::win::Window {
public:
    explicit TimerWindow(CClassView& view) : view_(view) {}
    // Destroyed here, while this class's handler is still in place; in the base destructor a
    // virtual call would no longer reach it.
    ~TimerWindow() override { destroy(); }
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam,
                                     orv::win::LPARAM lParam) override {
        if (message == orv::win::WM_TIMER && wParam == view_.searchTimer_) view_.Search();
        return Window::defaultHandler(message, wParam, lParam);
    }

private:
    CClassView& view_;
};

namespace {

// The size is in pixels, so it does not follow the screen's DPI, and the style hint picks a sans
// serif font where the named family is absent.
QFont paneFont(int weight) {
    QFont font(QString::fromLatin1(CClassView::kFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(CClassView::kFontPixels);
    font.setWeight(QFont::Weight(weight));
    return font;
}

}  // namespace

CClassView::CClassView(QWidget* parent) : CClassView(parent, kSearchTimer) {}

// The timer id is a parameter so that a derived pane can run its search on an id other than
// kSearchTimer.
CClassView::CClassView(QWidget* parent, std::uintptr_t searchTimer) : QWidget(parent), searchTimer_(searchTimer) {
    search_ = new QLineEdit(this);
    search_->setObjectName("search");
    search_->setFont(paneFont(400));
    tree_ = new CViewTree(this);
    tree_->setObjectName("library");
    tree_->setFont(paneFont(700));
    tree_->name = CViewTree::kLibraryName;
    // Both trees get the address of the same list, so an image index means the same picture in
    // either.
    tree_->SetImages(&images_);
    fullCopy_ = new CViewTree(this);
    fullCopy_->setObjectName("fullCopy");
    fullCopy_->setFont(paneFont(700));
    fullCopy_->SetImages(&images_);
    fullCopy_->setGeometry(0, 0, 0, 0);
    fullCopy_->hide();
    setFocusProxy(tree_);
    tree_->setDragEnabled(true);
    tree_->setDragDropMode(QAbstractItemView::DragOnly);
    tree_->beginDrag = [this](QTreeWidgetItem* item) { StartDrag(item); };

    // The window must exist before the search box is connected, because OnSearchChanged sets its
    // timer on this window's handle.
    timer_ = std::make_unique<TimerWindow>(*this);
    timer_->create(0, {}, 0);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { OnSearchChanged(text); });
    // Index 0 is the default group icon from the start, and ResetImages puts it back there.
    images_.push_back(DefaultGroupIcon());
}

// Left to QWidget, the child trees would be deleted only after the members, items_ among them,
// were already gone.
CClassView::~CClassView() {
    // The trees go before the records their items point to.
    delete tree_;
    delete fullCopy_;
}

// Null without a catalogue, for a negative index and for one at or past the end. The pointer is
// into the catalogue, so it lasts only as long as the entries there stay unchanged.
const PaletteEntry* CClassView::EntryAt(int index) const {
    if (!catalogue_ || index < 0 || std::size_t(index) >= catalogue_->entries().size()) return nullptr;
    return &catalogue_->entries()[std::size_t(index)];
}

QTreeWidgetItem* CClassView::AddComponentItem(QTreeWidgetItem* parent, const QString& text, int image,
                                              int paletteIndex) {
    QTreeWidgetItem* item = tree_->AddItem(parent, text, image);
    if (!item) return nullptr;
    // items_ is a list because the tree item keeps the address of its element; adding more
    // elements never moves the earlier ones.
    items_.push_back({item, text.toStdString(), paletteIndex, kComponentsFormat});
    CViewTree::SetData(item, &items_.back());
    return item;
}

void CClassView::ClearItems() {
    const QSignalBlocker quiet(tree_);
    tree_->clear();
    fullCopy_->clear();
    // Last, once no item of either tree points into the list.
    items_.clear();
}

// An item without data leaves the shared drag state untouched. For component data whose index
// finds an entry, that entry becomes the selection the drop side reads.
bool CClassView::OnBeginDrag(QTreeWidgetItem* item) {
    const PaletteItemData* data = CViewTree::DataOf(item);
    if (!data) return false;
    PaletteDrag& drag = paletteDrag();
    bool component = false;
    if (data->tag == kComponentsFormat) {
        if (const PaletteEntry* entry = EntryAt(data->paletteIndex)) {
            drag.format = kComponentsFormat;
            drag.selection = *entry;
            tree_->setCurrentItem(item);
            component = true;
        }
    }
    drag.dragging = true;
    drag.pending = true;
    return component;
}

void CClassView::StartDrag(QTreeWidgetItem* item) {
    if (!OnBeginDrag(item)) return;
    auto* qdrag = new QDrag(tree_);
    // QDrag takes ownership of the mime data, hence the release().
    qdrag->setMimeData(MakeDragData(paletteDrag().selection).release());
    if (!item->icon(0).isNull()) qdrag->setPixmap(item->icon(0).pixmap(32, 32));
    // exec returns only when the drag is over, so the lines below already see its outcome;
    // IgnoreAction means that no target took the drop.
    const Qt::DropAction done = qdrag->exec(Qt::CopyAction);
    // The button is up again, wherever it was released; released anywhere
    // but on a design page, nothing waits to be placed.
    paletteDrag().dragging = false;
    if (done == Qt::IgnoreAction) {
        paletteDrag().pending = false;
        // The format is compared so that only a placement of a palette component is called off.
        if (pageContext_ && pageContext_->dragFormat == kComponentsFormat) pageContext_->placementPending = false;
    }
    tree_->setCursor(Qt::ArrowCursor);
}

void CClassView::OnSearchChanged(const QString& text) {
    searchText_ = text.toLower();
    // Setting the same timer id again restarts the wait: keys at 0, 200 and 400 ms give one search
    // at about 900 ms.
    orv::win::SetTimer(timer_->handle(), searchTimer_, kSearchDelayMs);
}

void CClassView::Search() {
    // A window timer repeats until it is killed, so without this the search would run again every
    // 500 ms.
    orv::win::KillTimer(timer_->handle(), searchTimer_);
    // Rebuilding moves the current item; that is no choice of the user's.
    const QSignalBlocker quiet(tree_);
    // Each search starts from the full copy, not from the last result, so that shortening the text
    // brings items back. The text is already in lower case.
    tree_->CopyFrom(*fullCopy_);
    tree_->FilterItems(tree_->rootItem(), searchText_);
    update();
}

void CClassView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    search_->setGeometry(0, 0, width(), kSearchHeight);
    // A pane of 200 x 400 gives a tree of 198 x 377 at (1, 22), leaving a pixel for the frame at
    // the sides and the bottom. The lower bound of 0 keeps a tiny pane from yielding negative
    // sizes.
    tree_->setGeometry(1, kTreeTop, std::max(0, width() - 2), std::max(0, height() - kTreeTop - 1));
}

void CClassView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // With a one pixel pen drawRect covers one more column and row than its size, so the unchanged
    // width and height still close the frame to the right of and below the tree.
    p.drawRect(tree_->geometry().adjusted(-1, -1, 0, 0));
}

// ---- PaletteSink ---------------------------------------------------------------------------

void CClassView::ResetImages() {
    images_.clear();
    images_.push_back(DefaultGroupIcon());
    // These were made from the old images and catalogue; kept, they would go on answering for
    // classes that may now look different.
    classIcons_.clear();
    libraryIcons_.clear();
}

void CClassView::AddRootItem(const std::string& text) {
    QTreeWidgetItem* root = tree_->AddRootItem(QString::fromStdString(text));
    QFont bold = tree_->font();
    bold.setBold(true);
    root->setFont(0, bold);
}

// Adds exactly one image per call, with the default icon standing in for a missing one, so image
// indexes stay in step with the calls.
void CClassView::AppendGroupIcon(int resource) {
    const QIcon icon = resource != 0 ? HostIcon(resource) : QIcon();
    images_.push_back(icon.isNull() ? DefaultGroupIcon() : icon);
}

int CClassView::AppendComponentIcon(const std::string& libraryFile) {
    // Nothing is read here: the library's icon is read when the palette, a page
    // or a menu first shows it, once for all the classes of that library.
    auto [kept, added] = libraryIcons_.try_emplace(libraryFile);
    // try_emplace leaves an existing entry alone, so only the first class of a library makes the
    // icon. Later ones get a further index in images_ with a copy sharing the same engine.
    if (added) kept->second = DeferredLibraryIcon(libraryFile);
    images_.push_back(kept->second);
    return static_cast<int>(images_.size()) - 1;
}

int CClassView::CaptionWidth() const {
    int widest = 0;
    // Item views leave the focus frame margin plus one pixel on either side of icon and text; a
    // style margin of 2 gives 2 * (2 + 1) = 6.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree_) + 1);
    std::function<void(const QTreeWidgetItem*, int)> measure = [&](const QTreeWidgetItem* item, int depth) {
        // The item's own font where it has one (the root's bold), else the tree's.
        const QVariant own = item->data(0, Qt::FontRole);
        const QFontMetrics metrics(own.isValid() ? own.value<QFont>().resolve(tree_->font()) : tree_->font());
        int word = 0;
        for (const QString& w : item->text(0).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            word = std::max(word, metrics.horizontalAdvance(w));
        // At depth 1 with an indentation of 20, an icon 16 wide, margins of 6 and a word of 80
        // this is 40 + 16 + 12 + 80 = 148.
        widest = std::max(widest, tree_->indentation() * (depth + 1) + tree_->iconSize().width() + 2 * margins + word);
        for (int i = 0; i < item->childCount(); ++i) measure(item->child(i), depth + 1);
    };
    // The full copy is measured, so a search in progress does not change the answer.
    for (int i = 0; i < fullCopy_->topLevelItemCount(); ++i) measure(fullCopy_->topLevelItem(i), 0);
    // The tree's frame and its place in the pane, and the scroll bar a full tree shows.
    return widest + 2 * tree_->frameWidth() + 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
}

QIcon CClassView::EntryIcon(int index) const {
    const PaletteEntry* entry = EntryAt(index);
    if (!entry || entry->image < 0 || std::size_t(entry->image) >= images_.size()) return {};
    return images_[std::size_t(entry->image)];
}

std::shared_ptr<const IconImage> CClassView::ClassIconImage(const std::string& progId) {
    if (const auto kept = classIcons_.find(progId); kept != classIcons_.end()) return kept->second;
    QIcon icon;
    // The loop runs to its end without a break, so the last listed entry of the ProgID wins.
    if (catalogue_)
        for (const PaletteEntry& e : catalogue_->entries())
            if (e.progId == progId && e.image >= 0 && std::size_t(e.image) < images_.size())
                icon = images_[std::size_t(e.image)];
    // A class the palette does not list (its description not read, or the class
    // left out of it) still has the icon its library carries.
    if (icon.isNull())
        if (const auto clsid = orv::com::ClassRegistry().clsidFromProgId(progId)) {
            int status = kIconNotRegistered;
            icon = GetComponentIcon(clsid->toString(), status);
        }
    if (icon.isNull()) icon = DefaultComponentIcon();
    // The rows come bottom row first from IconToPixels and are kept in that order.
    IconPixels pixels;
    IconToPixels(icon, pixels, 32);
    auto image = std::make_shared<IconImage>();
    image->width = pixels.width;
    image->height = pixels.height;
    if (pixels.bytesPerPixel == 4) {
        image->rgba = std::move(pixels.bytes);
    } else {
        image->rgba.reserve(pixels.bytes.size() / 3 * 4);
        // Three-byte pixels gain an opaque alpha: 32 x 32 goes from 3072 to 4096 bytes.
        for (std::size_t i = 0; i + 2 < pixels.bytes.size(); i += 3)
            image->rgba.insert(image->rgba.end(), {pixels.bytes[i], pixels.bytes[i + 1], pixels.bytes[i + 2], 255});
    }
    // A default icon is kept as well, so a class registered later shows its own only after
    // ResetImages.
    classIcons_.emplace(progId, image);
    return image;
}

PaletteSink::Item CClassView::AddGroupItem(int image, const std::string& name) {
    return reinterpret_cast<Item>(tree_->AddGroupItem(image, QString::fromStdString(name)));
}

PaletteSink::Item CClassView::AddComponentItem(int image, const std::string& name, Item group, int paletteIndex) {
    auto* parent = reinterpret_cast<QTreeWidgetItem*>(group);
    // Only a group of this tree: a handle of a tree since rebuilt names nothing.
    bool found = false;
    // The handle is only compared with the root's children and not followed, as it may point to an
    // item already deleted.
    if (QTreeWidgetItem* root = tree_->rootItem())
        for (int i = 0; i < root->childCount() && !found; ++i) found = root->child(i) == parent;
    if (!found) return 0;
    return reinterpret_cast<Item>(AddComponentItem(parent, QString::fromStdString(name), image, paletteIndex));
}

void CClassView::Finish() {
    const QSignalBlocker quiet(tree_);
    fullCopy_->CopyFrom(*tree_);
    // The visible tree now comes from the copy, as it does after a search, so group handles given
    // out during the filling are no longer to be used.
    tree_->CopyFrom(*fullCopy_);
}

}  // namespace orv::palette
