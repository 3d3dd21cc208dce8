#pragma once
// The widgets behind a page view: the scroll area, the canvas that mirrors
// the view's window (the controls' widgets are its children) and the
// overlay that shows the inverting outlines and the flash above them.

#include <QAbstractScrollArea>
#include <QWidget>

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

class PageCanvas : public QWidget {
public:
    explicit PageCanvas(CBasic& view);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    CBasic& view_;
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
