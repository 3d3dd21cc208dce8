// The page views' context menus: what each holds, and their commands.

#include "pagetest.h"

#include "host/pages/operateview.h"
#include "host/pages/pagemenus.h"

#include <QIcon>
#include <QMenu>

#include <map>
#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;

namespace pagetest {
namespace {

class MenuTest : public PageFixture {
protected:
    void SetUp() override {
        frame = addPage("Первая");
        ASSERT_NE(frame, nullptr);
        design = frame->designView();
        operate = frame->operateView();
        context.palette = [this] { return palette; };
        context.showMenu = [this](CBasic&, const ContextMenu& menu, int, int) {
            shown.push_back(menu);
            return choose;
        };
    }
    void select(std::initializer_list<int> indices) {
        model.ClearSelection();
        for (int i : indices) {
            model.selection.push_back(i);
            model.components[std::size_t(i)].selected = true;
        }
        model.grabbedSelectionIndex = 0;
    }
    int twinOf(int index) {
        const ComponentRecord& r = *model.Record(index);
        const int t = place(operate, {10, 10, 110, 70}, r.progId);
        model.SetRecordGuid(t, r.guid);
        model.Record(t)->twin = r.control.get();
        model.Record(index)->twin = model.Record(t)->control.get();
        return t;
    }
    static std::vector<std::string> texts(const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const MenuItem& i : items) out.push_back(i.separator ? "-" : i.text);
        return out;
    }
    MenuPaletteEntry entry(int group, const std::string& name, const std::string& groupName, bool inOperate,
                           bool inDesign) {
        return {group, name, groupName, "CV.Part.1", partClsid, inOperate, inDesign};
    }

    CChildFrame* frame = nullptr;
    CBasic* design = nullptr;
    CBasic* operate = nullptr;
    std::vector<MenuPaletteEntry> palette;
    std::vector<ContextMenu> shown;
    int choose = 0;
};

TEST_F(MenuTest, TheComponentMenuOfEachCase) {
    const int a = place(design, {0, 0, 60, 50});
    const int b = place(design, {100, 0, 160, 50});
    struct Case {
        CBasic* view;
        std::vector<int> selection;
        std::vector<std::string> items;
    };
    const int t = twinOf(b);
    const std::vector<Case> cases = {
        // one selected without a twin: no twin lookup, its separator stays
        {design, {a}, {"Редактировать компонент", "Настраиваемые свойства", "Добавить в отладку", "-", "-", "Удалить", "-",
                       "Копировать"}},
        {design, {b}, {"Редактировать компонент", "Настраиваемые свойства", "Добавить в отладку", "-",
                       "Найти второй вид", "-", "Удалить", "-", "Копировать"}},
        {design, {a, b}, {"Редактировать компонент", "Настраиваемые свойства", "Добавить в отладку", "-", "Удалить", "-",
                          "Копировать"}},
        {operate, {t}, {"Редактировать компонент", "Настраиваемые свойства", "Добавить в отладку", "-", "Порядок", "-",
                        "Найти второй вид", "-", "Удалить", "-", "Копировать"}},
    };
    for (const Case& c : cases) {
        model.ClearSelection();
        model.selection = c.selection;
        EXPECT_EQ(texts(c.view->BuildComponentMenu().items), c.items);
    }
    model.selection = {t};
    const ContextMenu menu = operate->BuildComponentMenu();
    ASSERT_NE(menu.findPopup("Порядок"), nullptr);
    EXPECT_EQ(menu.findPopup("Порядок")->items.size(), 2u);
    EXPECT_FALSE(menu.find(command::kFindTwin)->grayed);
    model.Record(t)->watched = true;
    EXPECT_NE(operate->BuildComponentMenu().find(command::kUnwatch), nullptr);
}

TEST_F(MenuTest, ThePageMenuOffersTheGroupsByNumberAndThePages) {
    addPage("Вторая");
    palette = {entry(1, "Сумма", "Логика", true, true), entry(1, "Окно", "Логика", true, false),
               entry(2, "Кнопка", "Пульт", true, false), entry(3, "Скрытая", "Пусто", false, false)};
    const ContextMenu d = design->BuildPageMenu({33, 44});
    EXPECT_EQ(design->pageMenuPoint, QPoint(33, 44));
    EXPECT_EQ(texts(d.items), (std::vector<std::string>{"Компоненты", "Запуск\\остановка проекта", "Групповой комментарий",
                                                         "-", "Копировать", "Вставить", "-"}));
    // The design page: only entries offered there; a group that gets none stays hidden.
    EXPECT_EQ(texts(d.items[0].items), (std::vector<std::string>{"Логика", "Страницы"}));
    EXPECT_EQ(d.items[0].items[0].items.size(), 1u);
    EXPECT_EQ(d.items[0].items[0].items[0].id, command::kPaletteFirst + 0);
    EXPECT_EQ(texts(d.items[0].items[1].items), (std::vector<std::string>{"Первая", "Вторая"}));
    EXPECT_EQ(d.items[0].items[1].items[1].id, command::kPageFirst + 1);

    const ContextMenu o = operate->BuildPageMenu({1, 1});
    EXPECT_EQ(o.find(command::kGroupBox), nullptr);
    EXPECT_EQ(texts(o.items[0].items), (std::vector<std::string>{"Логика", "Пульт", "Страницы"}));
    EXPECT_EQ(o.items[0].items[1].items[0].id, command::kPaletteFirst + 2);

    // A group number out of palette order puts the entry by its number.
    palette = {entry(1, "A", "Первая группа", true, true), entry(2, "B", "Вторая группа", true, true),
               entry(1, "C", "Третья группа", true, true)};
    const ContextMenu odd = design->BuildPageMenu({0, 0});
    EXPECT_EQ(texts(odd.items[0].items), (std::vector<std::string>{"Первая группа", "Вторая группа", "Страницы"}));
    EXPECT_EQ(texts(odd.items[0].items[0].items), (std::vector<std::string>{"A", "C"}));

    // During a run: the run, copy and paste commands and no groups.
    model.running = true;
    const ContextMenu running = operate->BuildPageMenu({0, 0});
    EXPECT_TRUE(running.items[0].items.empty());
    EXPECT_EQ(running.commands(), (std::vector<int>{command::kRunStop, command::kCopy, command::kPaste}));
    model.running = false;
}

TEST_F(MenuTest, TheCommandRangesHoldTheRealCountsApart) {
    for (int i = 0; i < 400; ++i) palette.push_back(entry(1 + i / 100, "E" + std::to_string(i), "G", true, true));
    const ContextMenu menu = design->BuildPageMenu({0, 0});
    const std::vector<int> ids = menu.commands();
    EXPECT_NE(std::find(ids.begin(), ids.end(), command::kPaletteFirst + 399), ids.end());
    EXPECT_LT(command::kPaletteFirst + 399, command::kPageFirst);
    EXPECT_NE(std::find(ids.begin(), ids.end(), command::kPageFirst + 0), ids.end());
    // Entry 350 places entry 350, not a page link.
    palette[350].clsid = addPart(classes, "CV.Three.Fifty");
    const int before = model.RecordCount();
    operate->OnCommand(command::kPaletteFirst + 350);
    ASSERT_GT(model.RecordCount(), before);
    EXPECT_EQ(model.Record(before)->progId, "CV.Three.Fifty");
}

TEST_F(MenuTest, ARightClickOpensTheMenuOfTheSelectionUnlessTheButtonIsHeld) {
    const int a = place(operate, {10, 10, 60, 60});
    operate->OnRButtonDown(5, 6);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].pageMenu);
    EXPECT_EQ(operate->rightClickPoint, QPoint(5, 6));
    select({a});
    operate->OnRButtonDown(20, 20);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown[1].pageMenu);
    model.buttonDown = true;
    operate->OnRButtonDown(30, 30);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(operate->rightClickPoint, QPoint(30, 30));
    model.buttonDown = false;
    model.running = model.compiledStarted = true;
    operate->OnRButtonDown(30, 30);
    EXPECT_EQ(shown.size(), 2u);
    model.running = model.compiledStarted = false;
}

TEST_F(MenuTest, FrontAndBackMoveTheSortIndexPastTheOthers) {
    const int a = place(operate, {0, 0, 50, 50});
    const int b = place(operate, {0, 0, 50, 50});
    model.Record(a)->sortIndex = 0;
    model.Record(b)->sortIndex = 0;
    select({a});
    operate->OnCommand(command::kToBack);
    EXPECT_EQ(model.Record(a)->sortIndex, -1);
    operate->OnCommand(command::kToFront);
    EXPECT_EQ(model.Record(a)->sortIndex, 1);
    operate->OnCommand(command::kToFront);  // already the greatest: unchanged
    EXPECT_EQ(model.Record(a)->sortIndex, 1);
    EXPECT_TRUE(model.modified);
}

TEST_F(MenuTest, WatchingAndUnwatchingReachTheTwinToo) {
    const int d = place(design, {0, 0, 60, 50});
    const int o = twinOf(d);
    std::vector<std::pair<int, int>> added;
    std::vector<int> removed;
    context.watchAdd = [&](int i, int t) { added.emplace_back(i, t); };
    context.watchRemove = [&](int i) { removed.push_back(i); };
    select({d});
    design->OnCommand(command::kWatch);
    orv::win::processPostedMessages();
    EXPECT_TRUE(model.Record(d)->watched && model.Record(o)->watched);
    EXPECT_EQ(added, (std::vector<std::pair<int, int>>{{d, o}}));
    design->OnCommand(command::kUnwatch);
    orv::win::processPostedMessages();
    EXPECT_FALSE(model.Record(d)->watched || model.Record(o)->watched);
    EXPECT_EQ(removed, std::vector<int>{d});
    for (int i : {d, o}) {
        const auto heard = part(i)->heardOf(WM_ORV_WATCH);
        ASSERT_EQ(heard.size(), 2u) << i;
        EXPECT_EQ(heard[0].lParam, 1);
        EXPECT_EQ(heard[1].lParam, 0);
    }
}

TEST_F(MenuTest, EditingFromTheMenuAsksForTheSettings) {
    const int a = place(operate, {0, 0, 50, 50});
    const int b = place(operate, {60, 0, 110, 50});
    select({a, b});
    operate->OnCommand(command::kEdit);
    const auto heard = part(a)->heardOf(WM_ORV_EDIT_SETTINGS);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 0u);
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{a});
    // Outside the selection a component command does nothing.
    model.grabbedSelectionIndex = 5;
    model.modified = false;
    operate->OnCommand(command::kEdit);
    EXPECT_EQ(part(a)->heardOf(WM_ORV_EDIT_SETTINGS).size(), 1u);
    EXPECT_FALSE(model.modified);
}

TEST_F(MenuTest, APaletteEntryGoesToTheMenuPointOnTheGridAndAPageLinkOnlyOnTheDesignPage) {
    palette = {entry(1, "Сумма", "Логика", true, false)};
    operate->BuildPageMenu({23, 47});
    const int before = model.RecordCount();
    operate->OnCommand(command::kPaletteFirst);
    EXPECT_EQ(operate->pageMenuPoint, QPoint(20, 50));
    ASSERT_EQ(model.RecordCount(), before + 1);
    EXPECT_EQ(model.Record(before)->rect.left, 20);
    EXPECT_EQ(model.Record(before)->rect.top, 50);
    EXPECT_FALSE(context.placementPending);

    const auto link = addPart(classes, kPageLinkProgId);
    context.clsidOfProgId = [&](const std::string& progId) -> std::optional<orv::com::Guid> {
        if (progId == kPageLinkProgId) return link;
        return std::nullopt;
    };
    operate->OnCommand(command::kPageFirst + 0);  // not on an operator page
    EXPECT_EQ(model.RecordCount(), before + 1);
    design->BuildPageMenu({100, 100});
    design->OnCommand(command::kPageFirst + 0);
    ASSERT_EQ(model.RecordCount(), before + 2);
    EXPECT_EQ(model.Record(before + 1)->progId, kPageLinkProgId);
    EXPECT_EQ(model.Record(before + 1)->caption, "Первая");
    // Without the class nothing is placed.
    context.clsidOfProgId = [](const std::string&) -> std::optional<orv::com::Guid> { return std::nullopt; };
    design->OnCommand(command::kPageFirst + 0);
    EXPECT_EQ(model.RecordCount(), before + 2);
    // An index past the lists does nothing.
    design->OnCommand(command::kPaletteFirst + 5);
    design->OnCommand(command::kPageFirst + 7);
    EXPECT_EQ(model.RecordCount(), before + 2);
}

TEST_F(MenuTest, PasteGoesToTheRightClickPointOfThePageShownAndNeedsTheClipboardFile) {
    struct MainFrame : orv::win::Window {
        ~MainFrame() override { destroy(); }
        LRESULT defaultHandler(orv::win::UINT message, WPARAM w, LPARAM l) override {
            if (message == WM_ORV_PASTE) pastes.emplace_back(int(w), int(l));
            return 0;
        }
        std::vector<std::pair<int, int>> pastes;
    } main;
    main.create(0, {0, 0, 1, 1}, 0, "main");
    model.mainFrame = main.handle();
    bool clipboard = false;
    context.clipboardHasObjects = [&] { return clipboard; };
    EXPECT_TRUE(operate->BuildPageMenu({0, 0}).find(command::kPaste)->grayed);
    operate->OnCommand(command::kPaste);
    clipboard = true;
    EXPECT_FALSE(operate->BuildPageMenu({0, 0}).find(command::kPaste)->grayed);
    frame->SetKind(CChildFrame::kOperate);
    operate->OnRButtonDown(70, 80);
    operate->OnCommand(command::kPaste);
    frame->SetKind(CChildFrame::kDesign);
    design->OnRButtonDown(15, 25);
    design->OnCommand(command::kPaste);
    orv::win::processPostedMessages();
    EXPECT_EQ(main.pastes, (std::vector<std::pair<int, int>>{{70, 80}, {15, 25}}));
    model.mainFrame = 0;
}

}  // namespace
}  // namespace pagetest

namespace pagetest {
namespace {

// The popup of a menu shows each command with its id and the picture of its
// command, and each popup of its kind with its own.
TEST_F(MenuTest, ThePopupShowsTheCommandsWithTheirPictures) {
    const QString was = QIcon::themeName();
    QIcon::setThemeSearchPaths(QIcon::themeSearchPaths() << "/usr/share/icons");
    QIcon::setThemeName("breeze");
    if (!QIcon::hasThemeIcon("edit-delete")) GTEST_SKIP() << "no breeze icon theme";
    const int part = place(design, {0, 0, 62, 52});
    select({part});
    QMenu popup;
    FillMenu(popup, design->BuildComponentMenu());
    std::map<int, QString> pictures;
    for (QAction* a : popup.actions())
        if (!a->isSeparator()) pictures[a->data().toInt()] = a->icon().name();
    EXPECT_EQ(pictures[command::kEdit], "document-edit");
    EXPECT_EQ(pictures[command::kProperties], "document-properties");
    EXPECT_EQ(pictures[command::kWatch], "debug-run");
    EXPECT_EQ(pictures[command::kDelete], "edit-delete");
    EXPECT_EQ(pictures[command::kCopySelection], "edit-copy");
    // The page menu: the components and pages popups have theirs.
    model.ClearSelection();
    QMenu page;
    FillMenu(page, design->BuildPageMenu({10, 10}));
    QMenu* components = page.actions().front()->menu();
    ASSERT_NE(components, nullptr);
    EXPECT_EQ(page.actions().front()->icon().name(), "list-add");
    QIcon::setThemeName(was);
}

}  // namespace
}  // namespace pagetest
