// The event log: every text that arrives on pin 1 is a line of the log file
// (UTF-8, appended as it came) and a row of the table on the operator page,
// its columns cut at tabs. At a run start the table is filled again from the
// file, so the log outlives a restart of the project. The table keeps the
// newest rows (see LogModel); the file keeps every line.
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <vector>

#include "components/widgets/common/hosted.h"
#include "components/io/common/filecheck.h"
#include "components/io/common/logview/logmodel.h"
#include "components/io/common/text.h"
#include "framework/glue/module.h"
#include "components/io/common/textwrite.h"
#include "framework/orvpath.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kData{
    {.id = 1, .name = "Данные", .comment = "Данные для отображения в журнале", .y = 0.25f, .multiLink = true}};
constexpr orv::kit::In<float> kClear{{.id = 2,
                                      .name = "Очистить",
                                      .comment = "Очистка журнала",
                                      .y = 0.5f,
                                      .type = IN_BOOL,
                                      .value = VALUE_INT,
                                      .multiLink = true}};
constexpr orv::kit::In<std::string> kFile{
    {.id = 3, .name = "Файл", .comment = "Имя файла для сохранения информации журнала", .y = 0.75f}};
constexpr const orv::kit::PinHandle* kPins[] = {&kData, &kClear, &kFile};
constexpr orv::kit::Shape kShape{.displayName = "Журнал событий",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 68,
                                 .version = 0x30000,
                                 .layout = kPins};

// The pieces of a text between its separators, empty ones dropped.
std::vector<std::string> Pieces(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) end = text.size();
        if (end > at) pieces.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

int LeadingWidth(const std::string& piece) {
    const double v = orv::io::ReadLeadingNumber(piece);
    return static_cast<int>(std::clamp(v, 0.0, 10000.0));
}

}  // namespace

struct COrvTextLogCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    COrvTextLogCtrl() : CHosted(kShape, {.operatorSize = {300, 130}, .operatorPageOnly = true}) {}

    std::string GetFileName() { return fileName_; }
    void SetFileName(const std::string& name) {
        if (name != fileName_) {
            fileName_ = name;
            fileState_ = FileState::Unchecked;
            LoadFile();
        }
        SetModifiedFlag();
    }
    std::string GetHeaders() { return headers_; }
    void SetHeaders(const std::string& text) {
        ReadBackWidths();
        headers_ = text;
        RebuildColumns();
        SetModifiedFlag();
    }
    // The widths the operator dragged are what is kept.
    std::string GetWidths() {
        ReadBackWidths();
        return widths_;
    }
    void SetWidths(const std::string& text) {
        widths_ = text;
        RebuildColumns();
        SetModifiedFlag();
    }

    void OnData(const std::string& text) {
        if (m_viewMode == VIEW_DESIGN) return;
        AppendLine(text);
        AddRow(text);
        if (auto* t = Table()) orv::io::ScrollToEndSoon(*t);
    }
    void OnClear(float v) {
        if (m_viewMode != VIEW_DESIGN && v != 0.0f) model_.Clear();
    }
    void OnFile(const std::string& name) {
        if (m_viewMode != VIEW_DESIGN) SetFileName(name);
    }

    std::string headers_ = "#;Событие;Время;";
    std::string widths_ = "20\t100\t150\t";
    std::string fileName_ = "C:\\TextLog.txt";

protected:
    QWidget* MakeWidget() override {
        auto* table = orv::io::MakeLogTable(model_);
        table_ = table;
        RebuildColumns();
        return table;
    }
    void OnRunSwitched() override {
        fileState_ = FileState::Unchecked;
        failing_ = false;
        if (m_run) LoadFile();
    }

private:
    // The table from its making until it goes with the child window.
    QTableView* Table() const { return table_.data(); }

    void ReadBackWidths() {
        auto* t = Table();
        if (!t) return;
        std::string text;
        for (int w : orv::io::ColumnWidths(*t, model_.columnCount())) text += std::to_string(w) + '\t';
        widths_ = text;
    }

    // The columns anew from the titles and widths; the rows stay as they are.
    void RebuildColumns() {
        auto* t = Table();
        if (!t) return;
        const auto titles = Pieces(headers_, ';');
        const auto widths = Pieces(widths_, '\t');
        QStringList shown;
        for (const auto& title : titles) shown << QString::fromStdString(title);
        model_.SetColumns(shown);
        const int columns = model_.columnCount();
        for (int i = 0; i < columns; ++i) {
            const auto at = static_cast<std::size_t>(i);
            t->setColumnWidth(i, at < widths.size() ? LeadingWidth(widths[at]) : 100);
        }
    }

    // The line's pieces between tabs, empty ones dropped, fill the columns from the left.
    void AddRow(const std::string& text) {
        if (!Table()) return;
        QStringList cells;
        for (const auto& piece : Pieces(text, '\t')) cells << QString::fromStdString(piece);
        model_.AddRow(std::move(cells));
    }

    // The file is judged once per name (and again at each run start): a
    // refusal is said once in the event log, not at every line.
    bool MayWriteFile(const std::string& path) {
        if (fileState_ == FileState::Unchecked) {
            if (IsDrivePath(fileName_)) {
                orv::io::ReportFileTrouble(Caption, "файл " + fileName_ + " не записан: путь с буквой диска");
                fileState_ = FileState::Refused;
            } else {
                fileState_ = orv::io::MayWrite(Caption, path) ? FileState::Allowed : FileState::Refused;
            }
        }
        return fileState_ == FileState::Allowed;
    }

    void AppendLine(const std::string& text) {
        const std::string path = MakeAbsolutePath(fileName_);
        if (path.empty() || !MayWriteFile(path)) return;
        if (!IsExistingFile(path)) EnsureFileDirectory(path);
        std::string why;
        if (!orv::io::WriteUtf8TextFile(path, text + '\n', orv::io::WriteMode::Append, &why)) {
            // Said once until a line is written again.
            if (!failing_) orv::io::ReportFileTrouble(Caption, "файл " + path + " не записан: " + why);
            failing_ = true;
        } else {
            failing_ = false;
        }
    }

    // At a run start on the operator page: the rows of a ".txt" log file.
    void LoadFile() {
        if (!Table() || !m_run) return;
        const std::string path = MakeAbsolutePath(fileName_);
        if (path.find(".txt") == std::string::npos) return;
        if (!IsExistingFile(path)) {
            if (MayWriteFile(path)) EnsureFileDirectory(path);
            return;
        }
        std::string text;
        if (!orv::io::ReadUtf8TextFile(path, text)) {
            model_.Clear();
            return;
        }
        // Only the newest lines can be shown: the rest is not cut into rows at all.
        std::vector<std::string_view> lines;
        std::string_view rest = text;
        std::size_t end = rest.size();
        while (end > 0 && lines.size() < orv::io::kMaxShownRows) {
            const std::size_t start = rest.rfind('\n', end - 1);
            const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
            std::string_view line = rest.substr(from, end - from);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (!line.empty()) lines.push_back(line);
            if (start == std::string_view::npos) break;
            end = start;
        }
        model_.Clear();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) AddRow(std::string(*it));
        orv::io::ScrollToEndSoon(*Table());
    }

    // A drive path ("C:\TextLog.txt") names no folder on this system.
    static bool IsDrivePath(const std::string& name) {
        return name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    }

    enum class FileState { Unchecked, Allowed, Refused };
    orv::io::LogModel model_;
    QPointer<QTableView> table_;
    FileState fileState_ = FileState::Unchecked;
    bool failing_ = false;
};

ORV_BEGIN_MEMBERS(COrvTextLogCtrl, orv::ind::CHosted)
ORV_ON(kData, OnData)
ORV_ON(kClear, OnClear)
ORV_ON(kFile, OnFile)
ORV_DISP_PROPERTY_EX(1, "m_sFileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(2, "CollumnHeaders", GetHeaders, SetHeaders)
ORV_DISP_PROPERTY_EX(3, "CollumnWidth", GetWidths, SetWidths)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTextLogCtrl)
