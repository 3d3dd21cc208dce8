#include "components/daq/common/device.h"

#include <algorithm>
#include <cmath>

#include "components/daq/common/lists.h"
#include "components/daq/common/server.h"
#include "components/daq/common/sheet.h"
#include "framework/glue/module.h"
#include "platform/daqlib/daqlib.h"
#include "platform/text/cp1251.h"

using namespace orv::proto;

using orv::daq::At;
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
    orv::win::SetTimer(handle(), kServerTimer, 100);
    return 0;
}

void CDaqDevice::OnClose(std::uint32_t saveOption) {
    orv::win::KillTimer(handle(), kSerialTimer);
    orv::win::KillTimer(handle(), kServerTimer);
    m_server.Disconnect();
    m_server.DestroyWindow();
    COrvBasicOle::OnClose(saveOption);
}

void CDaqDevice::ExchangeOwn(CPropExchange* px) {
    if (px->IsLoading()) RefreshDeviceLists();
}

int CDaqDevice::Open() { return DqOpen(m_model.typeCode, m_device); }

void CDaqDevice::Close() { DqClose(m_model.typeCode, m_device); }

void CDaqDevice::RefreshDeviceLists() {
    m_adcRates.clear();
    m_dacRates.clear();
    m_gains.clear();
    m_gainIndex.clear();
    if (Open() != DQ_OK) return;
    const int type = m_model.typeCode;
    double v = 0;
    ReadList(&DqGetListFreqADC, type, m_device, m_adcRates);
    if (DqGetFreqADC(type, m_device, &v) == DQ_OK) m_adcIndex = LastIndexOf(m_adcRates, v, m_adcIndex);
    ReadList(&DqGetListFreqDAC, type, m_device, m_dacRates);
    if (DqGetFreqDAC(type, m_device, &v) == DQ_OK) m_dacIndex = LastIndexOf(m_dacRates, v, m_dacIndex);
    ReadList(&DqGetListAmpADC, type, m_device, m_gains);
    int count = 0;
    if (DqGetQuantityChannelADC(type, m_device, &count) == DQ_OK) m_channelCount = std::clamp(count, 0, 1024);
    m_gainIndex.assign(static_cast<std::size_t>(m_channelCount), 0);
    for (int ch = 0; ch < m_channelCount; ++ch)
        if (DqGetAmpADC(type, m_device, ch, &v) == DQ_OK)
            m_gainIndex[std::size_t(ch)] = LastIndexOf(m_gains, v, m_gainIndex[std::size_t(ch)]);
    ReadOpenDevice();
    Close();
}

void CDaqDevice::MatchGain(int channel, double set) {
    if (!(set > 0) || static_cast<std::size_t>(channel) >= m_gainIndex.size()) return;
    for (std::size_t i = 0; i < m_gains.size(); ++i)
        if (std::fabs(m_gains[i] - set) < m_model.tolerance * m_gains[i])
            m_gainIndex[std::size_t(channel)] = static_cast<std::int32_t>(i);
}

void CDaqDevice::SetChannelGain(std::int32_t channum, double gain) {
    if (channum >= 1 && channum <= m_channelCount && Open() == DQ_OK) {
        const int channel = channum - 1;
        double set = 0;
        DqSetAmpADC(m_model.typeCode, m_device, channel, gain, &set);
        MatchGain(channel, set);
        // A gain of the list is asked again until the device comes near it, a bounded number of times.
        const bool listed = std::find(m_gains.begin(), m_gains.end(), gain) != m_gains.end();
        for (int tries = 1; listed && tries < kMaxGainTries && std::fabs(set - gain) > m_model.tolerance * gain; ++tries) {
            set = 0;
            DqSetAmpADC(m_model.typeCode, m_device, channel, gain, &set);
            MatchGain(channel, set);
        }
        Close();
    }
    SetModifiedFlag();
}

double CDaqDevice::GetAmplify(std::int32_t channum) {
    if (channum < 1 || channum > m_channelCount || static_cast<std::size_t>(channum) > m_gainIndex.size()) return 0;
    return At(m_gains, m_gainIndex[std::size_t(channum - 1)]);
}

double CDaqDevice::GetFreqADC() { return At(m_adcRates, m_adcIndex); }

double CDaqDevice::GetFreqDAC() { return At(m_dacRates, m_dacIndex); }

void CDaqDevice::SetFreqADC(double rate) {
    if (Open() == DQ_OK) {
        double set = 0;
        if (DqSetFreqADC(m_model.typeCode, m_device, rate, &set) == DQ_OK)
            m_adcIndex = LastIndexOf(m_adcRates, set, m_adcIndex);
        Close();
    }
    SetModifiedFlag();
}

void CDaqDevice::SetFreqDAC(double rate) {
    if (Open() == DQ_OK) {
        double set = 0;
        if (DqSetFreqDAC(m_model.typeCode, m_device, rate, &set) == DQ_OK)
            m_dacIndex = LastIndexOf(m_dacRates, set, m_dacIndex);
        Close();
    }
    SetModifiedFlag();
}

void CDaqDevice::OnChannel(float v) {
    const std::int32_t channel = TruncToInt(v);
    if (channel < 1 || channel > m_channelCount) return;
    m_current = channel;
    if (!m_gains.empty()) {
        Send(orv::daq::kGainSet, static_cast<float>(GetAmplify(m_current)));
        LookUpChannelName();
    }
}

void CDaqDevice::OnGain(float v) {
    SetChannelGain(m_current, v);
    if (!m_gains.empty()) Send(orv::daq::kGainSet, static_cast<float>(GetAmplify(m_current)));
}

void CDaqDevice::OnAdcRate(float v) {
    SetFreqADC(v);
    if (!m_adcRates.empty()) Send(orv::daq::kAdcRateSet, static_cast<float>(GetFreqADC()));
}

void CDaqDevice::OnDacRate(float v) {
    SetFreqDAC(v);
    if (!m_dacRates.empty()) Send(orv::daq::kDacRateSet, static_cast<float>(GetFreqDAC()));
}

void CDaqDevice::OnReset(std::int32_t) {
    RefreshDeviceLists();
    orv::win::SetTimer(handle(), kSerialTimer, 100);
}

void CDaqDevice::LookUpChannelName() {
    if (auto name = orv::daq::NthDeviceChannel(m_server, m_model.typeCode, m_device, m_current))
        SendAs(orv::daq::kChannelName, 0, *name + ";", 0, VALUE_TEXT2);
}

CDaqDevice::LRESULT CDaqDevice::OnRunModeChanged(WPARAM run, LPARAM lParam) {
    const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
    if (run || !m_model.serialOnRunOnly) orv::win::SetTimer(handle(), kSerialTimer, 100);
    return r;
}

void CDaqDevice::ReadSerial() {
    if (Open() != DQ_OK) return;
    int serial = 0;
    if (DqGetSerialNumberDSP(m_model.typeCode, m_device, &serial) == DQ_OK && Running() && serial > 0)
        Send(orv::daq::kSerial, static_cast<float>(serial));
    Close();
}

CDaqDevice::LRESULT CDaqDevice::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id == kSerialTimer) {
        orv::win::KillTimer(handle(), kSerialTimer);
        ReadSerial();
    } else if (id == kServerTimer && m_server.GetSafeHwnd()) {
        m_server.NumFileUsed(0);
    }
    return COrvBasicOle::OnTimer(id, lParam);
}

std::vector<std::string> CDaqDevice::ScanPageDevices() {
    std::vector<std::string> devices;
    for (int number = 0; number < 10; ++number) {
        if (DqOpen(m_model.typeCode, number) != DQ_OK) break;
        char name[16] = {};
        int serial = 0;
        DqGetNameDevice(m_model.typeCode, number, name, sizeof name);
        DqGetSerialNumberDSP(m_model.typeCode, number, &serial);
        devices.push_back(orv::ansi::FromAnsi(name) + " №" + std::to_string(serial));
        DqClose(m_model.typeCode, number);
    }
    return devices;
}

CDaqDevice::LRESULT CDaqDevice::OnEditSettings(WPARAM, LPARAM) {
    auto content = [this] {
        orv::daq::SheetContent c;
        c.devices = ScanPageDevices();
        c.device = m_device;
        c.adcRates = m_adcRates;
        c.adcIndex = m_adcIndex;
        c.dacRates = m_dacRates;
        c.dacIndex = m_dacIndex;
        c.channelCount = m_channelCount;
        c.gains = m_gains;
        c.gainIndex.assign(m_gainIndex.begin(), m_gainIndex.end());
        return c;
    };
    orv::daq::SheetHandlers handlers;
    handlers.open = [this, content] {
        RefreshDeviceLists();
        return content();
    };
    handlers.chooseDevice = [this, content](int position) {
        m_device = position;
        SetModifiedFlag();
        RefreshDeviceLists();
        return content();
    };
    const std::string model(m_model.sheetName.empty() ? m_model.name : m_model.sheetName);
    orv::daq::ShowSettingsSheet(widget(), model + " - настройка параметров", handlers);
    return 1;
}
