#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QTreeWidget>

#include "host/panes/panehost.h"
#include "host/panes/serialports.h"
#include "platform/registry/store.h"
#include "panestest.h"

using namespace orv::panes;
using orv::com::Variant;

namespace {

class PropertiesPaneTest : public ::testing::Test {
protected:
    PropertyGridCtrl& grid() { return *p.properties->grid(); }
    const PropertyEntry& entry(const std::string& name) {
        for (const PropertyEntry& e : p.properties->list().entries())
            if (e.name == name) return e;
        throw std::runtime_error("no entry " + name);
    }
    // The user changes an editor and the grid's notice is handled.
    void edit(GridProperty* editor, const Variant& value) {
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(grid().SetUserValue(editor, value));
        orv::win::processPostedMessages();
    }
    void show(std::vector<int> selection) {
        p.select(std::move(selection));
        p.properties->ShowComponent();
    }

    panestest::Project p;
};

TEST_F(PropertiesPaneTest, EditorsChosenByTypeNameAndName) {
    p.host.ports = {"COM1", "COM3"};
    p.host.pages = {"Главная", "Схема"};
    p.host.channelList.list = {{25000, 16, 1, "ORV M3 #1"}, {25000, 16, 1, "ORV M3 #1"}, {25000, 4, 1, "Другое"},
                               {25000, 16, 2, "ORV M3 #2"}};
    const int index = p.place(panestest::kSpectrumProgId, true);
    show({index});

    struct Case {
        const char* name;
        GridProperty::Kind kind;
        const char* label;  // the editor's label; null: no editor
    };
    const Case cases[] = {
        {"IconFile", GridProperty::Kind::File, "IconFile"},
        {"ScriptText", GridProperty::Kind::Plain, nullptr},
        {"scripttext", GridProperty::Kind::Plain, "scripttext"},
        {"LineColor", GridProperty::Kind::Colour, "LineColor"},
        {"Enabled", GridProperty::Kind::Plain, "Enabled"},
        {"FreqRange", GridProperty::Kind::Plain, "freqrange"},
        {"InputPort", GridProperty::Kind::Plain, "inputport"},
        {"OutputPort", GridProperty::Kind::Plain, "outputport"},
        {"PageNameToGo", GridProperty::Kind::Plain, "pagenametogo"},
        {"Margin", GridProperty::Kind::Plain, "Margin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PropertyEntry& e = entry(c.name);
        GridProperty* editor = e.fileEditor ? e.fileEditor : e.colorEditor ? e.colorEditor : e.editor;
        if (!c.label) {
            EXPECT_EQ(editor, nullptr);
            continue;
        }
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->kind(), c.kind);
        EXPECT_EQ(editor->name(), c.label);
    }
    EXPECT_NE(entry("IconFile").fileEditor, nullptr);
    EXPECT_EQ(entry("IconFile").fileEditor->defaultExtension(), "ico");
    EXPECT_EQ(entry("LineColor").colorEditor->otherButton(), "Другие цвета...");
    EXPECT_EQ(entry("Enabled").editor->GetValue().type(), orv::com::VT_BOOL);
    EXPECT_TRUE(entry("Margin").editor->hasSpin());
    EXPECT_EQ(entry("Margin").editor->spinMax(), 100);

    using Options = std::vector<std::string>;
    EXPECT_EQ(entry("FreqRange").editor->options(),
              (Options{"12500.000", "1250.000", "125.000", "12.500", "1.250"}));
    EXPECT_EQ(entry("InputPort").editor->options(), (Options{"COM1", "COM3", "ORV M3 #1", "ORV M3 #2"}));
    EXPECT_EQ(entry("OutputPort").editor->options(), (Options{"Отсутствует", "COM1", "COM3"}));
    EXPECT_EQ(entry("PageNameToGo").editor->options(), (Options{"Главная", "Схема"}));
    for (const char* name : {"FreqRange", "InputPort", "OutputPort", "PageNameToGo"})
        EXPECT_FALSE(entry(name).editor->IsAllowEdit()) << name;
    // A choice list keeps a value that is not among its options.
    EXPECT_EQ(entry("FreqRange").editor->GetValue().str(), "100.000");
}

TEST_F(PropertiesPaneTest, FrequencyRangesOfOtherClassesUseTheFullFrequency) {
    p.host.channelList.list = {{25000, 0, 0, ""}};
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    EXPECT_EQ(entry("FreqRange").editor->options().front(), "25000.000");
    EXPECT_EQ(entry("FreqRange").editor->options().back(), "2.500");
}

TEST_F(PropertiesPaneTest, ChoicesWrittenInTheHelpString) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    struct Case {
        const char* description;
        std::vector<std::string> options;  // empty: a plain text editor
        const char* shownDescription;
    };
    const Case cases[] = {
        {"Word: a; b;", {"a", "b"}, "Word"},
        {"Единицы: мм; см; м", {"мм", "см"}, "Единицы"},  // text after the last ";" is ignored
        {"Units; no colon", {}, "Units; no colon"},
        {"Units: none", {}, "Units: none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ComponentPropertyList& list = p.properties->list();
        list.Load(index, p.model.components[std::size_t(index)].control.get(), panestest::kPartProgId);
        for (PropertyEntry& e : list.entries())
            if (e.name == "Units") e.description = c.description;
        p.properties->BuildGrid();
        GridProperty* editor = entry("Units").editor;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->options(), c.options);
        EXPECT_EQ(editor->name(), c.options.empty() ? "Units" : "units");
        EXPECT_EQ(editor->description(), c.shownDescription);
        EXPECT_EQ(editor->IsAllowEdit(), c.options.empty());
    }
}

TEST_F(PropertiesPaneTest, GroupsAndDimensionEditors) {
    p.host.displayNames[panestest::kPartProgId] = "Деталь";
    const int op = p.place(panestest::kPartProgId, true);
    show({op});
    const auto& top = grid().properties();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->name(), "Общие свойства (Деталь)");
    EXPECT_EQ(top[1]->name(), "Частные свойства");
    // Own properties (below 101) are private; Margin (120) and the framework's are general.
    EXPECT_EQ(entry("Gain").editor->parent(), top[1].get());
    EXPECT_EQ(entry("Margin").editor->parent(), top[0].get());
    ASSERT_NE(entry("Width").dimensionGroup, nullptr);
    EXPECT_EQ(entry("Width").dimensionGroup->name(), "Линейные размеры");
    EXPECT_EQ(entry("Height").editor->parent(), entry("Width").dimensionGroup);
    EXPECT_EQ(entry("Left").dimensionGroup->name(), "Координата ЛВ угла");
    EXPECT_EQ(entry("Top").editor->parent(), entry("Left").dimensionGroup);
    EXPECT_EQ(entry("Top").editor->spinMax(), 2000);

    const int design = p.place(panestest::kPartProgId, false, {5, 6, 55, 36});
    show({design});
    EXPECT_EQ(grid().properties()[0]->name(), "Общие свойства (Деталь)");
    EXPECT_EQ(entry("Width").editor, nullptr);
    EXPECT_EQ(entry("Height").editor, nullptr);
    EXPECT_EQ(entry("Left").dimensionGroup->name(), "Координата ЛН угла");
    EXPECT_EQ(entry("Left").editor->GetValue(), Variant(std::int32_t(5)));
    EXPECT_EQ(entry("Top").editor->parent(), entry("Left").dimensionGroup);
}

TEST_F(PropertiesPaneTest, DesignLeftMovesTheRecordOnly) {
    p.host.frame.operatorKind = false;
    const int index = p.place(panestest::kPartProgId, false, {10, 20, 110, 70});
    show({index});
    const std::uint32_t controlLeft = p.part(index)->GetLeft();
    p.part(index)->writes.clear();
    edit(entry("Left").editor, Variant(std::int32_t(300)));
    const ComponentRecord& r = p.model.components[std::size_t(index)];
    EXPECT_EQ(r.rect, (ModelRect{300, 20, 400, 70}));
    EXPECT_EQ(r.startRect, (ModelRect{300, 20, 400, 70}));
    EXPECT_EQ(p.part(index)->GetLeft(), controlLeft);
    EXPECT_TRUE(p.part(index)->writes.empty());
    EXPECT_TRUE(p.model.modified);
}

// The design canvas counts y upwards; the pane shows and takes the top as
// the file keeps it, counted downwards on the page, left of or above the
// sheet's centre too.
TEST_F(PropertiesPaneTest, DesignTopIsCountedDownwardsAsTheFileKeepsIt) {
    p.host.frame.operatorKind = false;
    const int index = p.place(panestest::kPartProgId, false, {10, -70, 110, -20});
    show({index});
    EXPECT_EQ(entry("Top").editor->GetValue(), Variant(std::int32_t(70)));
    EXPECT_LT(entry("Top").editor->spinMin(), 0);
    edit(entry("Top").editor, Variant(std::int32_t(-40)));
    const ComponentRecord& r = p.model.components[std::size_t(index)];
    EXPECT_EQ(r.rect, (ModelRect{10, 40, 110, 90}));
    EXPECT_EQ(r.startRect, r.rect);
    edit(entry("Left").editor, Variant(std::int32_t(-300)));
    EXPECT_EQ(r.rect, (ModelRect{-300, 40, -200, 90}));
    EXPECT_TRUE(p.prompts.texts.empty());
}

TEST_F(PropertiesPaneTest, ARefusedPropertyGivesOneMessageAndTheRestIsWritten) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    ASSERT_TRUE(grid().SetUserValue(entry("Refused").editor, Variant(std::int32_t(9))));
    ASSERT_TRUE(grid().SetUserValue(entry("Flag").editor, Variant(true)));
    ASSERT_TRUE(grid().SetUserValue(entry("Count").editor, Variant(std::int32_t(11))));
    orv::win::processPostedMessages();
    ASSERT_EQ(p.prompts.texts.size(), 1u);
    EXPECT_EQ(p.prompts.texts[0], "Свойство не поддерживается: \n\tRefused\n\t");
    EXPECT_EQ(p.part(index)->count, 11);
    // Another click writes nothing again and shows nothing again.
    grid().NotifyClick();
    orv::win::processPostedMessages();
    EXPECT_EQ(p.prompts.texts.size(), 1u);
}

TEST_F(PropertiesPaneTest, OneChangedPropertyIsWrittenToEverySelectedComponentAlone) {
    const int a = p.place(panestest::kPartProgId, true);
    const int b = p.place(panestest::kPartProgId, true);
    const int c = p.place(panestest::kPartProgId, true);
    const int other = p.place(panestest::kOtherProgId, true);
    const int design = p.place(panestest::kPartProgId, false);
    p.part(b)->gain = 2.5f;
    p.part(b)->units = "cm";
    p.part(c)->gain = 3.5f;
    p.part(c)->count = 70;
    p.part(other)->mode = 9;
    for (int i : {a, b, c, other, design}) p.part(i)->writes.clear();
    show({a, b, other, c, design});

    edit(entry("Mode").editor, Variant(std::int16_t(5)));
    for (int i : {a, b, c}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.part(i)->mode, 5);
        EXPECT_EQ(p.part(i)->writes, std::vector<std::string>{"Mode"});
    }
    EXPECT_FLOAT_EQ(p.part(a)->gain, 1.5f);
    EXPECT_FLOAT_EQ(p.part(b)->gain, 2.5f);
    EXPECT_EQ(p.part(b)->units, "cm");
    EXPECT_FLOAT_EQ(p.part(c)->gain, 3.5f);
    EXPECT_EQ(p.part(c)->count, 70);
    // Another class and the other page kind keep their values and leave the selection.
    EXPECT_EQ(p.part(other)->mode, 9);
    EXPECT_TRUE(p.part(other)->writes.empty());
    EXPECT_TRUE(p.part(design)->writes.empty());
    EXPECT_EQ(p.model.selection, (std::vector<std::int32_t>{a, b, c}));
    EXPECT_FALSE(p.model.components[std::size_t(other)].selected);

    // A second change writes only that one.
    for (int i : {a, b, c}) p.part(i)->writes.clear();
    edit(entry("Units").editor, Variant(std::string("km")));
    for (int i : {a, b, c}) EXPECT_EQ(p.part(i)->writes, std::vector<std::string>{"Units"});
    EXPECT_EQ(p.part(b)->units, "km");
}

TEST_F(PropertiesPaneTest, EmptySelectionShowsAndEditsThePage) {
    p.host.frame.page = 0;
    p.properties->ShowPage();
    ASSERT_TRUE(p.properties->list().IsPageList());
    EXPECT_EQ(entry("Back color").colorEditor->kind(), GridProperty::Kind::Colour);
    edit(entry("Name").editor, Variant(std::string("Насосная")));
    EXPECT_EQ(p.model.pages[0].name, "Насосная");
    ASSERT_EQ(p.host.editedPages.size(), 1u);
    EXPECT_EQ(p.host.editedPages[0], std::make_pair(0, true));
    edit(entry("Visible grid").editor, Variant(false));
    EXPECT_FALSE(p.model.pages[0].grid);
}

TEST_F(PropertiesPaneTest, NothingWithoutAnActiveFrameOrAList) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    p.host.frame.exists = false;
    edit(entry("Count").editor, Variant(std::int32_t(99)));
    EXPECT_EQ(p.part(index)->count, 7);
    // A selected record without a control shows nothing; the grid keeps its editors.
    ComponentRecord empty;
    empty.progId = "Test.None.1";
    p.model.components.push_back(empty);
    const std::size_t before = grid().allProperties().size();
    show({p.model.RecordCount() - 1});
    EXPECT_EQ(grid().allProperties().size(), before);
    EXPECT_TRUE(p.properties->list().empty());
}

TEST_F(PropertiesPaneTest, GridLookAlphabeticExpandAndBoldChanges) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    EXPECT_FALSE(grid().headerShown());
    EXPECT_TRUE(grid().descriptionShown());
    auto bold = [&](const GridProperty* prop) {
        for (const auto& row : grid().rows())
            if (row.property == prop) return row.bold;
        return false;
    };
    GridProperty* count = entry("Count").editor;
    EXPECT_FALSE(bold(count));
    edit(count, Variant(std::int32_t(8)));
    EXPECT_TRUE(bold(count));

    const auto send = [&](int id) {
        orv::win::SendMessage(p.properties->handle(), 0x0111, orv::win::WPARAM(id), 0);
    };
    send(CPropertiesWnd::kCommandAlphabetic);
    EXPECT_TRUE(grid().IsAlphabeticMode());
    std::vector<std::string> names;
    for (const auto& row : grid().rows())
        if (row.level == 0) names.push_back(row.property->name());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    }));
    send(CPropertiesWnd::kCommandAlphabetic);
    EXPECT_FALSE(grid().IsAlphabeticMode());
    EXPECT_EQ(grid().rows().front().property->name(), grid().properties()[0]->name());

    grid().properties()[1]->Expand(false);
    send(CPropertiesWnd::kCommandExpandAll);
    EXPECT_TRUE(grid().properties()[1]->expanded());

    grid().SetCurSel(count);
    EXPECT_EQ(grid().descriptionText(), "Count");
}

TEST_F(PropertiesPaneTest, TypedTextIsReadAsTheEditorsType) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    GridProperty* gain = entry("Gain").editor;
    EXPECT_FALSE(grid().SetUserText(gain, "abc"));
    EXPECT_TRUE(grid().SetUserText(gain, "2,25"));
    GridProperty* margin = entry("Margin").editor;
    EXPECT_FALSE(grid().SetUserText(margin, "101"));  // outside its spin range
    GridProperty* port = entry("OutputPort").editor;
    EXPECT_FALSE(grid().SetUserText(port, "COM7"));   // not among the choices
    EXPECT_TRUE(grid().SetUserText(port, "Отсутствует"));
    orv::win::processPostedMessages();
    EXPECT_FLOAT_EQ(p.part(index)->gain, 2.25f);
    EXPECT_EQ(p.part(index)->outputPort, "Отсутствует");
}

TEST_F(PropertiesPaneTest, AlignCommands) {
    const int a = p.place(panestest::kPartProgId, true);
    const int b = p.place(panestest::kPartProgId, true);
    const int c = p.place(panestest::kPartProgId, true);
    auto place = [&](int i, std::uint32_t l, std::uint32_t t) {
        p.part(i)->SetLeft(l);
        p.part(i)->SetTop(t);
    };
    struct Case {
        int command;
        std::vector<std::uint32_t> lefts, tops;
    };
    for (const Case& k : std::vector<Case>{{32857, {100, 100, 100}, {50, 300, 10}},
                                           {32858, {100, 400, 20}, {50, 50, 50}}}) {
        SCOPED_TRACE(k.command);
        place(a, 100, 50);
        place(b, 400, 300);
        place(c, 20, 10);
        p.select({a, b, c});
        orv::win::SendMessage(p.properties->handle(), WM_ORV_PROPERTY_CHANGED, orv::win::WPARAM(k.command), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p.part(std::vector<int>{a, b, c}[std::size_t(i)])->GetLeft(), k.lefts[std::size_t(i)]);
            EXPECT_EQ(p.part(std::vector<int>{a, b, c}[std::size_t(i)])->GetTop(), k.tops[std::size_t(i)]);
        }
    }
    // Spread horizontally: steps of (max right - min left) / n + 1 from the leftmost edge.
    place(a, 100, 50);
    place(b, 400, 300);
    place(c, 20, 10);
    const std::int64_t w = p.part(a)->GetWidth();
    p.select({a, b, c});
    orv::win::SendMessage(p.properties->handle(), WM_ORV_PROPERTY_CHANGED, 32865, 0);
    const std::int64_t step = (400 + w - 20) / 3 + 1;
    EXPECT_EQ(p.part(a)->GetLeft(), 20u);
    EXPECT_EQ(p.part(b)->GetLeft(), std::uint32_t(20 + step));
    EXPECT_EQ(p.part(c)->GetLeft(), std::uint32_t(20 + 2 * step));
    EXPECT_TRUE(p.model.modified);
}

TEST(SerialPorts, ListedFromTheKernelsDescriptionsWithoutOpening) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("panes-sys-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto port = [&](int n, bool device, const char* type) {
        const fs::path tty = root / "class" / "tty" / ("ttyS" + std::to_string(n));
        fs::create_directories(tty);
        if (device) fs::create_directories(tty / "device");
        if (type) std::ofstream(tty / "type") << type << "\n";
    };
    port(0, true, "4");
    port(1, true, "0");      // no UART behind it
    port(2, false, "4");     // no device
    port(4, true, nullptr);  // a port that does not report its type
    port(9, true, "4");      // beyond COM9
    EXPECT_EQ(ListSerialPorts(root.string()), (std::vector<std::string>{"COM1", "COM5"}));
    EXPECT_TRUE(ListSerialPorts((root / "missing").string()).empty());

    // A "Ports" entry decides for its port: a terminal it names (a simulated
    // instrument's) is there, a regular file is not, whatever the kernel says.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    orv::registry::Profile profile;
    profile.writeString("Ports", "COM3", name);
    profile.writeString("Ports", "COM1", (root / "class" / "tty" / "ttyS0" / "type").string());
    EXPECT_EQ(ListSerialPorts(root.string()), (std::vector<std::string>{"COM3", "COM5"}));
    const std::string ports = std::string(orv::registry::kProfileKey) + "\\Ports";
    orv::registry::Store::instance().deleteKey(ports);
    close(master);
    close(slave);
    fs::remove_all(root);
}

}  // namespace

namespace {

TEST(ModelPaneHost, AnswersFromTheProjectModel) {
    panestest::Project p;
    ModelPaneHost host(p.model);
    EXPECT_FALSE(host.activeFrame().exists);
    int frameObject = 0;
    PageRecord& page = p.model.pages[0];
    page.childFrame = &frameObject;
    p.model.currentFrame = &frameObject;
    host.operatorKind = [&](void* frame) { return frame == &frameObject; };
    const auto frame = host.activeFrame();
    EXPECT_TRUE(frame.exists);
    EXPECT_TRUE(frame.operatorKind);
    EXPECT_EQ(frame.page, 0);

    p.model.paletteItems.push_back({"Сумматор", {}, "ORV.Sum.1", true, true});
    EXPECT_EQ(host.libraryDisplayName("ORV.Sum.1"), "Сумматор");
    EXPECT_EQ(host.libraryDisplayName("ORV.None.1"), "");

    // Only pages whose frame window exists are offered.
    EXPECT_TRUE(host.openPageNames().empty());
    page.frameWindow = p.designView.window();
    EXPECT_EQ(host.openPageNames(), std::vector<std::string>{"Главная"});

    std::vector<std::pair<int, bool>> applied;
    host.applyPage = [&](int index, bool kind) { applied.emplace_back(index, kind); };
    host.pageEdited(0, true);
    host.pageEdited(7, true);
    EXPECT_EQ(applied, (std::vector<std::pair<int, bool>>{{0, true}}));
    // Without the Server control's window there are no channels and no device names.
    EXPECT_LT(host.channels().QuanChannel(), 0);
    EXPECT_EQ(host.deviceName(0), "");
}

}  // namespace

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyleOptionViewItem>

namespace {

TEST_F(PropertiesPaneTest, TheValueColumnEditsWithTheEditorOfEachKind) {
    p.host.ports = {"COM2"};
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    QTreeWidget* tree = grid().tree();
    QAbstractItemDelegate* delegate = tree->itemDelegate();
    QWidget host;
    auto editorFor = [&](GridProperty* prop, int column = 1) -> QWidget* {
        QTreeWidgetItem* item = grid().itemOf(prop);
        if (!item) return nullptr;
        return delegate->createEditor(&host, QStyleOptionViewItem(), tree->indexFromItem(item, column));
    };
    // Labels are not edited.
    EXPECT_EQ(editorFor(entry("Count").editor, 0), nullptr);

    auto* flag = qobject_cast<QComboBox*>(editorFor(entry("Enabled").editor));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->count(), 2);

    auto* port = qobject_cast<QComboBox*>(editorFor(entry("OutputPort").editor));
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->isEditable());
    EXPECT_EQ(port->itemText(1), "COM2");

    auto* margin = qobject_cast<QSpinBox*>(editorFor(entry("Margin").editor));
    ASSERT_NE(margin, nullptr);
    EXPECT_EQ(margin->maximum(), 100);

    // A typed value is committed through the grid to the component.
    QWidget* count = editorFor(entry("Count").editor);
    auto* line = qobject_cast<QLineEdit*>(count);
    ASSERT_NE(line, nullptr);
    const QModelIndex at = tree->indexFromItem(grid().itemOf(entry("Count").editor), 1);
    delegate->setEditorData(line, at);
    EXPECT_EQ(line->text(), "7");
    line->setText("12");
    delegate->setModelData(line, tree->model(), at);
    orv::win::processPostedMessages();
    EXPECT_EQ(p.part(index)->count, 12);
    EXPECT_EQ(grid().itemOf(entry("Count").editor)->text(1), "12");
    // Text that is not a number leaves the value alone.
    line->setText("twelve");
    delegate->setModelData(line, tree->model(), at);
    orv::win::processPostedMessages();
    EXPECT_EQ(p.part(index)->count, 12);
    EXPECT_TRUE(p.prompts.texts.empty());
}

TEST_F(PropertiesPaneTest, ASecretIsShownAsTheMaskAndATypedTextReplacesIt) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    const char* mask = persistence::kSecretMask;
    GridProperty* editor = entry("Password").editor;
    ASSERT_NE(editor, nullptr);
    QTreeWidget* tree = grid().tree();
    const QModelIndex at = tree->indexFromItem(grid().itemOf(editor), 1);
    auto shown = [&] { return grid().itemOf(editor)->text(1).toStdString(); };
    auto clearAnywhere = [&](const std::string& secret) {
        for (GridProperty* prop : grid().allProperties())
            if (prop->GetValue().type() == orv::com::VT_BSTR && prop->GetValue().str() == secret) return true;
        for (const PropertyEntry& e : p.properties->list().entries())
            if (e.value.type() == orv::com::VT_BSTR && e.value.str() == secret) return true;
        return false;
    };
    EXPECT_EQ(shown(), mask);
    EXPECT_EQ(ComponentPropertyList::FormatValue(entry("Password")), mask);  // the watch pane's text too
    EXPECT_FALSE(clearAnywhere("s3cret"));

    QWidget host;
    auto* line = qobject_cast<QLineEdit*>(tree->itemDelegate()->createEditor(&host, QStyleOptionViewItem(), at));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    tree->itemDelegate()->setEditorData(line, at);
    EXPECT_EQ(line->text().toStdString(), mask);
    p.part(index)->writes.clear();
    // The mask left as it is changes nothing.
    tree->itemDelegate()->setModelData(line, tree->model(), at);
    orv::win::processPostedMessages();
    EXPECT_TRUE(p.part(index)->writes.empty());
    EXPECT_EQ(p.part(index)->password, "s3cret");

    line->setText("n3w");
    tree->itemDelegate()->setModelData(line, tree->model(), at);
    orv::win::processPostedMessages();
    EXPECT_EQ(p.part(index)->password, "n3w");
    EXPECT_EQ(p.part(index)->writes, std::vector<std::string>{"Password"});
    EXPECT_EQ(shown(), mask);
    EXPECT_FALSE(clearAnywhere("n3w"));
    // Another edit after it writes only what changed then.
    p.part(index)->writes.clear();
    edit(entry("Count").editor, Variant(std::int32_t(3)));
    EXPECT_EQ(p.part(index)->writes, std::vector<std::string>{"Count"});
    EXPECT_EQ(p.part(index)->password, "n3w");
}

}  // namespace

namespace {

TEST_F(PropertiesPaneTest, ABuildForgetsTheEditorsOfTheBuildBefore) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    ASSERT_NE(entry("Count").editor, nullptr);
    for (PropertyEntry& e : p.properties->list().entries())
        if (e.name == "Count") e.typeName.clear();  // now a type without an editor
    p.properties->BuildGrid();
    EXPECT_EQ(entry("Count").editor, nullptr);
    edit(entry("Mode").editor, Variant(std::int16_t(4)));
    EXPECT_EQ(p.part(index)->mode, 4);
    EXPECT_EQ(p.part(index)->count, 7);
}

}  // namespace

namespace {

TEST_F(PropertiesPaneTest, AComponentListLeftInTheGridIsNeverReadIntoThePage) {
    const int index = p.place(panestest::kPartProgId, true);
    show({index});
    p.select({});
    edit(entry("Units").editor, Variant(std::string("Насосная")));
    EXPECT_EQ(p.model.pages[0].name, "Главная");
    EXPECT_EQ(p.part(index)->units, "mm");
    // The page's views are still told, as after every page edit.
    EXPECT_EQ(p.host.editedPages.size(), 1u);
}

}  // namespace

// The names show whole where the pane has room; the values keep at least 45 % of it.
TEST(PropertyGrid, TheNameColumnFitsTheNamesUpToMoreThanHalfThePane) {
    for (const int width : {480, 200}) {
        PropertyGridCtrl grid;
        grid.resize(width, 300);
        grid.show();
        auto* group = new GridProperty(std::string("Частные свойства"));
        group->AddSubItem(new GridProperty("BackColor", orv::com::Variant(std::int32_t(0))));
        group->AddSubItem(new GridProperty("VisibleInOperatorMode", orv::com::Variant(true)));
        grid.AddProperty(group);
        grid.ExpandAll(true);
        QApplication::processEvents();
        QTreeWidget& tree = *grid.tree();
        const int available = tree.viewport()->width();
        SCOPED_TRACE(width);
        EXPECT_LE(tree.columnWidth(0), available * 55 / 100);
        if (width >= 480)
            for (QTreeWidgetItem* item : {tree.topLevelItem(0)->child(0), tree.topLevelItem(0)->child(1)})
                EXPECT_GE(tree.visualRect(tree.indexFromItem(item, 0)).width(),
                          tree.fontMetrics().horizontalAdvance(item->text(0)))
                    << item->text(0).toStdString();
        EXPECT_TRUE(tree.isHeaderHidden());
        EXPECT_EQ(tree.headerItem()->text(0), QString::fromUtf8("Свойство"));
    }
}
