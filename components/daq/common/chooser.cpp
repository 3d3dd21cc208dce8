/*
 * Ties a popup-menu device choice to a component's life: the devices are scanned at creation and
 * again before each menu, and a menu command that changes the choice marks the project modified
 * and calls OnDeviceChosen. The version remembered while loading decides at creation how many pins
 * remain, so loading must come before OnCreateBlock.
 */
#include "components/daq/common/chooser.h"

#include <QMenu>

#include "platform/daqlib/daqlib.h"

using namespace orv::proto;

namespace {
constexpr orv::win::UINT kCommand = 0x0111;  // WM_COMMAND
}

ORV_BEGIN_MESSAGE_MAP(CDeviceChooser, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CDeviceChooser::OnEditSettings)
ORV_ON_MESSAGE(kCommand, &CDeviceChooser::OnCommand)
ORV_END_MESSAGE_MAP()

CDeviceChooser::CDeviceChooser(const orv::kit::Shape& shape, const orv::daq::ChooserSpec& spec)
    : COrvBasicOle(shape), m_spec(spec) {}

CDeviceChooser::~CDeviceChooser() = default;

int CDeviceChooser::OnCreateBlock() {
    // Only the pins whose version both this component and its data reach.
    if (m_dataVersion != 0 && !m_spec.pinSince.empty()) {
        // Entries never decrease, so counting stops at the first newer one: with 0x10000, 0x10000,
        // 0x20000 and data of 0x10000, two pins stay. Without loaded data all pins stay.
        std::size_t keep = 0;
        while (keep < m_spec.pinSince.size() && m_spec.pinSince[keep] <= m_dataVersion) ++keep;
        const std::size_t declared = shape()->layout.empty() ? shape()->pins.size() : shape()->layout.size();
        if (keep < declared && keep < m_pins.size()) {
            // The pins stand in the order of their ids, the property-manager pin last.
            m_pins.erase(m_pins.begin() + static_cast<std::ptrdiff_t>(keep), m_pins.end());
            // The erase also removed the property-manager pin at the end, so it is added again.
            AddPropertyManagerPin();
        }
    }
    Rescan();
    return 0;
}

void CDeviceChooser::ExchangeDevice(CPropExchange* px) {
    if (px->IsLoading()) m_dataVersion = px->GetVersion();
    m_choice.Exchange(px, m_spec.positionName, m_spec.positionSince);
}

bool CDeviceChooser::OpenDevice(int type, int number) { return DqOpen(type, number) == DQ_OK; }

void CDeviceChooser::CloseDevice(int type, int number) { DqClose(type, number); }

CDeviceChooser::LRESULT CDeviceChooser::OnEditSettings(WPARAM, LPARAM) {
    Rescan();
    m_choice.ShowMenu(*this, m_menu);
    return 1;
}

CDeviceChooser::LRESULT CDeviceChooser::OnCommand(WPARAM wParam, LPARAM) {
    const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
    // Menu ids start at kFirstCommand; the subtraction turns the id into a choice counted from
    // zero.
    if (m_choice.Choose(id - orv::daq::DeviceChoice::kFirstCommand)) {
        SetModifiedFlag();
        OnDeviceChosen();
    }
    return 0;
}
