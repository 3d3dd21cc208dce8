#include "components/logic/common/routing.h"

#include <algorithm>

using namespace orv::proto;

void CRoutingBlock::ReadAddress(const orv::kit::Arrival& a, std::int32_t& address) {
    if (a.array) return;
    if (a.valueType == VALUE_FLOAT)
        address = TruncToInt(BitsFloat(a.value));
    else if (a.valueType == VALUE_INT)
        address = a.value;
}

void CRoutingBlock::HoldArrival(const orv::kit::PinHandle& pin, int index, const orv::kit::Arrival& a) {
    if (a.array) return;
    switch (a.valueType) {
    case VALUE_INT:
    case VALUE_TEXT2: Hold(pin, index, a.value, a.text()); break;
    case VALUE_FLOAT:
    case VALUE_FLOAT_BAD:
    case VALUE_FLOAT_UNCERTAIN: Hold(pin, index, BitsFloat(a.value), a.text()); break;
    case VALUE_TEXT: Hold(pin, index, a.text(), a.text()); break;
    default: break;
    }
}

void CRoutingBlock::Forward(const orv::kit::PinHandle& pin, int index, const RoutedValue& v) {
    const int id = PinId(pin, index);
    if (id == 0) return;
    switch (v.valueType) {
    case VALUE_INT:
        Hold(pin, index, v.value, sHelpString);
        SendValueToLinks(id, sHelpString, v.value, VALUE_INT);
        break;
    case VALUE_FLOAT:
    case VALUE_FLOAT_BAD:
    case VALUE_FLOAT_UNCERTAIN:
        Hold(pin, index, BitsFloat(v.value), sHelpString);
        SendValueToLinks(id, sHelpString, v.value, v.valueType);
        break;
    case VALUE_TEXT:
        Hold(pin, index, v.text, sHelpString);
        SendValueToLinks(id, v.text, v.value, VALUE_TEXT);
        break;
    case VALUE_TEXT2:
        Hold(pin, index, v.value, sHelpString);
        SendValueToLinks(id, v.text, v.value, VALUE_TEXT2);
        break;
    case VALUE_FLOAT_ARRAY:
        SendArrayToLinks(id, sHelpString, v.array.data(), static_cast<std::int32_t>(v.array.size()),
                         VALUE_FLOAT_ARRAY);
        break;
    default: break;
    }
}

bool CRoutingBlock::Keep(RoutedValue& into, const orv::kit::Arrival& a) {
    if (a.array && a.valueType != VALUE_FLOAT_ARRAY) return false;
    into.text = a.text();
    into.value = a.array ? 0 : a.value;
    into.valueType = a.valueType;
    into.array.clear();
    if (a.array) {
        // The sender's buffer is only valid during the call that lends it.
        const auto* p = static_cast<const float*>(a.data);
        if (p) into.array.assign(p, p + a.count);
    }
    return true;
}

void CAddressedBlock::TakeAddress(const orv::kit::In<orv::kit::Any>& pin, const orv::kit::Arrival& a) {
    ReadAddress(a, address_);
    Hold(pin, 0, address_, a.text());
}
