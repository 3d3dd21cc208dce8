#pragma once
// CRunCommand: the main frame's run and stop command (command 32776 and
// WM_ORV_RUN_STOP). Each call switches the open project between design and
// run: starting puts every page into its operator view, switches the
// components in their start order, starts the meter programs in the host's
// Unit controls and the OPC exchange; stopping does the reverse. With the
// compile option on, the command saves the project and builds a compiled
// program instead, and never leaves the project running. A compiled program's
// started project is not stopped by the command.
//
// The command runs on the user-interface thread. A call that arrives while a
// switch is under way (a component that asks for it from inside its own
// switch) is refused and logged; a call while a project loads does nothing.

#include <cstdint>

#include "host/run/opcexchange.h"
#include "host/run/runhost.h"
#include "host/run/runsequence.h"
#include "host/run/startgate.h"

class CCommon;

inline constexpr orv::win::UINT WM_ORV_RUN_STOP = 1277;
inline constexpr int kRunStopCommandId = 32776;

class CRunCommand {
public:
    CRunCommand(CCommon& model, StartGate& gate, RunShell& shell, RunPages& pages, OpcExchange& opc)
        : model_(model), shell_(shell), pages_(pages), opc_(opc), sequence_(model, gate, shell, pages) {}

    void OnRunStop();

    // A switch is under way.
    bool switching() const { return switching_; }
    RunSequence& sequence() { return sequence_; }
    // Calls refused because a switch was under way.
    int refusedCalls() const { return refused_; }

    // The run start thread's argument in a compiled program.
    static constexpr std::int32_t kCompiledOpcArgument = 120000;

private:
    void start(void* focusedFrame);
    void stop();

    CCommon& model_;
    RunShell& shell_;
    RunPages& pages_;
    OpcExchange& opc_;
    RunSequence sequence_;
    bool switching_ = false;
    int refused_ = 0;
};
