#pragma once
// Service mode. It is offered in no menu: typing the on code on a page
// switches it on, typing the off code switches it off. Switching posts
// WM_ORV_SERVICE_MODE (on, on) to every placed component (those that support
// it pass it on to their own Unit control's program) and calls SetRunMode
// (on) on the host's five Unit controls. The host keeps no service state of
// its own: each switch states it anew.
//
// The codes drive hardware programs, so they are no fixed texts: each is a
// value of the host's profile ("ServiceModeOnCode", "ServiceModeOffCode"),
// "qx7" and "qx6" while the value is absent; and a completed code switches
// only when the logged-in user holds the service right. A refused switch is
// written to the log, nothing more: the keys stay a hidden feature.
//
// Keys: every view has its own buffer of the last three keys released on it
// (virtual-key codes, so letter keys give capital letters, digit keys their
// digits, the keypad other codes, Shift a code of its own); the buffer is
// compared in lower case after each key.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/registry/store.h"

class CCommon;
class QKeyEvent;
class QWidget;

namespace orv::service {

inline constexpr const char* kServiceOnCodeValue = "ServiceModeOnCode";
inline constexpr const char* kServiceOffCodeValue = "ServiceModeOffCode";
inline constexpr const char* kDefaultServiceOnCode = "qx7";
inline constexpr const char* kDefaultServiceOffCode = "qx6";
inline constexpr std::size_t kServiceCodeLength = 3;
// The Unit control's SetRunMode.
inline constexpr int kDispUnitSetRunMode = 12;
// A key with no virtual-key code of its own: it breaks a code and never completes one.
inline constexpr int kUnmappedKey = 0xFF;

inline constexpr std::uint32_t kServiceLogEventId = 0xC002000C;
inline constexpr int kServiceLogWarning = 2;
inline constexpr const char* kServiceRefusedText =
    "Сервисный режим не переключён: у пользователя нет права на сервисный "
    "режим";
inline constexpr const char* kServiceBadCodeText = "Код сервисного режима в профиле не из трёх знаков и не действует: ";

// The two access codes in lower case; an empty code never matches.
struct ServiceCodes {
    std::string on;
    std::string off;
};
// The codes from the host profile: the default where a value is absent; a
// value that is not three characters long is no code (it never matches).
ServiceCodes ReadServiceCodes(const orv::registry::Store& store);
bool WriteServiceCodes(orv::registry::Store& store, const ServiceCodes& codes);

// What service mode needs of the rest of the host.
class ServiceAccess {
public:
    virtual ~ServiceAccess() = default;
    // Whether the user logged in to the host holds the service right. Users
    // and rights are kept by the identification dialog's side; until it says
    // otherwise nobody holds it.
    virtual bool currentUserHasServiceRight() { return false; }
    // One line to the log control.
    virtual void LogMessage(int level, std::uint32_t eventId, const std::string& text) {
        (void)level, (void)eventId, (void)text;
    }
};

// The typed-key buffer of one view.
class ServiceKeyBuffer {
public:
    enum class Match { None, On, Off };
    // Appends the key's character; with three keys, compares them in lower
    // case with the codes, then drops the oldest.
    Match KeyUp(int virtualKey, const ServiceCodes& codes);
    const std::string& text() const { return keys_; }

private:
    std::string keys_;
};

// The virtual-key code of a released key, as the page views' key-up message carries it.
int ServiceVirtualKey(const QKeyEvent& event);

class CServiceMode : public QObject {
public:
    CServiceMode(CCommon& model, ServiceAccess& access, orv::registry::Store& store = orv::registry::Store::instance(),
                 QObject* parent = nullptr);
    ~CServiceMode() override;

    // The base key-up of a page view (each view ends its own key-up
    // handling here): view names the buffer.
    void OnKeyUp(const void* view, int virtualKey);
    // The view is gone: its buffer too.
    void ForgetView(const void* view);
    // Feeds the key releases of widget (not auto-repeats) to OnKeyUp as the
    // keys of view, for as long as both live. The widget is the one that has
    // the keyboard focus on the view: the operator view's canvas, the design
    // view's schematic widget (its canvas when it has none).
    void WatchWidget(QWidget* widget, const void* view);

    // A completed code: switches when the current user holds the right; false when refused.
    bool Switch(bool on);
    // The switch itself: WM_ORV_SERVICE_MODE posted to every component
    // window on every page, then SetRunMode (on) on the five Unit controls
    // in the model's order.
    void Broadcast(bool on);

    int refusedSwitches() const { return refused_; }
    int broadcasts() const { return broadcasts_; }
    const ServiceKeyBuffer* buffer(const void* view) const;

private:
    class KeyFilter;

    CCommon& model_;
    ServiceAccess& access_;
    orv::registry::Store& store_;
    std::map<const void*, ServiceKeyBuffer> buffers_;
    std::vector<QPointer<QObject>> filters_;
    std::string reportedBadCodes_;
    int refused_ = 0;
    int broadcasts_ = 0;
};

}  // namespace orv::service
