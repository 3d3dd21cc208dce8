#pragma once
// CMultiInputGate: the OR and AND gates over N integer inputs (pins 2 to N + 1)
// with the result on pin 1. Every arrival records its value, recomputes and
// sends; a pull pulls the empty inputs and answers once enough of them hold a
// value. The input count is a property: changing it rebuilds the pins.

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

    explicit CMultiInputGate(Texts texts);

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override;
    std::int32_t GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId, std::int32_t ownPinId) override;
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override;
    // A loaded count gets its pins at once when the window exists.
    void ExchangeOwn(CPropExchange* px) override;

    std::int32_t GetInput() { return inputs_; }
    void SetInput(std::int32_t n);

protected:
    // A count loaded before the window existed gets its pins now.
    int OnCreateBlock() override;
    // Declares the pins for the current count, sizes the block to them and
    // tells the host, blanking the pins that disappeared.
    void RebuildPins();
    // The gate over the inputs' recorded integers, held or not.
    std::int32_t Result() const;

    Texts texts_;
    orv::kit::PinSpec pins_[3];
    orv::kit::Shape shape_;
    std::int32_t inputs_ = kMinInputs;  // N
    std::int32_t built_ = 0;            // the N the pins were last built for
    std::int32_t result_ = 0;
};

#define ORV_MULTI_INPUT_GATE(Class, texts)                   \
    class Class : public CMultiInputGate {                   \
    public:                                                  \
        Class() : CMultiInputGate(texts) {}                  \
    };
