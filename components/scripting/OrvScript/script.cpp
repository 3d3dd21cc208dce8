// The programmable component: a VBScript program, kept in the project, run
// with the project's components as named objects. A run start loads it
// afresh and calls Initialization; values and arrays on its input call
// NeighborCall and NeighborCallArr; the run's stop and the component's close
// call onClose. The program stays in the engine's sandbox and time budget;
// its errors wait in the editor's grid and go to the event log.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "components/scripting/common/catalogue.h"
#include "components/scripting/common/editor/owner.h"
#include "components/scripting/common/editor/program.h"
#include "components/scripting/common/editor/programeditor.h"
#include "components/scripting/common/libinfo.h"
#include "components/scripting/common/prompts.h"
#include "components/scripting/common/shell.h"
#include "framework/eventlog.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/scriptname.h"
#include "framework/sharedbuffers.h"
#include "framework/unit.h"
#include "platform/ole/olecontrol.h"
#include "platform/registry/store.h"
#include "platform/script/dispatch_binding.h"
#include "platform/script/limits.h"
#include "platform/script/script_control.h"
#include "platform/text/cp1251.h"

using namespace orv::proto;
using namespace orv::scripting;
namespace script = orv::script;

namespace {

// Whatever arrives reaches the program as it came; the output shows the
// program's links and carries what it sends.
constexpr orv::kit::In<orv::kit::Any> kInput{
    {.id = 1, .name = "Возд-е", .comment = "Условные воздействия", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Any> kLinks{{.id = 2,
                                              .name = "Связи",
                                              .comment = "Визуализация связей скрипта с другими компонентами",
                                              .multiLink = true,
                                              .hostMark = true}};
// The table holds pointers to the pin constants above, and kShape refers to the table, so all of
// them need static lifetime.
constexpr const orv::kit::PinHandle* kPins[] = {&kInput, &kLinks};
constexpr orv::kit::Shape kShape{.displayName = "Программируемый компонент", .sides = {.left = true, .right = true},
                                 .width = 180, .height = 40, .version = 0x30000, .managerPin = false, .layout = kPins};

// Entry-point headings of earlier programs, read as the one they became.
constexpr const char* kOldHeadings[] = {
    "Initialization(MessageID, CallMessageName, param)", "Initialization(MessageID,CallMessageName,param)",
    "Initialization(MessageID, CallMessageName,param)", "Initialization(MessageID,CallMessageName, param)",
    "Initialization( MessageID,CallMessageName,param )"};

// One limit for the shared buffer, for arrays sent and for arrays received; the last valid index
// is 499999.
constexpr std::int32_t kMaxArray = 500000;
constexpr std::string_view kShellSetting = "AllowShellExecute";

// Read from the settings on each call, so a change applies without a restart. A missing setting
// counts as 0, and a settings store that cannot be read also means no.
bool ShellAllowed() {
    try {
        orv::registry::Profile profile;
        return profile.getInt(script::ScriptControl::kSettingsSection, kShellSetting, 0) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

void Log(std::uint16_t type, std::vector<std::string> strings) {
    orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                .type = type,
                                .category = 0,
                                .eventId = orv::eventlog::kEventIdOrv,
                                .strings = std::move(strings)});
}

// A line of the host's log, which its log pane shows: through the log
// control, as every part of the program writes there.
void HostLog(std::int32_t type, const std::string& text) {
    // The log control is created anew for each line. If it cannot be created the line is dropped
    // silently, which is why RunEntryPoint writes to the event log as well.
    constexpr const char* kHostLogProgId = "ORVLOG.OrvWindowsLogCtrl.1";
    constexpr orv::com::DispId kAddMessage = 1;
    if (auto log = createControl(kHostLogProgId)) {
        orv::com::Variant result;
        log->callMethod(kAddMessage, &result, type, std::int32_t(orv::eventlog::kEventIdOrv), text);
    }
}

}  // namespace

// Every call into the program goes through RunEntryPoint, governed by two flags. ready_ is false
// while an entry point runs and after one fails; codeLoaded_ tells whether the engine holds the
// program, and clearing it makes the next entry point load it again. Members the program calls
// back arrive while ready_ is false, so they cannot normally start another entry point.
class COrvScriptCtrl : public COrvBasicOle, public ProgramOwner {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvScriptCtrl() : COrvBasicOle(kShape) {
        b_isScript = true;
        engine_.setPromptService(&prompts_);
    }

    int OnCreateBlock() override {
        EnableServerConnection();
        unit_.m_pParent = this;
        unit_.CreateUnitControl();
        installFolder_ = GetScadaFolder();
        // PutValueToArray and SendArray work directly on this buffer, so it has to be acquired
        // before a program can run.
        buffer_.Acquire(*this);
        prompts_.setParent(widget());
        return 0;
    }

    // ---- the neighbours ----
    std::int32_t FillNaibList(std::int32_t window, const std::string& name, Dispatch* neighbour) {
        const auto hwnd = static_cast<HWND>(window);
        // A zero window with an empty name starts a new list. It begins with the built-in objects,
        // Unit only if its control exists and the component itself as This; the calls that follow
        // add neighbours one at a time.
        if (hwnd == 0 && name.empty()) {
            neighbours_.clear();
            if (unit_.ControlWindowExists())
                neighbours_.push_back({unit_.Control()->handle(), "Unit", "Unit", unit_.Control()});
            neighbours_.push_back({handle(), "This", "This", this});
            return 0;
        }
        // The component is already in the list as This.
        if (hwnd == handle()) return 0;
        const std::string scriptName = TransliterateName(name);
        if (scriptName.empty()) return 0;
        // The transliterated name is the key. When two neighbours come out with the same one, the
        // first stays and the later one is ignored.
        for (const naibInfoS& n : neighbours_)
            if (n.scriptName == scriptName) return 0;
        // Additions reach the engine at its next load, not at once. A null dispatch is allowed
        // here, as PrepareScriptEngine skips it.
        neighbours_.push_back({hwnd, orv::PlainScriptName(name), scriptName, neighbour});
        return 0;
    }

    // ---- the program's own members ----
    std::string GetScriptText() { return programText_; }
    // Replaces the stored text only. A program already in the engine goes on running until
    // codeLoaded_ is cleared by a run start, an unload or the opening of the editor.
    void SetScriptText(const std::string& text) {
        programText_ = text;
        SetModifiedFlag();
    }
    // 1 releases a program stopped by an error, 0 holds it back; other values change nothing.
    std::int32_t scriptReady(std::int32_t isReady) {
        if (isReady == 1) ready_ = true;
        if (isReady == 0) ready_ = false;
        return 0;
    }
    // Never longer than the time the program has left.
    std::int32_t Sleep_(std::int32_t ms) {
        if (ms <= 0) return 0;
        auto wait = std::chrono::milliseconds(ms);
        if (auto* limits = script::RunLimits::current()) {
            // With 5000 ms asked for and 1200 left, the sleep is 1200. A deadline already passed
            // gives a negative rest, which the clamp turns into 0.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits->deadline -
                                                                                     std::chrono::steady_clock::now());
            wait = std::clamp(left, std::chrono::milliseconds(0), wait);
        } else {
            // Outside a run there is no deadline, so the engine's whole time budget is the limit.
            wait = std::min(wait, std::chrono::milliseconds(engine_.timeout()));
        }
        std::this_thread::sleep_for(wait);
        return 0;
    }
    void UnitSetParamString(std::int32_t param, const std::string& text) {
        // Without the Unit control the call is silently ignored.
        if (!unit_.ControlWindowExists()) return;
        orv::com::Variant result;
        unit_.Control()->callMethod(23, &result, param, orv::ansi::ToAnsi(text));
    }
    void RefreshNeighbor(const std::string&, const std::string&, double, std::int32_t) {}
    std::int32_t GetHandle() { return static_cast<std::int32_t>(handle()); }
    // Converts the number, not its bits, and ignores the second argument. Whole numbers are exact
    // up to 16777216; 16777217 becomes 16777216.
    float mLtoF(std::int32_t value, std::int32_t) { return static_cast<float>(value); }
    void PutValueToArray(float value, std::int32_t index) {
        // An index out of range is moved to the nearest end and not refused: -5 writes element 0,
        // and 600000 writes element 499999.
        buffer_.Data()[std::clamp(index, 0, kMaxArray - 1)] = value;
    }
    // Cuts towards zero, so -2.7 gives -2. Infinity and NaN give 0, and 3e9 gives 2147483647. The
    // limits are applied in double because a float cannot hold 2147483647: it would round up to
    // 2147483648, which no longer fits the result.
    std::int32_t mFtoL(float value) {
        if (!std::isfinite(value)) return 0;
        return static_cast<std::int32_t>(std::clamp(std::trunc(static_cast<double>(value)), -2147483648.0, 2147483647.0));
    }
    void Send(const std::string& help, float value, std::int32_t type) {
        // A value travels as 32 bits. For a float type these are the float's own bits, so 1.0 goes
        // out as 1065353216; for other types the number is truncated, so 2.9 goes out as 2.
        // NeighborCall does the reverse on arrival.
        const std::int32_t bits = isFloatValueType(type) ? FloatBits(value) : mFtoL(value);
        SendAs(kLinks, 0, help + sHelpString, bits, type);
    }
    // Goes through the usual checks: it has no effect outside a run, nor from within an entry
    // point unless scriptReady has set the flag again.
    void defNaibCall() { NeighborCall(std::string(), 0, VALUE_INT); }
    void ShellExecute(const std::string& program, const std::string& param) {
        // The setting is asked before each start, and a refusal is logged without raising an error
        // in the program.
        if (!ShellAllowed()) {
            Log(orv::eventlog::EVENTLOG_WARNING_TYPE,
                {Caption, "ShellExecute " + program + ": refused, the setting Script/AllowShellExecute is off"});
            return;
        }
        std::string error;
        // The parameter text is split here and handed over as separate arguments.
        const std::vector<std::string> args = SplitArguments(param);
        if (!child_.Start(program, args, &error)) {
            Log(orv::eventlog::EVENTLOG_ERROR_TYPE, {Caption, "ShellExecute " + program + ": " + error});
            return;
        }
        // Joined with spaces for the log only: an argument that itself contains a space looks like
        // two here, but was passed as one.
        std::string line = program;
        for (const std::string& a : args) line += " " + a;
        Log(orv::eventlog::EVENTLOG_INFORMATION_TYPE,
            {Caption, "ShellExecute: " + line + " (pid " + std::to_string(child_.pid()) + ")"});
    }
    // The argument is ignored; the process held by child_ is the one addressed.
    void ShellKill(const std::string&) { child_.Kill(); }
    void ShowConsole() { fire(EV_ShowScadaConsole); }
    void HideConsole() { fire(EV_HideScadaConsole); }
    void PrintConsole(const std::string& text) { fire(EV_PrintScadaConsole, text); }
    void SendArray(const std::string& help, std::int32_t count) {
        // Sends the first elements of the shared buffer, which the program fills with
        // PutValueToArray. A negative count is taken as 0 and one above the limit as 500000.
        SendArrayToLinks(PinId(kLinks), help, buffer_.Data(), std::clamp(count, 0, kMaxArray), VALUE_FLOAT_ARRAY);
    }

    // ---- the entry points ----
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        if (wParam == 1) {
            COrvBasicOle::OnRunModeChanged(wParam, lParam);
            // A program stopped by an error in an earlier run gets a new chance at each start.
            ready_ = true;
            // Makes the call below load the program again, with fresh variables and the current
            // neighbours.
            codeLoaded_ = false;
            // Read at each start, so a changed time limit applies from the next run.
            engine_.setTimeout(script::ScriptControl::timeoutFromSettings());
            RunEntryPoint("Initialization", {script::Variant(std::int32_t(0))});
        } else if (wParam == 0) {
            COrvBasicOle::OnRunModeChanged(wParam, lParam);
            // RunEntryPoint tests ready_ and not Running(), so this call still works after the
            // base class has handled the stop. A program stopped by an error gets no onClose.
            RunEntryPoint("onClose", {script::Variant(std::int32_t(0))});
            Unload();
        }
        return 0;
    }

    // ---- values that arrive ----
    // A value on the input calls NeighborCall in a run; the input keeps what
    // arrived, in a run or not. An array calls NeighborCallArr.
    void OnInput(const orv::kit::Arrival& a) {
        // Arrays are passed on but not held by the input.
        if (a.array) {
            ArrayCall(a);
            return;
        }
        // The program is called before the value is held, so during the call the input still holds
        // the previous one.
        NeighborCall(a.text(), a.value, a.valueType);
        // For a text the text itself is the held value. For numbers the value is held and the
        // arriving text goes along as its description.
        if (isTextValueType(a.valueType))
            Hold(kInput, 0, a.text(), sHelpString);
        else if (isFloatValueType(a.valueType))
            Hold(kInput, 0, BitsFloat(a.value), a.text());
        else
            Hold(kInput, 0, a.value, a.text());
    }
    // A value on any other pin reaches the program too, and is kept nowhere.
    void OnOtherPin(const orv::kit::Arrival& a) {
        if (!a.array) NeighborCall(a.text(), a.value, a.valueType);
    }
    void NeighborCall(const std::string& text, std::int32_t value, std::int32_t valueType) {
        // Undoes the packing done by Send: for a float type 1065353216 becomes 1.0 again, while an
        // integer 5 becomes 5.0. The program gets the type, the text and the number, in that
        // order.
        const float param = isFloatValueType(valueType) ? BitsFloat(value) : static_cast<float>(value);
        if (Running())
            RunEntryPoint("NeighborCall", {script::Variant(valueType), script::Variant(text), script::Variant(param)});
    }
    void ArrayCall(const orv::kit::Arrival& a) {
        const std::int32_t n = std::clamp(a.count, 0, kMaxArray);
        arrayCount_ = std::max(n, 1);
        if (!Running()) return;
        std::vector<script::Variant> items;
        // Numbers only: an array of texts is no array of floats.
        const auto* floats = a.valueType == VALUE_TEXT_ARRAY ? nullptr : static_cast<const float*>(a.data);
        if (floats) {
            items.reserve(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) items.emplace_back(floats[i]);
        }
        // Counts the items really built, not the announced count, so a text array or one without
        // data arrives as size 0 with an empty array. It is taken before the items are moved into
        // the call.
        const auto size = static_cast<std::int32_t>(items.size());
        RunEntryPoint("NeighborCallArr",
                      {script::Variant(size), script::Variant(a.text()), script::Variant::array(std::move(items))});
    }

    void OnClose(std::uint32_t saveOption) override {
        // Set first, so that an error in the last call is swallowed by RunEntryPoint and not sent
        // to the logs, the parent window and the editor.
        closing_ = true;
        // A plain search of the text; a program without the word is not loaded just to be closed.
        if (programText_.find("onClose") != std::string::npos) {
            m_run = false;
            // If the program has to be loaded for this call, it is loaded without its neighbour
            // objects. One that is still loaded keeps those it has.
            finalCall_ = true;
            RunEntryPoint("onClose", {script::Variant(std::int32_t(0))});
        }
        // Must come before the base class closes, because the engine holds references to this
        // component and its neighbours.
        Unload();
        COrvBasicOle::OnClose(saveOption);
    }

    // ---- persistence ----
    void ExchangeOwn(CPropExchange* px) override {
        // The text itself is exchanged as the ScriptText property. Only a loaded text needs its
        // headings adapted, since RunEntryPoint passes Initialization a single argument.
        if (!px->IsLoading()) return;
        for (const char* old : kOldHeadings)
            for (std::size_t at; (at = programText_.find(old)) != std::string::npos;)
                programText_.replace(at, std::string_view(old).size(), "Initialization(param)");
    }

    // ---- the editor ----
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        OpenEditor();
        return 0;
    }
    LRESULT OnRightButtonUp(WPARAM, LPARAM) {
        OpenEditor();
        return 0;
    }
    void OpenEditor() {
        // A second request while the editor is open is ignored, so the text being edited is not
        // overwritten.
        if (editor_.IsOpen()) return;
        editor_.text = programText_;
        editor_.Open(Caption);
        // Cleared only after Open, which shows an error that was waiting.
        editor_.errorPending = false;
        // The next entry point loads the stored program again, so edits saved from here take
        // effect.
        codeLoaded_ = false;
    }

    std::string ownerProgram() const override { return programText_; }
    void ownerSetProgram(const std::string& text) override { SetScriptText(text); }
    // Has the same effect as scriptReady(1): a program stopped by an error may be called again.
    void ownerSetReady() override { ready_ = true; }
    std::string ownerCaption() const override { return Caption; }
    // Returned by reference, so the editor sees the live list, which FillNaibList clears and
    // refills.
    const std::vector<naibInfoS>& ownerNeighbours() const override { return neighbours_; }
    std::vector<std::string> ownerChannels() const override {
        std::vector<std::string> names;
        for (const chanInfoS& c : m_curChannels) names.push_back(c.name);
        return names;
    }
    bool ownerHasUnit() const override { return unit_.ControlWindowExists(); }
    std::string ownerInstallFolder() const override { return installFolder_; }
    Dispatch* ownerDispatch() override { return this; }
    QWidget* ownerWidget() const override { return widget(); }

    std::string programText_ = kDefaultProgram;

private:
    void PrepareScriptEngine() {
        // The load is lazy: the first entry point after codeLoaded_ is cleared pays for it, later
        // ones reuse the engine with the program's variables intact.
        if (codeLoaded_) return;
        engine_.setLanguage("VBScript");
        engine_.reset();
        // Set again after the reset, so the program is read as VBScript whatever state the reset
        // leaves.
        engine_.setLanguage("VBScript");
        codeLoaded_ = true;
        if (!finalCall_) {
            std::vector<std::string> added;
            auto add = [&](const std::string& name, Dispatch* object) {
                // VBScript does not tell upper from lower case, so Pump and PUMP would be one
                // name. They are compared in lower case and the first one wins.
                const std::string lower = LowerText(name);
                if (name.empty() || std::find(added.begin(), added.end(), lower) != added.end()) return;
                try {
                    engine_.addObject(name, script::bindDispatch(object).objectPtr());
                    // Noted only after the engine has accepted the name, so a refused one does not
                    // block a later object.
                    added.push_back(lower);
                } catch (const script::ScriptError&) {
                    // A caption that makes no name of the language: the other name still reaches it.
                }
            };
            for (const naibInfoS& n : neighbours_) {
                if (!n.dispatch) continue;
                // Each neighbour is offered under its transliterated name and then its plain one.
                // For Unit and This the two are equal, so the second is skipped.
                add(n.scriptName, n.dispatch);
                add(n.name, n.dispatch);
            }
        }
        // Added after the objects, so that their names exist when the program's text is taken in.
        engine_.addCode(programText_);
    }

    void RunEntryPoint(const char* name, std::vector<script::Variant> args) {
        // A call that comes while the program is busy or stopped is dropped, not queued.
        if (!ready_) return;
        try {
            // Inside the try block, so an error in the program's text is reported in the same way
            // as one raised while it runs.
            PrepareScriptEngine();
            // Blocks re-entry: a value the program sends that comes back to its own input does not
            // start NeighborCall inside the current call. The flag is set again only when the call
            // succeeds.
            ready_ = false;
            engine_.run(name, std::move(args));
            ready_ = true;
            editor_.errorPending = false;
        } catch (const script::ScriptError&) {
            if (closing_) return;
            // Needed for a failed load, where ready_ has not been cleared yet.
            ready_ = false;
            const script::ErrorInfo& e = engine_.error();
            char head[40];
            std::snprintf(head, sizeof head, "\tError (%08x)\t", static_cast<unsigned>(e.hresult()));
            std::string description = e.description;
            // The entry point's name is added for error number 35 or when there is no description:
            // a text X becomes X: onClose, and an empty one becomes just onClose.
            if (e.number == 35 || description.empty()) description += std::string(description.empty() ? "" : ": ") + name;
            editor_.errorLine = e.line;
            // Tabs separate the fields of the line meant for the editor; the log line below
            // carries the same details as plain text.
            editor_.errorText = head + description + "\t Строка " + std::to_string(e.line);
            const std::string where = std::string(name) + ": " + description + " (строка " + std::to_string(e.line) + ")";
            Log(orv::eventlog::EVENTLOG_ERROR_TYPE, {Caption, where});
            // The operator sees it in the log pane: the program stays stopped until it is made ready.
            HostLog(orv::eventlog::EVENTLOG_ERROR_TYPE, Caption + ": ошибка программы, " + where);
            // Its page view marks the box on the design page until the next run.
            orv::win::PostMessage(m_parentWindow, orv::proto::WM_ORV_PROGRAM_ERROR, m_ownWindow, 0);
            // The error waits in the editor: shown at once when it is open, else when it opens.
            editor_.PostError();
        }
    }

    // The engine lets the objects go (the program holds references to them and to the component).
    void Unload() {
        // Also discards the program's variables, so nothing is carried over to the next load.
        engine_.reset();
        codeLoaded_ = false;
    }

    script::ScriptControl engine_;
    DialogPrompts prompts_;
    CUnit unit_;
    std::vector<naibInfoS> neighbours_;
    std::string installFolder_;
    SharedFloats buffer_;
    ChildProcess child_;
    // Keeps a reference to this component and reaches it through the ProgramOwner methods.
    ProgramEditor editor_{*this};
    std::int32_t arrayCount_ = 1;
    // True while an entry point may be called. A run start, the editor or scriptReady sets it
    // again after an error.
    bool ready_ = true;
    bool codeLoaded_ = false;
    bool closing_ = false;
    // Set only in OnClose and not cleared afterwards, as no run follows the close.
    bool finalCall_ = false;
};

ORV_BEGIN_MESSAGE_MAP(COrvScriptCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvScriptCtrl::OnEditSettings)
ORV_ON_MESSAGE(orv::win::WM_RBUTTONUP, &COrvScriptCtrl::OnRightButtonUp)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvScriptCtrl, COrvBasicOle)
ORV_ON(kInput, OnInput)
ORV_ON_OTHER_PINS(OnOtherPin)
ORV_DISP_METHOD(1, "FillNaibList", FillNaibList)
ORV_PROP_EX(2, "ScriptText", GetScriptText, SetScriptText, programText_, "Текст программы")
ORV_DISP_METHOD(500, "scriptReady", scriptReady)
ORV_DISP_METHOD(505, "Sleep_", Sleep_)
ORV_DISP_METHOD(506, "UnitSetParamString", UnitSetParamString)
ORV_DISP_METHOD(507, "RefreshNeighbor", RefreshNeighbor)
ORV_DISP_METHOD(508, "GetHandle", GetHandle)
ORV_DISP_METHOD(511, "mLtoF", mLtoF)
ORV_DISP_METHOD(512, "PutValueToArray", PutValueToArray)
ORV_DISP_METHOD(513, "mFtoL", mFtoL)
ORV_DISP_METHOD(514, "Send", Send)
ORV_DISP_METHOD(515, "defNaibCall", defNaibCall)
ORV_DISP_METHOD(516, "ShellExecute", ShellExecute)
ORV_DISP_METHOD(517, "ShellKill", ShellKill)
ORV_DISP_METHOD(518, "ShowConsole", ShowConsole)
ORV_DISP_METHOD(519, "HideConsole", HideConsole)
ORV_DISP_METHOD(520, "PrintConsole", PrintConsole)
ORV_DISP_METHOD(521, "SendArray", SendArray)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvScriptCtrl)
