#pragma once
// CLogicBlock: the common part of every logic, arithmetic and string block:
// the about box and the handling of option texts. Blocks read arriving values
// by the value type that travels with them (AsFloat, AsInt), send results with
// their own identifier as the accompanying text (SendFloat, SendInt) and
// record inputs for pulls (RecordFloat), all by pin id, through the base.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/orvbasicole.h"

class CLogicBlock : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    explicit CLogicBlock(const orv::kit::Shape& shape) : COrvBasicOle(shape) {}
    CLogicBlock() = default;  // a block that makes its window itself (CreateBlock)
    ~CLogicBlock() override;

    // The library's modal about box (dispatch id -552 of every block).
    void AboutBox();

protected:
    // The creation a block without a shape makes in its WM_CREATE handler, in
    // the framework's order. Returns -1 when the control could not be created.
    int CreateBlock(LPARAM createParams, const std::string& stem, bool left, bool right, bool top, bool bottom,
                    int width, int height) {
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(createParams), stem) == -1) return -1;
        SetDefaultCaption(stem);
        SetOffsets(left, right, top, bottom);
        SetStandardSize(width, height, 0, 0, true);
        return 0;
    }
    // The persisted properties of a block without a shape that has none of
    // its own: the base ones, at version 1.0.
    void ExchangeBaseOnly(CPropExchange* px) {
        ExchangeBaseProperties(px, 0x10000);
        m_basePersist = false;
        SetModifiedFlag();
    }

    // The index of text in a list of option names (compared exactly), or -1.
    template <std::size_t N>
    static int OptionIndex(const char* const (&names)[N], const std::string& text) {
        for (std::size_t i = 0; i < N; ++i)
            if (text == names[i]) return static_cast<int>(i);
        return -1;
    }
    // A property put that refuses its value: the caller gets an error and the
    // property keeps what it held.
    [[noreturn]] static void RejectValue(const std::string& what) { throw std::invalid_argument(what); }
};
