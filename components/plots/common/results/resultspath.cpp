/*
 * Works out the file path a plot records to, and makes the file's folder when the file does not
 * exist yet. Both ways in first try the given name made absolute. They differ when that leaves
 * nothing: ResolveSavePath asks the operator with a dialog, while PulseSavePath falls back to the
 * results folder and logs what it chose. An empty string returned means that nothing is to be
 * written.
 */
#include "components/plots/common/results/resultspath.h"

#include <QFileDialog>

#include "framework/eventlog.h"
#include "framework/orvpath.h"
#include "platform/ole/olecontrol.h"
#include "platform/path/suite_paths.h"
#include "platform/dtu/dtu.h"

namespace orv::plots {

std::string MakeDtuPath(const std::string& name) { return MakeAbsolutePathWithExtension(name, dtu::kExtension); }

namespace {
// The host's log control; its messages reach the log pane.
constexpr const char* kHostLogProgId = "ORVLOG.OrvWindowsLogCtrl.1";
constexpr orv::com::DispId kLogAddMessage = 1;

// The event log gets the entry first, so the message is recorded there even when the host's log
// control cannot be created.
void LogPulseWrite(std::uint16_t type, const std::string& text) {
    eventlog::reportEvent({.source = eventlog::kSourceOrv,
                           .type = type,
                           .category = 0,
                           .eventId = eventlog::kEventIdOrv,
                           .strings = {text}});
    if (auto log = createControl(kHostLogProgId)) {
        orv::com::Variant result;
        log->callMethod(kLogAddMessage, &result, std::int32_t(type), std::int32_t(0), text);
    }
}

// Blocks in a modal dialog until the operator answers. Cancelling and an empty selection both come
// back as an empty string.
std::string AskSavePath(const std::string& defaultName, const std::string& ext, const std::string& pipeFilter) {
    QFileDialog dialog(nullptr, QString(), QString(), QString::fromStdString(DialogFilter(pipeFilter)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is wanted without its dot: ".dtu" has its last dot at 0, so substr(1) gives
    // "dtu". With no dot, rfind gives npos, npos + 1 wraps to 0 and the whole text is used.
    dialog.setDefaultSuffix(QString::fromStdString(ext.substr(ext.rfind('.') + 1)));
    dialog.selectFile(QString::fromStdString(defaultName));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return chosen.front().toStdString();
}
}  // namespace

std::string AskResultsPath(const std::string& defaultName) {
    return AskSavePath(defaultName, dtu::kExtension, dtu::kSaveFilter);
}

std::string ResolveSavePath(const std::string& name, const std::string& ext, const std::string& defaultName,
                            const std::string& pipeFilter) {
    std::string path = MakeAbsolutePathWithExtension(name, ext);
    // The dialog opens only when the name gave no path; a second empty result means the operator
    // cancelled, and no folder is made.
    if (path.empty()) path = AskSavePath(defaultName, ext, pipeFilter);
    if (path.empty()) return {};
    if (!IsExistingFile(path)) EnsureFileDirectory(path);
    return path;
}

std::string PulseSavePath(const std::string& name, const std::string& ext, const std::string& defaultName,
                          const std::string& caption) {
    std::string path = MakeAbsolutePathWithExtension(name, ext);
    if (path.empty()) {
        std::string why;
        const auto folder = path::folderOf("DirResult", &why);
        if (!folder) {
            LogPulseWrite(eventlog::EVENTLOG_ERROR_TYPE, caption + ": файл не записан, нет папки результатов: " + why);
            return {};
        }
        // The two are joined as they stand, so the separator between them must already be in one
        // of them.
        path = *folder + defaultName;
        LogPulseWrite(eventlog::EVENTLOG_INFORMATION_TYPE, caption + ": запись в файл " + path);
    }
    if (!IsExistingFile(path)) EnsureFileDirectory(path);
    return path;
}

std::string PulseResultsPath(const std::string& name, const std::string& defaultName, const std::string& caption) {
    return PulseSavePath(name, dtu::kExtension, defaultName, caption);
}

std::string ResolveResultsPath(const std::string& name, const std::string& defaultName) {
    return ResolveSavePath(name, dtu::kExtension, defaultName, dtu::kSaveFilter);
}

}  // namespace orv::plots
