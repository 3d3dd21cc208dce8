#pragma once
// The bearing map's settings: the zone and its sixteen sensors, the pair
// list as text, the four stored settings of the correlators; the pair text's
// reading; and the settings sheet with its zone page and its pairs page,
// both tables on the grid control.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace peling {

inline constexpr int kSensors = 16;
// Each pair of sixteen sensors once.
inline constexpr std::size_t kMostPairs = kSensors * (kSensors - 1) / 2;

struct sensorPosS {
    float x = 0;
    float y = 0;
    std::int32_t enabled = 0;
};

struct zoneSettingsS {
    std::int32_t sensorCount = 4;
    float x1 = 0, y1 = 0, x2 = 100, y2 = 100;
    std::array<sensorPosS, kSensors> sensors{};
};

struct pairSettingsS {
    std::array<std::int32_t, 3> columnWidths{};  // 0: the grid's own
    std::string pairsText;
    std::int32_t averaging = 50;
    std::int32_t averagingFromCorrelator = 5;
    float correlatorFrequency = 1000;
    float waveSpeed = 1000;
};

// A pair as its line gives it.
struct PairLine {
    std::string label, sensorI, sensorJ;
};

// The pairs of the text: one per line ended by a line feed (what follows the
// last line feed is not a line; empty lines are skipped), its first three
// tab-separated fields (a trailing tab ends the last one). False when a line
// has fewer than three fields or more than kMostPairs lines come; the pairs
// read before stay in out.
bool ParsePairs(std::string_view text, std::vector<PairLine>& out);
// The number in a sensor text "Датчик N" (from its eighth character on); 0 when none.
int SensorNumber(const std::string& text);

// Shows the sheet modally. Apply and OK hand the edited settings to apply;
// Cancel leaves everything as it was.
void EditSettings(QWidget* parent, const zoneSettingsS& zone, const pairSettingsS& pairs,
                  const std::function<void(const zoneSettingsS&, const pairSettingsS&)>& apply);

}  // namespace peling
