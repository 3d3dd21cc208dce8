/*
 * Exercises the Variant value type, together with the Guid text form and the HRESULT messages. The
 * Variant tests build values through its constructors, push them through convertTo, value and
 * setReferenced, and compare type, result code and content. Object ownership is checked by
 * watching the reference count of a small Dispatch subclass while variants are copied, moved and
 * overwritten.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

using namespace orv::com;

// These numbers are part of the protocol, so renumbering a constant must fail here. The last three
// checks cover composed values: true is stored as -1, and array types carry the VT_ARRAY flag plus
// the element code.
TEST(Variant, TypeCodesKeepTheirNumbers) {
    EXPECT_EQ(VT_I2, 2);
    EXPECT_EQ(VT_I4, 3);
    EXPECT_EQ(VT_R4, 4);
    EXPECT_EQ(VT_R8, 5);
    EXPECT_EQ(VT_BSTR, 8);
    EXPECT_EQ(VT_DISPATCH, 9);
    EXPECT_EQ(VT_BOOL, 11);
    EXPECT_EQ(VT_VARIANT, 12);
    EXPECT_EQ(VT_UI1, 17);
    EXPECT_EQ(VT_UI4, 19);
    EXPECT_EQ(VT_I8, 20);
    EXPECT_EQ(VT_UI8, 21);
    EXPECT_EQ(VT_INT, 22);
    EXPECT_EQ(VT_ARRAY, 0x2000);
    EXPECT_EQ(VT_BYREF, 0x4000);
    EXPECT_EQ(Variant(true).i8(), -1);
    EXPECT_EQ(Variant(FloatArray{1, 2}).type(), VT_ARRAY | VT_R4);
    EXPECT_EQ(Variant(IntArray{1}).type(), VT_ARRAY | VT_I4);
}

TEST(Variant, Conversions) {
    struct Case {
        Variant from;
        VarType to;
        HRESULT expect;
        // Compared only when expect is S_OK; the failing rows put an empty Variant here as filler.
        Variant result;
    };
    const Case cases[] = {
        {Variant(std::uint32_t(5)), VT_I4, S_OK, Variant(5)},
        {Variant(std::uint32_t(0xC0000000)), VT_I4, S_OK, Variant(std::int32_t(0xC0000000))},  // a float's bit pattern
        {Variant(-1), VT_UI4, S_OK, Variant(std::uint32_t(0xFFFFFFFF))},
        {Variant(-1), VT_UI8, DISP_E_OVERFLOW, Variant()},
        {Variant(std::int64_t(70000)), VT_I2, DISP_E_OVERFLOW, Variant()},
        {Variant(std::int64_t(-3)), VT_I4, S_OK, Variant(-3)},
        {Variant(std::uint64_t(1) << 35), VT_UI4, DISP_E_OVERFLOW, Variant()},
        {Variant(300), VT_UI1, DISP_E_OVERFLOW, Variant()},
        {Variant(2.25), VT_R4, S_OK, Variant(2.25f)},
        {Variant(1e300), VT_R4, DISP_E_OVERFLOW, Variant()},
        {Variant(1.5f), VT_R8, S_OK, Variant(1.5)},
        {Variant(7), VT_R8, S_OK, Variant(7.0)},
        {Variant(1.5), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(5), VT_BOOL, S_OK, Variant(true)},
        {Variant(false), VT_I4, S_OK, Variant(0)},
        {Variant(true), VT_I4, S_OK, Variant(-1)},
        {Variant("12"), VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(12), VT_BSTR, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(), VT_I4, S_OK, Variant(0)},
        {Variant(), VT_BSTR, S_OK, Variant("")},
        {Variant(FloatArray{1.f}), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, Variant()},
        {Variant(toIntPtr(reinterpret_cast<void*>(std::uintptr_t(0x1000)))), VT_I4, S_OK, Variant(0x1000)},
        {Variant(0x2000), VT_INT_PTR, S_OK, Variant(static_cast<IntPtr>(0x2000))},
    };
    // Zero-based row number, printed so that a failure can be traced to its row in the table.
    int i = 0;
    for (const auto& c : cases) {
        Variant out;
        EXPECT_EQ(c.from.convertTo(c.to, out), c.expect) << "case " << i;
        if (c.expect == S_OK) {
            EXPECT_EQ(out, c.result) << "case " << i << " got " << out.toDebugString();
        }
        ++i;
    }
}

TEST(Variant, ByRefReadsAndWritesThroughWithConversion) {
    float f = 1.0f;
    Variant r = Variant::ref(&f);
    EXPECT_EQ(r.type(), VT_BYREF | VT_R4);
    EXPECT_EQ(r.value(), Variant(1.0f));
    EXPECT_EQ(r.setReferenced(Variant(3.5)), S_OK);
    EXPECT_EQ(f, 3.5f);
    // The conversion fails before anything is written, so f keeps the 3.5 from the previous write.
    EXPECT_EQ(r.setReferenced(Variant("x")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(f, 3.5f);
    // A by-value variant has no storage to write to, which is reported as E_POINTER, not as a type
    // mismatch.
    EXPECT_EQ(Variant(5).setReferenced(Variant(1)), E_POINTER);

    Variant slot;
    EXPECT_EQ(Variant::ref(&slot).setReferenced(Variant("text")), S_OK);
    EXPECT_EQ(slot, Variant("text"));
    // The read goes through the reference into slot, and from there to the string that slot holds.
    EXPECT_EQ(*Variant::ref(&slot).to<std::string>(), "text");
}

namespace {
// Adds nothing to Dispatch, so the counts below change only through Ref and Variant.
class Obj : public Dispatch {};
}  // namespace

TEST(Variant, HoldsAReferenceToItsObject) {
    Ref<Obj> o = makeRef<Obj>();
    {
        Variant v(o.get());
        EXPECT_EQ(o->refCount(), 2u);
        Variant copy = v;
        EXPECT_EQ(o->refCount(), 3u);
        // A move hands over the counted reference, so the total stays at 3; overwriting moved with
        // an integer then gives that reference back.
        Variant moved = std::move(copy);
        EXPECT_EQ(o->refCount(), 3u);
        moved = Variant(1);
        EXPECT_EQ(o->refCount(), 2u);
    }
    EXPECT_EQ(o->refCount(), 1u);
}

TEST(Guid, RegistryFormRoundTrips) {
    const Guid g{0x92767979, 0xE6E6, 0x4026, {0x8A, 0xC6, 0x4E, 0xDF, 0x04, 0x05, 0x38, 0x86}};
    EXPECT_EQ(g.toString(), "{92767979-E6E6-4026-8AC6-4EDF04053886}");
    EXPECT_EQ(Guid::parse("{92767979-e6e6-4026-8ac6-4edf04053886}"), g);
    // 32 hex digits, four hyphens and two braces make 38 characters.
    EXPECT_EQ(Guid::parse(g.toString())->toString().size(), 38u);
    // In order: empty text, no braces, one digit short, a non-hex digit, a wrong separator, and no
    // closing brace.
    for (const char* bad : {"", "92767979-E6E6-4026-8AC6-4EDF04053886", "{92767979-E6E6-4026-8AC6-4EDF0405388}",
                            "{92767979-E6E6-4026-8AC6-4EDF0405388G}", "{92767979+E6E6-4026-8AC6-4EDF04053886}",
                            "{92767979-E6E6-4026-8AC6-4EDF04053886"})
        EXPECT_FALSE(Guid::parse(bad)) << bad;
    const Guid a = Guid::create(), b = Guid::create();
    EXPECT_NE(a, b);
    // The top four bits of data3 hold the UUID version; 4 marks a randomly generated one.
    EXPECT_EQ(a.data3 >> 12, 4);
    EXPECT_EQ(Guid::parse(a.toString()), a);
}

TEST(HResult, TextNamesTheCode) {
    EXPECT_EQ(hresultText(DISP_E_MEMBERNOTFOUND), "0x80020003 (member not found)");
    EXPECT_EQ(hresultText(SELFREG_E_CLASS), "0x80040201 (class registration failed)");
    EXPECT_EQ(static_cast<std::uint32_t>(SELFREG_E_TYPELIB), 0x80040200u);
}
