// The extended log: lines that arrive on pin 1 become rows of the table on
// the operator page, cut into cells at the delimiter. Its settings: the
// column titles and widths (separated by the delimiter too), a running
// number in the first column, Unix times (ten digits) shown as local dates,
// and keywords that colour a row. It keeps no file: the rows belong to the
// run. Titles, widths and keywords take effect at the next run start.
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "components/widgets/common/hosted.h"
#include "components/io/common/logview/logmodel.h"
#include "components/io/common/text.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

// The pins came with 3.2, the running number and the keywords with 3.4: a
// log stored by an earlier version has none of them. Each pin is a run of
// one pin, or of none.
constexpr std::uint32_t kPinsVersion = 0x30002;
constexpr orv::kit::InGroup<std::string> kLine{{.name = "Строка", .comment = "Строка для вывода", .multiLink = true}, {}};
constexpr orv::kit::InGroup<float> kClear{
    {.name = "Очистить", .comment = "Очистить журнал", .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}, {}};
constexpr const orv::kit::PinHandle* kPins[] = {&kLine, &kClear};
constexpr orv::kit::Shape kShape{.displayName = "Расширенный журнал",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 50,
                                 .version = 0x30005,
                                 .layout = kPins};

constexpr const char* kYes = "Да";

// The pieces of text between occurrences of the delimiter, cut exactly at
// each (a delimiter of several characters leaves nothing of itself behind);
// none for an empty text or an empty delimiter.
std::vector<std::string> Cut(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    if (text.empty() || delimiter.empty()) return pieces;
    orv::io::SplitString(text, delimiter, pieces);
    return pieces;
}

// A cell of exactly ten characters whose leading number is above 999999999
// is a Unix time: it shows as the local date and time.
std::string TimestampCell(const std::string& full, const std::string& shown) {
    if (full.size() != 10) return shown;
    long long seconds = 0;
    std::size_t i = 0;
    while (i < full.size() && full[i] >= '0' && full[i] <= '9') seconds = seconds * 10 + (full[i++] - '0');
    if (seconds <= 999999999) return shown;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[64];
    if (!localtime_r(&t, &local))
        std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i:%02i", -1, -1, -1, -1, -1, -1);
    else
        std::snprintf(text, sizeof text, "%04i-%02i-%02i %02i:%02i:%02i", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

}  // namespace

struct CORVTextLogExCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    CORVTextLogExCtrl() : CHosted(kShape, {.operatorSize = {350, 150}, .operatorPageOnly = true}) {}

    void Repaint() { InvalidateControl(); }

    std::string GetAutoincrement() { return autoincrement_; }
    void SetAutoincrement(const std::string& v) {
        autoincrement_ = v;
        Repaint();
        SetModifiedFlag();
    }
    std::string GetSpecialKey() { return keywords_; }
    void SetSpecialKey(const std::string& v) {
        keywords_ = v;
        SetModifiedFlag();
    }
    std::int32_t GetSpecialColor() { return highlight_; }
    void SetSpecialColor(std::int32_t v) {
        highlight_ = v;
        SetModifiedFlag();
    }

    void OnLine(int, const std::string& text) {
        if (m_viewMode != VIEW_DESIGN) AddLine(text);
    }
    void OnClear(int, float v) {
        if (m_viewMode == VIEW_DESIGN || v == 0.0f) return;
        model_.Clear();
        number_ = 1;
    }

    std::string columns_;
    std::string widths_;
    std::string delimiter_;
    std::string autoincrement_ = "Нет";
    std::string keywords_;
    std::int32_t highlight_ = 0xFFFF;

protected:
    int PinCount(const orv::kit::PinHandle&) const override {
        return m_loadedVersion == 0 || m_loadedVersion >= kPinsVersion ? 1 : 0;
    }
    QWidget* MakeWidget() override {
        model_.SetStriped(true);
        table_ = orv::io::MakeLogTable(model_);
        return table_;
    }
    void OnRunSwitched() override {
        if (!m_run) return;
        keywordList_ = keywords_.empty() ? std::vector<std::string>{} : Cut(keywords_, ";");
        const int bgr = highlight_;
        model_.SetHighlight(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
        RebuildColumns();
    }

private:
    // The table from its making until it goes with the child window.
    QTableView* Table() const { return table_.data(); }

    void RebuildColumns() {
        auto* t = Table();
        if (!t) return;
        model_.Clear();
        const auto titles = Cut(columns_, delimiter_);
        const auto widths = Cut(widths_, delimiter_);
        QStringList shown;
        for (const auto& title : titles) shown << QString::fromStdString(title);
        model_.SetColumns(shown);
        const int columns = model_.columnCount();
        if (titles.empty()) return;
        const int even = (rect().width() - 20) / static_cast<int>(titles.size());
        for (int i = 0; i < columns; ++i) {
            const auto at = static_cast<std::size_t>(i);
            const double given = widths.size() == titles.size() ? orv::io::ReadLeadingNumber(widths[at]) : even;
            t->setColumnWidth(i, static_cast<int>(std::clamp(given, 0.0, 10000.0)));
        }
    }

    void AddLine(const std::string& text) {
        auto* t = Table();
        if (!t || text.empty()) return;
        // A line ends at its first CR or LF; the cell it ends in still counts
        // its whole length when it is tested for a time.
        const std::size_t end = text.find_first_of("\r\n");
        const auto full = Cut(text, delimiter_);
        const auto cells = end == std::string::npos ? full : Cut(text.substr(0, end), delimiter_);
        if (cells.empty()) return;
        QStringList row;
        if (autoincrement_ == kYes) row << QString::number(number_);
        for (std::size_t i = 0; i < cells.size(); ++i)
            row << QString::fromStdString(TimestampCell(full[i], cells[i]));
        model_.AddRow(row, Marked(row));
        orv::io::ScrollToEndSoon(*t);
        ++number_;
    }

    // A row is marked when a column it shows holds a keyword (an empty
    // keyword, from a list that ends in ";", is in every row).
    bool Marked(const QStringList& row) const {
        if (keywords_.empty()) return false;
        const int shown = std::min<int>(row.size(), model_.columnCount());
        for (const auto& word : keywordList_) {
            const QString w = QString::fromStdString(word);
            for (int i = 0; i < shown; ++i)
                if (row[i].contains(w)) return true;
            if (w.isEmpty()) return true;
        }
        return false;
    }

    orv::io::LogModel model_;
    QPointer<QTableView> table_;
    std::vector<std::string> keywordList_;
    int number_ = 1;
};

ORV_BEGIN_MEMBERS(CORVTextLogExCtrl, orv::ind::CHosted)
ORV_ON(kLine, OnLine)
ORV_ON(kClear, OnClear)
ORV_PROP_NOTIFY(1, "Columns", columns_, "Заголовок таблицы", Repaint)
ORV_PROP_NOTIFY(3, "Widths", widths_, "Ширина столбцов", Repaint, .since = 0x30003)
ORV_PROP_NOTIFY(2, "Delimiter", delimiter_, "Символ-разделитель", Repaint)
ORV_KEPT(autoincrement_, "Автоинкремент первого столбца", .since = 0x30004)
ORV_KEPT(keywords_, "Ключевые слова для выделения цветом", .since = 0x30004)
ORV_KEPT(highlight_, "Цвет выделения предупреждения", .since = 0x30004)
// Scripts reach these three by their Russian names; the project file keeps them by the type library's.
ORV_DISP_PROPERTY_EX_NAMED(4, "Автоинкремент первого столбца", "Autoincrement", GetAutoincrement, SetAutoincrement)
ORV_DISP_PROPERTY_EX_NAMED(5, "Ключевые слова для выделения цветом", "SpecialKey", GetSpecialKey, SetSpecialKey)
ORV_DISP_PROPERTY_EX_NAMED(6, "Цвет выделения ключевых слов", "SpecialColor", GetSpecialColor, SetSpecialColor)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTextLogExCtrl)
