#include "host/shell/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace orv::shell {

int MessageBoxPrompts::show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned buttons) {
    // The button set of the low bits: 1 asks with OK and Cancel (Cancel answers 2).
    const bool okCancel = (buttons & 0xF) == 1;
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, QApplication::activeWindow());
    return box.exec() == QMessageBox::Cancel ? 2 : kIdOk;
}

}  // namespace orv::shell
