/*
 * Carries out one press of the run and stop command. OnRunStop flips the model's running flag
 * first and then lets start() or stop() bring pages, components, meter programs and the OPC
 * exchange into line with it. With the compile option on, it saves and builds instead and neither
 * of the two is called. The busy flag is set around the switch itself.
 */
#include "host/run/runcommand.h"

#include <filesystem>
#include <system_error>

#include "host/model/common.h"
#include "host/run/meters.h"

namespace {

bool namesExistingFile(const std::string& path) {
    std::error_code ec;
    // With the error code the check does not throw; a path that cannot be examined counts as no
    // file.
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Sets a flag for the lifetime of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

void CRunCommand::OnRunStop() {
    if (model_.loading) return;
    if (switching_) {
        ++refused_;
        shell_.LogMessage(RunSequence::kLogWarning, RunSequence::kLogEventId,
                          "Команда пуска и останова пропущена: проект ещё переключается");
        return;
    }
    // Made only after the check above, so a refused nested call does not clear the flag of the
    // switch it came from. The destructor clears it on every way out.
    FlagScope switching(switching_);

    model_.ClearSelection();
    void* focusedFrame = shell_.compiledProject() ? nullptr : model_.focusedFrame;
    for (int page = 0; page < int(model_.pages.size()); ++page)
        if (pages_.HasFrame(page)) pages_.RefreshPage(page);

    if (!(model_.compiledStarted && model_.running)) {
        // Flipped before the work because RunSequence reads model_.running to choose the direction
        // of the switch.
        model_.running = !model_.running;
        const bool compile = shell_.compileOption();
        if (model_.running && compile) {
            shell_.SaveProject(namesExistingFile(model_.projectPath));
            // Asked again after saving, since the save may have given the project its first file;
            // without one there is nothing to build from.
            if (namesExistingFile(model_.projectPath)) shell_.BuildCompiledProgram();
            // A build never leaves the project running, saved or not.
            model_.running = false;
        }
        shell_.ResetSelectionPanes();
        if (!compile) {
            shell_.SetBusy(true);
            if (model_.running) start(focusedFrame);
            else stop();
            shell_.SetRunLayout(model_.running);
            shell_.SetBusy(false);
            if (focusedFrame) pages_.BringFrameToTop(focusedFrame);
            shell_.RestoreFrame();
        }
        shell_.RestartStatusTimer();
    }

    // Also reached when a started compiled project was left running above, so the command then
    // shows its start pages again.
    if (shell_.compiledProject() && model_.running) {
        for (int page = 0; page < int(model_.pages.size()); ++page)
            if (model_.pages[std::size_t(page)].startVisible && pages_.HasFrame(page)) pages_.ShowStartPage(page);
    }
}

void CRunCommand::start(void* focusedFrame) {
    shell_.RecordShellLayout();
    opc_.StopOpcThreads();
    sequence_.PreparePagesForRun();
    StartMeterPrograms(model_);
    if (focusedFrame) pages_.BringFrameToTop(focusedFrame);
    opc_.StartRunThread(shell_.compiledProject() ? kCompiledOpcArgument : 0);
}

void CRunCommand::stop() {
    // While the main window closes, pages and components are left as they are; the meter programs
    // and the OPC exchange are still ended.
    if (!shell_.closing()) sequence_.RestoreDesignPages();
    StopMeterPrograms(model_);
    opc_.StopOpcThreads();
    opc_.EndRunThread();
}
