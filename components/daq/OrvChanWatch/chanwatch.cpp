// The device and channel change watch: while a project runs it says on pin 1
// which channel or device came or went, and publishes the current lists of
// devices, ADC channels, DAC channels, virtual channels and generator
// outputs. The host pushes the data server's lists; the framework compares
// each push with the one before and reports the difference.
#include <cstdio>
#include <string>

#include "components/daq/common/devicelist.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {

// Texts only, down the right side in sevenths of the height (the generators
// above the virtual channels).
constexpr orv::kit::Out<std::string> kInfo{
    {.id = 1, .name = "Инфо", .comment = "Информация о каналах", .y = 1.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kDeviceList{
    {.id = 2, .name = "Устройства", .comment = "Текущий список устройств", .y = 2.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kAdcList{
    {.id = 3, .name = "Кан. АЦП", .comment = "Текущий список включенных каналов АЦП", .y = 3.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kDacList{
    {.id = 4, .name = "Кан. ЦАП", .comment = "Текущий список включенных каналов ЦАП", .y = 4.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kVirtualList{{.id = 5, .name = "Вирт. кан.",
                                                   .comment = "Текущий список включенных виртуальных каналов",
                                                   .y = 6.0f / 7, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::string> kGeneratorList{{.id = 6, .name = "Дост. ЦАП",
                                                     .comment = "Текущий список доступных каналов ЦАП", .y = 5.0f / 7,
                                                     .multiLink = true, .hostMark = true}};
// The order here is that of the ids, not of the heights: ids 5 and 6 change places on the side.
constexpr const orv::kit::PinHandle* kPins[] = {&kInfo,    &kDeviceList,   &kAdcList,
                                                &kDacList, &kVirtualList, &kGeneratorList};

constexpr orv::kit::Shape kShape{.displayName = "Фиксация изменений",
                                 .sides = {.right = true, .bottom = true},
                                 .width = 115,
                                 .height = 116,
                                 .version = 0x30000,
                                 .serverClient = true,
                                 .layout = kPins};

// Channel kinds as the data server gives them.
constexpr int kAdcChannel = 0, kVirtualChannel = 1, kDacChannel = 4;

// The place in this table is the type code, so an entry may not be moved or dropped; codes 18 and
// 19 share one name.
constexpr const char* kTypeNames[] = {"ORV L1",     "ORV L2", "ORV L3",     "ORV L4", "ORV L5", "ORV L6", "ORV L7 USB",
                                      "ORV L8",     "ORV L9", "ORV LA USB", "ORV M2", "ORV LB USB", "ORV M1", "ORVM6",
                                      "ORVQ1",      "ORVQ2",  "ORV M3",     "ORV M4", "ORVM5",  "ORVM5"};

// The cast turns a negative code into a very large number, so one comparison rejects both ends: -1
// becomes 4294967295 and gives the fallback text, as does 20.
std::string TypeName(int code) {
    const auto at = static_cast<unsigned>(code);
    return at < std::size(kTypeNames) ? kTypeNames[at] : "Неизвестное устройство";
}

// Fills a format by plain text replacement, not by printf. The format must hold both %s and %d: if
// one is absent, find gives npos and replace throws std::out_of_range. Type code 2 with number 5
// turns "Устройство %s №%d подключено" into "Устройство ORV L3 №5 подключено".
std::string DeviceText(const char* format, const deviceInfoS& d) {
    // The longest int, -2147483648, takes 11 characters and the closing zero, so 16 are enough.
    char number[16];
    std::snprintf(number, sizeof number, "%d", d.c);
    std::string text = format;
    text.replace(text.find("%s"), 2, TypeName(d.a));
    text.replace(text.find("%d"), 2, number);
    return text;
}

}  // namespace

// Each change takes the same course: a text on pin 1 for every entry the user's flags let through,
// then the whole lists again. Outside a run nothing is sent, and the start of the next run
// publishes the lists as they then stand.
class COrvChanWatchCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvChanWatchCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // The arguments go unused: the names come from m_addedChannels, which has to be filled before
    // this is called.
    int OnChannelsAdded(int, int) override {
        Report(m_addedChannels, " - подключен", 1);
        return 0;
    }
    int OnChannelsRemoved(int, int) override {
        Report(m_removedChannels, " - отключен", 0);
        return 0;
    }
    // Running() is asked after the base has handled the change, and decides instead of the run
    // argument. The lists go out here so that the outputs hold them before the first change comes.
    LRESULT OnRunModeChanged(WPARAM run, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRunModeChanged(run, lParam);
        if (Running()) {
            PublishDevices();
            PublishChannels();
        }
        return r;
    }

    // These four flags filter the texts on pin 1 only; a kind switched off still appears in its
    // published list.
    orv::com::VariantBool m_adc = orv::com::VariantBool::True;
    orv::com::VariantBool m_dac = orv::com::VariantBool::True;
    orv::com::VariantBool m_virtual = orv::com::VariantBool::True;
    orv::com::VariantBool m_devices = orv::com::VariantBool::True;

private:
    // A kind other than the three known ones has no flag and counts as switched off, so its
    // changes are not announced.
    bool Reacts(int kind) const {
        const orv::com::VariantBool* flag = kind == kAdcChannel     ? &m_adc
                                            : kind == kDacChannel   ? &m_dac
                                            : kind == kVirtualChannel ? &m_virtual
                                                                      : nullptr;
        return flag && orv::com::fromVariantBool(*flag);
    }
    // The value sent along with the text tells the direction without parsing it: 1 for connected,
    // 0 for disconnected.
    void Report(const std::vector<chanInfoS>& changed, const char* suffix, std::int32_t value) {
        if (!Running()) return;
        for (const chanInfoS& c : changed)
            if (Reacts(c.integer)) SendAs(kInfo, 0, c.name + suffix, value, VALUE_TEXT);
        // Once after the loop, and even when the flags held back every text, since the lists have
        // changed all the same.
        PublishChannels();
    }
    // The message route ends in the same overrides; the zeros merely fill arguments they ignore.
    LRESULT OnChannelsAddedMessage(WPARAM, LPARAM) { return OnChannelsAdded(0, 0); }
    LRESULT OnChannelsRemovedMessage(WPARAM, LPARAM) { return OnChannelsRemoved(0, 0); }
    LRESULT OnDevicesAdded(WPARAM, LPARAM) { return ReportDevices(m_addedDevices, "Устройство %s №%d подключено", 1); }
    LRESULT OnDevicesRemoved(WPARAM, LPARAM) { return ReportDevices(m_removedDevices, "Устройство %s №%d отключено", 0); }
    // The flag is tested once for the whole batch, as devices have a single switch where channels
    // have one per kind.
    LRESULT ReportDevices(const std::vector<deviceInfoS>& changed, const char* format, std::int32_t value) {
        if (!Running()) return 0;
        if (orv::com::fromVariantBool(m_devices))
            for (const deviceInfoS& d : changed) SendAs(kInfo, 0, DeviceText(format, d), value, VALUE_TEXT);
        PublishDevices();
        return 0;
    }
    void PublishChannels();
    void PublishDevices();
};

ORV_BEGIN_MESSAGE_MAP(COrvChanWatchCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_CHANNELS_ADDED, &COrvChanWatchCtrl::OnChannelsAddedMessage)
ORV_ON_MESSAGE(WM_ORV_CHANNELS_REMOVED, &COrvChanWatchCtrl::OnChannelsRemovedMessage)
ORV_ON_MESSAGE(WM_ORV_DEVICES_ADDED, &COrvChanWatchCtrl::OnDevicesAdded)
ORV_ON_MESSAGE(WM_ORV_DEVICES_REMOVED, &COrvChanWatchCtrl::OnDevicesRemoved)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvChanWatchCtrl, COrvBasicOle)
ORV_PROP(1, "ADCChannels", m_adc, "Реакция на реальный канал", .since = 0x10000)
ORV_PROP(2, "DACChannels", m_dac, "Реакция на ЦАП", .since = 0x10000)
ORV_PROP(3, "VirtualChannels", m_virtual, "Реакция на виртуальный канал", .since = 0x10000)
ORV_PROP(4, "Devices", m_devices, "Реакция на устройства", .since = 0x30000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

void COrvChanWatchCtrl::PublishChannels() {
    std::string adc, dac, virtuals, generators;
    // The lists are built anew from m_curChannels, which must therefore already reflect the
    // change. Every name is closed by a semicolon, the last one too: "a;b;".
    for (const chanInfoS& c : m_curChannels) {
        if (c.integer == kAdcChannel) adc += c.name + ";";
        else if (c.integer == kDacChannel) dac += c.name + ";";
        else if (c.integer == kVirtualChannel) virtuals += c.name + ";";
    }
    // Starts at zero so that the generator list stays empty if the event leaves the count
    // untouched.
    std::int32_t outputs = 0;
    fire(EV_getMaxQuanDac, &outputs);
    // Generators are numbered from 1: a count of 2 gives "Генератор 1;Генератор 2;".
    for (std::int32_t i = 1; i <= outputs; ++i) generators += "Генератор " + std::to_string(i) + ";";
    // Empty texts are sent as well; otherwise an output would go on showing the last channel after
    // its removal.
    Send(kAdcList, adc);
    Send(kDacList, dac);
    Send(kVirtualList, virtuals);
    Send(kGeneratorList, generators);
}

// Walks the devices afresh instead of applying the added and removed lists. The names come from
// DeviceName, not from kTypeNames, so an edit to that table alters the texts on pin 1 but not this
// list.
void COrvChanWatchCtrl::PublishDevices() {
    std::string text;
    orv::daq::ForEachDevice(orv::daq::kEveryDevice, [&](int type, int number) {
        text += orv::daq::DeviceName(type, number, " №") + ";";
        return false;
    });
    Send(kDeviceList, text);
}

ORV_COMPONENT_CLASS(COrvChanWatchCtrl)
