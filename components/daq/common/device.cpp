/*
 * Drives one DAQ device of a fixed model, addressed by the model's type code and a device number.
 * RefreshDeviceLists opens the device, reads its rates, gains and channel count into m_lists and
 * closes it again; the properties, the pins and the settings sheet then work from those lists.
 * Setters pass through m_lists, and the pin handlers send back the value the lists then hold. One
 * timer delays the reading of the serial number, another keeps querying the channel server until
 * the component closes.
 */
#include "components/daq/common/device.h"

#include <algorithm>
#include <cmath>

#include "components/daq/common/lists.h"
#include "components/daq/common/scan/devicescan.h"
#include "components/daq/common/server.h"
#include "components/daq/common/sheet.h"
#include "framework/glue/module.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

using orv::daq::LastIndexOf;
using orv::daq::ReadList;

namespace {

using AmplifyProperty = orv::daq::ChannelProperty<CDaqDevice, &CDaqDevice::GetAmplify, &CDaqDevice::SetChannelGain>;
constexpr orv::com::DispatchEntry kAmplify = AmplifyProperty::entry(1, "Amplify");

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CDaqDevice, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CDaqDevice::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CDaqDevice::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CDaqDevice, COrvBasicOle)
::orv::kit::Member{kAmplify},
ORV_DISP_PROPERTY_EX(2, "FreqADC", GetFreqADC, SetFreqADC)
ORV_DISP_PROPERTY_EX(3, "FreqDAC", GetFreqDAC, SetFreqDAC)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_ON(orv::daq::kChannel, OnChannel)
ORV_ON(orv::daq::kGain, OnGain)
ORV_ON(orv::daq::kAdcRate, OnAdcRate)
ORV_ON(orv::daq::kDacRate, OnDacRate)
ORV_ON(orv::daq::kReset, OnReset)
ORV_KEPT(m_device, "Номер сигнального процессора", .since = 0x10000)
ORV_END_MEMBERS()

CDaqDevice::CDaqDevice(const orv::daq::Model& model, const orv::kit::Shape& shape)
    : COrvBasicOle(shape), m_model(model) {}

CDaqDevice::~CDaqDevice() = default;

void CDaqDevice::AboutBox() { orv::glue::showAboutBox(); }

int CDaqDevice::OnCreateBlock() {
    CreateServerControl(m_server, this);
    // This timer repeats until OnClose; each tick makes one request to the server in
    // OnTimerMessage.
    orv::win::SetTimer(handle(), kServerTimer, 100);
    return 0;
}

void CDaqDevice::OnClose(std::uint32_t saveOption) {
    // Both timers stop before the server window goes, so that no tick is started for a control
    // being torn down.
    orv::win::KillTimer(handle(), kSerialTimer);
    orv::win::KillTimer(handle(), kServerTimer);
    m_server.Disconnect();
    m_server.DestroyWindow();
    COrvBasicOle::OnClose(saveOption);
}

void CDaqDevice::ExchangeOwn(CPropExchange* px) {
    // Saving needs no access to the hardware, so the lists are read only when properties are
    // loaded.
    if (px->IsLoading()) RefreshDeviceLists();
}

// Each successful Open needs a Close on the same device number; m_device must not change between
// the two.
int CDaqDevice::Open() { return DqOpen(m_model.typeCode, m_device); }

void CDaqDevice::Close() { DqClose(m_model.typeCode, m_device); }

// Rebuilds the lists from the hardware. They are cleared before the device is opened, so a device
// that does not open leaves them empty, and the pin handlers take an empty list as the sign to
// send nothing back.
void CDaqDevice::RefreshDeviceLists() {
    auto& l = m_lists;
    l.adcRates.clear();
    l.dacRates.clear();
    l.gains.clear();
    l.gainIndex.clear();
    if (Open() != DQ_OK) return;
    const int type = m_model.typeCode;
    double v = 0;
    ReadList(&DqGetListFreqADC, type, m_device, l.adcRates);
    if (DqGetFreqADC(type, m_device, &v) == DQ_OK) l.adcIndex = LastIndexOf(l.adcRates, v, l.adcIndex);
    ReadList(&DqGetListFreqDAC, type, m_device, l.dacRates);
    if (DqGetFreqDAC(type, m_device, &v) == DQ_OK) l.dacIndex = LastIndexOf(l.dacRates, v, l.dacIndex);
    ReadList(&DqGetListAmpADC, type, m_device, l.gains);
    int count = 0;
    // The count sizes the gain table, so it is held to 0 to 1024: a reported 1500 becomes 1024 and
    // a negative number 0. If the query fails, the previous count stays.
    if (DqGetQuantityChannelADC(type, m_device, &count) == DQ_OK) m_channelCount = std::clamp(count, 0, 1024);
    l.gainIndex.assign(static_cast<std::size_t>(m_channelCount), 0);
    for (int ch = 0; ch < m_channelCount; ++ch)
        if (DqGetAmpADC(type, m_device, ch, &v) == DQ_OK)
            l.gainIndex[std::size_t(ch)] = LastIndexOf(l.gains, v, l.gainIndex[std::size_t(ch)]);
    // Runs while the device is still open, so it has to stay ahead of Close.
    ReadOpenDevice();
    Close();
}

// The channel count and the model's tolerance go along with the request, since m_lists knows
// neither. The project is marked modified whatever gain results.
void CDaqDevice::SetChannelGain(std::int32_t channum, double gain) {
    m_lists.SetGain(m_model.typeCode, m_device, channum, m_channelCount, gain, m_model.tolerance);
    SetModifiedFlag();
}

double CDaqDevice::GetAmplify(std::int32_t channum) { return m_lists.Gain(channum, m_channelCount); }

double CDaqDevice::GetFreqADC() { return m_lists.AdcRate(); }

double CDaqDevice::GetFreqDAC() { return m_lists.DacRate(); }

void CDaqDevice::SetFreqADC(double rate) {
    m_lists.SetAdcRate(m_model.typeCode, m_device, rate);
    SetModifiedFlag();
}

void CDaqDevice::SetFreqDAC(double rate) {
    m_lists.SetDacRate(m_model.typeCode, m_device, rate);
    SetModifiedFlag();
}

void CDaqDevice::OnChannel(float v) {
    // Channels count from 1 on this pin. With 32 channels, 0 and 33 are ignored and the current
    // channel stays selected.
    const std::int32_t channel = TruncToInt(v);
    if (channel < 1 || channel > m_channelCount) return;
    m_current = channel;
    if (!m_lists.gains.empty()) {
        Send(orv::daq::kGainSet, static_cast<float>(GetAmplify(m_current)));
        LookUpChannelName();
    }
}

// Applies to the channel last selected through OnChannel. The output carries the gain read back
// from the lists, not the requested one, so the user sees what was actually taken.
void CDaqDevice::OnGain(float v) {
    SetChannelGain(m_current, v);
    if (!m_lists.gains.empty()) Send(orv::daq::kGainSet, static_cast<float>(GetAmplify(m_current)));
}

void CDaqDevice::OnAdcRate(float v) {
    SetFreqADC(v);
    if (!m_lists.adcRates.empty()) Send(orv::daq::kAdcRateSet, static_cast<float>(GetFreqADC()));
}

void CDaqDevice::OnDacRate(float v) {
    SetFreqDAC(v);
    if (!m_lists.dacRates.empty()) Send(orv::daq::kDacRateSet, static_cast<float>(GetFreqDAC()));
}

void CDaqDevice::OnReset(std::int32_t) {
    RefreshDeviceLists();
    // The serial number is not read here but on the timer tick 100 ms later, the same path a
    // change of run mode uses.
    orv::win::SetTimer(handle(), kSerialTimer, 100);
}

void CDaqDevice::LookUpChannelName() {
    // Without a matching channel in the server's list nothing is sent, and the output keeps its
    // last text.
    if (auto name = orv::daq::NthDeviceChannel(m_server, m_model.typeCode, m_device, m_current))
        SendAs(orv::daq::kChannelName, 0, *name + ";", 0, VALUE_TEXT2);
}

CDaqDevice::LRESULT CDaqDevice::OnRunModeChanged(WPARAM run, LPARAM lParam) {
    const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
    // A start always schedules the serial reading; a stop does so only for models without
    // serialOnRunOnly. The base class goes first, so the run state is already handled when the
    // timer is set.
    if (run || !m_model.serialOnRunOnly) orv::win::SetTimer(handle(), kSerialTimer, 100);
    return r;
}

void CDaqDevice::ReadSerial() {
    if (Open() != DQ_OK) return;
    int serial = 0;
    // Only a positive number read during a run is sent. The Running test is made here because the
    // project may have stopped since the timer was set.
    if (DqGetSerialNumberDSP(m_model.typeCode, m_device, &serial) == DQ_OK && Running() && serial > 0)
        Send(orv::daq::kSerial, static_cast<float>(serial));
    Close();
}

CDaqDevice::LRESULT CDaqDevice::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id == kSerialTimer) {
        // Killing the timer on its first tick makes it a single shot; otherwise the device would
        // be opened again every 100 ms.
        orv::win::KillTimer(handle(), kSerialTimer);
        ReadSerial();
    } else if (id == kServerTimer && m_server.GetSafeHwnd()) {
        m_server.NumFileUsed(0);
    }
    // Both timers are passed on to the base class as well, after their own work is done.
    return COrvBasicOle::OnTimer(id, lParam);
}

std::vector<std::string> CDaqDevice::ScanPageDevices() {
    // The sheet lists the model's first ten numbers, up to the first that does not open.
    std::vector<std::string> devices;
    // Numbers 0 to 9 are tried. Because the list ends at the first gap, a position in it equals
    // the device number, which chooseDevice below relies on.
    orv::daq::ForEachDevice({.types = {m_model.typeCode}, .lastNumber = 9, .denseUntil = 10}, [&](int type, int number) {
        devices.push_back(orv::daq::DeviceName(type, number, " №"));
        return false;
    });
    return devices;
}

CDaqDevice::LRESULT CDaqDevice::OnEditSettings(WPARAM, LPARAM) {
    // Takes a fresh copy of the lists and indexes at each call, so the sheet never holds
    // references into m_lists, which a refresh clears.
    auto content = [this] {
        orv::daq::SheetContent c;
        c.devices = ScanPageDevices();
        c.device = m_device;
        c.adcRates = m_lists.adcRates;
        c.adcIndex = m_lists.adcIndex;
        c.dacRates = m_lists.dacRates;
        c.dacIndex = m_lists.dacIndex;
        c.channelCount = m_channelCount;
        c.gains = m_lists.gains;
        c.gainIndex.assign(m_lists.gainIndex.begin(), m_lists.gainIndex.end());
        return c;
    };
    orv::daq::SheetHandlers handlers;
    handlers.open = [this, content] {
        // The refresh comes first so that the sheet opens with the device's present settings, not
        // those of the last reading.
        RefreshDeviceLists();
        return content();
    };
    handlers.chooseDevice = [this, content](int position) {
        // The number must be stored before the refresh, because Open uses m_device; the content
        // returned then describes the newly chosen device.
        m_device = position;
        SetModifiedFlag();
        RefreshDeviceLists();
        return content();
    };
    // Models without a sheet name of their own show their plain name in the title.
    const std::string model(m_model.sheetName.empty() ? m_model.name : m_model.sheetName);
    orv::daq::ShowSettingsSheet(widget(), model + " - настройка параметров", handlers);
    return 1;
}
