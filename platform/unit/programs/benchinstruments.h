#pragma once
// What the simulated bench instruments behind the programs "LPS305",
// "PSM2010", "HLE_ID" and "BP05MC" measure, kept for the process: the loads
// on the power supplies' outputs, the micrometer's distance and the weight on
// the scales. A stand (or a test) sets them; the programs read them at each
// report.

namespace orv::unit {

// The load on a power supply's output in ohms (+inf: nothing connected).
// A load that is not above 0, or NaN, is ignored. Both supplies start with
// 10 ohms on every output.
inline constexpr double kDefaultSupplyLoad = 10.0;
void SetLps305Load(int channel, double ohms);  // channel 1 or 2
void SetPsm2010Load(double ohms);

// The distance under the micrometer (mm) and the weight on the scales (g);
// both start at 0. NaN and infinities are ignored.
void SetHleIdDistance(double mm);
void SetBp05mcWeight(double grams);

}  // namespace orv::unit
