#include "host/shell/logpane.h"

#include <QPaintEvent>
#include <QPainter>

namespace orv::shell {

LogPane::LogPane(QWidget* parent) : QWidget(parent) {
    setObjectName("logView");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setMinimumHeight(60);
}

void LogPane::setControl(COleControl* control) {
    control_ = control;
    fitControl();
    update();
}

void LogPane::fitControl() {
    if (control_ && control_->handle()) control_->moveWindow({0, 0, width(), height()});
}

void LogPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitControl();
}

void LogPane::paintEvent(QPaintEvent* event) {
    if (!control_ || !control_->handle()) return;
    QPainter painter(this);
    const QRect r = event->rect();
    control_->paintInto(painter, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
}

}  // namespace orv::shell
