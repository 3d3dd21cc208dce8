/*
 * Turns two pin presses into one link row of the project model. StartAtPin and FinishAtPin look a
 * pin up in its record and hand its window, ident, type and direction to Start and Finish. Start
 * leaves a pending row holding the first end; Finish picks that row up through the model's
 * currentLink, checks it against the second end, connects the controls and then completes the
 * descriptor. Between the two presses the state lives in the model, so Finish ignores a press
 * unless linking is on and the current row is still pending.
 */
#include "host/pages/linkmaker.h"

#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::HWND;

namespace orv::pages {

namespace {
// A pin as the status line names it: its name and its type.
std::string PinText(const ComponentRecord* r, int pin, int pinType) {
    // A missing record, a missing pin or an unnamed pin falls back to the pin number, so pin 3
    // without a name reads «3» followed by its type in brackets.
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    std::string name = p && !p->name.empty() ? p->name : std::to_string(pin);
    return "«" + name + "» (" + CCommon::GetPinTypeName(pinType) + ")";
}
}  // namespace

// Pins 2 and 9 share one kind. Finish asks just for pins 2 to 14, which have a case here; a pin
// outside that range gives null, so a caller must test the result before building a string from
// it.
const char* GeneratorKindOfInput(int pin) {
    switch (pin) {
    case 2:
    case 9: return "ORV.GeneratorSinus.1";
    case 3: return "ORV.GeneratorRadioImp.1";
    case 4: return "ORV.GeneratorNoise.1";
    case 5: return "ORV.GeneratorLinCHM.1";
    case 6: return "ORV.GeneratorLogCHM.1";
    case 7: return "ORV.GeneratorImp.1";
    case 8: return "ORV.GeneratorFile.1";
    case 10: return "ORV.GeneratorAM.1";
    case 11: return "ORV.GeneratorCHM.1";
    case 12: return "ORV.GeneratorSaw.1";
    case 13: return "ORV.GeneratorInput.1";
    case 14: return "ORV.GeneratorBarker.1";
    default: return nullptr;
    }
}

bool CLinkMaker::Start(PageView* view, float x, float y, HWND window, std::int32_t uniqueIdent, int index,
                       int pinType, int direction, int pin) {
    if (pinType == 0) return false;
    // The component is checked before AddLinkRecord, so a refused start leaves no half-made row in
    // the model.
    if (!model_.Record(model_.FindComponentByIdent(uniqueIdent))) return false;
    const int row = model_.AddLinkRecord(view);
    if (row < 0) return false;
    model_.linking = true;
    model_.firstEndPinType = pinType;
    ComponentRecord& r = *model_.Record(row);
    r.firstWindow = std::int32_t(window);
    r.firstPin = pin;
    LinkDescriptor& d = r.link;
    d.firstWindow = std::int32_t(window);
    d.firstPin = pin;
    d.firstIndex = index;
    d.firstPoint = {x, y};
    d.firstDirection = direction;
    d.pending = true;
    model_.Reindex(row);
    return true;
}

CLinkMaker::Result CLinkMaker::Finish(float x, float y, HWND window, std::int32_t uniqueIdent, int, int pinType,
                                      int direction, int pin) {
    CCommon& m = model_;
    refusal_.clear();
    const int row = m.currentLink;
    ComponentRecord* link = m.Record(row);
    if (!m.linking || !link || !link->isLink || !link->link.pending) return Result::Ignored;
    LinkDescriptor& d = link->link;
    // The very pin the link started from.
    if (HWND(d.firstWindow) == window && d.firstPin == pin) return Result::Ignored;
    if (pinType == 0) return Result::Ignored;
    // Start stored the first window, not the component's ident, so an ident lookup with it can
    // miss; the lookup by window then finds the record.
    int first = m.FindComponentByIdent(d.firstWindow);
    if (!m.Record(first)) first = m.FindRecordByWindow(HWND(d.firstWindow));
    const int second = m.FindComponentByIdent(uniqueIdent);
    if (!PinTypesLinkable(m.firstEndPinType, pinType)) {
        refusal_ = std::string(kIncompatibleText) + PinText(m.Record(first), d.firstPin, m.firstEndPinType) + " и " +
                   PinText(m.Record(second), pin, pinType) + kIncompatibleTail;
        return Result::Ignored;
    }
    ComponentRecord* a = m.Record(first);
    ComponentRecord* b = m.Record(second);
    if (!a || !b || a->isLink || b->isLink) return Result::Ignored;

    // Linking goes off before the duplicate check, so each way out below has to settle it: a
    // duplicate turns it back on and clears the second end, while a refused or finished link
    // leaves it off.
    m.linking = false;
    link->secondWindow = std::int32_t(window);
    link->secondPin = pin;

    // The same two pins are joined once.
    for (int other : m.LinksAtWindow(HWND(d.firstWindow))) {
        // The pending row starts at this window too, and it must not be compared with itself.
        if (other == row) continue;
        const LinkDescriptor& o = m.Record(other)->link;
        if (o.firstWindow == d.firstWindow && o.secondWindow == std::int32_t(window) && o.firstPin == d.firstPin &&
            o.secondPin == pin) {
            m.linking = true;
            link->secondWindow = 0;
            link->secondPin = -1;
            refusal_ = kDuplicateText;
            return Result::Duplicate;
        }
    }

    // The superposition generator's inputs take their own generator kind only.
    if (b->progId == kGeneratorAllProgId && pin >= 2 && pin <= 14) {
        // Pin 9 gives the sinus kind, so a noise generator as the first end is refused there.
        // RemoveRecord takes the pending row away, so link and d must not be used after it.
        const char* kind = GeneratorKindOfInput(pin);
        if (!kind || a->progId != kind) {
            refusal_ = std::string(kGeneratorText) + (kind ? kind : "");
            m.RemoveRecord(row);
            m.currentLink = kNoIndex;
            if (releaseCursorClip) releaseCursorClip();
            return Result::Refused;
        }
    }

    // Every copy pair learns of the link, each only when both windows exist.
    const int ta = m.FindTwinIndex(first), tb = m.FindTwinIndex(second);
    ComponentRecord* twinA = m.Record(ta);
    ComponentRecord* twinB = m.Record(tb);
    const int firstPin = d.firstPin;
    auto connect = [&](ComponentRecord* p, ComponentRecord* q) {
        if (!p || !q || !CCommon::IsValidWindow(p->control.get()) || !CCommon::IsValidWindow(q->control.get())) return;
        m.ConnectPins(p->control.get(), firstPin, q->control.get(), pin, p, q);
    };
    // One drawn link makes up to four connections. Without a twin on either side just this first
    // one is made, as connect skips a null record.
    connect(a, b);
    connect(a, twinB);
    connect(twinA, twinB);
    connect(twinA, b);

    m.secondEndPinType = pinType;
    m.ApplyLinkTypeColor();

    d.secondPoint = {x, y};
    link->firstWindow = d.firstWindow;
    link->firstPin = d.firstPin;
    d.secondWindow = std::int32_t(window);
    d.secondPin = pin;
    d.firstHostGuid = a->guid;
    d.secondHostGuid = b->guid;
    d.secondDirection = direction;
    // Start kept the index its caller passed; it is replaced by the index found for the first end,
    // so both indexes now come from the model's own lookups.
    d.firstIndex = first;
    d.secondIndex = second;
    d.pending = false;
    d.samePage = a->view == b->view;
    a->hasLinks = b->hasLinks = true;
    if (PinRecord* p = a->pin(firstPin)) p->connected = true;
    if (PinRecord* p = b->pin(pin)) p->connected = true;
    m.Reindex(row);
    m.SetModified(true);

    if (b->progId == kInitializationProgId && CCommon::IsValidWindow(b->control.get()))
        orv::win::PostMessage(b->control->handle(), WM_ORV_INITIALIZER_REFRESH, 0, 0);
    if (releaseCursorClip) releaseCursorClip();
    return Result::Linked;
}

namespace {
// The ident a press on record r goes by: its uniqueIdent, or its window before it has one.
std::int32_t IdentOf(const ComponentRecord& r) {
    return r.uniqueIdent ? r.uniqueIdent : std::int32_t(r.window());
}
}  // namespace

bool CLinkMaker::StartAtPin(PageView* view, int index, int pin, QPoint at) {
    const ComponentRecord* r = model_.Record(index);
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    if (!p || r->isLink) return false;
    return Start(view, float(at.x()), float(at.y()), r->window(), IdentOf(*r), index, p->pinType, p->direction, pin);
}

CLinkMaker::Result CLinkMaker::FinishAtPin(int index, int pin, QPoint at) {
    const ComponentRecord* r = model_.Record(index);
    const PinRecord* p = r ? r->pin(pin) : nullptr;
    if (!p || r->isLink) return Result::Ignored;
    return Finish(float(at.x()), float(at.y()), r->window(), IdentOf(*r), index, p->pinType, p->direction, pin);
}

}  // namespace orv::pages
