#pragma once
// The frame of a sensor-module component: the data server's sensor memory
// mapped from construction to destruction (construction fails without it),
// an own Server control (hidden, control id 1000) for the measured channels,
// one component lock, and up to three worker threads that run from window
// creation to close, each a step followed by an interruptible wait on the
// settable clock.
//
// Workers never touch pins or windows: they leave what is to be shown with
// the frame and call Publish(); the window's thread then runs OnPublish(),
// where the member sends its pins.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/sensors/common/client.h"
#include "framework/dsrv.h"
#include "framework/orvbasicole.h"

namespace orv::sensors {

class CSensorModule : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()

public:
    // withServer false: the member talks to the memory only (no Server control).
    CSensorModule(const orv::kit::Shape& shape, bool withServer = true);
    ~CSensorModule() override;

protected:
    // Starts the workers, in the order added: each runs step() and then waits
    // periodMs (or what pace() answers then, when given), until it is stopped.
    struct WorkerSpec {
        int periodMs;
        std::function<void(Stopper&)> step;
        std::function<int()> pace = {};
    };
    virtual std::vector<WorkerSpec> Workers() = 0;
    // On the window's thread after a worker called Publish().
    virtual void OnPublish() {}

    int OnCreateBlock() override;
    // Interrupts and joins the workers in their order, disconnects the Server control, then the base.
    void OnClose(std::uint32_t saveOption) override;

    // From a worker: asks the window's thread to run OnPublish (once for any
    // number of calls before it runs).
    void Publish();
    // Interrupts and joins every worker.
    void StopWorkers();

    SensorMemory& memory() { return *memory_; }
    // The position in the data server's list of a module's measuring channel:
    // its converter's device name holds "orvS6 ‹hex›" or "ORVS6 ‹hex›" and its
    // own name "‹name› (‹node›)" (name as the module's record gives it, in the
    // 8-bit code page); with sensorKind, only a channel of kind 6. -1 when none.
    int FindModuleChannel(std::int32_t converterSerial, const std::string& ansiName, int node, bool sensorKind);
    bool HasServerWindow() const { return m_server.GetSafeHwnd() != 0; }

    std::mutex m_lock;  // the set, the identity and the request block between the workers
    CDSRV m_server;

private:
    LRESULT OnPublishMessage(WPARAM, LPARAM);

    struct Worker {
        Stopper stop;
        std::thread thread;
    };
    std::unique_ptr<SensorMemory> memory_;
    std::vector<std::unique_ptr<Worker>> workers_;
    bool withServer_;
    std::atomic<bool> publishQueued_{false};
};

// The component's own identity texts, "---" until the module is read.
inline constexpr const char* kUnknownText = "---";

}  // namespace orv::sensors
