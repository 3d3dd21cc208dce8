#pragma once
// A test container: what a host page view is to its components, no more.
// It creates components as child windows of its page window with control id
// 34000 + index, makes each component's uniqueIdent its own window handle,
// sinks their events (control id first), answers defineView (operator view:
// 1) and GetOrvIDispatch (the peer's meDispatch and Caption), and links pins
// by calling connectionInfo on both ends as the host does.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"

namespace orv::testing {

// One event as the container received it: by-value copies of its arguments
// (the control id first), by-reference arguments read through.
struct ReceivedEvent {
    int controlId = 0;
    orv::com::DispId id = 0;
    std::vector<orv::com::Variant> args;  // without the control id
};

class TestContainer : public orv::com::Dispatch {
public:
    explicit TestContainer(bool operatorView = false);
    ~TestContainer() override;

    orv::win::HWND pageWindow() const { return page_.handle(); }
    bool operatorView() const { return operatorView_; }

    // Creates a component by ProgID or "{CLSID}" as the next child; returns its
    // index, or -1 (error says why).
    int add(std::string_view clsidOrProgId, std::string* error = nullptr);
    // Places a control made by the test itself.
    int add(orv::com::Ref<COleControl> control);
    // Loads the control from a bag before its window is created.
    int add(orv::com::Ref<COleControl> control, CPropertyBag& bag);

    COleControl* control(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
    // The component as the framework's base; null when it is not one.
    COrvBasicOle* component(int index) const { return dynamic_cast<COrvBasicOle*>(control(index)); }
    orv::win::HWND window(int index) const;
    int count() const { return static_cast<int>(items_.size()); }

    // Links pin aPin of a to pin bPin of b (both ends told, each its own pin first).
    void link(int a, int aPin, int b, int bPin);
    // Removes that link as the host does: WM_ORV_REMOVE_LINK posted to both ends.
    void removeLink(int a, int aPin, int b, int bPin);
    // Sends the run-mode message (1 run, 0 edit) to every component.
    void setRunMode(bool run);
    // Closes the component and destroys its window; its slot stays (indices never shift).
    void close(int index);

    // Window messages the page received from its components (a posted one once
    // it was delivered), in order.
    struct PageMessage {
        orv::win::UINT message;
        orv::win::WPARAM wParam;
        orv::win::LPARAM lParam;
    };
    std::vector<PageMessage> pageMessages;

    // Events received so far; clearEvents forgets them.
    std::vector<ReceivedEvent> events;
    std::vector<ReceivedEvent> eventsWithId(orv::com::DispId id) const;
    void clearEvents() { events.clear(); }

    // Set false to leave GetOrvIDispatch unanswered.
    bool answerGetOrvIDispatch = true;
    // Extra answers a test gives to events: return true when handled.
    std::function<bool(int controlId, orv::com::DispId id, std::span<const orv::com::Variant> args)> onEvent;

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                   orv::com::Variant* result = nullptr, unsigned* argError = nullptr) override;

private:
    int place(orv::com::Ref<COleControl> control, CPropertyBag* bag);

    class Page : public orv::win::Window {
    public:
        explicit Page(std::vector<PageMessage>& log) : log_(log) {}
        orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) override {
            log_.push_back({message, w, l});
            return Window::defaultHandler(message, w, l);
        }

    private:
        std::vector<PageMessage>& log_;
    };
    Page page_{pageMessages};
    bool operatorView_;
    std::vector<orv::com::Ref<COleControl>> items_;
};

}  // namespace orv::testing
