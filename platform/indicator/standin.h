#pragma once
// What the stand-ins of the selectors' outside controls share (the
// indicator, the line selector and the knob): a control that takes only the
// property puts its published counterpart takes, keeps each value, records
// every put with its variant type, shows a widget of its own on the page,
// and fires event 1 with the operator's new value.
//
// Members beyond the published ones, for tests:
//   900 (get) the puts received so far, "id:type" separated by ";" (type the variant type number)
//   901 (method, R8) the operator sets the value: event 1 fires as from the widget

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

namespace orv::standin {

inline constexpr com::DispId DISPID_PutLog = 900;
inline constexpr com::DispId DISPID_Operate = 901;
inline constexpr com::DispId DISPID_Changed = 1;

class RecordingControl : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
public:
    // accepted: the property ids a put may name.
    RecordingControl(QWidget* face, std::set<com::DispId> accepted);
    ~RecordingControl() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

protected:
    // A value put: the face shows it.
    virtual void Shown(com::DispId id, const com::Variant& value) = 0;
    // The operator set a value: event 1 with it, in the counterpart's type.
    virtual void Operate(double value) = 0;

    QPointer<QWidget> face_;

private:
    // The face sits on the control's own widget once the page gave it one.
    void Embed();
    win::LRESULT onShowWindow(win::WPARAM, win::LPARAM);
    win::LRESULT onSize(win::WPARAM, win::LPARAM);
    win::LRESULT onDestroy(win::WPARAM, win::LPARAM);

    std::set<com::DispId> accepted_;
    std::map<com::DispId, com::Variant> values_;
    std::vector<std::string> log_;
};

}  // namespace orv::standin
