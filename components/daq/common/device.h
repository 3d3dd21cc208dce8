#pragma once
// CDaqDevice: a DAQ device component. It sets up one device of its model
// through the driver library (daqlib.h): which ADC channel the pins address,
// that channel's gain, the ADC and DAC sampling rates. It answers with the
// values the device took, names the data-server channel of the current ADC
// channel, reads the serial number after a run switch, and offers a settings
// sheet in which the user picks the device.
//
// Every operation opens the device, does its calls and closes it again, on
// the window's thread. The lists, their positions and the channel count are
// read back from the device whenever the properties are loaded or reset.
//
// A member gives its model (type code, name, version) and, when it differs
// from the others, its own pins and behaviour:
//
//     ORV_DAQ_DEVICE(CORV_M2Ctrl, orv::daq::Model{.typeCode = 10, .name = "ORV M2", .version = 0x10000})

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/daq/common/lists.h"
#include "framework/dsrv.h"
#include "framework/orvbasicole.h"

namespace orv::daq {

struct Model {
    int typeCode = 0;               // first argument of every driver call
    std::string_view name = {};     // display name
    std::uint32_t version = 0x10000;  // of the persisted properties
    std::string_view sheetName = {};  // the model named in the sheet's title; the name when empty
    double tolerance = 0.05;        // how near a gain set must come to a list entry
    bool serialOnRunOnly = false;   // the switch to edit reads no serial number
};

// The family's pins. Inputs 1 to 4 and 10 spread down the left side, outputs
// 5 to 9 down the right (sixths of the height; a member with more pins
// spreads them further).
inline constexpr orv::kit::In<float> kChannel{{.id = 1, .name = "Канал", .comment = "Установка текущего канала"}};
inline constexpr orv::kit::In<float> kGain{{.id = 2, .name = "КУ", .comment = "Утановка усиления канала"}};
inline constexpr orv::kit::In<float> kAdcRate{
    {.id = 3, .name = "Ч. АЦП", .comment = "Утановка частоты дискретизации АЦП"}};
inline constexpr orv::kit::In<float> kDacRate{
    {.id = 4, .name = "Ч. ЦАП", .comment = "Утановка частоты дискретизации ЦАП"}};
inline constexpr orv::kit::Out<float> kSerial{
    {.id = 5, .name = "Номер", .comment = "Номер устройства", .multiLink = true, .hostMark = true}};
inline constexpr orv::kit::Out<float> kGainSet{{.id = 6, .name = "КУ", .comment = "Коэффициент усиления по текущему каналу",
                                                .multiLink = true, .hostMark = true}};
inline constexpr orv::kit::Out<float> kAdcRateSet{
    {.id = 7, .name = "Ч. АЦП", .comment = "Текущая частота дискретизации АЦП", .multiLink = true, .hostMark = true}};
inline constexpr orv::kit::Out<float> kDacRateSet{
    {.id = 8, .name = "Ч. ЦАП", .comment = "Текущая частота дискретизации ЦАП", .multiLink = true, .hostMark = true}};
// The data-server channel of the current ADC channel, "name;" as a polysignal text.
inline constexpr orv::kit::Out<std::string> kChannelName{{.id = 9, .name = "Канал", .comment = "Выбранный канал анализатора",
                                                          .type = proto::OUT_POLYSIGNAL, .value = proto::VALUE_TEXT2,
                                                          .multiLink = true, .hostMark = true}};
inline constexpr orv::kit::In<std::int32_t> kReset{
    {.id = 10, .name = "Reset", .comment = "Обновление параметров устройства", .multiLink = true}};

inline constexpr const orv::kit::PinHandle* kDevicePins[] = {&kChannel, &kGain,        &kAdcRate,    &kDacRate,
                                                             &kSerial,  &kGainSet,     &kAdcRateSet, &kDacRateSet,
                                                             &kChannelName, &kReset};

constexpr orv::kit::Shape DeviceShape(const Model& model) {
    return {.displayName = model.name, .sides = {.left = true, .right = true}, .width = 180, .height = 100,
            .version = model.version, .pins = {}, .layout = kDevicePins};
}

}  // namespace orv::daq

class CDaqDevice : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CDaqDevice(const orv::daq::Model& model, const orv::kit::Shape& shape);
    ~CDaqDevice() override;

    int OnCreateBlock() override;
    // A load reads the device's lists back. Not a settings hook: a put of a
    // rate or a gain must not read the device again (its tolerant gain match
    // would be lost to the exact one of the read).
    void ExchangeOwn(CPropExchange* px) override;
    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override;

    // ---- members --------------------------------------------------------------------
    double GetAmplify(std::int32_t channum);
    void SetChannelGain(std::int32_t channum, double gain);
    double GetFreqADC();
    void SetFreqADC(double rate);
    double GetFreqDAC();
    void SetFreqDAC(double rate);
    void AboutBox();

    // Reads the rate and gain lists, the current rates, the channel count and
    // the channels' gains back from the device.
    void RefreshDeviceLists();
    // The devices of the model as the sheet lists them: "name №serial".
    std::vector<std::string> ScanPageDevices();

    static constexpr int kMaxGainTries = orv::daq::RatesAndGains::kMaxGainTries;
    static constexpr std::uintptr_t kSerialTimer = 1;
    static constexpr std::uintptr_t kServerTimer = 2;

protected:
    void OnClose(std::uint32_t saveOption) override;
    // Runs at the end of RefreshDeviceLists while the device is still open.
    virtual void ReadOpenDevice() {}
    // The family's inputs.
    void OnChannel(float v);
    void OnGain(float v);
    void OnAdcRate(float v);
    void OnDacRate(float v);
    void OnReset(std::int32_t);
    int Open();
    void Close();

    const orv::daq::Model& m_model;
    std::int32_t m_device = 0;
    orv::daq::RatesAndGains m_lists;
    std::int32_t m_channelCount = 0;
    std::int32_t m_current = 1;
    CDSRV m_server;

private:
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    LRESULT OnEditSettings(WPARAM, LPARAM);
    void ReadSerial();
    void LookUpChannelName();
};

#define ORV_DAQ_DEVICE(Class, ...)                                                               \
    inline constexpr ::orv::daq::Model kModelOf##Class = __VA_ARGS__;                             \
    inline constexpr ::orv::kit::Shape kShapeOf##Class = ::orv::daq::DeviceShape(kModelOf##Class); \
    class Class : public CDaqDevice {                                                             \
    public:                                                                                       \
        Class() : CDaqDevice(kModelOf##Class, kShapeOf##Class) {}                                 \
    };
