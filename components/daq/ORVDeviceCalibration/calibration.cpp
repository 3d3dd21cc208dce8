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

#include "framework/ansi.h"
#include "framework/glue/module.h"
#include "framework/menuplace.h"
#include "framework/orvbasicole.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {

constexpr float kY = 1.0f / 13;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Канал АЦП", .comment = "Порядковый номер канала АЦП", .x = 0, .y = 1 * kY,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 2, .name = "СКЗ вольт.", .comment = "CКЗ, измеренное образцовым вольтметром для канала АЦП, мВ", .x = 0,
     .y = 2 * kY, .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 3, .name = "СКЗ кан.", .comment = "СКЗ калибруемого канала АЦП, мВ", .x = 0, .y = 3 * kY,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 4, .name = "Смещ. кан.", .comment = "Смещение постоянной составляющей канала АЦП, мВ", .x = 0, .y = 4 * kY,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 5, .name = "Установка", .comment = "Установка откалиброванного значения для канала АЦП", .x = 0,
     .y = 5 * kY, .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 6, .name = "Канал ЦАП", .comment = "Порядковый номер канала ЦАП", .x = 0, .y = 6 * kY,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 7, .name = "СКЗ вольт.", .comment = "СКЗ, измеренное образцовым вольтметром для канала ЦАП, мВ", .x = 0,
     .y = 7 * kY, .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 8, .name = "СКЗ кан.", .comment = "СКЗ, выставленное на генераторе, мВ", .x = 0, .y = 8 * kY,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 9, .name = "Смещ. кан.", .comment = "Смещение постоянной составляющей канала ЦАП, мВ", .x = 0, .y = 9 * kY,
     .direction = PIN_INPUT, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    {.id = 10, .name = "Установка", .comment = "Установка откалиброванного значения для канала ЦАП", .x = 0,
     .y = 10 * kY, .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 11, .name = "Сохранение", .comment = "Сохранение калибровки", .x = 0, .y = 11 * kY,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    {.id = 12, .name = "Сброс", .comment = "Сброс откалиброванных значений", .x = 0, .y = 12 * kY,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
};

constexpr orv::kit::Shape kShape{.displayName = "Калибровка устройств",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 212,
                                 .version = 0x10000,
                                 .pins = kPins,
                                 .serverClient = true};

constexpr int kFirstType = 14, kLastType = 19;
constexpr int kLastNumber = 130;
constexpr int kFirstSparse = 66;  // below it numbers run without gaps; the probe jumps to 67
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
    char name[16] = {};
    int serial = 0;
    DqGetNameDevice(type, number, name, sizeof name);
    DqGetSerialNumberDSP(type, number, &serial);
    d.name = orv::ansi::FromAnsi(name) + " №" + std::to_string(serial);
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
        Choose(index);
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    void ExchangeOwn(CPropExchange* px) override {
        if (px->IsLoading()) Scan();
    }
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
        std::fill(std::begin(m_high), std::end(m_high), false);
        return r;
    }

private:
    const DeviceS* Current() const {
        return m_current >= 0 && static_cast<std::size_t>(m_current) < m_devices.size()
                   ? &m_devices[std::size_t(m_current)]
                   : nullptr;
    }
    void Choose(std::int32_t index) {
        const auto count = static_cast<std::int32_t>(m_devices.size());
        m_current = count == 0 ? 0 : std::clamp(index, 0, count - 1);
        if (const DeviceS* d = Current()) {
            m_type = d->type;
            m_number = d->number;
        }
    }
    void Scan();
    void HoldChannels() {
        if (const DeviceS* d = Current()) {
            m_adc.channel = std::clamp(m_adc.channel, 1, std::max(1, d->adcChannels));
            m_dac.channel = std::clamp(m_dac.channel, 1, std::max(1, d->dacChannels));
        }
    }
    void Calibrate(bool adc);
    void Act(int pinId);

    LRESULT OnDevicesChanged(WPARAM, LPARAM) {
        Scan();
        return 0;
    }
    LRESULT OnEditSettings(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
        if (id >= kFirstItem && id <= kLastItem && id - kFirstItem < static_cast<int>(m_devices.size())) {
            Choose(id - kFirstItem);
            HoldChannels();
            SetModifiedFlag();
        }
        return 0;
    }

    std::vector<DeviceS> m_devices;
    std::int32_t m_current = 0;
    std::int32_t m_type = -1;  // the chosen device's type and number, kept with the project
    std::int32_t m_number = -1;
    Readings m_adc, m_dac;
    bool m_high[4] = {};  // pins 5, 10, 11 and 12 hold a value that is not 0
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
ORV_PERSISTED(m_current, "Порядковый номер устройства", 0, .since = 0x10000)
ORV_PERSISTED(m_type, "Тип устройства", -1, .since = 0x10000)
ORV_PERSISTED(m_number, "Номер устройства", -1, .since = 0x10000)
ORV_END_MEMBERS()

void CORVDeviceCalibrationCtrl::Scan() {
    m_devices.clear();
    for (int type = kFirstType; type <= kLastType; ++type) {
        for (int number = 0; number <= kLastNumber; ++number) {
            if (DqOpen(type, number) != DQ_OK) {
                if (number < kFirstSparse) number = kFirstSparse;  // on at 67
                continue;
            }
            m_devices.push_back(ReadDevice(type, number));
            DqClose(type, number);
        }
    }
    if (m_devices.empty()) return;
    // The device of that type and number wherever the scan put it; else the same place.
    const auto same = std::find_if(m_devices.begin(), m_devices.end(),
                                   [this](const DeviceS& d) { return d.type == m_type && d.number == m_number; });
    Choose(same != m_devices.end() ? static_cast<std::int32_t>(same - m_devices.begin()) : m_current);
    HoldChannels();
}

std::int32_t CORVDeviceCalibrationCtrl::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                                    std::int32_t value, std::int32_t valueType) {
    const float v = AsFloat(value, valueType, text);
    switch (pinId) {
    case 1:
    case 6: {
        Readings& r = pinId == 1 ? m_adc : m_dac;
        r.channel = TruncToInt(v);
        if (const DeviceS* d = Current()) {
            const int count = pinId == 1 ? d->adcChannels : d->dacChannels;
            r.channel = std::max(1, std::min(r.channel, count));
        }
        break;
    }
    case 2: m_adc.reference = v, m_adc.fresh = true; break;
    case 3: m_adc.measured = v, m_adc.fresh = true; break;
    case 4: m_adc.offset = v, m_adc.fresh = true; break;
    case 7: m_dac.reference = v, m_dac.fresh = true; break;
    case 8: m_dac.measured = v, m_dac.fresh = true; break;
    case 9: m_dac.offset = v, m_dac.fresh = true; break;
    case 5:
    case 10:
    case 11:
    case 12: {
        bool& high = m_high[pinId == 5 ? 0 : pinId == 10 ? 1 : pinId == 11 ? 2 : 3];
        const bool wasHigh = high;
        high = value != 0;
        if (high && !wasHigh) Act(pinId);
        break;
    }
    default: break;
    }
    return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
}

void CORVDeviceCalibrationCtrl::Act(int pinId) {
    const DeviceS* d = Current();
    if (m_viewMode != VIEW_DESIGN || !d) return;
    switch (pinId) {
    case 5:
        if (d->hasAdc) Calibrate(true);
        break;
    case 10:
        if (d->hasDac) Calibrate(false);
        break;
    case 11:
        if (DqOpen(d->type, d->number) == DQ_OK) {
            DqSaveCalibrData(d->type, d->number);
            DqClose(d->type, d->number);
        }
        break;
    case 12:
        if (DqOpen(d->type, d->number) == DQ_OK) {
            DqSetDefaultCalibrData(d->type, d->number);
            DqClose(d->type, d->number);
        }
        break;
    default: break;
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
