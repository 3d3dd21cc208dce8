#pragma once
// The confirmation backdrop: a black, partly transparent window over the
// whole screen, on top of everything, in front of which the host asks whether
// a page is to be removed. It owns the user identification dialog and the
// password change routine.
//
// DoModal's result is the backdrop's own: OK in the question box ends the
// backdrop with Cancel (IDCANCEL), Cancel ends it with OK (IDOK). So IDCANCEL
// means the deletion was confirmed, and IDOK keeps the page.

#include <QDialog>

#include <string>

#include "host/dialogs/identdlg.h"
#include "host/dialogs/modal.h"
#include "host/dialogs/passwords.h"
#include "host/model/services.h"

namespace orv::dialogs {

class CShadowDialog : public QDialog {
public:
    static constexpr const char* kQuestion = "Вы действительно хотите удалить страницу из проекта ?";
    static constexpr const char* kCaption = "Внимание";
    static constexpr int kOpacity = 205;  // of 255
    // The mode the main frame sets for the Registration event.
    static constexpr int kRegistrationMode = 1;

    CShadowDialog(PromptService& prompts, PasswordStore& passwords, QWidget* parent = nullptr);

    int mode() const { return mode_; }
    void setMode(int mode) { mode_ = mode; }
    CIdentDlg& identDialog() { return ident_; }
    void setModalRunner(ModalRunner runner);

    // Covers the screen and asks the question: IDCANCEL when the user pressed
    // OK, IDOK when he pressed Cancel (see above).
    int DoModal();
    // Whether a DoModal result confirms the deletion.
    static bool Confirmed(int result) { return result == IDCANCEL; }

    // The identification dialog, run modally in front of the backdrop; true
    // (and the user's name) when a known user gave his password.
    bool Identify(std::string* user = nullptr);

    // The password change rule; a refusal or a failed write is shown in a
    // message box. Nothing is shown on success.
    ChangeResult ChangePassword(const std::string& user, const std::string& current, const std::string& newPassword,
                                const std::string& confirmation);

private:
    void Cover();

    PromptService& prompts_;
    PasswordStore& passwords_;
    CIdentDlg ident_;
    ModalRunner runner_ = ExecRunner();
    int mode_ = 0;
};

}  // namespace orv::dialogs
