#pragma once
// CTwoOperandBlock: two float operands and one result. Each operand is stored
// when it arrives; a reaction flag per operand decides whether that arrival
// sends the result, computed with the other operand's last or persisted
// value. A member block gives its texts, its few differences and its operation.

#include <cstdint>
#include <string>

#include "components/logic/common/block.h"

class CTwoOperandBlock : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    // How the block answers a pull of its output.
    enum class PullAnswer {
        None,             // the framework's answer (nothing is held for the output: no answer)
        WhenInputsReady,  // pulls its empty inputs, answers when each holds a value or is unlinked
        WhenFirstHolds,   // pulls its empty inputs, answers when the first holds a value
        WhenBothHold,     // pulls its empty inputs, answers the recorded result when both hold values
    };
    struct Spec {
        std::string stem;  // caption stem and display name
        std::string in1Name = "Вход 1";
        std::string in1Comment = "На вход подается первый операнд";
        std::string in2Name = "Вход 2";
        std::string in2Comment = "На вход подается второй операнд";
        std::string outComment;
        int outPinType = orv::proto::OUT_SIGNAL;
        int outValueType = orv::proto::VALUE_FLOAT;  // VALUE_INT: the result is sent as 0 or 1
        bool outFlagB = true;
        PullAnswer pull = PullAnswer::None;
        bool recordsArrivals = false;      // an arriving operand is recorded in its pin
        bool recordsArrivingText = false;  // ... with the text that came with it, not the block's identifier
        bool recordsResult = false;        // the result is recorded in its pin (as an integer)
        bool setterRecords = false;        // First and Second are recorded as if they had arrived
        bool setterSends = false;          // First and Second compute and send while running
        std::int32_t queOnRun = 0;         // the run-start pass; 0 leaves the framework's
    };

    // The pins; a member's spec gives their texts. A block whose result is 0
    // or 1 sends it as an integer on kTruth, the others as a float on kResult.
    static constexpr orv::kit::In<float> kFirst{{.id = 1, .multiLink = true}};
    static constexpr orv::kit::In<float> kSecond{{.id = 2, .multiLink = true}};
    static constexpr orv::kit::Out<float> kResult{{.id = 3, .name = "Выход", .multiLink = true}};
    static constexpr orv::kit::Out<std::int32_t> kTruth{{.id = 3, .name = "Выход", .multiLink = true}};

    explicit CTwoOperandBlock(Spec spec);
    ~CTwoOperandBlock() override;

    // The operation; a, b are the operands.
    virtual float Compute(float a, float b) const = 0;

    std::int32_t GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId, std::int32_t ownPinId) override;

    // Dispatch properties.
    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(firstReaction_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v);
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(secondReaction_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v);
    float GetFirst() { return first_; }
    void SetFirst(float v) { SetOperand(kFirst, v); }
    float GetSecond() { return second_; }
    void SetSecond(float v) { SetOperand(kSecond, v); }

    float result() const { return result_; }

protected:
    void DescribePin(const orv::kit::PinHandle& pin, int index, orv::kit::PinDeclaration& d) override;
    void OnFirst(float v, const orv::kit::Arrival& a) { OnOperand(kFirst, v, a.text()); }
    void OnSecond(float v, const orv::kit::Arrival& a) { OnOperand(kSecond, v, a.text()); }
    void OnOperand(const orv::kit::In<float>& pin, float v, const std::string& text);
    void SetOperand(const orv::kit::In<float>& pin, float v);
    float& Operand(const orv::kit::PinHandle& pin) { return &pin == &kFirst ? first_ : second_; }
    bool Reacts(const orv::kit::PinHandle& pin) const {
        return (&pin == &kFirst ? firstReaction_ : secondReaction_) != 0;
    }
    bool SendsTruth() const { return spec_.outValueType == orv::proto::VALUE_INT; }
    // Computes the result from both operands (and records it where the block does).
    void Evaluate();
    void SendResult();

    Spec spec_;
    const orv::kit::PinHandle* layout_[3];
    orv::kit::Shape shape_;
    float result_ = 0;
    float first_ = 1.0f;
    float second_ = 1.0f;
    std::int32_t firstReaction_ = 1;
    std::int32_t secondReaction_ = 1;
};

// The library's block class: a two-operand block with its spec and operation.
#define ORV_TWO_OPERAND_BLOCK(Class, spec, expr)                                \
    class Class : public CTwoOperandBlock {                                     \
    public:                                                                     \
        Class() : CTwoOperandBlock(spec) {}                                     \
        float Compute(float a, float b) const override { return expr; }         \
    };
