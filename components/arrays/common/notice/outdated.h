#pragma once
// The notice of an outdated array block: a message box with an OK button,
// shown when a project's properties are loaded into the block's live window.

#include <string>

class COrvBasicOle;

namespace arrays {

// Shows the notice naming the block, when its window exists.
void ShowOutdatedNotice(COrvBasicOle& block, const std::string& name);

}  // namespace arrays
