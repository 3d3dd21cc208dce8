#pragma once
// The start of a program file: the designer, or a compiled program that
// carries a project. A compiled program writes the project it carries to a
// hidden ".tmp" file named after the program in the configuration folder
// (beside the program when that folder is not known), reads the project's
// CompileParams and runs once at a time per program file name.
//
// Paths are kept as they are given; stored names may separate their folders
// with '/' or '\'.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/model/services.h"

class CXmlDocument;

namespace orv::compile {

// Texts of the start of a compiled program.
inline constexpr const char* kXmlOpenError = "Ошибка открытия файла проекта. Ошибка открытия XML";
inline constexpr const char* kResourceSizeError = "Не могу прочитать размер ресурса";
inline constexpr const char* kResourceLoadError = "Не могу загрузить ресурс";
inline constexpr const char* kResourceLockError = "Не возможно выделить место для HGlobal";
inline constexpr const char* kCreateFileError = "Невозможно создать файл: ";
inline constexpr const char* kSecondInstance = "Нельзя запустить ещё одну копию проекта.";

// The settings the start of the program fixes; read by the main frame, the
// loader, the writer and the close handling.
struct StartupSettings {
    bool compiledProject = false;
    // The program's file name without folder and without ".exe" (compiled only).
    std::string programName;
    // The ".tmp" file the carried project was written to; empty when that failed.
    std::string extractedProjectPath;
    bool asDialog = false;
    bool fullWindow = false;
    std::int32_t compiledWidth = 498;
    std::int32_t compiledHeight = 400;
    bool saveConfigOnClose = false;
    std::string projectGuid;
};

// The process's settings, as the application object fixed them.
StartupSettings& ProcessStartupSettings();

// The part of a path after its last '/' or '\' (the whole path without one).
std::string FileNameOf(std::string_view path);
// The part up to and including the last '/' or '\' (empty without one).
std::string FolderOf(std::string_view path);
// The program's name: its file name without a final ".exe" (in any case).
std::string ProgramNameOf(std::string_view programPath);
// The hidden file a compiled program writes its project to: "." + name + ".tmp".
std::string ExtractedFileName(std::string_view programName);

// Writes bytes to folder + name: created afresh (never through an existing
// file or link) and renamed into place, readable by the user only. The path,
// or empty after the prompt that says why.
std::string ExtractProjectResource(const std::string& folder, const std::string& name, std::string_view bytes,
                                   PromptService& prompts);

// Reads every CompileParams child of the project's root into settings: each
// attribute only when present and not empty; a later element wins attribute
// by attribute.
void ReadCompileParams(const CXmlDocument& doc, StartupSettings& settings);

// The size a compiled program's window takes: the CompileParams size held
// within the screen (a side below kMinWindowSide becomes kMinWindowSide).
inline constexpr int kMinWindowSide = 100;
struct WindowSize {
    int width = 0;
    int height = 0;
};
WindowSize BoundWindowSize(std::int32_t width, std::int32_t height, int screenWidth, int screenHeight);

// Removes what a killed instance of the program left in folder: its
// extracted project and the unfinished new files of one. Called only by the
// instance that holds the program's lock.
void RemoveStaleExtraction(const std::filesystem::path& folder, const std::string& programName);

// Whether the program file carries a project (a payload of 16 bytes or more).
bool CarriesProject(const std::filesystem::path& program);

// The whole detection for the program file. configFolder is the
// configuration folder (ends with a separator) or empty when it is not known;
// the program's folder is used then. A program whose payload is shorter than
// 16 bytes (or that has none) is the designer, without a message.
StartupSettings DetectCompiledProject(const std::filesystem::path& program, const std::string& configFolder,
                                      PromptService& prompts);

// One running instance per program file name: a lock file in folder, held
// while the object lives (and released by the system when the process ends;
// the next instance takes over a lock file a killed one left). Released, the
// lock file is removed.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    enum class Result { Acquired, Taken, Unavailable };
    // Takes the lock of programFileName in folder without waiting: Taken when
    // another instance holds it, Unavailable when the lock file cannot be made.
    Result Acquire(const std::filesystem::path& folder, const std::string& programFileName);
    void Release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::filesystem::path file_;
};

// The designer's own program name takes no lock.
bool IsDesignerProgramName(std::string_view programFileName);

}  // namespace orv::compile
