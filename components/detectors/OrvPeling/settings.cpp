/*
 * Turns the stored pair text into lines and runs the modal sheet on which the zone, the sensors
 * and the pairs are edited. The sheet works on its own copies: the constructor fills two grids and
 * four text fields from them, and OK or Apply reads the widgets back into the copies before
 * handing them to the caller's function. The pair text makes a round trip, so what the sheet
 * writes has to stay readable by the parser. The two pages meet in the sensor menu, which offers
 * for a pair cell the sensors enabled on the zone page.
 */
#include "components/detectors/OrvPeling/settings.h"

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "framework/gridpanel.h"
#include "framework/msflexgrid.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

namespace peling {

namespace com = orv::com;

bool ParsePairs(std::string_view text, std::vector<PairLine>& out) {
    out.clear();
    // The view is consumed from the front. The end of the line is declared in the loop head so
    // that the step can drop the line and its line feed after a continue as well.
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const std::size_t tab = line.find('\t');
            fields.push_back(line.substr(0, tab));
            // Without a tab the whole rest is taken off; npos + 1 would wrap to 0, remove nothing
            // and keep the loop running. "P\tA\tB\t" gives P, A, B and then an empty rest, so the
            // closing tab adds no fourth field.
            line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
        }
        if (fields.size() < 3) return false;
        // The limit is 16 * 15 / 2 = 120, so the 121st non-empty line ends the reading with false.
        if (out.size() >= kMostPairs) return false;
        out.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
    }
    return true;
}

int SensorNumber(const std::string& text) {
    // Skip the seven characters of "Датчик " (UTF-8 letters take two bytes).
    std::size_t at = 0;
    // Each round steps over one lead byte and then over its continuation bytes (10xxxxxx). For
    // "Датчик 12" that is six letters of two bytes and a space, so at becomes 13 and the rest is
    // "12".
    for (int skipped = 0; skipped < 7 && at < text.size(); ++skipped) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    // A text shorter than seven characters leaves at on the terminating zero, and atoi makes 0 of
    // the empty rest.
    return std::atoi(text.c_str() + at);
}

namespace {

constexpr int kRightButton = 2;
// Row 0 holds the headings, row 1 the zone and rows 2 to 17 the sensors; column 0 holds the
// labels.
constexpr int kZoneRows = 2 + kSensors, kZoneColumns = 6;
constexpr int kEnableColumn = 5;
constexpr int kSensorCommand = 1000;

// to_chars writes a period whatever the locale is. The largest float takes 39 digits, a sign, the
// period and one decimal, 42 characters, so the buffer is long enough.
std::string Fixed1(float v) {
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, 1);
    return r.ec == std::errc() ? std::string(text, r.ptr) : std::string("0.0");
}
// A cell's number as _wtof reads it: its leading number, 0 when there is none.
float CellNumber(const std::string& text) { return COrvBasicOle::ParseFloat(text).value_or(0.0f); }

class Sheet {
public:
    // The pages, layouts and buttons made with new belong to dialog_ through their Qt parents;
    // addTab and addLayout give a parent to those made without one.
    Sheet(QWidget* parent, const zoneSettingsS& zone, const pairSettingsS& pairs)
        : zone_(zone), pairs_(pairs), dialog_(parent) {
        dialog_.setWindowTitle(QStringLiteral("Пелингатор"));
        dialog_.setObjectName(QStringLiteral("PelingSettings"));
        auto* layout = new QVBoxLayout(&dialog_);
        auto* tabs = new QTabWidget(&dialog_);
        layout->addWidget(tabs, 1);

        auto* zonePage = new QWidget;
        tabs->addTab(zonePage, QStringLiteral("Настройка параметров"));
        auto* zoneLayout = new QVBoxLayout(zonePage);
        zoneGrid_ = std::make_unique<orv::framework::GridPanel>(zonePage, QSize(460, 380));
        zoneLayout->addWidget(zoneGrid_->widget(), 1);
        // The grid's host handle is kept as a dynamic property, so code that holds just the dialog
        // can ask for it by name.
        dialog_.setProperty("zoneGrid", QVariant::fromValue<qulonglong>(zoneGrid_->hostHandle()));
        zoneGrid_->onDoubleClick = [this] { ZoneDoubleClick(); };

        auto* pairPage = new QWidget;
        tabs->addTab(pairPage, QStringLiteral("Корреляционные пары:"));
        auto* pairLayout = new QVBoxLayout(pairPage);
        auto* form = new QFormLayout;
        averaging_ = Edit(pairPage, "averaging", QString::number(pairs_.averaging));
        fromCorrelator_ = Edit(pairPage, "averagingFromCorrelator", QString::number(pairs_.averagingFromCorrelator));
        frequency_ = Edit(pairPage, "frequency", QString::number(pairs_.correlatorFrequency));
        speed_ = Edit(pairPage, "waveSpeed", QString::number(pairs_.waveSpeed));
        form->addRow(QStringLiteral("Время расчета (сек)"), averaging_);
        form->addRow(QStringLiteral("Время усреднения (из корр.)"), fromCorrelator_);
        form->addRow(QStringLiteral("Частота сигнала"), frequency_);
        form->addRow(QStringLiteral("Vзв (м\\с)"), speed_);
        pairLayout->addLayout(form);
        pairGrid_ = std::make_unique<orv::framework::GridPanel>(pairPage, QSize(460, 260));
        pairLayout->addWidget(pairGrid_->widget(), 1);
        dialog_.setProperty("pairGrid", QVariant::fromValue<qulonglong>(pairGrid_->hostHandle()));
        auto* row = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("Добавить пару"), pairPage);
        auto* remove = new QPushButton(QStringLiteral("Удалить"), pairPage);
        row->addWidget(add);
        row->addWidget(remove);
        row->addStretch(1);
        pairLayout->addLayout(row);
        pairGrid_->onDoubleClick = [this] {
            // Row 0 is the heading row and must not be opened for editing.
            if (pairGrid_->grid().GetProperty(GRID_Row) >= 1) pairGrid_->grid().BeginCellEdit();
        };
        pairGrid_->onMouseUp = [this](int button) {
            if (button == kRightButton) SensorMenu();
        };
        QObject::connect(add, &QPushButton::clicked, &dialog_, [this] { AddPair(); });
        QObject::connect(remove, &QPushButton::clicked, &dialog_, [this] { RemovePair(); });

        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &dialog_);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
        buttons->button(QDialogButtonBox::Apply)->setText(QStringLiteral("Применить"));
        layout->addWidget(buttons);
        // All three buttons come through this one handler, which alone decides on closing. A
        // refused field returns before apply, so the sheet stays open and nothing is handed over;
        // OK does what Apply does and then closes.
        QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog_, [this, buttons](QAbstractButton* b) {
            const auto role = buttons->buttonRole(b);
            if (role == QDialogButtonBox::RejectRole) return dialog_.reject();
            if (!ReadBack()) return;
            if (apply) apply(zone_, pairs_);
            if (role == QDialogButtonBox::AcceptRole) dialog_.accept();
        });
        FillZone();
        FillPairs();
    }

    void Run() { dialog_.exec(); }

    std::function<void(const zoneSettingsS&, const pairSettingsS&)> apply;

private:
    static QLineEdit* Edit(QWidget* page, const char* name, const QString& text) {
        auto* e = new QLineEdit(text, page);
        e->setObjectName(QString::fromUtf8(name));
        return e;
    }

    // ---- the zone page ---------------------------------------------------------------
    void FillZone() {
        // A grid that is not ready stays unfilled; ReadZone makes the same check, so zone_ then
        // keeps the values it came with.
        if (!zoneGrid_->ready()) return;
        CMSFlexGrid& g = zoneGrid_->grid();
        g.SetProperty(GRID_Rows, kZoneRows);
        g.SetProperty(GRID_Cols, kZoneColumns);
        g.SetProperty(GRID_FixedRows, 1);
        g.SetProperty(GRID_FixedCols, 1);
        const char* heads[] = {"", "X1", "Y1", "X2", "Y2", "+\\-"};
        for (int c = 0; c < kZoneColumns; ++c) g.SetCellText(0, c, heads[c]);
        g.SetCellText(1, 0, "Координаты зоны:");
        const float zone[] = {zone_.x1, zone_.y1, zone_.x2, zone_.y2};
        for (int c = 1; c <= 4; ++c) g.SetCellText(1, c, Fixed1(zone[c - 1]));
        for (int k = 0; k < kSensors; ++k) {
            const sensorPosS& s = zone_.sensors[std::size_t(k)];
            g.SetCellText(2 + k, 0, "              Датчик " + std::to_string(k + 1) + ":");
            g.SetCellText(2 + k, 1, Fixed1(s.x));
            g.SetCellText(2 + k, 2, Fixed1(s.y));
            // The marks are compared as whole strings, trailing space included, by ZoneDoubleClick
            // and ReadZone. Change them in all three places together.
            g.SetCellText(2 + k, kEnableColumn, s.enabled ? "+ " : "- ");
        }
    }

    void ZoneDoubleClick() {
        CMSFlexGrid& g = zoneGrid_->grid();
        const int row = g.GetProperty(GRID_Row), column = g.GetProperty(GRID_Col);
        if (row >= 2 && column == kEnableColumn) {
            g.SetCellText(row, column, g.GetCellText(row, column) == "- " ? "+ " : "- ");
            return;
        }
        // A sensor has one point, so its X2 and Y2 cells stay blank and closed to editing; the
        // zone row likewise has no mark to edit.
        if (row >= 2 && (column == 3 || column == 4)) return;
        if (row == 1 && column == kEnableColumn) return;
        g.BeginCellEdit();
    }

    void ReadZone() {
        if (!zoneGrid_->ready()) return;
        // Ends an open cell edit before the cells are read. Both OK and the sensor menu can arrive
        // while a cell is still being edited.
        zoneGrid_->EndEdit();
        CMSFlexGrid& g = zoneGrid_->grid();
        zone_.x1 = CellNumber(g.GetCellText(1, 1));
        zone_.y1 = CellNumber(g.GetCellText(1, 2));
        zone_.x2 = CellNumber(g.GetCellText(1, 3));
        zone_.y2 = CellNumber(g.GetCellText(1, 4));
        for (int k = 0; k < kSensors; ++k) {
            sensorPosS& s = zone_.sensors[std::size_t(k)];
            s.x = CellNumber(g.GetCellText(2 + k, 1));
            s.y = CellNumber(g.GetCellText(2 + k, 2));
            // Whatever differs from "- " counts as enabled, an empty cell too. sensorCount has no
            // cell and passes through the sheet unchanged.
            s.enabled = g.GetCellText(2 + k, kEnableColumn) != "- " ? 1 : 0;
        }
    }

    // ---- the pairs page --------------------------------------------------------------
    void FillPairs() {
        if (!pairGrid_->ready()) return;
        std::vector<PairLine> lines;
        // The result is not needed here: when the text is refused, lines still holds the pairs
        // read before the refused line, and those are shown.
        ParsePairs(pairs_.pairsText, lines);
        CMSFlexGrid& g = pairGrid_->grid();
        g.SetProperty(GRID_Cols, 3);
        g.SetProperty(GRID_Rows, static_cast<std::int32_t>(lines.size()) + 1);
        g.SetProperty(GRID_FixedRows, 1);
        g.SetProperty(GRID_FixedCols, 1);
        g.SetCellText(0, 0, "№ пары");
        g.SetCellText(0, 1, "Датчик i");
        g.SetCellText(0, 2, "Датчик j");
        for (int c = 0; c < 3; ++c)
            if (pairs_.columnWidths[std::size_t(c)] > 0) g.SetColumnWidth(c, pairs_.columnWidths[std::size_t(c)]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            g.SetCellText(r, 0, lines[i].label);
            g.SetCellText(r, 1, lines[i].sensorI);
            g.SetCellText(r, 2, lines[i].sensorJ);
        }
    }

    void AddPair() {
        if (!pairGrid_->ready()) return;
        pairGrid_->EndEdit();
        CMSFlexGrid& g = pairGrid_->grid();
        // The count includes the heading row. With three pairs rows is 4, which is at once the
        // index of the new row and the number in its label.
        const int rows = g.GetProperty(GRID_Rows);
        if (rows - 1 >= static_cast<int>(kMostPairs)) return;
        g.SetProperty(GRID_Rows, rows + 1);
        g.SetCellText(rows, 0, "Взаимная пара №" + std::to_string(rows) + ":");
    }

    // The current pair's row goes; the rows below move up.
    void RemovePair() {
        if (!pairGrid_->ready()) return;
        pairGrid_->EndEdit();
        CMSFlexGrid& g = pairGrid_->grid();
        const int rows = g.GetProperty(GRID_Rows), row = g.GetProperty(GRID_Row);
        if (row < 1 || row >= rows) return;
        // Copies upwards in rising order, so each row is read before it is overwritten. With rows
        // 5 and row 2, row 3 goes to 2 and row 4 to 3, then the last row is cut off. Labels move
        // with their rows and are not renumbered.
        for (int r = row; r + 1 < rows; ++r)
            for (int c = 0; c < 3; ++c) g.SetCellText(r, c, g.GetCellText(r + 1, c));
        g.SetProperty(GRID_Rows, rows - 1);
    }

    // The enabled sensors, as the zone page shows them now; the choice goes
    // into the current cell.
    void SensorMenu() {
        CMSFlexGrid& g = pairGrid_->grid();
        const int row = g.GetProperty(GRID_Row), column = g.GetProperty(GRID_Col);
        if (row < 1 || column < 1 || column > 2) return;
        // Takes in the marks as they stand on the zone page, so a sensor switched on a moment ago
        // is offered without an Apply first. This changes the sheet's copy, not the caller's
        // settings.
        ReadZone();
        QMenu menu(&dialog_);
        int chosen = -1;
        for (int k = 0; k < kSensors; ++k) {
            if (!zone_.sensors[std::size_t(k)].enabled) continue;
            QAction* a = menu.addAction(QStringLiteral("Датчик %1").arg(k + 1));
            const int command = kSensorCommand + k;
            // chosen is captured by reference, which holds because exec blocks until the menu
            // closes; command is captured by value, as it ends with its loop round.
            QObject::connect(a, &QAction::triggered, &menu, [&chosen, command] { chosen = command; });
        }
        if (menu.isEmpty()) return;
        menu.exec(QCursor::pos());
        // Command 1004 gives "Датчик 5", the form SensorNumber reads. Dismissing the menu leaves
        // chosen at -1 and the cell as it was.
        if (chosen >= kSensorCommand) g.SetCellText(row, column, "Датчик " + std::to_string(chosen - kSensorCommand + 1));
    }

    // Checks all four fields before storing the first of them, so a refused entry leaves pairs_
    // untouched. The faulty field is named by a message and gets the focus.
    bool ReadPairs() {
        bool ok = false;
        // The comma becomes a period because the C locale is used for reading: "1000,5" and
        // "1000.5" both give 1000.5.
        const float frequency = QLocale::c().toFloat(frequency_->text().trimmed().replace(',', '.'), &ok);
        // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
        if (!ok || !(frequency >= 1.0f && frequency <= 50000.0f)) {
            QMessageBox::warning(&dialog_, dialog_.windowTitle(), QStringLiteral("Введите число от 1 до 50000."));
            frequency_->setFocus();
            return false;
        }
        bool speedOk = false, a = false, b = false;
        const float speed = QLocale::c().toFloat(speed_->text().trimmed().replace(',', '.'), &speedOk);
        const int averaging = averaging_->text().trimmed().toInt(&a);
        const int fromCorrelator = fromCorrelator_->text().trimmed().toInt(&b);
        QLineEdit* bad = !a ? averaging_ : !b ? fromCorrelator_ : !speedOk ? speed_ : nullptr;
        if (bad) {
            QMessageBox::warning(&dialog_, dialog_.windowTitle(), QStringLiteral("Введите число."));
            bad->setFocus();
            return false;
        }
        pairs_.correlatorFrequency = frequency;
        pairs_.waveSpeed = speed;
        pairs_.averaging = averaging;
        pairs_.averagingFromCorrelator = fromCorrelator;
        if (!pairGrid_->ready()) return true;
        pairGrid_->EndEdit();
        CMSFlexGrid& g = pairGrid_->grid();
        for (int c = 0; c < 3; ++c) {
            com::Variant width;
            const com::Variant column{std::int32_t(c)};
            // The width is a property with an argument, the column, hence the direct call. A
            // negative result means failure and keeps the width stored before.
            if (g.Control()->invoke(GRID_ColWidth, com::DISPATCH_PROPERTYGET, std::span<const com::Variant>(&column, 1),
                                    &width) >= 0)
                pairs_.columnWidths[std::size_t(c)] = width.to<std::int32_t>().value_or(0);
        }
        std::string text;
        for (int r = 1, rows = g.GetProperty(GRID_Rows); r < rows; ++r) {
            // The tab follows the last cell as well. A new pair without sensors becomes
            // "label\t\t\t", which ParsePairs splits into three fields; without the closing tab it
            // would find two and refuse the text.
            for (int c = 0; c < 3; ++c) text += g.GetCellText(r, c) + '\t';
            text += '\n';
        }
        pairs_.pairsText = std::move(text);
        return true;
    }

    bool ReadBack() {
        // The zone has no entry to refuse, so it is read first. If ReadPairs then fails, zone_ is
        // already new but has not reached the caller.
        ReadZone();
        return ReadPairs();
    }

    zoneSettingsS zone_;
    pairSettingsS pairs_;
    // Declared before the grid panels, so that on destruction the panels go first, while the
    // dialog and the pages they were built on still exist.
    QDialog dialog_;
    std::unique_ptr<orv::framework::GridPanel> zoneGrid_, pairGrid_;
    QLineEdit *averaging_ = nullptr, *fromCorrelator_ = nullptr, *frequency_ = nullptr, *speed_ = nullptr;
};

}  // namespace

void EditSettings(QWidget* parent, const zoneSettingsS& zone, const pairSettingsS& pairs,
                  const std::function<void(const zoneSettingsS&, const pairSettingsS&)>& apply) {
    // Run blocks until the sheet closes, so the sheet can live on the stack. apply is called
    // during that time, once for each accepted Apply or OK.
    Sheet sheet(parent, zone, pairs);
    sheet.apply = apply;
    sheet.Run();
}

}  // namespace peling
