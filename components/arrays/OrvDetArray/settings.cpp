/*
 * Lets the user edit the deterministic array's settings in a modal sheet and in two dialogs opened
 * from it. EditSettings works on a copy of the settings and hands it back to the caller only when
 * the sheet is accepted, so a dialog's edits pass two confirmations. TableDialog changes the
 * settings it is given while the user types, so it gets a second copy. FormulaDialog writes only
 * after its fields have parsed, so it works on the sheet's copy directly. Both dialogs fill their
 * widgets first and connect the signals afterwards.
 */
#include "components/arrays/OrvDetArray/settings.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "framework/gridpanel.h"

namespace detarray {

namespace {

// Numbers in the editors are written and read with the point, whatever the locale.
QString Number(float v) { return QString::number(v, 'f', 6); }

// The grid cell's number: an empty cell is 0, any other text its leading number.
float CellNumber(const std::string& text) { return QLocale::c().toFloat(QString::fromStdString(text).trimmed()); }

// The table editor: the points in the grid, their count in an edit.
class TableDialog {
public:
    TableDialog(QWidget* parent, Settings& s) : s_(s), dialog_(parent), panel_(&dialog_, QSize(360, 260)) {
        dialog_.setWindowTitle(QStringLiteral("Массив"));
        dialog_.setObjectName(QStringLiteral("DetArrayTable"));
        auto* layout = new QVBoxLayout(&dialog_);
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Количество элементов:"), &dialog_));
        count_ = new QLineEdit(QString::number(s_.tableSize), &dialog_);
        count_->setObjectName(QStringLiteral("count"));
        row->addWidget(count_);
        layout->addLayout(row);
        layout->addWidget(panel_.widget(), 1);
        auto* buttons = new QDialogButtonBox(&dialog_);
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
        layout->addWidget(buttons);
        // Fill reads one point for each row, so the list must hold at least tableSize points
        // before it runs. With a size of 5 and 3 points, two (0, 0) points are added; with 8
        // points, the last three stay in the list but are not shown.
        if (s_.points.size() < static_cast<std::size_t>(s_.tableSize)) s_.points.resize(static_cast<std::size_t>(s_.tableSize));
        Fill();
        panel_.HalveFirstColumn();
        // A new count grows the list with (0, 0) points; it never shortens it.
        QObject::connect(count_, &QLineEdit::textChanged, &dialog_, [this](const QString& text) {
            // Text that is no integer, an empty edit included, counts as 0. The upper limit equals
            // kMaxValues in filesource.h, so 600000 gives 500000 rows.
            s_.tableSize = std::clamp(text.toInt(), 0, 500000);
            if (s_.points.size() < static_cast<std::size_t>(s_.tableSize))
                s_.points.resize(static_cast<std::size_t>(s_.tableSize));
            Fill();
        });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
            // An edit still open in a cell has to end first, since Rebuild takes the points from
            // the cells.
            panel_.EndEdit();
            Rebuild();
            dialog_.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    }
    bool Run() { return dialog_.exec() == QDialog::Accepted; }

private:
    // Row 0 holds the headings, so point i - 1 goes to row i. With a size of 3 the grid has 4
    // rows, and the last one shows points[2].
    void Fill() {
        CMSFlexGrid& grid = panel_.grid();
        if (!panel_.ready()) return;
        grid.SetProperty(GRID_Cols, 3);
        grid.SetProperty(GRID_Rows, s_.tableSize + 1);
        for (int c = 0; c < 3; ++c) grid.SetColumnAlignment(c, 1);
        grid.SetCellText(0, 0, "№");
        grid.SetCellText(0, 1, "X");
        grid.SetCellText(0, 2, "Y");
        for (int i = 1; i <= s_.tableSize; ++i) {
            const Point& p = s_.points[static_cast<std::size_t>(i - 1)];
            grid.SetCellText(i, 0, std::to_string(i));
            grid.SetCellText(i, 1, Number(p.x).toStdString());
            grid.SetCellText(i, 2, Number(p.y).toStdString());
        }
    }
    // The points as the grid shows them, as many as the count.
    void Rebuild() {
        // With no grid there are no cells to read, so the points stay as they were instead of
        // being cleared.
        if (!panel_.ready()) return;
        CMSFlexGrid& grid = panel_.grid();
        // Here the points past the count go too: a list of 8 at a size of 5 comes back with 5.
        s_.points.clear();
        for (int i = 1; i <= s_.tableSize; ++i)
            s_.points.push_back({CellNumber(grid.GetCellText(i, 1)), CellNumber(grid.GetCellText(i, 2))});
    }

    Settings& s_;
    // Declared before panel_, which is built on it: members are made in this order and destroyed
    // in reverse.
    QDialog dialog_;
    orv::framework::GridPanel panel_;
    QLineEdit* count_ = nullptr;
};

// The formula dialog: the grid of X and the dependence with its coefficients.
class FormulaDialog {
public:
    FormulaDialog(QWidget* parent, Settings& s) : s_(s), dialog_(parent) {
        dialog_.setWindowTitle(QStringLiteral("Формула"));
        dialog_.setObjectName(QStringLiteral("DetArrayFormula"));
        auto* layout = new QVBoxLayout(&dialog_);
        auto* grid = new QFormLayout;
        count_ = Edit("count", QString::number(s_.formulaCount));
        start_ = Edit("start", Number(s_.start));
        finish_ = Edit("finish", Number(s_.finish));
        grid->addRow(QStringLiteral("Количество элементов"), count_);
        grid->addRow(QStringLiteral("Начало расчета"), start_);
        grid->addRow(QStringLiteral("Конец расчета"), finish_);
        layout->addLayout(grid);

        auto* box = new QGroupBox(QStringLiteral("Зависимость"), &dialog_);
        auto* rows = new QGridLayout(box);
        const char* names[] = {"Константа", "Линейная", "Квадратичная", "Экспоненциальная"};
        // The button ids are the dependence codes of Settings, so checkedId can be stored as it
        // is. The names must keep that order.
        for (int i = 0; i < 4; ++i) {
            auto* b = new QRadioButton(QString::fromUtf8(names[i]), box);
            group_.addButton(b, i);
            rows->addWidget(b, i, 0);
        }
        // The order is shared by places, kOwner and the assignments from c in Accept: index 3 is
        // asqr, sits in row 2, belongs to dependence 2 and is stored from c[3]. A new coefficient
        // needs the same index in each of them, and both arrays of 7 have to grow.
        coefficients_ = {Edit("constant", Number(s_.constant)), Edit("klin", Number(s_.klin)),
                         Edit("blin", Number(s_.blin)),         Edit("asqr", Number(s_.asqr)),
                         Edit("bsqr", Number(s_.bsqr)),         Edit("csqr", Number(s_.csqr)),
                         Edit("kexp", Number(s_.kexp))};
        // Where each label goes; its edit takes the next column, and column 0 holds the radio
        // buttons. For {2, 5} the label is in column 5 of row 2 and the edit in column 6.
        const struct {
            int row, column;
            const char* label;
        } places[] = {{0, 1, "а ="}, {1, 1, "k ="}, {1, 3, "b ="}, {2, 1, "a ="}, {2, 3, "b ="}, {2, 5, "c ="}, {3, 1, "k ="}};
        for (std::size_t i = 0; i < coefficients_.size(); ++i) {
            rows->addWidget(new QLabel(QString::fromUtf8(places[i].label), box), places[i].row, places[i].column);
            rows->addWidget(coefficients_[i], places[i].row, places[i].column + 1);
        }
        layout->addWidget(box);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
        layout->addWidget(buttons);

        // A code outside 0 to 3 has no button, and button() would return null, so it is brought
        // into range: 7 checks the last one. EnableChosen and Accept rely on one button being
        // checked.
        group_.button(std::clamp(s_.dependence, 0, 3))->setChecked(true);
        // setChecked does not emit idClicked, so the first state of the edits is set by hand.
        EnableChosen();
        QObject::connect(&group_, &QButtonGroup::idClicked, &dialog_, [this] { EnableChosen(); });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] { Accept(); });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    }
    bool Run() { return dialog_.exec() == QDialog::Accepted; }

private:
    // The edit starts as a child of dialog_, and a layout may move it to the group box inside it.
    // Qt deletes it with its parent.
    QLineEdit* Edit(const char* name, const QString& text) {
        auto* e = new QLineEdit(text, &dialog_);
        e->setObjectName(QString::fromUtf8(name));
        return e;
    }
    // Only the edits of the chosen dependence are open.
    void EnableChosen() {
        // The dependence each edit belongs to, by its index in coefficients_. When 2 is chosen,
        // indexes 3 to 5 are open and the other four are closed.
        static constexpr int kOwner[] = {0, 1, 1, 2, 2, 2, 3};
        for (std::size_t i = 0; i < coefficients_.size(); ++i)
            coefficients_[i]->setEnabled(kOwner[i] == group_.checkedId());
    }
    // Every value read, or the first that is no number named and the dialog kept open.
    void Accept() {
        bool ok = true;
        QLineEdit* bad = nullptr;
        auto read = [&](QLineEdit* e) {
            bool good = false;
            // A comma is taken as the decimal point, so "1,5" reads as 1.5.
            const float v = QLocale::c().toFloat(e->text().trimmed().replace(',', '.'), &good);
            if (!good && !bad) bad = e;
            ok = ok && good;
            return v;
        };
        bool countOk = false;
        const int count = count_->text().trimmed().toInt(&countOk);
        // The count is checked before read runs for the other fields, so when it fails it keeps
        // the focus over any later one. Only whole numbers pass: "10.5" fails.
        if (!countOk) bad = count_;
        const float start = read(start_), finish = read(finish_);
        std::array<float, 7> c{};
        // The closed edits are read as well, so the text of a coefficient that is not in use must
        // also be a number.
        for (std::size_t i = 0; i < c.size(); ++i) c[i] = read(coefficients_[i]);
        if (bad || !countOk || !ok) {
            QMessageBox::warning(&dialog_, dialog_.windowTitle(), QStringLiteral("Введите число."));
            // bad is not null here: a failed count sets it, and read sets it, if still unset,
            // whenever it clears ok.
            bad->setFocus();
            bad->selectAll();
            return;
        }
        // s_ is first written here, after the last check, so a refused or cancelled dialog leaves
        // it as it was.
        s_.formulaCount = count;
        s_.start = start;
        s_.finish = finish;
        s_.dependence = group_.checkedId();
        s_.constant = c[0];
        s_.klin = c[1];
        s_.blin = c[2];
        s_.asqr = c[3];
        s_.bsqr = c[4];
        s_.csqr = c[5];
        s_.kexp = c[6];
        dialog_.accept();
    }

    Settings& s_;
    QDialog dialog_;
    QButtonGroup group_;
    QLineEdit *count_ = nullptr, *start_ = nullptr, *finish_ = nullptr;
    std::array<QLineEdit*, 7> coefficients_{};
};

}  // namespace

bool EditSettings(QWidget* parent, Settings& settings) {
    Settings s = settings;
    QDialog sheet(parent);
    sheet.setWindowTitle(QStringLiteral("Детерменированный массив"));
    sheet.setObjectName(QStringLiteral("DetArraySettings"));
    auto* layout = new QVBoxLayout(&sheet);
    auto* box = new QGroupBox(QStringLiteral("Детерменированный массив"), &sheet);
    auto* rows = new QGridLayout(box);
    QButtonGroup kinds;
    const char* names[] = {"из таблицы:", "из файла:", "из формулы"};
    std::array<QPushButton*, 3> more{};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(names[i]), box);
        kinds.addButton(b, i);
        rows->addWidget(b, i, 0);
        more[static_cast<std::size_t>(i)] = new QPushButton(QStringLiteral("..."), box);
        more[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("more%1").arg(i));
        rows->addWidget(more[static_cast<std::size_t>(i)], i, 1);
    }
    auto* file = new QLabel(QString::fromStdString(s.fileName), box);
    file->setObjectName(QStringLiteral("fileName"));
    rows->addWidget(file, 1, 2);
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    layout->addWidget(buttons);

    // Stores the source and opens only the button beside it: 1 leaves just the file choice
    // enabled. It serves both the first state and each click.
    auto choose = [&](int kind) {
        s.kind = kind;
        for (int i = 0; i < 3; ++i) more[static_cast<std::size_t>(i)]->setEnabled(i == kind);
    };
    // A kind outside 0 to 2 is brought into range, and choose stores the result: 5 becomes 2, and
    // OK returns 2.
    const int kind = std::clamp(s.kind, 0, 2);
    kinds.button(kind)->setChecked(true);
    choose(kind);
    QObject::connect(&kinds, &QButtonGroup::idClicked, &sheet, choose);
    // The handlers hold locals by reference, which works because the sheet's modal loop ends
    // before this function returns.
    QObject::connect(more[0], &QPushButton::clicked, &sheet, [&] {
        Settings edited = s;
        if (TableDialog(&sheet, edited).Run()) s = std::move(edited);
    });
    QObject::connect(more[1], &QPushButton::clicked, &sheet, [&] {
        // Cancel keeps the file chosen before.
        const QString chosen = QFileDialog::getOpenFileName(
            &sheet, QString(), QString::fromStdString(s.fileName),
            QStringLiteral("Файл массива (*.dtu);;Файл массива (*.dtn);;Файл массива (*.ana);;Файл записи (*.wav);;"
                           "Все файлы (*)"));
        if (chosen.isEmpty()) return;
        s.fileName = chosen.toStdString();
        file->setText(chosen);
    });
    QObject::connect(more[2], &QPushButton::clicked, &sheet, [&] { FormulaDialog(&sheet, s).Run(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    // Cancel here also drops a table, file or formula already confirmed in its own dialog.
    if (sheet.exec() != QDialog::Accepted) return false;
    settings = std::move(s);
    return true;
}

}  // namespace detarray
