#pragma once
// What the project model needs of the rest of the host, as small interfaces:
// the page views it places controls on, the prompts it shows, the data
// server's channel list, the component classes it creates and the virtual
// channels it registers users with. The host's shell and pages implement them;
// tests give their own.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ole/olecontrol.h"
#include "host/model/pintypes.h"
#include "platform/com/guid.h"
#include "platform/win/types.h"

// A page view (the design view or the operator view of a page).
class PageView {
public:
    virtual ~PageView() = default;
    // The window the component controls are children of; 0 when it has none.
    virtual orv::win::HWND window() const = 0;
    // Receives the events of the controls created on this view.
    virtual orv::com::Dispatch* eventSink() = 0;
    // Whether the page's frame shows this view as its design view.
    virtual bool isDesignView() const = 0;
    // The page back colour the view keeps (0xFFFFFFFF: none to send).
    virtual COLORREF backColor() const = 0;
    // Current scroll positions of the view.
    virtual int scrollX() const { return 0; }
    virtual int scrollY() const { return 0; }
    // The view's list of control windows created on it.
    virtual void addControlWindow(orv::win::HWND) {}
    virtual void removeControlWindow(orv::win::HWND) {}
};

// Message boxes. The shell shows them; tests answer them.
class PromptService {
public:
    virtual ~PromptService() = default;
    static constexpr unsigned kOk = 0;  // the button set: OK only
    static constexpr int kIdOk = 1;
    // Shows text with caption, owned by the window owner; the button pressed.
    virtual int show(orv::win::HWND owner, const std::string& text, const std::string& caption,
                     unsigned buttons = kOk) = 0;
};

// The data server's channel list as the Server control gives it. Every
// method answers -101 (or an empty text) when the control has no window.
class ChannelSource {
public:
    virtual ~ChannelSource() = default;
    virtual bool windowExists() const = 0;
    virtual int QuanChannel() = 0;
    virtual int ChannelId(int index) = 0;
    virtual std::string ChannelName(int index) = 0;
    virtual float Frequency(int index) = 0;
    virtual std::string ChannelUnits(int index) = 0;
    virtual float Reference(int index) = 0;
    virtual int ChannelKind(int index) = 0;
    virtual int DeviceType(int index) = 0;
    virtual int DeviceNumber(int index) = 0;
};

// Component classes by class id.
class ComponentClasses {
public:
    virtual ~ComponentClasses() = default;
    virtual std::optional<std::string> progIdFromClsid(const orv::com::Guid& clsid) = 0;
    // A new control object (no window yet); null when it cannot be made.
    virtual orv::com::Ref<COleControl> create(const orv::com::Guid& clsid) = 0;
};

// The classes of the class registry, created from their component libraries.
class RegisteredComponentClasses : public ComponentClasses {
public:
    std::optional<std::string> progIdFromClsid(const orv::com::Guid& clsid) override;
    orv::com::Ref<COleControl> create(const orv::com::Guid& clsid) override;
};

// The users of the virtual filter and formula channels.
class VirtualChannelUsers {
public:
    virtual ~VirtualChannelUsers() = default;
    virtual void addFilterUser(orv::win::HWND window) = 0;
    virtual void addFormulaUser(orv::win::HWND window) = 0;
};
