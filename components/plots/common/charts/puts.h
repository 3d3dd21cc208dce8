#pragma once
// A put's value into a member of a chart control: a whole number, a colour
// (its low 24 bits) or a number a view can take (a value that is not finite
// leaves the member as it was, and the put still succeeds). A value of
// another kind is a type mismatch.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "platform/com/variant.h"

namespace orv::charts {

template <class T>
com::HRESULT PutValue(const com::Variant& value, T& to) {
    const auto v = value.to<T>();
    if (!v) return com::DISP_E_TYPEMISMATCH;
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isfinite(*v)) to = *v;
    } else {
        to = *v;
    }
    return com::S_OK;
}

inline com::HRESULT PutColor(const com::Variant& value, std::uint32_t& to) {
    const auto v = value.to<std::int64_t>();
    if (!v) return com::DISP_E_TYPEMISMATCH;
    to = std::uint32_t(*v) & 0xFFFFFF;
    return com::S_OK;
}

// A whole number kept within low … high (a count, an index).
inline com::HRESULT PutClamped(const com::Variant& value, std::int32_t& to, std::int32_t low, std::int32_t high) {
    std::int32_t n = 0;
    const com::HRESULT h = PutValue(value, n);
    if (h == com::S_OK) to = std::clamp(n, low, high);
    return h;
}

// A method's values: floats by reference (a pointer to the first, of which
// `most` are read) or an array of floats by value (at most `most` taken),
// then an optional count that takes fewer. A first argument of another kind,
// or a count that is no number, is a type mismatch and leaves `to` as it was.
inline com::HRESULT TakeFloats(std::span<const com::Variant> args, std::int64_t most, std::vector<float>& to) {
    if (args.empty() || args.size() > 2) return com::DISP_E_BADPARAMCOUNT;
    const bool byReference = args[0].type() == (com::VT_BYREF | com::VT_R4);
    if (!byReference && args[0].type() != (com::VT_ARRAY | com::VT_R4)) return com::DISP_E_TYPEMISMATCH;
    if (args.size() == 2) {
        const auto given = args[1].to<std::int32_t>();
        if (!given) return com::DISP_E_TYPEMISMATCH;
        most = std::min<std::int64_t>(most, *given);
    }
    if (byReference) {
        const auto* data = static_cast<const float*>(args[0].refPointer());
        if (data && most > 0) to.assign(data, data + most);
        else to.clear();
    } else {
        const auto& array = args[0].floatArray();
        to.assign(array.begin(), array.begin() + std::clamp<std::int64_t>(most, 0, std::int64_t(array.size())));
    }
    return com::S_OK;
}

}  // namespace orv::charts
