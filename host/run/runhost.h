#pragma once
// What the run and stop command needs of the rest of the host, as small
// interfaces: the main frame's shell (RunShell) and the page frames
// (RunPages). The main frame and the page frames implement them; tests give
// their own. The defaults do nothing, as a headless host would.

#include <cstdint>
#include <string>

class RunShell {
public:
    virtual ~RunShell() = default;

    // One line to the log control while its window exists.
    virtual void LogMessage(int level, std::uint32_t eventId, const std::string& text) {
        (void)level, (void)eventId, (void)text;
    }

    // ---- the main frame's state ------------------------------------------------------------
    // The compile option (command 32837): the run command builds a compiled program instead.
    virtual bool compileOption() const { return false; }
    // The program runs a compiled project.
    virtual bool compiledProject() const { return false; }
    // The main window is being closed.
    virtual bool closing() const { return false; }
    // The host-wide busy flag: a close request does nothing while it is set.
    virtual void SetBusy(bool busy) { (void)busy; }

    // ---- the compile option ----------------------------------------------------------------
    // Saves the project: with the Save command when it has a file, else with Save As.
    virtual void SaveProject(bool hasFile) { (void)hasFile; }
    // Builds the compiled program from the saved project file.
    virtual void BuildCompiledProgram() {}

    // ---- panes and layout ------------------------------------------------------------------
    // The properties pane forgets the shown component and the frame hears that
    // nothing is selected.
    virtual void ResetSelectionPanes() {}
    // Remembers whether the ribbon is minimised and which docking panes show.
    virtual void RecordShellLayout() {}
    virtual void SetRunLayout(bool running) { (void)running; }
    // After a switch: the normal class cursor, the frame shown at its own
    // rectangle as a window that is not topmost, the application look applied again.
    virtual void RestoreFrame() {}
    // Timer 26: the status-bar counts, 500 ms from now.
    virtual void RestartStatusTimer() {}
};

class RunPages {
public:
    virtual ~RunPages() = default;

    // Whether the frame of page (an index of the model's pages) is known to
    // the page list and has a window.
    virtual bool HasFrame(int page) { (void)page; return false; }
    // The page's name to its design view, its frame to the top, the page's
    // back colour to its operator view, which is repainted.
    virtual void RefreshPage(int page) { (void)page; }
    // The frame ends showing its operator view (a frame that shows it already
    // is turned to design first), with the scroll bars the profile's
    // "bScrollLines" asks for.
    virtual void ShowOperatorView(int page) { (void)page; }
    // The frame shows its design view again and the operator view gets back
    // the scroll sizes it saved.
    virtual void ShowDesignView(int page) { (void)page; }
    // The frame window is shown.
    virtual void ShowFrame(int page) { (void)page; }
    // A compiled program's page that is marked to be shown at start: the
    // interface switch on its design view, then on its operator view, and
    // the focus to its frame. The page decides whether its design view is
    // marked too.
    virtual void ShowStartPage(int page) { (void)page; }
    // The script component of record index gets its neighbours from its page view.
    virtual void SendComponentObjects(int index) { (void)index; }
    // Brings a page frame (as the model keeps it in focusedFrame) to the top.
    virtual void BringFrameToTop(void* frame) { (void)frame; }
};
