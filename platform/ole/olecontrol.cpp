#include "platform/ole/olecontrol.h"
#include "platform/ole/controlenabled.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/com/class_registry.h"
#include "platform/ole/controlinput.h"
#include "platform/win/paint.h"

#include <unordered_map>

namespace {

using namespace orv::win;

// What the pointer and keyboard functions keep per control, for as long as it lives.
struct InputState {
    bool capture = false;
    bool takesFocus = false;
    orv::ole::PointerShape pointer = orv::ole::PointerShape::Arrow;
};
std::unordered_map<const COleControl*, InputState>& inputStates() {
    static std::unordered_map<const COleControl*, InputState> states;
    return states;
}
InputState inputOf(const COleControl& c) {
    const auto it = inputStates().find(&c);
    return it == inputStates().end() ? InputState{} : it->second;
}

// The keys and buttons held, as mouse messages carry them.
WPARAM keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    WPARAM keys = 0;
    if (buttons & Qt::LeftButton) keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton) keys |= MK_RBUTTON;
    if (modifiers & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) keys |= MK_CONTROL;
    return keys;
}

LPARAM at(const QPointF& p) { return MAKELPARAM(static_cast<int>(p.x()), static_cast<int>(p.y())); }

// Key messages: wParam the virtual-key code (digits and letters are their
// upper-case ASCII codes), lParam 0.
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;

// The virtual-key code of a key, 0 for keys that have none here.
WPARAM virtualKey(const QKeyEvent* e) {
    const int key = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 0x60 + (key - Qt::Key_0) : 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 0x41 + (key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Plus: return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus: return keypad ? 0x6D : 0xBD;
    default: return 0;
    }
}

// The widget that backs a control on a page that is shown on screen: it
// paints the control and hands the mouse to it as window messages.
class ControlWidget : public QWidget {
public:
    ControlWidget(COleControl* control, QWidget* parent) : QWidget(parent), control_(control) {
        setMouseTracking(true);
    }

    // The control's pointer, focus and enabled settings, onto the widget.
    void follow() {
        setAttribute(Qt::WA_TransparentForMouseEvents, !control_->GetEnabled());
        const InputState input = inputOf(*control_);
        setFocusPolicy(input.takesFocus ? Qt::ClickFocus : Qt::NoFocus);
        if (input.pointer == orv::ole::PointerShape::Hand)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();  // the page's own
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Disabled since the widget last followed the control: the event
            // goes on to the window under it, and so do the next ones.
            if (!control_->GetEnabled()) {
                setAttribute(Qt::WA_TransparentForMouseEvents, true);
                e->ignore();
                return false;
            }
            break;
        default: break;
        }
        return QWidget::event(e);
    }
    void focusInEvent(QFocusEvent*) override { SendMessage(control_->handle(), WM_SETFOCUS, 0, 0); }
    void focusOutEvent(QFocusEvent*) override { SendMessage(control_->handle(), WM_KILLFOCUS, 0, 0); }
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        const QRect r = e->rect();
        control_->paintInto(painter, {r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONDOWN, e);
        else if (e->button() == Qt::RightButton) send(WM_RBUTTONDOWN, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONUP, e);
        else if (e->button() == Qt::RightButton) send(WM_RBUTTONUP, e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) send(WM_LBUTTONDBLCLK, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { send(WM_MOUSEMOVE, e); }
    void leaveEvent(QEvent*) override { SendMessage(control_->handle(), WM_MOUSELEAVE, 0, 0); }
    void wheelEvent(QWheelEvent* e) override {
        const int delta = e->angleDelta().y();
        if (delta == 0) return;
        const WPARAM keys = keyState(e->buttons(), e->modifiers()) |
                            (static_cast<WPARAM>(static_cast<std::uint16_t>(delta)) << 16);
        SendMessage(control_->handle(), WM_MOUSEWHEEL, keys, at(e->position()));
    }

    // Keys reach the control as key messages (a held key repeats its key-down
    // only) and then go on to the page as before.
    void keyPressEvent(QKeyEvent* e) override {
        if (const WPARAM vk = virtualKey(e)) SendMessage(control_->handle(), WM_KEYDOWN, vk, 0);
        e->ignore();
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (const WPARAM vk = virtualKey(e); vk && !e->isAutoRepeat()) SendMessage(control_->handle(), WM_KEYUP, vk, 0);
        e->ignore();
    }

private:
    void send(UINT message, QMouseEvent* e) {
        SendMessage(control_->handle(), message, keyState(e->buttons(), e->modifiers()), at(e->position()));
    }
    COleControl* control_;
};

}  // namespace

ORV_BEGIN_MESSAGE_MAP(COleControl, orv::win::Window)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COleControl, orv::com::Dispatch)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(COleControl, orv::com::Dispatch)
ORV_END_EVENT_MAP()

COleControl::COleControl() = default;

COleControl::~COleControl() {
    if (handle()) destroy();
    inputStates().erase(this);
}

void* COleControl::queryInterface(const orv::com::Iid& iid) noexcept {
    if (iid == IID_IOrvControl) {
        addRef();
        return this;
    }
    if (iid == orv::com::IID_IPersist && !classId_.isNull()) {
        addRef();
        return static_cast<orv::com::Persist*>(this);
    }
    return Dispatch::queryInterface(iid);
}

void COleControl::DoPropExchange(CPropExchange*) {}

std::uint32_t COleControl::ExchangeVersion(CPropExchange* px, std::uint32_t version) {
    return px->ExchangeVersion(version);
}

void COleControl::InitNew() {
    CPropertyBag empty;
    CPropExchange px(empty, true);
    DoPropExchange(&px);
    loaded_ = true;
}

bool COleControl::Load(CPropertyBag& bag) {
    bag.rewind();
    CPropExchange px(bag, true);
    DoPropExchange(&px);
    loaded_ = true;
    return true;
}

void COleControl::Save(CPropertyBag& bag) {
    CPropExchange px(bag, false);
    DoPropExchange(&px);
}

bool COleControl::CreateControlWindow(orv::win::HWND parent, const orv::win::Rect& rect, int controlId) {
    if (!loaded_) InitNew();
    if (!create(parent, rect, controlId)) return false;
    // The widget comes when the control is first shown or its widget is asked
    // for: a copy that stays hidden (a design page draws its own boxes) has none.
    deferWidget();
    if (isVisible()) widget();
    return true;
}

void COleControl::makeWidget() {
    if (auto* p = orv::win::FromHandle(parent()); p && p->widget()) {
        auto* w = new ControlWidget(this, p->widget());
        w->follow();
        attachWidget(w);
    }
}

void COleControl::Close(std::uint32_t saveOption) {
    orv::com::Ref<COleControl> keep(this);  // the object outlives its own close
    if (orv::ole::HasCapture(*this)) orv::ole::ReleaseCapture(*this);
    if (handle()) {
        OnClose(saveOption);
        destroy();
    }
    unadvise();
}

void COleControl::OnClose(std::uint32_t) {}

void COleControl::OnDraw(QPainter*, const orv::win::Rect&, const orv::win::Rect&) {}

void COleControl::paintInto(QPainter& painter, const orv::win::Rect& invalid) {
    const auto r = rect();
    OnDraw(&painter, {0, 0, r.width(), r.height()}, invalid);
}

void COleControl::InvalidateControl() { orv::win::InvalidateWindow(*this); }

void COleControl::postNcDestroy() {}

namespace orv::ole {

void SetEnabled(COleControl& control, bool enabled) {
    control.SetEnabled(enabled);
    if (auto* w = dynamic_cast<ControlWidget*>(control.existingWidget())) w->follow();
}

void SetCapture(COleControl& control) {
    inputStates()[&control].capture = true;
    if (auto* w = control.existingWidget(); w && w->isVisible()) w->grabMouse();
}

void ReleaseCapture(COleControl& control) {
    if (auto it = inputStates().find(&control); it != inputStates().end()) it->second.capture = false;
    if (auto* w = control.existingWidget(); w && QWidget::mouseGrabber() == w) w->releaseMouse();
}

bool HasCapture(const COleControl& control) { return inputOf(control).capture; }

void SetPointerShape(COleControl& control, PointerShape shape) {
    inputStates()[&control].pointer = shape;
    if (auto* w = dynamic_cast<ControlWidget*>(control.existingWidget())) w->follow();
}

PointerShape GetPointerShape(const COleControl& control) { return inputOf(control).pointer; }

void SetTakesFocus(COleControl& control, bool takes) {
    inputStates()[&control].takesFocus = takes;
    if (auto* w = dynamic_cast<ControlWidget*>(control.existingWidget())) w->follow();
}

bool TakesFocus(const COleControl& control) { return inputOf(control).takesFocus; }

}  // namespace orv::ole

orv::com::Ref<COleControl> createControl(std::string_view clsidOrProgId, std::string* error) {
    orv::com::Ref<orv::com::Dispatch> object;
    if (orv::com::failed(orv::com::createInstance(clsidOrProgId, object, error))) return {};
    void* control = object->queryInterface(IID_IOrvControl);
    if (!control) {
        if (error) *error = std::string(clsidOrProgId) + " is not a control";
        return {};
    }
    return orv::com::Ref<COleControl>::adopt(static_cast<COleControl*>(control));
}
