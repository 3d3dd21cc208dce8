/*
 * Runs the ping dialog: OnCheck reads the edits, shows the wait cursor and starts the ping with
 * the handle of a hidden helper window. The completion, on the worker thread, sends the result's
 * address to that window, whose handler passes it to OnPingDone; that stores the texts and icon
 * and ends the busy state. The fields hold the dialog's state, and UpdateFromControls and
 * UpdateControls move it from and to the widgets.
 */
#include "host/dialogs/rpcpingdlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/win/window.h"

namespace orv::dialogs {

// The window the ping's completion is sent to; it goes with the dialog.
class CRpcPingDlg::PingWindow : public orv::win::Window {
public:
    explicit PingWindow(CRpcPingDlg& dialog) : dialog_(dialog) {}
    // Destroyed here, while the derived part and its dialog reference still exist, and not left to
    // the base destructor.
    ~PingWindow() override { destroy(); }

    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam,
                                     orv::win::LPARAM lParam) override {
        // The result belongs to the worker's call, so it is used during the message and its
        // address is not kept.
        if (message == kPingDone && lParam)
            return dialog_.OnPingDone(*reinterpret_cast<const PingResult*>(lParam));
        return orv::win::Window::defaultHandler(message, wParam, lParam);
    }

private:
    CRpcPingDlg& dialog_;
};

CRpcPingDlg::CRpcPingDlg(RpcPinger& pinger, QWidget* parent)
    : QDialog(parent),
      pinger_(pinger),
      window_(std::make_unique<PingWindow>(*this)),
      status_(QString::fromUtf8(kStatusUnknown)),
      computerEdit_(new QLineEdit(this)),
      timeoutEdit_(new QLineEdit(this)),
      statusLabel_(new QLabel(this)),
      iconLabel_(new QLabel(this)),
      resultEdit_(new QPlainTextEdit(this)),
      checkButton_(new QPushButton(QString::fromUtf8("Проверить"), this)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    computerEdit_->setObjectName("computerName");
    timeoutEdit_->setObjectName("timeout");
    statusLabel_->setObjectName("status");
    iconLabel_->setObjectName("statusIcon");
    iconLabel_->setFixedSize(16, 16);
    resultEdit_->setObjectName("result");
    resultEdit_->setReadOnly(true);
    checkButton_->setObjectName("check");
    connect(checkButton_, &QPushButton::clicked, this, [this] { OnCheck(); });

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Имя компьютера"), computerEdit_);
    form->addRow(QString::fromUtf8("Время ожидания, мс"), timeoutEdit_);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(iconLabel_);
    statusRow->addWidget(statusLabel_, 1);
    statusRow->addWidget(checkButton_);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromUtf8(kDescription), this));
    layout->addLayout(form);
    layout->addLayout(statusRow);
    layout->addWidget(resultEdit_);
    layout->addWidget(ok);

    // The window has to exist before the first check, because OnCheck hands its handle to the
    // ping.
    window_->create(0, orv::win::Rect{}, IDD);
    UpdateControls();
}

CRpcPingDlg::~CRpcPingDlg() {
    // The window goes first: a completion still under way finds no dialog.
    window_.reset();
    // The override cursor belongs to the whole application; without this, closing during a ping
    // would leave the wait cursor on.
    if (busy_) QApplication::restoreOverrideCursor();
}

orv::win::HWND CRpcPingDlg::handle() const { return window_ ? window_->handle() : 0; }

void CRpcPingDlg::SetBusy(bool busy) {
    // Qt stacks override cursors, so each one set needs one restore. Ignoring a repeated value
    // keeps the pair balanced when the check is pressed twice.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// With 500 stored, " 250 " gives 250 and 0 is accepted, while "abc" or "-5" leaves 500. OnCheck
// then calls UpdateControls, so the edit shows the value really used.
void CRpcPingDlg::UpdateFromControls() {
    computer_ = computerEdit_->text().trimmed();
    bool ok = false;
    const int timeout = timeoutEdit_->text().trimmed().toInt(&ok);
    if (ok && timeout >= 0) timeoutMs_ = timeout;
}

void CRpcPingDlg::UpdateControls() {
    // Setting the text moves the cursor and drops the selection, so an unchanged name is left
    // alone.
    if (computerEdit_->text() != computer_) computerEdit_->setText(computer_);
    timeoutEdit_->setText(QString::number(timeoutMs_));
    statusLabel_->setText(status_);
    resultEdit_->setPlainText(result_);
    if (icon_ == 0) {
        iconLabel_->clear();
    } else {
        const auto kind = icon_ == kIconReachable ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxCritical;
        iconLabel_->setPixmap(style()->standardIcon(kind).pixmap(16, 16));
    }
}

void CRpcPingDlg::OnCheck() {
    SetBusy(true);
    UpdateFromControls();
    UpdateControls();
    // The handle is taken here and captured by value; the completion holds no pointer to the
    // dialog, which may be gone by then.
    const orv::win::HWND target = handle();
    pinger_.PingAsync(computer_.toUtf8().toStdString(), timeoutMs_, [target](const PingResult& result) {
        // On the ping's worker: the dialog is reached only through its window,
        // and only while that window exists.
        if (orv::win::IsWindow(target))
            orv::win::SendMessage(target, kPingDone, 0, reinterpret_cast<orv::win::LPARAM>(&result));
    });
}

orv::win::LRESULT CRpcPingDlg::OnPingDone(const PingResult& result) {
    icon_ = result.reachable ? kIconReachable : kIconUnreachable;
    status_ = QString::fromUtf8(result.reachable ? kStatusReachable : kStatusUnreachable);
    // Room for "0x", eight hex digits and the terminator, 11 characters; a code of 0 gives
    // "0x00000000".
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(result.hresult));
    result_ = QString::fromLatin1(code) + QStringLiteral(": ") + QString::fromUtf8(result.message);
    UpdateControls();
    SetBusy(false);
    return 0;
}

}  // namespace orv::dialogs
