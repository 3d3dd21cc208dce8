#pragma once
// The host ping dialog: the engineer types a computer name and a time-out and
// checks whether DCOM (the RPC endpoint mapper) answers there before
// connecting to an OPC server on it. The ping runs on a worker thread; its
// completion reaches the dialog through the dialog's window, and only while
// that window exists: a completion that arrives after the dialog was closed
// is dropped.

#include <QDialog>
#include <QString>

#include <memory>

#include "host/dialogs/rpcping.h"
#include "platform/win/types.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace orv::dialogs {

class CRpcPingDlg : public QDialog {
public:
    static constexpr int IDD = 451;
    static constexpr const char* kCaption = "RPC пинг";
    static constexpr const char* kDescription = "RPC пинг определят доступность DCOM на удалённом компьютере";
    static constexpr const char* kStatusUnknown = "Статус не определён";
    static constexpr const char* kStatusReachable = "Доступен";
    static constexpr const char* kStatusUnreachable = "Недоступен";
    // Icons of the status picture.
    static constexpr int kIconReachable = 1053;
    static constexpr int kIconUnreachable = 1054;
    static constexpr int kDefaultTimeoutMs = 500;
    // The completion's message: lParam is the address of the PingResult.
    static constexpr orv::win::UINT kPingDone = orv::win::WM_USER + 1;

    // pinger must outlive the dialog.
    explicit CRpcPingDlg(RpcPinger& pinger, QWidget* parent = nullptr);
    ~CRpcPingDlg() override;

    // The dialog's window of the window layer (the completion's target).
    orv::win::HWND handle() const;

    // "Проверить": busy, read the fields, start the ping.
    void OnCheck();
    // The completion's message on the dialog's window.
    orv::win::LRESULT OnPingDone(const PingResult& result);
    // Stores the busy flag and shows (or ends) the wait cursor.
    virtual void SetBusy(bool busy);
    bool busy() const { return busy_; }

    // The fields as the last data exchange left them.
    const QString& computerName() const { return computer_; }
    int timeoutMs() const { return timeoutMs_; }
    const QString& statusText() const { return status_; }
    const QString& resultText() const { return result_; }
    // The icon the status picture shows; 0 before a result.
    int statusIcon() const { return icon_; }

    QLineEdit* computerEdit() const { return computerEdit_; }
    QLineEdit* timeoutEdit() const { return timeoutEdit_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QPlainTextEdit* resultEdit() const { return resultEdit_; }
    QPushButton* checkButton() const { return checkButton_; }

private:
    class PingWindow;
    // Reads the edits into the fields; a time-out that is not a number keeps the last valid one.
    void UpdateFromControls();
    void UpdateControls();

    RpcPinger& pinger_;
    std::unique_ptr<PingWindow> window_;
    QString computer_;
    int timeoutMs_ = kDefaultTimeoutMs;
    QString status_;
    QString result_;
    int icon_ = 0;
    bool busy_ = false;

    QLineEdit* computerEdit_;
    QLineEdit* timeoutEdit_;
    QLabel* statusLabel_;
    QLabel* iconLabel_;
    QPlainTextEdit* resultEdit_;
    QPushButton* checkButton_;
};

}  // namespace orv::dialogs
