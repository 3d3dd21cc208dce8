// The ORV M1 meter: a DAQ device that is also a sound-level meter, a
// vibrometer or a recorder. Its measured quantity, weighting filter and mode
// live in a 72-byte settings block inside the device, read and written by
// device commands; pin 11 asks the device for its measured value.
#include <array>
#include <cstring>
#include <string_view>

#include "components/daq/common/device.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {

constexpr orv::daq::Model kModel{.typeCode = 12, .name = "ORV M1", .version = 0x30000, .tolerance = 0.2};

// The family's pins, then the request of the measured value (left) and
// the value (right): each side spread in sevenths of the height.
constexpr orv::kit::In<std::int32_t> kRequest{
    {.id = 11, .name = "Запрос", .comment = "Запрос измеренного значения", .multiLink = true}};
constexpr orv::kit::Out<float> kMeasured{
    {.id = 12, .name = "Значение", .comment = "Измеренное значение", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {
    &orv::daq::kChannel,    &orv::daq::kGain,        &orv::daq::kAdcRate,   &orv::daq::kDacRate,
    &orv::daq::kSerial,     &orv::daq::kGainSet,     &orv::daq::kAdcRateSet, &orv::daq::kDacRateSet,
    &orv::daq::kChannelName, &orv::daq::kReset,      &kRequest,             &kMeasured};

constexpr orv::kit::Shape kShape{.displayName = kModel.name, .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 116, .version = kModel.version, .layout = kPins};

// Texts by code; an empty text is a code without one.
constexpr std::string_view kTypes[] = {"PEAK",  "RMS",   "DC",  "P-P",   "RMS-MAX", "RMS-MIN", "SLOW",
                                       "S-MAX", "S-MIN", "FAST", "F-MAX", "F-MIN",   "IMP",     "I-MAX",
                                       "",      "",      "",    "LEQ",   "PEAK-MAX", "AMP"};
constexpr std::string_view kFilters[] = {"HP1",  "HP3", "HP10", "Vel1", "Vel3", "Vel10", "MFV", "Dil1",
                                         "Dil3", "Dil10", "Wb", "Wc",   "Wd",   "We",    "Wj",  "Wk",
                                         "Wm",   "Fk",  "Fm",   "Wh",   "Fh",   "A",     "C",   "LIN"};
constexpr std::string_view kModes[] = {"Шумомер", "Виброметр", "Регистратор"};

constexpr int kSoundLevel = 0, kVibrometer = 1;
constexpr int kLastVibroFilter = 20, kFirstSoundFilter = 21;

// The block's fields, by offset.
constexpr std::size_t kTypeAt = 26, kVibroFilterAt = 44, kSoundFilterAt = 46, kModeAt = 58;

template <std::size_t N>
std::string TextOf(const std::string_view (&table)[N], std::int32_t code) {
    return code >= 0 && static_cast<std::size_t>(code) < N ? std::string(table[code]) : std::string();
}

// The code of the first non-empty entry equal to the text; otherwise.
template <std::size_t N>
std::int32_t CodeOf(const std::string_view (&table)[N], const std::string& text, std::int32_t otherwise) {
    for (std::size_t i = 0; i < N; ++i)
        if (!table[i].empty() && table[i] == text) return static_cast<std::int32_t>(i);
    return otherwise;
}

using Block = std::array<std::uint8_t, DQ_METER_SETTINGS_SIZE>;

std::int32_t Field(const Block& b, std::size_t at) {
    return static_cast<std::int16_t>(std::uint16_t(b[at] | (b[at + 1] << 8)));
}
void SetField(Block& b, std::size_t at, std::int32_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

class CORV_M1Ctrl : public CDaqDevice {
    ORV_DECLARE_MEMBERS()

public:
    CORV_M1Ctrl() : CDaqDevice(kModel, kShape) {}

    std::string GetTypeCalc() { return TextOf(kTypes, m_type); }
    void SetTypeCalc(std::string text) {
        Put(m_type, CodeOf(kTypes, text, text == "PEAK-MAX" ? 18 : 19), [this](Block& b) { SetField(b, kTypeAt, m_type); });
    }
    std::string GetFltrNM() { return TextOf(kFilters, m_filter); }
    void SetFltrNM(std::string text) {
        Put(m_filter, CodeOf(kFilters, text, 23), [this](Block& b) {
            if (m_mode == kSoundLevel) {
                if (m_filter < kFirstSoundFilter) m_filter = kFirstSoundFilter;
                SetField(b, kSoundFilterAt, m_filter);
                SetField(b, kVibroFilterAt, 0);
            } else if (m_mode == kVibrometer) {
                if (m_filter > kLastVibroFilter) m_filter = kLastVibroFilter;
                SetField(b, kVibroFilterAt, m_filter);
                SetField(b, kSoundFilterAt, 0);
            } else {
                SetField(b, kVibroFilterAt, 0);
                SetField(b, kSoundFilterAt, 0);
            }
        });
    }
    std::string GetDevice() { return TextOf(kModes, m_mode); }
    void SetDevice(std::string text) {
        Put(m_mode, CodeOf(kModes, text, 2), [this](Block& b) { SetField(b, kModeAt, m_mode); });
    }

protected:
    void ReadOpenDevice() override {
        if (Block b; ReadSettings(b)) TakeBack(b);
    }

private:
    // Only the integer 1 asks (a float 1.0 does not).
    void OnRequest(std::int32_t, const orv::kit::Arrival& a) {
        if (a.valueType != VALUE_INT || a.value != 1 || Open() != DQ_OK) return;
        DeviceCommandBlock request{};
        request.code = DQ_CMD_READ_MEASURED_VALUE;
        // A failed read sends nothing: no stale or made-up value reaches the peers.
        if (DeviceCommandBlock reply; Exchange(request, reply)) {
            float measured = 0;
            std::memcpy(&measured, reply.data, sizeof measured);
            Send(kMeasured, measured);
        }
        Close();
    }

    // Stores the code and, when it changed, patches the device's block and reads it back.
    template <class Patch>
    void Put(std::int32_t& field, std::int32_t code, Patch patch) {
        if (code != field) {
            field = code;
            if (Open() == DQ_OK) {
                Block b;
                if (ReadSettings(b)) {
                    patch(b);
                    WriteSettings(b);
                }
                if (ReadSettings(b)) TakeBack(b);
                Close();
            }
        }
        SetModifiedFlag();
    }

    void TakeBack(const Block& b) {
        m_type = Field(b, kTypeAt);
        m_mode = Field(b, kModeAt);
        if (m_mode == kSoundLevel) m_filter = Field(b, kSoundFilterAt);
        else if (m_mode == kVibrometer) m_filter = Field(b, kVibroFilterAt);
    }

    // One command sent and its reply received; false (reply untouched) when
    // either call fails or the device did not accept it.
    bool Exchange(DeviceCommandBlock& request, DeviceCommandBlock& reply) {
        int size = DQ_COMMAND_BLOCK_SIZE;
        if (DqSendCommand(m_model.typeCode, m_device, &request, &size) != DQ_OK) return false;
        DeviceCommandBlock answer = request;
        size = DQ_COMMAND_BLOCK_SIZE;
        if (DqReceiveCommand(m_model.typeCode, m_device, &answer, &size) != DQ_OK || answer.status != 0) return false;
        reply = answer;
        return true;
    }

    bool ReadSettings(Block& b) {
        DeviceCommandBlock request{};
        request.code = DQ_CMD_READ_METER_SETTINGS;
        DeviceCommandBlock reply;
        if (!Exchange(request, reply)) return false;
        std::memcpy(b.data(), reply.data, b.size());
        return true;
    }

    void WriteSettings(const Block& b) {
        DeviceCommandBlock request{};
        request.code = DQ_CMD_WRITE_METER_SETTINGS;
        std::memcpy(request.data, b.data(), b.size());
        DeviceCommandBlock reply;
        Exchange(request, reply);
    }

    std::int32_t m_type = 0;
    std::int32_t m_filter = 0;
    std::int32_t m_mode = 0;
};

ORV_BEGIN_MEMBERS(CORV_M1Ctrl, CDaqDevice)
ORV_ON(kRequest, OnRequest)
ORV_PROP_EX(4, "TypeCalc", GetTypeCalc, SetTypeCalc, m_type, "Тип вычисляемых величин", .since = 0x30000)
ORV_PROP_EX(5, "FltrNM", GetFltrNM, SetFltrNM, m_filter, "Фильтр шумомера", .since = 0x30000)
ORV_PROP_EX(6, "Device", GetDevice, SetDevice, m_mode, "Тип устройства", .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORV_M1Ctrl)
