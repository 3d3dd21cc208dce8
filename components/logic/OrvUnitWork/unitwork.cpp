// The formula component: keeps the table of formula channels and hands it,
// row by row, to the suite's formula program, which it keeps running. A row
// is sent only when every channel its expression names ("<name>") is on the
// data server; the table goes again whenever it, the run mode or the server's
// channel list changes.
#include <QMessageBox>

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

constexpr std::uintptr_t kReconnectTimer = 1;
constexpr std::uintptr_t kFirstSendTimer = 2;

// The channel names a text refers to, each written between "<" and ">".
std::vector<std::string> ReferencedNames(std::string rest) {
    std::vector<std::string> names;
    for (;;) {
        const std::size_t open = rest.find('<'), close = rest.find('>');
        if (open == std::string::npos || close == std::string::npos) break;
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

struct chnS {
    std::string text;    // the row
    std::int32_t index;  // its position among the table's rows
};

class COrvUnitWorkCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr const char* kDefaultTable = "Канал 1\tSinGen(10)\tмВ\t1000\t0.001\t\n";

    std::string GetFormulaList() { return table_; }
    void SetFormulaList(const std::string& v) {
        table_ = v;
        if (!table_.empty()) {
            RebuildNames();
            SendTable();
        }
        SetModifiedFlag();
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (Running()) SendTable();
        return 0;
    }

    int OnChannelsAdded(int, int) override {
        if (Running()) {
            RebuildNames();
            SendTable();
        }
        return 0;
    }
    int OnChannelsRemoved(int, int) override {
        if (!Running()) return 0;
        for (const auto& removed : m_removedChannels)
            if (std::find(names_.begin(), names_.end(), removed.name) != names_.end()) {
                RebuildNames();
                SendTable();
                break;
            }
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        static constexpr const char* kWidthNames[5] = {"Ширина первого столбца", "Ширина второго столбца",
                                                        "Ширина третьего столбца", "Ширина четвертого столбца",
                                                        "Ширина пятого столбца"};
        static constexpr const char* kTitleNames[5] = {"Название первого столбца", "Название второго столбца",
                                                        "Название третьего столбца", "Название четвертого столбца",
                                                        "Название пятого столбца"};
        for (int i = 0; i < 5; ++i) px->Exchange(kWidthNames[i], widths_[i], std::int32_t(0));
        for (int i = 0; i < 5; ++i) px->Exchange(kTitleNames[i], titles_[i]);
        px->Exchange("значения ячеек таблицы параметров юнита", table_, std::string(kDefaultTable));
        if (px->IsLoading() && !table_.empty()) {
            RebuildNames();
            SendTable();
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

protected:
    void OnClose(std::uint32_t saveOption) override {
        if (Connected()) {
            orv::win::KillTimer(handle(), kReconnectTimer);
            Variant r;
            program_->callMethod(PROGRAM_Quit, &r);
            program_.reset();
        }
        COrvBasicOle::OnClose(saveOption);
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        EnableServerConnection();
        if (CreateBlock(lParam, "Formula", false, false, false, false, 55, 40) == -1) return -1;
        StartProgram();
        Setqueue(1);
        return 0;
    }

    // Creates the formula program; true on success.
    bool CreateProgram() {
        orv::com::Ref<orv::com::Dispatch> program;
        if (orv::com::failed(orv::com::createInstance(kProgram, program)) || !program) return false;
        Variant window;
        if (orv::com::failed(program->callMethod(PROGRAM_Window, &window))) return false;
        program_ = program;
        programWindow_ = static_cast<orv::win::HWND>(window.to<std::int32_t>().value_or(0));
        program_->putProperty(PROGRAM_Count, Variant(std::int32_t(1)));
        return true;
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
        orv::win::SetTimer(handle(), kFirstSendTimer, 1000);
        program_->putProperty(PROGRAM_Visible, Variant(std::int32_t(0)));
    }

    bool Connected() const { return program_ && orv::win::IsWindow(programWindow_); }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kReconnectTimer && !Connected()) {
            program_.reset();
            programWindow_ = 0;
            if (CreateProgram()) {
                RebuildNames();
                SendTable();
            }
        }
        if (id == kFirstSendTimer) {
            orv::win::KillTimer(handle(), kFirstSendTimer);
            SendTable();
        }
        return OnTimer(id, lParam);
    }

    void RebuildNames() { names_ = ReferencedNames(table_); }

    // Every row whose channels the server lists, numbered without gaps.
    void SendTable() {
        const auto rows = Rows(table_);
        accepted_.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::string& row = rows[i];
            if (row.empty() || Cells(row).size() < 2) continue;
            const auto names = ReferencedNames(row);
            std::size_t found = 0;
            for (const auto& name : names)
                for (const auto& channel : m_inChannels)
                    if (channel.name == name) ++found;
            if (names.empty() || found == names.size()) accepted_.push_back({row, static_cast<std::int32_t>(i)});
        }
        for (std::size_t j = 0; j < accepted_.size(); ++j) {
            if (!Connected()) continue;
            auto cells = Cells(accepted_[j].text);
            cells.resize(5);
            lastName_ = cells[0];
            lastExpression_ = cells[1];
            lastUnit_ = cells[2];
            const double maxLevel = textconv::ScanFloat(cells[3]);
            const double reference = textconv::ScanFloat(cells[4]);
            if (!Report(program_->putProperty(PROGRAM_Row, Variant(static_cast<std::int32_t>(j))))) return;
            Variant r;
            if (!Report(program_->callMethod(PROGRAM_SetChannel, &r, lastName_, lastExpression_, lastUnit_,
                                             std::string(), maxLevel, reference, 0.0)))
                return;
        }
        if (Connected())
            Report(program_->putProperty(PROGRAM_Count, Variant(static_cast<std::int32_t>(accepted_.size()))));
    }

    // An error the program raised while sending is shown; false then.
    bool Report(orv::com::HRESULT hr) {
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
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }

    std::string table_ = kDefaultTable;
    std::int32_t widths_[5] = {0, 0, 0, 0, 0};
    std::string titles_[5] = {"Канал", "Выражение", "Ед.изм.", "Макс.ур.", "Опора"};
    std::vector<std::string> names_;
    std::vector<chnS> accepted_;
    std::string lastName_, lastExpression_, lastUnit_;
    orv::com::Ref<orv::com::Dispatch> program_;
    orv::win::HWND programWindow_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(COrvUnitWorkCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvUnitWorkCtrl::OnCreate)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvUnitWorkCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvUnitWorkCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "FormulaList", GetFormulaList, SetFormulaList)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvUnitWorkCtrl)
