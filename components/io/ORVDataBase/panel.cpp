/*
 * Shows rows of text in a list under a filter row of two dates, a search line and two buttons, and
 * can put a report file in the list's place. RowsModel holds the titles and rows and tells the
 * attached list about changes; Panel arranges the widgets and keeps track of which view is
 * showing. Clicks and row selections leave through the hooks, while Enter in the search line goes
 * to the owner window as a posted message. Titles must be set before FitColumns, which divides the
 * list's width by their number.
 */
#include "components/io/ORVDataBase/panel.h"

#include <QDateEdit>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <set>

#include "components/io/common/logview/logmodel.h"
#include "platform/win/window.h"

namespace orv::io::dbtable {

namespace {

// Red sits in the low byte, then green, then blue: 0x0000FF is pure red and 0xFF0000 pure blue.
// Bits above the low 24 are ignored.
QColor FromColour(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The panel's fonts: the face its texts were drawn in first, or the nearest sans serif.
QFont PanelFont(int pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("Curier New"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A button's text in its font, or smaller until it fits the button's width.
void FitText(QPushButton& button, const QFont& font) {
    constexpr int kRoom = 10;  // the frame's and the icon's margins
    QFont fitted = font;
    // A 60 pixel button without an icon leaves 50 for the text; a 90 pixel one with a 16 pixel
    // icon leaves 90 - 10 - 20 = 60.
    const int room = button.width() - kRoom - (button.icon().isNull() ? 0 : button.iconSize().width() + 4);
    // Stops at 9 pixels even if the text is still too wide. The search starts from the full font
    // on every call, so text shrunk earlier grows back once there is room.
    while (fitted.pixelSize() > 9 && QFontMetrics(fitted).horizontalAdvance(button.text()) > room)
        fitted.setPixelSize(fitted.pixelSize() - 1);
    button.setFont(fitted);
}

constexpr int kRowHeight = 40;        // the filter row
constexpr int kPickerWidth = 140;     // a picker that gives no width of its own
constexpr int kScrollBarRoom = 20;

}  // namespace

// ---- the rows ---------------------------------------------------------------------------

void RowsModel::SetColumns(const std::vector<std::string>& columns) {
    beginResetModel();
    titles_.clear();
    // The first column gets no title, so titles {a, b, c} show as b, c. data() makes the same
    // shift with its + 1, and the two must change together.
    for (std::size_t i = 1; i < columns.size(); ++i) titles_ << QString::fromStdString(columns[i]);
    endResetModel();
}

void RowsModel::Clear(bool columns) {
    beginResetModel();
    rows_.clear();
    if (columns) titles_.clear();
    endResetModel();
}

// Replaces all rows in one model reset and applies no row limit; only Append trims.
void RowsModel::Fill(std::vector<ShownRow> rows) {
    beginResetModel();
    rows_.clear();
    for (auto& r : rows) rows_.push_back(std::move(r));
    endResetModel();
}

void RowsModel::Append(ShownRow row, std::size_t limit) {
    // Drops at most one old row per call, so a smaller limit holds the count steady but does not
    // shrink it. With a limit of 0 the newest row is still kept.
    if (!rows_.empty() && rows_.size() >= limit) {
        beginRemoveRows({}, 0, 0);
        rows_.pop_front();
        endRemoveRows();
    }
    // Taken after the removal, since the new row's index depends on it: with 3 rows and a limit of
    // 3, the oldest goes and the new one lands at 2.
    const int at = static_cast<int>(rows_.size());
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
}

// Gives null for an index out of range. The pointer refers into rows_, so use it before the rows
// change again.
const ShownRow* RowsModel::At(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

// The table is flat: a valid parent means a cell, and cells have no children.
int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : titles_.size(); }

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    const ShownRow* row = index.isValid() ? At(index.row()) : nullptr;
    if (!row) return {};
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            // View column 0 reads cells[1], matching the titles. A row with fewer cells than
            // titles shows empty text there.
            const auto cell = static_cast<std::size_t>(index.column()) + 1;
            return cell < row->cells.size() ? QString::fromStdString(row->cells[cell]) : QString();
        }
        case Qt::BackgroundRole: return FromColour(row->colour);
        // The text takes the inverse of the background: white 0xFFFFFF gives black, red 0x0000FF
        // gives cyan 0xFFFF00.
        case Qt::ForegroundRole: return FromColour(~row->colour & 0xFFFFFF);
        default: return {};
    }
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return {};
}

// ---- the search line --------------------------------------------------------------------

void SearchLine::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QString now = text();
        // Pressing Enter again on unchanged text posts nothing; the text has to differ from the
        // last one reported.
        if (now != reported_) {
            reported_ = now;
            orv::win::PostMessage(owner_, kSearchEnter);
        }
    }
    QLineEdit::keyReleaseEvent(event);
}

// ---- the panel --------------------------------------------------------------------------

Panel::Panel(orv::win::HWND owner, RowsModel& model, Hooks hooks)
    : hooks_(std::move(hooks)), regular_(PanelFont(15, QFont::Normal)), bold_(PanelFont(16, QFont::ExtraBold)) {
    setAutoFillBackground(true);
    QPalette back = palette();
    back.setColor(QPalette::Window, QColor(255, 251, 240));
    setPalette(back);

    auto picker = [this] {
        auto* p = new QDateEdit(QDate::currentDate(), this);
        p->setCalendarPopup(true);
        p->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        p->setFont(regular_);
        return p;
    };
    start_ = picker();
    end_ = picker();
    searchButton_ = new QPushButton(QStringLiteral("Поиск"), this);
    searchButton_->setFont(regular_);
    searchButton_->setCursor(Qt::PointingHandCursor);
    viewButton_ = new QPushButton(QStringLiteral("Просмотр"), this);
    viewButton_->setFont(regular_);
    search_ = new SearchLine(owner);
    search_->setParent(this);
    search_->setFont(regular_);

    list_ = orv::io::MakeLogTable(model);
    list_->setParent(this);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->horizontalHeader()->setStretchLastSection(false);

    connect(searchButton_, &QPushButton::clicked, this, [this] {
        if (hooks_.search) hooks_.search();
    });
    connect(viewButton_, &QPushButton::clicked, this, [this] {
        if (hooks_.view) hooks_.view();
    });
    // The selection model belongs to the model set on the list, so this connection has to follow
    // MakeLogTable.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) {
                // A selected row arrives as one index per column; the set reduces them to a single
                // hook call per row.
                std::set<int> rows;
                for (const QModelIndex& i : selected.indexes()) rows.insert(i.row());
                for (int r : rows)
                    if (hooks_.selected) hooks_.selected(r);
            });
    LayoutPanel();
}

QDate Panel::StartDate() const { return start_->date(); }
QDate Panel::EndDate() const { return end_->date(); }
QString Panel::SearchText() const { return search_->text(); }

void Panel::SetFilterVisible(bool visible) {
    filterVisible_ = visible;
    for (QWidget* w : std::initializer_list<QWidget*>{start_, end_, search_, searchButton_, viewButton_})
        w->setVisible(visible);
    LayoutPanel();
}

void Panel::FitColumns() {
    const int columns = list_->model()->columnCount();
    if (columns <= 0) return;
    // Works from the list's current width, so lay out first. A list 823 wide with 4 columns gives
    // (823 - 20) / 4 = 200 each, the remainder staying unused.
    const int width = std::max(0, (list_->width() - kScrollBarRoom) / columns);
    for (int i = 0; i < columns; ++i) list_->setColumnWidth(i, width);
}

void Panel::ScrollToEnd() { orv::io::ScrollToEndSoon(*list_); }

void Panel::ShowReport(const QString& file) {
    list_->hide();
    if (!report_) {
        report_ = new QTextBrowser(this);
        // Clicking a link must not navigate away from the report.
        report_->setOpenLinks(false);
        LayoutPanel();
    }
    const QUrl url = QUrl::fromLocalFile(file);
    // Setting the same address again would not read the file anew, so a report rewritten under the
    // same name needs reload().
    if (report_->source() == url)
        report_->reload();
    else
        report_->setSource(url);
    report_->show();
    SetReportLook(true);
}

void Panel::ShowList() {
    if (report_) report_->hide();
    list_->show();
    SetReportLook(false);
}

// In the report view the view button closes it and the search button prints;
// the pickers and the search line wait.
void Panel::SetReportLook(bool report) {
    // Set before FitButtons, which picks the view button's font by it. The buttons keep their
    // hooks in both views; only their look changes here.
    reportShown_ = report;
    viewButton_->setText(report ? QStringLiteral("X") : QStringLiteral("Просмотр"));
    for (QWidget* w : std::initializer_list<QWidget*>{start_, end_, search_}) w->setEnabled(!report);
    QIcon icon;
    if (report) {
        icon = QIcon::fromTheme(QStringLiteral("document-print"));
        if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    }
    searchButton_->setIcon(icon);
    searchButton_->setText(report ? QStringLiteral("Печать...") : QStringLiteral("Поиск"));
    // Comes after the new icon and texts, because the fitting measures both.
    FitButtons();
    searchButton_->repaint();
}

void Panel::FitButtons() {
    FitText(*viewButton_, reportShown_ ? bold_ : regular_);
    FitText(*searchButton_, regular_);
}

void Panel::PrintPreview() {
    if (!report_) return;
    QPrintPreviewDialog preview(this);
    // The dialog asks for painting whenever it needs pages, possibly more than once, so the report
    // is printed afresh on each request.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* printer) {
        if (report_) report_->print(printer);
    });
    preview.exec();
}

void Panel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutPanel();
}

void Panel::LayoutPanel() {
    const int w = width(), h = height();
    const QRect below(0, kRowHeight + 1, w, std::max(0, h - kRowHeight - 1));
    if (!filterVisible_) {
        // The report view, when there is one, keeps its place.
        list_->setGeometry(0, 0, w, h);
        return;
    }
    // Both pickers share the first one's preferred width.
    int picker = start_->sizeHint().width();
    if (picker <= 0) picker = kPickerWidth;
    start_->setGeometry(0, 0, picker, kRowHeight);
    end_->setGeometry(picker + 2, 0, picker, kRowHeight);
    // The search line takes what is left, with 2 pixel gaps. For w = 800 and picker = 140 it runs
    // from 284 to 646, the search button from 648 to 738 and the view button from 740 to 800. In a
    // narrow panel its width stops at 0.
    search_->setGeometry(2 * picker + 4, 0, std::max(0, w - 2 * picker - 158), kRowHeight);
    searchButton_->setGeometry(w - 152, 0, 90, kRowHeight);
    viewButton_->setGeometry(w - 60, 0, 60, kRowHeight);
    // The icon and text fitting relies on the button widths set just above.
    FitButtons();
    list_->setGeometry(below);
    if (report_) report_->setGeometry(below);
}

}  // namespace orv::io::dbtable
