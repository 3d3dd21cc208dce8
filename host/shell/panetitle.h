#pragma once
// The caption bar of a docking pane: the pane's picture and caption, and
// its float and close buttons. The pane is moved by dragging the bar and
// floated or docked again by a double click on it, as with the plain bar.

#include <QIcon>
#include <QWidget>

class QDockWidget;
class QLabel;
class QToolButton;

namespace orv::shell {

class PaneTitleBar : public QWidget {
public:
    PaneTitleBar(QDockWidget* pane, const QIcon& icon);

    QLabel* caption() const { return caption_; }
    QLabel* picture() const { return picture_; }
    QToolButton* floatButton() const { return float_; }
    QToolButton* closeButton() const { return close_; }

private:
    QDockWidget* pane_;
    QLabel* picture_ = nullptr;
    QLabel* caption_ = nullptr;
    QToolButton* float_ = nullptr;
    QToolButton* close_ = nullptr;
};

}  // namespace orv::shell
