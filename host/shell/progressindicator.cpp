#include "host/shell/progressindicator.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

#include <algorithm>

namespace orv::shell {

ProgressIndicator::ProgressIndicator() = default;
ProgressIndicator::~ProgressIndicator() = default;

void ProgressIndicator::Attach(QStatusBar* statusBar) {
    statusBar_ = statusBar;
    if (!statusBar_) return;
    progress_ = new QProgressBar(statusBar_);
    progress_->setObjectName("progressElement");
    progress_->setAccessibleName(QStringLiteral("Прогресс бар"));
    progress_->setToolTip(QStringLiteral("Прогресс бар"));
    progress_->setRange(0, 0);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(200);
    progress_->setMaximumHeight(14);
    text_ = new QLabel(statusBar_);
    text_->setObjectName("textElement");
    statusBar_->addWidget(text_, 1);
    statusBar_->addPermanentWidget(progress_);
}

void ProgressIndicator::SetVisible(bool visible) {
    if (!progress_ || !statusBar_) return;
    progress_->setVisible(visible);
    statusBar_->update();
}

void ProgressIndicator::SetText(const QString& text, bool redraw, bool temporary) {
    if (!temporary) remembered_ = text;
    if (!text_ || !statusBar_) return;
    // The same text again draws nothing: the frame sets its status line on
    // every timer tick, and a repaint of the bar recomposes the whole window.
    if (text_->text() == text) return;
    text_->setText(text);
    if (redraw) statusBar_->update();
}

void ProgressIndicator::SetRange(int low, int high) {
    if (!progress_ || !statusBar_) return;
    if (high < low) high = low;
    progress_->setRange(low, high);
    low_ = low;
    range_ = high - low;
    position_ = std::clamp(position_, 0, range_);
    progress_->setValue(low_ + position_);
    RefreshText();
}

void ProgressIndicator::SetPos(int pos) {
    position_ = std::clamp(pos, 0, range_);
    if (progress_) progress_->setValue(low_ + position_);
    RefreshText();
}

void ProgressIndicator::Step(int by) { SetPos(position_ + by); }

QString ProgressIndicator::shownText() const { return text_ ? text_->text() : QString(); }

void ProgressIndicator::RefreshText() {
    if (range_ == 0) {
        SetText(remembered_, true, true);
        return;
    }
    const double percent = double(position_) * 100.0 / double(range_);
    SetText(QString::asprintf("%0.1f | ", percent) + remembered_, true, true);
}

}  // namespace orv::shell
