// The string table: each string array that arrives names its column in its
// text; an array for a column shown replaces it, one with a new name adds a
// column on the right, up to 100. A pulse on the reset pin or Clear empties
// the table. The operator may drag the column widths; they are kept as text.
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <array>

#include "components/indicators/OrvStrViewer/stringtable.h"
#include "components/widgets/common/hosted.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<orv::kit::Strings> kText{
    {.id = 1, .name = "{ Текст }", .comment = "Данные для отображения", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kReset{
    {.id = 2, .name = "Сброс", .comment = "Очистка таблицы", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kText, &kReset};
constexpr orv::kit::Shape kShape{.displayName = "Таблица",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 52,
                                 .version = 0x10000,
                                 .layout = kPins};

constexpr std::size_t kMaxColumns = 100;
constexpr int kDefaultWidth = 100;

}  // namespace

struct COrvStrViewerCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    COrvStrViewerCtrl() : CHosted(kShape, {.operatorSize = {350, 200}, .operatorPageOnly = true}) {
        widths_.fill(kDefaultWidth);
    }

    void Clear() {
        records_.clear();
        Rebuild();
    }

    std::string GetColumnWidth() {
        if (Table()) widthText_ = ShownWidths();
        return widthText_;
    }
    // Each piece before a ";" is a column's width; a piece that is no number
    // leaves that width at 100. They apply to the columns not shown yet.
    void SetColumnWidth(const std::string& text) {
        widthText_ = text;
        ApplyWidthText();
        SetModifiedFlag();
    }

    // A string array fills the column its text names (a new name adds one).
    void OnText(orv::kit::Strings strings, const orv::kit::Arrival& a) {
        const std::string& text = a.text();
        if (m_viewMode == VIEW_DESIGN || text.empty()) return;
        auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& c) { return c.name == text; });
        if (it == records_.end()) {
            if (records_.size() >= kMaxColumns) return;
            it = records_.insert(records_.end(), strviewer::Column{text, nullptr});
        }
        it->strings = std::make_shared<const std::vector<std::string>>(strings.begin(), strings.end());
        Rebuild();
    }

    void OnReset(std::int32_t v) {
        if (m_viewMode != VIEW_DESIGN && v != 0) Clear();
    }

    std::string widthText_;

protected:
    QWidget* MakeWidget() override {
        auto* table = new QTableView;
        table->setModel(&model_);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setShowGrid(true);
        table->setWordWrap(false);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        table->verticalHeader()->hide();
        table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
        table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        return table;
    }
    void OnRunSwitched() override {
        if (!m_run && Table()) widthText_ = ShownWidths();
        // The columns belong to one run; the table keeps showing the last
        // ones until the next array rebuilds it.
        records_.clear();
    }
    void OnSettingsApplied() override { ApplyWidthText(); }

private:
    QTableView* Table() const { return static_cast<QTableView*>(Hosted()); }

    void ApplyWidthText() {
        widths_.fill(kDefaultWidth);
        std::string_view rest = widthText_;
        for (std::size_t i = 0; i < kMaxColumns; ++i) {
            const std::size_t end = rest.find(';');
            if (end == std::string_view::npos) break;
            std::string_view piece = rest.substr(0, end);
            rest.remove_prefix(end + 1);
            while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
            const bool negative = !piece.empty() && piece.front() == '-';
            if (!piece.empty() && (piece.front() == '-' || piece.front() == '+')) piece.remove_prefix(1);
            if (piece.empty() || piece.front() < '0' || piece.front() > '9') continue;
            long width = 0;
            for (char c : piece) {
                if (c < '0' || c > '9') break;
                width = std::min(width * 10 + (c - '0'), 100000L);
            }
            widths_[i] = static_cast<int>(negative ? -width : width);
        }
    }

    // The widths of the columns shown, each followed by ";".
    std::string ShownWidths() const {
        std::string text;
        if (auto* t = Table())
            for (int i = 0; i < model_.columnCount(); ++i) text += std::to_string(t->columnWidth(i)) + ';';
        return text;
    }

    // The table anew from the records; the widths of the columns shown, the
    // operator's among them, are read back first.
    void Rebuild() {
        QTableView* table = Table();
        if (!table) return;
        for (int i = 0; i < model_.columnCount() && i < static_cast<int>(kMaxColumns); ++i)
            widths_[static_cast<std::size_t>(i)] = table->columnWidth(i);
        model_.Show(records_);
        for (int i = 0; i < model_.columnCount(); ++i)
            table->setColumnWidth(i, std::max(widths_[static_cast<std::size_t>(i)], 0));
    }

    std::vector<strviewer::Column> records_;
    strviewer::StringTableModel model_;
    std::array<int, kMaxColumns> widths_{};
};

ORV_BEGIN_MEMBERS(COrvStrViewerCtrl, orv::ind::CHosted)
ORV_ON(kText, OnText)
ORV_ON(kReset, OnReset)
ORV_DISP_METHOD(1, "Clear", Clear)
ORV_PROP_EX(2, "CollumnWidth", GetColumnWidth, SetColumnWidth, widthText_, "")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvStrViewerCtrl)
