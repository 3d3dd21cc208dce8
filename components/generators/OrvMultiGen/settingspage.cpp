/*
 * Shows a modal dialog in which the channels of the multichannel generator are edited in a grid,
 * one column a channel. The dialog works on its own copy of the settings, and the caller's are
 * replaced only after OK. Fill writes that copy into the grid, and ReadBack takes typed levels and
 * phases from the grid into it. Choices from lists go through a menu, whose command changes one
 * channel and fills the grid again. Since Fill overwrites the cells, typed text has to be read
 * back before it. A separate function maps a DAC id to a device name.
 */
#include "components/generators/OrvMultiGen/settingspage.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "framework/msflexgrid.h"
#include "framework/orvbasicole.h"
#include "platform/win/window.h"

namespace multigen {

namespace {

namespace com = orv::com;

constexpr int kGridId = 1;
// These are the standard COM event ids for a double click and a released mouse button.
constexpr com::DispId kGridDblClick = -601;
constexpr com::DispId kGridMouseUp = -607;
constexpr int kRightButton = 2;
constexpr int kRows = 9;
// Row 0 is the heading, rows 1 to 3 are chosen from a menu, and rows 4 to 8 are typed.
constexpr int kFirstValueRow = 4;
// Menu commands share one number range: 1 to 10 for outputs, 100 and 101 for types, 200 to 202 for
// fills. 0 stays free to mean that nothing was chosen.
constexpr int kTypeCommand = 100, kFillCommand = 200;

constexpr const char* kRowNames[kRows] = {"Канал генератора", "Исходный канал", "Тип сигнала",
                                          "Заполнение",       "Уровень, В",     "Фаза, град",
                                          "Смещение, В",      "Уровень 2, В",   "Фаза 2, град"};
constexpr const char* kTypes[] = {"синус", "меандр"};
constexpr const char* kFills[] = {"непрер.", "1/8", "6/12"};

// Four decimals is also the precision that survives editing, because ReadBack parses this text:
// 0.12346 is shown, and then kept, as 0.1235. The buffer has room for the largest float.
std::string Fixed4(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", static_cast<double>(v));
    return text;
}
// An index outside the list gives an empty text, so an unknown stored type or fill shows as a
// blank cell.
const char* Choice(std::span<const char* const> texts, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < texts.size() ? texts[static_cast<std::size_t>(i)] : "";
}

// The dialog together with the receiver of the grid's events: the grid calls invoke on this
// object.
class Sheet : public com::Dispatch {
public:
    Sheet(QWidget* parent, const Channels& channels, const std::vector<std::string>& outputs, int mostChannels)
        : set_(channels), outputs_(outputs), dialog_(parent) {
        if (outputs_.size() > static_cast<std::size_t>(kMaxChannels)) outputs_.resize(kMaxChannels);
        dialog_.setObjectName(QString::fromUtf8(kSheetName));
        dialog_.setWindowTitle(QStringLiteral("Многоканальный генератор - настройка параметров"));
        auto* layout = new QVBoxLayout(&dialog_);
        auto* tabs = new QTabWidget(&dialog_);
        auto* page = new QWidget;
        tabs->addTab(page, QStringLiteral("Настройки"));
        layout->addWidget(tabs, 1);
        auto* pageLayout = new QVBoxLayout(page);

        auto* countLine = new QHBoxLayout;
        countLine->addWidget(new QLabel(QStringLiteral("Количество генераторов"), page));
        count_ = new QComboBox(page);
        count_->setObjectName(QStringLiteral("201"));
        for (int n = 1; n <= std::clamp(mostChannels, 0, kMaxChannels); ++n) count_->addItem(QString::number(n));
        // A count of 3 selects index 2. A count that the list does not offer selects nothing, and
        // set_.count keeps its value until the user picks one.
        count_->setCurrentIndex(set_.count >= 1 && set_.count <= count_->count() ? set_.count - 1 : -1);
        countLine->addWidget(count_);
        countLine->addStretch(1);
        pageLayout->addLayout(countLine);

        // The grid lives on a window of its own, whose widget sits on the page.
        auto* holder = new QWidget;
        host_.create(0, {0, 0, 560, 260}, 0);
        host_.attachWidget(holder);
        host_.showWindow(true);
        holder->setParent(page);
        holder->setMinimumSize(560, 260);
        holder->show();
        pageLayout->addWidget(holder, 1);
        dialog_.setProperty(kGridHostProperty, QVariant::fromValue<qulonglong>(host_.handle()));
        // If the grid cannot be created, the dialog still opens with its count and buttons; Fill
        // and ReadBack then return at once.
        if (grid_.Create("", true, {0, 0, 560, 260}, host_.handle(), kGridId)) {
            grid_.Control()->SetClientSite(this, kGridId);
            if (auto* g = grid_.Control()->widget()) {
                g->setParent(holder);
                auto* fill = new QVBoxLayout(holder);
                fill->setContentsMargins(5, 0, 5, 0);
                fill->addWidget(g);
                g->show();
            }
            // The width of column 0 is read once, before Fill changes it. Scaling the current
            // width instead would widen the columns at every Fill.
            com::Variant width;
            const com::Variant column(std::int32_t(0));
            if (grid_.Control()->invoke(GRID_ColWidth, com::DISPATCH_PROPERTYGET, std::span<const com::Variant>(&column, 1), &width) >= 0)
                defaultWidth_ = width.to<std::int32_t>().value_or(0);
        }

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
        layout->addWidget(buttons);
        // The activated signal comes only from the user's choice, not from setCurrentIndex above.
        // Its index counts from 0, hence the 1 added.
        QObject::connect(count_, &QComboBox::activated, &dialog_, [this](int index) {
            set_.count = index + 1;
            Fill();
        });
        // Typed cells count on OK too, not only after a click in the grid.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog_, [this] {
            ReadBack();
            dialog_.accept();
        });
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
        Fill();
    }
    // The grid must stop sending events before the members go, or it could call into a partly
    // destroyed object.
    ~Sheet() override {
        if (auto* g = grid_.Control()) g->unadvise();
    }

    bool Run() { return dialog_.exec() == QDialog::Accepted; }
    const Channels& Result() const { return set_; }

    com::HRESULT invoke(com::DispId id, std::uint16_t, std::span<const com::Variant> args, com::Variant*,
                        unsigned*) override {
        if (id == kGridDblClick) {
            const int row = grid_.GetProperty(GRID_Row);
            if (row >= kFirstValueRow && row < kRows) grid_.BeginCellEdit();
        } else if (id == kGridMouseUp) {
            const int button = args.size() > 1 ? args[1].to<std::int32_t>().value_or(0) : 0;
            const int row = grid_.GetProperty(GRID_Row), column = grid_.GetProperty(GRID_Col);
            // Has to precede the menu, since a chosen command ends in Fill, which would overwrite
            // text not yet read.
            ReadBack();
            // Column 0 holds the row names, so grid column 1 is channel 0.
            if (button == kRightButton && column >= 1 && column <= set_.count) Menu(row, column - 1);
        }
        return com::S_OK;
    }

private:
    Channel& At(int k) { return set_.channel[static_cast<std::size_t>(k)]; }

    // Rebuilds all cells from set_. The count is clamped to 0 to 10, and one more column is made
    // for the row names.
    void Fill() {
        if (!grid_.Control()) return;
        const int count = std::clamp(set_.count, 0, kMaxChannels);
        grid_.SetProperty(GRID_Rows, kRows);
        grid_.SetProperty(GRID_Cols, count + 1);
        for (int c = 0; c <= count; ++c) {
            grid_.SetColumnAlignment(c, 1);
            // With a default width of 1000 the names get 1600 and each channel 1200.
            grid_.SetColumnWidth(c, static_cast<std::int32_t>(defaultWidth_ * (c == 0 ? 1.6 : 1.2)));
        }
        for (int r = 0; r < kRows; ++r) grid_.SetCellText(r, 0, kRowNames[r]);
        for (int i = 1; i <= count; ++i) {
            const Channel& c = At(i - 1);
            // The order must match kRowNames. Outputs are stored from 0 but shown from 1, so
            // output 0 reads "Генератор 1".
            const std::string texts[kRows] = {"Канал " + std::to_string(i),
                                              "Генератор " + std::to_string(c.output + 1),
                                              Choice(kTypes, c.type),
                                              Choice(kFills, c.fill),
                                              Fixed4(c.level),
                                              Fixed4(c.phase),
                                              Fixed4(c.offset),
                                              Fixed4(c.level2),
                                              Fixed4(c.phase2)};
            for (int r = 0; r < kRows; ++r) grid_.SetCellText(r, i, texts[r]);
        }
    }

    // The cells of the levels and phases, into the channels; an open editor
    // goes into its cell first. A cell that does not read keeps the value.
    void ReadBack() {
        if (!grid_.Control()) return;
        if (grid_.IsEditing()) grid_.EndCellEdit();
        for (int i = 1; i <= std::clamp(set_.count, 0, kMaxChannels); ++i) {
            Channel& c = At(i - 1);
            // Listed in row order from kFirstValueRow on: row 6, for example, gives index 2, the
            // offset.
            float* values[] = {&c.level, &c.phase, &c.offset, &c.level2, &c.phase2};
            for (int r = kFirstValueRow; r < kRows; ++r)
                if (auto v = COrvBasicOle::ParseFloat(grid_.GetCellText(r, i))) *values[r - kFirstValueRow] = *v;
        }
    }

    void Menu(int row, int k) {
        QMenu menu(&dialog_);
        const Channel& c = At(k);
        int chosen = 0;
        // The triggered action writes its command into chosen, which outlives the menu's exec;
        // closing the menu without a choice leaves 0.
        auto item = [&](const std::string& text, int command, bool ticked) {
            QAction* a = menu.addAction(QString::fromStdString(text));
            a->setCheckable(true);
            a->setChecked(ticked);
            QObject::connect(a, &QAction::triggered, &menu, [&chosen, command] { chosen = command; });
        };
        if (row == 1)
            for (std::size_t i = 0; i < outputs_.size(); ++i)
                item(outputs_[i], static_cast<int>(i) + 1, c.output == static_cast<int>(i));
        else if (row == 2)
            for (int t = 0; t < 2; ++t) item(kTypes[t], kTypeCommand + t, c.type == t);
        else if (row == 3)
            for (int f = 0; f < 3; ++f) item(kFills[f], kFillCommand + f, c.fill == f);
        // Rows other than 1 to 3 add no items, so no menu appears for them.
        if (menu.isEmpty()) return;
        menu.exec(QCursor::pos());
        if (chosen) Command(k, chosen);
    }

    // The number's range tells which property to set: 101 makes the type 1, 202 makes the fill 2.
    void Command(int k, int command) {
        Channel& c = At(k);
        if (command >= 1 && command < kTypeCommand) {
            // An output drives one channel at a time.
            for (int other = 0; other < set_.count; ++other)
                if (other != k && At(other).output == command - 1) return;
            c.output = command - 1;
        } else if (command >= kTypeCommand && command < kTypeCommand + 2) {
            c.type = command - kTypeCommand;
        } else if (command >= kFillCommand && command < kFillCommand + 3) {
            c.fill = command - kFillCommand;
        }
        Fill();
    }

    Channels set_;
    std::vector<std::string> outputs_;
    // Members are destroyed in reverse order: the grid, then its host window, then the dialog with
    // its child widgets. Keep the declarations in this order.
    QDialog dialog_;
    orv::win::Window host_;
    CMSFlexGrid grid_;
    QComboBox* count_ = nullptr;
    std::int32_t defaultWidth_ = 0;
};

}  // namespace

// Returns true only after OK; on Cancel channels is left untouched.
bool EditSettings(QWidget* parent, Channels& channels, const std::vector<std::string>& outputs, int mostChannels) {
    Sheet sheet(parent, channels, outputs, mostChannels);
    if (!sheet.Run()) return false;
    channels = sheet.Result();
    return true;
}

std::string DeviceName(std::int32_t dacId) {
    // Bits 8 to 15 of the id select the name, and the other bits are ignored: 0x0F01 gives 15. The
    // unsigned cast keeps the sign bit out of the shift. Other values give an empty name.
    switch ((static_cast<std::uint32_t>(dacId) >> 8) & 0xFF) {
        case 10: return "OrvM2";
        case 14: return "ORVQ1";
        case 15: return "ORVQ2";
        case 16: return "OrvM3";
        case 17: return "OrvM4";
        default: return {};
    }
}

}  // namespace multigen
