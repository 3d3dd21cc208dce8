/*
 * Connects a hosted control to its component: settings go out through Put and EnableInner, and the
 * control's event comes back through a reference-counted sink to OnInnerChanged. MakeInner has to
 * succeed before puts have any effect. The sink points back at its owner, so closing and
 * destruction both cut that link.
 */
#include "components/indicators/common/inner.h"

#include "framework/glue/module.h"

namespace orv::ind {

// The sink of the control's events: event 1 arrives as method 1 with the control id first.
class CInnerHosted::Events : public orv::com::Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    explicit Events(CInnerHosted* owner) : owner_(owner) {}
    void Changed(std::int32_t, double value) {
        if (owner_) owner_->OnInnerChanged(value);
    }
    // Not owning, and null once the component closes; a sink that is still referenced then drops
    // its events.
    CInnerHosted* owner_;
};

ORV_BEGIN_DISPATCH_MAP(CInnerHosted::Events, orv::com::Dispatch)
ORV_DISP_METHOD(1, "Changed", Changed)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_MEMBERS(CInnerHosted, COrvVisualOle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

CInnerHosted::CInnerHosted(const orv::kit::Shape& shape, QSize operatorSize)
    : COrvVisualOle(shape), operatorSize_(operatorSize), events_(orv::com::makeRef<Events>(this)) {}

CInnerHosted::~CInnerHosted() {
    // Repeats the steps of OnClose for a component destroyed without closing. The pointer is
    // cleared first, so an event raised during unadvise finds no owner.
    events_->owner_ = nullptr;
    if (m_innerControl) m_innerControl->unadvise();
}

void CInnerHosted::AboutBox() { orv::glue::showAboutBox(); }

int CInnerHosted::OnCreateBlock() {
    const auto* s = shape();
    SetStandardSize(s->width, s->height, operatorSize_.width(), operatorSize_.height(), true);
    return 0;
}

void CInnerHosted::OnClose(std::uint32_t saveOption) {
    events_->owner_ = nullptr;
    if (m_innerControl) m_innerControl->unadvise();
    COrvVisualOle::OnClose(saveOption);
}

bool CInnerHosted::MakeInner(const std::string& clsid, const std::string& name) {
    CreateInnerControl(clsid, false, name);
    if (!m_innerControl) return false;
    m_innerControl->SetClientSite(events_.get(), 1001);
    return true;
}

// The object alone is not enough: without a window, puts are skipped too.
bool CInnerHosted::HasInner() const { return m_innerControl && m_innerControl->handle(); }

void CInnerHosted::Put(orv::com::DispId id, const orv::com::Variant& value) {
    if (HasInner()) m_innerControl->putProperty(id, value);
}

void CInnerHosted::EnableInner(bool on) {
    if (HasInner()) m_innerControl->SetEnabled(on);
}

}  // namespace orv::ind
