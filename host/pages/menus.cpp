// The page views' context menus and their commands.

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <limits>

#include "host/pages/basic.h"
#include "host/pages/childframe.h"
#include "platform/com/class_registry.h"
#include "platform/win/window.h"

// Controls are released through their Unknown base, which does not start the
// object; the virtual destructor deletes the whole object, which GCC's check
// cannot see through the inlined release.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

using namespace orv::proto;
using orv::win::HWND;

namespace orv::pages {

// ---- the menu as data -----------------------------------------------------------------------------

namespace {
// Walks the tree depth first in display order: a popup adds the ids inside it but none of its own,
// and separators add nothing. Edit, a popup with two order commands, then Delete gives four ids in
// that order.
void collect(const std::vector<MenuItem>& items, std::vector<int>& out) {
    for (const MenuItem& i : items) {
        if (i.popup) collect(i.items, out);
        else if (!i.separator) out.push_back(i.id);
    }
}
// An item is tested before its children, so the outermost match on a branch wins; null means
// nothing matched. The pointer goes into the given vectors and dies when they are changed or
// destroyed.
const MenuItem* search(const std::vector<MenuItem>& items, const std::function<bool(const MenuItem&)>& match) {
    for (const MenuItem& i : items) {
        if (match(i)) return &i;
        if (i.popup)
            if (const MenuItem* found = search(i.items, match)) return found;
    }
    return nullptr;
}
}  // namespace

std::vector<int> ContextMenu::commands() const {
    std::vector<int> out;
    collect(items, out);
    return out;
}

const MenuItem* ContextMenu::find(int id) const {
    return search(items, [id](const MenuItem& i) { return !i.popup && !i.separator && i.id == id; });
}

const MenuItem* ContextMenu::findPopup(const std::string& text) const {
    return search(items, [&](const MenuItem& i) { return i.popup && i.text == text; });
}

// ---- building -----------------------------------------------------------------------------------

ContextMenu CBasic::BuildComponentMenu() {
    CCommon& m = model();
    // OnCommand acts on the selection entry at grabbedSelectionIndex, so setting it to 0 makes the
    // commands hit the same front record whose watched flag picks the menu text below.
    m.grabbedSelectionIndex = 0;
    m.buttonDown = false;
    ContextMenu menu;
    auto& items = menu.items;
    const ComponentRecord* focused = m.selection.empty() ? nullptr : m.Record(m.selection.front());
    items.push_back(MenuItem::Command(command::kEdit, "Редактировать компонент"));
    items.push_back(MenuItem::Command(command::kProperties, "Настраиваемые свойства"));
    if (focused && focused->watched)
        items.push_back(MenuItem::Command(command::kUnwatch, "Убрать из отладки"));
    else
        items.push_back(MenuItem::Command(command::kWatch, "Добавить в отладку"));
    items.push_back(MenuItem::Separator());
    if (!isDesignView()) {
        items.push_back(MenuItem::Popup(kOrderPopupText, {MenuItem::Command(command::kToFront, "На передний план"),
                                                          MenuItem::Command(command::kToBack, "На задний план")}));
        items.push_back(MenuItem::Separator());
    }
    if (m.selection.size() == 1) {
        const int twin = m.FindTwinIndex(m.selection.front());
        if (twin >= 0) {
            const ComponentRecord* t = m.Record(twin);
            const bool live = t && CCommon::IsValidWindow(t->control.get());
            items.push_back(MenuItem::Command(command::kFindTwin, "Найти второй вид", !live));
        }
        items.push_back(MenuItem::Separator());
    }
    items.push_back(MenuItem::Command(command::kDelete, "Удалить"));
    items.push_back(MenuItem::Separator());
    items.push_back(MenuItem::Command(command::kCopySelection, "Копировать"));
    return menu;
}

ContextMenu CBasic::BuildPageMenu(QPoint p) {
    CCommon& m = model();
    pageMenuPoint = p;
    const bool operatorPage = !isDesignView();
    // The page commands carry an index into this list, so OnCommand resolves a choice against the
    // names shown in the menu, even if the model's pages have changed since.
    pageList.clear();
    for (const PageRecord& page : m.pages) pageList.emplace_back(page.frameWindow, page.name);

    const std::vector<MenuPaletteEntry> palette = context_.palette ? context_.palette() : std::vector<MenuPaletteEntry>{};
    std::vector<std::string> groups;
    // A new group starts wherever the group number differs from the entry before, so the palette
    // has to arrive with the entries of a group side by side. Numbers 1, 1, 2 give two names, and
    // the pages group is added as the last.
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (i == 0 || palette[i].group != palette[i - 1].group) groups.push_back(palette[i].groupName);
    groups.push_back(kPagesGroupText);

    ContextMenu menu;
    menu.pageMenu = true;
    menu.items.push_back(MenuItem::Popup(kGroupsPopupText, {}));
    menu.items.push_back(MenuItem::Command(command::kRunStop, "Запуск\\остановка проекта"));
    if (!operatorPage) menu.items.push_back(MenuItem::Command(command::kGroupBox, "Групповой комментарий"));
    menu.items.push_back(MenuItem::Separator());
    menu.items.push_back(MenuItem::Command(command::kCopy, "Копировать"));
    menu.items.push_back(MenuItem::Command(command::kPaste, "Вставить", !CommandEnabled(command::kPaste)));
    menu.items.push_back(MenuItem::Separator());

    std::vector<MenuItem> popups;
    std::vector<bool> used(groups.size(), false);
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
        popups.push_back(MenuItem::Popup(groups[g], {}));
        for (std::size_t i = 0; i < palette.size() && i < std::size_t(command::kPaletteCount); ++i) {
            const MenuPaletteEntry& e = palette[i];
            // Position g in the list stands for group number g + 1, which holds while the palette
            // numbers its groups 1, 2, 3 in order. The entry must also be meant for this kind of
            // page.
            if (e.group != int(g) + 1 || !(operatorPage ? e.inOperate : e.inDesign)) continue;
            // The id counts from the start of the whole palette, not of the group, so OnCommand
            // can index the palette with it directly. The third entry overall gets kPaletteFirst +
            // 2, even as the first one of its popup.
            popups.back().items.push_back(MenuItem::Command(command::kPaletteFirst + int(i), e.name));
            popups.back().items.back().icon = e.icon;
            used[g] = true;
        }
    }
    popups.push_back(MenuItem::Popup(kPagesGroupText, {}));
    used.back() = true;
    for (std::size_t i = 0; i < pageList.size() && i < std::size_t(command::kPageCount); ++i)
        popups.back().items.push_back(MenuItem::Command(command::kPageFirst + int(i), pageList[i].second));
    // While the project runs the groups popup stays empty. It is reached through front(), so it
    // has to remain the first item of the menu. Groups without an entry for this page are dropped;
    // the pages group is kept.
    if (!m.running)
        for (std::size_t g = 0; g < popups.size(); ++g)
            if (used[g]) menu.items.front().items.push_back(std::move(popups[g]));
    return menu;
}

// ---- showing ----------------------------------------------------------------------------------------

namespace {
// The pictures of the menus' commands and popups (names of the program's icon theme).
const char* MenuIconName(const MenuItem& i) {
    if (i.popup) {
        if (i.text == kOrderPopupText) return "object-order-front";
        if (i.text == kPagesGroupText) return "document-multiple";
        if (i.text == kGroupsPopupText) return "list-add";
        return nullptr;
    }
    switch (i.id) {
    case command::kEdit: return "document-edit";
    case command::kProperties: return "document-properties";
    case command::kToFront: return "object-order-front";
    case command::kToBack: return "object-order-back";
    case command::kFindTwin: return "edit-find";
    case command::kDelete: return "edit-delete";
    case command::kCopySelection:
    case command::kCopy: return "edit-copy";
    case command::kPaste: return "edit-paste";
    case command::kWatch: return "debug-run";
    case command::kUnwatch: return "list-remove";
    case command::kRunStop: return "media-playback-start";
    case command::kGroupBox: return "object-group";
    default: return nullptr;
    }
}

QIcon MenuIcon(const MenuItem& i) {
    // The item's own picture goes before the theme one; a name the current theme lacks yields an
    // empty icon.
    if (!i.icon.isNull()) return i.icon;
    const char* name = MenuIconName(i);
    return name && QIcon::hasThemeIcon(QString::fromLatin1(name)) ? QIcon::fromTheme(QString::fromLatin1(name)) : QIcon();
}

void fill(QMenu& qmenu, const std::vector<MenuItem>& items) {
    for (const MenuItem& i : items) {
        if (i.separator) {
            qmenu.addSeparator();
        } else if (i.popup) {
            QMenu* sub = qmenu.addMenu(MenuIcon(i), QString::fromStdString(i.text));
            fill(*sub, i.items);
        } else {
            QAction* a = qmenu.addAction(MenuIcon(i), QString::fromStdString(i.text));
            a->setData(i.id);
            a->setEnabled(!i.grayed);
        }
    }
}
}  // namespace

void FillMenu(QMenu& menu, const ContextMenu& items) { fill(menu, items.items); }

void CBasic::ShowContextMenu(const ContextMenu& menu, QPoint p) {
    int chosen = 0;
    // A showMenu hook replaces the Qt menu and returns the chosen id itself. Either way 0 means
    // that nothing was chosen, so no command may have the id 0.
    if (context_.showMenu) {
        chosen = context_.showMenu(*this, menu, p.x(), p.y());
    } else {
        // The menus belong to the program's main frame, which takes their commands.
        if (!(model().mainFrame && orv::win::IsWindow(model().mainFrame))) return;
        QWidget* owner = canvas();
        if (!owner) return;
        QMenu qmenu(owner);
        FillMenu(qmenu, menu);
        // exec blocks until the menu closes and returns null when it is dismissed; the point is in
        // canvas coordinates and has to be mapped to the screen.
        if (QAction* a = qmenu.exec(owner->mapToGlobal(p))) chosen = a->data().toInt();
    }
    if (chosen) OnCommand(chosen);
}

void CBasic::OnRButtonDown(int x, int y) {
    CCommon& m = model();
    rightClickPoint = {x, y};
    if (m.buttonDown) return;
    // An edited page shows the component menu when something is selected, else the page menu. A
    // running project gets the page menu without its groups until compiledStarted is set; after
    // that the right button shows nothing.
    if (!m.running) {
        if (m.selection.empty())
            ShowContextMenu(BuildPageMenu({x, y}), {x, y});
        else
            ShowContextMenu(BuildComponentMenu(), {x, y});
    } else if (!m.compiledStarted) {
        ShowContextMenu(BuildPageMenu({x, y}), {x, y});
    }
}

// ---- commands -----------------------------------------------------------------------------------------

bool CBasic::CommandEnabled(int id) {
    // Paste needs a page and a clipboard hook that reports objects; a missing hook counts as an
    // empty clipboard.
    if (id == command::kPaste)
        return !model().pages.empty() && context_.clipboardHasObjects && context_.clipboardHasObjects();
    return true;
}

namespace {
// This relies on the component command ids lying together between kEdit and kUnwatch; a new one
// outside that span would not reach its case in OnCommand.
bool IsComponentCommand(int id) { return id >= command::kEdit && id <= command::kUnwatch; }

// A placement point moved to a multiple of 10 (remainders from 6 up go up).
int ToTens(int c) {
    // 25 has the rest 5 and becomes 20, 26 becomes 30. For a negative value the remainder is
    // negative too, so -17 has the rest -7 and becomes -10.
    const int rest = c % 10;
    return rest < 6 ? c - rest : c - rest + 10;
}
}  // namespace

// Component commands, placement commands and the rest are told apart by id range. True means the
// id belongs here, even when there was nothing to do, as with an index past the end; false is left
// for an unknown id.
bool CBasic::OnCommand(int id) {
    CCommon& m = model();
    auto post = [&](orv::win::UINT message, orv::win::WPARAM w, orv::win::LPARAM l) {
        if (m.mainFrame) orv::win::PostMessage(m.mainFrame, message, w, l);
    };
    if (IsComponentCommand(id)) {
        SetViewCursor(Qt::ArrowCursor);
        // A negative index turns into a huge unsigned value here, so the one comparison below
        // rejects it along with an empty selection.
        const auto position = static_cast<std::size_t>(m.grabbedSelectionIndex);
        if (position >= m.selection.size()) return true;
        const int focused = m.selection[position];
        switch (id) {
        case command::kEdit:
            PrepareEditor(focused);
            // SendMessage returns once the control has handled the message; after that the
            // selection shrinks to this one component, with list and flag set together so that
            // they agree.
            if (IsValidComponent(focused)) {
                orv::win::SendMessage(m.Record(focused)->control->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
                m.SetModified(true);
                m.ClearSelection();
                m.selection.push_back(focused);
                m.Record(focused)->selected = true;
                m.grabbedSelectionIndex = 0;
                Invalidate();
            }
            break;
        case command::kProperties:
            if (!m.selection.empty() && IsValidComponent(m.selection.front()))
                post(WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(m.selection.front()), 0);
            break;
        case command::kToFront:
        case command::kToBack: {
            const bool front = id == command::kToFront;
            // The focused component goes past every other one; it stays where
            // it is only when it alone is already the front (back) one.
            std::int32_t edge = 0;
            int atEdge = 0;
            for (int i = 0; i < m.RecordCount(); ++i)
                if (IsValidComponent(i))
                    edge = front ? std::max(edge, m.Record(i)->sortIndex) : std::min(edge, m.Record(i)->sortIndex);
            for (int i = 0; i < m.RecordCount(); ++i)
                if (IsValidComponent(i) && m.Record(i)->sortIndex == edge) ++atEdge;
            // With sort indexes 0, 3 and 5, bringing the 3 to the front makes it 6 and sending it
            // to the back makes it -1. When two components share 5, atEdge is 2, so a focused one
            // of them still moves to 6.
            if (ComponentRecord* r = m.Record(focused); r && (r->sortIndex != edge || atEdge > 1))
                r->sortIndex = edge + (front ? 1 : -1);
            post(WM_ORV_SORT_COMPONENTS, 0, 0);
            break;
        }
        case command::kFindTwin: FindTwinView(focused, false); break;
        case command::kDelete: DeleteSelection(); break;
        case command::kCopySelection: post(WM_ORV_COPY, 0, 0); break;
        case command::kWatch:
        case command::kUnwatch: {
            const bool on = id == command::kWatch;
            const std::vector<std::int32_t> selected = m.selection;
            for (std::int32_t i : selected) {
                ComponentRecord* r = m.Record(i);
                if (!r || r->isLink) continue;
                const int twin = m.FindTwinIndex(i);
                // Both copies of a component carry the same flag, so the component menu offers the
                // same watch entry on either view.
                for (ComponentRecord* copy : {r, m.Record(twin)}) {
                    if (!copy) continue;
                    copy->watched = on;
                    if (CCommon::IsValidWindow(copy->control.get()))
                        orv::win::PostMessage(copy->control->handle(), WM_ORV_WATCH, on ? 1 : 0, on ? 1 : 0);
                }
                if (on && context_.watchAdd) context_.watchAdd(i, twin);
                if (!on && context_.watchRemove) context_.watchRemove(i);
            }
            break;
        }
        default: break;
        }
        // The focused record may have gone with a deletion.
        if (position < m.selection.size()) post(WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(m.selection[position]), 0);
        m.SetModified(true);
        return true;
    }

    const bool paletteEntry = id >= command::kPaletteFirst && id < command::kPaletteFirst + command::kPaletteCount;
    const bool pageLink = id >= command::kPageFirst && id < command::kPageFirst + command::kPageCount;
    if (paletteEntry || pageLink) {
        std::string caption;
        if (paletteEntry) {
            const std::size_t i = std::size_t(id - command::kPaletteFirst);
            const auto palette = context_.palette ? context_.palette() : std::vector<MenuPaletteEntry>{};
            // The palette is fetched anew and may be shorter than when the menu was built, so the
            // index is checked again.
            if (i >= palette.size()) return true;
            m.currentClsid = palette[i].clsid;
            m.paletteInOperate = palette[i].inOperate;
            m.paletteInDesign = palette[i].inDesign;
            caption = palette[i].name;
        } else {
            const std::size_t i = std::size_t(id - command::kPageFirst);
            if (i >= pageList.size()) return true;
            const auto clsid = context_.clsidOfProgId ? context_.clsidOfProgId(kPageLinkProgId)
                                                      : orv::com::ClassRegistry().clsidFromProgId(kPageLinkProgId);
            m.currentClsid = clsid.value_or(orv::com::Guid{});
            m.paletteInOperate = false;
            m.paletteInDesign = true;
            caption = pageList[i].second;
        }
        context_.placementPending = true;
        SetViewCursor(Qt::ArrowCursor);
        // The point is rounded in view coordinates, before PagePointOf converts it: a click at
        // (123, 47) becomes (120, 50).
        pageMenuPoint = {ToTens(pageMenuPoint.x()), ToTens(pageMenuPoint.y())};
        if (placementOutline.right != 0 || placementOutline.bottom != 0)
            DrawFocusRect(InflateRectBy(placementOutline, 1));
        placementOutline = {};
        const int before = m.RecordCount();
        // DropComponent receives just a point, so the class, the palette flags and
        // placementPending have to be set before it.
        DropComponent(PagePointOf(pageMenuPoint));
        // A page link is named after its page.
        if (pageLink)
            for (int i = before; i < m.RecordCount(); ++i)
                if (ComponentRecord* r = m.Record(i); r && CCommon::IsValidWindow(r->control.get())) {
                    // Records from index before upwards are taken as the new ones; each with a
                    // valid window gets the caption in the control and in the record, so the two
                    // agree. If nothing was dropped the loop does not run.
                    r->control->putProperty(DISPID_Caption, orv::com::Variant(caption));
                    r->caption = caption;
                }
        return true;
    }

    switch (id) {
    case command::kRunStop: post(WM_ORV_RUN_STOP, 0, 0); return true;
    case command::kGroupBox:
        if (isDesignView()) AddGroupBox(pageMenuPoint);
        return true;
    case command::kCopy: post(WM_ORV_COPY, 0, 0); return true;
    case command::kPaste: {
        if (!CommandEnabled(command::kPaste)) return true;
        auto* frame = static_cast<CChildFrame*>(m.currentFrame);
        if (!frame) return true;
        // An operator frame gets this view's click point as it is; a design frame gets the click
        // point of its own design view, converted to page coordinates.
        if (frame->kind() == CChildFrame::kOperate) {
            post(WM_ORV_PASTE, orv::win::WPARAM(rightClickPoint.x()), orv::win::LPARAM(rightClickPoint.y()));
        } else if (CBasic* design = frame->designView()) {
            const QPoint w = design->PagePointOf(design->rightClickPoint);
            post(WM_ORV_PASTE, orv::win::WPARAM(w.x()), orv::win::LPARAM(w.y()));
        }
        return true;
    }
    default: return false;
    }
}

}  // namespace orv::pages
