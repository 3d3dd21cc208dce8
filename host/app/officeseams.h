#pragma once
// What the office stand-ins (the "Word.Application" of the report's scripts)
// reach of the desktop: the desktop's "open" for a document shown to the
// user, and the clipboard's text that a script pastes.

namespace orv::app {

// Puts the program's desktop and clipboard behind the office seams (once the application object exists).
void InstallOfficeSeams();
// Takes them away again (the program ends).
void RemoveOfficeSeams();

}  // namespace orv::app
