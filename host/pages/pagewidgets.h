#pragma once
// The widgets behind a page view: the scroll area, the canvas that mirrors
// the view's window (the controls' widgets are its children) and the
// overlay that shows the inverting outlines and the flash above them.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "platform/win/paint.h"

class COleControl;

namespace orv::pages {

class CBasic;

class PageScrollArea : public QAbstractScrollArea {
public:
    explicit PageScrollArea(CBasic& view);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;

private:
    CBasic& view_;
};

// The canvas draws the page and, in the same pass, the controls whose
// widgets it may draw for them (see pagewidgets.cpp): a page of a thousand
// indicators repaints as one picture, not as a thousand widgets clipped
// against each other. Every control keeps its widget for the mouse, the
// keyboard and the focus.
class PageCanvas : public QWidget, public orv::win::ChildPainter {
public:
    explicit PageCanvas(CBasic& view);
    ~PageCanvas() override;

    // The controls the canvas draws, bottom first, as of the last sorting
    // (which follows every change of the children by one event-loop turn).
    std::vector<COleControl*> drawnControls() const;
    // Sorts the children now: which controls the canvas draws.
    void SortControls();
    // A control the canvas draws asked for a repaint.
    void repaintChild(QWidget* child) override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void childEvent(QChildEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    struct Drawn {
        QPointer<QWidget> widget;  // goes first when the control goes
        COleControl* control;
    };
    void ScheduleSorting();
    void DrawControls(QPainter& painter, const QPaintEvent& e);
    void LetControlsPaintThemselves();

    CBasic& view_;
    std::vector<Drawn> drawn_;
    bool sortingPending_ = false;
    // The areas asked to repaint since the last paint: a few rectangles, a
    // new one merged into the one that grows least once they are all used,
    // so that the page's paint is clipped to a simple region.
    static constexpr std::size_t kRepaintAreas = 8;
    std::vector<QRect> repaints_;
};

class FeedbackOverlay : public QWidget {
public:
    FeedbackOverlay(CBasic& view, QWidget* canvas);
    // Shows what the view now has to show, above the controls.
    void refresh();

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CBasic& view_;
};

// The virtual key of a Qt key; 0 for keys the views do not read.
int VirtualKeyOf(int qtKey);

}  // namespace orv::pages
