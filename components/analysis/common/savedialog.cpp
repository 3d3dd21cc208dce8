// The save dialog of the write pin: a results file, the overwrite question
// asked, the folder required to exist.
#include <QFileDialog>
#include <QWidget>

#include "components/analysis/common/analysisfrontend.h"

std::string orv::analysis::ResultsFileDialog(const std::string& defaultName, COrvBasicOle&) {
    QFileDialog dialog(nullptr, QString(), QString(), QString::fromUtf8("Файл результатов (*.dtu);;Все файлы (*.*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("dtu"));
    dialog.selectFile(QString::fromUtf8(defaultName.c_str()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}
