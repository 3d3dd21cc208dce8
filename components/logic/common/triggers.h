#pragma once
// What the two flip-flops share: their creation (second run-start pass, a
// three-pin block with no property manager) and their saved output state.

#include <string>

#include "components/logic/common/block.h"

class CTriggerBlock : public CLogicBlock {
protected:
    // The name of the saved output state.
    static constexpr const char* kOutputState = "Состояние выхода";

    int CreateTrigger(LPARAM createParams, const std::string& stem) {
        if (CreateBlock(createParams, stem, true, true, false, false, 180, 50) == -1) return -1;
        QueOnRun = 2;
        SetModifiedFlag();
        return 0;
    }

    // The base properties with the output state, which a saved project
    // carries from property-set version `gate` on.
    void ExchangeOutputState(CPropExchange* px, std::uint32_t gate, bool& state) {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= gate) px->Exchange(kOutputState, state, false);
        m_basePersist = false;
        SetModifiedFlag();
    }
};
