#pragma once
// The file and folder choosers of the file, report and system components, and the
// desktop's "open" of a file or an address, each behind a seam that tests
// replace. The seams are process-wide (this library is shared by every
// component library that uses it), so a test that puts its own chooser in
// place answers the dialogs of the components it drives through their
// plugins. This header needs no Qt; the dialogs behind it do.

#include <functional>
#include <string>

#include "framework/orvpath.h"

namespace orv::io {

struct FileRequest {
    enum class Kind { Save, Open };
    Kind kind = Kind::Save;
    std::string defaultExtension;  // without its dot ("dtu")
    std::string defaultName;       // the name offered ("arr.dtu")
    // Pairs of "text|pattern|", as "Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|".
    std::string filter;
};

// What a chooser answers: the absolute path chosen, or empty when the user cancelled.
using FileChooser = std::function<std::string(const FileRequest&)>;

// Asks through the chooser in place (the file dialog unless a test replaced it).
std::string ChooseFile(const FileRequest& request);
// Puts a chooser in place of the one there; an empty one brings the file
// dialog back. Returns the one that was in place (empty for the dialog).
FileChooser SetFileChooser(FileChooser chooser);

// What a folder chooser is asked: its title and the folder it opens at.
struct FolderRequest {
    std::string title;
    std::string initial;
};
// What it answers: the absolute folder chosen, or empty when the user cancelled.
using FolderChooser = std::function<std::string(const FolderRequest&)>;
// Asks through the folder chooser in place (the folder dialog unless a test replaced it).
std::string ChooseFolder(const FolderRequest& request);
// The same rule as SetFileChooser, for the folder chooser.
FolderChooser SetFolderChooser(FolderChooser chooser);

// Opens a file or an address with the desktop's program for it; false when
// nothing could open it.
using DesktopOpener = std::function<bool(const std::string& target)>;
bool OpenWithDesktop(const std::string& target);
// The same rule as SetFileChooser, for the desktop's "open".
DesktopOpener SetDesktopOpener(DesktopOpener opener);

// The filter in the file dialog's form: the one routine of framework/orvpath.h.
using ::DialogFilter;

}  // namespace orv::io
