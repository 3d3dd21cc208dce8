// The RS-232 interface: texts that arrive on its input go to a serial port,
// and what the port receives goes out on its output. The serial work is the
// serial-port control's ("MSCOMMLib.MSComm.1"), hosted hidden inside the
// component and driven by dispatch ids: configured and opened when the
// project runs, closed when it stops.
//
// Texts inside the system are UTF-8; on the line they are the system's 8-bit
// code page, so each side is converted at this border. What was received is
// kept as bytes (a zero byte among them), the newest 64 KiB of it.
#include <cstdint>
#include <string>

#include "framework/ansi.h"
#include "framework/glue/module.h"
#include "framework/helptext.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr const char* kCommClsid = "{648A5600-2C6E-101B-82B6-000000000014}";

// The control's members.
enum CommDispId : orv::com::DispId {
    kCommPort = 4,
    kPortOpen = 20,
    kSettings = 23,
    kOutput = 25,
    kInput = 26,
    kCommEvent = 27,
    kOnComm = 1,
};
constexpr std::int16_t kEventReceive = 2;

// The received text keeps the newest bytes up to this many.
constexpr std::size_t kMaxReceived = 64 * 1024;

constexpr orv::kit::In<std::string> kOutputPin{
    {.id = 1, .name = "OutputDat", .comment = "Отправляемые данные", .x = 0, .y = 1.0f / 3, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kSwitchPin{{.id = 2, .name = "Вкл\\Выкл",
                                                 .comment = "Начало работы по интерфейсу RS-232", .x = 0,
                                                 .y = 2.0f / 3, .multiLink = true}};
constexpr orv::kit::Out<std::string> kInputPin{{.id = 3, .name = "InputDat", .comment = "Массив принятых значений",
                                                .x = 1, .y = 0.5f, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kOutputPin, &kSwitchPin, &kInputPin};
constexpr orv::kit::Shape kShape{.displayName = "Интерфейс RS-232",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .layout = kPins};

// The configuration the control is given before its line settings, in order.
struct ConfigPut {
    orv::com::DispId id;
    Variant value;
};
const ConfigPut kConfiguration[] = {
    {9, Variant(true)},
    {28, Variant(false)},
    {10, Variant(std::int32_t(0))},
    {11, Variant(std::int16_t(1024))},
    {14, Variant(std::int16_t(0))},
    {29, Variant(std::int32_t(1))},
    {16, Variant(false)},
    {17, Variant(std::int16_t(512))},
    {21, Variant(std::int16_t(1))},
    {22, Variant(false)},
    {24, Variant(std::int16_t(1))},
};

}  // namespace

class COrvComPortCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    COrvComPortCtrl() : COrvBasicOle(kShape), events_(orv::com::makeRef<Events>(this)) {}
    ~COrvComPortCtrl() override { Unhook(); }

    int OnCreateBlock() override {
        CreateInnerControl(kCommClsid, false, "");
        if (m_innerControl) {
            m_innerControl->showWindow(false);
            m_innerControl->SetClientSite(events_.get(), 1001);
        }
        Setqueue(15);
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        Unhook();
        COrvBasicOle::OnClose(saveOption);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam) ApplySettings();
        else ClosePort();
        received_.clear();
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins -------------------------------------------------------------------------------
    void OnOutput(const std::string& text) {
        if (sendSwitch_ != 0) Call(kOutput, Variant(orv::ansi::ToAnsi(text)));
    }
    void OnSwitch(std::int32_t v) {
        sendSwitch_ = v;
        received_.clear();
    }

    // ---- properties -------------------------------------------------------------------------
    // A line setting put: an open port takes it by being closed and set up again.
    void LineChanged() {
        if (Running()) {
            ClosePort();
            ApplySettings();
        }
        SetModifiedFlag();
    }

    std::int32_t portNumber_ = 7;
    std::string speed_ = "9600";
    std::string parity_ = "N";
    std::string dataBits_ = "8";
    std::string stopBits_ = "1";
    std::int32_t sendSwitch_ = 1;

private:
    // The control's event sink: OnComm arrives as method 1 with the control id.
    class Events : public orv::com::Dispatch {
        ORV_DECLARE_DISPATCH_MAP()
    public:
        explicit Events(COrvComPortCtrl* owner) : owner_(owner) {}
        void OnComm(std::int32_t) {
            if (owner_) owner_->OnComm();
        }
        COrvComPortCtrl* owner_;
    };

    void Unhook() {
        events_->owner_ = nullptr;
        if (m_innerControl) m_innerControl->unadvise();
    }

    // A put to the control; false when there is none or it refused (which
    // ends what called it, as the control's exceptions do).
    bool Call(orv::com::DispId id, const Variant& value) {
        return m_innerControl && m_innerControl->putProperty(id, value) == orv::com::S_OK;
    }
    bool PortOpen() {
        Variant open;
        return m_innerControl && m_innerControl->getProperty(kPortOpen, open) == orv::com::S_OK &&
               open.to<bool>().value_or(false);
    }

    void ApplySettings() {
        if (!m_innerControl) return;
        if (!Call(kCommPort, Variant(static_cast<std::int16_t>(portNumber_)))) return;
        for (const ConfigPut& put : kConfiguration)
            if (!Call(put.id, put.value)) return;
        if (!Call(kSettings, Variant(speed_ + ", " + parity_ + ", " + dataBits_ + ", " + stopBits_))) return;
        if (!PortOpen()) Call(kPortOpen, Variant(true));
    }

    void ClosePort() {
        if (PortOpen()) Call(kPortOpen, Variant(false));
    }

    void OnComm() {
        Variant code, data;
        if (!m_innerControl || m_innerControl->getProperty(kCommEvent, code) != orv::com::S_OK) return;
        if (code.to<std::int32_t>().value_or(0) != kEventReceive) return;
        if (m_innerControl->getProperty(kInput, data) != orv::com::S_OK) return;
        const auto bytes = data.to<std::string>();
        if (!bytes || bytes->empty()) return;
        received_ += *bytes;
        if (received_.size() > kMaxReceived) received_.erase(0, received_.size() - kMaxReceived);
        Send(kInputPin, orv::WithHelpText(orv::ansi::FromAnsi(received_), sHelpString));
    }

    std::string received_;  // bytes, as the line carried them
    orv::com::Ref<Events> events_;
};

ORV_BEGIN_DISPATCH_MAP(COrvComPortCtrl::Events, orv::com::Dispatch)
ORV_DISP_METHOD(kOnComm, "OnComm", OnComm)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_MEMBERS(COrvComPortCtrl, COrvBasicOle)
ORV_ON(kOutputPin, OnOutput)
ORV_ON(kSwitchPin, OnSwitch)
ORV_PROP_NOTIFY(1, "PortNumber", portNumber_, "Номер порта", LineChanged, .since = 0x10000, .min = 1, .max = 255)
ORV_KEPT(sendSwitch_, "Статус", .since = 0x10000)
ORV_PROP_NOTIFY(2, "Bode", speed_, "Скорость", LineChanged, .since = 0x10000)
ORV_PROP_NOTIFY(3, "Parity", parity_, "Четность", LineChanged, .since = 0x10000)
ORV_PROP_NOTIFY(4, "Data", dataBits_, "Биты данных", LineChanged, .since = 0x10000)
ORV_PROP_NOTIFY(5, "StopBit", stopBits_, "Стоповые биты", LineChanged, .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvComPortCtrl)
