/*
 * Writes status codes and node identifiers as text and reads node identifiers back. ToText and
 * ParseNodeId are two halves of one notation, an optional namespace prefix and then a letter for
 * the kind, so a change to one needs the same change in the other. The helpers between them do the
 * base64 of opaque identifiers and the strict reading of decimal numbers. Text that does not fit
 * gives nullopt, never a partly filled identifier.
 */
#include "platform/opc/ua/types.h"

#include <charconv>
#include <cstdio>

namespace orv::opc::ua {

std::string StatusText(StatusCode s) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", Code(s));
    return text;
}

namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string ToBase64(std::string_view in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        std::uint32_t n = std::uint32_t(static_cast<unsigned char>(in[i])) << 16;
        // The cast to unsigned char matters: a byte from 0x80 up, sign-extended, would overwrite
        // the bits of the byte before it.
        if (i + 1 < in.size()) n |= std::uint32_t(static_cast<unsigned char>(in[i + 1])) << 8;
        if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        // A missing second or third byte becomes '='. The single byte 0x01 gives n = 0x010000, so
        // digits 0 and 16 and the text "AQ==".
        out += i + 1 < in.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

std::optional<std::string> FromBase64(std::string_view in) {
    if (in.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(in.size() / 4 * 3);
    for (std::size_t i = 0; i < in.size(); i += 4) {
        std::uint32_t n = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = in[i + k];
            std::uint32_t v = 0;
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // '=' goes to the lookup, which does not find it.
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                ++pad;
            } else {
                // Nothing but '=' may follow a '=', so "AQ=A" is refused.
                if (pad) return std::nullopt;
                const auto at = kBase64.find(c);
                if (at == std::string_view::npos) return std::nullopt;
                v = static_cast<std::uint32_t>(at);
            }
            n = (n << 6) | v;
        }
        out += static_cast<char>((n >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return out;
}

template <class T>
std::optional<T> ParseNumber(std::string_view s) {
    T v{};
    if (s.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole text: "12x" stops early, and 65536 overflows a 16-bit
    // namespace index.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string ToText(const NodeId& id) {
    std::string out = id.ns ? "ns=" + std::to_string(id.ns) + ";" : std::string();
    switch (id.kind) {
    case NodeId::Kind::Numeric: return out + "i=" + std::to_string(id.numeric);
    case NodeId::Kind::String: return out + "s=" + id.text;
    case NodeId::Kind::Guid: {
        const std::string g = id.guid.toString();  // "{...}"
        // The braces dropped here are put back by ParseNodeId before it calls Guid::parse.
        return out + "g=" + g.substr(1, g.size() - 2);
    }
    case NodeId::Kind::Opaque: return out + "b=" + ToBase64(id.text);
    }
    return out;
}

std::optional<NodeId> ParseNodeId(std::string_view text) {
    NodeId id;
    if (text.starts_with("ns=")) {
        // Only the first semicolon ends the prefix, so "ns=2;s=a;b" keeps "a;b" as its identifier.
        const auto semi = text.find(';');
        if (semi == std::string_view::npos) return std::nullopt;
        const auto ns = ParseNumber<std::uint16_t>(text.substr(3, semi - 3));
        if (!ns) return std::nullopt;
        id.ns = *ns;
        text.remove_prefix(semi + 1);
    }
    // "s=" passes with an empty identifier, while "i=" fails later because ParseNumber refuses
    // empty text.
    if (text.size() < 2 || text[1] != '=') return std::nullopt;
    const std::string_view body = text.substr(2);
    switch (text[0]) {
    case 'i': {
        const auto n = ParseNumber<std::uint32_t>(body);
        if (!n) return std::nullopt;
        id.kind = NodeId::Kind::Numeric;
        id.numeric = *n;
        return id;
    }
    case 's':
        id.kind = NodeId::Kind::String;
        id.text = std::string(body);
        return id;
    case 'g': {
        const auto g = Guid::parse("{" + std::string(body) + "}");
        if (!g) return std::nullopt;
        id.kind = NodeId::Kind::Guid;
        id.guid = *g;
        return id;
    }
    case 'b': {
        auto bytes = FromBase64(body);
        if (!bytes) return std::nullopt;
        id.kind = NodeId::Kind::Opaque;
        id.text = std::move(*bytes);
        return id;
    }
    default: return std::nullopt;
    }
}

}  // namespace orv::opc::ua
