#pragma once
// Answers the next modal window a test expects, as soon as it shows: a
// message box, a file dialog, a menu or any dialog. One that never comes is
// given up after five seconds, and any other modal window then open is closed,
// so a test fails instead of hanging. A dialog still open five seconds after
// its answer is rejected.
//
//     WhenModalShows<QMessageBox>([](QMessageBox& box) { ClickButton(box, QMessageBox::Yes); });
//     component->ShowSettings();  // runs the dialog; the answer closes it

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <memory>

namespace orv::testing {

// The next modal window of type W (a menu counts as one while it is open).
template <class W = QWidget>
void WhenModalShows(std::function<void(W&)> answer) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) modal = QApplication::activePopupWidget();
        auto* window = qobject_cast<W*>(modal);
        if (!window && ++*tries < 500) return;
        timer->stop();
        timer->deleteLater();
        if (window) {
            answer(*window);
            if (auto* dialog = qobject_cast<QDialog*>(window))
                QTimer::singleShot(5000, dialog, [dialog] {
                    if (dialog->isVisible()) dialog->reject();
                });
        } else if (modal) {
            modal->close();
        }
    });
    timer->start(10);
}

// From now on, any modal window or menu that opens is closed at once (its
// Cancel or Escape answer): for tests that drive code which might ask.
inline void CloseEveryModal() {
    static QTimer* closer = nullptr;
    if (closer) return;
    closer = new QTimer;
    QObject::connect(closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
        }
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    closer->start(20);
}

// Presses the message box's button of that role.
inline void ClickButton(QMessageBox& box, QMessageBox::StandardButton which) {
    if (auto* b = box.button(which)) b->click();
}
// Presses the dialog's first button with that text.
inline bool ClickButton(QWidget& dialog, const QString& text) {
    for (auto* b : dialog.findChildren<QAbstractButton*>())
        if (b->text() == text) {
            b->click();
            return true;
        }
    return false;
}
// Chooses the menu's first action with that text.
inline bool ChooseAction(QMenu& menu, const QString& text) {
    for (auto* a : menu.actions())
        if (a->text() == text) {
            menu.setActiveAction(a);
            a->trigger();
            menu.close();
            return true;
        }
    return false;
}
// A file name typed into the dialog's name field, as the user does (a name
// set through the dialog is not taken while that field has the focus).
inline void TypeFileName(QFileDialog& dialog, const QString& name) {
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(name);
    else
        dialog.selectFile(name);
}
inline void Accept(QDialog& dialog) { dialog.accept(); }

}  // namespace orv::testing
