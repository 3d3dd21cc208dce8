#pragma once
// CIndicator: the common part of the indicators. They draw only on the
// operator page, have the library's about box, take the size the operator
// page gives them, and read an arriving value by the value type it travels
// with: a float value (type 1) makes an indicator active, a bad or uncertain
// one (types 7 and 8) inactive, any other type leaves the state as it is.

#include <QSize>

#include <cstdint>
#include <string>

#include "framework/visual.h"

class CIndicator : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()

public:
    // operatorSize: the component's size on the operator page (0 by 0 hides it there).
    CIndicator(const orv::kit::Shape& shape, QSize operatorSize) : COrvVisualOle(shape), operatorSize_(operatorSize) {}
    ~CIndicator() override;

    // The library's modal about box (dispatch id -552).
    void AboutBox();
    int OnCreateBlock() override;

protected:
    bool OnOperatorPage() const { return m_viewMode == orv::proto::VIEW_OPERATOR; }
    // The value that arrived, with the active state its value type brings
    // into enable: type 1 sets it (repaint, modified), types 7 and 8 clear it.
    float TakeValue(bool& enable, float v, const orv::kit::Arrival& a);
    // Stores a property's new value, repaints and marks the control modified.
    template <class T, class V>
    void Store(T& member, V&& v) {
        member = std::forward<V>(v);
        Redraw();
        SetModifiedFlag();
    }
    // Repaints and marks the control modified (what most setters do after storing).
    void Changed() {
        Redraw();
        SetModifiedFlag();
    }

private:
    QSize operatorSize_;
};
