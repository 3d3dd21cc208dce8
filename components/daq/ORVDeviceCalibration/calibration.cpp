// Device calibration: corrects the calibration of one ADC or DAC channel of
// a DAQ device from two RMS readings, the reference voltmeter's and the
// channel's own (ADC) or the generator's setting (DAC), and on command keeps
// the calibration in the device or restores the factory one.
//
// Only the design-page instance acts; its operator-page twin gets the same
// values and leaves the device alone. An action runs on a pulse: the moment
// its pin goes from 0 to a value that is not 0. A calibration uses its
// readings once, so a second pulse without new readings does not correct
// the channel again.
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "components/daq/common/devicelist.h"
#include "framework/glue/module.h"
#include "framework/menuplace.h"
#include "framework/orvbasicole.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {

constexpr float kY = 1.0f / 13;

// Twelve inputs down the left side, in thirteenths of the height: the ADC's
// channel, readings and pulse, the DAC's, then the save and reset pulses.
constexpr orv::kit::In<float> kAdcChannel{
    {.id = 1, .name = "Канал АЦП", .comment = "Порядковый номер канала АЦП", .y = 1 * kY, .multiLink = true}};
constexpr orv::kit::In<float> kAdcReference{
    {.id = 2, .name = "СКЗ вольт.", .comment = "CКЗ, измеренное образцовым вольтметром для канала АЦП, мВ", .y = 2 * kY,
     .multiLink = true}};
constexpr orv::kit::In<float> kAdcMeasured{
    {.id = 3, .name = "СКЗ кан.", .comment = "СКЗ калибруемого канала АЦП, мВ", .y = 3 * kY, .multiLink = true}};
constexpr orv::kit::In<float> kAdcOffset{{.id = 4, .name = "Смещ. кан.",
                                          .comment = "Смещение постоянной составляющей канала АЦП, мВ", .y = 4 * kY,
                                          .multiLink = true}};
constexpr orv::kit::In<float> kAdcApply{{.id = 5, .name = "Установка",
                                         .comment = "Установка откалиброванного значения для канала АЦП", .y = 5 * kY,
                                         .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::In<float> kDacChannel{
    {.id = 6, .name = "Канал ЦАП", .comment = "Порядковый номер канала ЦАП", .y = 6 * kY, .multiLink = true}};
constexpr orv::kit::In<float> kDacReference{
    {.id = 7, .name = "СКЗ вольт.", .comment = "СКЗ, измеренное образцовым вольтметром для канала ЦАП, мВ", .y = 7 * kY,
     .multiLink = true}};
constexpr orv::kit::In<float> kDacMeasured{
    {.id = 8, .name = "СКЗ кан.", .comment = "СКЗ, выставленное на генераторе, мВ", .y = 8 * kY, .multiLink = true}};
constexpr orv::kit::In<float> kDacOffset{{.id = 9, .name = "Смещ. кан.",
                                          .comment = "Смещение постоянной составляющей канала ЦАП, мВ", .y = 9 * kY,
                                          .multiLink = true}};
constexpr orv::kit::In<float> kDacApply{{.id = 10, .name = "Установка",
                                         .comment = "Установка откалиброванного значения для канала ЦАП", .y = 10 * kY,
                                         .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::In<float> kSave{{.id = 11, .name = "Сохранение", .comment = "Сохранение калибровки", .y = 11 * kY,
                                     .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::In<float> kFactory{{.id = 12, .name = "Сброс", .comment = "Сброс откалиброванных значений",
                                        .y = 12 * kY, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kAdcChannel,   &kAdcReference, &kAdcMeasured, &kAdcOffset,
                                                &kAdcApply,     &kDacChannel,   &kDacReference, &kDacMeasured,
                                                &kDacOffset,    &kDacApply,     &kSave,         &kFactory};

constexpr orv::kit::Shape kShape{.displayName = "Калибровка устройств",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 212,
                                 .version = 0x10000,
                                 .serverClient = true,
                                 .layout = kPins};

// The devices that calibrate: type codes 14 to 19, numbers 0 to 130 (below 67
// one after another up to the first that does not open).
const orv::daq::DeviceRange kCalibrating{orv::daq::TypeCodes(14, 19), 130, 67};
constexpr orv::win::UINT kCommand = 0x0111;  // WM_COMMAND
constexpr int kFirstItem = 1000, kLastItem = 1100;

// One device found by the scan.
struct DeviceS {
    int type = 0;
    int number = 0;
    std::string name;
    int revision = 0;
    int adcEnabled = 0, adcChannels = 0, adcBits = 0;
    int dacEnabled = 0, dacChannels = 0, dacBits = 0;
    bool hasAdc = false, hasDac = false;
    bool adcOffset = false, dacOffset = false;
    bool adcGainRule = false, dacAttenRule = false;
};

DeviceS ReadDevice(int type, int number) {
    DeviceS d;
    d.type = type;
    d.number = number;
    d.name = orv::daq::DeviceName(type, number, " №");
    DqGetRevisionDSP(type, number, &d.revision);
    DqGetEnableADC(type, number, &d.adcEnabled);
    if (d.adcEnabled) {
        DqGetQuantityChannelADC(type, number, &d.adcChannels);
        DqGetBitsADC(type, number, &d.adcBits);
    }
    DqGetEnableDAC(type, number, &d.dacEnabled);
    if (d.dacEnabled) {
        DqGetQuantityChannelDAC(type, number, &d.dacChannels);
        DqGetBitsDAC(type, number, &d.dacBits);
    }
    d.hasAdc = d.adcEnabled != 0;
    d.hasDac = d.dacEnabled != 0;
    d.adcOffset = d.hasAdc && (type == 15 || type == 19);
    d.dacOffset = d.hasDac && type == 15;
    d.adcGainRule = d.hasAdc && type == 15;
    d.dacAttenRule = d.hasDac && type == 15 && d.revision < 3;
    return d;
}

// What one converter's calibration is made from.
struct Readings {
    int channel = 1;        // counted from 1
    float reference = 1000;  // mV, the reference voltmeter
    float measured = 1000;   // mV, the channel itself (ADC) or the generator's setting (DAC)
    float offset = 0;        // mV, the offset correction
    bool fresh = true;       // not yet used by a calibration
};

}  // namespace

class CORVDeviceCalibrationCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVDeviceCalibrationCtrl() : COrvBasicOle(kShape) {}

    std::int32_t GetDevice() { return m_current; }
    void SetDevice(std::int32_t index) {
        m_held.Choose(index);
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // A load lists the devices again; which of them the component works on
    // follows in OnSettingsApplied.
    void ExchangeOwn(CPropExchange* px) override {
        if (px->IsLoading()) m_held.Load(orv::daq::ProbeDevices(kCalibrating, ReadDevice));
    }
    void OnSettingsApplied() override { Pick(); }
    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
        std::fill(std::begin(m_high), std::end(m_high), false);
        return r;
    }

private:
    const DeviceS* Current() const { return m_held.Current(); }
    void ListDevices() { m_devices = orv::daq::ProbeDevices(kCalibrating, ReadDevice); }
    void Pick();
    void Scan() {
        ListDevices();
        Pick();
    }
    void HoldChannels() {
        if (const DeviceS* d = Current()) {
            m_adc.channel = std::clamp(m_adc.channel, 1, std::max(1, d->adcChannels));
            m_dac.channel = std::clamp(m_dac.channel, 1, std::max(1, d->dacChannels));
        }
    }
    void Calibrate(bool adc);

    // ---- the inputs ----
    void SetChannel(Readings& r, float v, int count) {
        r.channel = TruncToInt(v);
        if (Current()) r.channel = std::max(1, std::min(r.channel, count));
    }
    void OnAdcChannel(float v) { SetChannel(m_adc, v, Current() ? Current()->adcChannels : 0); }
    void OnDacChannel(float v) { SetChannel(m_dac, v, Current() ? Current()->dacChannels : 0); }
    static void Take(Readings& r, float& field, float v) {
        field = v;
        r.fresh = true;
    }
    void OnAdcReference(float v) { Take(m_adc, m_adc.reference, v); }
    void OnAdcMeasured(float v) { Take(m_adc, m_adc.measured, v); }
    void OnAdcOffset(float v) { Take(m_adc, m_adc.offset, v); }
    void OnDacReference(float v) { Take(m_dac, m_dac.reference, v); }
    void OnDacMeasured(float v) { Take(m_dac, m_dac.measured, v); }
    void OnDacOffset(float v) { Take(m_dac, m_dac.offset, v); }
    enum Pulse { kAdcPulse, kDacPulse, kSavePulse, kFactoryPulse };
    // An action runs when its pin goes from 0 to a value that is not 0.
    void OnPulse(Pulse p, float v) {
        const bool wasHigh = m_high[p];
        m_high[p] = v != 0;
        if (m_high[p] && !wasHigh) Act(p);
    }
    void OnAdcApply(float v) { OnPulse(kAdcPulse, v); }
    void OnDacApply(float v) { OnPulse(kDacPulse, v); }
    void OnSave(float v) { OnPulse(kSavePulse, v); }
    void OnFactory(float v) { OnPulse(kFactoryPulse, v); }
    void Act(Pulse p);

    LRESULT OnDevicesChanged(WPARAM, LPARAM) {
        Scan();
        return 0;
    }
    LRESULT OnEditSettings(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
        if (id >= kFirstItem && id <= kLastItem && id - kFirstItem < static_cast<int>(m_devices.size())) {
            m_held.Choose(id - kFirstItem);
            HoldChannels();
            SetModifiedFlag();
        }
        return 0;
    }

    std::vector<DeviceS> m_devices;
    // The place of the device worked on, and the type and number of the one
    // the user chose (-1: none chosen), kept with the project.
    std::int32_t m_current = 0;
    std::int32_t m_type = -1;
    std::int32_t m_number = -1;
    orv::daq::HeldDevice<DeviceS> m_held{m_devices, m_current, m_type, m_number};
    Readings m_adc, m_dac;
    bool m_high[4] = {};  // the pulse pins hold a value that is not 0
    std::unique_ptr<QMenu> m_menu;
};

ORV_BEGIN_MESSAGE_MAP(CORVDeviceCalibrationCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_DEVICES_ADDED, &CORVDeviceCalibrationCtrl::OnDevicesChanged)
ORV_ON_MESSAGE(WM_ORV_DEVICES_REMOVED, &CORVDeviceCalibrationCtrl::OnDevicesChanged)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVDeviceCalibrationCtrl::OnEditSettings)
ORV_ON_MESSAGE(kCommand, &CORVDeviceCalibrationCtrl::OnCommand)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVDeviceCalibrationCtrl, COrvBasicOle)
ORV_DISP_PROPERTY_EX(1, "Device", GetDevice, SetDevice)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_ON(kAdcChannel, OnAdcChannel)
ORV_ON(kAdcReference, OnAdcReference)
ORV_ON(kAdcMeasured, OnAdcMeasured)
ORV_ON(kAdcOffset, OnAdcOffset)
ORV_ON(kAdcApply, OnAdcApply)
ORV_ON(kDacChannel, OnDacChannel)
ORV_ON(kDacReference, OnDacReference)
ORV_ON(kDacMeasured, OnDacMeasured)
ORV_ON(kDacOffset, OnDacOffset)
ORV_ON(kDacApply, OnDacApply)
ORV_ON(kSave, OnSave)
ORV_ON(kFactory, OnFactory)
ORV_KEPT(m_current, "Порядковый номер устройства", .since = 0x10000)
ORV_KEPT(m_type, "Тип устройства", .since = 0x10000)
ORV_KEPT(m_number, "Номер устройства", .since = 0x10000)
ORV_END_MEMBERS()

// The device the user chose wherever the list has it now; else the one
// worked on; else the same place.
void CORVDeviceCalibrationCtrl::Pick() {
    // With no device found the place stays for the next probe.
    if (m_devices.empty()) return;
    m_held.Pick();
    HoldChannels();
}

void CORVDeviceCalibrationCtrl::Act(Pulse p) {
    const DeviceS* d = Current();
    if (m_viewMode != VIEW_DESIGN || !d) return;
    switch (p) {
    case kAdcPulse:
        if (d->hasAdc) Calibrate(true);
        break;
    case kDacPulse:
        if (d->hasDac) Calibrate(false);
        break;
    case kSavePulse:
        if (DqOpen(d->type, d->number) == DQ_OK) {
            DqSaveCalibrData(d->type, d->number);
            DqClose(d->type, d->number);
        }
        break;
    case kFactoryPulse:
        if (DqOpen(d->type, d->number) == DQ_OK) {
            DqSetDefaultCalibrData(d->type, d->number);
            DqClose(d->type, d->number);
        }
        break;
    }
}

// k' = k * reference / measured (the other way round for a device whose
// gain or attenuation rule applies and whose channel does not run at 1),
// b' = b + correction / 1000 where the device keeps an offset.
void CORVDeviceCalibrationCtrl::Calibrate(bool adc) {
    const DeviceS& d = *Current();
    Readings& r = adc ? m_adc : m_dac;
    // A reading that is 0 or no number never reaches the device.
    const bool readable = std::isfinite(r.reference) && std::isfinite(r.measured) && std::isfinite(r.offset);
    if (!r.fresh || !readable || r.reference == 0 || r.measured == 0) return;
    const int channel = r.channel - 1;
    if (DqOpen(d.type, d.number) != DQ_OK) return;
    double scale = 0, k = 0, b = 0;
    bool read;
    if (adc) {
        read = DqGetAmpADC(d.type, d.number, channel, &scale) == DQ_OK &&
               DqGetCalibrDataADC(d.type, d.number, channel, &k, &b) == DQ_OK;
    } else {
        // A DAC without an attenuator does not attenuate: its calibration does not hang on the answer.
        if (DqGetAttenDAC(d.type, d.number, channel, &scale) != DQ_OK) scale = 1.0;
        read = DqGetCalibrDataDAC(d.type, d.number, channel, &k, &b) == DQ_OK;
    }
    if (read) {
        const bool inverse = scale != 1.0 && (adc ? d.adcGainRule : d.dacAttenRule);
        const long double reference = r.reference, measured = r.measured;
        const long double ratio = inverse ? measured / reference : reference / measured;
        const double k2 = static_cast<double>(static_cast<long double>(k) * ratio);
        const bool keepsOffset = adc ? d.adcOffset : d.dacOffset;
        const double b2 = keepsOffset ? (b * 1000.0 + static_cast<double>(r.offset)) / 1000.0 : b;
        if (std::isfinite(k2) && std::isfinite(b2)) {
            const int rc = adc ? DqSetCalibrDataADC(d.type, d.number, channel, k2, b2)
                               : DqSetCalibrDataDAC(d.type, d.number, channel, k2, b2);
            if (rc == DQ_OK) r.fresh = false;
        }
    }
    DqClose(d.type, d.number);
}

CORVDeviceCalibrationCtrl::LRESULT CORVDeviceCalibrationCtrl::OnEditSettings(WPARAM, LPARAM) {
    if (m_devices.empty()) return 0;
    if (!m_menu) m_menu = std::make_unique<QMenu>();
    m_menu->clear();
    const orv::win::HWND self = handle();
    for (std::size_t i = 0; i < m_devices.size() && kFirstItem + int(i) <= kLastItem; ++i) {
        QAction* item = m_menu->addAction(QString::fromStdString(m_devices[i].name));
        item->setCheckable(true);
        item->setChecked(static_cast<std::int32_t>(i) == m_current);
        const int id = kFirstItem + static_cast<int>(i);
        QObject::connect(item, &QAction::triggered, m_menu.get(),
                         [self, id] { orv::win::PostMessage(self, kCommand, static_cast<WPARAM>(id), 0); });
    }
    std::int32_t vertical = 0, horizontal = 0;
    fire(EV_GetViewScrollPosition, &vertical, &horizontal);
    m_menu->popup(DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical));
    return 0;
}

ORV_COMPONENT_CLASS(CORVDeviceCalibrationCtrl)
