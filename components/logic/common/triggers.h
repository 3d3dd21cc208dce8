#pragma once
// What the two flip-flops share: their shape (second run-start pass, a
// three-pin block with no property manager) and the name of their saved
// output state.

#include <span>
#include <string_view>

#include "components/logic/common/block.h"

class CTriggerBlock : public CLogicBlock {
public:
    // The shape of both flip-flops with the flip-flop's name and pins.
    static constexpr orv::kit::Shape TriggerShape(std::string_view stem,
                                                  std::span<const orv::kit::PinHandle* const> pins) {
        return {.displayName = stem,
                .sides = {.left = true, .right = true},
                .width = 180,
                .height = 50,
                .version = 0x30000,
                .managerPin = false,
                .queOnRun = 2,
                .layout = pins};
    }

protected:
    explicit CTriggerBlock(const orv::kit::Shape& shape) : CLogicBlock(shape) {}

    // The name of the saved output state.
    static constexpr const char* kOutputState = "Состояние выхода";
};
