#pragma once
// The user identification dialog (user name and password) and the password
// change dialog reached from its "..." button. The identification dialog ends
// with OK only for a known user whose typed password matches the stored one;
// the change itself is the backdrop's routine (CShadowDialog::ChangePassword).

#include <QDialog>
#include <QString>

#include <string>

#include "host/dialogs/modal.h"
#include "host/dialogs/passwords.h"
#include "host/model/services.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace orv::dialogs {

class CShadowDialog;

class CChangePassDlg : public QDialog {
public:
    static constexpr int IDD = 322;
    static constexpr const char* kCaption = "Смена пароля";

    explicit CChangePassDlg(QWidget* parent = nullptr);

    QString userName() const;
    void setUserName(const QString& name);
    QString currentPassword() const;
    QString newPassword() const;
    QString confirmation() const;
    void setPasswords(const QString& current, const QString& newPassword, const QString& confirmation);

    QComboBox* userBox() const { return user_; }
    QLineEdit* currentEdit() const { return current_; }
    QLineEdit* newEdit() const { return new_; }
    QLineEdit* confirmEdit() const { return confirm_; }

private:
    QComboBox* user_;
    QLineEdit* current_;
    QLineEdit* new_;
    QLineEdit* confirm_;
};

class CIdentDlg : public QDialog {
public:
    static constexpr int IDD = 319;
    static constexpr const char* kCaption = "Идентификация пользователя";
    static constexpr const char* kMessageCaption = "Corvane";

    CIdentDlg(PasswordStore& passwords, PromptService& prompts, QWidget* parent = nullptr);

    QString userName() const;
    void setUserName(const QString& name);
    QString password() const;
    void setPassword(const QString& password);

    // The backdrop whose change routine "..." uses; none unless set.
    void setOwner(CShadowDialog* owner) { owner_ = owner; }
    CShadowDialog* owner() const { return owner_; }
    CChangePassDlg& changeDialog() { return change_; }
    // How the change dialog is run (modally by default).
    void setModalRunner(ModalRunner runner) { runner_ = std::move(runner); }

    // The user list from the profile, then the focus to the password with its
    // whole text selected.
    void OnInitDialog();
    // "...": the change dialog for the typed user; on OK the owner's change routine.
    void OnChangePassword();
    // OK: the login check; the dialog stays open when it fails.
    void accept() override;
    // The user of the last accepted login; empty before one.
    const std::string& identifiedUser() const { return identified_; }
    void forgetIdentifiedUser() { identified_.clear(); }

    QComboBox* userBox() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }
    QPushButton* changeButton() const { return changeButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    PasswordStore& passwords_;
    PromptService& prompts_;
    QComboBox* user_;
    QLineEdit* password_;
    QPushButton* changeButton_;
    CChangePassDlg change_;
    CShadowDialog* owner_ = nullptr;
    ModalRunner runner_ = ExecRunner();
    std::string identified_;
};

}  // namespace orv::dialogs
