#pragma once
// The application looks (commands 210-218): the frame's colours by look, the
// process's current look and its place in the profile ("ApplicationLook").

#include <QPalette>

class QMenu;
class QWidget;

namespace orv::ribbon {

class CommandTable;

inline constexpr int kDefaultLook = 215;
inline constexpr const char* kLookValue = "ApplicationLook";

struct LookInfo {
    int id;
    const char* menuText;  // null: not on menu 200
    const char* manager;   // the colour scheme the look stands for
    bool resetsDocking;    // the docking mode is set again after the change
};

// The look of id; for an id outside 210-218 the Office 2007 scheme with the
// colours unchanged (the current ones).
LookInfo FindLook(int id);

// The process's current look.
int CurrentLook();
void SetCurrentLook(int id);
// The profile's look (215 unless set) becomes the current look; returns it.
int LoadLook();
// Writes id to the profile.
void SaveLook(int id);

// The colours of a look; looks that keep the colours answer `current`.
QPalette LookPalette(int id, const QPalette& current);

// Menu 200: the looks that have a menu text, each the action of its command.
QMenu* BuildLookMenu(CommandTable& commands, QWidget* parent);

}  // namespace orv::ribbon
