#include <QApplication>
#include <QMessageBox>
#include <QString>

#include "framework/glue/module.h"

namespace orv::glue {

void showAboutBox() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;  // no user interface to show it on
    const Identity& id = identity();
    QMessageBox box(QMessageBox::Information, QString::fromStdString(aboutTitle(id)),
                    QString::fromStdString(aboutText(id)), QMessageBox::Ok);
    box.exec();
}

}  // namespace orv::glue
