#include "components/io/common/dialogs/choosers.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <mutex>

namespace orv::io {

namespace {

std::mutex seamsLock;
FileChooser chooserInPlace;
FolderChooser folderChooserInPlace;
DesktopOpener openerInPlace;

std::string AskWithDialog(const FileRequest& request) {
    QFileDialog dialog(nullptr, QString(), QString(), QString::fromStdString(DialogFilter(request.filter)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (request.kind == FileRequest::Kind::Save) {
        // Overwriting asks first; the folder must be there already.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.defaultName.empty()) dialog.selectFile(QString::fromStdString(request.defaultName));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

std::string AskForFolder(const FolderRequest& request) {
    QFileDialog dialog(nullptr, QString::fromStdString(request.title), QString::fromStdString(request.initial));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}

bool OpenOnDesktop(const std::string& target) {
    const QString text = QString::fromStdString(target);
    QUrl url = QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace

std::string ChooseFile(const FileRequest& request) {
    FileChooser chooser;
    {
        std::lock_guard lock(seamsLock);
        chooser = chooserInPlace;
    }
    return chooser ? chooser(request) : AskWithDialog(request);
}

FileChooser SetFileChooser(FileChooser chooser) {
    std::lock_guard lock(seamsLock);
    std::swap(chooser, chooserInPlace);
    return chooser;
}

std::string ChooseFolder(const FolderRequest& request) {
    FolderChooser chooser;
    {
        std::lock_guard lock(seamsLock);
        chooser = folderChooserInPlace;
    }
    return chooser ? chooser(request) : AskForFolder(request);
}

FolderChooser SetFolderChooser(FolderChooser chooser) {
    std::lock_guard lock(seamsLock);
    std::swap(chooser, folderChooserInPlace);
    return chooser;
}

bool OpenWithDesktop(const std::string& target) {
    DesktopOpener opener;
    {
        std::lock_guard lock(seamsLock);
        opener = openerInPlace;
    }
    return opener ? opener(target) : OpenOnDesktop(target);
}

DesktopOpener SetDesktopOpener(DesktopOpener opener) {
    std::lock_guard lock(seamsLock);
    std::swap(opener, openerInPlace);
    return opener;
}

}  // namespace orv::io
