#pragma once
// The synchronous generator's settings dialog: a list of the generators in
// use, the DAC output of the one picked, its kind as a tab, and under the tab
// a page of level sliders and edits for that kind's record. It edits a copy
// of the set; OK hands the copy back.

#include "components/generators/ORVSynchroGenerator/generatorset.h"

class QWidget;

namespace synchro {

// The dialog's object name and the property that holds the window handle
// under which its level sliders are found by their control ids.
inline constexpr const char* kDialogName = "SynchroGeneratorSettings";
inline constexpr const char* kSliderHostProperty = "sliderHost";

// Runs the dialog modally over parent for a stand with dacOutputs DAC
// outputs. True when closed with OK: set then holds the edited copy.
bool EditSettings(QWidget* parent, GeneratorSet& set, int dacOutputs);

}  // namespace synchro
