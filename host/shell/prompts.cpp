#include "host/shell/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace orv::shell {

int MessageBoxPrompts::show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
    return kIdOk;
}

}  // namespace orv::shell
