#pragma once
// Results and the modal run of the host's small dialogs. A dialog that runs
// another one modally does it through a ModalRunner, so that tests can answer
// in place of the user without an event loop.

#include <QDialog>

#include <functional>

namespace orv::dialogs {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Button sets and icons of the message boxes the dialogs ask with.
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ICONWARNING = 0x30;

// Runs the dialog modally; IDOK or IDCANCEL.
using ModalRunner = std::function<int(QDialog&)>;
// QDialog::exec: IDOK when the dialog was accepted.
ModalRunner ExecRunner();

}  // namespace orv::dialogs
