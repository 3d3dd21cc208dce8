#pragma once
// A put's value into a member of a chart control: a whole number, a colour
// (its low 24 bits) or a number a view can take (a value that is not finite
// leaves the member as it was, and the put still succeeds). A value of
// another kind is a type mismatch.

#include <cmath>
#include <cstdint>
#include <type_traits>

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

}  // namespace orv::charts
