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
#include "components/sensors/common/workers.h"
#include "framework/dsrv.h"
#include "framework/orvbasicole.h"

namespace orv::sensors {

// The periods of a module's usual workers: the search, the settings and the
// measurement, each a step of its own (0: no such worker).
struct StepPeriods {
    int searchMs = 0, settingsMs = 0, measureMs = 0;
};

class CSensorModule : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()

public:
    // withServer false: the member talks to the memory only (no Server control).
    CSensorModule(const orv::kit::Shape& shape, bool withServer = true, StepPeriods steps = {});
    ~CSensorModule() override;

protected:
    // Starts the workers, in the order added: each runs step() and then waits
    // periodMs (or what pace() answers then, when given), until it is stopped.
    struct WorkerSpec {
        int periodMs;
        std::function<void(Stopper&)> step;
        std::function<int()> pace = {};
    };
    // By default the usual workers, in that order, at the periods given.
    virtual std::vector<WorkerSpec> Workers();
    virtual void Search(Stopper&) {}
    virtual void Settle(Stopper&) {}
    virtual void Measure(Stopper&) {}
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
    // Keeps only the version, the stock state and the wanted module's serial
    // (under name, from version on): the module's settings are the module's.
    void ExchangeWanted(CPropExchange* px, WantedModule& wanted, const char* name, std::uint32_t version);
    // The operator's choice of the wanted module, kept with the project.
    void SetWanted(WantedModule& wanted, const std::string& serial) {
        wanted.SetSerial(serial);
        SetModifiedFlag();
    }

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
    StepPeriods steps_;
    std::atomic<bool> publishQueued_{false};
};

// The component's own identity texts, "---" until the module is read.
inline constexpr const char* kUnknownText = "---";

}  // namespace orv::sensors
