#pragma once
// The table regulator's plot: the profile as a green line on a black panel,
// a progress bar of the profile time and the measured value as a red dot at
// the current point of the profile.

#include <QColor>

#include <cstdint>

#include "components/logic/ORVPIDRegulatorFromTable/profiletable.h"

class QPainter;

// The panel under the plot: the background colour with its outline and a
// black rounded rectangle over the whole area.
void PaintPlotBackground(QPainter& p, int width, int height, const QColor& back);
// The profile, the progress and the measured value over the panel; nothing
// without a profile table.
void PaintPlot(QPainter& p, int width, int height, const ProfileTable& table, std::int64_t profileMs, float measured);
