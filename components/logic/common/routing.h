#pragma once
// CRoutingBlock: what the multiplexer, the demultiplexer and the string
// splitter share. Each has N lines, a group of pins whose count is a
// property. A value is kept as it arrived (text, 32 bits and value type, or
// the block's own copy of an array) and passed on unchanged: numbers with
// the block's identifier as the accompanying text, texts exactly as they
// came, so that a string routed through any number of blocks arrives as it
// was sent.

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
public:
    // The number of lines (N), the property that sizes the block.
    std::int32_t GetLines() { return lines_; }

protected:
    // lines: the N a new block has.
    CRoutingBlock(const orv::kit::Shape& shape, std::int32_t lines) : CLogicBlock(shape), lines_(lines) {}

    // The address selects one of the lines (counted from 1).
    bool Selects(std::int32_t address) const { return address >= 1 && address <= lines_; }

    std::int32_t lines_;  // N

    // The address a value on the address pin selects: a float truncated
    // toward zero, an integer as it is; any other type leaves the address.
    static void ReadAddress(const orv::kit::Arrival& a, std::int32_t& address);

    // Marks an input pin as holding what arrived on it, by the value's type
    // (integers and polysignals, floats, texts); other types leave it unmarked.
    void HoldArrival(const orv::kit::PinHandle& pin, int index, const orv::kit::Arrival& a);

    // Marks the output pin and sends the kept value on it. Types that cannot
    // be passed on send nothing.
    void Forward(const orv::kit::PinHandle& pin, int index, const RoutedValue& v);

    // Keeps what arrived; an array is copied (at most the transport's limit),
    // an array of another kind than floats is not taken (false).
    static bool Keep(RoutedValue& into, const orv::kit::Arrival& a);
};

// CAddressedBlock: the multiplexer and the demultiplexer, whose address
// (counted from 1; the address pin and the State property) selects one of the lines.
class CAddressedBlock : public CRoutingBlock {
public:
    std::int32_t GetState() { return address_; }

protected:
    using CRoutingBlock::CRoutingBlock;

    // An address that arrived: taken as ReadAddress reads it and recorded in its pin.
    void TakeAddress(const orv::kit::In<orv::kit::Any>& pin, const orv::kit::Arrival& a);
    bool Selected() const { return Selects(address_); }

    std::int32_t address_ = 1;  // the selected line, from 1
};
