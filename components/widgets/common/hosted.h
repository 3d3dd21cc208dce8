#pragma once
// Hosting a Qt widget in a component, the one way every group does it.
//
// ChildWidgetWindow is a child window of a component that a page on screen
// shows as a Qt widget (a push button, a progress bar, a table). The
// component's own widget comes only after its window was created, so the
// child is shown (or its widget made) when the message posted at its
// creation arrives: on a page without widgets it stays a plain window.
//
// CHosted is the base of the components whose whole face is one hosted
// widget (child 1): the check box, the text field, the calendar, the list
// box, the table of texts, the logs. The widget fills the component's client
// area on the operator page (on the design page it keeps an empty rectangle
// and is not seen), is enabled only while the project runs unless the
// component says otherwise, and dies with the child window when the
// component closes. The component itself paints nothing of its own.

#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "framework/visual.h"
#include "platform/win/window.h"

namespace orv::controls {

class ChildWidgetWindow : public orv::win::Window {
public:
    // Shows the child, or makes its widget, once the owner has its own.
    static constexpr orv::win::UINT kMakeWidget = 0x8000 + 0x21;

    // When the widget is made.
    enum class Making {
        // Once the owner has a widget (the child, visible at once, stays a
        // plain window until then).
        WithOwnersWidget,
        // At once; the child shows once the owner has a widget (or at the
        // posted message, whichever comes first), never as a window of its own.
        AtOnce,
    };

    // Creates the child (control id id) and makes its widget with make(), as
    // making says.
    bool create(orv::win::HWND owner, int id, const std::string& text, std::function<QWidget*()> make,
                Making making = Making::WithOwnersWidget);
    template <class W>
    W* as() const {
        return qobject_cast<W*>(widget());
    }
    // Runs once the widget is there and the child shown (to give the widget the
    // state the child already has, or to place it).
    void onWidget(std::function<void()> ready) { ready_ = std::move(ready); }

    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam, orv::win::LPARAM lParam) override;

private:
    void showMade();

    std::function<QWidget*()> make_;
    std::function<void()> ready_;
    Making making_ = Making::WithOwnersWidget;
};

}  // namespace orv::controls

namespace orv::ind {

class CHosted : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
public:
    struct Options {
        QSize operatorSize;
        bool operatorPageOnly = false;  // the widget is made on the operator page only
        bool enabledWhileRunning = true;  // false: never disabled
    };
    CHosted(const orv::kit::Shape& shape, Options options);
    ~CHosted() override;

    void AboutBox();
    // The hosted widget, or null before creation, after close, or on the design
    // page of a component made on the operator page only.
    QWidget* Hosted() const;

protected:
    int OnCreateBlock() override;
    void OnSize(std::uint32_t type, int cx, int cy) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void OnClose(std::uint32_t saveOption) override;
    void OnDraw(QPainter&) override {}

    // Makes the widget (parentless: the base puts it under the child window).
    virtual QWidget* MakeWidget() = 0;
    // After the run switch: the widget is enabled or disabled already.
    virtual void OnRunSwitched() {}
    // The child window's text, which its widget shows as its own (a check box's caption).
    void SetChildText(const std::string& text);

private:
    // Fills the client area with the child on the operator page.
    void PlaceHosted();

    Options options_;
    std::unique_ptr<orv::controls::ChildWidgetWindow> child_;
};

}  // namespace orv::ind
