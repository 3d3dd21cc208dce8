#pragma once
// The properties of a linked component that the initializer keeps and the
// property managers drive: its own properties (dispatch ids below 200; the
// framework's have 200 and more) of the types a value can be set in, read
// from its member catalogue in the catalogue's order.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"

namespace orv::scripting {

// How a property's value travels between the host and the component: the
// get and set events of the host that carry it.
enum class ValueForm : std::uint8_t { Long, Float, Text, Bool };

struct PeerProperty {
    std::string name;
    std::string description;  // its documentation string up to its first ':'
    std::string typeName;     // "long", "float", "LPCOLESTR", "OLE_COLOR", ...
    unsigned varType = 0;
    com::DispId id = 0;
    ValueForm form = ValueForm::Long;
};

// The type name a kept property of that type has ("OLE_COLOR" for a long
// whose name holds "color" in any case); empty for a type no value form carries.
std::string KeptTypeName(unsigned varType, std::string_view name);

// The value form of a type name from KeptTypeName.
ValueForm FormOfTypeName(std::string_view typeName);

// The kept properties of the peer (none for a null peer).
std::vector<PeerProperty> PeerProperties(com::Dispatch* peer);

}  // namespace orv::scripting
