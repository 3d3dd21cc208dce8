/*
 * Edits the matrix text in a modal dialog with a grid. The text is the state and the grid a view
 * of it: Fill parses the text into the cells and the two size edits, and Rebuild writes the text
 * again from the cells at the size in the edits. A typed size runs Rebuild and then Fill, a load
 * replaces the text and runs Fill, and OK runs Rebuild before closing. TableEditor holds the
 * caller's string by reference, so these steps write straight into it.
 */
#include "components/arrays/OrvMatrix/tableeditor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

#include "components/arrays/OrvMatrix/matrixtext.h"
#include "framework/gridpanel.h"
#include "components/io/common/text.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"

namespace matrix {

namespace {

using orv::framework::GridPanel;

constexpr const char* kFilter = "Файл результатов (*.txt);;Все файлы (*.*)";

class TableEditor {
public:
    TableEditor(QWidget* parent, std::string& text) : text_(text), dialog_(parent), panel_(&dialog_, QSize(420, 240)) {
        dialog_.setWindowTitle(QStringLiteral("Настройка"));
        dialog_.setObjectName(QStringLiteral("MatrixEditor"));
        auto* layout = new QVBoxLayout(&dialog_);
        layout->addWidget(panel_.widget(), 1);

        auto* sizes = new QHBoxLayout;
        sizes->addWidget(new QLabel(QStringLiteral("Размер"), &dialog_));
        // The columns come first: "3 на 2" is three columns by two rows, the reverse of the row
        // and column order in the grid calls.
        columns_ = new QLineEdit(&dialog_);
        columns_->setObjectName(QStringLiteral("columns"));
        sizes->addWidget(columns_);
        sizes->addWidget(new QLabel(QStringLiteral("на"), &dialog_));
        rows_ = new QLineEdit(&dialog_);
        rows_->setObjectName(QStringLiteral("rows"));
        sizes->addWidget(rows_);
        sizes->addStretch(1);
        auto* save = new QPushButton(QStringLiteral("Сохранить..."), &dialog_);
        auto* load = new QPushButton(QStringLiteral("Загрузить..."), &dialog_);
        sizes->addWidget(save);
        sizes->addWidget(load);
        layout->addLayout(sizes);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
        layout->addWidget(buttons);

        // Fill also sets the size edits that Rebuild reads, so it has to run before any handler
        // can.
        Fill();
        panel_.HalveFirstColumn();

        // A typed size rebuilds the text from the grid at that size.
        for (QLineEdit* edit : {columns_, rows_})
            QObject::connect(edit, &QLineEdit::textEdited, &dialog_, [this] {
                // Rebuild must come first: it reads the old cells, which Fill then lays out anew
                // from the text. textEdited reports only the user's typing, so the setText calls
                // in Fill do not start this again.
                Rebuild();
                Fill();
            });
        QObject::connect(save, &QPushButton::clicked, &dialog_, [this] { Save(); });
        QObject::connect(load, &QPushButton::clicked, &dialog_, [this] { Load(); });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
            panel_.EndEdit();
            Rebuild();
            dialog_.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    }

    void Run() { dialog_.exec(); }

private:
    // The grid and the size edits from the text.
    void Fill() {
        // The views point into text_, so it must not change until the cells are filled.
        const auto rows = Rows(text_);
        // The first row sets the width of the grid. For "1\t2\n3\n" it is two columns, and the
        // second cell of the second row is empty.
        const std::size_t columns = rows.empty() ? 0 : Fields(rows.front()).size();
        CMSFlexGrid& grid = panel_.grid();
        if (panel_.ready() && !rows.empty() && columns > 0) {
            // One more than the data each way, for the headings: 3 columns of numbers make grid
            // columns 0 to 3.
            grid.SetProperty(GRID_Cols, static_cast<std::int32_t>(columns) + 1);
            grid.SetProperty(GRID_Rows, static_cast<std::int32_t>(rows.size()) + 1);
            for (std::size_t c = 0; c <= columns; ++c) grid.SetColumnAlignment(static_cast<int>(c), 1);
            // Headings count from 0, as the number that picks a row or column in COrvMatrixCtrl
            // does.
            for (std::size_t c = 0; c < columns; ++c) grid.SetCellText(0, static_cast<int>(c) + 1, std::to_string(c));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                grid.SetCellText(static_cast<int>(r) + 1, 0, std::to_string(r));
                const auto fields = Fields(rows[r]);
                for (std::size_t c = 0; c < columns; ++c)
                    grid.SetCellText(static_cast<int>(r) + 1, static_cast<int>(c) + 1,
                                      c < fields.size() ? std::string(fields[c]) : std::string());
            }
        }
        columns_->setText(QString::number(columns));
        rows_->setText(QString::number(rows.size()));
    }

    // The text from the grid at the size of the edits (0 or less counts as 1);
    // a cell the grid does not have is "0".
    void Rebuild() {
        CMSFlexGrid& grid = panel_.grid();
        // toInt gives 0 for text that is no number, so an emptied edit also ends up as 1.
        const int columns = std::max(columns_->text().toInt(), 1), rows = std::max(rows_->text().toInt(), 1);
        // Both counts include the headings. A grid holding 2 by 2 numbers gives 3 and 3, so at a
        // size of 3 columns the test below fails for c = 3, and each row gets "0" there.
        const int haveRows = grid.GetProperty(GRID_Rows), haveColumns = grid.GetProperty(GRID_Cols);
        std::string text;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                if (c > 1) text += '\t';
                text += r < haveRows && c < haveColumns ? grid.GetCellText(r, c) : std::string("0");
            }
            text += '\n';
        }
        text_ = text;
    }

    // The text as it stands, written unchanged.
    void Save() {
        const QString chosen = QFileDialog::getSaveFileName(&dialog_, QString(), QStringLiteral("Файл сохранения.txt"),
                                                            QString::fromUtf8(kFilter));
        if (chosen.isEmpty()) return;
        std::string path = chosen.toStdString();
        // A name without a suffix gets one: "table" is saved as table.txt, while table.dat keeps
        // its name.
        if (QFileInfo(chosen).suffix().isEmpty()) path += ".txt";
        EnsureFileDirectory(path);
        // Binary mode keeps each line feed a single byte on Windows too.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) out << text_;
    }

    // A file's text replaces the matrix at once. A file that cannot be read
    // leaves the matrix as it is, and the user is told.
    void Load() {
        const QString chosen = QFileDialog::getOpenFileName(&dialog_, QString(), QString(), QString::fromUtf8(kFilter));
        if (chosen.isEmpty()) return;
        // The file goes into a local string, so text_ changes only after the read has succeeded.
        std::string text;
        if (!orv::io::ReadUtf8TextFile(chosen.toStdString(), text)) {
            QMessageBox::warning(&dialog_, dialog_.windowTitle(),
                                 QStringLiteral("Не удалось открыть файл %1. Матрица не изменена.").arg(chosen));
            return;
        }
        text_ = text;
        // This also puts the loaded size into the edits, which the next Rebuild goes by.
        Fill();
    }

    std::string& text_;
    QDialog dialog_;
    GridPanel panel_;
    QLineEdit* columns_ = nullptr;
    QLineEdit* rows_ = nullptr;
};

}  // namespace

// The editor lives for one modal run, so its reference to text is not used after this call.
void EditTable(COrvBasicOle& owner, std::string& text) {
    TableEditor editor(owner.widget(), text);
    editor.Run();
}

}  // namespace matrix
