// The variable list: a table of named text values, the variables of a
// scenario, one "name<TAB>value" line each. The engineer fills it in its
// settings sheet or loads it from a text file; values on the data input
// update or add variables; a pulse in a run sends the whole table as one text.
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/gridpanel.h"
#include "components/scripting/common/inifile.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/fileio/readfile.h"
#include "platform/xml/atomicfile.h"

using namespace orv::proto;

namespace {

constexpr std::int32_t kMaxArray = 500000;
// A variables file larger than this is not loaded.
constexpr std::uint64_t kMaxFileBytes = 16ull << 20;
constexpr const char* kFilter = "Файл результатов (*.txt);;Все файлы (*.*)";

// The pulse is the integer 1; the data come as they are, a number, a text or an array.
constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "На вход подается импульс", .type = IN_BOOL, .multiLink = true}};
constexpr orv::kit::Out<std::string> kList{{.id = 2,
                                            .name = "Список",
                                            .comment = "На выходе список соответствия переменных",
                                            .value = VALUE_INT,
                                            .multiLink = true,
                                            .hostMark = true}};
constexpr orv::kit::In<orv::kit::Any> kData{
    {.id = 3, .name = "Данные", .comment = "На вход приходят переменные", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kList, &kData};
constexpr orv::kit::Shape kShape{.displayName = "Список переменных", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 50, .version = 0x30000, .managerPin = false, .layout = kPins};

struct Variable {
    std::string name;
    std::string value;
};

// The table's lines: a line without a tab is a name with an empty value;
// empty lines are skipped; fields after the value are dropped.
std::vector<Variable> ParseTable(std::string_view text) {
    std::vector<Variable> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            out.push_back({std::string(line), {}});
            continue;
        }
        std::string_view value = line.substr(tab + 1);
        value = value.substr(0, value.find('\t'));
        out.push_back({std::string(line.substr(0, tab)), std::string(value)});
    }
    return out;
}

// One variable's line, every line ending with its line feed.
void AppendLine(std::string& text, const std::string& name, const std::string& value) {
    text += name;
    text += '\t';
    text += value;
    text += '\n';
}

// Sets variables of the table, each in the first line whose name is the
// whole name (a name is never found inside another), or in a line added at
// the end. The other lines stay as they are, and a last line without its
// line feed gets one.
class TableUpdate {
public:
    explicit TableUpdate(const std::string& table) {
        std::string_view rest = table;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines_.emplace_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            const std::string& line = lines_.back();
            names_.emplace(line.substr(0, line.find('\t')), lines_.size() - 1);
        }
    }
    void Set(const std::string& name, const std::string& value) {
        const auto [at, added] = names_.emplace(name, lines_.size());
        if (added) lines_.emplace_back();
        lines_[at->second] = name + '\t' + value;
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_) text += line + '\n';
        return text;
    }

private:
    std::vector<std::string> lines_;
    std::unordered_map<std::string, std::size_t> names_;  // the first line of each name
};

// A name as a variable may have: no tab, no line break.
bool FitsALine(std::string_view s) { return s.find_first_of("\t\r\n") == std::string_view::npos; }

// "%f" whatever the locale.
std::string Fixed6(float v) { return orv::scripting::IniFloat(v); }

using Widths = std::array<std::int32_t, 3>;

// The settings sheet over a working copy of the table.
class VariableSheet {
public:
    VariableSheet(QWidget* parent, std::string text, Widths& widths)
        : text_(std::move(text)), widths_(widths), dialog_(parent) {
        dialog_.setWindowTitle(QStringLiteral("Список переменных"));
        dialog_.setObjectName(QStringLiteral("VariableList"));
        auto* layout = new QVBoxLayout(&dialog_);
        auto* tabs = new QTabWidget(&dialog_);
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        panel_ = std::make_unique<orv::framework::GridPanel>(page, QSize(420, 260));
        pageLayout->addWidget(panel_->widget(), 1);
        auto* row = new QHBoxLayout;
        auto button = [&](const char* label, auto slot) {
            auto* b = new QPushButton(QString::fromUtf8(label), page);
            row->addWidget(b);
            QObject::connect(b, &QPushButton::clicked, &dialog_, slot);
        };
        button("Добавить строку", [this] { AddRow(); });
        row->addStretch(1);
        button("Сохранить...", [this] { Save(); });
        button("Загрузить...", [this] { Load(); });
        pageLayout->addLayout(row);
        tabs->addTab(page, QStringLiteral("Настройки"));
        layout->addWidget(tabs, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply,
                                             &dialog_);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        buttons->button(QDialogButtonBox::Apply)->setText(QStringLiteral("Применить"));
        layout->addWidget(buttons);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
            Apply();
            dialog_.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
        QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, &dialog_, [this] { Apply(); });
        entries_ = ParseTable(text_);
        Fill();
    }
    bool Run() { return dialog_.exec() == QDialog::Accepted; }
    const std::string& Text() const { return text_; }

private:
    CMSFlexGrid& Grid() { return panel_->grid(); }

    void Fill() {
        if (!panel_->ready()) return;
        CMSFlexGrid& g = Grid();
        g.SetProperty(GRID_Cols, 3);
        g.SetProperty(GRID_Rows, static_cast<std::int32_t>(entries_.size()) + 1);
        for (int c = 0; c < 3; ++c) g.SetColumnAlignment(c, 1);
        if (widths_[0] == 0 && widths_[1] == 0 && widths_[2] == 0) {
            const std::int32_t w = ColumnWidth(0);
            widths_[0] = w / 3;
            widths_[1] = ColumnWidth(1) * 2;
            widths_[2] = ColumnWidth(2) * 2;
        }
        for (int c = 0; c < 3; ++c) g.SetColumnWidth(c, widths_[static_cast<std::size_t>(c)]);
        g.SetCellText(0, 0, "№");
        g.SetCellText(0, 1, "Имя переменной");
        g.SetCellText(0, 2, "Значение");
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            g.SetCellText(r, 0, std::to_string(r));
            g.SetCellText(r, 1, entries_[i].name);
            g.SetCellText(r, 2, entries_[i].value);
        }
    }
    std::int32_t ColumnWidth(int column) {
        orv::com::Variant width;
        const orv::com::Variant c{std::int32_t(column)};
        Grid().Control()->invoke(GRID_ColWidth, orv::com::DISPATCH_PROPERTYGET, std::span<const orv::com::Variant>(&c, 1),
                                 &width);
        return width.to<std::int32_t>().value_or(0);
    }
    void AddRow() {
        if (!panel_->ready()) return;
        const std::int32_t rows = Grid().GetProperty(GRID_Rows) + 1;
        Grid().SetProperty(GRID_Rows, rows);
        Grid().SetCellText(rows - 1, 0, std::to_string(rows - 1));
    }
    // The working copy from the grid: a row without a name or a value is left out.
    void Apply() {
        if (!panel_->ready()) return;
        panel_->EndEdit();
        std::string text;
        const std::int32_t rows = Grid().GetProperty(GRID_Rows);
        for (int r = 1; r < rows; ++r) {
            const std::string name = Grid().GetCellText(r, 1), value = Grid().GetCellText(r, 2);
            if (name.empty() || value.empty() || !FitsALine(name) || value.find_first_of("\r\n") != std::string::npos)
                continue;
            AppendLine(text, name, value);
        }
        text_ = text;
        for (int c = 0; c < 3; ++c) widths_[static_cast<std::size_t>(c)] = ColumnWidth(c);
    }
    void Save() {
        const QString chosen = QFileDialog::getSaveFileName(&dialog_, QString(), QStringLiteral("Файл сохранения.txt"),
                                                            QString::fromUtf8(kFilter));
        if (chosen.isEmpty()) return;
        std::string path = chosen.toStdString();
        if (QFileInfo(chosen).suffix().isEmpty()) path += ".txt";
        EnsureFileDirectory(path);
        Apply();
        persistence::ReplaceFileContent(path, text_);
    }
    // The file's variables after those the sheet opened with; edits since are replaced.
    void Load() {
        const QString chosen = QFileDialog::getOpenFileName(&dialog_, QString(), QString(), QString::fromUtf8(kFilter));
        if (chosen.isEmpty()) return;
        std::string text;
        orv::fileio::ReadWholeFile(chosen.toStdString(), kMaxFileBytes, text);
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        for (Variable& v : ParseTable(text)) entries_.push_back(std::move(v));
        Fill();
    }

    std::string text_;
    Widths& widths_;
    std::vector<Variable> entries_;
    QDialog dialog_;
    std::unique_ptr<orv::framework::GridPanel> panel_;
};

}  // namespace

class COrvVariableListCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvVariableListCtrl() : COrvBasicOle(kShape) {}

    void SendVariables() {
        if (Running()) Send(kList, VariableList);
    }
    std::string GetVariableList() { return VariableList; }
    void SetVariableList(const std::string& v) {
        VariableList = v;
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    std::string VariableList;
    // The settings grid's column widths; 0 until the sheet first shows.
    std::int32_t m_width1 = 0, m_width2 = 0, m_width3 = 0;

private:
    void OnPulse(const orv::kit::Arrival& a) {
        if (!a.array && a.valueType == VALUE_INT && a.value == 1) SendVariables();
    }
    void OnData(const orv::kit::Arrival& a) {
        if (a.array)
            UpdateFromArray(a.text(), static_cast<const float*>(a.data), a.count, a.valueType);
        else
            UpdateFromScalar(a.text(), a.value, a.valueType);
    }

    // "abc&Name" with a float array sets &Name_1, &Name_2, … to its values.
    void UpdateFromArray(const std::string& text, const float* values, std::int32_t count, std::int32_t valueType) {
        const std::size_t amp = text.find('&');
        if (valueType != VALUE_FLOAT_ARRAY || amp == std::string::npos || count <= 0) return;
        const std::string stem = text.substr(amp);
        if (!values || !FitsALine(stem)) return;
        TableUpdate table(VariableList);
        const std::int32_t n = std::min(count, kMaxArray);
        for (std::int32_t i = 0; i < n; ++i) table.Set(stem + "_" + std::to_string(i + 1), Fixed6(values[i]));
        SetVariableList(table.Text());
    }

    // "abc&Name" sets &Name: the text's part before its "&" for a text, the number for a number.
    void UpdateFromScalar(const std::string& text, std::int32_t value, std::int32_t valueType) {
        const std::size_t amp = text.find('&');
        if (amp == std::string::npos) return;
        std::string entry;
        if (valueType == VALUE_INT)
            entry = std::to_string(value);
        else if (valueType == VALUE_FLOAT)
            entry = Fixed6(BitsFloat(value));
        else if (valueType == VALUE_TEXT)
            entry = text.substr(0, amp);
        else
            return;
        const std::string name = text.substr(amp);
        if (!FitsALine(name) || entry.find_first_of("\r\n") != std::string::npos) return;
        TableUpdate table(VariableList);
        table.Set(name, entry);
        SetVariableList(table.Text());
    }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        Widths widths{m_width1, m_width2, m_width3};
        VariableSheet sheet(widget(), VariableList, widths);
        const bool ok = sheet.Run();
        m_width1 = widths[0];
        m_width2 = widths[1];
        m_width3 = widths[2];
        if (ok) SetVariableList(sheet.Text());
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(COrvVariableListCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvVariableListCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvVariableListCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_ON(kData, OnData)
ORV_DISP_METHOD(1, "SendVariables", SendVariables)
ORV_PROP_EX(2, "VariableList", GetVariableList, SetVariableList, VariableList, "Список переменных", .since = 0x10000)
ORV_KEPT(m_width1, "Ширина первого столбца", .since = 0x10000)
ORV_KEPT(m_width2, "Ширина второго столбца", .since = 0x10000)
ORV_KEPT(m_width3, "Ширина третьего столбца", .since = 0x10000)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvVariableListCtrl)
