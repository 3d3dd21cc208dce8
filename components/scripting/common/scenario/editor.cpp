/*
 * Lets the user edit a scenario in a five-column grid, working on a copy of the owner's steps. The
 * steps vector is the model: FillGrid writes it into the grid and gives each live step its row,
 * CheckSteps then colours the cells, and TakeBackCells brings typed parameters back. Grid events
 * enter through Impl::invoke; selectByRow turns the grid's cell into the current step, a menu is
 * shown, and OnMenuCommand changes the steps and redraws. OpenScenarioEditor runs the dialog and
 * hands the steps to the owner only after OK.
 */
#include "components/scripting/common/scenario/editor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "framework/msflexgrid.h"
#include "platform/com/class_registry.h"
#include "platform/com/persist.h"
#include "platform/win/window.h"

namespace orv::scripting {

namespace {

constexpr int kGridId = 1;
constexpr com::DispId kGridDblClick = -601;
constexpr com::DispId kGridMouseUp = -607;
// The menu ids share one number space: 200 to 299 are members, 300 deletes the member, values
// start at 301 and neighbours at 1000. OnMenuCommand tells commands apart by these ranges alone.
constexpr int kDeleteObject = 1, kFirstNeighbour = 1000, kFirstMember = 200, kDeleteMember = 300, kFirstValue = 301;
// Keeps the last member's id at 299, just below kDeleteMember.
constexpr int kMaxMenuMembers = 100;
constexpr int kMaxRows = 499;
const char* const kHeaders[5] = {"№", "Объект", "Функция", "Параметры", "Доп. информация"};
const char* const kFilter = "Файл сценария (*.scn);;Все файлы (*)";

// The number is 0xRRGGBB: 0x102030 gives red 0x10, green 0x20, blue 0x30.
QColor colour(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

bool isText(const std::string& types) { return types == "LPCOLESTR" || types == "VT_LPSTR" || types == "VT_LPWSTR"; }

// Shows the menu modally and answers the id of the command chosen (0 for none).
int choose(QMenu& menu, QPoint at) {
    int chosen = 0;
    std::vector<QMenu*> menus{&menu};
    // Submenus are appended while the list is walked, so it is walked by index; an iterator would
    // not survive the push_back.
    for (std::size_t i = 0; i < menus.size(); ++i)
        for (QAction* a : menus[i]->actions()) {
            if (a->menu()) menus.push_back(a->menu());
            else if (a->data().isValid())
                QObject::connect(a, &QAction::triggered, &menu, [&chosen, a] { chosen = a->data().toInt(); });
        }
    // exec returns only when the menu has closed, so the lambdas' reference to chosen stays valid
    // for as long as they can run.
    menu.exec(at);
    return chosen;
}

void addCommand(QMenu& menu, const std::string& text, int id) {
    menu.addAction(QString::fromStdString(text))->setData(id);
}

}  // namespace

// The page's state and, at the same time, the object that receives the grid's events.
struct ScenarioPage::Impl : com::Dispatch {
    ScenarioPage& page;
    ScenarioOwner& owner;
    // Deleted steps stay in the list with their flag set, because target() matches a step with the
    // owner's by its index.
    std::vector<ChosenObjectS> steps;
    int current = 0;  // the current step's index
    int row = 0, col = 0;
    // Filled for the last function menu; OnMenuCommand turns the chosen id back into an index of
    // this list.
    std::vector<functionInfoS> catalogue;
    std::vector<RootInfoS> groups;
    std::vector<RootInfoS> pairs;  // (neighbour name, group)
    std::string chosenName;        // the neighbour of the last object menu
    // The entries of the last value menu, indexed in the same way.
    std::vector<std::string> values;
    QWidget* widget = nullptr;
    win::Window host;
    CMSFlexGrid grid;

    Impl(ScenarioPage& p, ScenarioOwner& o) : page(p), owner(o) {}
    ~Impl() override {
        if (auto* g = grid.Control()) g->unadvise();
    }

    // The grid's events.
    com::HRESULT invoke(com::DispId id, std::uint16_t, std::span<const com::Variant> args, com::Variant*,
                        unsigned*) override {
        // Of the five arguments the second is the button, the fourth and fifth the position. One
        // that does not convert becomes 0, and button 0 opens no menu.
        if (id == kGridMouseUp && args.size() == 5)
            page.OnGridMouseUp(args[1].to<std::int32_t>().value_or(0), args[3].to<std::int32_t>().value_or(0),
                               args[4].to<std::int32_t>().value_or(0));
        else if (id == kGridDblClick)
            page.OnGridDblClick();
        return com::S_OK;
    }

    QTableWidget* table() const {
        auto* g = grid.Control();
        if (!g || !g->widget()) return nullptr;
        // The control's widget may be the table itself or only contain it. Null as long as there
        // is no grid, which the callers test for.
        if (auto* t = qobject_cast<QTableWidget*>(g->widget())) return t;
        return g->widget()->findChild<QTableWidget*>();
    }
    void paint(int r, int c, std::uint32_t rgb) {
        auto* t = table();
        if (!t || r >= t->rowCount() || c >= t->columnCount()) return;
        // A table cell has no item until one is set; the table owns the new one.
        if (!t->item(r, c)) t->setItem(r, c, new QTableWidgetItem);
        t->item(r, c)->setBackground(colour(rgb));
    }
    // The step shown in the row, or -1 (the new-step row).
    int stepOfRow(int r) const {
        // Row 0 is the header and also the row of a step not shown, so r > 0 keeps the header from
        // matching such a step.
        for (std::size_t i = 0; i < steps.size(); ++i)
            if (steps[i].row == r && r > 0 && !steps[i].deleted) return static_cast<int>(i);
        return -1;
    }
    void selectByRow() {
        row = grid.GetProperty(GRID_Row);
        col = grid.GetProperty(GRID_Col);
        // On the header or the new-step row current keeps its old value. Code that changes a step
        // must therefore ask onStepRow first.
        if (int i = stepOfRow(row); i >= 0) current = i;
    }
    bool onStepRow() const { return stepOfRow(row) >= 0; }
    // The live target of a step: its own when chosen, else the component's step at that place.
    std::pair<win::HWND, com::Dispatch*> target(std::size_t i) const {
        const ChosenObjectS* s = &steps[i];
        if (!s->targetChosen) {
            const auto& own = owner.ownerSteps();
            // The page can hold more steps than the owner, so the place may not exist there.
            if (i >= own.size()) return {0, nullptr};
            s = &own[i];
        }
        // The component may have closed since the step was resolved; its dispatch is given out
        // only while its window exists.
        if (!s->hwnd || !s->dispatch || !win::IsWindow(s->hwnd)) return {0, nullptr};
        return {s->hwnd, s->dispatch};
    }
    QPoint at(int x, int y) const {
        // Grid position to screen position, 10 pixels lower so that the menu opens just below the
        // pointer.
        QPoint p(x, y + 10);
        if (auto* t = table()) p = t->mapToGlobal(p);
        return p;
    }
    void buildNeighbourGroups() { GroupNeighbours(owner.ownerScadaFolder(), owner.ownerNeighbours(), groups, pairs); }
};

ScenarioPage::ScenarioPage(ScenarioOwner& owner, QWidget* parent) : d(std::make_unique<Impl>(*this, owner)) {
    // A copy, so that Cancel leaves the owner's steps alone.
    d->steps = owner.ownerSteps();
    d->widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(d->widget);
    // The grid lives on a window of its own, whose widget sits in the page.
    auto* holder = new QWidget;
    d->host.create(0, {0, 0, 720, 330}, 0);
    d->host.attachWidget(holder);
    d->host.showWindow(true);
    holder->setParent(d->widget);
    holder->setMinimumSize(720, 330);
    holder->show();
    layout->addWidget(holder, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton("Добавить строку", d->widget);
    auto* save = new QPushButton("Сохранить в файл...", d->widget);
    auto* load = new QPushButton("Загрузить из файла...", d->widget);
    buttons->addWidget(add);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(load);
    layout->addLayout(buttons);
    QObject::connect(add, &QPushButton::clicked, d->widget, [this] { OnAddRow(); });
    QObject::connect(save, &QPushButton::clicked, d->widget, [this] { OnSaveScenario(); });
    QObject::connect(load, &QPushButton::clicked, d->widget, [this] { OnLoadScenario(); });

    d->buildNeighbourGroups();
    // If the grid cannot be created, the page still shows its buttons; the methods that need the
    // grid return early on a null control or table.
    if (d->grid.Create("", true, {0, 0, 720, 330}, d->host.handle(), kGridId)) {
        d->grid.Control()->SetClientSite(d.get(), kGridId);
        if (auto* g = d->grid.Control()->widget()) {
            g->setParent(holder);
            auto* hl = new QVBoxLayout(holder);
            hl->setContentsMargins(0, 0, 0, 0);
            hl->addWidget(g);
            g->show();
        }
        FillGrid();
        CheckSteps();
    }
}

ScenarioPage::~ScenarioPage() {
    // Cuts the grid's events off while the page and all of Impl still exist, since invoke calls
    // back into the page.
    if (auto* g = d->grid.Control()) g->unadvise();
}

QWidget* ScenarioPage::widget() const { return d->widget; }
std::vector<ChosenObjectS>& ScenarioPage::steps() { return d->steps; }
const std::vector<RootInfoS>& ScenarioPage::groups() const { return d->groups; }
QTableWidget* ScenarioPage::table() const { return d->table(); }
int ScenarioPage::TopRow() const { return d->grid.GetProperty(8); }
bool ScenarioPage::IsEditing() const { return d->grid.IsEditing(); }

// Selects a cell from code as a click would; without selectByRow the current step would stay the
// old one.
void ScenarioPage::SetCurrentCell(int row, int column) {
    d->grid.SetProperty(GRID_Row, row);
    d->grid.SetProperty(GRID_Col, column);
    d->selectByRow();
}

void ScenarioPage::FillGrid() {
    if (!d->grid.Control()) return;
    const int shown = static_cast<int>(std::count_if(d->steps.begin(), d->steps.end(),
                                                     [](const ChosenObjectS& s) { return !s.deleted; }));
    d->grid.SetProperty(GRID_Cols, 5);
    // One row for the header and one empty row for a new step: three live steps give five rows, 0
    // to 4.
    d->grid.SetProperty(GRID_Rows, shown + 2);
    std::int32_t* widths = d->owner.columnWidths();
    // All zero means that no widths are stored yet. The defaults, 333 for the first column and
    // 2000 for the second, go straight into the owner's array.
    if (std::all_of(widths, widths + 5, [](std::int32_t w) { return w == 0; })) {
        const double scale[5] = {1.0 / 3, 2, 2, 3.4, 2};
        for (int c = 0; c < 5; ++c) {
            d->grid.SetColumnWidth(c, 1000);
            widths[c] = static_cast<std::int32_t>(1000 * scale[c]);
        }
    }
    for (int c = 0; c < 5; ++c) {
        d->grid.SetColumnAlignment(c, 1);
        d->grid.SetColumnWidth(c, widths[c]);
        d->grid.SetCellText(0, c, kHeaders[c]);
    }
    int k = 0;
    for (ChosenObjectS& s : d->steps) {
        if (s.deleted) continue;
        // Rows are numbered without gaps past deleted steps: of A, B (deleted) and C, A gets row 1
        // and C row 2.
        s.row = ++k;
        const std::string cells[5] = {std::to_string(k), s.objectName, s.function, s.args, s.argTypes};
        for (int c = 0; c < 5; ++c) d->grid.SetCellText(k, c, cells[c]);
    }
    // The new-step row is emptied explicitly, because after a deletion it may still hold the text
    // of the step that stood there.
    d->grid.SetCellText(k + 1, 0, std::to_string(k + 1));
    for (int c = 1; c < 5; ++c) d->grid.SetCellText(k + 1, c, "");
}

void ScenarioPage::CheckSteps() {
    auto* t = d->table();
    if (!t) return;
    // Every cell gets its plain background first, which wipes the marks of an earlier check. The
    // number column is left out.
    for (int r = 1; r < t->rowCount(); ++r)
        for (int c = 1; c < 5; ++c) d->paint(r, c, r % 2 == 0 ? kShadedRow : 0xFFFFFF);
    for (std::size_t i = 0; i < d->steps.size(); ++i) {
        const ChosenObjectS& s = d->steps[i];
        if (s.deleted) continue;
        const auto [hwnd, dispatch] = d->target(i);
        if (hwnd && dispatch) {
            const auto list = BuildFunctionList(dispatch, d->owner.ownerDispatch());
            // 0 marks the function as wrong and 2 marks only the argument types; other results
            // leave the row unmarked.
            const int fit = CheckStep(list, s.function, s.argTypes);
            if (fit == 2) d->paint(s.row, 4, kChangedTypesCell);
            if (fit == 0) d->paint(s.row, 2, kErrorCell);
        } else if (!s.objectName.empty()) {
            // A named object without a live target is marked; a blank step just added has no name
            // and stays plain.
            d->paint(s.row, 1, kErrorCell);
        }
    }
}

void ScenarioPage::OnGridMouseUp(int button, int x, int y) {
    // Must come first: everything below relies on the row, column and step it stores.
    d->selectByRow();
    if (button == 2) {
        // The object column also works on the new-step row, where the choice adds a step. The next
        // two columns need an existing step.
        if (d->col == 1) {
            QMenu menu, components("Компоненты");
            std::map<int, QMenu*> byGroup;
            // Owns the submenus, since addMenu with a menu pointer does not take ownership.
            std::vector<std::unique_ptr<QMenu>> subs;
            for (const RootInfoS& g : d->groups) {
                subs.push_back(std::make_unique<QMenu>(QString::fromStdString(g.name)));
                components.addMenu(subs.back().get());
                byGroup.emplace(g.group, subs.back().get());
            }
            int id = kFirstNeighbour;
            for (const RootInfoS& p : d->pairs)
                if (auto it = byGroup.find(p.group); it != byGroup.end()) addCommand(*it->second, p.name, id++);
            menu.addMenu(&components);
            menu.addSeparator();
            addCommand(menu, "Удалить", kDeleteObject);
            // The neighbour chosen is found by its name.
            int chosen = choose(menu, d->at(x, y));
            if (chosen >= kFirstNeighbour) {
                // Counts the pairs again by the rule that gave out the ids, leaving out those
                // whose group has no submenu. For A, B (no submenu) and C, A has 1000 and C 1001,
                // so choosing 1001 finds C.
                int n = kFirstNeighbour;
                for (const RootInfoS& p : d->pairs)
                    if (byGroup.count(p.group) && n++ == chosen) {
                        d->chosenName = p.name;
                        break;
                    }
            }
            // 0 means the menu was closed without a choice.
            if (chosen) OnMenuCommand(chosen);
        } else if (d->col == 2 && d->onStepRow()) {
            const auto [hwnd, dispatch] = d->target(static_cast<std::size_t>(d->current));
            if (hwnd && dispatch) {
                d->catalogue = BuildFunctionList(dispatch, d->owner.ownerDispatch());
                QMenu menu;
                for (int i = 0; i < static_cast<int>(d->catalogue.size()) && i < kMaxMenuMembers; ++i)
                    addCommand(menu, d->catalogue[static_cast<std::size_t>(i)].name, kFirstMember + i);
                menu.addSeparator();
                addCommand(menu, "Удалить", kDeleteMember);
                if (int chosen = choose(menu, d->at(x, y))) OnMenuCommand(chosen);
            }
        } else if (d->col == 3 && d->onStepRow()) {
            const ChosenObjectS& s = d->steps[static_cast<std::size_t>(d->current)];
            const auto [hwnd, dispatch] = d->target(static_cast<std::size_t>(d->current));
            if (!s.function.empty() && s.kind == "property" && dispatch) {
                const std::string description = GetPropertyDescription(dispatch, s.function);
                // A ':' in the description introduces a list of values to choose from. Without one
                // there is no menu, and OnGridDblClick edits the cell instead.
                if (description.find(':') != std::string::npos) {
                    d->values = PropertyValues(description);
                    QMenu menu;
                    for (std::size_t i = 0; i < d->values.size(); ++i)
                        addCommand(menu, d->values[i], kFirstValue + static_cast<int>(i));
                    if (int chosen = choose(menu, d->at(x, y))) OnMenuCommand(chosen);
                }
            }
        }
    }
    // Runs after any button, so a click elsewhere ends an open edit and stores its text in the
    // step.
    TakeBackCells();
}

void ScenarioPage::OnGridDblClick() {
    d->selectByRow();
    if (d->col != 3 || !d->onStepRow()) return;
    const ChosenObjectS& s = d->steps[static_cast<std::size_t>(d->current)];
    if (s.function.empty()) return;
    // Methods are edited in place, properties only when their description lists no values. Any
    // other kind is not edited.
    bool inPlace = s.kind == "method";
    if (s.kind == "property") {
        const auto [hwnd, dispatch] = d->target(static_cast<std::size_t>(d->current));
        inPlace = GetPropertyDescription(dispatch, s.function).find(':') == std::string::npos;
    }
    if (inPlace) d->grid.BeginCellEdit();
}

void ScenarioPage::OnMenuCommand(int id) {
    const bool stepRow = d->onStepRow();
    const auto cur = static_cast<std::size_t>(d->current);
    if (id == kDeleteObject) {
        if (stepRow) {
            // Only flagged: erasing the step would shift the later ones against the owner's list
            // that target() reads by index.
            d->steps[cur].deleted = true;
            d->steps[cur].row = 0;
        }
    } else if (id >= kFirstNeighbour) {
        const naibInfoS* n = nullptr;
        // The loop does not stop at a match, so the last neighbour of that name is taken. Without
        // a match the steps stay as they are.
        for (const naibInfoS& x : d->owner.ownerNeighbours())
            if (x.name == d->chosenName) n = &x;
        if (n) {
            // A fresh step: the old function and arguments belonged to the former object and are
            // dropped with it.
            ChosenObjectS s;
            s.hwnd = n->hwnd;
            s.objectName = n->name;
            s.scriptName = n->scriptName;
            s.dispatch = n->dispatch;
            s.targetChosen = true;
            if (stepRow) d->steps[cur] = s;
            else if (d->steps.size() < kMaxScenarioSteps) d->steps.push_back(s);
        }
    } else if (id >= kFirstMember && id < kDeleteMember) {
        const auto i = static_cast<std::size_t>(id - kFirstMember);
        if (stepRow && i < d->catalogue.size()) {
            ChosenObjectS& s = d->steps[cur];
            s.function = d->catalogue[i].name;
            s.kind = d->catalogue[i].kind;
            s.argTypes = d->catalogue[i].argTypes;
            // The member's description is put in as a first text for the parameters, to be
            // replaced by the user.
            s.args = d->catalogue[i].description;
        }
    } else if (id == kDeleteMember) {
        if (stepRow) {
            ChosenObjectS& s = d->steps[cur];
            s.function.clear();
            s.kind.clear();
            s.argTypes.clear();
            s.args.clear();
        }
    } else if (id >= kFirstValue) {
        const auto i = static_cast<std::size_t>(id - kFirstValue);
        if (stepRow && i < d->values.size()) d->steps[cur].args = "\"" + d->values[i] + "\"";
    }
    FillGrid();
    CheckSteps();
}

void ScenarioPage::OnAddRow() {
    auto* t = d->table();
    if (!t || t->rowCount() > kMaxRows) return;
    const auto cur = static_cast<std::size_t>(d->current);
    // With no steps there is nothing to insert before, and the button does nothing. The first step
    // comes from the object menu of the new-step row.
    if (cur >= d->steps.size()) return;
    ChosenObjectS s;
    s.targetChosen = true;
    // The insertion moves these steps one place on, so the owner's step with the same index would
    // be the wrong one. With the flag set, target() uses the window and dispatch each step carries
    // itself.
    for (std::size_t i = cur; i < d->steps.size(); ++i) d->steps[i].targetChosen = true;
    d->steps.insert(d->steps.begin() + static_cast<std::ptrdiff_t>(cur), s);
    FillGrid();
    CheckSteps();
}

void ScenarioPage::LoadScenario(const std::string& file) {
    d->steps = ReadScenarioFile(file, d->owner.ownerCaption(), d->owner.ownerNeighbours());
    // The old index may lie beyond the end of the loaded list.
    d->current = 0;
    FillGrid();
    // To the end once the table has laid out its new rows.
    if (auto* t = d->table())
        QTimer::singleShot(0, t, [this, t] {
            // The table is the timer's context object, so this call is dropped if the table is
            // destroyed first.
            d->grid.SetProperty(8, std::max(1, t->rowCount() - 1));
            t->scrollToBottom();
        });
    CheckSteps();
}

void ScenarioPage::SaveScenario(const std::string& file) {
    // Without this a text still being typed would be missing from the file.
    TakeBackCells();
    WriteScenarioFile(file, d->steps);
}

void ScenarioPage::OnLoadScenario() {
    const QString file = QFileDialog::getOpenFileName(d->widget, QString(), QString(), kFilter);
    if (!file.isEmpty()) LoadScenario(file.toStdString());
}

void ScenarioPage::OnSaveScenario() {
    QString file = QFileDialog::getSaveFileName(d->widget, QString(), "Файл сценария.scn", kFilter);
    if (file.isEmpty()) return;
    if (!file.contains('.')) file += ".scn";
    SaveScenario(file.toStdString());
}

void ScenarioPage::TakeBackCells() {
    if (!d->grid.Control()) return;
    // Ends the edit first, so that the cell holds the typed text when it is read below.
    if (d->grid.IsEditing()) d->grid.EndCellEdit();
    for (ChosenObjectS& s : d->steps) {
        if (s.deleted || s.row <= 0) continue;
        std::string text = d->grid.GetCellText(s.row, 3);
        if (isText(s.argTypes)) {
            // Text parameters are kept in quotes: abc becomes "abc", and an empty cell becomes a
            // pair of quotes. A text already quoted this way passes unchanged, which matters
            // because this runs after every click.
            if (!text.starts_with('"')) text.insert(text.begin(), '"');
            const std::size_t second = text.find('"', 1);
            if (second == std::string::npos || second + 1 != text.size()) text += '"';
            d->grid.SetCellText(s.row, 3, text);
        }
        s.args = text;
    }
}

void ScenarioPage::Apply() {
    TakeBackCells();
    if (d->grid.Control()) {
        std::int32_t* widths = d->owner.columnWidths();
        for (int c = 0; c < 5; ++c) {
            com::Variant w;
            const com::Variant arg{static_cast<std::int32_t>(c)};
            // Reads the widths back as the user left them. A failed call or a value that does not
            // convert keeps the stored width.
            if (d->grid.Control()->invoke(GRID_ColWidth, com::DISPATCH_PROPERTYGET, std::span<const com::Variant>(&arg, 1), &w) >= 0)
                widths[c] = w.to<std::int32_t>().value_or(widths[c]);
        }
        // The types column is read back only here; TakeBackCells covers just the parameters.
        for (ChosenObjectS& s : d->steps)
            if (!s.deleted && s.row > 0) s.argTypes = d->grid.GetCellText(s.row, 4);
    }
}

bool OpenScenarioEditor(ScenarioOwner& owner) {
    // Must precede the page, because steps without a target of their own look theirs up in the
    // owner's list.
    ResolveStepTargets(owner.ownerSteps(), owner.ownerNeighbours());
    QDialog dialog(owner.ownerWidget());
    dialog.setWindowTitle(QString::fromStdString(owner.ownerCaption()));
    dialog.setObjectName("ScenarioEditor");
    dialog.setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(&dialog);
    // Declared after the dialog and so destroyed before it: the page lets go of the grid's events
    // while the widgets still exist.
    ScenarioPage page(owner, &dialog);
    // A bare pointer to a local object, valid only while the dialog runs.
    dialog.setProperty("scenarioPage", QVariant::fromValue(static_cast<void*>(&page)));
    layout->addWidget(page.widget(), 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // On Cancel the page's copy of the steps is simply discarded.
    if (dialog.exec() != QDialog::Accepted) return false;
    page.Apply();
    auto& steps = owner.ownerSteps();
    steps.clear();
    // Leaves out deleted steps and the blank ones from OnAddRow that never got an object.
    for (const ChosenObjectS& s : page.steps())
        if (!s.objectName.empty() && !s.deleted) steps.push_back(s);
    // The list is a new one with shifted places, so the targets are resolved again before the
    // owner is told of the change.
    ResolveStepTargets(steps, owner.ownerNeighbours());
    owner.ownerModified();
    return true;
}

}  // namespace orv::scripting
