// GPS synchronisation: the program "GPSSync" reads a GPS receiver on a
// serial port or on a DAQ device's UART and reports, once a second, the date,
// the time and the position; the component puts them on its eleven outputs.
//
// The ports offered are "COM1" … "COM9" that open, each the device the COM-port
// map gives (the settings store's "Ports" entry, by default the built-in port),
// and, for the input, the DAQ devices of the channel list that have a UART.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>

#include "components/meters/common/frontend.h"
#include "framework/dsrv.h"
#include "framework/ticks.h"
#include "platform/daqlib/daqlib.h"
#include "platform/serial/portmap.h"
#include "platform/text/cp1251.h"

using namespace orv::proto;

namespace {

// Eleven outputs down the right side, in twelfths of the height; values 1 … 11
// of a result go to them in order.
constexpr orv::kit::Out<float> kYear{{.id = 1, .name = "Год", .comment = "Год", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMonth{{.id = 2, .name = "Месяц", .comment = "Месяц", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kDay{{.id = 3, .name = "Число", .comment = "Число", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kHour{{.id = 4, .name = "Час", .comment = "Час", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kMinute{{.id = 5, .name = "Минута", .comment = "Минута", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kSecond{{.id = 6, .name = "Секунда", .comment = "Секунда", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kLatitude{{.id = 7, .name = "Широта", .comment = "Широта", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kLongitude{{.id = 8, .name = "Долгота", .comment = "Долгота", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kSpeedOut{{.id = 9, .name = "Скорость", .comment = "Скорость", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kSatellites{
    {.id = 10, .name = "Спутники", .comment = "Количество спутников", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kOffset{{.id = 11, .name = "Сдвиг", .comment = "Сдвиг по времени", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::Out<float>* kOutputs[] = {&kYear,     &kMonth,     &kDay,      &kHour,       &kMinute, &kSecond,
                                                    &kLatitude, &kLongitude, &kSpeedOut, &kSatellites, &kOffset};
constexpr const orv::kit::PinHandle* kPins[] = {&kYear,     &kMonth,     &kDay,      &kHour,       &kMinute, &kSecond,
                                                &kLatitude, &kLongitude, &kSpeedOut, &kSatellites, &kOffset};

constexpr orv::kit::Shape kShape{.displayName = "Синхронизация по GPS", .sides = {.right = true},
                                 .width = 115, .height = 200, .version = 0x30000, .managerPin = false,
                                 .layout = kPins};

constexpr const char* kSpeedTexts[] = {"57600", "38400", "19200", "9600", "4800"};
constexpr orv::meters::Choices kSpeed{kSpeedTexts, 4};
constexpr const char* kNoOutput = "Отсутствует";
constexpr int kSerialPorts = 9;
constexpr std::int32_t kResultCapacity = 100;

// True when the port's device is a device and opens for reading and writing
// (a regular file or a FIFO named as a port is not opened).
bool PortOpens(int n) {
    const std::string path = orv::serial::SerialPortMap().Device(n);
    if (!orv::serial::IsCharacterDevice(path)) return false;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The entry at a position; the last one for a position beyond the list.
std::string EntryAt(const std::vector<std::string>& list, std::int32_t position) {
    if (list.empty()) return {};
    if (position < 0 || static_cast<std::size_t>(position) >= list.size()) return list.back();
    return list[static_cast<std::size_t>(position)];
}

std::int32_t PositionOf(const std::vector<std::string>& list, const std::string& text) {
    const auto it = std::find(list.begin(), list.end(), text);
    return it == list.end() ? 0 : static_cast<std::int32_t>(it - list.begin());
}

}  // namespace

class COrvGPSCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvGPSCtrl() : CUnitFrontEnd(kShape, "GPSSync", 20) {}

    int OnCreateBlock() override {
        CUnitFrontEnd::OnCreateBlock();
        CreateServerControl(m_server, this);
        ListPorts();
        // The tick only asks the server after the channels: it comes with the run.
        RegisterTickWindowWhileRunning(moduleState(), handle(), Running());
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = CUnitFrontEnd::OnRunModeChanged(wParam, lParam);
        TickWhileRunning(moduleState(), handle(), Running());
        return r;
    }

    std::string GetInputPort() { return EntryAt(m_inputs, m_input); }
    void SetInputPort(const std::string& text) { Set(m_input, PositionOf(m_inputs, text), 0); }
    std::string GetSpeed() { return kSpeed.Text(m_speed); }
    void SetSpeed(const std::string& text) { Set(m_speed, kSpeed.Index(text), 1); }
    std::string GetOutputPort() { return EntryAt(m_outputs, m_output); }
    void SetOutputPort(const std::string& text) { Set(m_output, PositionOf(m_outputs, text), 2); }
    void SynchroSet() { Tell(3, m_synchro ? 1 : 0); }
    void LeadSet() { Tell(4, m_lead); }

    std::int32_t m_input = 0, m_speed = 0, m_output = 0, m_lead = 1;
    bool m_synchro = false;

protected:
    void SendFields() override {
        Param(0, m_input);
        Param(1, m_speed);
        Param(2, m_output);
        Param(3, m_synchro ? 1 : 0);
        Param(4, m_lead);
    }

    // Values 1 … n of a result to pins 1 … n; what the buffer cannot take is cut.
    void OnUnitResult() override {
        std::array<float, kResultCapacity> values{};
        std::int32_t count = 0, index = -1;
        Unit().GetResult(&count, values.data(), &index, kResultCapacity);
        if (index < 0) return;
        const int n = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(std::size(kOutputs)));
        for (int i = 0; i < n; ++i) Send(*kOutputs[i], values[static_cast<std::size_t>(i)]);
    }

    void OnClose(std::uint32_t saveOption) override {
        UnregisterTickWindow(moduleState(), handle());
        if (m_server.GetSafeHwnd()) m_server.Disconnect();
        m_server.DestroyWindow();
        CUnitFrontEnd::OnClose(saveOption);
    }

private:
    void Set(std::int32_t& field, std::int32_t value, int index) {
        field = value;
        Tell(index, value);
        SetModifiedFlag();
    }
    // One parameter to the program while the project runs.
    void Tell(int index, double value) {
        if (Running()) Param(index, value);
    }

    void ListPorts() {
        m_inputs.clear();
        m_outputs = {kNoOutput};
        for (int n = 1; n <= kSerialPorts; ++n) {
            if (!PortOpens(n)) continue;
            m_inputs.push_back("COM" + std::to_string(n));
            m_outputs.push_back("COM" + std::to_string(n));
        }
        if (!m_server.GetSafeHwnd()) return;
        int lastType = -1, lastNumber = -1;
        for (int ch = 0; ch < m_server.QuanChannel(); ++ch) {
            const int type = m_server.DeviceType(ch), number = m_server.DeviceNumber(ch);
            if (type == lastType && number == lastNumber) continue;
            lastType = type;
            lastNumber = number;
            if (DqOpen(type, number) != DQ_OK) continue;
            int connection = 0, uart = 0, serial = 0;
            DqGetTypeConnection(type, number, &connection);
            if (DqFindUART(type, number, &uart) == DQ_OK && uart) {
                char name[100] = {};
                DqGetNameDevice(type, number, name, sizeof name);
                DqGetSerialNumberDSP(type, number, &serial);
                m_inputs.push_back(orv::ansi::FromAnsi(name) + " № " + std::to_string(serial));
            }
            DqClose(type, number);
        }
    }

    LRESULT OnTick(WPARAM window, LPARAM) {
        if (static_cast<orv::win::HWND>(window) != handle() || !m_server.GetSafeHwnd()) return 0;
        const int channels = m_server.QuanChannel();
        for (int ch = 0; ch < channels; ++ch) m_server.NumFileUsed(ch);
        return 0;
    }

    CDSRV m_server;
    std::vector<std::string> m_inputs, m_outputs;
};

ORV_BEGIN_MESSAGE_MAP(COrvGPSCtrl, CUnitFrontEnd)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvGPSCtrl::OnTick)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvGPSCtrl, CUnitFrontEnd)
ORV_PROP_EX(4, "InputPort", GetInputPort, SetInputPort, m_input, "Номер последовательно порта или модуля АЦП",
            .since = 0x10000)
ORV_PROP_EX(1, "Speed", GetSpeed, SetSpeed, m_speed, "Скорость приема данных NMEA потока", .since = 0x10000)
ORV_PROP_EX(5, "OutputPort", GetOutputPort, SetOutputPort, m_output,
            "Последовательный порт для вывода NMEA потока данных", .since = 0x10000)
ORV_PROP_NOTIFY(2, "Synchro", m_synchro, "Разрешение синхронизации", SynchroSet, .since = 0x10000)
ORV_PROP_NOTIFY(3, "Lead", m_lead, "Время опережения запуска", LeadSet, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGPSCtrl)
