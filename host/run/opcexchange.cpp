#include "host/run/opcexchange.h"

#include "platform/win/window.h"

OpcStandIn::~OpcStandIn() { EndRunThread(); }

void OpcStandIn::StopOpcThreads() {
    std::lock_guard lock(mutex_);
    ++stopRequests_;
}

void OpcStandIn::StartRunThread(std::int32_t) {
    EndRunThread();  // a thread of an earlier start has finished its work by now or soon will
    std::lock_guard lock(mutex_);
    ++runsStarted_;
    const orv::win::HWND frame = mainFrame_;
    runThread_ = std::thread([this, frame] {
        StopOpcThreads();
        // No OPC host to start: the exchange has started.
        if (frame) orv::win::PostMessage(frame, WM_ORV_OPC_STARTED, 0, 0);
    });
}

void OpcStandIn::EndRunThread() {
    std::thread finished;
    {
        std::lock_guard lock(mutex_);
        finished = std::move(runThread_);
    }
    if (finished.joinable()) finished.join();
}

bool OpcStandIn::HasRunThread() const {
    std::lock_guard lock(mutex_);
    return runThread_.joinable();
}
