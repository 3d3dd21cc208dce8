#include "host/compile/compiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>

#include "host/compile/compiledstart.h"
#include "host/compile/filewrite.h"
#include "host/compile/payload.h"
#include "platform/fileio/readfile.h"

namespace orv::compile {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Where text holds needle (ASCII, any case) from position from.
std::size_t findNoCase(const std::string& text, std::string_view needle, std::size_t from = 0) {
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string::npos;
}

void say(PromptService* prompts, const std::string& text) {
    if (prompts) prompts->show(0, text, "Corvane", PromptService::kOk);
}

// The whole project file; false when it could not be read in full (no
// regular file, or above the bound of a payload).
bool readProject(const std::string& path, std::string& bytes) {
    return fileio::ReadWholeFile(path, kMaxPayload, bytes) == fileio::ReadStatus::Ok;
}

// Copies length bytes from the start of the file at source to fd.
bool copyImage(const std::string& source, std::uint64_t length, int fd) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::array<char, 1 << 16> buffer;
    bool ok = true;
    while (ok && length > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(length, buffer.size()));
        const ssize_t n = ::read(in, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        ok = WriteAll(fd, buffer.data(), std::size_t(n));
        length -= std::uint64_t(n);
    }
    ::close(in);
    return ok;
}

}  // namespace

std::string CompiledProgramName(const std::string& projectFileName) {
    std::string name = projectFileName;
    for (std::size_t at = findNoCase(name, ".cvp"); at != std::string::npos; at = findNoCase(name, ".cvp", at + 4))
        name.replace(at, 4, ".exe");
    if (findNoCase(name, ".exe") == std::string::npos) name += ".exe";
    return name;
}

std::string CompiledProgramPath(const std::string& projectPath) {
    return FolderOf(projectPath) + CompiledProgramName(FileNameOf(projectPath));
}

std::string ReplaceProjectResource(const std::string& source, const std::string& target,
                                   const std::string& projectPath, PromptService& prompts) {
    const std::optional<PayloadInfo> image = FindPayload(source);
    if (!image) {
        say(&prompts, kNoResource);
        return {};
    }
    std::string project;
    if (!readProject(projectPath, project) || project.size() < kMinProjectPayload) {
        say(&prompts, kReadProblem);
        return {};
    }
    std::string why;
    const bool written = WriteFileExclusive(
        std::filesystem::path(target), 0755,
        [&](int fd, std::string& error) {
            if (!copyImage(source, image->imageSize, fd)) {
                error = kResourceLoadFailed;
                return false;
            }
            const std::string trailer = MakeTrailer(project.size());
            if (!WriteAll(fd, project.data(), project.size()) || !WriteAll(fd, trailer.data(), trailer.size())) {
                error = kSaveFailed;
                return false;
            }
            return true;
        },
        &why);
    if (!written) {
        say(&prompts, why == kResourceLoadFailed ? kResourceLoadFailed : kSaveFailed);
        return {};
    }
    return target;
}

CompileOutcome BuildCompiledProgram(const CompileRequest& request) {
    std::error_code ec;
    if (request.projectPath.empty() || !std::filesystem::is_regular_file(request.projectPath, ec))
        return CompileOutcome::NotBuilt;
    const std::string target = CompiledProgramPath(request.projectPath);
    PromptService* prompts = request.prompts;
    std::string built;
    if (prompts) built = ReplaceProjectResource(request.sourceProgram, target, request.projectPath, *prompts);
    if (built.empty()) {
        say(prompts, kBuildFailed);
        return CompileOutcome::Failed;
    }
    const std::string question = kBuiltQuestion + target + kBuiltQuestionTail;
    if (!request.ask || !request.ask(question, kQuestionCaption)) return CompileOutcome::Declined;
    if (request.launch) {
        std::string folder = FolderOf(request.projectPath);
        if (folder.empty()) folder = ".";
        request.launch(target, folder);
    }
    return CompileOutcome::Started;
}

}  // namespace orv::compile
