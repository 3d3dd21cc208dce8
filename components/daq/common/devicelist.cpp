/*
 * Probes the DAQ devices present and keeps one of them chosen across rescans and project loads. A
 * scan fills the list; Resolve then turns the stored type and number into a position in it, or the
 * position into a type and number when these are unknown. The menu changes nothing itself: it
 * posts the picked position to the component's window as a command.
 */
#include "components/daq/common/devicelist.h"

#include <QMenu>

#include <algorithm>

#include "framework/menuplace.h"
#include "platform/daqlib/daqlib.h"

namespace orv::daq {

namespace {

constexpr orv::win::UINT kCommand = 0x0111;  // WM_COMMAND

}  // namespace

std::vector<FoundDevice> ScanDevices(std::string_view serialSeparator, bool converters) {
    std::vector<FoundDevice> found;
    // The driver calls below rely on the device being open, which it is while the callback runs;
    // returning false has it closed again.
    ForEachDevice(kEveryDevice, [&](int type, int number) {
        FoundDevice d;
        d.type = type;
        d.number = number;
        d.name = DeviceName(type, number, serialSeparator);
        if (converters) {
            int present = 0;
            // The count is read only when the driver answers and reports a converter; otherwise it
            // stays 0, which stands for none.
            if (DqGetEnableADC(type, number, &present) == DQ_OK && present)
                DqGetQuantityChannelADC(type, number, &d.adcChannels);
            present = 0;
            if (DqGetEnableDAC(type, number, &present) == DQ_OK && present)
                DqGetQuantityChannelDAC(type, number, &d.dacChannels);
        }
        found.push_back(std::move(d));
        return false;
    });
    return found;
}

void DeviceChoice::Exchange(CPropExchange* px, std::string_view positionName, std::uint32_t since) {
    // Data older than since holds no choice. A load then resets everything, the scanned list
    // included; a save writes nothing.
    if (px->GetVersion() < since) {
        if (px->IsLoading()) *this = DeviceChoice{};
        return;
    }
    px->Exchange(positionName, m_position, 0);
    // Older projects keep the position alone: the device is then the one at that position.
    px->Exchange("Тип выбранного устройства", m_type, -1);
    px->Exchange("Номер выбранного устройства", m_number, -1);
    // The list is scanned when the window is made; a component loaded later finds its device at once.
    if (px->IsLoading() && !m_devices.empty()) Resolve();
}

void DeviceChoice::Rescan(std::string_view serialSeparator, bool converters) {
    m_devices = ScanDevices(serialSeparator, converters);
    Resolve();
}

void DeviceChoice::Resolve() {
    // Type and number win over the position: with devices 3/0, 3/1 and 5/0 and a stored 5/0, the
    // position becomes 2 whatever it was.
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                 [this](const FoundDevice& d) { return d.type == m_type && d.number == m_number; });
    if (it != m_devices.end()) {
        m_position = static_cast<std::int32_t>(it - m_devices.begin());
        return;
    }
    // Position 4 in a list of two becomes 1. The empty list is handled apart because clamp needs
    // an upper bound not below the lower one.
    m_position = m_devices.empty() ? 0 : std::clamp<std::int32_t>(m_position, 0, static_cast<std::int32_t>(m_devices.size()) - 1);
    // A device known only by its position is known by type and number from now on;
    // a chosen device that is away keeps its type and number until it is back.
    if (m_type < 0 && !m_devices.empty()) {
        m_type = m_devices[std::size_t(m_position)].type;
        m_number = m_devices[std::size_t(m_position)].number;
    }
}

bool DeviceChoice::Choose(int position) {
    if (position < 0 || position >= static_cast<int>(m_devices.size())) return false;
    m_position = position;
    m_type = m_devices[std::size_t(position)].type;
    m_number = m_devices[std::size_t(position)].number;
    return true;
}

const FoundDevice* DeviceChoice::current() const {
    // setPosition stores its value unchecked, so the range is tested here. The pointer goes stale
    // with the next Rescan.
    if (m_position < 0 || m_position >= static_cast<std::int32_t>(m_devices.size())) return nullptr;
    return &m_devices[std::size_t(m_position)];
}

void DeviceChoice::ShowMenu(COrvBasicOle& component, std::unique_ptr<QMenu>& menu) const {
    if (m_devices.empty()) return;
    // popup returns at once, so the menu lives with the caller and is reused.
    if (!menu) menu = std::make_unique<QMenu>();
    menu->clear();
    const orv::win::HWND self = component.handle();
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        QAction* item = menu->addAction(QString::fromStdString(m_devices[i].name));
        item->setCheckable(true);
        item->setChecked(static_cast<std::int32_t>(i) == m_position);
        const auto id = static_cast<orv::win::WPARAM>(kFirstCommand + i);
        // Handle and id are captured by value because the item is triggered after this method has
        // returned. The third device posts 1002.
        QObject::connect(item, &QAction::triggered, menu.get(),
                         [self, id] { orv::win::PostMessage(self, kCommand, id, 0); });
    }
    std::int32_t vertical = 0, horizontal = 0;
    component.fire(orv::proto::EV_GetViewScrollPosition, &vertical, &horizontal);
    menu->popup(DesignPageMenuPoint(component.m_parentWindow, component.m_left, component.m_top,
                                    component.m_height, horizontal, vertical));
}

}  // namespace orv::daq
