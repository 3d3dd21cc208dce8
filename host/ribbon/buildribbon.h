#pragma once
// The content of the designer's ribbon: the application button, the main
// category, the three categories with their panels, the looks button and the
// help button on the tab row, and the quick-access bar.

namespace orv::ribbon {

class RibbonBar;

// Image lists of the ribbon (their resource numbers).
inline constexpr int kSmallImages = 113;
inline constexpr int kLargeImages = 111;
inline constexpr int kApplicationImage = 112;
inline constexpr int kMainSmallImages = 115;
inline constexpr int kMainLargeImages = 114;
inline constexpr int kCategorySmallImages = 110;
inline constexpr int kCategoryLargeImages = 111;

// The Run button's small image, and the one it shows while the compile option is on.
inline constexpr int kRunImage = 6;
inline constexpr int kRunCompileImage = 13;

// The Run button's caption, and what it shows while a run is on.
inline constexpr const char* kRunCaption = "Запустить проект";
inline constexpr const char* kStopCaption = "Остановить";

// Captions other parts of the frame look elements up by.
inline constexpr const char* kMainCategory = "Файл";
inline constexpr const char* kHomeCategory = "&Главная панель";
inline constexpr const char* kWorkspaceCategory = "Рабочая среда";
inline constexpr const char* kConfigurationCategory = "Конфигурирование";
inline constexpr const char* kProjectPanel = "Работа с проектом Corvane";

// Fills an empty ribbon; done once, right after the ribbon is made.
void BuildRibbon(RibbonBar& ribbon);

}  // namespace orv::ribbon
