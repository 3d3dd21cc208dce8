#pragma once
// The base of the components that host a Qt widget as their child window
// (id 1) on the operator page: the check box, the text field, the calendar.
// The widget fills the component's client area on the operator page (on
// the design page it keeps an empty rectangle and is not seen), is enabled
// only while the project runs unless the component says otherwise, and dies
// with the child window when the component closes. The component itself
// paints nothing of its own.

#include <QSize>

#include <memory>
#include <string>

#include "framework/visual.h"

class QWidget;

namespace orv::ind {

class CHosted : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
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
    // Shows the child once the page gave the component its own widget (it
    // comes after the window was made), so that the hosted widget never
    // shows as a window of its own.
    LRESULT OnShowHosted(WPARAM, LPARAM);
    void ShowHosted();

    Options options_;
    std::unique_ptr<orv::win::Window> child_;
};

}  // namespace orv::ind
