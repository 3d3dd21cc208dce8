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

CSensorModule::CSensorModule(const orv::kit::Shape& shape, bool withServer)
    : COrvBasicOle(shape), withServer_(withServer) {
    std::string error;
    memory_ = SensorMemory::open(&error);
    if (!memory_) throw std::runtime_error(error);
}

CSensorModule::~CSensorModule() { StopWorkers(); }

int CSensorModule::OnCreateBlock() {
    if (withServer_ && m_server.Create("", CDSRV::WS_CHILD, {0, 0, 0, 0}, this, kServerControlId))
        m_server.Connect();
    for (WorkerSpec& spec : Workers()) {
        auto worker = std::make_unique<Worker>();
        Worker* w = worker.get();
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
        if (!sensorKind || m_server.ChannelKind(i) == 6) return i;
    }
    return -1;
}

void CSensorModule::Publish() {
    if (publishQueued_.exchange(true)) return;
    if (!orv::win::PostMessage(handle(), kPublishMessage, 0, 0)) publishQueued_ = false;
}

CSensorModule::LRESULT CSensorModule::OnPublishMessage(WPARAM, LPARAM) {
    publishQueued_ = false;
    OnPublish();
    return 0;
}

}  // namespace orv::sensors
