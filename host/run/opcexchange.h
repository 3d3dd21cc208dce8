#pragma once
// What the run command starts and ends of the OPC exchange. OpcStandIn takes
// the exchange's place until the OPC client exists: its run start thread has
// no OPC host to start, reports that the exchange has started and ends.

#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/win/types.h"

inline constexpr orv::win::UINT WM_ORV_OPC_STARTED = 0x508;

class OpcExchange {
public:
    virtual ~OpcExchange() = default;
    // The OPC host threads of an earlier run are told to quit.
    virtual void StopOpcThreads() = 0;
    // Starts the run start thread, which starts one thread per OPC host.
    virtual void StartRunThread(std::int32_t argument) = 0;
    // Ends the run start thread if it still exists. It only starts threads,
    // so it is waited for, never cut off in the middle of its work.
    virtual void EndRunThread() = 0;
    // The run start thread exists (started and not yet ended by EndRunThread).
    virtual bool HasRunThread() const = 0;
};

class OpcStandIn : public OpcExchange {
public:
    // mainFrame receives WM_ORV_OPC_STARTED (posted: the UI thread may be
    // waiting for the thread at that moment) when the thread has done its work.
    explicit OpcStandIn(orv::win::HWND mainFrame = 0) : mainFrame_(mainFrame) {}
    ~OpcStandIn() override;

    void setMainFrame(orv::win::HWND mainFrame) { mainFrame_ = mainFrame; }
    void StopOpcThreads() override;
    void StartRunThread(std::int32_t argument) override;
    void EndRunThread() override;
    bool HasRunThread() const override;

    // Runs started, and OPC host threads told to quit (none exist in the stand-in).
    int runsStarted() const { return runsStarted_; }
    int stopRequests() const { return stopRequests_; }

private:
    orv::win::HWND mainFrame_;
    mutable std::mutex mutex_;
    std::thread runThread_;
    int runsStarted_ = 0;
    int stopRequests_ = 0;
};
