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

    // The pins; the gate's texts name them.
    static constexpr orv::kit::In<std::int32_t> kFirst{{.id = 1, .multiLink = true}};
    static constexpr orv::kit::In<std::int32_t> kSecond{{.id = 2, .multiLink = true}};
    static constexpr orv::kit::Out<std::int32_t> kResult{{.id = 3, .multiLink = true, .hostMark = true}};

    explicit CTwoInputGate(Texts texts);

    // The gate's operation on the two recorded inputs.
    virtual std::int32_t Compute(std::int32_t a, std::int32_t b) const = 0;

    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) { SetReaction(firstReaction_, v); }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) { SetReaction(secondReaction_, v); }

protected:
    void DescribePin(const orv::kit::PinHandle& pin, int index, orv::kit::PinDeclaration& d) override;
    void OnFirst(std::int32_t v, const orv::kit::Arrival& a) { OnInput(kFirst, v, a.text(), firstReaction_); }
    void OnSecond(std::int32_t v, const orv::kit::Arrival& a) { OnInput(kSecond, v, a.text(), secondReaction_); }
    void OnInput(const orv::kit::In<std::int32_t>& pin, std::int32_t v, const std::string& text, std::int16_t reaction);
    // A pull of the output: the empty linked inputs are pulled, and the
    // recorded result answers once both inputs hold a value.
    void OnPullResult();
    void SetReaction(std::int16_t& flag, orv::com::VariantBool v);
    // With both inputs holding a value: computes, records and sends the result.
    void EvaluateIfReady();

    Texts texts_;
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kFirst, &kSecond, &kResult};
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
