/*
 * Lets the user name a host and a server and tries to connect when OK is pressed. OnOK runs browse
 * and connect on the calling thread, turns each typed exception of the library into a message
 * text, and shows it through Fail. On success the session and its server are kept in the dialog
 * for the caller to collect. OnEditChange keeps the OK button in step with the two texts.
 */
#include "host/opc/opcconnectdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/dialogs/modal.h"

namespace orv::opc {

namespace {

// The wait cursor while the host is asked (the call blocks for its time-outs at most).
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each push needs its pop; the destructor provides it
    // even when an exception leaves the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QComboBox* EditableCombo(const char* name, const QString& text, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    // Pressing Enter in the box does not add the typed text to its list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setEditText(text);
    combo->setMinimumWidth(260);
    return combo;
}

}  // namespace

COPCConnectDlg::COPCConnectDlg(std::shared_ptr<OpcTransport> transport, PromptService& prompts,
                               const QString& defaultHost, QWidget* parent)
    : QDialog(parent),
      transport_(std::move(transport)),
      prompts_(prompts),
      hostCombo_(EditableCombo("host", defaultHost, this)),
      serverCombo_(EditableCombo("server", QString::fromUtf8(kDefaultServer), this)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8(kHostLabel), hostCombo_);
    form->addRow(QString::fromUtf8(kServerLabel), serverCombo_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton_ = buttons->button(QDialogButtonBox::Ok);
    okButton_->setObjectName("ok");
    // OK is ours: the dialog closes only when the connection is settled.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(hostCombo_, &QComboBox::editTextChanged, this, [this] { OnEditChange(); });
    connect(serverCombo_, &QComboBox::editTextChanged, this, [this] { OnEditChange(); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Sets the button's first state: the combo boxes got their texts before the signals were
    // connected, so an empty defaultHost would otherwise leave OK enabled.
    OnEditChange();
}

QString COPCConnectDlg::hostText() const { return hostCombo_->currentText(); }
QString COPCConnectDlg::serverText() const { return serverCombo_->currentText(); }

void COPCConnectDlg::OnEditChange() { okButton_->setEnabled(!hostText().isEmpty() && !serverText().isEmpty()); }

void COPCConnectDlg::Fail(const char* text) {
    prompts_.show(0, text, kErrorCaption, PromptService::kOk | kErrorIcon);
}

void COPCConnectDlg::OnOK() {
    // OnOK is public and can be called without the button, so the rule that both texts are present
    // is checked here too.
    if (!okButton_->isEnabled()) return;
    const std::string hostName = hostText().toStdString();
    const std::string wanted = serverText().toStdString();
    const char* failure = nullptr;
    bool notOffered = false;
    {
        // The scope closes before Fail is called, so the normal cursor is back when the message
        // box appears.
        WaitCursor wait;
        try {
            auto host = std::make_shared<kelo::host>(transport_, hostName);
            std::shared_ptr<kelo::server> chosen;
            for (const std::shared_ptr<kelo::server>& s : host->browse())
                if (s->description() == wanted || s->progid() == wanted) {
                    // Shares ownership, because the list returned by browse is gone once the loop
                    // ends.
                    chosen = s;
                    break;
                }
            if (!chosen) {
                failure = kServerNotFound;
                notOffered = true;
            } else {
                // connect may throw, so server_ is set only after it returns; a failed attempt
                // changes neither member.
                connection_ = chosen->connect();
                server_ = chosen;
            }
        } catch (const kelo::host::host_unreachable&) {
            // Reached from either ping, the one in browse or the one in connect.
            failure = kHostUnreachable;
        } catch (const kelo::host::opc_enum_unavailable&) {
            failure = kEnumUnavailable;
        } catch (const kelo::create_instance_failed&) {
            failure = kConnectFailed;
        }
    }
    if (failure) Fail(failure);
    // An unknown server may be typed again; after any other failure the dialog ends without a connection.
    if (!notOffered) done(orv::dialogs::IDOK);
}

}  // namespace orv::opc
