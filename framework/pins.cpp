// Pins, links and the names under which a component knows its peers.

#include <QString>

#include <cstdio>

#include "framework/orvbasicole.h"
#include "framework/transportpeer.h"
#include "framework/scriptname.h"

using namespace orv::proto;
using orv::com::Dispatch;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

// Returns the first broken rule as text, or an empty text for a good pin. Ids must run from 1
// without gaps: with two pins declared, the next must be 3. OnRemoveLink depends on this when it
// finds a pin at index id - 1.
std::string orv::kit::PinFault(int declared, bool managerDeclared, const PinSpec& pin) {
    const int expected = declared + 1;
    if (managerDeclared)
        return "pin " + std::to_string(pin.id) + " follows the property-manager pin";
    if (pin.id != expected)
        return "pin " + std::to_string(pin.id) + " declared where pin " + std::to_string(expected) + " belongs";
    if (pin.type < OUT_SIGNAL || pin.type > IN_DOUBLE)
        return "pin " + std::to_string(pin.id) + " has no pin type (" + std::to_string(pin.type) + ")";
    const bool input = pin.direction == PIN_INPUT || pin.direction == PIN_MANAGER_INPUT;
    const bool output = pin.direction == PIN_OUTPUT || pin.direction == PIN_MANAGER_OUTPUT;
    if (!input && !output)
        return "pin " + std::to_string(pin.id) + " has no direction (" + std::to_string(pin.direction) + ")";
    // Even types are inputs and odd types outputs, so the type must agree with the direction.
    if (input != (pin.type % 2 == 0))
        return "pin " + std::to_string(pin.id) + (input ? " is an input of output type " : " is an output of input type ") +
               std::to_string(pin.type);
    return {};
}

// Goes through AddContactPin, so a pin given as a PinSpec meets the same checks.
void COrvBasicOle::AddPin(const orv::kit::PinSpec& p) {
    AddContactPin(p.id, std::string(p.name), std::string(p.comment), p.x, p.y, p.direction, p.type, p.value,
                  p.multiLink, p.hostMark);
}

void COrvBasicOle::AddContactPin(int id, const std::string& name, const std::string& comment, float x, float y,
                                 int direction, int pinType, int valueType, bool flagA, bool flagB) {
    // A pin that breaks the declaration rules is refused and the fault kept,
    // so that a wrong declaration shows in the component's tests.
    const bool afterManager = !m_pins.empty() && m_pins.back().direction == PIN_MANAGER_INPUT;
    // The count covers accepted pins only. Once pin 3 is refused, pin 4 is refused as well,
    // because 3 is still the number expected.
    const std::string fault =
        orv::kit::PinFault(static_cast<int>(m_pins.size()), afterManager,
                           {.id = id, .direction = static_cast<PinDirection>(direction), .type = static_cast<PinType>(pinType)});
    if (!fault.empty()) {
        std::fprintf(stderr, "%s: %s\n", Caption.empty() ? "component" : Caption.c_str(), fault.c_str());
        m_pinFaults.push_back(fault);
        return;
    }
    contactPinInfoS pin;
    pin.pinId = id;
    pin.name = name;
    pin.comment = comment;
    pin.x = x;
    pin.y = y;
    pin.direction = direction;
    pin.pinType = pinType;
    pin.valueType = valueType;
    pin.flagA = flagA;
    pin.flagB = flagB;
    pin.reserved = 0xFFFF;
    m_pins.push_back(std::move(pin));
}

// Takes the next free number by itself. It must be declared last, since AddContactPin refuses
// whatever follows a manager input.
void COrvBasicOle::AddPropertyManagerPin() {
    AddContactPin(static_cast<int>(m_pins.size()) + 1, "", "Контакт связи с менеджером свойств", 0.5f, 1.0f,
                  PIN_MANAGER_INPUT, IN_MANAGE, VALUE_MANAGER, false, false);
}

// The first argument is not used and the name AddLink returns is dropped; the answer is 0 in
// either case.
std::int32_t COrvBasicOle::connectionInfo(std::int32_t, std::int32_t ownPinId, std::int32_t peerWindow,
                                          std::int32_t peerPinId) {
    AddLink(ownPinId, peerWindow, peerPinId);
    return 0;
}

// Stores the link even when no dispatch is obtained for the peer; such a link has a null
// peerDispatch. The result is the peer's script name, empty unless this component is a script and
// the peer's dispatch was found.
std::string COrvBasicOle::AddLink(std::int32_t ownPinId, std::int32_t peerWindow, std::int32_t peerPinId) {
    linkInfoS link{static_cast<HWND>(peerWindow), nullptr, ownPinId, peerPinId, {}};
    // The liveness flag lets a sender test the peer without asking the window system; it stays
    // empty when the handle leads to no window object.
    if (auto* peer = orv::win::FromHandle(link.peerWindow)) link.peerLive = peer->liveness();
    Dispatch* dispatch = nullptr;
    std::string caption;
    FireGetOrvIDispatch(peerWindow, &dispatch, &caption);
    std::string name;
    if (dispatch) {
        // The host keeps the peer alive while the link exists and the peer's
        // window is checked before every call, so the link holds no reference.
        link.peerDispatch = dispatch;
        link.peerComponent = orv::transport::TypedPeer(dispatch);
        if (b_isScript) {
            name = LinkName(caption);
            const HWND peerParent = orv::win::GetParent(link.peerWindow);
            // The suffix tells whether the peer shares this component's parent window: a LinkName
            // result of pump becomes pump_D with the same parent and pump_L with another. If
            // either parent is missing, no suffix is added.
            if (peerParent && m_parentWindow) name += peerParent == m_parentWindow ? "_D" : "_L";
        }
        RegisterPeerName(name, dispatch);
        // RegisterPeerName leaves the window at 0. It is filled in here because OnRemoveLink finds
        // the entry by window.
        if (!m_peerNames.empty()) m_peerNames.back().peerWindow = link.peerWindow;
        // Released only after TypedPeer and RegisterPeerName have used the pointer.
        dispatch->release();
    }
    m_links.push_back(link);

    // The peer's frame is two levels above its window, and this component's is one level above
    // m_parentWindow. Different frames mark the pin as linked to another page.
    const HWND peerFrame = orv::win::GetParent(orv::win::GetParent(link.peerWindow));
    const HWND ownFrame = orv::win::GetParent(m_parentWindow);
    for (auto& pin : m_pins) {
        if (pin.pinId != ownPinId) continue;
        pin.connected = true;
        if (peerFrame != ownFrame) pin.otherPageLink = true;
    }
    return name;
}

LRESULT COrvBasicOle::OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) {
    const HWND peer = static_cast<HWND>(peerWindow);
    // Running backwards keeps the indexes still to be visited valid after an erase. Each link
    // between this peer and this pin goes, not just the first found.
    for (auto i = m_links.size(); i-- > 0;) {
        if (m_links[i].peerWindow != peer || m_links[i].ownPinId != ownPinId) continue;
        m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
        if (ownPinId > 0 && static_cast<std::size_t>(ownPinId) <= m_pins.size())
            m_pins[static_cast<std::size_t>(ownPinId - 1)].connected = false;
    }
    // Drops the newest name of this peer and stops, so earlier entries remain for other links to
    // the same peer.
    for (auto i = m_peerNames.size(); i-- > 0;) {
        if (m_peerNames[i].peerWindow == peer) {
            m_peerNames.erase(m_peerNames.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    return 0;
}

// Name and comment are separated by a tab. An unknown pin, or one whose type is 30 or more, gives
// the placeholder.
std::string COrvBasicOle::ContactCaption(std::int32_t pinId) {
    std::string result = "-.-";
    for (const auto& pin : m_pins)
        if (pin.pinId == pinId && pin.pinType < 30) result = pin.name + '\t' + pin.comment;
    return result;
}

// The returned name has a space on both sides, while the stored one has none. A null peer adds no
// entry and gives an empty text.
std::string COrvBasicOle::RegisterPeerName(const std::string& name, Dispatch* peer) {
    if (!peer) return "";
    m_peerNames.push_back({name, peer, 0});
    return " " + name + " ";
}

// Unlike RegisterPeerName it records the window at once, so the control must already have one.
// Anything that is not a COleControl is turned away without an entry.
std::string COrvBasicOle::RegisterPeerControl(const std::string& name, orv::win::Window* control) {
    if (!control || !control->handle()) return "";
    auto* ole = dynamic_cast<COleControl*>(control);
    if (!ole) return "";
    m_peerNames.push_back({name, ole, control->handle()});
    return " " + name + " ";
}

// ---- names for scripts ----------------------------------------------------------

namespace {

// Lower case as the system's 8-bit code page knew it: Latin and Cyrillic
// letters (Ё and ё included); everything else stays as it is.
QString lowerName(const std::string& name) {
    QString s = QString::fromUtf8(name);
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        // Each character is replaced in place by a single one, so the length stays the same. A
        // letter such as Ä is outside these ranges and keeps its case.
        if ((u >= u'A' && u <= u'Z') || (u >= 0x0410 && u <= 0x042F) || u == 0x0401) c = c.toLower();
    }
    return s;
}

// Expects lower case. An empty string means a Cyrillic letter that writes nothing, while null
// means a character outside а to я, which the caller then treats by its keepOthers rule.
const char* cyrillic(char16_t c) {
    static const char* const table[32] = {"a", "b", "v", "g", "d", "e", "zh", "z",  "i",  "",  "k",  "l", "m",  "n",  "o",  "p",
                                          "r", "s", "t", "u", "f", "h", "ts", "ch", "sh", "sh", "", "", "", "e", "yu", "ya"};
    if (c >= 0x0430 && c <= 0x044F) return table[c - 0x0430];
    return nullptr;
}

}  // namespace

// "Новый 1" becomes "novi_1" and "2 Насос" becomes "m2_nasos".
std::string orv::TransliterateScriptName(const std::string& name, ScriptNameRules rules) {
    const QString lowered = lowerName(name);
    std::string out;
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        const char16_t c = lowered[i].unicode();
        if (c == u' ') {
            // A space at the very start is written only when the rules ask for it.
            if (i != 0 || rules.leadingSpace) out += '_';
        } else if (c >= u'0' && c <= u'9') {
            // A name that begins with a digit gets an m in front, so that it starts with a letter.
            if (i == 0) out += 'm';
            out += static_cast<char>(c);
        } else if (c == u'й' || c == u'ы') {
            // Both letters write i, but not twice in a row and not at the start of the result: the
            // ending "ый" gives one i.
            if (!out.empty() && out.back() != 'i') out += 'i';
        } else if (c == u'ъ' || c == u'ь') {
        } else if (c == u'ё') {
            // ё lies outside the table's range and needs its own case.
            out += 'e';
        } else if (const char* t = cyrillic(c)) {
            out += t;
        } else if (rules.keepOthers) {
            // Latin letters and punctuation arrive here too, so without keepOthers they vanish
            // from the name.
            out += QString(lowered[i]).toStdString();
        }
    }
    return out;
}

// Keeps Cyrillic letters as they are: "Насос 1" becomes "насос_1".
std::string orv::PlainScriptName(const std::string& name) {
    QString lowered = lowerName(name);
    lowered.replace(u' ', u'_');
    return lowered.toStdString();
}

std::string COrvBasicOle::TransliterateName(const std::string& name) const {
    // Outside a script the caller receives this fixed text in place of a name, not an empty
    // result.
    if (!b_isScript) return "b_isScript not Supported";
    return orv::TransliterateScriptName(name);
}

std::string COrvBasicOle::MakePlainName(const std::string& name) { return orv::PlainScriptName(name); }
