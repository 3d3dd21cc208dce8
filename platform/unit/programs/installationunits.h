#pragma once
// The simulated units of the installation behind the telemetry and data-link
// programs ("Telemetr", "BRT", "PKIN", "GDK", "BRT_PKIN"): what each unit
// reports, kept for the process. A stand (or a test) sets it; the programs
// read it at each report. An empty block puts the unit's own values back.

#include <cstdint>
#include <vector>

namespace orv::unit {

// The KTV unit: the status block of its signal processor (27 values as the
// unit has them; a block of another length is reported as it stands). The
// unit's own block reports the processor's number as value 0, a healthy
// processor and a phase that turns by 15 degrees a report.
inline constexpr std::size_t kKtvStatusValues = 27;
void SetKtvStatus(std::vector<float> block);

// The BRT and PKiN units. The control of each parameter under test is one
// level (by the parameter's number; parameters past the list are at 0, as
// all are at first): a level above -1 is within tolerance. The six memory
// tests give 1 passed, 0 failed (all pass at first). The BRT unit's bytes
// are what its byte numbers read (256 bytes, each its number times 7, at
// first).
inline constexpr std::size_t kMemoryTests = 6;
void SetBrtControlLevels(std::vector<float> levels);
void SetBrtMemoryTests(std::vector<float> results);
void SetBrtBytes(std::vector<std::uint8_t> bytes);
void SetPkinControlLevels(std::vector<float> levels);
void SetPkinMemoryTests(std::vector<float> results);

// The link from PKiN to GDK: the data block it passes (11 values; another
// length is reported as it stands) and the two D4 tests (ROM, RAM: 1 passed).
// The unit's own block moves with every report.
inline constexpr std::size_t kGdkDataValues = 11;
void SetGdkData(std::vector<float> block);
void SetGdkMemoryTests(float rom, float ram);

// The link from BRT to PKIN: the data block it passes (12 values; another
// length is reported as it stands). The unit's own block moves with every report.
inline constexpr std::size_t kBrtPkinDataValues = 12;
void SetBrtPkinData(std::vector<float> block);

}  // namespace orv::unit
