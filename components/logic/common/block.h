#pragma once
// CLogicBlock: the common part of every logic, arithmetic and string block:
// the about box and the handling of option texts. Blocks declare their pins
// as handles (framework/kit.h): a value arrives at a pin's handler decoded to
// the handle's type, results leave through the handle with the block's own
// identifier as the accompanying text, and inputs are recorded for pulls
// through their handles.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/orvbasicole.h"

class CLogicBlock : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    explicit CLogicBlock(const orv::kit::Shape& shape) : COrvBasicOle(shape) {}
    ~CLogicBlock() override;

    // The library's modal about box (dispatch id -552 of every block).
    void AboutBox();

protected:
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
