// The formula component: keeps the table of formula channels and hands it,
// row by row, to the suite's formula program, which it keeps running. A row
// is sent only when every channel its expression names ("<name>") is on the
// data server; the table goes again whenever it, the run mode or the server's
// channel list changes.
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"
#include "platform/com/class_registry.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr const char* kProgram = "OrvFormula.Application";

// The program's members by dispatch id.
constexpr orv::com::DispId PROGRAM_Quit = 2;
constexpr orv::com::DispId PROGRAM_Window = 3;
constexpr orv::com::DispId PROGRAM_Count = 5;
constexpr orv::com::DispId PROGRAM_Row = 6;
constexpr orv::com::DispId PROGRAM_SetChannel = 7;
constexpr orv::com::DispId PROGRAM_Visible = 14;

// Timer messages carry only a number, so the two ids must stay distinct: OnTimerMessage tells the
// lasting reconnect check from the single first send by them.
constexpr std::uintptr_t kReconnectTimer = 1;
constexpr std::uintptr_t kFirstSendTimer = 2;

// The channel names a text refers to, each written between "<" and ">".
std::vector<std::string> ReferencedNames(std::string rest) {
    // Works by consuming its own copy of the text: each pass takes one name and erases everything
    // up to and including the first ">", so the loop must end. "<A>+<B>*2" gives A, leaves
    // "+<B>*2", then gives B. Repeated names stay in the list once per occurrence.
    std::vector<std::string> names;
    for (;;) {
        const std::size_t open = rest.find('<'), close = rest.find('>');
        if (open == std::string::npos || close == std::string::npos) break;
        // A ">" standing before the first "<" closes nothing: in "x>1+<A>" the first pass takes an
        // empty name and drops "x>", and the second finds A. "<>" also gives an empty name, which
        // is left out.
        std::string taken = close > open ? rest.substr(open + 1, close - open - 1) : std::string();
        rest.erase(0, close + 1);
        if (!taken.empty()) names.push_back(std::move(taken));
    }
    return names;
}

// Rows end with a line feed and cells with a tab; a last row or cell without
// its separator still counts.
std::vector<std::string> Rows(const std::string& table) { return textconv::Split(table, "\n", true); }
std::vector<std::string> Cells(const std::string& row) { return textconv::Split(row, "\t", true); }

}  // namespace

// The settings sheet ("Работа с юнитом") with its one page: the table in a
// grid whose header row holds the column titles, one grid row per table row.
class CPropSheet : public QDialog {
public:
    static constexpr int kMaxRows = 50;  // rows before the last add, the title row included
    // Column widths are stored in twips but the grid works in pixels; the constructor divides by
    // this factor and Width multiplies by it, so both must use the same value.
    static constexpr int kTwipsPerPixel = 15;

    CPropSheet(QWidget* parent, const std::int32_t (&widths)[5], const std::string (&titles)[5],
               const std::string& table)
        : QDialog(parent) {
        setWindowTitle("Работа с юнитом");
        auto* tabs = new QTabWidget(this);
        auto* page = new QWidget(tabs);
        tabs->addTab(page, "Настройка свойств");
        auto* add = new QPushButton("Добавить запись", page);
        auto* remove = new QPushButton("Удалить", page);
        grid_ = new QTableWidget(0, 5, page);
        grid_->installEventFilter(this);
        QStringList labels;
        for (const auto& t : titles) labels << QString::fromStdString(t);
        grid_->setHorizontalHeaderLabels(labels);
        grid_->verticalHeader()->hide();
        // Only the first width is tested: 0, the value a control starts with, means no widths were
        // stored. With a default section of 100 pixels, first is 100 * 15 * 1.5 = 2250 twips,
        // which gives columns of 150, 660, 90, 90 and 90 pixels.
        if (widths[0] < 1) {
            const int first = static_cast<int>(grid_->horizontalHeader()->defaultSectionSize() * kTwipsPerPixel * 1.5);
            const int others[5] = {first, static_cast<int>(first * 4.4), static_cast<int>(first * 0.6),
                                   static_cast<int>(first * 0.6), static_cast<int>(first * 0.6)};
            for (int c = 0; c < 5; ++c) grid_->setColumnWidth(c, others[c] / kTwipsPerPixel);
        } else {
            for (int c = 0; c < 5; ++c) grid_->setColumnWidth(c, widths[c] / kTwipsPerPixel);
        }
        // Loading forces each row to five cells: missing ones become empty items and those past
        // the fifth are dropped. As Table() writes back what the grid holds, accepting the sheet
        // also rewrites the stored table in that shape. The row limit is not applied here, only in
        // AddRecord.
        for (const auto& row : textconv::Split(table, "\n", true)) {
            if (row.empty()) continue;
            const auto cells = textconv::Split(row, "\t", true);
            const int r = grid_->rowCount();
            grid_->insertRow(r);
            for (int c = 0; c < 5; ++c)
                grid_->setItem(r, c, new QTableWidgetItem(c < static_cast<int>(cells.size())
                                                              ? QString::fromStdString(cells[static_cast<std::size_t>(c)])
                                                              : QString()));
        }
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch();
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addLayout(buttons);
        pageLayout->addWidget(grid_);
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addWidget(box);
        QObject::connect(add, &QPushButton::clicked, this, [this] { AddRecord(); });
        QObject::connect(remove, &QPushButton::clicked, this, [this] { RemoveCurrentRow(); });
        QObject::connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // One more record while the grid holds at most 50 rows, the title row counted.
    void AddRecord() {
        const int r = grid_->rowCount();
        // The 1 stands for the title row. With 49 records, 49 + 1 is not above 50 and a fiftieth
        // is added; with 50 records the click does nothing.
        if (r + 1 > kMaxRows) return;
        grid_->insertRow(r);
        // The cells follow the order SendTable reads: name, expression, unit, maximum level,
        // reference. The expression names no channel, so a new row can be sent whatever the server
        // lists. The number in the name is the new row's position counted from 1.
        const QString cells[5] = {QString("Канал %1").arg(r + 1), "SinGen(10)", "мВ", "1000", "0.001"};
        for (int c = 0; c < 5; ++c) grid_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    void RemoveCurrentRow() {
        // currentRow() is -1 when no cell is current, for example in an empty grid; then nothing
        // is removed.
        if (grid_->currentRow() >= 0) grid_->removeRow(grid_->currentRow());
    }

    // The table as the grid holds it: each cell followed by a tab, each row by a line feed.
    std::string Table() const {
        // An empty grid gives an empty string, which OnEditSettings stores without sending. A cell
        // without an item still writes its tab, so later cells keep their columns.
        std::string text;
        for (int r = 0; r < grid_->rowCount(); ++r) {
            for (int c = 0; c < 5; ++c) {
                const auto* item = grid_->item(r, c);
                text += (item ? item->text().toStdString() : std::string()) + "\t";
            }
            text += "\n";
        }
        return text;
    }
    std::int32_t Width(int column) const { return grid_->columnWidth(column) * kTwipsPerPixel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == grid_ && event->type() == QEvent::KeyRelease &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete)
            RemoveCurrentRow();
        // The key is not swallowed: after the row is removed the event still goes through the base
        // filter and on to the grid.
        return QDialog::eventFilter(watched, event);
    }

private:
    // Owned by the page through Qt's parent link, so the sheet never deletes it.
    QTableWidget* grid_ = nullptr;
};

struct chnS {
    std::string text;    // the row
    std::int32_t index;  // its position among the table's rows
};

// A block without pins.
constexpr orv::kit::Shape kShape{.displayName = "Formula",
                                 .sides = {},
                                 .width = 55,
                                 .height = 40,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .serverClient = true};

class COrvUnitWorkCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // One row in the stored format, every cell closed by a tab and the row by a line feed. It
    // names no channel, so SendTable accepts it even with an empty server list.
    static constexpr const char* kDefaultTable = "Канал 1\tSinGen(10)\tмВ\t1000\t0.001\t\n";

    COrvUnitWorkCtrl() : CLogicBlock(kShape) {}

    int OnCreateBlock() override {
        StartProgram();
        // Runs whether or not the program could be started: StartProgram reports a failure in a
        // message box and the block is created all the same.
        Setqueue(1);
        return 0;
    }

    std::string GetFormulaList() { return table_; }
    void SetFormulaList(const std::string& v) {
        // Only stores the text; names_ and the program's rows are brought up to date in
        // OnSettingsApplied.
        table_ = v;
        SetModifiedFlag();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (Running()) SendTable();
        return 0;
    }

    int OnChannelsAdded(int, int) override {
        if (Running()) {
            // A new channel can complete a row that was held back before, so the whole table is
            // checked and sent again, whichever channel was added.
            RebuildNames();
            SendTable();
        }
        return 0;
    }
    int OnChannelsRemoved(int, int) override {
        if (!Running()) return 0;
        // names_ covers the whole table, held-back rows included, so a removal matters only if
        // some row mentions the channel. One match is enough, because SendTable goes through all
        // rows anyway.
        for (const auto& removed : m_removedChannels)
            if (std::find(names_.begin(), names_.end(), removed.name) != names_.end()) {
                RebuildNames();
                SendTable();
                break;
            }
        return 0;
    }

    // The grid's column widths and titles.
    void ExchangeColumns(CPropExchange* px) {
        // These strings are the keys under which the values are saved; changing one would cut
        // existing projects off from their stored value.
        static constexpr const char* kWidthNames[5] = {"Ширина первого столбца", "Ширина второго столбца",
                                                        "Ширина третьего столбца", "Ширина четвертого столбца",
                                                        "Ширина пятого столбца"};
        static constexpr const char* kTitleNames[5] = {"Название первого столбца", "Название второго столбца",
                                                        "Название третьего столбца", "Название четвертого столбца",
                                                        "Название пятого столбца"};
        // The default of 0 is what makes CPropSheet work out the widths itself.
        for (int i = 0; i < 5; ++i) px->Exchange(kWidthNames[i], widths_[i], std::int32_t(0));
        for (int i = 0; i < 5; ++i) px->Exchange(kTitleNames[i], titles_[i]);
    }
    // A table loaded or set goes to the formula program at once.
    void OnSettingsApplied() override {
        if (table_.empty()) return;
        RebuildNames();
        // Does not wait for a run. Without a live program the call only refills accepted_ and
        // sends nothing.
        SendTable();
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        if (Connected()) {
            // The timer must stop before Quit: a later tick would find the program's window gone
            // and start the program again.
            orv::win::KillTimer(handle(), kReconnectTimer);
            Variant r;
            program_->callMethod(PROGRAM_Quit, &r);
            program_.reset();
        }
        COrvBasicOle::OnClose(saveOption);
    }

private:
    // Creates the formula program; true on success. An error the program
    // raises on a reconnection is shown.
    bool CreateProgram(bool reconnecting = false) {
        orv::com::Ref<orv::com::Dispatch> program;
        // The new object stays in a local reference until it has given its window, so a failure up
        // to that point leaves program_ as it was.
        if (orv::com::failed(orv::com::createInstance(kProgram, program)) || !program) return false;
        Variant window;
        orv::com::HRESULT hr = program->callMethod(PROGRAM_Window, &window);
        if (!orv::com::failed(hr)) {
            program_ = program;
            // A result that does not convert to a number becomes window 0, which Connected()
            // treats as not connected.
            programWindow_ = static_cast<orv::win::HWND>(window.to<std::int32_t>().value_or(0));
            hr = program_->putProperty(PROGRAM_Count, Variant(std::int32_t(1)));
        }
        if (reconnecting && hr == orv::com::DISP_E_EXCEPTION) ShowMessage("On Connect UnitWork!!!!unknown error");
        return !orv::com::failed(hr);
    }

    void StartProgram() {
        if (program_) {
            ShowMessage("Программа уже запущена");
            return;
        }
        if (!CreateProgram()) {
            ShowMessage("Сервер занят");
            return;
        }
        orv::win::KillTimer(handle(), kReconnectTimer);
        orv::win::SetTimer(handle(), kReconnectTimer, 20000);
        // Windows timers repeat, so this one is ended by its own first tick in OnTimerMessage. The
        // table thus goes out about a second after the start, while the reconnect check comes
        // round every 20 seconds.
        orv::win::SetTimer(handle(), kFirstSendTimer, 1000);
        program_->putProperty(PROGRAM_Visible, Variant(std::int32_t(0)));
    }

    // The reference alone is not enough: it stays set when the program is closed from outside, and
    // only the vanished window shows that.
    bool Connected() const { return program_ && orv::win::IsWindow(programWindow_); }

    LRESULT OnEditSettings(WPARAM, LPARAM) {
        CPropSheet sheet(widget(), widths_, titles_, table_);
        if (sheet.exec() != QDialog::Accepted) return 0;
        // Widths are taken over only when the sheet is accepted; after Cancel neither they nor the
        // table change.
        for (int c = 0; c < 5; ++c) widths_[c] = sheet.Width(c);
        table_ = sheet.Table();
        SetModifiedFlag();
        if (!table_.empty()) {
            RebuildNames();
            SendTable();
        }
        return 0;
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kReconnectTimer && !Connected()) {
            // The dead reference and window are dropped first, so a failed creation leaves the
            // control plainly disconnected and the next tick tries again. A new program knows none
            // of the rows, hence the full send.
            program_.reset();
            programWindow_ = 0;
            if (CreateProgram(true)) {
                RebuildNames();
                SendTable();
            }
        }
        if (id == kFirstSendTimer) {
            orv::win::KillTimer(handle(), kFirstSendTimer);
            SendTable();
        }
        // Every timer id, the two own ones included, is passed on to the base handling.
        return OnTimer(id, lParam);
    }

    // Needed after each change of table_, since only OnChannelsRemoved reads names_; SendTable
    // works out the names of each row afresh.
    void RebuildNames() { names_ = ReferencedNames(table_); }

    // Every row whose channels the server lists, numbered without gaps.
    void SendTable() {
        const auto rows = Rows(table_);
        accepted_.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& row = rows[i];
            // A row needs at least a name and an expression; later cells may be missing and are
            // filled in as empty before sending.
            if (row.empty() || Cells(row).size() < 2) continue;
            // The whole row is searched, not just the expression cell, so a "<name>" in the name
            // or unit cell also has to be on the server.
            const auto names = ReferencedNames(row);
            std::size_t found = 0;
            for (const auto& name : names)
                for (const auto& channel : m_inChannels)
                    if (channel.name == name) ++found;
            // A name used twice is looked up and counted twice, so "<A>+<A>" with one channel A
            // gives 2 of 2 and passes. A row that names no channel passes at once.
            if (names.empty() || found == names.size()) accepted_.push_back({row, static_cast<std::int32_t>(i)});
        }
        for (std::size_t j = 0; j < accepted_.size(); ++j) {
            // Checked again for each row because the program can be closed while the table is
            // being sent.
            if (!Connected()) continue;
            auto cells = Cells(accepted_[j].text);
            cells.resize(5);
            lastName_ = cells[0];
            lastExpression_ = cells[1];
            lastUnit_ = cells[2];
            const double maxLevel = textconv::ScanFloat(cells[3]);
            const double reference = textconv::ScanFloat(cells[4]);
            // SetChannel carries no row number, so the row has to be selected first. The number is
            // the place among the accepted rows: if table rows 0 and 2 pass, they become rows 0
            // and 1. An exception ends the whole send, before the count below is put.
            if (!Report(program_->putProperty(PROGRAM_Row, Variant(static_cast<std::int32_t>(j))))) return;
            Variant r;
            if (!Report(program_->callMethod(PROGRAM_SetChannel, &r, lastName_, lastExpression_, lastUnit_,
                                             std::string(), maxLevel, reference, 0.0)))
                return;
        }
        // Put last, once the rows are in place. It is also put when nothing was accepted, as 0.
        if (Connected())
            Report(program_->putProperty(PROGRAM_Count, Variant(static_cast<std::int32_t>(accepted_.size()))));
    }

    // An error the program raised while sending is shown; false then.
    bool Report(orv::com::HRESULT hr) {
        // Only an exception raised by the program counts as an error here; any other failure code
        // returns true and the sending goes on.
        if (hr == orv::com::DISP_E_EXCEPTION) {
            ShowMessage("On Try SendData UnitWork!!!!unknown error");
            return false;
        }
        return true;
    }

    // A message box of the control window that does not hold up the window thread.
    void ShowMessage(const std::string& text) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok,
                                    widget());
        // The box outlives this call, so it deletes itself when closed; if the control's widget
        // goes first, it takes the box along as its child.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }

    std::string table_ = kDefaultTable;
    std::int32_t widths_[5] = {0, 0, 0, 0, 0};
    std::string titles_[5] = {"Канал", "Выражение", "Ед.изм.", "Макс.ур.", "Опора"};
    // All channel names in table_, repeats included.
    std::vector<std::string> names_;
    // The rows that passed the last SendTable; the place in this list is the row number given to
    // the program.
    std::vector<chnS> accepted_;
    std::string lastName_, lastExpression_, lastUnit_;
    orv::com::Ref<orv::com::Dispatch> program_;
    orv::win::HWND programWindow_ = 0;
};

// WM_TIMER must be routed here for both own timers: without the entry neither the first send nor
// the reconnection would happen.
ORV_BEGIN_MESSAGE_MAP(COrvUnitWorkCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvUnitWorkCtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvUnitWorkCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvUnitWorkCtrl, CLogicBlock)
ORV_EXCHANGE(ExchangeColumns)
ORV_PROP_EX(1, "FormulaList", GetFormulaList, SetFormulaList, table_, "значения ячеек таблицы параметров юнита")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvUnitWorkCtrl)
