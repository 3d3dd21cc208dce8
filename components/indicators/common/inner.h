#pragma once
// The base of the selectors that host an outside control inside their window
// (child 1001, made by the framework's CreateInnerControl): the control's
// event 1 arrives here with the operator's new value, and settings go to the
// control by property puts. Without the control (its class not registered)
// every put is skipped and nothing is shown but the background.

#include <QSize>

#include <cstdint>

#include "framework/visual.h"

namespace orv::ind {

class CInnerHosted : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
public:
    CInnerHosted(const orv::kit::Shape& shape, QSize operatorSize);
    ~CInnerHosted() override;

    void AboutBox();
    // The control's event 1: the operator's new value.
    virtual void OnInnerChanged(double value) = 0;

protected:
    // Makes the control (disabled) and listens to its events; false without it.
    bool MakeInner(const std::string& clsid, const std::string& name);
    bool HasInner() const;
    // A put to the control, when there is one.
    void Put(orv::com::DispId id, const orv::com::Variant& value);
    void EnableInner(bool on);
    int OnCreateBlock() override;
    void OnClose(std::uint32_t saveOption) override;
    void OnDraw(QPainter&) override {}

private:
    class Events;
    QSize operatorSize_;
    orv::com::Ref<Events> events_;
};

}  // namespace orv::ind
