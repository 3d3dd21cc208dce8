/*
 * Answers a script's MsgBox and InputBox calls with modal Qt dialogs. messageBox takes the button
 * set and the icon out of one number, runs the box and turns Qt's button back into the vb* answer
 * through answerOf. The calls return only once the user has closed the dialog.
 */
#include "components/scripting/common/prompts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>

namespace orv::scripting {

namespace {

// The vb* answers of the standard buttons.
int answerOf(QMessageBox::StandardButton b) {
    switch (b) {
    case QMessageBox::Ok: return 1;
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Abort: return 3;
    case QMessageBox::Retry: return 4;
    case QMessageBox::Ignore: return 5;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    // A result that is none of the buttons above counts as Cancel.
    default: return 2;
    }
}

QString captionOr(const std::string& title) {
    return title.empty() ? QApplication::applicationName() : QString::fromStdString(title);
}

}  // namespace

int DialogPrompts::messageBox(const std::string& prompt, int buttons, const std::string& title) {
    QMessageBox::StandardButtons set;
    QMessageBox::StandardButton cancel = QMessageBox::Cancel;
    // The low four bits choose the buttons, bits 4 to 6 the icon. 36 is 4 + 32: Yes and No with
    // the question icon. An unknown button set falls back to OK alone.
    switch (buttons & 0x0F) {
    case 1: set = QMessageBox::Ok | QMessageBox::Cancel; break;
    case 2: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; cancel = QMessageBox::Abort; break;
    case 3: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case 4: set = QMessageBox::Yes | QMessageBox::No; cancel = QMessageBox::No; break;
    case 5: set = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: set = QMessageBox::Ok; cancel = QMessageBox::Ok; break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (buttons & 0x70) {
    case 16: icon = QMessageBox::Critical; break;
    case 32: icon = QMessageBox::Question; break;
    case 48: icon = QMessageBox::Warning; break;
    case 64: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox box(icon, captionOr(title), QString::fromStdString(prompt), set, parent_);
    // Escape or closing the window answers as this button: with Yes and No it is No, so the script
    // gets 7; with OK alone it gets 1.
    box.setEscapeButton(cancel);
    const int shown = box.exec();
    return answerOf(static_cast<QMessageBox::StandardButton>(shown));
}

std::optional<std::string> DialogPrompts::inputBox(const std::string& prompt, const std::string& title,
                                                   const std::string& defaultText) {
    QInputDialog dialog(parent_);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(captionOr(title));
    dialog.setLabelText(QString::fromStdString(prompt));
    dialog.setTextValue(QString::fromStdString(defaultText));
    // None means cancelled; an empty text confirmed with OK comes back as an empty string.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

void ShowMessage(QWidget* parent, const std::string& text, const std::string& caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace orv::scripting
