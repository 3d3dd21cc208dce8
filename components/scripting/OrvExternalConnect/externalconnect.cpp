// The inter-page connection: a transmitter on the page where values arise and
// a receiver on the page where they are used, joined by a link from the
// transmitter's output to the receiver's input across the pages. Whatever
// arrives on one pin leaves through the other. The partner is chosen from a
// menu of the connections of the other kind the host lists; a choice has the
// design page draw the link, as if the user had drawn it pin to pin.
#include <QMenu>

#include <memory>
#include <string>
#include <vector>

#include "framework/glue/module.h"
#include "framework/menuplace.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

constexpr orv::win::UINT kCommand = 0x0111;           // WM_COMMAND
constexpr orv::win::UINT WM_ORV_LINK_ACTION = 0x4F7;  // wParam 1 begin a link, 2 end it; lParam the pin
constexpr int kFirstItem = 1001;
constexpr int kLastItem = 1200;

// Whatever arrives on one pin leaves through the other, as it came.
constexpr orv::kit::In<orv::kit::Any> kIn{
    {.id = 1, .name = "Вход", .comment = "Входные или выходные данные", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Any> kOut{
    {.id = 2, .name = "Выход", .comment = "Входные или выходные данные", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Межстраничная связь", .sides = {.left = true}, .width = 115,
                                 .height = 40, .version = 0x30000, .managerPin = false, .layout = kPins};

// A candidate partner, as the host lists it.
struct naibInfoS {
    orv::win::HWND window = 0;
    std::string name;
    bool linked = false;
};

}  // namespace

class COrvExternalConnectCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvExternalConnectCtrl() : COrvBasicOle(kShape) {}

    // ---- members ----
    std::int32_t FillNaibList(std::int32_t window, const std::string& name) {
        const auto w = static_cast<orv::win::HWND>(window);
        if (w == 0 && name.empty()) {
            m_partners.clear();
            return 0;
        }
        if (w == handle()) return 0;
        m_partners.push_back({w, name, false});
        return 0;
    }
    bool GetReceiver() { return Receiver; }
    void SetReceiver(bool on) {
        Receiver = on;
        SetModifiedFlag();
    }
    void PrepareDataForRequest(std::string* help, std::int32_t* param, std::int32_t* paramType) {
        if (help) *help = m_requestText;
        if (param) *param = m_requestParam;
        if (paramType) *paramType = m_requestType;
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        if (Receiver) SetOffsets(false, true, false, false);
        return 0;
    }
    // The pin strip on the side the kind asks for, after a load and after a put of Receiver.
    void OnSettingsApplied() override {
        if (handle()) ApplySide();
    }

    bool Receiver = false;
    std::vector<naibInfoS> m_partners;

private:
    // ---- values pass through ----
    void OnIn(const orv::kit::Arrival& a) { Pass(kOut, a); }
    void OnOut(const orv::kit::Arrival& a) { Pass(kIn, a); }
    // A text array stays a text array: passed on as floats, its receivers
    // would read the texts' memory as numbers. Every other array goes on as
    // a float array.
    void Pass(const orv::kit::PinHandle& to, const orv::kit::Arrival& a) {
        if (a.array)
            SendArrayToLinks(PinId(to), a.text(), a.data, a.count,
                             a.valueType == VALUE_TEXT_ARRAY ? VALUE_TEXT_ARRAY : VALUE_FLOAT_ARRAY);
        else
            SendAs(to, 0, a.text(), a.value, a.valueType);
    }
    static const orv::kit::PinHandle& Other(const orv::kit::PinHandle& pin) {
        return &pin == &kIn ? static_cast<const orv::kit::PinHandle&>(kOut) : kIn;
    }

    void ApplySide() {
        SetOffsets(!Receiver, Receiver, false, false);
        OnRefreshPins(0, 0);
    }

    // The partners, a linked one checked, under the component.
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        if (!m_menu) m_menu = std::make_unique<QMenu>();
        m_menu->clear();
        const orv::win::HWND self = handle();
        for (std::size_t i = 0; i < m_partners.size(); ++i) {
            naibInfoS& partner = m_partners[i];
            bool linked = false;
            for (const linkInfoS& link : m_links) linked = linked || link.peerWindow == partner.window;
            if (linked) partner.linked = true;
            QAction* item = m_menu->addAction(QString::fromStdString(partner.name));
            item->setCheckable(linked);
            item->setChecked(linked);
            const auto id = static_cast<WPARAM>(kFirstItem + static_cast<int>(i));
            QObject::connect(item, &QAction::triggered, m_menu.get(),
                             [self, id] { orv::win::PostMessage(self, kCommand, id, 0); });
        }
        std::int32_t vertical = 0, horizontal = 0;
        fire(EV_GetViewScrollPosition, &vertical, &horizontal);
        m_menu->popup(DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical));
        return 0;
    }

    // A partner chosen: the link is asked for from the transmitter's output to the receiver's input.
    LRESULT OnCommand(WPARAM wParam, LPARAM) {
        const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
        if (id < kFirstItem || id > kLastItem) return 0;
        const auto index = static_cast<std::size_t>(id - kFirstItem);
        if (index >= m_partners.size() || m_partners[index].linked) return 0;
        const orv::win::HWND partner = m_partners[index].window;
        const orv::kit::PinHandle& own = Receiver ? static_cast<const orv::kit::PinHandle&>(kIn) : kOut;
        orv::win::PostMessage(handle(), WM_ORV_LINK_ACTION, 1, PinId(own));
        orv::win::PostMessage(partner, WM_ORV_LINK_ACTION, 2, PinId(Other(own)));
        return 0;
    }

    // Begins a link from the pin (1) or ends one on it (2), through the design page.
    LRESULT OnLinkAction(WPARAM action, LPARAM pinId) {
        const contactPinInfoS* pin = Pin(static_cast<int>(pinId));
        if (!pin || (action != 1 && action != 2)) return 0;
        const auto r = rect();
        const auto x = static_cast<std::int32_t>(static_cast<float>(r.width()) * pin->x);
        const auto y = static_cast<std::int32_t>(static_cast<float>(r.height()) * pin->y);
        const std::int32_t type = (pin->flagA || !pin->connected) ? pin->pinType : 0;
        const auto window = static_cast<std::int32_t>(handle());
        if (action == 1)
            FireBeginLinkFromPin(x, y, window, uniqueIdent, type, pin->direction, pin->pinId);
        else
            FirePlaceConnector(x, y, window, uniqueIdent, type, pin->direction, pin->pinId);
        return 0;
    }

    std::unique_ptr<QMenu> m_menu;
    std::string m_requestText;
    std::int32_t m_requestParam = 0;
    std::int32_t m_requestType = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvExternalConnectCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvExternalConnectCtrl::OnEditSettings)
ORV_ON_MESSAGE(kCommand, &COrvExternalConnectCtrl::OnCommand)
ORV_ON_MESSAGE(WM_ORV_LINK_ACTION, &COrvExternalConnectCtrl::OnLinkAction)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvExternalConnectCtrl, COrvBasicOle)
ORV_ON(kIn, OnIn)
ORV_ON(kOut, OnOut)
ORV_DISP_METHOD(1, "FillNaibList", FillNaibList)
ORV_PROP_EX(2, "Receiver", GetReceiver, SetReceiver, Receiver, "Вход/Выход", .since = 0x10000)
ORV_DISP_METHOD(3, "PrepareDataForRequest", PrepareDataForRequest)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvExternalConnectCtrl)
