#pragma once
// Answers the program's next modal file dialog as soon as it shows (the frame
// runs its own dialog, not the desktop's, so a test can find it). One that
// never comes is given up after five seconds; any other modal window is then
// closed. A dialog still open five seconds after its answer is cancelled.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>

namespace orv::app {

inline void WhenFileDialogShows(std::function<void(QFileDialog&)> answer) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer = std::move(answer)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog && ++*tries < 500) return;
        timer->stop();
        timer->deleteLater();
        if (dialog) {
            answer(*dialog);
            // An answer the dialog did not take fails the test rather than hanging it.
            QTimer::singleShot(5000, dialog, [dialog] {
                if (dialog->isVisible()) dialog->reject();
            });
        } else if (modal) {
            modal->close();
        }
    });
    timer->start(10);
}

// A file name typed into the dialog's name field, as the user does (a name
// set through the dialog is not taken while that field has the focus).
inline void TypeFileName(QFileDialog& dialog, const QString& name) {
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
    else dialog.selectFile(name);
}

// The dialog's OK.
inline void Accept(QFileDialog& dialog) { static_cast<QDialog&>(dialog).accept(); }

}  // namespace orv::app
