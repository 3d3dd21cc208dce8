/*
 * Shows a dark full-screen backdrop and runs one modal step in front of it: the delete question in
 * DoModal or the identification dialog in Identify. Both cover the screen first and hide the
 * backdrop before they return. ChangePassword needs no backdrop; it passes the change to the
 * password store and shows a refusal.
 */
#include "host/dialogs/shadowdialog.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace orv::dialogs {

CShadowDialog::CShadowDialog(PromptService& prompts, PasswordStore& passwords, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      prompts_(prompts),
      passwords_(passwords),
      ident_(passwords, prompts, this) {
    setObjectName("shadowDialog");
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    ident_.setOwner(this);
}

void CShadowDialog::setModalRunner(ModalRunner runner) {
    // Copied before the move below, since both the backdrop and the identification dialog need the
    // runner.
    runner_ = runner;
    ident_.setModalRunner(std::move(runner));
}

void CShadowDialog::Cover() {
    setWindowOpacity(kOpacity / 255.0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->virtualGeometry());
    show();
    raise();
}

int CShadowDialog::DoModal() {
    Cover();
    const int answer = prompts_.show(0, kQuestion, kCaption, MB_OKCANCEL | MB_ICONWARNING);
    hide();
    // OK ends the backdrop with Cancel, Cancel with OK.
    const int result = answer == IDOK ? IDCANCEL : IDOK;
    setResult(result == IDOK ? QDialog::Accepted : QDialog::Rejected);
    return result;
}

bool CShadowDialog::Identify(std::string* user) {
    Cover();
    ident_.setPassword({});
    // A name left from an earlier run would otherwise pass the check below.
    ident_.forgetIdentifiedUser();
    const bool identified = runner_(ident_) == IDOK && !ident_.identifiedUser().empty();
    hide();
    if (identified && user) *user = ident_.identifiedUser();
    return identified;
}

ChangeResult CShadowDialog::ChangePassword(const std::string& user, const std::string& current,
                                           const std::string& newPassword, const std::string& confirmation) {
    const ChangeResult result = passwords_.Change(user, current, newPassword, confirmation);
    if (const char* text = ChangeResultText(result)) prompts_.show(0, text, CIdentDlg::kMessageCaption);
    return result;
}

}  // namespace orv::dialogs
