/*
 * Brings one view's component settings to their twins in two steps. Capture walks the model's
 * records and leaves one state for each component with a twin; Apply checks those states against
 * the model again and writes to the twins. Between the two calls the states hold unowned control
 * pointers and record indices, which is why both are compared once more. Apply does not empty the
 * list, so the same capture stays in force until the next Capture clears it.
 */
#include "host/sink/twinsync.h"

#include <cstdio>

#include <QtGlobal>

#include "framework/orvbasicole.h"
#include "framework/protocol.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace orv::sink {

CTwinSync::CTwinSync(CCommon& model, PromptService* prompts) : model_(model), prompts_(prompts), list_(model) {}

// The match is exact and case-sensitive: "long" is written, "LONG" is not.
bool CTwinSync::WrittenTypeName(const std::string& t) {
    static const char* const names[] = {"VARIANT_BOOL", "OLE_COLOR", "LPCOLESTR", "short",    "long",      "float",
                                        "double",       "WORD",      "LONGLONG",  "ULONGLONG", "int",      "UINT"};
    for (const char* n : names)
        if (t == n) return true;
    return false;
}

void CTwinSync::Capture(PageView* view) {
    states_.clear();
    // The list is already cleared here, so a view without a live, parented window leaves nothing
    // for Apply to do.
    if (!view || !view->window() || !orv::win::IsWindow(view->window()) || !orv::win::GetParent(view->window()))
        return;
    for (int j = 0; j < model_.RecordCount(); ++j) {
        ComponentRecord* r = model_.Record(j);
        if (!r || r->isLink || r->view != view || !r->control || !r->control->handle()) continue;
        // Every capture sets the twin pointers of the view's records afresh.
        r->twin = nullptr;
        const int k = model_.FindTwinIndex(j);
        if (const ComponentRecord* t = model_.Record(k)) r->twin = t->control.get();
        TwinState s;
        s.ownWindow = r->control.get();
        s.twinWindow = r->twin;
        s.ownIndex = j;
        s.twinIndex = r->twin ? k : -1;
        s.caption = r->caption;
        Variant help, visible;
        // A failed read or an unconvertible value leaves the default: an empty help text here,
        // visible (true) below.
        if (r->control->getProperty(DISPID_sHelpString, help) >= 0)
            s.helpString = help.to<std::string>().value_or(std::string());
        if (r->control->getProperty(DISPID_IsVisibleAtRunTime, visible) >= 0)
            s.visibleAtRunTime = visible.to<bool>().value_or(true);
        if (s.ownWindow && s.twinWindow) states_.push_back(std::move(s));
    }
}

void CTwinSync::Apply(PageView* view) {
    if (states_.empty() || !view) return;
    for (const TwinState& s : states_) {
        if (!CCommon::IsValidWindow(s.ownWindow) || !CCommon::IsValidWindow(s.twinWindow)) continue;
        ComponentRecord* own = model_.Record(s.ownIndex);
        ComponentRecord* twin = model_.Record(s.twinIndex);
        // A record that lost its control or was replaced since the capture is left alone.
        if (!own || !twin || own->control.get() != s.ownWindow || twin->control.get() != s.twinWindow) continue;
        // The dispids come from the component's own list and are used on the twin, so both must be
        // the same kind of control.
        if (own->guid != twin->guid || own->progId != twin->progId) continue;

        COleControl* to = s.twinWindow;
        // Settings, not values: what a setter of the twin would send, its copy sent already.
        const COrvBasicOle::SettingsFromTwin quiet(to);
        to->putProperty(DISPID_Caption, Variant(own->caption));
        to->putProperty(DISPID_sHelpString, Variant(s.helpString));
        to->putProperty(DISPID_IsVisibleAtRunTime, Variant(s.visibleAtRunTime));

        list_.Load(s.ownIndex, s.ownWindow, own->progId);
        for (const PropertyEntry& e : list_.entries()) {
            if (twin->operatorView) orv::win::PostMessage(to->handle(), WM_ORV_REFRESH_PINS, 0, 1);
            if (!WrittenTypeName(e.typeName)) continue;
            // Starts as a failure so that a setter that throws is reported like a rejected one,
            // and the loop goes on to the next property.
            orv::com::HRESULT hr = orv::com::E_FAIL;
            try {
                hr = to->putProperty(e.dispid, e.typedValue());
            } catch (...) {
            }
            if (hr >= 0) continue;
            char text[1024];
            std::snprintf(text, sizeof text, kRejectedText, twin->caption.c_str(), e.name.c_str(),
                          e.description.c_str());
            if (prompts_)
                prompts_->show(model_.mainFrame, text, "");
            else
                qWarning("%s", text);
        }
    }
}

}  // namespace orv::sink
