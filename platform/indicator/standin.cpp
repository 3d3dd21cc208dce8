/*
 * Keeps and records the property puts a host makes, and ties a Qt widget to the control's window.
 * A put goes through invoke into the log and the stored values and then to the derived class,
 * which shows it. The window messages attach the face on show and size and release it on destroy.
 */
#include "platform/indicator/standin.h"

namespace orv::standin {

ORV_BEGIN_MESSAGE_MAP(RecordingControl, COleControl)
ORV_ON_MESSAGE(win::WM_SHOWWINDOW, &RecordingControl::onShowWindow)
ORV_ON_MESSAGE(win::WM_SIZE, &RecordingControl::onSize)
ORV_ON_MESSAGE(win::WM_DESTROY, &RecordingControl::onDestroy)
ORV_END_MESSAGE_MAP()

RecordingControl::RecordingControl(QWidget* face, std::set<com::DispId> accepted)
    : face_(face), accepted_(std::move(accepted)) {}

RecordingControl::~RecordingControl() {
    // The window goes first, while the face still exists. A face already deleted elsewhere has
    // left the QPointer null, and deleting null does nothing.
    if (handle() && win::isUiThread()) destroy();
    delete face_.data();
}

com::HRESULT RecordingControl::invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                                      com::Variant* result, unsigned* argError) {
    const bool put = (kind & com::DISPATCH_PROPERTYPUT) != 0;
    if (accepted_.count(id)) {
        if (put) {
            if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
            log_.push_back(std::to_string(id) + ":" + std::to_string(args[0].type()));
            values_[id] = args[0];
            Shown(id, args[0]);
            return com::S_OK;
        }
        // An accepted id that was never put reads as an empty variant.
        if (result) *result = values_.count(id) ? values_[id] : com::Variant();
        return com::S_OK;
    }
    if (id == DISPID_PutLog && !put) {
        std::string text;
        for (const std::string& entry : log_) text += entry + ";";
        if (result) *result = com::Variant(text);
        return com::S_OK;
    }
    // An argument that does not convert to a number operates as 0.
    if (id == DISPID_Operate && (kind & com::DISPATCH_METHOD) && args.size() == 1) {
        Operate(args[0].to<double>().value_or(0.0));
        return com::S_OK;
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

void RecordingControl::Embed() {
    if (!face_ || !widget()) return;
    // Qt hides a widget when its parent changes, hence the show() below.
    if (face_->parentWidget() != widget()) face_->setParent(widget());
    face_->setGeometry(0, 0, rect().width(), rect().height());
    face_->show();
}

win::LRESULT RecordingControl::onShowWindow(win::WPARAM, win::LPARAM) {
    Embed();
    return 0;
}

win::LRESULT RecordingControl::onSize(win::WPARAM, win::LPARAM) {
    Embed();
    return 0;
}

win::LRESULT RecordingControl::onDestroy(win::WPARAM, win::LPARAM) {
    if (face_ && face_->parentWidget()) {
        face_->hide();
        // Qt deletes children along with their parent; detached, the face survives for a later
        // window or the destructor.
        face_->setParent(nullptr);
    }
    return 0;
}

}  // namespace orv::standin
