/*
 * Runs a dialog through QDialog::exec, turning Accepted into IDOK and any other result into
 * IDCANCEL.
 */
#include "host/dialogs/modal.h"

namespace orv::dialogs {

ModalRunner ExecRunner() {
    return [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL; };
}

}  // namespace orv::dialogs
