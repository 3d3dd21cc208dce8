/*
 * Starts and stops the fixed set of meter programs by calling numbered methods on the host's Unit
 * controls. Both entry points walk kMeterPrograms and ask servingUnit for the control, which
 * passes over a program with no rows, no control or no window. Neither keeps any state of its own,
 * so that test is made afresh on each call.
 */
#include "host/run/meters.h"

#include <string>

#include "host/model/common.h"

namespace {

constexpr orv::com::DispId kUnitStopProgram = 1;
constexpr orv::com::DispId kUnitStartProgram = 7;
constexpr orv::com::DispId kUnitSetParameter = 8;

UnitControl* servingUnit(CCommon& model, const MeterProgram& program) {
    if (model.meterLists[program.list].empty()) return nullptr;
    UnitControl* unit = UnitById(model, program.unitControlId);
    return unit && unit->hasWindow() ? unit : nullptr;
}

}  // namespace

UnitControl* UnitById(CCommon& model, int controlId) {
    for (UnitControl& unit : model.units)
        if (unit.controlId() == controlId) return &unit;
    return nullptr;
}

void StartMeterPrograms(CCommon& model) {
    for (const MeterProgram& program : kMeterPrograms) {
        UnitControl* unit = servingUnit(model, program);
        if (!unit) continue;
        // The rows as they are now: a component may register while the program is told.
        const auto rows = model.meterLists[program.list];
        orv::com::Variant result;
        unit->call(kUnitStartProgram, &result, std::string(program.name));
        // The count is taken from the copied rows, so it agrees with the rows sent below even if
        // the list changes meanwhile.
        unit->call(kUnitSetParameter, &result, std::int32_t(kMeterRowCount), double(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            unit->call(kUnitSetParameter, &result, std::int32_t(kMeterRow), double(i));
            for (std::size_t p = 0; p < program.count; ++p) {
                const auto [index, element] = program.parameters[p];
                // Elements count from 1: a VoltMeter row of 3 values sends elements 1 and 3 as
                // parameters 0 and 1, and leaves out elements 4 and 5.
                if (std::size_t(element) > rows[i].size()) continue;
                unit->call(kUnitSetParameter, &result, std::int32_t(index), double(rows[i][std::size_t(element - 1)]));
            }
        }
    }
}

void StopMeterPrograms(CCommon& model) {
    for (const MeterProgram& program : kMeterPrograms) {
        UnitControl* unit = servingUnit(model, program);
        if (!unit) continue;
        orv::com::Variant result;
        unit->call(kUnitStopProgram, &result);
    }
}
