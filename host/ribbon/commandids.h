#pragma once
// Command ids of the main frame: the ribbon's elements, the menus' items and
// the accelerators all carry these numbers.

namespace orv::ribbon::cmd {

// Application looks (menu 200).
inline constexpr int kLookFirst = 210;
inline constexpr int kLookLast = 218;

inline constexpr int kMergeProjects = 324;
inline constexpr int kSwitchInterface = 32772;
inline constexpr int kRunStop = 32776;
inline constexpr int kPalettePane = 32778;
inline constexpr int kDebugMessages = 32780;
inline constexpr int kPropertiesPane = 32781;
inline constexpr int kScrollLines = 32782;
inline constexpr int kFullScreen = 32783;
inline constexpr int kProgramFullScreen = 32785;
inline constexpr int kPagedFullScreen = 32786;
inline constexpr int kWatchPane = 32789;
inline constexpr int kSave = 32811;
inline constexpr int kCloseAllPages = 32814;
inline constexpr int kHelp = 32829;
inline constexpr int kSpare32836 = 32836;
inline constexpr int kCompile = 32837;
inline constexpr int kDestroyAuxiliary = 32838;
inline constexpr int kSpare32845 = 32845;
inline constexpr int kAutoscale = 32847;
inline constexpr int kSaveConfiguration = 32849;
inline constexpr int kCheckConfiguration = 32850;
inline constexpr int kAsDialog = 32851;
inline constexpr int kCx = 32852;
inline constexpr int kCy = 32853;
inline constexpr int kSaveAs = 32854;
inline constexpr int kSaveConfigOnClose = 32855;
inline constexpr int kExit = 32856;
// Alignment of the selected components (the page views').
inline constexpr int kAlignLeft = 32857;
inline constexpr int kAlignTop = 32858;
inline constexpr int kAlignCentreHorizontal = 32859;
inline constexpr int kAlignCentreVertical = 32860;
inline constexpr int kAlignRight = 32861;
inline constexpr int kAlignBottom = 32862;
inline constexpr int kSameWidth = 32863;
inline constexpr int kSameHeight = 32864;
inline constexpr int kSpaceHorizontal = 32865;
inline constexpr int kSpaceVertical = 32866;
inline constexpr int kNextPage = 32869;
inline constexpr int kGridLinkage = 32870;
inline constexpr int kProjectTreePane = 32871;
inline constexpr int kOpcTags = 32872;
inline constexpr int kAsFullWindow = 32890;

inline constexpr int kNewPage = 57600;
inline constexpr int kOpen = 57601;
inline constexpr int kPrint = 57607;
inline constexpr int kQuickPrint = 57608;
inline constexpr int kPrintPreview = 57609;
inline constexpr int kRecentFileFirst = 57616;  // one id per entry of the recent list
inline constexpr int kRecentFileLast = 57631;
inline constexpr int kCopy = 57634;
inline constexpr int kCut = 57635;
inline constexpr int kPaste = 57637;
inline constexpr int kSelectAll = 57642;
inline constexpr int kUndo = 57643;
inline constexpr int kHelpIndex = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPreviousPane = 57681;
inline constexpr int kStatusBar = 59393;

}  // namespace orv::ribbon::cmd
