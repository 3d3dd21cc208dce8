/*
 * Runs a sensor module's periodic steps on threads of their own and brings their results to the
 * window's thread. Window creation connects the Server control and then starts one thread per
 * worker spec; closing joins those threads before it disconnects the control they may be using. A
 * step that has something to show calls Publish(), which posts a message whose handler runs
 * OnPublish(). The remaining functions look up channels and modules, keep the wanted serial and
 * build the measured value.
 */
#include "components/sensors/common/frame.h"

#include <stdexcept>

#include "platform/text/cp1251.h"
#include "platform/win/window.h"

namespace orv::sensors {

namespace {

constexpr orv::win::UINT kPublishMessage = orv::win::WM_USER + 0x2C0;
constexpr int kServerControlId = 1000;

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CSensorModule, COrvBasicOle)
ORV_ON_MESSAGE(kPublishMessage, &CSensorModule::OnPublishMessage)
ORV_END_MESSAGE_MAP()

CSensorModule::CSensorModule(const orv::kit::Shape& shape, bool withServer, StepPeriods steps)
    : COrvBasicOle(shape), withServer_(withServer), steps_(steps) {
    std::string error;
    memory_ = SensorMemory::open(&error);
    if (!memory_) throw std::runtime_error(error);
}

// A derived class whose steps use its own members has to stop the workers in its own destructor,
// since those members are gone by now; this call then finds an empty list.
CSensorModule::~CSensorModule() { StopWorkers(); }

std::vector<CSensorModule::WorkerSpec> CSensorModule::Workers() {
    std::vector<WorkerSpec> workers;
    if (steps_.searchMs > 0) workers.push_back({steps_.searchMs, [this](Stopper& s) { Search(s); }});
    if (steps_.settingsMs > 0) workers.push_back({steps_.settingsMs, [this](Stopper& s) { Settle(s); }});
    if (steps_.measureMs > 0) workers.push_back({steps_.measureMs, [this](Stopper& s) { Measure(s); }});
    return workers;
}

int CSensorModule::OnCreateBlock() {
    if (withServer_ && m_server.Create("", CDSRV::WS_CHILD, {0, 0, 0, 0}, this, kServerControlId))
        m_server.Connect();
    for (WorkerSpec& spec : Workers()) {
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
        // The thread keeps the plain pointer w, which stays valid while workers_ grows because the
        // Worker itself lives on the heap. The step runs once before the first wait, and pace() is
        // asked anew after each step.
        worker->thread = std::thread([w, period = spec.periodMs, step = std::move(spec.step),
                                      pace = std::move(spec.pace)] {
            do {
                step(w->stop);
            } while (w->stop.wait(pace ? pace() : period));
        });
        workers_.push_back(std::move(worker));
    }
    return 0;
}

// Every worker is told first, then each is joined: a worker may hold the
// module's lock while it waits for an answer, and the one joined first may be
// waiting for that lock.
void CSensorModule::StopWorkers() {
    for (auto& w : workers_) w->stop.interrupt();
    for (auto& w : workers_)
        if (w->thread.joinable()) w->thread.join();
    workers_.clear();
}

void CSensorModule::OnClose(std::uint32_t saveOption) {
    StopWorkers();
    if (m_server.GetSafeHwnd()) m_server.Disconnect();
    COrvBasicOle::OnClose(saveOption);
}

int CSensorModule::FindModuleChannel(std::int32_t converterSerial, const std::string& ansiName, int node,
                                     bool sensorKind) {
    const ChannelKeys keys = ModuleChannelKeys(converterSerial, orv::ansi::FromAnsi(ansiName), node);
    const int n = m_server.QuanChannel();
    for (int i = 0; i < n; ++i) {
        const std::string device = m_server.DeviceName(i);
        if (device.find(keys.lower) == std::string::npos && device.find(keys.upper) == std::string::npos) continue;
        if (m_server.ChannelName(i).find(keys.channel) == std::string::npos) continue;
        // An entry of another kind does not end the search, as a later one may match in full.
        if (!sensorKind || m_server.ChannelKind(i) == 6) return i;
    }
    return -1;
}

void CSensorModule::Publish() {
    // The flag is true while a message is on its way, so further calls post none; a failed post
    // clears it, or no later call would post again.
    if (publishQueued_.exchange(true)) return;
    if (!orv::win::PostMessage(handle(), kPublishMessage, 0, 0)) publishQueued_ = false;
}

CSensorModule::LRESULT CSensorModule::OnPublishMessage(WPARAM, LPARAM) {
    // Cleared before OnPublish() runs, so a worker that publishes meanwhile queues another message
    // and its newer values are still shown.
    publishQueued_ = false;
    OnPublish();
    return 0;
}

void CSensorModule::ExchangeWanted(CPropExchange* px, WantedModule& wanted, const char* name, std::uint32_t version) {
    const std::uint32_t stored = px->ExchangeVersion(version);
    COleControl::DoPropExchange(px);
    wanted.Exchange(px, name, stored >= version);
}

void WantedModule::Exchange(CPropExchange* px, const char* name, bool kept) {
    std::lock_guard lock(mutex_);
    // Saving writes the serial whatever kept says; loading skips it for data stored under a
    // version below the one given to ExchangeWanted().
    if (!px->IsLoading() || kept) px->Exchange(name, serial_, std::string(kAny));
}

std::optional<ModuleRef> WantedModule::Find(SensorMemory& memory, std::int32_t typeCode) const {
    return FindModule(memory.shared(), typeCode, ParseSerial(Serial()));
}

Measured MeasureModule(CDSRV& server, bool found, int channel, float& sample, ModuleIdentity& identity) {
    Measured shown;
    if (found) {
        if (channel >= 0) {
            const double t = server.CurrentTime(channel);
            server.GetData(channel, 0, t, 1, &sample);  // a failed read keeps the last sample
            shown.hasSample = true;
            shown.sample = sample;
        }
    } else {
        identity.Clear();
    }
    shown.identity = identity;
    return shown;
}

}  // namespace orv::sensors
