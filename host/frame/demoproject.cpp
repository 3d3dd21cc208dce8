/*
 * Builds a ready-made two-page demo in a CCommon model by taking the steps an editor user would
 * take: add pages, drop components, place their operator copies, set properties, link pins. Each
 * step is driven by a table in BuildDemoProject and run by a helper that stops at the first
 * failing row. Components are known by their record index, which placement fills in, so placement
 * has to come before the other tables are built. Failure travels up as a message, with an empty
 * string for success, and ends up in the error field of the returned DemoProject.
 */
#include "host/frame/demoproject.h"

#include "host/frame/pagesinks.h"
#include "host/pages/operateview.h"
#include "host/pages/pagearea.h"
#include "platform/com/class_registry.h"

namespace orv::frame {

namespace {

// The page titles are Russian: "Calculations" here and "Operator's panel" below.
constexpr const char* kCalculationPage = "Вычисления";
constexpr const char* kPanelPage = "Пульт оператора";

// Pins of the demo's classes.
constexpr int kTimerPulse = 2;
// Pin numbers are local to a class, so the same number can mean an output on one component and an
// input on another. LinkPins turns down a number that the placed record does not declare.
constexpr int kIncrementPulse = 2, kIncrementOut = 3;
constexpr int kConstOut = 1;
constexpr int kFirst = 1, kSecond = 2, kResult = 3;
constexpr int kNumberIn = 1;
constexpr int kIndicatorIn = 1;
constexpr int kChannelsOut = 2, kScopeChannels = 1;

}  // namespace

// Returns the index of the design record, or -1 on failure. DropComponent takes its class and copy
// choice from the model's palette fields rather than from arguments, so these must be set before
// the call.
int PlaceComponent(CCommon& model, int page, const std::string& progId, bool operatorCopy, int x, int y) {
    if (page < 0 || page >= int(model.pages.size())) return -1;
    const PageRecord& p = model.pages[std::size_t(page)];
    const auto clsid = orv::com::ClassRegistry().clsidFromProgId(progId);
    if (!clsid) return -1;
    // The palette's choice: the class and the copies it has.
    model.currentClsid = *clsid;
    model.paletteInDesign = true;
    model.paletteInOperate = operatorCopy;
    model.ClearSelection();
    const CCommon::Drop drop = model.DropComponent(p.designView, p.operatorView, true, x, y, 0, 0);
    if (drop.designIndex < 0 || !model.Record(drop.designIndex) || !model.Record(drop.designIndex)->control)
        return -1;
    // A design record without the requested operator copy counts as failure, since the later steps
    // look for that copy.
    if (operatorCopy && drop.operatorIndex < 0) return -1;
    model.selection = {drop.designIndex};
    return drop.designIndex;
}

// Linking has two stages: BeginLink adds a pending link record, then CreateLink completes it at
// the target pin.
bool LinkPins(CCommon& model, int from, int outPin, int to, int inPin) {
    // The design canvas joins two declared pins whose types may be linked.
    const ComponentRecord* a = model.Record(from);
    const ComponentRecord* b = model.Record(to);
    const PinRecord* out = a ? a->pin(outPin) : nullptr;
    const PinRecord* in = b ? b->pin(inPin) : nullptr;
    if (!out || !in || !out->declared || !in->declared || !PinTypesLinkable(out->pinType, in->pinType)) return false;
    const int before = model.RecordCount();
    model.BeginLink(from, outPin);
    // A record count that has not grown means no link was started, so there is nothing to clean
    // up.
    if (model.RecordCount() == before) return false;
    const int link = model.currentLink;
    const bool made = model.CreateLink(from, to, inPin);
    if (!made) {
        // A refused link would otherwise stay in the model as a pending record, with the model
        // still in linking mode.
        if (const ComponentRecord* r = model.Record(link); r && r->isLink && r->link.pending) model.RemoveRecord(link);
        model.linking = false;
    }
    return made;
}

// Takes the design index and moves its twin. The move goes through the view by unique identifier,
// and the record's rectangle is then read back, so a position the view did not apply exactly gives
// false.
bool PlaceOperatorCopy(CCommon& model, int index, const DemoPlace& place) {
    ComponentRecord* r = model.Record(model.FindTwinIndex(index));
    auto* view = r ? dynamic_cast<orv::pages::CCorvane2ViewOperate*>(r->view) : nullptr;
    if (!view || !r->control) return false;
    view->PositionChanged(r->uniqueIdent, place.left, place.top, place.width, place.height);
    model.ClearSelection();
    return r->rect.left == place.left && r->rect.top == place.top && r->rect.width() == place.width &&
           r->rect.height() == place.height;
}

// Writes the value to the design control and, if there is one, to its twin, so both show the same
// setting. The name is resolved on each control separately. After a refusal the second write is
// skipped, but a first one that succeeded is kept.
bool PutProperty(CCommon& model, int index, const std::string& member, const orv::com::Variant& value) {
    ComponentRecord* r = model.Record(index);
    if (!r || !r->control) return false;
    bool ok = true;
    for (COleControl* control : {r->control.get(), r->twin}) {
        if (!control) continue;
        const orv::com::DispId id = control->idOfName(member);
        ok = ok && id != orv::com::DISPID_UNKNOWN && control->putProperty(id, value) == orv::com::S_OK;
    }
    return ok;
}

// Writes each new index through the row's pointer, which is how the DemoProject fields get filled.
// On failure the components already placed stay in the model.
std::string PlaceAll(CCommon& model, std::span<const DemoPlacement> placements) {
    for (const DemoPlacement& p : placements) {
        *p.index = PlaceComponent(model, p.page, p.progId, p.twin, p.x, p.y);
        if (*p.index < 0) return std::string("class not registered or not placed: ") + p.progId;
    }
    model.ClearSelection();
    return {};
}

std::string PlaceOperatorCopies(CCommon& model, std::span<const std::pair<int, DemoPlace>> places) {
    for (const auto& [index, place] : places)
        if (!PlaceOperatorCopy(model, index, place)) return "operator copy not placed: " + model.Record(index)->progId;
    return {};
}

std::string PutProperties(CCommon& model, std::span<const DemoSetting> settings) {
    for (const DemoSetting& s : settings)
        if (!PutProperty(model, s.index, s.member, s.value)) return std::string("property refused: ") + s.member;
    return {};
}

// Adds one to linked per joined pair, so if the fourth row fails, a counter that began at 0 holds
// 3.
std::string LinkAll(CCommon& model, std::span<const DemoLink> links, int& linked) {
    for (const DemoLink& l : links) {
        if (!LinkPins(model, l.from, l.outPin, l.to, l.inPin))
            return "pins not linked: record " + std::to_string(l.from) + " pin " + std::to_string(l.outPin) +
                   " to record " + std::to_string(l.to) + " pin " + std::to_string(l.inPin);
        ++linked;
    }
    return {};
}

DemoProject BuildDemoProject(CCommon& model, orv::pages::PageArea& pages, PageSinks* sinks) {
    DemoProject d;
    d.calculationPage = pages.AddPage(kCalculationPage);
    d.panelPage = pages.AddPage(kPanelPage);
    if (d.calculationPage < 0 || d.panelPage < 0) {
        d.error = "the pages could not be made";
        return d;
    }
    // Runs after both AddPage calls, so the two pages exist by then; sinks may be null.
    if (sinks) sinks->AttachAllPages();
    // A compiled demo opens on its operator panel.
    model.pages[std::size_t(d.panelPage)].startVisible = true;

    const DemoPlacement placements[] = {
        {&d.timer, d.panelPage, kTimerProgId, true, 40, 40},
        {&d.increment, d.calculationPage, kIncrementProgId, false, 40, 60},
        {&d.addend, d.calculationPage, kConstProgId, false, 40, 220},
        {&d.sum, d.panelPage, kSumProgId, true, 300, 60},
        {&d.threshold, d.calculationPage, kConstProgId, false, 300, 220},
        {&d.comparison, d.panelPage, kComparisonProgId, true, 560, 60},
        {&d.text, d.panelPage, kFloatToStrProgId, true, 560, 220},
        {&d.display, d.panelPage, kDigitalIndicatorProgId, true, 300, 300},
        {&d.gauge, d.panelPage, kGaugeProgId, true, 40, 300},
        {&d.bar, d.panelPage, kProcessBarProgId, true, 560, 300},
        {&d.channels, d.calculationPage, kChannelListProgId, false, 40, 380},
        {&d.scope, d.panelPage, kMultiOscProgId, true, 820, 60},
    };
    // Panel rows ask for an operator copy and calculation rows do not. The assignment stores the
    // message and the test after it ends the build on a non-empty one, returning the partly filled
    // project.
    if (d.error = PlaceAll(model, placements); !d.error.empty()) return d;
    // The operator copies come onto the panel in one corner; each gets its own place.
    const std::pair<int, DemoPlace> places[] = {
        {d.gauge, kDemoGaugePlace}, {d.display, kDemoDisplayPlace}, {d.bar, kDemoBarPlace}, {d.scope, kDemoScopePlace}};
    if (d.error = PlaceOperatorCopies(model, places); !d.error.empty()) return d;

    // The rows copy the indices by value, so this table must be built after PlaceAll has set them.
    const DemoSetting settings[] = {
        {d.timer, "timer", orv::com::Variant(kDemoPeriod)},
        {d.timer, "status", orv::com::Variant(std::int32_t(1))},
        {d.increment, "Step", orv::com::Variant(1.0f)},
        {d.addend, "Value", orv::com::Variant(kDemoAddend)},
        {d.threshold, "Value", orv::com::Variant(kDemoThreshold)},
        {d.gauge, "ValueTo", orv::com::Variant(kDemoGaugeEnd)},
        {d.gauge, "Multiplexor", orv::com::Variant(std::int32_t(1))},
        {d.bar, "maxValue", orv::com::Variant(kDemoGaugeEnd)},
        {d.bar, "ProcentVisible", orv::com::Variant(true)},
        {d.channels, "Channel", orv::com::Variant(kDemoScopeChannel)},
        {d.scope, "Interval", orv::com::Variant(kDemoScopeInterval)},
        {d.scope, "XInterval", orv::com::Variant(kDemoScopeInterval)},
        {d.scope, "Autoscale", orv::com::Variant(true)},
    };
    if (d.error = PutProperties(model, settings); !d.error.empty()) return d;

    // One output may feed several inputs: the sum's pin 3 goes to the comparison, the text and the
    // display. With all ten rows joined, d.links has grown by 10.
    const DemoLink links[] = {
        {d.timer, kTimerPulse, d.increment, kIncrementPulse},
        {d.increment, kIncrementOut, d.sum, kFirst},
        {d.addend, kConstOut, d.sum, kSecond},
        {d.sum, kResult, d.comparison, kFirst},
        {d.threshold, kConstOut, d.comparison, kSecond},
        {d.sum, kResult, d.text, kNumberIn},
        {d.sum, kResult, d.display, kIndicatorIn},
        {d.increment, kIncrementOut, d.gauge, kIndicatorIn},
        {d.increment, kIncrementOut, d.bar, kIndicatorIn},
        {d.channels, kChannelsOut, d.scope, kScopeChannels},
    };
    if (d.error = LinkAll(model, links, d.links); !d.error.empty()) return d;

    // The sum and its text are watched from the start.
    for (int index : {d.sum, d.text}) {
        // The record needs no null check because PlaceAll succeeded for both; the twin is looked
        // up separately and is checked.
        ComponentRecord* r = model.Record(index);
        r->watched = true;
        if (const int twin = model.FindTwinIndex(index); ComponentRecord* t = model.Record(twin)) t->watched = true;
    }
    // Reached only when every step has succeeded; the early returns skip it.
    model.SetModified(true);
    return d;
}

}  // namespace orv::frame
