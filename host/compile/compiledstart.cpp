#include "host/compile/compiledstart.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/compile/filewrite.h"
#include "host/compile/payload.h"
#include "host/persistence/projectformat.h"
#include "platform/xml/xmldocument.h"

namespace orv::compile {

namespace {

bool iequalsTail(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    text = text.substr(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

void say(PromptService& prompts, const std::string& text) { prompts.show(0, text, "Corvane", PromptService::kOk); }

std::optional<std::string> attribute(const CXmlDocument& doc, const XmlNode& element, const char* name) {
    orv::com::Variant value;
    if (!doc.GetAttribute(element, name, value)) return std::nullopt;
    std::string text = value.to<std::string>().value_or(std::string());
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

StartupSettings& ProcessStartupSettings() {
    static StartupSettings settings;
    return settings;
}

std::string FileNameOf(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\");
    return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

std::string FolderOf(std::string_view path) {
    const std::size_t at = path.find_last_of("/\\");
    return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at + 1));
}

std::string ProgramNameOf(std::string_view programPath) {
    std::string name = FileNameOf(programPath);
    if (iequalsTail(name, ".exe")) name.resize(name.size() - 4);
    return name;
}

std::string ExtractedFileName(std::string_view programName) { return "." + std::string(programName) + ".tmp"; }

bool IsDesignerProgramName(std::string_view programFileName) {
    return programFileName == "Corvane.exe" || programFileName == "Corvane";
}

std::string ExtractProjectResource(const std::string& folder, const std::string& name, std::string_view bytes,
                                   PromptService& prompts) {
    const std::string path = folder + name;
    if (bytes.empty()) {
        say(prompts, kResourceSizeError);
        return {};
    }
    std::string why;
    const bool written = WriteFileExclusive(
        std::filesystem::path(path), 0600,
        [bytes](int fd, std::string&) { return WriteAll(fd, bytes.data(), bytes.size()); }, &why);
    if (!written) {
        say(prompts, kCreateFileError + path);
        return {};
    }
    return path;
}

void ReadCompileParams(const CXmlDocument& doc, StartupSettings& settings) {
    const XmlNode root = doc.GetRoot();
    for (XmlNode child = doc.GetFirstChild(root); child; child = doc.GetNextSibling(child)) {
        if (doc.GetNodeName(child) != cvp::kCompileParams) continue;
        if (auto v = attribute(doc, child, cvp::kAsDialog)) settings.asDialog = *v == "True";
        if (auto v = attribute(doc, child, cvp::kAsFullWindowMax)) settings.fullWindow = *v == "True";
        if (auto v = attribute(doc, child, cvp::kCX)) settings.compiledWidth = cvp::ReadInteger(v, 0);
        if (auto v = attribute(doc, child, cvp::kCY)) settings.compiledHeight = cvp::ReadInteger(v, 0);
        if (auto v = attribute(doc, child, cvp::kSaveConfigOnClose)) settings.saveConfigOnClose = *v == "True";
        if (auto v = attribute(doc, child, cvp::kProjectGUID)) settings.projectGuid = *v;
    }
}

WindowSize BoundWindowSize(std::int32_t width, std::int32_t height, int screenWidth, int screenHeight) {
    auto bound = [](std::int32_t side, int screen) {
        return std::clamp<std::int64_t>(side, kMinWindowSide, std::max(screen, kMinWindowSide));
    };
    return {int(bound(width, screenWidth)), int(bound(height, screenHeight))};
}

void RemoveStaleExtraction(const std::filesystem::path& folder, const std::string& programName) {
    const std::string extracted = ExtractedFileName(programName);
    // WriteFileExclusive's unfinished files: "." + name + "." + 12 hex digits + ".part".
    const std::string partPrefix = "." + extracted + ".";
    std::error_code ec;
    std::filesystem::remove(folder / extracted, ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == partPrefix.size() + 12 + 5 && name.starts_with(partPrefix) && name.ends_with(".part"))
            std::filesystem::remove(it->path(), ec);
    }
}

bool CarriesProject(const std::filesystem::path& program) {
    const std::optional<PayloadInfo> info = FindPayload(program);
    return info && info->length >= kMinProjectPayload;
}

StartupSettings DetectCompiledProject(const std::filesystem::path& program, const std::string& configFolder,
                                      PromptService& prompts) {
    StartupSettings settings;
    const std::optional<PayloadInfo> info = FindPayload(program);
    if (!info || info->length < kMinProjectPayload) return settings;

    settings.compiledProject = true;
    const std::string programPath = program.string();
    settings.programName = ProgramNameOf(programPath);
    const std::string folder = configFolder.empty() ? FolderOf(programPath) : configFolder;

    std::string bytes;
    switch (ReadPayload(program, bytes)) {
    case PayloadStatus::Ok: break;
    case PayloadStatus::TooLarge: say(prompts, kResourceLockError); return settings;
    case PayloadStatus::NoPayload:
    case PayloadStatus::Unreadable: say(prompts, kResourceLoadError); return settings;
    }
    settings.extractedProjectPath =
        ExtractProjectResource(folder, ExtractedFileName(settings.programName), bytes, prompts);

    CXmlDocument doc;
    if (settings.extractedProjectPath.empty() || !doc.Load(settings.extractedProjectPath)) {
        say(prompts, kXmlOpenError);
        return settings;
    }
    ReadCompileParams(doc, settings);
    return settings;
}

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::Result InstanceLock::Acquire(const std::filesystem::path& folder, const std::string& programFileName) {
    Release();
    std::string name = "." + programFileName + ".lock";
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    const std::filesystem::path file = folder / name;
    // A lock file is removed by its holder on release: a lock taken on a file
    // that is no longer the one at the path is taken again on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return Result::Unavailable;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? Result::Taken : Result::Unavailable;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            file_ = file;
            return Result::Acquired;
        }
        ::close(fd);
    }
    return Result::Unavailable;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
    file_.clear();
}

}  // namespace orv::compile
