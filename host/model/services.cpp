/*
 * Looks component classes up in the class registry and creates their controls from the class id in
 * text form.
 */
#include "host/model/services.h"

#include "platform/com/class_registry.h"

std::optional<std::string> RegisteredComponentClasses::progIdFromClsid(const orv::com::Guid& clsid) {
    auto info = orv::com::ClassRegistry().find(clsid);
    // A class registered without a ProgID is answered like an unknown one.
    if (!info || info->progId.empty()) return std::nullopt;
    return info->progId;
}

orv::com::Ref<COleControl> RegisteredComponentClasses::create(const orv::com::Guid& clsid) {
    return createControl(clsid.toString());
}
