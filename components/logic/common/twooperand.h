#pragma once
// CTwoOperandBlock: two float operands on pins 1 and 2, one float result on
// pin 3, two reaction flags that decide whether an arriving operand sends the
// result, and the operands persisted with the project. A member block gives
// its texts and its operation; the rest is shared.

#include <cstdint>
#include <string>

#include "components/logic/common/block.h"

class CTwoOperandBlock : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // How the block answers a pull of its output.
    enum class PullAnswer {
        WhenInputsReady,  // pulls its empty inputs, answers when each holds a value or is unlinked
        WhenFirstHolds,   // pulls its empty inputs, answers when pin 1 holds a value
        None,             // the framework's answer: nothing is held for the output
    };
    struct Texts {
        std::string stem;  // caption stem and display name
        std::string in1Name = "Вход 1";
        std::string in1Comment = "На вход подается первый операнд";
        std::string in2Name = "Вход 2";
        std::string in2Comment = "На вход подается второй операнд";
        std::string outComment;
        bool outFlagB = true;
    };

    CTwoOperandBlock(Texts texts, PullAnswer pull, bool recordsInputs)
        : texts_(std::move(texts)), pull_(pull), records_(recordsInputs) {}

    // The operation; a, b are the operands.
    virtual float Compute(float a, float b) const = 0;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
    std::int32_t GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId, std::int32_t ownPinId) override;
    void DoPropExchange(CPropExchange* px) override;

    // Dispatch properties.
    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v);
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v);
    float GetFirst() { return first_; }
    void SetFirst(float v);
    float GetSecond() { return second_; }
    void SetSecond(float v);

    float result() const { return result_; }

protected:
    LRESULT OnCreate(WPARAM, LPARAM lParam);
    void Operand(int pin, float v);

    Texts texts_;
    PullAnswer pull_;
    bool records_;
    float result_ = 0;
    float first_ = 0;
    float second_ = 0;
    std::int32_t firstReaction_ = 1;
    std::int32_t secondReaction_ = 1;
};

// The library's block class: a two-operand block with its texts and operation.
#define ORV_TWO_OPERAND_BLOCK(Class, texts, pull, records, expr)                      \
    class Class : public CTwoOperandBlock {                                           \
    public:                                                                           \
        Class() : CTwoOperandBlock(texts, pull, records) {}                           \
        float Compute(float a, float b) const override { return expr; }               \
    };
