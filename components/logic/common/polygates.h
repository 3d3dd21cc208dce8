#pragma once
// CMultiInputGate: the OR and AND gates over N integer inputs, the result on
// the first pin. Every arrival records its value, recomputes and sends; a
// pull pulls the empty inputs and answers once enough of them hold a value.
// The input count is a property: changing it declares the pins again.

#include <cstdint>
#include <string>

#include "components/logic/common/block.h"

class CMultiInputGate : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    struct Texts {
        std::string stem;        // caption stem
        std::string outComment;  // comment of the output
        bool all = false;        // AND: every input non-zero; OR: any
    };

    // The host keeps 250 pin records per component: the output and 249 inputs.
    static constexpr std::int32_t kMinInputs = 2;
    static constexpr std::int32_t kMaxInputs = 249;

    static constexpr orv::kit::Out<std::int32_t> kResult{{.id = 1, .name = "Выход", .multiLink = true, .hostMark = true}};
    // A new gate has two inputs, each taking more than one link; the inputs
    // of a gate whose count was set take one link each.
    static constexpr orv::kit::InGroup<std::int32_t> kInputs{
        {.name = "Вход", .comment = "Операнд"},
        {.countProperty = 1, .pitch = 16, .margin = 20, .least = 40, .shapeCount = kMinInputs}};

    explicit CMultiInputGate(Texts texts);

    std::int32_t GetInput() { return inputs_; }
    // Below two is two; a gate whose count is 0 (stored so) keeps it.
    void SetInput(std::int32_t n);

protected:
    void DescribePin(const orv::kit::PinHandle& pin, int index, orv::kit::PinDeclaration& d) override;
    void OnInputValue(int index, std::int32_t v, const orv::kit::Arrival& a);
    // A value on any other pin (the output, an id past the pins) recomputes and sends too.
    void OnOtherPin(const orv::kit::Arrival&) { SendResult(); }
    void OnPullResult();
    // Records the result over the inputs in the output and sends it.
    void SendResult();
    // The gate over the inputs' recorded integers, held or not.
    std::int32_t Result() const;

    Texts texts_;
    static constexpr const orv::kit::PinHandle* kLayout[] = {&kResult, &kInputs};
    orv::kit::Shape shape_;
    std::int32_t inputs_ = kMinInputs;  // N
    std::int32_t result_ = 0;
};

#define ORV_MULTI_INPUT_GATE(Class, texts)                   \
    class Class : public CMultiInputGate {                   \
    public:                                                  \
        Class() : CMultiInputGate(texts) {}                  \
    };
