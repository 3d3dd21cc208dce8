#pragma once
// CTwoInputGate: the two-input logic gates. Two integer inputs on pins 1 and 2,
// each recorded as it arrives; a reaction flag per input decides whether that
// arrival sends the result, which needs both inputs to hold a value. The result
// is recorded on pin 3, so a pull of the output gets the last result.

#include <cstdint>
#include <string>

#include "components/logic/common/block.h"

class CTwoInputGate : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    struct Texts {
        std::string stem;  // caption stem and display name
        std::string in1Name, in1Comment;
        std::string in2Name, in2Comment;
        std::string outName, outComment;
        int height = 50;
        bool echoesInputs = false;  // echoes each input to the watch itself before recording it
    };

    explicit CTwoInputGate(Texts texts);

    // The gate's operation on the two recorded inputs.
    virtual std::int32_t Compute(std::int32_t a, std::int32_t b) const = 0;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
    std::int32_t GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId, std::int32_t ownPinId) override;

    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) { SetReaction(firstReaction_, v); }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) { SetReaction(secondReaction_, v); }

protected:
    void SetReaction(std::int16_t& flag, orv::com::VariantBool v);
    // With both inputs holding a value: computes, records and sends the result.
    void EvaluateIfReady();

    Texts texts_;
    orv::kit::PinSpec pins_[3];
    orv::kit::Shape shape_;
    std::int16_t firstReaction_ = 1;
    std::int16_t secondReaction_ = 1;
    std::int32_t result_ = 0;
};

// The library's gate class: a two-input gate with its texts and operation.
#define ORV_TWO_INPUT_GATE(Class, texts, expr)                                          \
    class Class : public CTwoInputGate {                                                \
    public:                                                                             \
        Class() : CTwoInputGate(texts) {}                                               \
        std::int32_t Compute(std::int32_t a, std::int32_t b) const override { return expr; } \
    };
