#include "host/files/filecommands.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/loading/projectloader.h"
#include "host/persistence/projectwriter.h"
#include "platform/xml/xmldocument.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::files {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string fileNameOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Removes a file, read-only or not; a missing one is skipped and a failure not reported.
void removeFile(const std::string& path) {
    if (!isFile(path)) return;
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
    std::filesystem::remove(path, ec);
}

// Timer 18 is stopped for the length of a scope and started again at its end, also on an exception.
class AutosavePause {
public:
    explicit AutosavePause(orv::win::HWND window) : window_(window) {
        if (window_) orv::win::KillTimer(window_, kAutosaveTimer);
    }
    ~AutosavePause() {
        if (window_) {
            orv::win::KillTimer(window_, kAutosaveTimer);
            orv::win::SetTimer(window_, kAutosaveTimer, kAutosavePeriodMs);
        }
    }
    AutosavePause(const AutosavePause&) = delete;
    AutosavePause& operator=(const AutosavePause&) = delete;

private:
    orv::win::HWND window_;
};

}  // namespace

// ---- the host's defaults ---------------------------------------------------------------------------

bool FilesHost::OpenProject(const std::string& path, bool) { return loader().OpenProject(path); }

ActivePage FilesHost::activePage(const CCommon& model) const {
    for (std::size_t p = 0; p < model.pages.size(); ++p)
        if (model.currentFrame && model.pages[p].childFrame == model.currentFrame) return {int(p), false};
    return {};
}

void FilesHost::ClosePage(CCommon& model, int page) {
    if (page >= 0 && std::size_t(page) < model.pages.size()) model.pages.erase(model.pages.begin() + page);
}

void FilesHost::DisconnectServer(CCommon& model) { model.server.call(kServerDisconnect, nullptr); }

void FilesHost::AddRecentFile(const std::string& path) {
    if (path.empty()) return;
    RecentProjectList list;
    list.ReadList();
    list.Add(path);
    list.WriteList();
}

bool LoaderCanRead(const std::string& path) {
    if (!contains(path, ".cvp") && !contains(path, ".tmp") && !contains(path, ".ccfg")) return false;
    return ProjectLoader::CheckProjectFile(path);
}

// ---- file names ------------------------------------------------------------------------------------

std::string AutosaveFileName(const std::string& folder, const std::string& projectPath) {
    if (projectPath.empty() || projectPath == kUntitled) return folder + kUntitled + kAutosaveSuffix;
    // FNV-1a of the whole path: the same project always gets the same file.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : projectPath) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return folder + fileNameOf(projectPath) + "_" + digits + kAutosaveSuffix;
}

std::string ConfigurationFileName(const std::string& folder, const std::string& programFile, int number) {
    std::string name = fileNameOf(programFile);
    if (const auto exe = name.rfind(".exe"); exe != std::string::npos && exe + 4 == name.size()) name.resize(exe);
    return folder + name + std::to_string(number) + ".ccfg";
}

// ---- the commands ----------------------------------------------------------------------------------

FileCommands::FileCommands(CCommon& model, PromptService& prompts, FilesHost& host)
    : model_(model), prompts_(prompts), host_(host) {}

// Without its folder a file has no name: nothing is written into the current folder.
std::string FileCommands::ClipboardFile() const {
    const std::string folder = host_.scadaFolder();
    return folder.empty() ? std::string() : folder + kClipboardFile;
}
std::string FileCommands::MergeWorkFile() const {
    const std::string folder = host_.scadaFolder();
    return folder.empty() ? std::string() : folder + kMergeWorkFile;
}
std::string FileCommands::AutosaveFile() const {
    const std::string folder = host_.configFolder();
    return folder.empty() ? std::string() : AutosaveFileName(folder, model_.projectPath);
}
std::string FileCommands::ConfigurationFile() const {
    const std::string folder = host_.configFolder();
    return folder.empty() ? std::string()
                          : ConfigurationFileName(folder, host_.programFile(), host_.configurationNumber());
}

void FileCommands::message(const std::string& text) { prompts_.show(host_.frameWindow(), text, ""); }

bool FileCommands::hasProjectFile() const {
    const std::string& p = model_.projectPath;
    return !p.empty() && p != kUntitled && p != ".cvp";
}

bool FileCommands::WriteProject(const std::string& path) {
    ProjectWriter writer(model_);
    writer.SetPromptService(&prompts_);
    host_.PrepareWriter(writer);
    if (writer.SaveProject(path)) return true;
    // The user is told, not only the log: the project stays modified and unsaved.
    message(std::string(ProjectWriter::kCannotSaveText) + "\n" + path);
    return false;
}

std::string FileCommands::startFolder() const {
    std::string folder = orv::registry::Store::instance()
                             .getString(orv::registry::kProfileKey, kLastPathEntry)
                             .value_or(std::string());
    if (folder.empty()) folder = host_.projectsFolder();
    return folder.size() > kMaxStartFolder ? std::string() : folder;
}

void FileCommands::rememberLastPath(const std::string& path) {
    orv::registry::Store::instance().setString(orv::registry::kProfileKey, kLastPathEntry, path);
}

bool FileCommands::OnFileSave() {
    // An untitled project has no file of its own: it is never written under the name "Без Имени".
    const bool written = hasProjectFile() ? WriteProject(model_.projectPath) : OnFileSaveAs();
    // Only a project that is really on disk is no longer modified.
    if (written) model_.modified = false;
    return written;
}

bool FileCommands::OnFileSaveAs() {
    FileDialog dialog;
    dialog.save = true;
    dialog.title = "Сохранение файла";
    dialog.filters = {{"Файл проекта Corvane 3.2 (*.cvp)", "*.cvp"}};
    dialog.startFolder = startFolder();
    std::string path = host_.ChooseFile(dialog);
    if (path.empty()) return false;
    rememberLastPath(path);
    if (!contains(path, ".cvp")) path += ".cvp";
    if (!WriteProject(path)) return false;
    model_.projectPath = path;
    host_.SetTitle(path);
    return true;
}

bool FileCommands::ConfirmDiscard() {
    if (!model_.modified || model_.compiledStarted) return true;
    const int answer = prompts_.show(host_.frameWindow(), kSaveQuestion, kSaveQuestionCaption,
                                     kYesNoCancel | kIconQuestion);
    if (answer == kIdNo) return true;
    if (answer != kIdYes) return false;  // Cancel, or the box closed
    return OnFileSave();
}

void FileCommands::OnFileOpen() {
    FileDialog dialog;
    dialog.title = "Открытие файла";
    dialog.filters = {{"Corvane 3.2(*.cvp)", "*.cvp"}};
    dialog.startFolder = startFolder();
    const std::string path = host_.ChooseFile(dialog);
    if (path.empty()) return;
    rememberLastPath(path);

    // A single record, or an untouched default page, is replaced; a single record is not dropped unasked.
    // Anything more is added to, and stays the open project.
    const bool replace = model_.LiveCount() == 1 || (model_.LiveCount() == 0 && model_.pages.size() <= 1);
    if (model_.LiveCount() == 1) {
        if (!ConfirmDiscard()) return;
        DeleteAllComponents(true);
    }
    const std::string openPath = model_.projectPath;
    AutosavePause pause(host_.frameWindow());
    const bool loaded = host_.OpenProject(path, false);
    if (!loaded) {
        model_.projectPath = openPath;
        return;
    }
    if (replace) {
        model_.projectPath = path;
        host_.SetTitle(path);
        host_.AddRecentFile(path);
        model_.modified = false;
    } else {
        // Added to the open project: the combination is in no file yet.
        model_.projectPath = openPath;
        model_.modified = true;
    }
}

bool FileCommands::OpenProjectFile(const std::string& path) {
    if (path.empty()) return false;
    if (!ConfirmDiscard()) return false;
    replacedPath_ = model_.projectPath;
    model_.projectPath = path;
    if (!host_.PostOpenProject()) OnOpenProjectMessage(0);
    return true;
}

bool FileCommands::OnOpenProjectMessage(orv::win::WPARAM wParam) {
    const std::string path = model_.projectPath;
    // The path the open project had before the caller named the new file; untitled when not known.
    const std::string previous = replacedPath_.value_or(std::string(kUntitled));
    replacedPath_.reset();
    if (path.empty()) return false;
    // A file the loader cannot read leaves the open project as it is: the loader reports it and changes nothing.
    const bool readable = LoaderCanRead(path);
    if (wParam == 0 && readable) DeleteAllComponents(false);
    if (!host_.libraryLoaded()) host_.LoadComponentLibrary();
    const bool loaded = host_.OpenProject(path, wParam != 0) && readable;
    if (wParam == 0) {
        if (loaded) {
            model_.modified = false;
        } else {
            // Not the open project's file: a later save must not replace it.
            model_.projectPath = readable ? std::string(kUntitled) : previous;
        }
    }
    if (model_.compiledStarted) {
        // A compiled program whose project could not be opened has not started.
        if (!loaded) {
            model_.compiledStarted = false;
            return false;
        }
        std::string title = host_.programFile();
        if (title.size() > kMaxStartFolder) title.resize(kMaxStartFolder);
        host_.SetTitle(title);
        if (host_.compiledProject()) host_.StartCompiledRun();
    } else if (wParam == 0) {
        host_.SetTitle(model_.projectPath);
        if (loaded && hasProjectFile()) host_.AddRecentFile(path);
    } else {
        return loaded;
    }
    for (int p = 0; p < int(model_.pages.size()); ++p)
        if (model_.pages[std::size_t(p)].startVisible) host_.ShowStartPage(p);
    return loaded;
}

void FileCommands::DeleteAllComponents(bool reset) {
    deletingAll_ = true;
    model_.RemoveAllRecords();
    while (!model_.pages.empty()) {
        const std::size_t before = model_.pages.size();
        host_.ClosePage(model_, 0);
        if (model_.pages.size() >= before) model_.pages.erase(model_.pages.begin());
    }
    model_.RemoveAllRecords();
    deletingAll_ = false;
    if (!reset) return;
    if (!model_.projectPath.empty() && model_.projectPath != kUntitled) host_.AddRecentFile(model_.projectPath);
    model_.projectPath = kUntitled;
    model_.units[0].call(kUnitStopProgram, nullptr);
    model_.units[1].call(kUnitStopProgram, nullptr);
}

void FileCommands::OnCloseAllWindows() {
    if (!ConfirmDiscard()) return;
    DeleteAllComponents(true);
    host_.RestartProgram();
    host_.ExitProcess(0);
}

// ---- closing and autosave ------------------------------------------------------------------------

bool FileCommands::OnClose() {
    if (closing_) return false;  // a request while one is being handled
    closing_ = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{closing_};

    // The configuration is written only while nothing else is writing or loading the project.
    if (host_.compiledProject() && host_.saveConfigOnClose() && !host_.busy() && !model_.loading)
        if (const std::string config = ConfigurationFile(); !config.empty()) WriteProject(config);
    if (host_.busy()) return false;

    if (model_.running) {
        host_.StopRunForClose();
        model_.running = false;
    }
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (r && r->progId == "ORV.Initialization.1" && CCommon::IsValidWindow(r->control.get()))
            orv::win::SendMessage(r->control->handle(), orv::proto::WM_ORV_RUN_MODE, 0, 0);
    }
    const std::string scada = host_.scadaFolder();
    if (!scada.empty())
        for (const char* name : {kCopyWorkFile, kClipboardFile, kMergeWorkFile}) removeFile(scada + name);

    if (model_.modified && !model_.compiledStarted) {
        const int answer = prompts_.show(host_.frameWindow(), kSaveQuestion, kSaveQuestionCaption,
                                         kYesNoCancel | kIconQuestion);
        if (answer != kIdYes && answer != kIdNo) return false;
        // A project that could not be saved keeps the window open.
        if (answer == kIdYes && !OnFileSave()) return false;
        host_.SetWatchdogStopFlag();
        if (hasProjectFile()) host_.AddRecentFile(model_.projectPath);
    }

    host_.DisconnectServer(model_);
    // Only the project a compiled program extracted is removed; a configuration file stays.
    const std::string extracted = host_.compiledProjectFile();
    if (!extracted.empty() && !contains(extracted, ".ccfg")) removeFile(extracted);
    host_.StopOpcThreads();
    host_.ClearPalette();
    if (const orv::win::HWND w = host_.frameWindow())
        for (std::uintptr_t id = 0; id <= kLastFrameTimer; ++id) orv::win::KillTimer(w, id);
    host_.EndWatchdog();
    host_.DisconnectServer(model_);
    return true;
}

void FileCommands::OnAutosaveTimer() {
    // Never while running, and never over a load or a save in progress.
    if (model_.running || model_.loading || host_.busy()) return;
    if (const std::string file = AutosaveFile(); !file.empty()) WriteProject(file);
}

// ---- enable rules ----------------------------------------------------------------------------------

bool FileCommands::CanSave() const {
    // An untitled project saves through Save As, so it needs no path here.
    return !model_.compiledStarted && model_.modified && model_.LiveCount() > 0 &&
           (hasProjectFile() || !model_.running);
}
bool FileCommands::CanSaveAs() const { return !model_.running && !model_.pages.empty(); }
bool FileCommands::CanOpen() const {
    return !model_.running && !contains(model_.projectPath, ".cvp") && !contains(model_.projectPath, ".tmp");
}
bool FileCommands::CanMerge() const {
    return !model_.running && (contains(model_.projectPath, ".cvp") || contains(model_.projectPath, ".tmp"));
}
bool FileCommands::CanCopy() const {
    for (std::int32_t index : model_.selection)
        if (model_.IsLiveIndex(index)) return true;
    return false;
}
bool FileCommands::CanPaste() const { return !model_.pages.empty() && isFile(ClipboardFile()); }
bool FileCommands::CanCloseAll() const { return !model_.running; }

}  // namespace orv::files
