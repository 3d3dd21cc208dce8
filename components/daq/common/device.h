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

// Pins 1 to 10 at sixths of the height.
inline constexpr orv::kit::PinSpec kDevicePins[] = {
    {.id = 1, .name = "Канал", .comment = "Установка текущего канала", .x = 0, .y = 1.0f / 6,
     .direction = proto::PIN_INPUT, .type = proto::IN_SIGNAL, .value = proto::VALUE_FLOAT},
    {.id = 2, .name = "КУ", .comment = "Утановка усиления канала", .x = 0, .y = 2.0f / 6,
     .direction = proto::PIN_INPUT, .type = proto::IN_SIGNAL, .value = proto::VALUE_FLOAT},
    {.id = 3, .name = "Ч. АЦП", .comment = "Утановка частоты дискретизации АЦП", .x = 0, .y = 3.0f / 6,
     .direction = proto::PIN_INPUT, .type = proto::IN_SIGNAL, .value = proto::VALUE_FLOAT},
    {.id = 4, .name = "Ч. ЦАП", .comment = "Утановка частоты дискретизации ЦАП", .x = 0, .y = 4.0f / 6,
     .direction = proto::PIN_INPUT, .type = proto::IN_SIGNAL, .value = proto::VALUE_FLOAT},
    {.id = 5, .name = "Номер", .comment = "Номер устройства", .x = 1, .y = 1.0f / 6,
     .direction = proto::PIN_OUTPUT, .type = proto::OUT_SIGNAL, .value = proto::VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 6, .name = "КУ", .comment = "Коэффициент усиления по текущему каналу", .x = 1, .y = 2.0f / 6,
     .direction = proto::PIN_OUTPUT, .type = proto::OUT_SIGNAL, .value = proto::VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 7, .name = "Ч. АЦП", .comment = "Текущая частота дискретизации АЦП", .x = 1, .y = 3.0f / 6,
     .direction = proto::PIN_OUTPUT, .type = proto::OUT_SIGNAL, .value = proto::VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 8, .name = "Ч. ЦАП", .comment = "Текущая частота дискретизации ЦАП", .x = 1, .y = 4.0f / 6,
     .direction = proto::PIN_OUTPUT, .type = proto::OUT_SIGNAL, .value = proto::VALUE_FLOAT, .multiLink = true, .hostMark = true},
    {.id = 9, .name = "Канал", .comment = "Выбранный канал анализатора", .x = 1, .y = 5.0f / 6,
     .direction = proto::PIN_OUTPUT, .type = proto::OUT_POLYSIGNAL, .value = proto::VALUE_TEXT2, .multiLink = true, .hostMark = true},
    {.id = 10, .name = "Reset", .comment = "Обновление параметров устройства", .x = 0, .y = 5.0f / 6,
     .direction = proto::PIN_INPUT, .type = proto::IN_BOOL, .value = proto::VALUE_INT, .multiLink = true},
};

constexpr orv::kit::Shape DeviceShape(const Model& model) {
    return {.displayName = model.name, .sides = {.left = true, .right = true}, .width = 180, .height = 100,
            .version = model.version, .pins = kDevicePins};
}

}  // namespace orv::daq

class CDaqDevice : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CDaqDevice(const orv::daq::Model& model, const orv::kit::Shape& shape);
    ~CDaqDevice() override;

    int OnCreateBlock() override;
    void ExchangeOwn(CPropExchange* px) override;
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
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

    static constexpr int kMaxGainTries = 10;
    static constexpr std::uintptr_t kSerialTimer = 1;
    static constexpr std::uintptr_t kServerTimer = 2;

protected:
    void OnClose(std::uint32_t saveOption) override;
    // Runs at the end of RefreshDeviceLists while the device is still open.
    virtual void ReadOpenDevice() {}
    // A pin of the member's own; true when it was handled.
    virtual bool OwnPin(std::int32_t /*pinId*/, std::int32_t /*value*/, std::int32_t /*valueType*/) { return false; }
    int Open();
    void Close();

    const orv::daq::Model& m_model;
    std::int32_t m_device = 0;
    std::vector<std::int32_t> m_gainIndex;
    std::int32_t m_adcIndex = 0;
    std::int32_t m_dacIndex = 0;
    std::int32_t m_channelCount = 0;
    std::int32_t m_current = 1;
    CDSRV m_server;
    std::vector<double> m_adcRates, m_dacRates, m_gains;

private:
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    LRESULT OnEditSettings(WPARAM, LPARAM);
    void ReadSerial();
    void LookUpChannelName();
    // Moves the channel's gain index to the entry the gain set lies near.
    void MatchGain(int channel, double set);
};

#define ORV_DAQ_DEVICE(Class, ...)                                                               \
    inline constexpr ::orv::daq::Model kModelOf##Class = __VA_ARGS__;                             \
    inline constexpr ::orv::kit::Shape kShapeOf##Class = ::orv::daq::DeviceShape(kModelOf##Class); \
    class Class : public CDaqDevice {                                                             \
    public:                                                                                       \
        Class() : CDaqDevice(kModelOf##Class, kShapeOf##Class) {}                                 \
    };
