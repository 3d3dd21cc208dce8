#pragma once
// 3DS files made in the tests: chunks built from their bodies, so a fixture
// says what it holds and a broken one says how it is broken.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace model3ds {

inline std::string u16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}
inline std::string cstr(const std::string& s) { return s + std::string(1, '\0'); }

// A chunk: its id, its length (the header's six bytes and the body) and its body.
inline std::string chunk(unsigned id, const std::string& body) {
    return u16(id) + u32(std::uint32_t(body.size() + 6)) + body;
}
// A chunk whose length field says something else than its size.
inline std::string chunkClaiming(unsigned id, std::uint32_t length, const std::string& body) {
    return u16(id) + u32(length) + body;
}

struct P {
    float x, y, z;
};
inline std::string vertices(std::initializer_list<P> ps) {
    std::string body = u16(unsigned(ps.size()));
    for (const P& p : ps) body += f32(p.x) + f32(p.y) + f32(p.z);
    return chunk(0x4110, body);
}
struct F {
    unsigned a, b, c;
};
// The face list; `after` is what follows the faces inside it (material and smoothing groups).
inline std::string faces(std::initializer_list<F> fs, const std::string& after = {}) {
    std::string body = u16(unsigned(fs.size()));
    for (const F& f : fs) body += u16(f.a) + u16(f.b) + u16(f.c) + u16(0);
    return chunk(0x4120, body + after);
}
inline std::string materialGroup(const std::string& name) { return chunk(0x4130, cstr(name) + u16(1) + u16(0)); }
inline std::string object(const std::string& name, const std::string& mesh) {
    return chunk(0x4000, cstr(name) + chunk(0x4100, mesh));
}
inline std::string material(const std::string& name, const std::string& texture = {}) {
    std::string body = chunk(0xA000, cstr(name)) +
                       chunk(0xA020, chunk(0x0011, std::string("\x10\x20\x30", 3)) +
                                         chunk(0x0012, std::string("\x11\x21\x31", 3)));
    if (!texture.empty()) body += chunk(0xA200, chunk(0xA300, cstr(texture)));
    return chunk(0xAFFF, body);
}
// A whole file: the main chunk holding the editor chunk (its version first) with these.
inline std::string file(const std::string& editorBody) {
    return chunk(0x4D4D, chunk(0x0002, u32(3)) + chunk(0x3D3D, chunk(0x3D3E, u32(3)) + editorBody));
}

}  // namespace model3ds
