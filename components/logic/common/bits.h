#pragma once
// What the bit blocks share: the bit count's bounds, a 32-bit mask's bits,
// and a dispatch property with a parameter (get(index), put(index, value)).

#include <cstdint>
#include <tuple>

#include "platform/com/dispatch.h"
#include "platform/win/types.h"

namespace bits {

// Pins and grid columns per bit; the host keeps 250 pin records per
// component (the splitter's input and 249 outputs).
inline constexpr std::int32_t kMaxBits = 249;

// A menu choice reaching its window (the command id in the low word of wParam).
inline constexpr orv::win::UINT WM_COMMAND = 0x0111;

// Bit i of a 32-bit mask; bits 32 and above are 0.
inline int Bit(std::uint32_t mask, std::int32_t i) { return i >= 0 && i < 32 ? static_cast<int>((mask >> i) & 1u) : 0; }

}  // namespace bits

// A property with one parameter: the get takes (index), the put (index, value).
#define ORV_DISP_INDEXED_PROPERTY(id, name, getter, setter)                                                         \
    ::orv::com::DispatchEntry{                                                                                      \
        id,                                                                                                         \
        name,                                                                                                       \
        ::orv::com::MemberKind::Property,                                                                           \
        ::orv::com::detail::paramType<typename ::orv::com::detail::MemberTraits<decltype(&ThisClass::getter)>::Result>(), \
        ::orv::com::detail::MethodThunk<&ThisClass::getter,                                                         \
                                        typename ::orv::com::detail::MemberTraits<decltype(&ThisClass::getter)>::Args>::params(), \
        1,                                                                                                          \
        &::orv::com::detail::MethodThunk<&ThisClass::getter,                                                        \
                                         typename ::orv::com::detail::MemberTraits<decltype(&ThisClass::getter)>::Args>::call, \
        &::orv::com::detail::MethodThunk<&ThisClass::setter,                                                        \
                                         typename ::orv::com::detail::MemberTraits<decltype(&ThisClass::setter)>::Args>::call},
