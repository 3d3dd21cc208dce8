#include "framework/testing/channelpush.h"

#include <cstdint>

#include "framework/orvbasicole.h"

namespace orv::testing {

void PushChannels(COleControl& component, const std::vector<ListedChannel>& channels, orv::win::ManualClock& clock) {
    using namespace orv::proto;
    orv::com::Variant r;
    component.callMethod(DISPID_removeAllChannels, &r);
    std::int32_t id = 0x10010000;
    for (const ListedChannel& c : channels)
        component.callMethod(DISPID_fillChannels, &r, id++, c.name, c.unit, c.frequency, c.reference,
                             std::int32_t(c.kind));
    component.callMethod(DISPID_fillDevices, &r, std::int32_t(16), std::int32_t(1), std::int32_t(0x1001));
    component.callMethod(DISPID_applyChannels, &r);
    clock.advance(1000);
}

}  // namespace orv::testing
