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
#include <iterator>
#include <sstream>

#include "components/arrays/OrvMatrix/matrixtext.h"
#include "framework/msflexgrid.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/win/window.h"

namespace matrix {

namespace {

namespace com = orv::com;

constexpr int kGridId = 1;
constexpr com::DispId kGridDblClick = -601;
constexpr com::DispId kGridMouseUp = -607;
constexpr const char* kFilter = "Файл результатов (*.txt);;Все файлы (*.*)";

class TableEditor : public com::Dispatch {
public:
    TableEditor(QWidget* parent, std::string& text) : text_(text), dialog_(parent) {
        dialog_.setWindowTitle(QStringLiteral("Настройка"));
        dialog_.setObjectName(QStringLiteral("MatrixEditor"));
        auto* layout = new QVBoxLayout(&dialog_);
        // The grid lives on a window of its own, whose widget sits in the dialog.
        auto* holder = new QWidget;
        host_.create(0, {0, 0, 420, 240}, 0);
        host_.attachWidget(holder);
        host_.showWindow(true);
        holder->setParent(&dialog_);
        holder->setMinimumSize(420, 240);
        holder->show();
        layout->addWidget(holder, 1);

        auto* sizes = new QHBoxLayout;
        sizes->addWidget(new QLabel(QStringLiteral("Размер"), &dialog_));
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

        if (grid_.Create("", true, {0, 0, 420, 240}, host_.handle(), kGridId)) {
            grid_.Control()->SetClientSite(this, kGridId);
            if (auto* g = grid_.Control()->widget()) {
                g->setParent(holder);
                auto* fill = new QVBoxLayout(holder);
                fill->setContentsMargins(0, 0, 0, 0);
                fill->addWidget(g);
                g->show();
            }
        }
        Fill();

        // A typed size rebuilds the text from the grid at that size.
        for (QLineEdit* edit : {columns_, rows_})
            QObject::connect(edit, &QLineEdit::textEdited, &dialog_, [this] {
                Rebuild();
                Fill();
            });
        QObject::connect(save, &QPushButton::clicked, &dialog_, [this] { Save(); });
        QObject::connect(load, &QPushButton::clicked, &dialog_, [this] { Load(); });
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
            if (grid_.IsEditing()) grid_.EndCellEdit();
            Rebuild();
            dialog_.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
    }
    ~TableEditor() override {
        if (auto* g = grid_.Control()) g->unadvise();
    }

    void Run() { dialog_.exec(); }

    com::HRESULT invoke(com::DispId id, std::uint16_t, std::span<const com::Variant>, com::Variant*,
                        unsigned*) override {
        if (id == kGridDblClick) grid_.BeginCellEdit();
        else if (id == kGridMouseUp && grid_.IsEditing()) grid_.EndCellEdit();
        return com::S_OK;
    }

private:
    // The grid and the size edits from the text.
    void Fill() {
        const auto rows = Rows(text_);
        const std::size_t columns = rows.empty() ? 0 : Fields(rows.front()).size();
        if (grid_.Control() && !rows.empty() && columns > 0) {
            grid_.SetProperty(GRID_Cols, static_cast<std::int32_t>(columns) + 1);
            grid_.SetProperty(GRID_Rows, static_cast<std::int32_t>(rows.size()) + 1);
            for (std::size_t c = 0; c <= columns; ++c) grid_.SetColumnAlignment(static_cast<int>(c), 1);
            if (firstFill_) {
                com::Variant width;
                const com::Variant column(std::int32_t(0));
                if (grid_.Control()->invoke(GRID_ColWidth, com::DISPATCH_PROPERTYGET, std::span<const com::Variant>(&column, 1), &width) >= 0)
                    grid_.SetColumnWidth(0, width.to<std::int32_t>().value_or(0) / 2);
                firstFill_ = false;
            }
            for (std::size_t c = 0; c < columns; ++c) grid_.SetCellText(0, static_cast<int>(c) + 1, std::to_string(c));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                grid_.SetCellText(static_cast<int>(r) + 1, 0, std::to_string(r));
                const auto fields = Fields(rows[r]);
                for (std::size_t c = 0; c < columns; ++c)
                    grid_.SetCellText(static_cast<int>(r) + 1, static_cast<int>(c) + 1,
                                      c < fields.size() ? std::string(fields[c]) : std::string());
            }
        }
        columns_->setText(QString::number(columns));
        rows_->setText(QString::number(rows.size()));
    }

    // The text from the grid at the size of the edits (0 or less counts as 1);
    // a cell the grid does not have is "0".
    void Rebuild() {
        const int columns = std::max(columns_->text().toInt(), 1), rows = std::max(rows_->text().toInt(), 1);
        const int haveRows = grid_.GetProperty(GRID_Rows), haveColumns = grid_.GetProperty(GRID_Cols);
        std::string text;
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= columns; ++c) {
                if (c > 1) text += '\t';
                text += r < haveRows && c < haveColumns ? grid_.GetCellText(r, c) : std::string("0");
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
        if (QFileInfo(chosen).suffix().isEmpty()) path += ".txt";
        EnsureFileDirectory(path);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) out << text_;
    }

    // A file's text replaces the matrix at once. A file that cannot be read
    // leaves the matrix as it is, and the user is told.
    void Load() {
        const QString chosen = QFileDialog::getOpenFileName(&dialog_, QString(), QString(), QString::fromUtf8(kFilter));
        if (chosen.isEmpty()) return;
        std::ifstream in(chosen.toStdString(), std::ios::binary);
        if (!in) {
            QMessageBox::warning(&dialog_, dialog_.windowTitle(),
                                 QStringLiteral("Не удалось открыть файл %1. Матрица не изменена.").arg(chosen));
            return;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        text_ = text;
        Fill();
    }

    std::string& text_;
    QDialog dialog_;
    orv::win::Window host_;
    CMSFlexGrid grid_;
    QLineEdit* columns_ = nullptr;
    QLineEdit* rows_ = nullptr;
    bool firstFill_ = true;
};

}  // namespace

void EditTable(COrvBasicOle& owner, std::string& text) {
    TableEditor editor(owner.widget(), text);
    editor.Run();
}

}  // namespace matrix
