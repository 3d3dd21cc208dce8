// The tree-list control: a tree whose rows carry several columns of cells.
//
// TreeList is the window of class "TreeList". It is driven only by messages
// (see treelist_defs.h) and tells its parent what happens with WM_NOTIFY. It
// needs no widget: it keeps the geometry it was given with WM_SIZE, paints
// into any QPainter (paint()), and tells a view what to repaint and how the
// scroll bars stand through the ViewSink. TreeListView shows it on screen.
#pragma once

#include "host/treelist/treelist_defs.h"
#include "platform/win/window.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace orv::treelist {

// An image list: images of one size. Its address is what TVM_SETIMAGELIST
// and TVM_GETIMAGELIST pass around; the caller owns the lists it gives.
struct ImageList {
  QSize size;
  std::vector<QImage> images;
};

// What a view learns from the control.
class ViewSink {
 public:
  virtual ~ViewSink() = default;
  virtual void invalidate(const QRect& rect) = 0;
  virtual void scrollBarsChanged() = 0;
  virtual void headerChanged() = 0;
  virtual void editorChanged() = 0;
  virtual void tooltipChanged() = 0;
};

// Scroll bar settings as the control last gave them.
struct ScrollInfo {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  int track = 0;  // where the thumb is being dragged (full precision)
};

class TreeListEditor;

class TreeList : public orv::win::Window {
  ORV_DECLARE_MESSAGE_MAP()

 public:
  TreeList();
  ~TreeList() override;

  // Creates the control as a child of parent; style holds the TVS_* bits and
  // WS_DISABLED.
  bool createControl(HWND parent, UINT style, const orv::win::Rect& rect, int id);

  void setViewSink(ViewSink* sink) { sink_ = sink; }

  // Paints the part of the client area inside clip (whole client area when empty).
  void paint(QPainter& painter, const QRect& clip = {});

  // The Shift and Ctrl keys as the keyboard messages that follow should see them.
  void setKeyModifiers(bool shift, bool ctrl);
  // A divider of the header dragged to width w (false: refused).
  bool trackColumn(int column, int w);
  // A divider double-clicked: the column takes the width of its widest text.
  bool fitColumn(int column);
  // The scroll bar's thumb position while dragging, before WM_VSCROLL or
  // WM_HSCROLL with SB_THUMBTRACK (the message itself carries only 16 bits).
  void setScrollTrack(bool vertical, int pos);

  // Read by views and tests.
  UINT style() const { return style_; }
  UINT extendedStyle() const { return exStyle_; }
  ScrollInfo verticalScroll() const { return vScroll_; }
  ScrollInfo horizontalScroll() const { return hScroll_; }
  int headerHeight() const { return headerHeight_; }
  int clientWidth() const { return clientWidth_; }
  int clientHeight() const { return clientHeight_; }
  int columnCount() const { return static_cast<int>(columns_.size()); }
  QString columnText(int column) const;
  int columnShownWidth(int column) const;
  int columnNominalWidth(int column) const;
  int columnAlignment(int column) const;
  int columnEdge(int index) const { return edges_.at(index); }
  bool focused() const { return focused_; }
  TreeListEditor* editor() const { return editor_.get(); }
  HTREEITEM editedItem() const { return editItem_; }
  int editedColumn() const { return editColumn_; }
  QRect editorRect() const { return editorRect_; }
  // The tooltip the control shows now (empty text: none) and where (client).
  QString tooltipText() const { return tipVisible_ ? tipText_ : QString(); }
  QPoint tooltipPos() const { return tipPos_; }
  const QFont& font() const { return font_; }
  // Times a handler found the lock taken (always 0 unless a handler re-enters).
  int lockCollisions() const { return lockCollisions_; }

 protected:
  // A notification on its way to the parent. A class that answers it itself
  // (as a reflected notification) returns true with its result.
  virtual bool reflectNotify(int code, void* record, LRESULT* result);

 private:
  friend class TreeListEditor;
  friend class Lock;
  friend class Unlocked;

  // ---- records ----
  struct Cell {
    QString text;
    UINT state = 0;
    int image = -2;
    int textWidth = 0;
    std::uint8_t callback = 0;  // 0x01 text, 0x02 image
    std::uint8_t flags = 0;     // 0x04 icon drawn, 0x08 hot, 0x10 text colour, 0x20 bk colour, 0x40 focus mark
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
  };
  struct Item {
    LPARAM lParam = 0;
    QString text;
    UINT state = 0;
    int image = 0;
    int selectedImage = 0;
    std::uint32_t row = 0;  // row index + 1; 0 hidden
    HTREEITEM firstChild = 0, lastChild = 0, prev = 0, next = 0, parent = 0;
    int level = 0;
    int textWidth = 0;
    std::uint8_t callback = 0;  // 0x01 text, 0x02 image, 0x20 selected image, 0x40 children
    std::uint8_t flags = 0;     // 0x01 by children, 0x02 button, 0x04 icon drawn, 0x08 hot, 0x10, 0x20, 0x40
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    std::unique_ptr<std::uint8_t[]> extra;
  };
  struct Column {
    const void* choices = nullptr;
    int imageBase = -1;
    int nominal = 0;
    int shown = 0;
    int minimum = 16;
    bool minEnforced = false;
    int weight = 0;
    int align = 0;  // 0 left, 1 centred, 2 right
    int editKind = 0;
    UINT editFlags = 0;
    int choiceCount = 0;
    int separator = 0;
    bool fixed = false;
    bool highlighted = false;
    // The header item.
    QString text;
    int fmt = 0;
    int image = -1;
    int headerWidth = 0;
    std::vector<std::unique_ptr<Cell>> cells;  // by handle; unused for column 0
  };

  static constexpr std::uint8_t IF_BYCHILDREN = 0x01, IF_BUTTON = 0x02, IF_ICON = 0x04, IF_HOT = 0x08,
                                IF_TEXTCOLOR = 0x10, IF_BKCOLOR = 0x20, IF_FOCUSMARK = 0x40;
  static constexpr std::uint8_t CB_TEXT = 0x01, CB_IMAGE = 0x02, CB_SELIMAGE = 0x20, CB_CHILDREN = 0x40;

  // ---- lock ----
  void acquire();
  void release();

  // ---- helpers: store (treelist.cpp) ----
  Item* item(HTREEITEM h) const;
  Cell* cell(HTREEITEM h, int column) const;
  Cell* makeCell(HTREEITEM h, int column);
  bool growTables();
  HTREEITEM allocHandle();
  HTREEITEM insertItem(const TVINSERTSTRUCTW& ins);
  bool deleteItem(HTREEITEM h, bool topLevel);
  bool deleteAll();
  void unlink(HTREEITEM h);
  void linkAfter(HTREEITEM h, HTREEITEM parent, HTREEITEM after);  // after 0: first
  HTREEITEM childAt(HTREEITEM parent, int index) const;
  HTREEITEM firstChildOf(HTREEITEM parent) const;
  HTREEITEM lastChildOf(HTREEITEM parent) const;
  // The next item in depth-first order; children of a collapsed item are
  // skipped unless ignoreExpansion.
  HTREEITEM nextInTree(HTREEITEM h, bool ignoreExpansion) const;
  bool isShown(HTREEITEM h);
  int rowOf(HTREEITEM h);
  void renumberRows();
  void rebuildRows(HTREEITEM from);
  void insertRowFast(HTREEITEM h);
  int toggleExpand(HTREEITEM h, bool partial);
  LRESULT expand(WPARAM action, HTREEITEM h);
  bool sortChildren(HTREEITEM parent, bool recursive, int mode, const void* record, bool inner);
  int compareTexts(HTREEITEM a, HTREEITEM b);
  QString itemText(HTREEITEM h, int column, int buffer = 0);
  bool hasChildren(HTREEITEM h) const { return item(h) && item(h)->firstChild != 0; }
  bool showsButton(HTREEITEM h);
  bool setItem(TVITEMW& tv);
  bool getItem(TVITEMW& tv);
  HTREEITEM nextItem(int code, HTREEITEM h);
  HTREEITEM findItem(HTREEITEM start, const TLFINDITEM& f);
  void fetchItemCallback(HTREEITEM h, UINT want, TVITEMW& out, int buffer);
  void fetchCellCallback(HTREEITEM h, int column, UINT want, TVITEMW& out);
  bool checkOn(UINT state) const;
  // Width of the state image field (the control's own check boxes are 16 wide).
  int stateWidth() const;
  int stateHeight() const;
  int checkWidth() const;

  // ---- notifications ----
  LRESULT notify(int code, void* record);
  LRESULT notifyTree(int code, UINT action, const TVITEMW& oldItem, const TVITEMW& newItem, POINT pt = {});
  TVITEMW describe(HTREEITEM h, int column, UINT mask);

  // ---- geometry (treelist_geometry.cpp) ----
  void computeEdges();
  void computeRowHeight();
  void computeRowsInView();
  void updateVScroll(bool force = false);
  void updateHScroll(bool force = false);
  void autoSize(int delta);
  int insertColumn(int position, const LVCOLUMNW& col);
  bool deleteColumn(int column);
  QRect itemRect(HTREEITEM h, int column, bool textOnly, bool cellMode);
  HTREEITEM hitTest(TVHITTESTINFO& info);
  int ensureVisible(HTREEITEM h, int column, bool topMode);
  void setTopRow(int top);
  void setHPos(int pos);
  int maxTopRow() const;
  int contentWidth() const;
  void onClientSize(int width, int height);

  // ---- drawing (treelist_paint.cpp) ----
  void computeColors();
  void measureFont();
  int textWidth(const QString& text, bool bold);
  void invalidateAll();
  void invalidateRowsArea();
  void invalidateItem(HTREEITEM h, int column);  // column -1: whole row
  void invalidateColumn(int column);
  COLORREF sysColor(int index) const;
  void paintRow(QPainter& p, HTREEITEM h, int row, int y);
  void paintHeader(QPainter& p);
  void paintLabel(QPainter& p, HTREEITEM h, int column, QRect field, UINT combined, int align,
                  const QString& text, bool bold, QColor rowColor, int maxChars);

  // ---- input (treelist_input.cpp) ----
  int selectItem(HTREEITEM h, int column, UINT action);
  int toggleSelection(HTREEITEM h, UINT action);
  bool setHotCell(HTREEITEM h, int column);
  bool setFocusCell(HTREEITEM h, int column);
  void toggleCheck(HTREEITEM h, POINT pt);
  void mousePress(UINT message, WPARAM keys, LPARAM pos);
  void mouseMove(WPARAM keys, LPARAM pos);
  void keyDown(int key, LPARAM flags);
  void charTyped(WCHAR ch, LPARAM flags);
  void incrementalSearch(WCHAR ch);
  void updateTooltip(HTREEITEM h, UINT flags, POINT pt);
  void hideTooltip();
  bool ctrlHeld() const;
  bool shiftHeld() const;

  // ---- editing (treelist_edit.cpp) ----
  TreeListEditor* openEditor(HTREEITEM h, UINT word);
  int endEdit(int mode);
  int columnEditor(int column, UINT trigger, POINT pt);
  int requestEdit(HTREEITEM h, int column, UINT trigger, LPARAM pos);
  QStringList choicesOf(int column) const;

  // ---- message handlers ----
  LRESULT onCreate(WPARAM, LPARAM);
  LRESULT onDestroy(WPARAM, LPARAM);
  LRESULT onSize(WPARAM, LPARAM);
  LRESULT onTimer(WPARAM, LPARAM);
  LRESULT onSetFocus(WPARAM, LPARAM);
  LRESULT onKillFocus(WPARAM, LPARAM);
  LRESULT onEnable(WPARAM, LPARAM);
  LRESULT onSetFont(WPARAM, LPARAM);
  LRESULT onSysColorChange(WPARAM, LPARAM);
  LRESULT onGetDlgCode(WPARAM, LPARAM);
  LRESULT onKeyDown(WPARAM, LPARAM);
  LRESULT onKeyUp(WPARAM, LPARAM);
  LRESULT onChar(WPARAM, LPARAM);
  LRESULT onCommand(WPARAM, LPARAM);
  LRESULT onVScroll(WPARAM, LPARAM);
  LRESULT onHScroll(WPARAM, LPARAM);
  LRESULT onMouseWheel(WPARAM, LPARAM);
  LRESULT onMouseMove(WPARAM, LPARAM);
  LRESULT onLButtonDown(WPARAM, LPARAM);
  LRESULT onLButtonUp(WPARAM, LPARAM);
  LRESULT onLButtonDblClk(WPARAM, LPARAM);
  LRESULT onRButtonDown(WPARAM, LPARAM);
  LRESULT onRButtonUp(WPARAM, LPARAM);
  LRESULT onRButtonDblClk(WPARAM, LPARAM);
  LRESULT onCut(WPARAM w, LPARAM l) { return clipboard(WM_CUT, w, l); }
  LRESULT onCopy(WPARAM w, LPARAM l) { return clipboard(WM_COPY, w, l); }
  LRESULT onPaste(WPARAM w, LPARAM l) { return clipboard(WM_PASTE, w, l); }
  LRESULT onClear(WPARAM w, LPARAM l) { return clipboard(WM_CLEAR, w, l); }
  LRESULT clipboard(UINT message, WPARAM, LPARAM);
  LRESULT onStyleChanged(WPARAM, LPARAM);
  void applyStyle(UINT style);
  void createTooltip();

  LRESULT onDeleteItem(WPARAM, LPARAM);
  LRESULT onExpand(WPARAM, LPARAM);
  LRESULT onGetItemRect(WPARAM, LPARAM);
  LRESULT onGetCount(WPARAM, LPARAM);
  LRESULT onGetIndent(WPARAM, LPARAM);
  LRESULT onSetIndent(WPARAM, LPARAM);
  LRESULT onGetImageList(WPARAM, LPARAM);
  LRESULT onSetImageList(WPARAM, LPARAM);
  LRESULT onGetNextItem(WPARAM, LPARAM);
  LRESULT onSelectItem(WPARAM, LPARAM);
  LRESULT onGetEditControl(WPARAM, LPARAM);
  LRESULT onGetVisibleCount(WPARAM, LPARAM);
  LRESULT onHitTest(WPARAM, LPARAM);
  LRESULT onSortChildren(WPARAM, LPARAM);
  LRESULT onEnsureVisible(WPARAM, LPARAM);
  LRESULT onSortChildrenCb(WPARAM, LPARAM);
  LRESULT onEndEditLabelNow(WPARAM, LPARAM);
  LRESULT onSetInsertMark(WPARAM, LPARAM);
  LRESULT onSetItemHeight(WPARAM, LPARAM);
  LRESULT onGetItemHeight(WPARAM, LPARAM);
  LRESULT onSetBkColor(WPARAM, LPARAM);
  LRESULT onSetTextColor(WPARAM, LPARAM);
  LRESULT onGetBkColor(WPARAM, LPARAM);
  LRESULT onGetTextColor(WPARAM, LPARAM);
  LRESULT onSetInsertMarkColor(WPARAM, LPARAM);
  LRESULT onGetInsertMarkColor(WPARAM, LPARAM);
  LRESULT onGetItemState(WPARAM, LPARAM);
  LRESULT onSetLineColor(WPARAM, LPARAM);
  LRESULT onGetLineColor(WPARAM, LPARAM);
  LRESULT onSetExtendedStyle(WPARAM, LPARAM);
  LRESULT onGetExtendedStyle(WPARAM, LPARAM);
  LRESULT onInsertItem(WPARAM, LPARAM);
  LRESULT onGetItem(WPARAM, LPARAM);
  LRESULT onSetItem(WPARAM, LPARAM);
  LRESULT onGetISearchString(WPARAM, LPARAM);
  LRESULT onEditLabel(WPARAM, LPARAM);
  LRESULT onSetFocusCell(WPARAM, LPARAM);
  LRESULT onGetVisibility(WPARAM, LPARAM);
  LRESULT onExpandedImage(WPARAM, LPARAM);
  LRESULT onSelectRange(WPARAM, LPARAM);
  LRESULT onFindItem(WPARAM, LPARAM);
  LRESULT onGetRowsInView(WPARAM, LPARAM);
  LRESULT onSetColumnImageBase(WPARAM, LPARAM);
  LRESULT onSetColumnEdit(WPARAM, LPARAM);
  LRESULT onSortChildrenEx(WPARAM, LPARAM);
  LRESULT onGetItemExtra(WPARAM, LPARAM);
  LRESULT onGetExtraSize(WPARAM, LPARAM);
  LRESULT onSetExtraSize(WPARAM, LPARAM);
  LRESULT onGetColumnWidth(WPARAM, LPARAM);
  LRESULT onSetColumnWidth(WPARAM, LPARAM);
  LRESULT onGetColumn(WPARAM, LPARAM);
  LRESULT onSetColumn(WPARAM, LPARAM);
  LRESULT onGetItemRow(WPARAM, LPARAM);
  LRESULT onGetRowCount(WPARAM, LPARAM);
  LRESULT onGetRowItem(WPARAM, LPARAM);
  LRESULT onGetCellTextColor(WPARAM, LPARAM);
  LRESULT onSetCellTextColor(WPARAM, LPARAM);
  LRESULT onGetCellBkColor(WPARAM, LPARAM);
  LRESULT onSetCellBkColor(WPARAM, LPARAM);
  LRESULT onSetHotCell(WPARAM, LPARAM);
  LRESULT onSelectCell(WPARAM, LPARAM);
  LRESULT onInsertColumn(WPARAM, LPARAM);
  LRESULT onDeleteColumn(WPARAM, LPARAM);
  LRESULT onGetColumnCount(WPARAM, LPARAM);
  LRESULT onGetHeader(WPARAM, LPARAM);
  LRESULT onGetUnicodeFormat(WPARAM, LPARAM);
  LRESULT onCreateDragImage(WPARAM, LPARAM);
  LRESULT onSetToolTips(WPARAM, LPARAM);
  LRESULT onGetToolTips(WPARAM, LPARAM);
  LRESULT onNotifyMsg(WPARAM, LPARAM);
  LRESULT setColorIndex(int index, LPARAM value);
  LRESULT setCellColor(WPARAM, LPARAM, bool background);
  LRESULT getCellColor(WPARAM, LPARAM, bool background);

  // ---- state ----
  ViewSink* sink_ = nullptr;
  int lockDepth_ = 0;
  int lockCollisions_ = 0;

  std::vector<std::unique_ptr<Item>> items_;  // by handle; slot 0 unused
  std::vector<HTREEITEM> rows_;
  std::size_t rowsStaleFrom_ = SIZE_MAX;  // row fields at or after this index may be stale
  std::size_t pendingShift_ = 0;          // rows inserted since; a stale row field lags by at most this
  // The children of one parent in sibling order, kept for sorted insertions
  // while nothing else changes the tree's links.
  HTREEITEM siblingCacheParent_ = 0;
  std::uint64_t siblingCacheGen_ = 0;
  std::vector<HTREEITEM> siblingCache_;
  std::uint64_t linkGen_ = 1;
  std::vector<Column> columns_;
  std::size_t itemCount_ = 0;
  HTREEITEM lastAllocated_ = 0;
  std::size_t extraSize_ = 0;
  HTREEITEM firstRoot_ = 0, lastRoot_ = 0;
  HTREEITEM singleCheckItem_ = 0;
  HTREEITEM insertMark_ = 0;

  UINT style_ = 0;
  UINT exStyle_ = 0;
  bool linesAtRoot_ = false;
  bool enabled_ = true;
  bool focused_ = false;
  bool busy_ = false;

  // Geometry.
  int clientWidth_ = 0, clientHeight_ = 0;
  int headerHeight_ = 0;
  bool hasHeader_ = false;
  int rowsHeight_ = 0;
  int rowHeight_ = 16;
  bool rowHeightFixed_ = false;
  int rowsInView_ = 0, rowsFullyInView_ = 0;
  int topRow_ = 0;
  int hPos_ = 0;
  int indent_ = 19;
  int buttonCentre_ = 7;
  int expandedImageOffset_ = 1;
  int contentWidth_ = 0;
  int weightSum_ = 0, autoSum_ = 0, fixedSum_ = 0, autoCount_ = 0, highlightedCount_ = 0;
  std::vector<int> edges_;
  ScrollInfo vScroll_, hScroll_;
  int lastVRows_ = -1, lastVPage_ = -1, lastHContent_ = -1, lastHClient_ = -1;

  // Image lists.
  ImageList* normalList_ = nullptr;
  ImageList* stateList_ = nullptr;
  ImageList* checkList_ = nullptr;
  ImageList* subList_ = nullptr;  // separate sub-item list, else null
  std::unique_ptr<ImageList> ownStateList_, ownCheckList_;
  QSize normalSize_, stateSize_, checkSize_;

  // Fonts and colours.
  QFont font_, boldFont_;
  bool ownFontSet_ = false;
  int fontHeight_ = 0, underline_ = 0, textNudge_ = 0;
  std::array<COLORREF, TLCLR_COUNT> colors_{};
  std::array<bool, TLCLR_COUNT> colorSet_{};

  // Selection and input.
  std::size_t selectedCount_ = 0;
  HTREEITEM anchor_ = 0;
  HTREEITEM caretItem_ = 0;
  int caretColumn_ = 0;
  HTREEITEM focusItem_ = 0;
  int focusColumn_ = 0;
  HTREEITEM hotItem_ = 0;
  int hotColumn_ = 0;
  bool rangeAnchorPending_ = false;
  bool suppressChar_ = false;
  bool pressOnSelectedPending_ = false;
  bool clickEditArmed_ = false;
  int clickEditColumn_ = 0;
  bool leftPressPending_ = false;
  std::int64_t lastPressTime_ = 0;
  POINT lastPressPos_{};
  int dragArmed_ = 0;
  HTREEITEM dragItem_ = 0;
  int dragColumn_ = 0;
  POINT lastMouse_{};
  WPARAM keyState_ = 0;  // MK_SHIFT / MK_CONTROL as last seen (keys and mouse)

  // Tooltip.
  HTREEITEM tipItem_ = 0;
  int tipColumn_ = 0;
  int tipDelay_ = 0;
  bool tipVisible_ = false;
  QString tipText_;
  QPoint tipPos_;

  // The header (identifier 1) and tooltip (identifier 2) windows.
  std::unique_ptr<orv::win::Window> header_;
  std::unique_ptr<orv::win::Window> tooltip_;
  HWND foreignTooltip_ = 0;

  // Editing.
  std::unique_ptr<TreeListEditor> editor_;
  HTREEITEM editItem_ = 0;
  int editColumn_ = 0;
  bool editModified_ = false;
  bool editCallbackText_ = false;
  QRect editorRect_;

  // The last text a TVN_GETDISPINFOW answer gave (a copy).
  QString lastCallbackText_;
};

// The in-place editor: an edit box or a combo box over the edited cell. It is
// a child window (identifier 3) that reports to the control with WM_COMMAND.
class TreeListEditor : public orv::win::Window {
  ORV_DECLARE_MESSAGE_MAP()

 public:
  explicit TreeListEditor(int kind) : kind_(kind) {}
  // The editor counts its text in characters: the window text as a QString.
  QString text() const { return QString::fromStdString(Window::text()); }
  void setText(const QString& text) { Window::setText(text.toStdString()); }
  int kind() const { return kind_; }  // 0 edit box, 1 drop-down combo, 2 drop-down list
  QStringList choices() const { return choices_; }
  int currentChoice() const { return current_; }
  bool dropped() const { return dropped_; }
  int selectionStart() const { return selStart_; }
  int selectionEnd() const { return selEnd_; }

  // What a user does in the editor.
  void typeText(const QString& text);
  // The whole text replaced as the user typed it.
  void replaceText(const QString& text);
  void pressKey(int key);
  void chooseEntry(int index);

 private:
  friend class TreeList;
  LRESULT onSetText(WPARAM, LPARAM);
  LRESULT onKeyDown(WPARAM, LPARAM);
  LRESULT onChar(WPARAM, LPARAM);
  LRESULT onKillFocus(WPARAM, LPARAM);
  void command(int code);

  int kind_;
  QStringList choices_;
  int current_ = -1;
  bool dropped_ = false;
  int selStart_ = 0;
  int selEnd_ = 0;
  bool extendedArrows_ = false;
};

}  // namespace orv::treelist
