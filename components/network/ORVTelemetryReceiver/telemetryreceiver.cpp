// The telemetry receiver: the front-end of the Unit program
// "TelemetryReceiver", which receives telemetry bytes from a serial port. The
// component holds the port settings, starts the program with them when the
// project runs and forwards later changes at once. Each time the Unit control
// says new data is ready it fetches the received values and puts them out
// twice: as a number array and as an array of one-character texts. A text
// filter holds back every batch that does not contain it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/text/cp1251.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"
#include "framework/unit.h"

using namespace orv::proto;

namespace {

// The program's parameter indices.
enum ReceiverParam : std::int32_t {
    // These values are passed to Param or SetParameterText as the index. Index 5 is not used here.
    // kReceiveOn and kReceiveOff are indices too: the switch is sent by choosing one of them, with
    // the value 0.0.
    kPort = 0,
    kBaudRate = 1,
    kByteSize = 2,
    kParity = 3,
    kStopBits = 4,
    kReceiveType = 6,
    kSyncBytes = 7,
    kByteQuantity = 8,
    kDeviceType = 9,
    kReceiveOn = 255,
    kReceiveOff = 127,
};

constexpr orv::kit::In<std::int32_t> kReceivingPin{
    {.id = 1, .name = "Вкл\\Выкл", .comment = "Включение приемника", .x = 0, .y = 0.5f, .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kNumbersPin{{.id = 2, .name = "{ Данные }",
                                                       .comment = "Текущая телеметрическая информация", .x = 1,
                                                       .y = 1.0f / 3, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Strings> kCharactersPin{{.id = 3, .name = "{ Данные }",
                                                           .comment = "Текущая телеметрическая информация", .x = 1,
                                                           .y = 2.0f / 3, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kReceivingPin, &kNumbersPin, &kCharactersPin};
constexpr orv::kit::Shape kShape{.displayName = "Приемник телеметрии",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 52, .version = 0x10000, .layout = kPins};

// A text's position is the number stored and sent to the program, so reordering a table changes
// what saved settings mean. The last entry also stands for every unknown text.
constexpr const char* kParityTexts[] = {"Нет", "Нечет", "Чет"};
constexpr const char* kStopBitsTexts[] = {"1", "1.5", "2"};
constexpr const char* kSyncStart = "Синхронизация начала";

// The first choice equal to the text, or the last for any other text.
std::int32_t ChoiceOf(const std::string& text, std::span<const char* const> choices) {
    // The loop stops before the last choice because that one is the fallback. With the stop bits
    // "1.5" gives 1, while "2" and "abc" both give 2. The list must not be empty.
    for (std::size_t i = 0; i + 1 < choices.size(); ++i)
        if (text == choices[i]) return static_cast<std::int32_t>(i);
    return static_cast<std::int32_t>(choices.size() - 1);
}
std::string TextOf(std::int32_t stored, std::span<const char* const> choices) {
    // A number outside the table reads as the last choice: a stored 7 shows as "2" for the stop
    // bits.
    if (stored >= 0 && static_cast<std::size_t>(stored) < choices.size()) return choices[stored];
    return choices.back();
}

// The one-character texts of the 256 byte values, from the 8-bit code page.
const std::array<std::string, 256>& ByteTexts() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid and later batches only look texts up.
    static const std::array<std::string, 256> texts = [] {
        std::array<std::string, 256> t;
        // The counter is an int because an 8-bit one would wrap from 255 to 0 and never end the
        // loop.
        for (int b = 0; b < 256; ++b) t[b] = orv::ansi::FromAnsi(std::string(1, static_cast<char>(b)));
        return t;
    }();
    return texts;
}

// A float's low 8 bits once truncated to an integer (NaN and values beyond
// the integers give 0: their conversion means nothing).
std::uint8_t LowByte(float v) {
    // NaN fails both comparisons, so the negated test catches it too. The upper bound rounds to
    // 2147483648 as a float, and the strict comparison keeps every accepted value within the
    // 32-bit range.
    if (!(v > -2147483648.0f && v < 2147483647.0f)) return 0;
    // 300.7 becomes 300 and gives 44; -1.0 gives 255.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(v) & 0xFF);
}

}  // namespace

// The fields hold the settings whether or not the program runs. Setters store a value and forward
// it only while running; SendFields sends the whole set; OnNewData carries results back to the
// outputs.
class CORVTelemetryReceiverCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // SendFields is handed over as a callback that captures this, so m_params must not be used
    // beyond the component's life.
    CORVTelemetryReceiverCtrl() : COrvBasicOle(kShape), m_params([this] { SendFields(); }) {
        m_params.m_programName = "TelemetryReceiver";
    }
    ~CORVTelemetryReceiverCtrl() override = default;

    int OnCreateBlock() override {
        m_params.m_pParent = this;
        // The handler's number is dropped, because OnNewData asks for the batch and its index
        // itself.
        m_params.SetResultHandler([this](int) { OnNewData(); });
        // OnNewData writes through both buffers, so they are acquired before any result can be put
        // out.
        m_floats.Acquire(*this);
        m_strings.Acquire(*this);
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam) {
            // Parameters and the run mode are sent only when the program has started; a failed
            // start sends nothing and still returns 0.
            if (m_params.StartProgram()) {
                m_params.SendParams();
                m_params.SetRunMode(0);
            }
        } else {
            m_params.StopProgram();
        }
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    void OnReceiving(std::int32_t v) {
        // Stored even while stopped, since SendFields and OnNewData read it later. Any value other
        // than 0 means on.
        m_receiving = v;
        if (Running()) m_params.Param(v != 0 ? kReceiveOn : kReceiveOff, 0.0);
    }

    // ---- properties ----------------------------------------------------------------------
    std::int32_t GetPortNumber() { return m_port; }
    void SetPortNumber(std::int32_t v) {
        // Values outside the range are pulled to its nearest end: 150 is stored as 99, -3 as 0.
        m_port = std::clamp(v, 0, 99);
        Changed(kPort, m_port);
    }
    std::string GetBaudRate() { return std::to_string(m_baudRate); }
    void SetBaudRate(const std::string& v) {
        // Text without a leading number keeps the old rate, which is then still marked as modified
        // and sent again.
        Scan(v, m_baudRate);
        Changed(kBaudRate, m_baudRate);
    }
    std::string GetByteSize() { return std::to_string(m_byteSize); }
    void SetByteSize(const std::string& v) {
        Scan(v, m_byteSize);
        Changed(kByteSize, m_byteSize);
    }
    std::string GetParity() { return TextOf(m_parity, kParityTexts); }
    void SetParity(const std::string& v) {
        m_parity = ChoiceOf(v, kParityTexts);
        Changed(kParity, m_parity);
    }
    std::string GetStopBits() { return TextOf(m_stopBits, kStopBitsTexts); }
    void SetStopBits(const std::string& v) {
        m_stopBits = ChoiceOf(v, kStopBitsTexts);
        Changed(kStopBits, m_stopBits);
    }
    std::string GetReceiveType() { return m_receiveType == 0 ? kSyncStart : "Без синхронизации"; }
    void SetReceiveType(const std::string& v) {
        // Only the exact text selects 0; any other text, an empty one included, selects 1.
        m_receiveType = v == kSyncStart ? 0 : 1;
        Changed(kReceiveType, m_receiveType);
    }
    std::string GetSynchroBytes() { return m_syncBytes; }
    void SetSynchroBytes(const std::string& v) {
        m_syncBytes = v;
        SetModifiedFlag();
        // Changed carries only numbers, so this text setting repeats its two steps with
        // SetParameterText.
        if (Running()) m_params.SetParameterText(kSyncBytes, m_syncBytes, 0.0);
    }
    std::int32_t GetByteQuantity() { return m_byteQuantity; }
    void SetByteQuantity(std::int32_t v) {
        m_byteQuantity = v;
        Changed(kByteQuantity, v);
    }
    std::string GetTextFilter() { return m_textFilter; }
    void SetTextFilter(const std::string& v) {
        // Nothing is sent to the program: the filter is applied in OnNewData and takes effect with
        // the next batch.
        m_textFilter = v;
        SetModifiedFlag();
    }
    std::string GetDeviceType() { return m_deviceType == 0 ? "COM" : "FTDI"; }
    void SetDeviceType(const std::string& v) {
        m_deviceType = v == "COM" ? 0 : 1;
        Changed(kDeviceType, m_deviceType);
        if (!Running()) return;
        // A change of device type is followed by the port settings again, in the same order as in
        // SendFields: the type first, then the port and its line settings.
        m_params.Param(kPort, m_port);
        m_params.Param(kBaudRate, m_baudRate);
        m_params.Param(kByteSize, m_byteSize);
        m_params.Param(kParity, m_parity);
        m_params.Param(kStopBits, m_stopBits);
    }

    CsetParamS& Unit() { return m_params; }

private:

    // Sends every setting from the fields, the device type first and the receive switch last, so
    // the switch follows the settings it applies to.
    void SendFields() {
        m_params.Param(kDeviceType, m_deviceType);
        m_params.Param(kPort, m_port);
        m_params.Param(kBaudRate, m_baudRate);
        m_params.Param(kByteSize, m_byteSize);
        m_params.Param(kParity, m_parity);
        m_params.Param(kStopBits, m_stopBits);
        m_params.Param(kReceiveType, m_receiveType);
        // Unlike the numbers, the text is sent only once the control's window exists.
        if (m_params.ControlWindowExists()) m_params.SetParameterText(kSyncBytes, m_syncBytes, 0.0);
        m_params.Param(kByteQuantity, m_byteQuantity);
        m_params.Param(m_receiving != 0 ? kReceiveOn : kReceiveOff, 0.0);
    }

    LRESULT OnServiceMode(WPARAM wParam, LPARAM) {
        m_params.SetRunMode(static_cast<std::int16_t>(wParam));
        return 0;
    }

    void Changed(std::int32_t index, double value) {
        SetModifiedFlag();
        // While stopped the value just stays in its field, where SendFields picks it up. An int32
        // fits in a double exactly.
        if (Running()) m_params.Param(index, value);
    }

    static void Scan(const std::string& text, std::int32_t& out) {
        int v = 0;
        // Reads a leading decimal number and ignores what follows: "9600 baud" gives 9600. Empty
        // or non-numeric text leaves out unchanged.
        if (std::sscanf(text.c_str(), "%d", &v) == 1) out = v;
    }

    // The Unit control's event 1: the newest batch, fetched into the shared
    // float buffer (never more than it holds) and put out on both outputs.
    void OnNewData() {
        // While receiving is off the batch is not even fetched.
        if (m_receiving == 0) return;
        // The index starts negative, so a GetResult call that leaves it alone ends the method at
        // the test below.
        std::int32_t count = 0, index = -1;
        float* values = m_floats.Data();
        m_params.GetResult(&count, values, &index, kMaxArrayCount);
        if (index < 0) return;
        // The count becomes a size below, where a negative number would turn into a huge one; the
        // upper limit matches the one passed to GetResult.
        count = std::clamp(count, 0, static_cast<std::int32_t>(kMaxArrayCount));
        std::string* strings = m_strings.Slots(static_cast<std::size_t>(count));
        const auto& texts = ByteTexts();
        std::string batch;
        for (std::int32_t i = 0; i < count; ++i) {
            strings[i] = texts[LowByte(values[i])];
            batch += strings[i];
        }
        // An empty filter lets everything through. The batch text is built anew each time, so a
        // filter text split over two batches is not found. The shared buffers already hold the
        // batch here; the filter only stops the sending.
        if (!m_textFilter.empty() && batch.find(m_textFilter) == std::string::npos) return;
        // The numbers go out as fetched, the characters from their low bytes: 65.9 stays 65.9 here
        // and is "A" on the other output.
        Send(kNumbersPin, orv::kit::Floats(values, static_cast<std::size_t>(count)));
        Send(kCharactersPin, orv::kit::Strings(strings, static_cast<std::size_t>(count)));
    }

    // Parity 0 and stop bits 0 are table positions, so the defaults read as "Нет" and "1".
    std::int32_t m_port = 1;
    std::int32_t m_baudRate = 2400;
    std::int32_t m_byteSize = 8;
    std::int32_t m_parity = 0;
    std::int32_t m_stopBits = 0;
    std::int32_t m_receiveType = 0;
    std::string m_syncBytes = "00;";
    std::int32_t m_byteQuantity = 10;
    std::string m_textFilter;
    // Starts switched on, so data flows before the input pin has received anything.
    std::int32_t m_receiving = 1;
    std::int32_t m_deviceType = 0;

    // Declared after the settings, so these are already initialised when the constructor hands
    // over the callback that reads them.
    CParamSet m_params;
    SharedFloats m_floats;
    SharedStrings m_strings;
};

ORV_BEGIN_MESSAGE_MAP(CORVTelemetryReceiverCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERVICE_MODE, &CORVTelemetryReceiverCtrl::OnServiceMode)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVTelemetryReceiverCtrl, COrvBasicOle)
ORV_ON(kReceivingPin, OnReceiving)
ORV_DISP_PROPERTY_EX(1, "PortNumber", GetPortNumber, SetPortNumber)
ORV_DISP_PROPERTY_EX(2, "BaudRate", GetBaudRate, SetBaudRate)
ORV_DISP_PROPERTY_EX(3, "ByteSize", GetByteSize, SetByteSize)
ORV_DISP_PROPERTY_EX(4, "Parity", GetParity, SetParity)
ORV_DISP_PROPERTY_EX(5, "StopBits", GetStopBits, SetStopBits)
ORV_DISP_PROPERTY_EX(6, "ReceiveType", GetReceiveType, SetReceiveType)
ORV_DISP_PROPERTY_EX(7, "SynchroBytes", GetSynchroBytes, SetSynchroBytes)
ORV_DISP_PROPERTY_EX(8, "ByteQuantity", GetByteQuantity, SetByteQuantity)
ORV_DISP_PROPERTY_EX(9, "TextFilter", GetTextFilter, SetTextFilter)
ORV_DISP_PROPERTY_EX(10, "DeviceType", GetDeviceType, SetDeviceType)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTelemetryReceiverCtrl)
