// The acoustic modem: reads and sets the clock and the surfacing time of an
// acoustic modem on a DAQ device's UART, sends it to sleep and resets it, as
// values arrive on its input pins; the two times come out as texts and the
// link's state as a logic value. Every command runs to its end inside the
// call that brought its value (modem.h speaks the protocol). Its settings
// open a menu of the devices found, to choose the one the modem hangs on.
#include <QMenu>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/network/ORVAcousticModem/modem.h"
#include "framework/glue/module.h"
#include "framework/menuplace.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::win::UINT kCommand = 0x0111;  // WM_COMMAND
constexpr int kFirstItem = 1000;
// The status timer and its period: the link's state goes out once a second.
constexpr std::uintptr_t kStatusTimer = 1;
constexpr orv::win::UINT kStatusPeriodMs = 1000;

constexpr std::uint32_t kVersion = 0x30009;
// The versions of the properties from which each later pin is there: a modem
// stored before has the pins of its time until it is stored again.
constexpr std::uint32_t kSetPinSince = 0x30008, kSleepPinSince = 0x30005, kResetPinSince = 0x30006,
                        kStatusPinSince = 0x30007;

constexpr orv::kit::In<std::string> kClockIn{
    {.id = 1, .name = "Время", .comment = "Установка времени АК", .x = 0, .y = 1.0f / 7, .multiLink = true}};
constexpr orv::kit::In<std::string> kSurfacingIn{
    {.id = 2, .name = "Всплытие", .comment = "Установка времени всплытия", .x = 0, .y = 2.0f / 7, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kReadIn{
    {.id = 3, .name = "Синхро", .comment = "Получить данные", .x = 0, .y = 3.0f / 7, .multiLink = true}};
constexpr orv::kit::Out<std::string> kClockOut{{.id = 4, .name = "Время", .comment = "Текущее время АК", .x = 1,
                                                .y = 0.2f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kSurfacingOut{{.id = 5, .name = "Всплытие", .comment = "Текущее время всплытия",
                                                    .x = 1, .y = 0.4f, .multiLink = true, .hostMark = true}};
// Runs of one pin, or of none for properties stored before the pin came.
constexpr orv::kit::InGroup<std::int32_t> kSetIn{
    {.name = "Уст. время", .comment = "Установить время", .x = 0, .y = 4.0f / 7, .multiLink = true}, {}};
constexpr orv::kit::InGroup<std::int32_t> kSleepIn{
    {.name = "Сон", .comment = "Переключить модем в режим сна", .x = 0, .y = 5.0f / 7, .multiLink = true}, {}};
constexpr orv::kit::InGroup<std::int32_t> kResetIn{
    {.name = "Перезагр.", .comment = "Перезагрузить модем", .x = 0, .y = 6.0f / 7, .multiLink = true}, {}};
constexpr orv::kit::OutGroup<std::int32_t> kStatusOut{
    {.name = "Статус", .comment = "Состояние связи с модемом", .x = 0, .y = 0.6f, .multiLink = true}, {}};
constexpr const orv::kit::PinHandle* kPins[] = {&kClockIn, &kSurfacingIn, &kReadIn, &kClockOut, &kSurfacingOut,
                                                &kSetIn,   &kSleepIn,     &kResetIn, &kStatusOut};
constexpr orv::kit::Shape kShape{.displayName = "Акустический модем",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 118,
                                 .version = kVersion,
                                 .layout = kPins};

}  // namespace

class CORVAcousticModemCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVAcousticModemCtrl() : COrvBasicOle(kShape) {}

    int OnCreateBlock() override {
        Scan();
        return 0;
    }

    void OnClose(std::uint32_t saveOption) override {
        orv::win::KillTimer(handle(), kStatusTimer);
        COrvBasicOle::OnClose(saveOption);
    }

    // Hidden while the project runs, the link's state sent once a second;
    // the inputs keep nothing to clear.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM) override {
        m_run = wParam != 0;
        HideComponent(m_run);
        if (m_run) orv::win::SetTimer(handle(), kStatusTimer, kStatusPeriodMs);
        else orv::win::KillTimer(handle(), kStatusTimer);
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }
    void EnableAU(std::uint8_t enable) {
        if (const orv::modem::Device* d = Selected()) orv::modem::SwitchUart(*d, enable != 0);
    }
    void DeviceChanged() {
        InvalidateControl();
        SetModifiedFlag();
    }

    std::int32_t device_ = 0;

protected:
    int PinCount(const orv::kit::PinHandle& group) const override {
        const std::uint32_t since = &group == &kSetIn     ? kSetPinSince
                                    : &group == &kSleepIn ? kSleepPinSince
                                    : &group == &kResetIn ? kResetPinSince
                                                          : kStatusPinSince;
        return m_loadedVersion == 0 || m_loadedVersion >= since ? 1 : 0;
    }

private:
    // ---- pins -------------------------------------------------------------------------------
    void OnClockIn(const std::string& text) { clockToSet_ = text; }
    void OnSurfacingIn(const std::string& text) { surfacingToSet_ = text; }
    void OnReadIn(std::int32_t v) {
        if (v != 0) ReadModem();
    }
    void OnSetIn(int, std::int32_t v) {
        if (v != 0) SetModem();
    }
    void OnSleepIn(int, std::int32_t v) {
        if (v == 0) return;
        if (const orv::modem::Device* d = Selected(); d && orv::modem::Sleep(*d)) Status(0);
    }
    void OnResetIn(int, std::int32_t v) {
        if (v == 0) return;
        if (const orv::modem::Device* d = Selected(); d && orv::modem::Reset(*d)) Status(0);
    }

    // ---- commands ---------------------------------------------------------------------------
    const orv::modem::Device* Selected() const {
        if (device_ < 0 || device_ >= static_cast<std::int32_t>(devices_.size())) return nullptr;
        return &devices_[std::size_t(device_)];
    }

    // A read that fails says so by the status alone: no times go out.
    void ReadModem() {
        const orv::modem::Device* d = Selected();
        const auto bytes = d ? orv::modem::Read(*d) : std::nullopt;
        if (!bytes) {
            Status(0, true);
            return;
        }
        const orv::modem::Time clock = orv::modem::ClockOf(*bytes);
        lastClock_ = orv::modem::FormatTime(clock);
        lastSurfacing_ = orv::modem::FormatTime(orv::modem::SurfacingOf(*bytes));
        const bool dated = clock.year != 0 && clock.month != 0 && clock.day != 0;
        Send(kClockOut, lastClock_);
        Send(kSurfacingOut, lastSurfacing_);
        Status(dated ? 1 : 0, true);
    }

    // The texts to set are taken by every set, sent or not.
    void SetModem() {
        const std::string clockText = std::move(clockToSet_);
        const std::string surfacingText = surfacingToSet_.empty() ? lastSurfacing_ : std::move(surfacingToSet_);
        clockToSet_.clear();
        surfacingToSet_.clear();
        const auto surfacing = orv::modem::ParseTime(surfacingText);
        const orv::modem::Device* d = Selected();
        if (!surfacing || !d) return;
        if (orv::modem::Set(*d, orv::modem::ParseTime(clockText), *surfacing) == orv::modem::SetResult::Failed)
            Status(0);
    }

    // The link's state goes out when it changes, after every read, and once
    // a second while the project runs.
    void Status(std::int32_t status, bool always = false) {
        const bool changed = status != status_;
        status_ = status;
        if (changed || always) Send(kStatusOut, 0, status_);
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kStatusTimer) Send(kStatusOut, 0, status_);
        return COrvBasicOle::OnTimer(id, lParam);
    }

    // ---- devices ----------------------------------------------------------------------------
    void Scan() {
        devices_ = orv::modem::ScanDevices();
        const auto count = static_cast<std::int32_t>(devices_.size());
        if (device_ >= count) device_ = count - 1;
        if (device_ < 0 || count == 0) device_ = 0;
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        Scan();
        if (devices_.empty()) return 0;
        if (!menu_) menu_ = std::make_unique<QMenu>();
        menu_->clear();
        const orv::win::HWND self = handle();
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            QAction* item = menu_->addAction(QString::fromStdString(devices_[i].label));
            item->setCheckable(true);
            item->setChecked(static_cast<std::int32_t>(i) == device_);
            const auto id = static_cast<WPARAM>(kFirstItem + static_cast<int>(i));
            QObject::connect(item, &QAction::triggered, menu_.get(),
                             [self, id] { orv::win::PostMessage(self, kCommand, id, 0); });
        }
        std::int32_t vertical = 0, horizontal = 0;
        fire(EV_GetViewScrollPosition, &vertical, &horizontal);
        menu_->popup(DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical));
        return 0;
    }

    // Any device of the menu may be chosen.
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
        if (id >= kFirstItem && id < kFirstItem + static_cast<int>(devices_.size())) device_ = id - kFirstItem;
        return 0;
    }

    std::string clockToSet_;
    std::string surfacingToSet_;
    std::string lastClock_;
    std::string lastSurfacing_;
    std::int32_t status_ = 0;
    std::vector<orv::modem::Device> devices_;
    std::unique_ptr<QMenu> menu_;
};

ORV_BEGIN_MESSAGE_MAP(CORVAcousticModemCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVAcousticModemCtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CORVAcousticModemCtrl::OnEditSettings)
ORV_ON_MESSAGE(kCommand, &CORVAcousticModemCtrl::OnCommand)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVAcousticModemCtrl, COrvBasicOle)
ORV_ON(kClockIn, OnClockIn)
ORV_ON(kSurfacingIn, OnSurfacingIn)
ORV_ON(kReadIn, OnReadIn)
ORV_ON(kSetIn, OnSetIn)
ORV_ON(kSleepIn, OnSleepIn)
ORV_ON(kResetIn, OnResetIn)
ORV_PROP_NOTIFY(5, "Device", device_, "Устройство", DeviceChanged, .since = 0x30004)
ORV_DISP_METHOD(6, "EnableAU", EnableAU)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVAcousticModemCtrl)
