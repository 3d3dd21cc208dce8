#include "components/logic/common/routing.h"

#include <algorithm>

using namespace orv::proto;

void CRoutingBlock::ReadAddress(std::int32_t value, std::int32_t valueType, std::int32_t& address) {
    if (valueType == VALUE_FLOAT)
        address = TruncToInt(BitsFloat(value));
    else if (valueType == VALUE_INT)
        address = value;
}

void CRoutingBlock::HoldArrival(int pinId, const std::string& text, std::int32_t value, std::int32_t valueType) {
    switch (valueType) {
    case VALUE_INT:
    case VALUE_TEXT2: RecordInt(pinId, value, text); break;
    case VALUE_FLOAT:
    case VALUE_FLOAT_BAD:
    case VALUE_FLOAT_UNCERTAIN: RecordFloat(pinId, BitsFloat(value), text); break;
    case VALUE_TEXT: RecordText(pinId, text, text); break;
    default: break;
    }
}

void CRoutingBlock::Forward(int pinId, const RoutedValue& v) {
    switch (v.valueType) {
    case VALUE_INT:
        RecordInt(pinId, v.value);
        SendValueToLinks(pinId, sHelpString, v.value, VALUE_INT);
        break;
    case VALUE_FLOAT:
    case VALUE_FLOAT_BAD:
    case VALUE_FLOAT_UNCERTAIN:
        RecordFloat(pinId, BitsFloat(v.value));
        SendValueToLinks(pinId, sHelpString, v.value, v.valueType);
        break;
    case VALUE_TEXT:
        RecordText(pinId, v.text);
        SendValueToLinks(pinId, v.text, v.value, VALUE_TEXT);
        break;
    case VALUE_TEXT2:
        RecordInt(pinId, v.value);
        SendValueToLinks(pinId, v.text, v.value, VALUE_TEXT2);
        break;
    case VALUE_FLOAT_ARRAY:
        SendArrayToLinks(pinId, sHelpString, v.array.data(), static_cast<std::int32_t>(v.array.size()),
                         VALUE_FLOAT_ARRAY);
        break;
    default: break;
    }
}

void CRoutingBlock::CopyArray(RoutedValue& into, orv::com::IntPtr data, std::int32_t count) {
    count = std::clamp(count, std::int32_t(0), kMaxArrayCount);
    const float* p = orv::com::fromIntPtr<const float>(data);
    if (!p) count = 0;
    into.array.assign(p, p + count);
}

void CRoutingBlock::ForgetPins(int first, int last) {
    for (int id = first; id <= last; ++id)
        fire(EV_ContactPinInformation, uniqueIdent, std::int32_t(id), std::string(), std::string(), 0.0f, 0.0f,
             std::int32_t(0), std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false),
             orv::com::toVariantBool(false));
}

void CRoutingBlock::SetLines(std::int32_t n) {
    lines_ = std::clamp(n, std::int32_t(0), maxLines_);
    if (handle()) {
        RebuildPins();
        const auto r = rect();
        FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
    }
    SetModifiedFlag();
}

int CRoutingBlock::OnCreateBlock() {
    DeclarePins(initialLines_, true);
    built_ = initialLines_;
    if (lines_ != built_) RebuildPins();
    return 0;
}

void CRoutingBlock::RebuildPins() {
    const std::int32_t n = lines_;
    m_pins.clear();
    DeclarePins(n, false);
    const int height = HeightFor(n);
    SetHeight(static_cast<std::uint32_t>(height));
    m_standardHeight = height;
    if (built_ > n) ForgetPins(n + fixedPins_ + 1, built_ + fixedPins_);
    OnRefreshPins(0, 0);
    built_ = n;
}

void CRoutingBlock::ExchangeOwn(CPropExchange* px) {
    if (!px->IsLoading()) return;
    lines_ = std::clamp(lines_, std::int32_t(0), maxLines_);
    if (handle() && built_ != lines_) RebuildPins();
}

void CAddressedBlock::TakeAddress(const std::string& text, std::int32_t value, std::int32_t valueType) {
    ReadAddress(value, valueType, address_);
    RecordInt(1, address_, text);
}
