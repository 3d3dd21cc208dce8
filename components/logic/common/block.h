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
    ~CLogicBlock() override;

    // The library's modal about box (dispatch id -552 of every block).
    void AboutBox();

    // Holds a value in the pin with that id for pulls, with the text given as
    // the accompanying text (the base's RecordFloat has this form too).
    using COrvBasicOle::RecordInt;
    using COrvBasicOle::RecordText;
    void RecordInt(int pinId, std::int32_t v, const std::string& text) { SetPinValue(pinId - 1, v, text); }
    void RecordText(int pinId, const std::string& v, const std::string& text) { SetPinValue(pinId - 1, v, text); }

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

// A data member as a dispatch property that is not persisted (a row of a
// member list): ORV_DISP_MEMBER(id, "ScriptName", member_, notify) runs
// notify() after every put, then marks the control modified; nullptr for none.
#define ORV_DISP_MEMBER(id, script, member, notify) \
    ::orv::kit::Member{::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, notify>(id, script)},
