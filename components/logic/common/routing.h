#pragma once
// CRoutingBlock: what the multiplexer and the demultiplexer share. A value is
// kept as it arrived (text, 32 bits and value type, or the block's own copy of
// an array) and passed on unchanged: numbers with the block's identifier as
// the accompanying text, texts exactly as they came, so that a string routed
// through any number of blocks arrives as it was sent.

#include <cstdint>
#include <string>
#include <vector>

#include "components/logic/common/block.h"

struct RoutedValue {
    std::string text;
    std::int32_t value = 0;
    std::int32_t valueType = orv::proto::VALUE_INT;
    std::vector<float> array;  // the last array that arrived (type 101), copied
};

class CRoutingBlock : public CLogicBlock {
protected:
    // The address a value on the address pin selects: a float truncated
    // toward zero, an integer as it is; any other type leaves the address.
    static void ReadAddress(std::int32_t value, std::int32_t valueType, std::int32_t& address);

    // Marks an input pin as holding what arrived on it, by the value's type
    // (integers and polysignals, floats, texts); other types leave it unmarked.
    void HoldArrival(int pinId, const std::string& text, std::int32_t value, std::int32_t valueType);

    // Marks the output pin and sends the kept value on it. Types that cannot
    // be passed on send nothing.
    void Forward(int pinId, const RoutedValue& v);

    // Keeps a copy of an arrived float array (at most the transport's limit).
    static void CopyArray(RoutedValue& into, orv::com::IntPtr data, std::int32_t count);

    // Tells the host that the pins with ids first..last are gone.
    void ForgetPins(int first, int last);
};
