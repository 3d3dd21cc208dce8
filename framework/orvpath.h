#pragma once
// Path routines that components share, and CDOrvPath, the wrapper of the path
// control that answers the suite's folders.
//
// Paths are UTF-8. Both '/' and '\' separate folders (names stored by older
// projects use '\'); what the routines hand to the file system uses '/'.
// The folder routines refuse paths of 260 UTF-16 units or more.

#include <cstdint>
#include <string>

#include "platform/ole/olecontrol.h"

// The path control's class.
inline constexpr const char* kOrvPathClsid = "{81A7C169-2312-4D88-A87A-82C2FBA700E8}";
// The longest path the folder routines take is one below this, in UTF-16 units.
inline constexpr int ORV_MAX_PATH = 260;

// True when the path names something that exists and is not a folder.
bool IsExistingFile(const std::string& path);

// True at once when filePath is an existing file; otherwise creates the folder
// chain of the part before its last separator (a separator at the first
// position does not count) and answers CreateDirectoryChain of it.
bool EnsureFileDirectory(const std::string& filePath);

// Creates the folder and every missing folder above it. True when this call
// created the folder; false when it could not, when it already existed, and
// for a path of ORV_MAX_PATH units or more that cannot be created directly
// (its parents are then left alone). Separators at the end are ignored.
bool CreateDirectoryChain(const std::string& folder);

// The path made absolute from the current folder:
//   empty, a drive path ("C:\...") and a path from the root ("/...") stay as they are;
//   "..\" or "../" at the front go up one level each (never above the root);
//   a bare name goes into the current folder, and so does a path that starts with '\';
//   any other relative path ("sub\x.txt") is returned unchanged.
// The result uses '/' throughout (a path returned unchanged is left as it came).
std::string MakeAbsolutePath(const std::string& path);
// The same, then ext (".dtu", ".gru", ".txt") appended unless the result
// contains it anywhere; an empty path stays empty.
std::string MakeAbsolutePathWithExtension(const std::string& path, const std::string& ext);
// The form without the test for the empty path: an empty path gives the
// current folder followed by '/'.
std::string MakeAbsolutePathOrFolder(const std::string& path);
// A file filter as projects store it, pairs of "text|pattern|", in the form the
// file dialogs take: the texts, which carry their patterns, joined by ";;"
// ("Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|" gives
// "Файл результатов (*.dtu);;Все файлы (*.*)").
std::string DialogFilter(const std::string& pipeFilter);

// Length of a UTF-8 text in UTF-16 units.
int Utf16Length(const std::string& text);

// The wrapper of the path control.
class CDOrvPath {
public:
    CDOrvPath() = default;
    ~CDOrvPath();
    CDOrvPath(const CDOrvPath&) = delete;
    CDOrvPath& operator=(const CDOrvPath&) = delete;

    // Creates the control by its class id as a child of parent (visible when
    // visible is set). False when the class cannot be made or its window not created.
    bool Create(const std::string& windowName, bool visible, const orv::win::Rect& rect, orv::win::HWND parent,
                int controlId);
    // Closes the control and destroys its window.
    void DestroyWindow();
    bool HasWindow() const;

    // Dispatch 6 with the key by reference: the key's folder. An empty text
    // without the control's window, and when the control refuses the key.
    std::string GetPath(std::string& key);
    // Dispatch 9: a text about the control that callers drop.
    std::string AboutText();

    COleControl* Control() const { return m_control.get(); }

private:
    orv::com::Ref<COleControl> m_control;
};
