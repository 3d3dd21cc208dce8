#pragma once
// The operator's boxes of a scenario: an information box, a box that lets the
// operator interrupt the run (OK or Cancel), a box showing a picture from the
// suite's pictures folder, and a beep. All are modal on the component's window.

#include <string>

class QWidget;

namespace orv::scripting {

// "Сообщение" with the text and the information icon.
void ShowInfoBox(QWidget* parent, const std::string& text);
// The text with OK and Cancel; true for OK.
bool AskToGoOn(QWidget* parent, const std::string& text);
// The picture fileName of the folder's "pictures/" centred in a black frame.
// Only a bare file name is taken (no folder, no ".."); anything else, or a
// file that is no picture, shows the empty box.
void ShowPictureBox(QWidget* parent, const std::string& scadaFolder, const std::string& fileName);
// The picture file a name stands for; empty when the name is refused.
std::string PicturePath(const std::string& scadaFolder, const std::string& fileName);
// A beep.
void Beep();

}  // namespace orv::scripting
