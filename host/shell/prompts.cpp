#include "host/shell/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace orv::shell {

namespace {

// The button sets of the low four bits: 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel,
// 4 Yes/No; the answers are the customary ids (1 OK, 2 Cancel, 6 Yes, 7 No).
QMessageBox::StandardButtons buttonsOf(unsigned set) {
    switch (set) {
    case 1: return QMessageBox::Ok | QMessageBox::Cancel;
    case 3: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case 4: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

int answerOf(int pressed) {
    switch (pressed) {
    case QMessageBox::Cancel: return 2;
    case QMessageBox::Yes: return 6;
    case QMessageBox::No: return 7;
    default: return 1;  // OK
    }
}

// The icon of bits 4-7: 0x10 stop, 0x20 question, 0x30 exclamation, 0x40 information.
QMessageBox::Icon iconOf(unsigned bits) {
    switch (bits & 0xF0) {
    case 0x10: return QMessageBox::Critical;
    case 0x20: return QMessageBox::Question;
    case 0x40: return QMessageBox::Information;
    default: return QMessageBox::Warning;
    }
}

// The window a box belongs to: a visible window that stays on top of
// everything (the confirmation backdrop covering the screen) when there is
// one, so that the box is stacked above it and takes the clicks; otherwise
// the active window.
QWidget* ownerOfBox() {
    QWidget* onTop = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
            !w->windowFlags().testFlag(Qt::SplashScreen) && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip)
            onTop = w;
    return onTop ? onTop : QApplication::activeWindow();
}

}  // namespace

int MessageBoxPrompts::show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned buttons) {
    QWidget* owner = ownerOfBox();
    QMessageBox box(iconOf(buttons), QString::fromStdString(caption), QString::fromStdString(text),
                    buttonsOf(buttons & 0xF), owner);
    // Over a window that stays on top the box must stay on top too, with or without a compositor.
    box.setWindowModality(Qt::ApplicationModal);
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    }
    return answerOf(box.exec());
}

}  // namespace orv::shell
