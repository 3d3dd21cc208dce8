// The designer's ribbon as it is built: categories, panels, elements with
// their ids, captions, kinds and images; the application menu, the tab row
// and the quick-access bar.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include "host/ribbon/buildribbon.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/ribbonbar.h"

using namespace orv::ribbon;

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

struct Element {
    ElementKind kind;
    int id;
    const char* caption;
    int small = -1;
    int large = -1;
    const char* keyTip = "";
};

struct Panel {
    const char* caption;
    int icon;
    const char* keyTip;
    std::vector<Element> elements;
};

struct Category {
    const char* name;
    std::vector<Panel> panels;
};

constexpr auto B = ElementKind::Button;
constexpr auto C = ElementKind::CheckBox;
constexpr auto E = ElementKind::Edit;
constexpr auto S = ElementKind::Separator;

const std::vector<Category>& Expected() {
    static const std::vector<Category> categories = {
        {"&Главная панель",
         {{"Копирование\\вставка", 27, "",
           {{B, 57637, "&Вставить", 0, 0}, {B, 57634, "Копировать", 2, -1, "c"}, {B, 57642, "Выделить все", -1, -1, "a"}}},
          {"Работа с проектом Corvane", 7, "",
           {{B, 32772, "Интерфейс оператора", -1, 2},
            {S, -1, ""},
            {B, 32776, "Запустить проект", 6, -1},
            {C, 32837, "Cкомпилировать в *.EXE"},
            {C, 32855, "Автосохранение параметов"},
            {S, -1, ""},
            {C, 32851, "Как диалоговое окно"},
            {E, 32852, "CX"},
            {E, 32853, "CY "},
            {C, 32890, "Как FullWindow"}}},
          {"Выравнивание компонентов", 16, "",
           {{B, 32857, "По левому краю", 15},
            {B, 32860, "По центру вертикально", 19},
            {B, 32861, "По правому краю", 20},
            {S, -1, ""},
            {B, 32858, "По верхней кромке", 17},
            {B, 32859, "По центру горизонтально", 21},
            {B, 32862, "По нижней кромке", 22},
            {S, -1, ""},
            {B, 32863, "По ширине", 16},
            {B, 32864, "По высоте", 18},
            {S, -1, ""},
            {B, 32865, "Равнение по горизонтали", 23},
            {B, 32866, "Равнение по вертикали", 24}}},
          {"Масштабирование", 3, "w", {{B, 32847, "Автомасштаб", -1, 3}}}}},
        {"Рабочая среда",
         {{"Отображение", 7, "",
           {{C, 59393, "Строка состояния"},
            {C, 32778, "Перечень компонентов ВП"},
            {C, 32781, "Настраиваемые свойства"},
            {C, 32871, "Список добавленных компонентов"},
            {C, 32789, "Окно отладки"},
            {C, 32782, "Видимость полос прокрутки при запущенном проекте"}}},
          {"Режим работы", 7, "",
           {{C, 32785, "Полноэкранный режим программы"},
            {C, 32786, "Полноэкранный режим (постранично)"},
            {C, 32870, "Включить привязку  к сетке"}}},
          {"Протоколы обмена", 7, "", {{B, 32872, "Теги OPC", -1, 5}}}}},
        {"Конфигурирование",
         {{"Конфигурация", -1, "",
           {{B, 32849, "Сохранить текущую конфигурацию", 10, -1}, {C, 32850, "Проверка конфигурации"}}}}},
    };
    return categories;
}

class RibbonTest : public ::testing::Test {
protected:
    CommandTable commands;
    RibbonBar ribbon{commands, nullptr};
    void SetUp() override { BuildRibbon(ribbon); }
};

}  // namespace

TEST_F(RibbonTest, CategoriesPanelsAndElementsAreTheDesignersOwn) {
    const auto& expected = Expected();
    ASSERT_EQ(ribbon.categories().size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        RibbonCategory* category = ribbon.categories()[c];
        SCOPED_TRACE(expected[c].name);
        EXPECT_EQ(category->name(), U(expected[c].name));
        EXPECT_EQ(category->smallImages().resource(), 110);
        EXPECT_EQ(category->largeImages().resource(), 111);
        ASSERT_EQ(category->panels().size(), expected[c].panels.size());
        for (std::size_t p = 0; p < expected[c].panels.size(); ++p) {
            const Panel& want = expected[c].panels[p];
            RibbonPanel* panel = category->panels()[p];
            SCOPED_TRACE(want.caption);
            EXPECT_EQ(panel->caption(), U(want.caption));
            EXPECT_EQ(panel->icon(), want.icon);
            EXPECT_EQ(panel->keyTip(), U(want.keyTip));
            ASSERT_EQ(panel->elements().size(), want.elements.size());
            for (std::size_t e = 0; e < want.elements.size(); ++e) {
                const Element& w = want.elements[e];
                const RibbonElement& got = panel->elements()[e];
                SCOPED_TRACE(w.id);
                EXPECT_EQ(got.kind, w.kind);
                if (w.kind == S) continue;
                EXPECT_EQ(got.id, w.id);
                EXPECT_EQ(got.caption, U(w.caption));
                if (w.kind == B) {
                    EXPECT_EQ(got.smallImage, w.small);
                    EXPECT_EQ(got.largeImage, w.large);
                    EXPECT_EQ(got.keyTip, U(w.keyTip));
                }
                // Every element shows the action of its command id.
                ASSERT_NE(commands.action(w.id), nullptr);
                EXPECT_EQ(commands.action(w.id)->data().toInt(), w.id);
            }
        }
    }
}

TEST_F(RibbonTest, EditBoxesStartWithTheirTexts) {
    ASSERT_NE(ribbon.edit(cmd::kCx), nullptr);
    ASSERT_NE(ribbon.edit(cmd::kCy), nullptr);
    EXPECT_EQ(ribbon.edit(cmd::kCx)->text(), "498");
    EXPECT_EQ(ribbon.edit(cmd::kCy)->text(), "200");
    EXPECT_EQ(ribbon.findElement(cmd::kCx)->width, 50);
    EXPECT_EQ(ribbon.findElement(cmd::kCy)->width, 50);
    EXPECT_EQ(ribbon.edit(cmd::kRunStop), nullptr);
}

TEST_F(RibbonTest, ApplicationButtonOpensTheMainCategoryTheRecentFilesAndTheExit) {
    EXPECT_EQ(ribbon.applicationImage(), 112);
    EXPECT_EQ(ribbon.applicationText(), "\nf");
    EXPECT_EQ(ribbon.applicationButton()->toolTip(), U("Файл"));
    EXPECT_EQ(ribbon.applicationButton()->size(), QSize(45, 45));

    RibbonMainCategory* main = ribbon.mainCategory();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->name(), U("Файл"));
    EXPECT_EQ(main->smallImages().resource(), 115);
    EXPECT_EQ(main->largeImages().resource(), 114);
    const std::vector<Element> items = {{B, 57600, "&Новая страница", 0, 0}, {B, 57601, "&Открыть...", 1, 1},
                                        {B, 324, "Объединить проекты", 13, 13},  {B, 32811, "&Сохранить", 2, 2},
                                        {B, 32854, "Сохранить &Как...", 3, 3},   {B, 32814, "Закрыть все окна", 4, 4},
                                        {S, -1, ""},                              {B, 32856, "&Выход", 9, 9}};
    ASSERT_EQ(main->elements().size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(main->elements()[i].kind, items[i].kind);
        if (items[i].kind == S) continue;
        EXPECT_EQ(main->elements()[i].id, items[i].id);
        EXPECT_EQ(main->elements()[i].caption, U(items[i].caption));
        EXPECT_EQ(main->elements()[i].smallImage, items[i].small);
    }
    EXPECT_EQ(main->recentLabel(), U("Недавно открытые документы"));
    EXPECT_EQ(main->recentWidth(), 300);
    EXPECT_EQ(main->bottomButton().id, 57665);
    EXPECT_EQ(main->bottomButton().caption, U("В&ыйти из программы"));
    EXPECT_EQ(main->bottomButton().smallImage, 15);

    // The menu shows them in order, the recent files after the exit, the bottom button last.
    ribbon.SetRecentFiles({"/p/one.cvp", "/p/two.cvp"});
    std::vector<int> ids;
    for (QAction* a : ribbon.applicationMenu()->actions())
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    // The print submenu (its own entry, id 0) comes before the first separator.
    EXPECT_EQ(ids, (std::vector<int>{57600, 57601, 324, 32811, 32854, 32814, 0, 32856, 57616, 57617, 57665}));
    ASSERT_NE(ribbon.printMenu(), nullptr);
    std::vector<int> printIds;
    for (QAction* a : ribbon.printMenu()->actions()) {
        printIds.push_back(a->data().toInt());
        EXPECT_FALSE(a->icon().isNull()) << a->data().toInt();
    }
    EXPECT_EQ(printIds, (std::vector<int>{57607, 57608, 57609}));
    EXPECT_TRUE(commands.action(57617)->text().contains("two.cvp"));
}

TEST_F(RibbonTest, TabRowQuickAccessAndMinimise) {
    EXPECT_EQ(ribbon.quickAccessCommands(), (std::vector<int>{57600, 57601, 32811}));
    ASSERT_EQ(ribbon.tabRowElements().size(), 2u);
    const TabRowElement& looks = ribbon.tabRowElements()[0];
    EXPECT_EQ(looks.id, -1);
    EXPECT_EQ(looks.text, U("Стили Corvane 3.2"));
    EXPECT_EQ(looks.toolTip, U("Изменить стиль"));
    EXPECT_EQ(looks.description, U("Выберите одну из тем оформления программы"));
    EXPECT_TRUE(looks.rightAligned);
    ASSERT_NE(looks.button->menu(), nullptr);
    std::vector<int> lookIds;
    for (QAction* a : looks.button->menu()->actions()) lookIds.push_back(a->data().toInt());
    EXPECT_EQ(lookIds, (std::vector<int>{210, 211, 212, 215, 216, 217, 218}));
    EXPECT_EQ(commands.action(216)->text(), U("Office 2007 (&Темные тона)"));
    const TabRowElement& help = ribbon.tabRowElements()[1];
    EXPECT_EQ(help.id, 57664);

    ribbon.show();
    ribbon.SetMinimized(true);
    EXPECT_TRUE(ribbon.isMinimized());
    EXPECT_FALSE(ribbon.categories()[0]->isVisible());
    ribbon.minimizeButton()->click();
    EXPECT_FALSE(ribbon.isMinimized());
    EXPECT_TRUE(ribbon.categories()[0]->isVisible());
}

TEST_F(RibbonTest, ElementsFollowTheirCommandsState) {
    bool on = false;
    int runs = 0;
    commands.SetHandler(cmd::kAsDialog, [&] { on = !on; });
    commands.SetUpdate(cmd::kAsDialog, [&] { return CommandState{true, on}; }, true);
    commands.SetHandler(cmd::kCx, [] {});
    commands.SetUpdate(cmd::kCx, [&] { return CommandState{on, false}; });
    commands.SetHandler(cmd::kRunStop, [&] { ++runs; });
    commands.SetUpdate(cmd::kRunStop, [] { return CommandState{false, false}; });
    commands.UpdateAll();
    EXPECT_FALSE(ribbon.edit(cmd::kCx)->isEnabled());
    auto* box = static_cast<QAbstractButton*>(ribbon.findElement(cmd::kAsDialog)->widget);
    box->click();
    EXPECT_TRUE(on);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(ribbon.edit(cmd::kCx)->isEnabled());
    // A disabled command does not run from its button or its action.
    commands.action(cmd::kRunStop)->trigger();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(commands.Execute(cmd::kRunStop));
    EXPECT_TRUE(commands.Invoke(cmd::kRunStop));
    EXPECT_EQ(runs, 1);
}

// Every caption of every category shows whole at the frame's default width
// and wider: an element is at least as large as it asks to be, and every
// panel lies inside the category.
TEST_F(RibbonTest, EveryCaptionFitsAtTheFramesWidths) {
    for (int width : {1180, 1280, 1600, 1920}) {
        ribbon.resize(width, ribbon.sizeHint().height());
        ribbon.show();
        for (int c = 0; c < int(ribbon.categories().size()); ++c) {
            ribbon.SetActiveCategory(c);
            QApplication::processEvents();
            RibbonCategory* category = ribbon.categories()[std::size_t(c)];
            SCOPED_TRACE(std::to_string(width) + " " + category->name().toStdString());
            for (RibbonPanel* panel : category->panels()) {
                SCOPED_TRACE(panel->caption().toStdString());
                EXPECT_TRUE(category->rect().contains(panel->geometry())) << panel->geometry().right();
                for (QWidget* w : panel->findChildren<QWidget*>()) {
                    if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w))) continue;
                    SCOPED_TRACE(w->objectName().toStdString());
                    EXPECT_GE(w->width(), w->sizeHint().width());
                    EXPECT_GE(w->height(), w->sizeHint().height());
                    EXPECT_TRUE(panel->rect().contains(QRect(w->mapTo(panel, QPoint(0, 0)), w->size())));
                }
            }
        }
    }
}

// Narrower, panels from the right take their smaller forms: large buttons
// as small ones first, then buttons as icons; wide enough, all show in full.
TEST_F(RibbonTest, PanelsTakeSmallerFormsFromTheRightAsTheWidthShrinks) {
    RibbonCategory* home = ribbon.categories()[0];
    ribbon.show();
    const int full = home->sizeHint().width();
    const auto& panels = home->panels();
    std::vector<PanelForm> previous(panels.size(), PanelForm::Full);
    for (int width = full + 40; width >= 600; width -= 40) {
        ribbon.resize(width, ribbon.sizeHint().height());
        QApplication::processEvents();
        SCOPED_TRACE(width);
        std::vector<PanelForm> forms;
        for (RibbonPanel* p : panels) forms.push_back(p->form());
        if (home->width() >= full) EXPECT_EQ(forms, std::vector<PanelForm>(forms.size(), PanelForm::Full));
        for (std::size_t i = 0; i < forms.size(); ++i) {
            // A panel only gets smaller as the row does.
            EXPECT_GE(int(forms[i]), int(previous[i]));
            // A panel takes a form only once the panels to its right have taken it (or gain nothing by it).
            for (std::size_t j = i + 1; j < forms.size(); ++j)
                if (int(forms[j]) < int(forms[i]))
                    EXPECT_GE(panels[j]->WidthIn(forms[i]), panels[j]->WidthIn(forms[j])) << i << " " << j;
        }
        previous = forms;
    }
    EXPECT_EQ(home->panel(QString::fromUtf8("Выравнивание компонентов"))->form(), PanelForm::IconsOnly);
}
