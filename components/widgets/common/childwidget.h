#pragma once
// A child window of a component that a page on screen shows as a Qt widget
// (a push button, a progress bar). The component's own widget comes only
// after its window was created, so the child's widget is made when the
// message posted at its creation arrives: on a page without widgets the
// child stays a plain window.

#include <QWidget>

#include <functional>
#include <string>

#include "platform/win/window.h"

namespace orv::controls {

class ChildWidgetWindow : public orv::win::Window {
public:
    // Makes the widget of a live child whose owner has a widget by then.
    static constexpr orv::win::UINT kMakeWidget = 0x8000 + 0x21;

    // Creates the child (visible, control id id) and asks for its widget,
    // which make() gives when the owner has one.
    bool create(orv::win::HWND owner, int id, const std::string& text, std::function<QWidget*()> make) {
        make_ = std::move(make);
        if (!Window::create(owner, {0, 0, 0, 0}, id, text)) return false;
        showWindow(true);
        orv::win::PostMessage(handle(), kMakeWidget);
        return true;
    }
    template <class W>
    W* as() const {
        return qobject_cast<W*>(widget());
    }

    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam, orv::win::LPARAM lParam) override {
        if (message != kMakeWidget) return Window::defaultHandler(message, wParam, lParam);
        auto* owner = orv::win::FromHandle(parent());
        if (!widget() && owner && owner->widget() && make_) {
            attachWidget(make_());
            if (ready_) ready_();
        }
        return 0;
    }
    // Runs once the widget is there (to give it the state the child already has).
    void onWidget(std::function<void()> ready) { ready_ = std::move(ready); }

private:
    std::function<QWidget*()> make_;
    std::function<void()> ready_;
};

}  // namespace orv::controls
