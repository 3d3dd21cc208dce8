// The scenario editor's page over the grid control: menus of neighbours,
// members and values, deletion, in-place editing, colours and files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTableWidget>

#include <filesystem>
#include <fstream>

#include "components/scripting/common/scenario/editor.h"
#include "components/scripting/tests/scriptingtest.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/com/class_registry.h"
#include "scenario_testing.h"

namespace fs = std::filesystem;
using namespace orv::scripting;
using scenariotest::Scenario;
using scenariotest::Target;
using scriptingtest::ClassNamed;

namespace {

// Both classes are registered in SetUp, but only this one also stands in the library file written
// there. The pair lets the menu test tell a listed neighbour from one that is merely registered.
const orv::com::Guid kTargetClass = *orv::com::Guid::parse("{7E1A0C11-2222-4A4A-9B9B-000000000001}");
const orv::com::Guid kUnlistedClass = *orv::com::Guid::parse("{7E1A0C11-2222-4A4A-9B9B-000000000002}");

// A component with 120 members.
class Many : public COleControl {
public:
    // The table is built once, on the first call, from three function-local statics. Their order
    // matters: each entry keeps a pointer into a string of "names", so that vector must be
    // complete before the entries are made and must not change afterwards. The ids run from 1, so
    // "M0" has id 1 and "M119" has id 120.
    const orv::com::DispatchTable* dispatchTable() const override {
        static const auto names = [] {
            std::vector<std::string> n;
            for (int i = 0; i < 120; ++i) n.push_back("M" + std::to_string(i));
            return n;
        }();
        static const auto entries = [] {
            std::vector<orv::com::DispatchEntry> e;
            for (int i = 0; i < 120; ++i) {
                orv::com::DispatchEntry x{};
                x.id = i + 1;
                x.name = names[static_cast<std::size_t>(i)].c_str();
                // All members share one handler that succeeds and leaves the result untouched,
                // because the tests list and choose these names but do not rely on calling them.
                // The plus sign turns the lambda into the plain function pointer the entry holds,
                // which works only while it captures nothing.
                x.call = +[](orv::com::Dispatch*, std::span<const orv::com::Variant>, orv::com::Variant*, unsigned*) {
                    return orv::com::S_OK;
                };
                e.push_back(x);
            }
            return e;
        }();
        static const orv::com::DispatchTable table(&COleControl::staticDispatchMap, entries.data(), entries.size());
        return &table;
    }
};

// The editor's owner, reduced to public data. The steps are handed out by reference, so what the
// editor stores is seen in "steps" directly, and "modified" counts how often a change was
// reported.
class Owner : public ScenarioOwner {
public:
    std::vector<ChosenObjectS> steps;
    std::vector<naibInfoS> neighbours;
    orv::com::Ref<Scenario> self = orv::com::makeRef<Scenario>();
    std::string scada;
    std::int32_t widths[5] = {};
    int modified = 0;
    std::vector<ChosenObjectS>& ownerSteps() override { return steps; }
    const std::vector<naibInfoS>& ownerNeighbours() const override { return neighbours; }
    orv::com::Dispatch* ownerDispatch() override { return self.get(); }
    std::string ownerCaption() const override { return "Сценарий 1"; }
    std::string ownerScadaFolder() const override { return scada; }
    std::int32_t* columnWidths() override { return widths; }
    QWidget* ownerWidget() const override { return nullptr; }
    void ownerModified() override { ++modified; }
};

class ScenarioEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libGridCtrl.so"); }
    // The registration error has to outlive the single fixture objects, since the suite is set up
    // once and each test gets a new fixture. SetUp then fails every test with this text if it is
    // not empty.
    static std::string& registration() {
        static std::string e;
        return e;
    }
    void SetUp() override {
        ASSERT_TRUE(registration().empty()) << registration();
        orv::com::ClassRegistry registry;
        registry.registerClass(ClassNamed(kTargetClass, "TEST.Target.1"));
        registry.registerClass(ClassNamed(kUnlistedClass, "TEST.Unlisted.1"));
        // The process id keeps test processes that run side by side out of each other's folder.
        // TearDown removes the whole folder, so files a test writes into it need no cleanup of
        // their own.
        dir = fs::temp_directory_path() / ("scenario-editor-" + std::to_string(getpid()));
        fs::create_directories(dir);
        owner.scada = dir.string() + "/";
        // Group 1, "Логика", has one entry under it, the target's class. Group 2, "Пусто", has
        // none, so the menu must leave it out. The temporary stream closes at the end of the
        // statement, so the file is complete for later readers.
        std::ofstream(dir / kLibInfoFile) << "<begin><1><Логика><ROOT><end><begin><1><Цель><TEST.Target.1><end>"
                                             "<begin><2><Пусто><ROOT><end>";
        ASSERT_TRUE(owner.self->CreateControlWindow(0, {0, 0, 10, 10}, 1));
        owner.self->SetClassId(kScenarioClassId);
        for (COleControl* c : {static_cast<COleControl*>(target.get()), static_cast<COleControl*>(unlisted.get()),
                               static_cast<COleControl*>(many.get())})
            ASSERT_TRUE(c->CreateControlWindow(0, {0, 0, 10, 10}, 1));
        target->SetClassId(kTargetClass);
        unlisted->SetClassId(kUnlistedClass);
        // The handles are read here, after the windows have been created above. Tests pick
        // neighbours by position: 0 is the scenario itself, 1 the listed target, 2 the unlisted
        // one, 3 the component with 120 members.
        owner.neighbours = {{owner.self->handle(), "Сценарий 1", "This", owner.self.get()},
                            {target->handle(), "Цель", "tsel", target.get()},
                            {unlisted->handle(), "Чужой", "chuzhoi", unlisted.get()},
                            {many->handle(), "Много", "mnogo", many.get()}};
    }
    void TearDown() override {
        owner.self->Close();
        target->Close();
        unlisted->Close();
        many->Close();
        fs::remove_all(dir);
    }
    // Builds a step that is already resolved: handle, names and dispatch come from the neighbour,
    // and the target counts as chosen. A test that needs a missing target clears the handle and
    // the dispatch afterwards.
    ChosenObjectS step(const naibInfoS& n, std::string function, std::string kind, std::string types, std::string args) {
        ChosenObjectS s;
        s.hwnd = n.hwnd;
        s.objectName = n.name;
        s.scriptName = n.scriptName;
        s.dispatch = n.dispatch;
        s.function = std::move(function);
        s.kind = std::move(kind);
        s.argTypes = std::move(types);
        s.args = std::move(args);
        s.targetChosen = true;
        return s;
    }
    // A cell without an item reads as empty text, the same as an item with no text.
    static std::string cell(ScenarioPage& p, int r, int c) {
        auto* item = p.table()->item(r, c);
        return item ? item->text().toStdString() : std::string();
    }
    // The mask drops the alpha byte that Qt puts into the top of the value, so the result compares
    // with plain RRGGBB constants. A cell without an item counts as white.
    static std::uint32_t colour(ScenarioPage& p, int r, int c) {
        auto* item = p.table()->item(r, c);
        return item ? item->background().color().rgb() & 0xFFFFFF : 0xFFFFFF;
    }
    // Answers the next menu with the action of that text; what the menu offered.
    static std::shared_ptr<QStringList> answerMenu(const QString& choice) {
        auto offered = std::make_shared<QStringList>();
        orv::testing::WhenModalShows<QMenu>([offered, choice](QMenu& m) {
            std::vector<QMenu*> menus{&m};
            // The loop goes by index because the vector grows while it is walked. Submenus are
            // queued behind the current menu, so the offered texts come level by level: the top
            // menu's entries first, then those of its submenus.
            for (std::size_t i = 0; i < menus.size(); ++i)
                for (QAction* a : menus[i]->actions()) {
                    if (a->menu()) menus.push_back(a->menu());
                    if (!a->isSeparator()) *offered << a->text();
                }
            for (QMenu* menu : menus)
                if (orv::testing::ChooseAction(*menu, choice)) break;
            // The menu is closed even when no action has the wanted text, so a wrong choice shows
            // up in the expectations that follow.
            m.close();
        });
        return offered;
    }

    fs::path dir;
    Owner owner;
    // Parent of the pages the tests build as locals. Those pages are destroyed at the end of the
    // test body, while the owner and this widget still exist.
    QWidget parent;
    orv::com::Ref<Target> target = orv::com::makeRef<Target>();
    orv::com::Ref<Target> unlisted = orv::com::makeRef<Target>();
    orv::com::Ref<Many> many = orv::com::makeRef<Many>();
};

}  // namespace

// Runs the dialog twice over the same owner, first cancelled and then accepted. The second round
// finds two steps again only if the cancelled one left them alone, and the single report in
// "modified" must come from the accepted round.
TEST_F(ScenarioEditor, CancelKeepsTheStepsAndOkDropsDeletedOnes) {
    owner.steps = {step(owner.neighbours[1], "Ping", "method", "void", ""),
                   step(owner.neighbours[1], "Take", "method", "long, LPCOLESTR", "1, a")};
    const std::string before = ScriptTextOf(owner.steps);
    const fs::path file = dir / "three.scn";
    std::ofstream(file) << "Цель\tmethod\tPing\tvoid\t\nЦель\tmethod\tPing\tvoid\t\nЦель\tmethod\tPing\tvoid\t\n";
    for (bool ok : {false, true}) {
        orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
            // The dialog carries its page as an untyped pointer in a property. The cast is
            // unchecked, so the property must hold exactly a ScenarioPage pointer.
            auto* page = static_cast<ScenarioPage*>(d.property("scenarioPage").value<void*>());
            page->SetCurrentCell(1, 1);
            page->OnMenuCommand(1);  // "Удалить"
            // Row 0 is the heading and the last row is for a new step, so two steps make four rows
            // and deleting one leaves three.
            EXPECT_EQ(page->table()->rowCount(), 3);  // the row went at once
            EXPECT_EQ(cell(*page, 1, 2), "Take");
            if (ok) {
                page->SaveScenario((dir / "saved.scn").string());
                d.accept();
            } else {
                // Loading three other steps before cancelling makes the round stricter: the dialog
                // must discard a replaced list as well as a deletion.
                page->LoadScenario(file.string());
                d.reject();
            }
        });
        EXPECT_EQ(OpenScenarioEditor(owner), ok);
    }
    EXPECT_EQ(owner.modified, 1);
    ASSERT_EQ(owner.steps.size(), 1u);
    EXPECT_EQ(owner.steps[0].function, "Take");
    EXPECT_EQ(ReadScenarioFile(dir / "saved.scn", "", {}).size(), 1u);
    EXPECT_NE(before, ScriptTextOf(owner.steps));
}

// Follows one step from choosing its target to choosing its value. With one step in the list, row
// 1 is that step and row 2 the row for a new one.
TEST_F(ScenarioEditor, MenusOfNeighboursMembersAndValues) {
    owner.steps = {step(owner.neighbours[0], "", "", "", "")};
    ScenarioPage page(owner, &parent);
    // "Компоненты": only neighbours of listed classes, in groups that have any.
    page.SetCurrentCell(2, 1);
    auto offered = answerMenu("Цель");
    page.OnGridMouseUp(2, 0, 0);
    // The top menu's two entries come first, then the group, then the component inside it. "Пусто"
    // is missing for want of entries and "Чужой" because its class is not in the library file.
    EXPECT_EQ(*offered, (QStringList{"Компоненты", "Удалить", "Логика", "Цель"}));
    ASSERT_EQ(page.steps().size(), 2u);  // the new-step row took the target
    EXPECT_EQ(page.steps()[1].objectName, "Цель");

    // The component's own "Wait" puts its description into the parameters.
    page.SetCurrentCell(1, 2);
    offered = answerMenu("Wait");
    page.OnGridMouseUp(2, 0, 0);
    EXPECT_EQ(offered->front(), "Wait");
    EXPECT_EQ(cell(page, 1, 2), "Wait");
    EXPECT_EQ(cell(page, 1, 3), "Задержка");
    EXPECT_EQ(cell(page, 1, 4), "long");

    // A property with values offers them and is not edited in place.
    page.SetCurrentCell(2, 2);
    answerMenu("Level");
    page.OnGridMouseUp(2, 0, 0);
    // Choosing a member sets the step's kind too: "Level" is a property in the target's dispatch
    // map.
    EXPECT_EQ(page.steps()[1].kind, "property");
    // The table's signals are raised directly, which stands for a press and a double click on the
    // parameter cell without real mouse events.
    page.table()->cellPressed(2, 3);
    page.table()->cellDoubleClicked(2, 3);
    EXPECT_TRUE(page.IsEditing());  // "Level" has no values: edited in place
    page.TakeBackCells();
    EXPECT_FALSE(page.IsEditing());

    // One with values offers them on a right click in "Параметры" and is not edited in place.
    page.SetCurrentCell(2, 2);
    answerMenu("Mode");
    page.OnGridMouseUp(2, 0, 0);
    page.SetCurrentCell(2, 3);
    offered = answerMenu("B");
    page.OnGridMouseUp(2, 0, 0);
    EXPECT_EQ(*offered, (QStringList{"A", "B"}));
    // The choices come from the "A;B;" in the dispatch map's text for "Mode"; the chosen one is
    // put into the cell in quotes.
    EXPECT_EQ(cell(page, 2, 3), "\"B\"");
    page.table()->cellPressed(2, 3);
    page.table()->cellDoubleClicked(2, 3);
    EXPECT_FALSE(page.IsEditing());
}

TEST_F(ScenarioEditor, AHundredMembersAtMost) {
    owner.steps = {step(owner.neighbours[3], "", "", "", "")};
    ScenarioPage page(owner, &parent);
    page.SetCurrentCell(1, 2);
    auto offered = answerMenu("M0");
    page.OnGridMouseUp(2, 0, 0);
    EXPECT_EQ(offered->size(), 101);  // 100 members and "Удалить"
    EXPECT_EQ(page.steps()[0].function, "M0");
}

TEST_F(ScenarioEditor, TextParametersAreQuotedWhenTakenBack) {
    owner.steps = {step(owner.neighbours[1], "Caption", "property", "LPCOLESTR", ""),
                   step(owner.neighbours[1], "Take", "method", "long, LPCOLESTR", "")};
    ScenarioPage page(owner, &parent);
    // The text goes into the table only, and TakeBackCells carries it into the steps. A lone text
    // parameter gains quotes there, so abc becomes "abc", while a list such as 5, abc stays as
    // typed.
    page.table()->item(1, 3)->setText("abc");
    page.table()->item(2, 3)->setText("5, abc");
    page.TakeBackCells();
    EXPECT_EQ(page.steps()[0].args, "\"abc\"");
    EXPECT_EQ(page.steps()[1].args, "5, abc");
    EXPECT_EQ(cell(page, 1, 3), "\"abc\"");
}

// Each step breaks one thing: the first has no target, the second names fewer types than "Take"
// has, and the third names a member the target lacks. The painted column differs accordingly:
// object, types, function.
TEST_F(ScenarioEditor, MissingTargetsAndChangedTypesArePainted) {
    ChosenObjectS gone = step(owner.neighbours[1], "Ping", "method", "void", "");
    gone.hwnd = 0;
    gone.dispatch = nullptr;
    gone.objectName = "Нет такого";
    owner.steps = {gone, step(owner.neighbours[1], "Take", "method", "long", "1"),
                   step(owner.neighbours[1], "Nothing", "method", "void", "")};
    ScenarioPage page(owner, &parent);
    parent.resize(800, 400);
    page.widget()->resize(800, 400);
    parent.show();
    QApplication::processEvents();
    EXPECT_EQ(colour(page, 1, 1), kErrorCell);
    EXPECT_EQ(colour(page, 2, 4), kChangedTypesCell);
    EXPECT_EQ(colour(page, 3, 2), kErrorCell);
    EXPECT_EQ(colour(page, 2, 1), kShadedRow);

    // A loaded file replaces the table, scrolls to its end and paints its missing targets.
    std::string text;
    // The last of the 60 lines names a missing target. Index 59 lands in table row 60 because of
    // the heading, and with the row for a new step the table has 62 rows.
    for (int i = 0; i < 60; ++i) text += (i == 59 ? "Нет\t" : "Цель\t") + std::string("method\tPing\tvoid\t\n");
    std::ofstream(dir / "long.scn") << text;
    page.LoadScenario((dir / "long.scn").string());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(page.table()->rowCount(), 62);
    EXPECT_GT(page.TopRow(), 1);
    EXPECT_EQ(colour(page, 60, 1), kErrorCell);
    EXPECT_NE(colour(page, 59, 1), kErrorCell);
}
