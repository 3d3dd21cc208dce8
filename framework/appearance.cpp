// Base properties, geometry, caption and appearance.

#include "framework/orvbasicole.h"

#include <QWidget>

#include "framework/baseprops.h"
#include "framework/innercontrol.h"
#include "platform/com/guid.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

void COrvBasicOle::ExchangeBaseProperties(CPropExchange* px, std::int32_t version) {
    m_exchangeVersion = version;
    m_loadedVersion = ExchangeVersion(px, static_cast<std::uint32_t>(version));
    if (!m_basePersist) return;
    // A component the host has already identified is not re-initialised from stored properties.
    if (px->IsLoading() && uniqueIdent != 0) return;
    COleControl::DoPropExchange(px);
    ExchangeNameAndPlace(px, *this);
    px->Exchange("Порядковый номер загрузки", queue);
    px->Exchange("Имя канала", m_channelName, std::string("№ канала"));
    px->Exchange("уникальный ID канала", m_channelUniqueId);
    px->Exchange("Подсказка", sHelpString, std::string());
}

void ExchangeNameAndPlace(CPropExchange* px, COrvBasicOle& c) {
    std::int32_t reserved = 0;
    px->Exchange("Назваzние", c.Caption);
    px->Exchange("Ширина", c.m_width);
    px->Exchange("Высота", c.m_height);
    px->Exchange("Лево", c.m_left, 0);
    px->Exchange("Верх", c.m_top, 0);
    px->Exchange("Идентификатор", c.uniqueIdent, 0);
    px->Exchange("Идент.2", c.SecondIdent, 0);
    px->Exchange("Идент вн.объекта", reserved, 0);
    reserved = 0;
    px->Exchange("Левый отступ", reserved, 0);
    reserved = 0;
    px->Exchange("Правый отступ", reserved, 0);
}

// ---- dispatch properties -----------------------------------------------------------

void COrvBasicOle::SetuniqueIdent(std::int32_t v) {
    uniqueIdent = v;
    SetModifiedFlag();
}
void COrvBasicOle::SetSecondIdent(std::int32_t v) {
    SecondIdent = v;
    SetModifiedFlag();
}
void COrvBasicOle::Setqueue(std::int32_t v) {
    queue = v;
    SetModifiedFlag();
}
void COrvBasicOle::SetQueOnRun(std::int32_t v) {
    QueOnRun = v;
    SetModifiedFlag();
}
void COrvBasicOle::SetIsSource(std::int32_t v) {
    m_basePersist = v != 0;
    SetModifiedFlag();
}

void COrvBasicOle::SetCaption(const std::string& v) {
    Caption = v;
    orv::win::PostMessage(m_parentWindow, WM_ORV_CAPTION_CHANGED, m_ownWindow, 0);
    SetModifiedFlag();
}

void COrvBasicOle::SetsHelpString(const std::string& v) {
    sHelpString = v;
    SetModifiedFlag();
}

void COrvBasicOle::SetConfiguration(const std::string& v) {
    Configuration = v;
    orv::win::PostMessage(m_parentWindow, WM_ORV_CONFIG_CHANGED, m_ownWindow, 0);
    SetModifiedFlag();
}

void COrvBasicOle::SetIsVisibleAtRunTime(orv::com::VariantBool v) {
    const std::int32_t value = static_cast<std::int16_t>(v);
    if (value == IsVisibleAtRunTime) return;
    IsVisibleAtRunTime = value;
    if (m_viewMode == VIEW_OPERATOR && m_run) showWindow(value != 0);
    SetModifiedFlag();
}

void COrvBasicOle::SetWidth(std::uint32_t v) {
    if (static_cast<int>(v) == m_width) return;
    m_width = static_cast<int>(v);
    SetStandardSize(m_width, m_height, m_width, m_height, false);
    FirePositionChanged(uniqueIdent, m_left, m_top, m_width, m_height);
    SetModifiedFlag();
}

void COrvBasicOle::SetHeight(std::uint32_t v) {
    if (static_cast<int>(v) == m_height) return;
    m_height = static_cast<int>(v);
    SetStandardSize(m_width, m_height, m_width, m_height, false);
    FirePositionChanged(uniqueIdent, m_left, m_top, m_width, m_height);
    SetModifiedFlag();
}

void COrvBasicOle::SetLeft(std::uint32_t v) {
    if (static_cast<int>(v) == m_left) return;
    m_left = static_cast<int>(v);
    moveWindow({m_left, m_top, m_left + m_width, m_top + m_height});
    FirePositionChanged(uniqueIdent, m_left, m_top, m_width, m_height);
    SetModifiedFlag();
}

void COrvBasicOle::SetTop(std::uint32_t v) {
    if (static_cast<int>(v) == m_top) return;
    m_top = static_cast<int>(v);
    moveWindow({m_left, m_top, m_left + m_width, m_top + m_height});
    FirePositionChanged(uniqueIdent, m_left, m_top, m_width, m_height);
    SetModifiedFlag();
}

// ---- geometry --------------------------------------------------------------------------

void COrvBasicOle::SetComponentSize(int width, int height) {
    m_width = width;
    m_height = height;
    moveWindow({m_left, m_top, m_left + width, m_top + height});
}

void COrvBasicOle::SetStandardSize(int width, int height, int pageWidth, int pageHeight, bool remember) {
    if (m_viewMode == VIEW_OPERATOR) {
        SetOffsets(false, false, false, false);
        SetComponentSize(pageWidth, pageHeight);
        if (remember) {
            m_standardWidth = m_width;
            m_standardHeight = m_height;
        }
    } else if (m_viewMode == VIEW_DESIGN) {
        if (remember) {
            m_standardWidth = width;
            m_standardHeight = height;
        }
    }
}

bool COrvBasicOle::SetOffsets(bool left, bool right, bool top, bool bottom) {
    m_leftOffset = left ? 1 : 0;
    m_rightOffset = right ? 1 : 0;
    m_topOffset = top ? 1 : 0;
    m_bottomOffset = bottom ? 1 : 0;
    return true;
}

LRESULT COrvBasicOle::OnSizeMessage(WPARAM type, LPARAM size) {
    OnSize(static_cast<std::uint32_t>(type), orv::win::LOWORD(size), orv::win::HIWORD(size));
    return 0;
}

LRESULT COrvBasicOle::OnShowWindowMessage(WPARAM show, LPARAM status) {
    return COleControl::defaultHandler(orv::win::WM_SHOWWINDOW, show, status);
}

void COrvBasicOle::OnSize(std::uint32_t, int cx, int cy) {
    m_width = cx;
    m_height = cy;
    if (m_innerControl && m_innerControl->handle() && m_innerControl->isVisible()) {
        const int m = m_innerMargin;
        const int x = m + 10 * m_leftOffset;
        const int y = m + 10 * m_topOffset;
        const int w = cx - 2 * m - 10 * (m_leftOffset + m_rightOffset);
        const int h = cy - 2 * m - 10 * (m_topOffset + m_bottomOffset);
        m_innerControl->moveWindow({x, y, x + w, y + h});
        m_innerControl->InvalidateControl();
    }
}

LRESULT COrvBasicOle::OnToggleWidth(WPARAM, LPARAM) {
    int width;
    if (m_leftOffset && m_rightOffset)
        width = m_width == 75 ? 180 : 75;
    else
        width = m_width == 55 ? 115 : 55;
    SetWidth(static_cast<std::uint32_t>(width));
    return 0;
}

LRESULT COrvBasicOle::OnSetBackColor(WPARAM color, LPARAM) {
    m_backColor = static_cast<std::uint32_t>(color);
    m_backRed = static_cast<std::int16_t>(m_backColor & 0xFF);
    m_backGreen = static_cast<std::int16_t>((m_backColor >> 8) & 0xFF);
    m_backBlue = static_cast<std::int16_t>((m_backColor >> 16) & 0xFF);
    InvalidateControl();
    return 0;
}

void COrvBasicOle::HideComponent(bool hide) {
    if (IsVisibleAtRunTime != 0) return;
    if (hide) {
        showWindow(false);
        orv::win::PostMessage(m_parentWindow, WM_ORV_CAPTION_CHANGED, m_ownWindow, 0);
    } else {
        showWindow(true);
    }
}

void COrvBasicOle::CreateInnerControl(const std::string& clsid, bool enabled, const std::string&) {
    if (!orv::com::Guid::parse(clsid)) return;
    m_innerControlClass = clsid;
    std::string error;
    auto inner = createControl(clsid, &error);
    if (!inner) return;
    orv::framework::CreateInnerControl(*this, inner, enabled);
}

bool orv::framework::CreateInnerControl(COrvBasicOle& owner, orv::com::Ref<COleControl> inner, bool enabled) {
    if (!inner) return false;
    if (!inner->CreateControlWindow(owner.handle(), {0, 0, owner.m_width - 10, owner.m_height}, 1001)) return false;
    inner->showWindow(true);
    inner->SetEnabled(enabled);
    owner.m_innerControl = inner;
    owner.m_innerControlCreated = true;
    return true;
}

// ---- caption ------------------------------------------------------------------------------

void COrvBasicOle::SetDefaultCaption(const std::string& displayName) {
    Caption = displayName + "_" + std::to_string(moduleState().instances.size());
    SetsHelpString(Caption);
    SetModifiedFlag();
}

void COrvBasicOle::SetCaptionIfEmpty(const std::string& text) {
    if (Caption.empty()) SetCaption(text);
}

void COrvBasicOle::SetCaptionText(const std::string& text) { Caption = text; }

// ---- pins and size to the host ---------------------------------------------------------------

LRESULT COrvBasicOle::OnRefreshPins(WPARAM, LPARAM) {
    if (m_viewMode != VIEW_DESIGN) {
        const auto r = rect();
        m_clientRect = {0, 0, r.width(), r.height()};
        OnSize(0, m_width, m_height);
    } else if (uniqueIdent != 0) {
        for (std::size_t i = 0; i < m_pins.size(); ++i) {
            const contactPinInfoS pin = m_pins[i];
            fire(EV_ContactPinInformation, uniqueIdent, std::int32_t(pin.pinId), pin.name, pin.comment, pin.x, pin.y,
                 std::int32_t(pin.direction), std::int32_t(pin.pinType), std::int32_t(pin.valueType),
                 orv::com::toVariantBool(pin.flagA), orv::com::toVariantBool(pin.flagB));
        }
        fire(EV_refreshStandardSize, uniqueIdent, std::int32_t(m_standardWidth), std::int32_t(m_standardHeight),
             std::int32_t(m_leftOffset), std::int32_t(m_rightOffset), std::int32_t(m_topOffset),
             std::int32_t(m_bottomOffset));
    }
    return 0;
}

LRESULT COrvBasicOle::OnWindowPosChanging(WPARAM wParam, LPARAM lParam) {
    if (m_viewMode == VIEW_DESIGN && lParam) {
        auto* pos = reinterpret_cast<orv::win::WindowPos*>(lParam);
        pos->flags &= ~orv::win::SWP_SHOWWINDOW;
    }
    return COleControl::defaultHandler(orv::win::WM_WINDOWPOSCHANGING, wParam, lParam);
}
