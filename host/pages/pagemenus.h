#pragma once
// The context menus of the page views as data: the component menu (with
// components selected) and the page menu (with none), their command ids and
// the command ranges of the palette entries and the pages. A view builds
// them, shows them (PageContext::showMenu, or a popup menu on the screen)
// and carries out the command chosen (CBasic::OnCommand).

#include <string>
#include <vector>

#include <QIcon>

class QMenu;

namespace orv::pages {

namespace command {
inline constexpr int kEdit = 1025;
inline constexpr int kProperties = 1026;
inline constexpr int kToFront = 1027;
inline constexpr int kFindTwin = 1031;
inline constexpr int kToBack = 1033;
inline constexpr int kDelete = 1036;
inline constexpr int kCopySelection = 1038;
inline constexpr int kWatch = 1041;
inline constexpr int kUnwatch = 1042;
inline constexpr int kRunStop = 32776;
inline constexpr int kGroupBox = 32787;
inline constexpr int kPaste = 32827;
inline constexpr int kCopy = 57634;
// Palette entry i is command kPaletteFirst + i, page i kPageFirst + i. Each
// range has room for far more entries than a palette or a project holds,
// and the two never meet: the entries past a range are left out of the menu.
inline constexpr int kPaletteFirst = 20000;
inline constexpr int kPaletteCount = 10000;
inline constexpr int kPageFirst = kPaletteFirst + kPaletteCount;
inline constexpr int kPageCount = 2000;
static_assert(kPageFirst + kPageCount <= 32768, "menu ranges stay below the frame's commands");
}  // namespace command

inline constexpr const char* kOrderPopupText = "Порядок";
inline constexpr const char* kPagesGroupText = "Страницы";
inline constexpr const char* kGroupsPopupText = "Компоненты";
inline constexpr const char* kPageLinkProgId = "ORV.ExternalContrCtrl.1";

struct MenuItem {
    int id = 0;  // 0 for a separator or a popup
    std::string text;
    bool separator = false;
    bool popup = false;
    bool grayed = false;
    std::vector<MenuItem> items;  // a popup's items
    QIcon icon;                   // a picture of its own (a component class's); else its command's

    static MenuItem Command(int id, std::string text, bool grayed = false) {
        return {id, std::move(text), false, false, grayed, {}, {}};
    }
    static MenuItem Separator() { return {0, {}, true, false, false, {}, {}}; }
    static MenuItem Popup(std::string text, std::vector<MenuItem> items) {
        return {0, std::move(text), false, true, false, std::move(items), {}};
    }
};

struct ContextMenu {
    bool pageMenu = false;
    std::vector<MenuItem> items;
    // The commands of the menu, depth first.
    std::vector<int> commands() const;
    // The item of command id, null when the menu has none.
    const MenuItem* find(int id) const;
    const MenuItem* findPopup(const std::string& text) const;
};

// The menu's items added to a popup menu, each command with the id as its
// action's data and the picture of its command.
void FillMenu(QMenu& menu, const ContextMenu& items);

}  // namespace orv::pages
