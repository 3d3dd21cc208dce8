// The formula program ("OrvFormula.Application"): the suite's outside program
// that computes formula channels into virtual channels of the data server. A
// client creates it by its ProgID and drives it through automation:
//
//   3  Window()                 the program's window (a handle IsWindow knows)
//   5  Count (put)              the channels to compute: rows 0 .. Count-1
//   6  Row (put)                the row the next SetChannel fills
//   7  SetChannel(name, expression, unit, BSTR unused, R8 max level,
//                 R8 reference, R8 unused)
//   14 Visible (put)            kept; the program shows no window of its own
//   2  Quit()                   ends the program: its window and channels go
//
// An expression names data-server channels between "<" and ">"
// ("<Вибрация 1> * 2"); the samples are computed by the Unit control's
// "ORVFormula" program, which the formula program runs for itself.
//
// For tests: 900 CallLog (BSTR: the calls every program of this library has
// received, one a line), 901 ClearCallLog(), 902 EndPrograms() (every
// program of the library ends as if its user had closed it), 903 Programs
// (the programs running).
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "framework/glue/module.h"
#include "framework/unit.h"
#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

namespace {

struct FormulaRow {
    std::string name, expression, unit;
    double maxLevel = 0, reference = 0;
};

// The name the Unit program knows a channel by: every character other than a
// letter, a digit or '_' becomes '_'.
std::string VariableName(const std::string& channelName) {
    std::string out;
    for (unsigned char c : channelName)
        out.push_back((c >= 0x80 || std::isalnum(c) || c == '_') ? static_cast<char>(c) : '_');
    return out;
}

// "<A b> + 1" -> "A_b + 1".
std::string UnitExpression(const std::string& expression) {
    std::string out;
    std::size_t i = 0;
    while (i < expression.size()) {
        const std::size_t open = expression.find('<', i);
        const std::size_t close = open == std::string::npos ? open : expression.find('>', open + 1);
        if (close == std::string::npos) {
            out += expression.substr(i);
            break;
        }
        out += expression.substr(i, open - i);
        out += VariableName(expression.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return out;
}

std::mutex g_mutex;
std::vector<std::string> g_callLog;

void Log(std::string line) {
    std::lock_guard lock(g_mutex);
    g_callLog.push_back(std::move(line));
}

std::string Number(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

}  // namespace

class COrvFormulaApplication;
// The running programs (window thread only).
static std::vector<COrvFormulaApplication*> g_programs;

class COrvFormulaApplication : public COleControl {
    ORV_DECLARE_DISPATCH_MAP()

public:
    ~COrvFormulaApplication() override {
        End();
    }

    std::int32_t Window() {
        Log("Window");
        Start();
        return static_cast<std::int32_t>(handle());
    }
    std::int32_t GetCount() { return count_; }
    void SetCount(std::int32_t n) {
        Log("Count=" + std::to_string(n));
        count_ = std::max(0, n);
        Apply();
    }
    std::int32_t GetRow() { return row_; }
    void SetRow(std::int32_t r) {
        Log("Row=" + std::to_string(r));
        row_ = r;
    }
    std::int32_t GetVisible() { return visible_; }
    void SetVisible(std::int32_t v) {
        Log("Visible=" + std::to_string(v));
        visible_ = v;
    }
    std::int32_t SetChannel(const std::string& name, const std::string& expression, const std::string& unit,
                            const std::string&, double maxLevel, double reference, double) {
        Log("SetChannel " + std::to_string(row_) + ": " + name + " | " + expression + " | " + unit + " | " +
            Number(maxLevel) + " | " + Number(reference));
        if (row_ < 0 || row_ >= 1000) return -1;
        rows_[row_] = {name, expression, unit, maxLevel, reference};
        return 0;
    }
    std::int32_t Quit() {
        Log("Quit");
        End();
        return 0;
    }

    // ---- for tests ----
    std::string GetCallLog() {
        std::lock_guard lock(g_mutex);
        std::string out;
        for (const auto& l : g_callLog) out += l + "\n";
        return out;
    }
    void ClearCallLog() {
        std::lock_guard lock(g_mutex);
        g_callLog.clear();
    }
    void EndPrograms() {
        const auto programs = g_programs;
        for (auto* p : programs) p->End();
    }
    std::int32_t GetPrograms() { return static_cast<std::int32_t>(g_programs.size()); }

private:
    // The program's window and its Unit control, made on the first call that needs them.
    void Start() {
        if (handle()) return;
        if (!CreateControlWindow(0, {0, 0, 0, 0}, 0)) return;
        g_programs.push_back(this);
        unit_.m_pParent = this;
        unit_.m_programName = "ORVFormula";
        unit_.StartProgram();
    }

    void End() {
        std::erase(g_programs, this);
        if (!handle()) return;
        unit_.StopProgram();
        Close();
    }

    // The rows 0 .. Count-1 that were given, computed in row order.
    void Apply() {
        if (!handle()) return;
        std::vector<const FormulaRow*> active;
        for (const auto& [r, row] : rows_)
            if (r < count_) active.push_back(&row);
        unit_.SetParameter(0, static_cast<double>(active.size()));
        for (std::size_t k = 0; k < active.size(); ++k) {
            const int base = 10 * static_cast<int>(k) + 10;
            unit_.SetParameterText(base, active[k]->name);
            unit_.SetParameterText(base + 1, active[k]->unit);
            unit_.SetParameter(base + 2, active[k]->maxLevel);
            unit_.SetParameterText(base + 4, UnitExpression(active[k]->expression));
        }
    }

    std::map<int, FormulaRow> rows_;
    std::int32_t count_ = 0, row_ = 0, visible_ = 1;
    CUnit unit_;
};

ORV_BEGIN_DISPATCH_MAP(COrvFormulaApplication, COleControl)
ORV_DISP_METHOD(2, "Quit", Quit)
ORV_DISP_METHOD(3, "Window", Window)
ORV_DISP_PROPERTY_EX(5, "Count", GetCount, SetCount)
ORV_DISP_PROPERTY_EX(6, "Row", GetRow, SetRow)
ORV_DISP_METHOD(7, "SetChannel", SetChannel)
ORV_DISP_PROPERTY_EX(14, "Visible", GetVisible, SetVisible)
ORV_DISP_PROPERTY_GET(900, "CallLog", GetCallLog)
ORV_DISP_METHOD(901, "ClearCallLog", ClearCallLog)
ORV_DISP_METHOD(902, "EndPrograms", EndPrograms)
ORV_DISP_PROPERTY_GET(903, "Programs", GetPrograms)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvFormulaApplication)
