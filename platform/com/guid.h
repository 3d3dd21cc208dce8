#pragma once
// Class and interface identifiers, written in the 38-character registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::com {

struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Upper-case hex digits with braces, 38 characters.
    std::string toString() const;
    // Accepts the 38-character form (either case); nothing else.
    static std::optional<Guid> parse(std::string_view text);
    // A fresh random identifier (version 4).
    static Guid create();

    bool isNull() const { return *this == Guid{}; }
    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;
};

using Clsid = Guid;
using Iid = Guid;

// The well-known interface identifiers.
inline constexpr Guid IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

}  // namespace orv::com

template <>
struct std::hash<orv::com::Guid> {
    std::size_t operator()(const orv::com::Guid& g) const noexcept {
        std::size_t h = g.data1 ^ (std::size_t(g.data2) << 32) ^ (std::size_t(g.data3) << 48);
        for (auto b : g.data4) h = h * 131 + b;
        return h;
    }
};
