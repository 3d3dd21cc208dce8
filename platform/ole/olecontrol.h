#pragma once
// COleControl: what a component is to its container. A window of the window
// layer and a dispatch object of the component-object layer in one object; it
// fires events to the container's sink (which knows it by its control id),
// persists its properties through a property exchange, keeps a modified flag,
// and paints through an optional backing widget.
//
// The container's side, in order: create the object (createControl), load or
// initialise its properties, create its window as a child of the page view,
// and at the end close it (OnClose, then the window goes) and let it go.

#include <cstdint>
#include <string>

#include "platform/ole/propexchange.h"
#include "platform/com/dispatch.h"
#include "platform/com/persist.h"
#include "platform/win/window.h"

class QPainter;
struct ModuleState;

// Identifies COleControl through queryInterface.
inline constexpr orv::com::Iid IID_IOrvControl{0x6F1C2A80, 0x3B5D, 0x4E21, {0x9A, 0x47, 0x21, 0xC3, 0x5E, 0x08, 0x7D, 0x11}};

// The close options of OnClose.
inline constexpr std::uint32_t OLECLOSE_SAVEIFDIRTY = 0;
inline constexpr std::uint32_t OLECLOSE_NOSAVE = 1;

class COleControl : public orv::win::Window, public orv::com::Dispatch, public orv::com::Persist {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    COleControl();
    ~COleControl() override;

    void* queryInterface(const orv::com::Iid& iid) noexcept override;

    // ---- container side --------------------------------------------------------
    // The sink that receives this control's events and the control id it knows
    // the control by; set before the window is created.
    void SetClientSite(orv::com::Dispatch* sink, int controlId) { advise(sink, controlId); }
    // Initialises the properties to their defaults (a loading exchange over an empty bag).
    void InitNew();
    // Loads the properties from the bag; false when the control is not in a state to load.
    bool Load(CPropertyBag& bag);
    // Appends the properties to the bag.
    void Save(CPropertyBag& bag);
    // Creates the control's window as a child of parent. False when WM_CREATE
    // refused it. A parent backed by a widget gets a widget for the control too,
    // made when the control is first shown or its widget is first asked for.
    bool CreateControlWindow(orv::win::HWND parent, const orv::win::Rect& rect, int controlId);
    // Closes the control (OnClose) and destroys its window.
    void Close(std::uint32_t saveOption = OLECLOSE_NOSAVE);

    // ---- control side ----------------------------------------------------------
    virtual void DoPropExchange(CPropExchange* px);
    // Version of the persisted properties as the last exchange reported it.
    std::uint32_t ExchangeVersion(CPropExchange* px, std::uint32_t version);
    virtual void OnClose(std::uint32_t saveOption);
    // Paints the control into bounds; the base paints nothing.
    virtual void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect& invalid);
    virtual std::uint32_t GetMiscStatus() const { return 0; }

    void SetModifiedFlag(bool modified = true) { modified_ = modified; }
    bool IsModified() const { return modified_; }
    // Asks for a repaint of the whole control.
    void InvalidateControl();
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    // The module-wide state of the library that made this control, set by the
    // library's class factory; null for a control made otherwise. What the
    // state holds belongs to the library's framework.
    ModuleState* moduleStatePointer() const { return module_; }
    void SetModuleState(ModuleState* state) { module_ = state; }

    // The class id the control answers as IPersist: set by the class factory
    // of its library from the catalogue row. A control made otherwise has none
    // and does not answer IID_IPersist.
    void SetClassId(const orv::com::Guid& clsid) { classId_ = clsid; }
    orv::com::Guid classId() const override { return classId_; }

    // The paint entry of the backing widget.
    void paintInto(QPainter& painter, const orv::win::Rect& invalid);

protected:
    void postNcDestroy() override;
    // The control's widget, on its parent's (see CreateControlWindow).
    void makeWidget() override;

private:
    ModuleState* module_ = nullptr;
    orv::com::Guid classId_;
    bool modified_ = false;
    bool enabled_ = true;
    bool loaded_ = false;
};

// The container's view of a control created by class id: the object, as a
// control, with one reference. Null when it could not be made; error says why.
orv::com::Ref<COleControl> createControl(std::string_view clsidOrProgId, std::string* error = nullptr);
