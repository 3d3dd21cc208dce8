#pragma once
// The channel list filter's editing sheet: a plain-text editor of the list
// whose context menu inserts a channel's name, or every name, at the caret.

#include <optional>
#include <string>
#include <vector>

#include "framework/records.h"

class QWidget;

namespace orv::controls {

// Shows the sheet modally over parent with the text; the edited text when it
// ends with OK, none when it is cancelled.
std::optional<std::string> EditChannelText(QWidget* parent, const std::string& text,
                                           const std::vector<chanInfoS>& channels);

}  // namespace orv::controls
