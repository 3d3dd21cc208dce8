#pragma once
// CTwinSync: brings the twins of one page view's components up to date. A
// component placed on a page lives twice, once on each view, as two controls
// with the same GUID and ProgID. Capture records, for every component of the
// view that has a twin, the values that are not typed properties (caption,
// help text, visibility while running); Apply writes them and every typed
// property of the component's property list to the twin, which sends nothing
// along its links while it takes them (they are settings its copy sent on
// already, see COrvBasicOle::SettingsFromTwin). The host keeps one object;
// call Capture and then Apply on the same view.

#include <cstdint>
#include <string>
#include <vector>

#include "host/model/common.h"
#include "host/sink/propertylist.h"

namespace orv::sink {

struct TwinState {
    COleControl* ownWindow = nullptr;   // not owned
    COleControl* twinWindow = nullptr;  // not owned
    std::int32_t ownIndex = -1;
    std::int32_t twinIndex = -1;
    std::string caption;
    std::string helpString;
    bool visibleAtRunTime = true;
};

class CTwinSync {
public:
    static constexpr const char* kRejectedText = "%s, Свойство не поддерживается: \n\t %s, %s";

    // prompts shows the message for a property a twin rejects; null: the model's log.
    explicit CTwinSync(CCommon& model, PromptService* prompts = nullptr);

    void Capture(PageView* view);
    void Apply(PageView* view);

    const std::vector<TwinState>& states() const { return states_; }
    // Whether a property of that type name is written to a twin.
    static bool WrittenTypeName(const std::string& typeName);

private:
    CCommon& model_;
    PromptService* prompts_;
    ComponentPropertyList list_;
    std::vector<TwinState> states_;
};

}  // namespace orv::sink
