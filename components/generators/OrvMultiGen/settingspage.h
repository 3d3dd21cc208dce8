#pragma once
// The multichannel generator's settings: a sheet with one page, the number of
// channels in use and a table of the channels, their DAC output, signal and
// fill chosen from menus, their levels and phases typed into the cells. It
// edits a copy; OK hands the copy back.

#include <string>
#include <vector>

#include "components/generators/OrvMultiGen/channels.h"

class QWidget;

namespace multigen {

// The sheet's object name and the property holding the window under which its
// grid is found (control id 1).
inline constexpr const char* kSheetName = "MultiGenSettings";
inline constexpr const char* kGridHostProperty = "gridHost";

// outputs: the menu text of each DAC output the stand reports ("Генератор 1 OrvM3 №4097");
// mostChannels: the largest number of channels offered. True when closed
// with OK: channels then holds the edited copy.
bool EditSettings(QWidget* parent, Channels& channels, const std::vector<std::string>& outputs, int mostChannels);

// The device name of a DAC output's identifier (bits 8 to 15 the device
// type), empty for a type without one.
std::string DeviceName(std::int32_t dacId);

}  // namespace multigen
