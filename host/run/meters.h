#pragma once
// The meter programs the host runs for the voltmeter and vibrometer
// components: at a run start each program whose Unit control exists and
// whose list is not empty is started and given its rows; at a stop it is
// stopped again.
//
// Each program runs in the Unit control whose results the main frame hands
// back to that kind of meter: "VoltMeterDC" in 33995, "Vibrometer" in 33994,
// "VoltMeter" in 33993.

#include <array>
#include <cstddef>

class CCommon;
class UnitControl;

struct MeterProgram {
    const char* name;
    std::size_t list;    // index of the model's meterLists
    int unitControlId;   // the host's Unit control that runs it
    std::size_t rowWidth;
    // Parameters of one row: the index and the row element (counted from 1)
    // it carries, the first count of them.
    struct Parameter {
        int index;
        int element;
    };
    std::array<Parameter, 4> parameters;
    std::size_t count;
};

// In the order they are started and stopped.
inline constexpr MeterProgram kMeterPrograms[3] = {
    {"VoltMeterDC", 1, 33995, 5, {{{0, 1}, {1, 3}}}, 2},
    {"VoltMeter", 0, 33993, 7, {{{0, 1}, {1, 3}, {2, 4}, {3, 5}}}, 4},
    {"Vibrometer", 2, 33994, 7, {{{0, 1}, {1, 5}, {2, 4}, {7, 3}}}, 4},
};

// Parameter indices of the meter programs: the number of rows, and the row the
// following parameters set.
inline constexpr int kMeterRowCount = -1;
inline constexpr int kMeterRow = -2;

// The host's Unit control with that control id; null when the model has none.
UnitControl* UnitById(CCommon& model, int controlId);

// Method 7 with the name, method 8 (-1, rows), then per row 8 (-2, i) and its
// parameters as floating-point values. A row too short for a parameter leaves
// that parameter out.
void StartMeterPrograms(CCommon& model);
// Method 1 on each program's control.
void StopMeterPrograms(CCommon& model);
