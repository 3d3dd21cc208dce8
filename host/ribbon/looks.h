#pragma once
// The application looks (commands 210-218): the program's colours by look,
// the process's current look and its place in the profile ("ApplicationLook").
//
// A look is the whole program's: its style (Fusion, whatever the desktop
// uses), a complete palette (every role, disabled text still readable) and
// the icon theme's variant, so text stays readable in any desktop theme.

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

// The colours of a look; an id outside 210-218 answers the default look's.
QPalette LookPalette(int id);
// Whether the look's frame is dark (its icons then come from the dark theme).
bool IsDarkLook(int id);
// The look made the program's: style, palette (application-wide) and icons.
void ApplyLook(int id);

// WCAG contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b);

// Menu 200: the looks that have a menu text, each the action of its command.
QMenu* BuildLookMenu(CommandTable& commands, QWidget* parent);

}  // namespace orv::ribbon
