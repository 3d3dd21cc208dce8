/*
 * Asks the user for files and folders and opens targets on the desktop, each through a replaceable
 * function. The three public calls work alike: they copy the function now in place and, if it is
 * empty, fall back to the Qt routine. The setters swap a new function in and return the old one,
 * so a caller can put it back afterwards. One mutex guards all three seams.
 */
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

// What a seam holds now (empty: the dialog's or the desktop's own).
template <class F>
F InPlace(const F& seam) {
    // The lock covers only the copy. The function is called after it is released, so a chooser may
    // itself call a setter without deadlock, and a dialog left open blocks no other thread here.
    std::lock_guard lock(seamsLock);
    return seam;
}
// Puts f in the seam and gives back what was there.
template <class F>
F Replace(F& seam, F f) {
    std::lock_guard lock(seamsLock);
    // After the swap f holds the former function, which is returned for the caller to restore.
    std::swap(f, seam);
    return f;
}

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
    // The suffix is added by the dialog when the typed name has none.
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (!request.defaultName.empty()) dialog.selectFile(QString::fromStdString(request.defaultName));
    // Cancelling gives an empty string, the same answer a replacement chooser must give.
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
    // A text that could be either a file name or an address is taken as a local file; one with a
    // scheme, such as "https:", stays an address.
    QUrl url = QUrl::fromUserInput(text, QString(), QUrl::AssumeLocalFile);
    return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace

std::string ChooseFile(const FileRequest& request) {
    const FileChooser chooser = InPlace(chooserInPlace);
    return chooser ? chooser(request) : AskWithDialog(request);
}

FileChooser SetFileChooser(FileChooser chooser) { return Replace(chooserInPlace, std::move(chooser)); }

std::string ChooseFolder(const FolderRequest& request) {
    const FolderChooser chooser = InPlace(folderChooserInPlace);
    return chooser ? chooser(request) : AskForFolder(request);
}

FolderChooser SetFolderChooser(FolderChooser chooser) { return Replace(folderChooserInPlace, std::move(chooser)); }

bool OpenWithDesktop(const std::string& target) {
    const DesktopOpener opener = InPlace(openerInPlace);
    return opener ? opener(target) : OpenOnDesktop(target);
}

DesktopOpener SetDesktopOpener(DesktopOpener opener) { return Replace(openerInPlace, std::move(opener)); }

}  // namespace orv::io
