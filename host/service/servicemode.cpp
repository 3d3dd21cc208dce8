/*
 * Recognises three-key codes typed on watched widgets and tells the components and Unit controls
 * to switch service mode. A KeyFilter turns each key release into a virtual-key code with
 * ServiceVirtualKey and hands it to OnKeyUp, which adds it to the buffer of that view. A match
 * goes to Switch, which asks for the user's right, and from there to Broadcast. The codes are read
 * from the store at every key, so a changed profile counts from the next key on. Buffers are found
 * by the view's address and erased with its watch, so a later view at the same address starts
 * empty.
 */
#include "host/service/servicemode.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include "framework/protocol.h"
#include "host/model/common.h"
#include "platform/win/window.h"

namespace orv::service {

namespace {

std::string lowerAscii(std::string s) {
    // Only A to Z change, whatever the locale; other bytes of the key buffer pass as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// A profile value as a code: absent gives the default, a value of any other
// length than three gives no code.
std::string codeOf(const std::optional<std::string>& value, const char* fallback) {
    // Only an absent value falls back to the default. "AB1" becomes "ab1", while "AB12" or an
    // empty value gives an empty code, which KeyUp skips. The length is counted in bytes.
    if (!value) return fallback;
    std::string code = lowerAscii(*value);
    return code.size() == kServiceCodeLength ? code : std::string();
}

// Virtual-key codes of the keys that are no letters or digits.
int namedKey(int key, bool keypad) {
    // The keypad goes first because one Qt key can stand for two physical keys: Key_Minus is 0x6D
    // on the keypad and 0xBD elsewhere. Keypad keys not listed here, such as the arrows, go on to
    // the common table.
    if (keypad) {
        switch (key) {
            case Qt::Key_Asterisk: return 0x6A;
            case Qt::Key_Plus: return 0x6B;
            case Qt::Key_Minus: return 0x6D;
            case Qt::Key_Period:
            case Qt::Key_Comma: return 0x6E;
            case Qt::Key_Slash: return 0x6F;
            case Qt::Key_Enter: return 0x0D;
            default: break;
        }
    }
    switch (key) {
        case Qt::Key_Backspace: return 0x08;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 0x0D;
        case Qt::Key_Shift: return 0x10;
        case Qt::Key_Control: return 0x11;
        case Qt::Key_Alt:
        case Qt::Key_AltGr: return 0x12;
        case Qt::Key_Pause: return 0x13;
        case Qt::Key_CapsLock: return 0x14;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_PageUp: return 0x21;
        case Qt::Key_PageDown: return 0x22;
        case Qt::Key_End: return 0x23;
        case Qt::Key_Home: return 0x24;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return 0x26;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return 0x28;
        case Qt::Key_Print: return 0x2C;
        case Qt::Key_Insert: return 0x2D;
        case Qt::Key_Delete: return 0x2E;
        case Qt::Key_Meta: return 0x5B;
        case Qt::Key_Menu: return 0x5D;
        case Qt::Key_NumLock: return 0x90;
        case Qt::Key_ScrollLock: return 0x91;
        // Qt reports the shifted symbol as a key of its own, so both symbols of one physical key
        // are listed together: ; and : both give 0xBA.
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return 0xBA;
        case Qt::Key_Equal: return 0xBB;
        case Qt::Key_Comma:
        case Qt::Key_Less: return 0xBC;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return 0xBD;
        case Qt::Key_Period:
        case Qt::Key_Greater: return 0xBE;
        case Qt::Key_Slash:
        case Qt::Key_Question: return 0xBF;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return 0xC0;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return 0xDB;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return 0xDC;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return 0xDD;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return 0xDE;
        default: break;
    }
    // Both number ranges run without gaps, so F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    return kUnmappedKey;
}

// The digit of the digit-row key that gives symbol with Shift held (the
// usual layout): the key code does not depend on Shift.
int shiftedDigit(int key) {
    // Shift+7 arrives as Key_Ampersand and gives 7. No match is -1, since 0 is a digit here.
    switch (key) {
        case Qt::Key_ParenRight: return 0;
        case Qt::Key_Exclam: return 1;
        case Qt::Key_At: return 2;
        case Qt::Key_NumberSign: return 3;
        case Qt::Key_Dollar: return 4;
        case Qt::Key_Percent: return 5;
        case Qt::Key_AsciiCircum: return 6;
        case Qt::Key_Ampersand: return 7;
        case Qt::Key_Asterisk: return 8;
        case Qt::Key_ParenLeft: return 9;
        default: return -1;
    }
}

// Under X11 the scan code names the physical key whatever the layout (a
// Cyrillic layout gives other Qt keys for the letter keys): letters, digits
// and keypad digits by their X keycode.
int keyFromX11ScanCode(quint32 scan) {
    static constexpr char kTopRow[] = "QWERTYUIOP";  // 24 to 33
    static constexpr char kHomeRow[] = "ASDFGHJKL";  // 38 to 46
    static constexpr char kBottomRow[] = "ZXCVBNM";  // 52 to 58
    // The digit row starts at 1 and ends with 0: scan code 16 gives '1' + 6 = '7', while 19 needs
    // its own case.
    if (scan >= 10 && scan <= 19) return scan == 19 ? '0' : int('1' + (scan - 10));
    if (scan >= 24 && scan <= 33) return kTopRow[scan - 24];
    if (scan >= 38 && scan <= 46) return kHomeRow[scan - 38];
    if (scan >= 52 && scan <= 58) return kBottomRow[scan - 52];
    // Keypad rows count from the top, so 79 to 81 are 7 to 9 and 87 to 89 are 1 to 3. The 0 for
    // other scan codes sends ServiceVirtualKey on to the Qt key.
    switch (scan) {
        case 79: return 0x67;
        case 80: return 0x68;
        case 81: return 0x69;
        case 83: return 0x64;
        case 84: return 0x65;
        case 85: return 0x66;
        case 87: return 0x61;
        case 88: return 0x62;
        case 89: return 0x63;
        case 90: return 0x60;
        default: return 0;
    }
}

}  // namespace

ServiceCodes ReadServiceCodes(const orv::registry::Store& store) {
    const auto key = orv::registry::kProfileKey;
    return {codeOf(store.getString(key, kServiceOnCodeValue), kDefaultServiceOnCode),
            codeOf(store.getString(key, kServiceOffCodeValue), kDefaultServiceOffCode)};
}

bool WriteServiceCodes(orv::registry::Store& store, const ServiceCodes& codes) {
    // Both values are written before the results are joined, so a failed first write does not keep
    // the second from being tried; false can mean that one of them was stored.
    const bool on = store.setString(orv::registry::kProfileKey, kServiceOnCodeValue, codes.on);
    const bool off = store.setString(orv::registry::kProfileKey, kServiceOffCodeValue, codes.off);
    return on && off;
}

ServiceKeyBuffer::Match ServiceKeyBuffer::KeyUp(int virtualKey, const ServiceCodes& codes) {
    // Every release takes one place in the buffer, even a key without a usable code. A Shift
    // released between two letters therefore breaks the code.
    keys_.push_back(char(virtualKey > 0 && virtualKey < 0xFF ? virtualKey : kUnmappedKey));
    Match match = Match::None;
    if (keys_.size() >= kServiceCodeLength) {
        // With the default codes, A, Q, X, 7 runs like this: "AQX" does not match and loses its A,
        // then 7 makes "QX7", compared as "qx7", which gives On. If both codes are the same, On
        // wins.
        const std::string typed = lowerAscii(keys_);
        if (!codes.on.empty() && typed == codes.on)
            match = Match::On;
        else if (!codes.off.empty() && typed == codes.off)
            match = Match::Off;
        // The oldest key goes after a match too, so at most two keys stay between calls and a code
        // can start at any key.
        keys_.erase(0, 1);
    }
    return match;
}

int ServiceVirtualKey(const QKeyEvent& event) {
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // The scan code table holds X keycodes, so it is used under xcb only. It comes first to make
    // the physical key count before the layout's symbol.
    if (event.nativeScanCode() != 0 && QGuiApplication::platformName() == "xcb")
        if (const int vk = keyFromX11ScanCode(event.nativeScanCode())) return vk;
    const int key = event.key();
    // Qt's values for A to Z and 0 to 9 equal the virtual-key codes, so they pass unchanged; a
    // keypad 7 becomes 0x60 + 7 = 0x67.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 0x60 + (key - Qt::Key_0) : key;
    // Keypad keys are kept out, or the keypad asterisk would be read as Shift+8.
    if (!keypad && (event.modifiers() & Qt::ShiftModifier))
        if (const int digit = shiftedDigit(key); digit >= 0) return '0' + digit;
    return namedKey(key, keypad);
}

// ---- the key watch of a widget ------------------------------------------------------------------

class CServiceMode::KeyFilter : public QObject {
public:
    // The widget is the parent, so the watch is deleted with it.
    KeyFilter(CServiceMode& owner, QWidget* widget, const void* view) : QObject(widget), owner_(owner), view_(view) {}
    // This reaches into the owner's buffers, so the owner must still exist whenever a watch is
    // deleted.
    ~KeyFilter() override { owner_.ForgetView(view_); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A held key sends repeated releases, which would push the earlier keys out of the
            // buffer.
            if (!key->isAutoRepeat()) owner_.OnKeyUp(view_, ServiceVirtualKey(*key));
        }
        // The base class returns false, so the widget still gets the key.
        return QObject::eventFilter(watched, event);
    }

private:
    CServiceMode& owner_;
    const void* view_;
};

// ---- service mode -------------------------------------------------------------------------------

CServiceMode::CServiceMode(CCommon& model, ServiceAccess& access, orv::registry::Store& store, QObject* parent)
    : QObject(parent), model_(model), access_(access), store_(store) {}

CServiceMode::~CServiceMode() {
    // The watches belong to their widgets; those that outlive this object stop here.
    for (const QPointer<QObject>& f : filters_) delete f.data();
}

void CServiceMode::WatchWidget(QWidget* widget, const void* view) {
    if (!widget) return;
    // Watches of widgets that went are dropped; a widget watched again keeps only its newest watch.
    std::erase_if(filters_, [&](const QPointer<QObject>& f) {
        // Two watches on one widget would count each key twice. Deleting the old one clears its
        // QPointer, so the next line drops the entry; it has to happen before the new watch is
        // used, because it erases the view's buffer.
        if (f && f->parent() == widget) delete f.data();
        return f.isNull();
    });
    auto* filter = new KeyFilter(*this, widget, view);
    widget->installEventFilter(filter);
    filters_.emplace_back(filter);
}

void CServiceMode::ForgetView(const void* view) { buffers_.erase(view); }

// Null until the first key on the view; the pointer holds until the view is forgotten.
const ServiceKeyBuffer* CServiceMode::buffer(const void* view) const {
    auto it = buffers_.find(view);
    return it == buffers_.end() ? nullptr : &it->second;
}

void CServiceMode::OnKeyUp(const void* view, int virtualKey) {
    const ServiceCodes codes = ReadServiceCodes(store_);
    // A profile value that gives no code is said once, not at every key.
    std::string bad;
    for (const auto& [code, value] :
         {std::pair{&codes.on, kServiceOnCodeValue}, std::pair{&codes.off, kServiceOffCodeValue}})
        if (code->empty())
            bad += std::string(bad.empty() ? "" : ", ") + value + " = \"" +
                   store_.getString(orv::registry::kProfileKey, value).value_or("") + "\"";
    if (!bad.empty() && bad != reportedBadCodes_)
        access_.LogMessage(kServiceLogWarning, kServiceLogEventId, kServiceBadCodeText + bad);
    // Once the codes are good again this becomes empty, so the same bad value set later is logged
    // again.
    reportedBadCodes_ = bad;

    // The first key on a view creates its buffer here.
    switch (buffers_[view].KeyUp(virtualKey, codes)) {
        case ServiceKeyBuffer::Match::On: Switch(true); break;
        case ServiceKeyBuffer::Match::Off: Switch(false); break;
        case ServiceKeyBuffer::Match::None: break;
    }
}

bool CServiceMode::Switch(bool on) {
    // The right is asked at each completed code and not remembered, so a change of user counts at
    // once.
    if (!access_.currentUserHasServiceRight()) {
        ++refused_;
        access_.LogMessage(kServiceLogWarning, kServiceLogEventId, kServiceRefusedText);
        return false;
    }
    Broadcast(on);
    return true;
}

void CServiceMode::Broadcast(bool on) {
    // Counts rounds, not messages, and includes direct calls that did not pass through Switch.
    ++broadcasts_;
    const orv::win::WPARAM mode = on ? 1 : 0;
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        // Records that are null or whose window is not valid are passed over; they do not end the
        // loop.
        if (r && CCommon::IsValidWindow(r->control.get()))
            orv::win::PostMessage(r->control->handle(), orv::proto::WM_ORV_SERVICE_MODE, mode, orv::win::LPARAM(mode));
    }
    for (UnitControl& unit : model_.units) {
        orv::com::Variant result;
        // The result is not looked at, so what one Unit control returns has no bearing on the
        // next.
        unit.call(kDispUnitSetRunMode, &result, std::int16_t(on ? 1 : 0));
    }
}

}  // namespace orv::service
