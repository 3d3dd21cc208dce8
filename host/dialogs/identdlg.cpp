/*
 * Two modal dialogs built in code: one identifies a user against the password store, the other
 * collects the fields for a password change. Showing the identification dialog refills its user
 * list, and OK runs the login check, which alone decides whether the dialog closes as accepted.
 * The "..." button runs the change dialog, a member reused for each run, and hands its fields to
 * the owner. Text crosses from Qt to the store and the owner as UTF-8.
 */
#include "host/dialogs/identdlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "host/dialogs/shadowdialog.h"

namespace orv::dialogs {

namespace {

QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QDialogButtonBox* OkCancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    // QDialog::accept is virtual, so OK in the identification dialog reaches CIdentDlg::accept and
    // its login check, while the change dialog simply closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

// ---- the change dialog -----------------------------------------------------------------------------

CChangePassDlg::CChangePassDlg(QWidget* parent)
    : QDialog(parent),
      user_(new QComboBox(this)),
      current_(PasswordEdit(this, "currentPassword")),
      new_(PasswordEdit(this, "newPassword")),
      confirm_(PasswordEdit(this, "confirmation")) {
    setWindowTitle(QString::fromUtf8(kCaption));
    user_->setObjectName("user");
    // setUserName works through setEditText, which acts only on an editable combo box; without
    // this the name would not appear.
    user_->setEditable(true);
    user_->setEnabled(false);  // the name comes from the identification dialog
    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Пользователь:"), user_);
    form->addRow(QString::fromUtf8("Текущий пароль"), current_);
    form->addRow(QString::fromUtf8("Новый пароль"), new_);
    form->addRow(QString::fromUtf8("Подтверждение нового пароля"), confirm_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

QString CChangePassDlg::userName() const { return user_->currentText(); }
void CChangePassDlg::setUserName(const QString& name) { user_->setEditText(name); }
QString CChangePassDlg::currentPassword() const { return current_->text(); }
QString CChangePassDlg::newPassword() const { return new_->text(); }
QString CChangePassDlg::confirmation() const { return confirm_->text(); }

void CChangePassDlg::setPasswords(const QString& current, const QString& newPassword, const QString& confirmation) {
    current_->setText(current);
    new_->setText(newPassword);
    confirm_->setText(confirmation);
}

// ---- the identification dialog ---------------------------------------------------------------------

CIdentDlg::CIdentDlg(PasswordStore& passwords, PromptService& prompts, QWidget* parent)
    : QDialog(parent),
      passwords_(passwords),
      prompts_(prompts),
      user_(new QComboBox(this)),
      password_(PasswordEdit(this, "password")),
      changeButton_(new QPushButton(QStringLiteral("..."), this)),
      change_(this) {
    // change_ is both a member and a Qt child. Members are destroyed before the QDialog base, so
    // it has left the child list by the time the base deletes its children.
    setWindowTitle(QString::fromUtf8(kCaption));
    user_->setObjectName("user");
    user_->setEditable(true);
    // A typed name stays out of the list when Enter is pressed, so the list holds only names from
    // the store.
    user_->setInsertPolicy(QComboBox::NoInsert);
    changeButton_->setObjectName("changePassword");
    connect(changeButton_, &QPushButton::clicked, this, [this] { OnChangePassword(); });

    auto* form = new QFormLayout;
    form->addRow(QString::fromUtf8("Пользователь:"), user_);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_);
    passwordRow->addWidget(changeButton_);
    form->addRow(QString::fromUtf8("Пароль:"), passwordRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

QString CIdentDlg::userName() const { return user_->currentText(); }
void CIdentDlg::setUserName(const QString& name) { user_->setEditText(name); }
QString CIdentDlg::password() const { return password_->text(); }
void CIdentDlg::setPassword(const QString& password) { password_->setText(password); }

void CIdentDlg::showEvent(QShowEvent* event) {
    // Each show event rereads the users, so a dialog shown again picks up names added since.
    QDialog::showEvent(event);
    OnInitDialog();
}

void CIdentDlg::OnInitDialog() {
    // Refilling overwrites the edit text: with "carl" typed, clear() empties it and the first
    // addItem puts that user there. Saving the text and setting it back last keeps "carl", or
    // leaves the field empty if it was empty.
    const QString typed = user_->currentText();
    std::vector<std::string> users = passwords_.Users();
    // The order is by UTF-8 bytes, not by locale: "Zoe" comes before "adam".
    std::sort(users.begin(), users.end());
    user_->clear();
    for (const auto& u : users) user_->addItem(QString::fromStdString(u));
    user_->setEditText(typed);
    password_->setFocus();
    password_->selectAll();
}

void CIdentDlg::OnChangePassword() {
    change_.setUserName(userName());
    // change_ outlives each run, so passwords typed last time would otherwise still be in its
    // fields.
    change_.setPasswords({}, {}, {});
    if (runner_(change_) != IDOK || !owner_) return;
    owner_->ChangePassword(Utf8(change_.userName()), Utf8(change_.currentPassword()), Utf8(change_.newPassword()),
                           Utf8(change_.confirmation()));
}

// Returning without QDialog::accept is what keeps the dialog open after a refusal. The user name
// stays for another try, and only the password is cleared.
void CIdentDlg::accept() {
    bool upgradeFailed = false;
    const std::string user = Utf8(userName());
    if (passwords_.Login(user, Utf8(password()), &upgradeFailed) != LoginResult::Accepted) {
        // An unknown user and a wrong password get the same message, since any result but Accepted
        // ends here.
        prompts_.show(0, kLoginRefusedText, kMessageCaption);
        password_->clear();
        password_->setFocus();
        return;
    }
    // The login stands; the profile still holds the old plain value.
    if (upgradeFailed) prompts_.show(0, kWriteFailedText, kMessageCaption);
    // Set before QDialog::accept, which emits the accepted and finished signals, so that their
    // handlers already see the new user.
    identified_ = user;
    QDialog::accept();
}

}  // namespace orv::dialogs
