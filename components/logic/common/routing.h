#pragma once
// CRoutingBlock: what the multiplexer, the demultiplexer and the string
// splitter share. Each has N lines, sized by a count property that declares
// the pins again and resizes the block. A value is kept as it arrived (text,
// 32 bits and value type, or the block's own copy of an array) and passed on
// unchanged: numbers with the block's identifier as the accompanying text,
// texts exactly as they came, so that a string routed through any number of
// blocks arrives as it was sent.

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
    void SetLines(std::int32_t n);

    // The pins of a block being created; a count loaded before the window
    // existed gets its pins at once.
    int OnCreateBlock() override;
    // A loaded N, bounded, gets its pins at once when the window exists.
    void ExchangeOwn(CPropExchange* px) override;

protected:
    // shape: the block's shape, without pins (the block declares them);
    // lines: the N a new block has; maxLines: the most it can have;
    // fixedPins: how many pins come before the lines' pins.
    CRoutingBlock(const orv::kit::Shape& shape, std::int32_t lines, std::int32_t maxLines, int fixedPins)
        : CLogicBlock(shape),
          lines_(lines),
          built_(lines),
          initialLines_(lines),
          maxLines_(maxLines),
          fixedPins_(fixedPins) {}

    // Declares every pin of the block for n lines into an empty pin list;
    // creating: the pins of a block whose window is being created.
    virtual void DeclarePins(std::int32_t n, bool creating) = 0;
    // The block's height for n lines.
    virtual int HeightFor(std::int32_t n) const = 0;

    // Declares the pins again for the current N, sizes the block and tells
    // the host which pins are gone.
    void RebuildPins();
    // The address selects one of the lines (counted from 1).
    bool Selects(std::int32_t address) const { return address >= 1 && address <= lines_; }

    std::int32_t lines_;  // N
    std::int32_t built_;  // the N the pins were last declared for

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

private:
    const std::int32_t initialLines_;
    const std::int32_t maxLines_;
    const int fixedPins_;
};

// CAddressedBlock: the multiplexer and the demultiplexer, whose address
// (counted from 1; pin 1 and the State property) selects one of the lines.
class CAddressedBlock : public CRoutingBlock {
public:
    std::int32_t GetState() { return address_; }

protected:
    using CRoutingBlock::CRoutingBlock;

    // An address that arrived on pin 1: taken as ReadAddress reads it and
    // recorded in the pin.
    void TakeAddress(const std::string& text, std::int32_t value, std::int32_t valueType);
    bool Selected() const { return Selects(address_); }

    std::int32_t address_ = 1;  // the selected line, from 1
};
