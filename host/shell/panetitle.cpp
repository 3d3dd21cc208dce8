#include "host/shell/panetitle.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace orv::shell {

PaneTitleBar::PaneTitleBar(QDockWidget* pane, const QIcon& icon) : QWidget(pane), pane_(pane) {
    setObjectName("paneTitle");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 2, 2);
    row->setSpacing(4);
    picture_ = new QLabel(this);
    picture_->setObjectName("panePicture");
    picture_->setPixmap(icon.pixmap(16, 16));
    row->addWidget(picture_);
    caption_ = new QLabel(pane->windowTitle(), this);
    caption_->setObjectName("paneCaption");
    row->addWidget(caption_, 1);
    auto button = [this, row](QStyle::StandardPixmap pixmap, const QString& tip, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(style()->standardIcon(pixmap, nullptr, this));
        b->setIconSize(QSize(12, 12));
        b->setToolTip(tip);
        row->addWidget(b);
        return b;
    };
    float_ = button(QStyle::SP_TitleBarNormalButton, QString::fromUtf8("Открепить"), "paneFloat");
    close_ = button(QStyle::SP_TitleBarCloseButton, QString::fromUtf8("Закрыть"), "paneClose");
    connect(float_, &QToolButton::clicked, pane_, [this] { pane_->setFloating(!pane_->isFloating()); });
    connect(close_, &QToolButton::clicked, pane_, [this] { pane_->close(); });
    connect(pane_, &QDockWidget::windowTitleChanged, caption_, &QLabel::setText);
    auto features = [this](QDockWidget::DockWidgetFeatures f) {
        float_->setVisible(f.testFlag(QDockWidget::DockWidgetFloatable));
        close_->setVisible(f.testFlag(QDockWidget::DockWidgetClosable));
    };
    features(pane_->features());
    connect(pane_, &QDockWidget::featuresChanged, this, features);
}

}  // namespace orv::shell
