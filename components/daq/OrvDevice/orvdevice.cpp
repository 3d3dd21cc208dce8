// The generic DAQ device: every device model at once. It scans all device
// types and numbers through the driver library, keeps a record of each
// device found and works on the one the user chose: the ADC channel, its
// gain and the sampling rates as the family does, the attenuation of a DAC
// channel, the ICP supply of an ADC channel through the data server, the
// channel count and the device's name, and the data-server channel of an ADC
// input with the disabled inputs skipped.
//
// The chosen device is kept by its type and number as well as by its place
// in the list, so a project finds its device again when the scan order has
// changed; the place is the fallback when that device is gone.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/daq/common/devicelist.h"
#include "components/daq/common/lists.h"
#include "components/daq/common/server.h"
#include "components/daq/common/sheet.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;
using orv::daq::kMaxListEntries;
using orv::daq::LastIndexOf;
using orv::daq::ReadList;

namespace {

// The inputs in ninths of the height down the left side, the outputs in
// eighths down the right, each in an order of its own.
constexpr orv::kit::In<float> kAdcChannelIn{
    {.id = 1, .name = "Канал АЦП", .comment = "Установка текущего канала АЦП", .y = 1.0f / 9}};
constexpr orv::kit::In<float> kGainIn{{.id = 2, .name = "КУ", .comment = "Утановка усиления канала", .y = 2.0f / 9}};
constexpr orv::kit::In<float> kAdcRateIn{
    {.id = 3, .name = "Ч.д. АЦП", .comment = "Утановка частоты дискретизации АЦП", .y = 3.0f / 9}};
constexpr orv::kit::In<float> kDacRateIn{
    {.id = 4, .name = "Ч.д. ЦАП", .comment = "Утановка частоты дискретизации ЦАП", .y = 7.0f / 9}};
constexpr orv::kit::In<std::int32_t> kLoad{
    {.id = 5, .name = "Загрузка", .comment = "Обновление параметров устройства", .y = 8.0f / 9, .multiLink = true}};
constexpr orv::kit::Out<std::string> kName{
    {.id = 6, .name = "Название", .comment = "Название устройства", .y = 1.0f / 8, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kGainOut{{.id = 7, .name = "КУ", .comment = "Коэффициент усиления по текущему каналу АЦП",
                                         .y = 3.0f / 8, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kAdcRateOut{{.id = 8, .name = "Ч.д. АЦП", .comment = "Текущая частота дискретизации АЦП",
                                            .y = 4.0f / 8, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kDacRateOut{{.id = 9, .name = "Ч.д. ЦАП", .comment = "Текущая частота дискретизации ЦАП",
                                            .y = 6.0f / 8, .multiLink = true, .hostMark = true}};
// The data-server channel of the current ADC input, "name;" as a polysignal text.
constexpr orv::kit::Out<std::string> kChannelName{{.id = 10, .name = "Канал", .comment = "Выбранный канал", .y = 7.0f / 8,
                                                   .type = OUT_POLYSIGNAL, .value = VALUE_TEXT2, .multiLink = true,
                                                   .hostMark = true}};
constexpr orv::kit::In<float> kDacChannelIn{
    {.id = 11, .name = "Канал ЦАП", .comment = "Установка текущего канала ЦАП", .y = 5.0f / 9}};
constexpr orv::kit::In<float> kAttenIn{{.id = 12, .name = "Аттен.",
                                        .comment = "Установка коэффициента ослабления по текущему каналу ЦАП",
                                        .y = 6.0f / 9}};
constexpr orv::kit::Out<float> kAttenOut{{.id = 13, .name = "Аттен.",
                                          .comment = "Текущий коэффициент ослабления по текущему каналу ЦАП",
                                          .y = 5.0f / 8, .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<float> kIcp{{.id = 14, .name = "ICP", .comment = "Установка питания ICP по каналу", .y = 4.0f / 9,
                                    .type = IN_BOOL, .multiLink = true}};
constexpr orv::kit::Out<float> kChannelCount{{.id = 15, .name = "Каналы", .comment = "Количество каналов АЦП устройства",
                                              .y = 2.0f / 8, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kAdcChannelIn, &kGainIn,     &kAdcRateIn,   &kDacRateIn, &kLoad,
                                                &kName,         &kGainOut,    &kAdcRateOut,  &kDacRateOut, &kChannelName,
                                                &kDacChannelIn, &kAttenIn,    &kAttenOut,    &kIcp,       &kChannelCount};

constexpr orv::kit::Shape kShape{.displayName = "Устройство ORV",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 138,
                                 .version = 0x10000,
                                 .layout = kPins};

// How near a gain set must come to a list entry: the generic device takes a wider
// share than the models' own components.
constexpr double kTolerance = 0.2;
constexpr std::uintptr_t kInfoTimer = 1;
constexpr std::uintptr_t kServerTimer = 2;

// One device found by the scan.
struct DeviceS {
    int type = 0;
    int number = 0;
    std::string name;
    int adc = 0;
    int adcChannels = 0;
    int dac = 0;
    int dacChannels = 0;
    orv::daq::RatesAndGains lists;
    int softAtten = 0;
    std::vector<double> atten;  // per DAC channel
    int icp = 0;
};

// The device's record, read while it is open.
DeviceS ReadDevice(int type, int number) {
    DeviceS d;
    d.type = type;
    d.number = number;
    d.name = orv::daq::DeviceName(type, number, " №");
    auto& l = d.lists;
    double v = 0;
    DqGetEnableADC(type, number, &d.adc);
    if (d.adc) {
        ReadList(&DqGetListFreqADC, type, number, l.adcRates);
        if (!l.adcRates.empty() && DqGetFreqADC(type, number, &v) == DQ_OK)
            l.adcIndex = LastIndexOf(l.adcRates, v, l.adcIndex);
        ReadList(&DqGetListAmpADC, type, number, l.gains);
        int count = 0;
        if (DqGetQuantityChannelADC(type, number, &count) == DQ_OK) d.adcChannels = std::clamp(count, 0, kMaxListEntries);
        l.gainIndex.assign(std::size_t(d.adcChannels), 0);
        for (int ch = 0; ch < d.adcChannels; ++ch)
            if (DqGetAmpADC(type, number, ch, &v) == DQ_OK)
                l.gainIndex[std::size_t(ch)] = LastIndexOf(l.gains, v, l.gainIndex[std::size_t(ch)]);
    }
    DqGetEnableDAC(type, number, &d.dac);
    if (d.dac) {
        ReadList(&DqGetListFreqDAC, type, number, l.dacRates);
        if (!l.dacRates.empty() && DqGetFreqDAC(type, number, &v) == DQ_OK)
            l.dacIndex = LastIndexOf(l.dacRates, v, l.dacIndex);
        int count = 0;
        if (DqGetQuantityChannelDAC(type, number, &count) == DQ_OK) d.dacChannels = std::clamp(count, 0, kMaxListEntries);
        d.atten.assign(std::size_t(d.dacChannels), 0.0);
        DqFindSoftAtten(type, number, &d.softAtten);
        if (d.softAtten)
            for (int ch = 0; ch < d.dacChannels; ++ch)
                if (DqGetAttenDAC(type, number, ch, &v) == DQ_OK) d.atten[std::size_t(ch)] = v;
    }
    DqFindHCPADC(type, number, &d.icp);
    return d;
}

}  // namespace

class COrvDeviceCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvDeviceCtrl() : COrvBasicOle(kShape) {}

    // ---- members --------------------------------------------------------------------
    double GetAmplify(std::int32_t channum) {
        const DeviceS* d = Chosen();
        return d ? d->lists.Gain(channum, d->adcChannels) : 0;
    }
    void SetChannelGain(std::int32_t channum, double gain);
    double GetFreqADC() {
        const DeviceS* d = Chosen();
        return d ? d->lists.AdcRate() : 0;
    }
    void SetFreqADC(double rate);
    double GetFreqDAC() {
        const DeviceS* d = Chosen();
        return d ? d->lists.DacRate() : 0;
    }
    void SetFreqDAC(double rate);
    std::int32_t GetDevice() { return m_chosen; }
    void SetDevice(std::int32_t position) {
        Choose(position);
        SetModifiedFlag();
    }
    double GetAtten(std::int32_t channum) {
        const DeviceS* d = Chosen();
        if (!d || channum < 1 || channum > d->dacChannels) return 0;
        return d->atten[std::size_t(channum - 1)];
    }
    void SetAtten(std::int32_t channum, double value);
    void AboutBox() { orv::glue::showAboutBox(); }

    // Every device of every type, then the chosen one found again.
    void ScanDevices() {
        ListDevices();
        Pick();
    }

    int OnCreateBlock() override {
        CreateServerControl(m_server, this);
        orv::win::SetTimer(handle(), kServerTimer, 100);
        return 0;
    }
    // A load lists the devices again; which of them the component works on
    // follows in OnSettingsApplied.
    void ExchangeOwn(CPropExchange* px) override {
        if (px->IsLoading()) m_held.Load(orv::daq::ProbeDevices(orv::daq::kEveryDevice, ReadDevice));
    }
    void OnSettingsApplied() override { Pick(); }
    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
        if (run) orv::win::SetTimer(handle(), kInfoTimer, 100);
        return r;
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        orv::win::KillTimer(handle(), kInfoTimer);
        orv::win::KillTimer(handle(), kServerTimer);
        m_server.Disconnect();
        m_server.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

private:
    DeviceS* Chosen() { return m_held.Current(); }
    void Choose(std::int32_t position) { m_held.Choose(position); }
    void ListDevices() { m_devices = orv::daq::ProbeDevices(orv::daq::kEveryDevice, ReadDevice); }
    void Pick() { m_held.Pick(); }

    // ---- the inputs: all but the load act on the chosen device ----
    void OnLoad(std::int32_t) {
        ScanDevices();
        orv::win::SetTimer(handle(), kInfoTimer, 100);
    }
    void OnAdcChannel(float v);
    void OnGain(float v);
    void OnAdcRate(float v);
    void OnDacRate(float v);
    void OnDacChannel(float v);
    void OnAtten(float v);
    void OnIcp(float v, const orv::kit::Arrival& a);
    void SendChannelName(DeviceS& d);
    void SendInfo();
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kInfoTimer) {
            orv::win::KillTimer(handle(), kInfoTimer);
            SendInfo();
        } else if (id == kServerTimer && m_server.GetSafeHwnd()) {
            m_server.NumFileUsed(0);
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }
    LRESULT OnEditSettings(WPARAM, LPARAM);

    std::vector<DeviceS> m_devices;
    CDSRV m_server;
    std::int32_t m_adcChannel = 1;
    std::int32_t m_dacChannel = 1;
    // The position of the device worked on, and the type and number of the
    // one the user chose (-1: none chosen, or a project of before they were
    // kept), kept with the project.
    std::int32_t m_chosen = 0;
    std::int32_t m_chosenType = -1;
    std::int32_t m_chosenNumber = -1;
    orv::daq::HeldDevice<DeviceS> m_held{m_devices, m_chosen, m_chosenType, m_chosenNumber};
};

namespace {

using AmplifyProperty = orv::daq::ChannelProperty<COrvDeviceCtrl, &COrvDeviceCtrl::GetAmplify,
                                                  &COrvDeviceCtrl::SetChannelGain>;
using AttenProperty = orv::daq::ChannelProperty<COrvDeviceCtrl, &COrvDeviceCtrl::GetAtten, &COrvDeviceCtrl::SetAtten>;
constexpr orv::com::DispatchEntry kAmplify = AmplifyProperty::entry(1, "Amplify");
constexpr orv::com::DispatchEntry kAtten = AttenProperty::entry(5, "Atten");

}  // namespace

ORV_BEGIN_MESSAGE_MAP(COrvDeviceCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvDeviceCtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvDeviceCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvDeviceCtrl, COrvBasicOle)
::orv::kit::Member{kAmplify},
ORV_DISP_PROPERTY_EX(2, "FreqADC", GetFreqADC, SetFreqADC)
ORV_DISP_PROPERTY_EX(3, "FreqDAC", GetFreqDAC, SetFreqDAC)
ORV_DISP_PROPERTY_EX(4, "Device", GetDevice, SetDevice)
::orv::kit::Member{kAtten},
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_ON(kAdcChannelIn, OnAdcChannel)
ORV_ON(kGainIn, OnGain)
ORV_ON(kAdcRateIn, OnAdcRate)
ORV_ON(kDacRateIn, OnDacRate)
ORV_ON(kLoad, OnLoad)
ORV_ON(kDacChannelIn, OnDacChannel)
ORV_ON(kAttenIn, OnAtten)
ORV_ON(kIcp, OnIcp)
ORV_KEPT(m_chosen, "Порядковый номер выбранного устройства", .since = 0x10000)
ORV_KEPT(m_chosenType, "Тип выбранного устройства", .since = 0x10000)
ORV_KEPT(m_chosenNumber, "Номер выбранного устройства", .since = 0x10000)
ORV_END_MEMBERS()

void COrvDeviceCtrl::SetChannelGain(std::int32_t channum, double gain) {
    if (DeviceS* d = Chosen()) d->lists.SetGain(d->type, d->number, channum, d->adcChannels, gain, kTolerance);
    SetModifiedFlag();
}

void COrvDeviceCtrl::SetFreqADC(double rate) {
    if (DeviceS* d = Chosen()) d->lists.SetAdcRate(d->type, d->number, rate);
    SetModifiedFlag();
}

void COrvDeviceCtrl::SetFreqDAC(double rate) {
    if (DeviceS* d = Chosen()) d->lists.SetDacRate(d->type, d->number, rate);
    SetModifiedFlag();
}

void COrvDeviceCtrl::SetAtten(std::int32_t channum, double value) {
    DeviceS* d = Chosen();
    if (d && channum >= 1 && channum <= d->dacChannels && DqOpen(d->type, d->number) == DQ_OK) {
        double set = 0;
        if (DqSetAttenDAC(d->type, d->number, channum - 1, value, &set) == DQ_OK) d->atten[std::size_t(channum - 1)] = set;
        DqClose(d->type, d->number);
    }
    SetModifiedFlag();
}

// The data-server channel of the current ADC input: the inputs that are
// switched off carry none, so the input's place among the enabled ones
// names it.
void COrvDeviceCtrl::SendChannelName(DeviceS& d) {
    if (DqOpen(d.type, d.number) != DQ_OK) return;
    const int channel = m_adcChannel - 1;
    int enabled = 0;
    if (DqGetInputADC(d.type, d.number, channel, &enabled) == DQ_OK) {
        if (enabled) {
            int place = 0;
            for (int ch = 0; ch <= channel; ++ch) {
                int on = 0;
                if (DqGetInputADC(d.type, d.number, ch, &on) == DQ_OK && on) ++place;
            }
            if (auto name = orv::daq::NthDeviceChannel(m_server, d.type, d.number, place))
                SendAs(kChannelName, 0, *name + ";", 0, VALUE_TEXT2);
        } else {
            SendAs(kChannelName, 0, "", 0, VALUE_TEXT2);
        }
    }
    DqClose(d.type, d.number);
}

void COrvDeviceCtrl::OnAdcChannel(float v) {
    DeviceS* d = Chosen();
    const std::int32_t channel = TruncToInt(v);
    if (!d || channel < 1 || channel > d->adcChannels) return;
    m_adcChannel = channel;
    if (d->lists.gains.empty()) return;
    Send(kGainOut, static_cast<float>(GetAmplify(m_adcChannel)));
    SendChannelName(*d);
}

void COrvDeviceCtrl::OnGain(float v) {
    const DeviceS* d = Chosen();
    if (!d) return;
    SetChannelGain(m_adcChannel, v);
    if (!d->lists.gains.empty()) Send(kGainOut, static_cast<float>(GetAmplify(m_adcChannel)));
}

void COrvDeviceCtrl::OnAdcRate(float v) {
    const DeviceS* d = Chosen();
    if (!d) return;
    SetFreqADC(v);
    if (!d->lists.adcRates.empty()) Send(kAdcRateOut, static_cast<float>(GetFreqADC()));
}

void COrvDeviceCtrl::OnDacRate(float v) {
    const DeviceS* d = Chosen();
    if (!d) return;
    SetFreqDAC(v);
    if (!d->lists.dacRates.empty()) Send(kDacRateOut, static_cast<float>(GetFreqDAC()));
}

void COrvDeviceCtrl::OnDacChannel(float v) {
    const DeviceS* d = Chosen();
    const std::int32_t channel = TruncToInt(v);
    if (!d || channel < 1 || channel > d->dacChannels) return;
    m_dacChannel = channel;
    if (d->softAtten) Send(kAttenOut, static_cast<float>(GetAtten(m_dacChannel)));
}

void COrvDeviceCtrl::OnAtten(float v) {
    const DeviceS* d = Chosen();
    if (!d) return;
    SetAtten(m_dacChannel, v);
    if (d->softAtten) Send(kAttenOut, static_cast<float>(GetAtten(m_dacChannel)));
}

// The supply is on for a value whose 32 bits are not all zero. The data
// server addresses a device by its place in its own list, which need not be
// the place the scan gave it.
void COrvDeviceCtrl::OnIcp(float, const orv::kit::Arrival& a) {
    const DeviceS* d = Chosen();
    if (!d || !d->icp) return;
    const int position = orv::daq::ServerDevicePosition(m_server, d->type, d->number);
    if (position >= 0) m_server.SetModeHCP(position, m_adcChannel - 1, a.value != 0 ? 2 : 0);
}

void COrvDeviceCtrl::SendInfo() {
    const DeviceS* d = Chosen();
    if (!d) return;
    Send(kName, d->name + sHelpString);
    Send(kAdcRateOut, static_cast<float>(GetFreqADC()));
    Send(kDacRateOut, static_cast<float>(GetFreqDAC()));
    Send(kChannelCount, static_cast<float>(d->adcChannels));
}

COrvDeviceCtrl::LRESULT COrvDeviceCtrl::OnEditSettings(WPARAM, LPARAM) {
    auto content = [this] {
        orv::daq::SheetContent c;
        for (const DeviceS& d : m_devices) c.devices.push_back(d.name);
        c.device = m_devices.empty() ? -1 : m_chosen;
        if (const DeviceS* d = Chosen()) {
            c.adcRates = d->lists.adcRates;
            c.adcIndex = d->lists.adcIndex;
            c.dacRates = d->lists.dacRates;
            c.dacIndex = d->lists.dacIndex;
            c.channelCount = d->adcChannels;
            c.gains = d->lists.gains;
            c.gainIndex.assign(d->lists.gainIndex.begin(), d->lists.gainIndex.end());
        }
        return c;
    };
    orv::daq::SheetHandlers handlers;
    handlers.open = [this, content] {
        ScanDevices();
        return content();
    };
    handlers.chooseDevice = [this, content](int position) {
        Choose(position);
        SetModifiedFlag();
        ScanDevices();
        return content();
    };
    orv::daq::ShowSettingsSheet(widget(), "Параметры устройства", handlers, "Устройство");
    return 1;
}

ORV_COMPONENT_CLASS(COrvDeviceCtrl)
