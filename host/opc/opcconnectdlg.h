#pragma once
// COPCConnectDlg: the connection to one OPC server, as the tag browser asks
// for it. The engineer names a host and a server (its ProgID or its
// description); OK lists the host's servers, takes the first whose
// description or ProgID is the text exactly and connects to it.
//
// It ends with IDOK and a connection; with IDOK and none after a message box
// (the host does not answer, it has no server enumerator, the server cannot
// be created); or with IDCANCEL. A server the host does not offer is told
// and the dialog stays open. Message boxes go through the host's prompt service.

#include <QDialog>
#include <QString>

#include <memory>

#include "host/model/services.h"
#include "host/opc/kelo/host.h"

class QComboBox;
class QPushButton;

namespace orv::opc {

class COPCConnectDlg : public QDialog {
public:
    static constexpr int IDD = 447;
    static constexpr int kHostCombo = 1034;
    static constexpr int kServerCombo = 1002;
    static constexpr const char* kCaption = "Connect to OPC server";
    static constexpr const char* kHostLabel = "<HOST NAME>";
    static constexpr const char* kServerLabel = "<OPC SERVER NAME>";
    static constexpr const char* kDefaultServer = "Orv.OPC.1";
    // The connection errors' caption and texts.
    static constexpr const char* kErrorCaption = "Ошибка соединения";
    static constexpr const char* kHostUnreachable = "Компьютер не доступен";
    static constexpr const char* kEnumUnavailable = "OpcEnum недоступен. Проверьте установку OPC Core components.";
    static constexpr const char* kServerNotFound = "Сервер не найден.";
    static constexpr const char* kConnectFailed = "Невозможно подключиться к серверу.";
    // The error icon of the message boxes.
    static constexpr unsigned kErrorIcon = 0x10;

    COPCConnectDlg(std::shared_ptr<OpcTransport> transport, PromptService& prompts, const QString& defaultHost,
                   QWidget* parent = nullptr);

    // A text of either combo box changed: OK only with both texts.
    void OnEditChange();
    // OK: the host's servers, the one named, the connection.
    void OnOK();

    QString hostText() const;
    QString serverText() const;
    // The connection made; empty until OK succeeded.
    const std::shared_ptr<kelo::session>& connection() const { return connection_; }
    // The server connected to (as its host listed it); empty until OK succeeded.
    const std::shared_ptr<kelo::server>& server() const { return server_; }

    QComboBox* hostCombo() const { return hostCombo_; }
    QComboBox* serverCombo() const { return serverCombo_; }
    QPushButton* okButton() const { return okButton_; }

private:
    void Fail(const char* text);

    std::shared_ptr<OpcTransport> transport_;
    PromptService& prompts_;
    std::shared_ptr<kelo::session> connection_;
    std::shared_ptr<kelo::server> server_;
    QComboBox* hostCombo_;
    QComboBox* serverCombo_;
    QPushButton* okButton_;
};

}  // namespace orv::opc
