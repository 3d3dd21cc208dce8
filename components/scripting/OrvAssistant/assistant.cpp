// The scenario: a table of calls on the other components of the page, run
// when "Выполнить" gets 1 or Execute is called, in passes with waits; the
// neighbours come from the host, their names from their captions.
#include <algorithm>
#include <array>

#include "components/scripting/common/boxes.h"
#include "components/scripting/common/catalogue.h"
#include "components/scripting/common/libinfo.h"
#include "components/scripting/common/scenario/editor.h"
#include "components/scripting/common/scenario/engine.h"
#include "components/scripting/common/scripthost.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/com/class_registry.h"
#include "platform/com/persist.h"

using namespace orv::proto;
using namespace orv::scripting;

namespace {

// A run starts on the integer 1 only: the value is looked at as it came.
constexpr orv::kit::In<orv::kit::Any> kExecute{
    {.id = 1, .name = "Выполнить", .comment = "Выполнить Сценарий", .type = IN_BOOL, .multiLink = true}};
// Its values are texts although the declared value type is an integer: PushInfo sends a string
// through it.
constexpr orv::kit::Out<std::string> kInfo{{.id = 2,
                                            .name = "Инфо",
                                            .comment = "Информация о выполнении сценария",
                                            .value = VALUE_INT,
                                            .multiLink = true}};
constexpr orv::kit::In<float> kCycles{
    {.id = 3, .name = "Циклы", .comment = "Количество циклов выполнения \"программы\" сценария"}};
constexpr orv::kit::In<float> kWait{
    {.id = 4, .name = "Время", .comment = "Пауза между двумя циклами выполнения сценария (в мС)"}};
// The list is read from the text whatever value came with it.
constexpr orv::kit::In<orv::kit::Any> kVariables{
    {.id = 5, .name = "Список", .comment = "Список переменных для работы", .type = IN_STRING, .multiLink = true}};
// PushState sends the engine's state here as a plain integer with an empty text.
constexpr orv::kit::Out<std::int32_t> kState{
    {.id = 6, .name = "Состояние", .comment = "Конец работы сценария", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kExecute, &kInfo, &kCycles, &kWait, &kVariables, &kState};
// The version is above every minimum the kept settings name below (0x10000 and 0x10001), so a
// project saved at this version carries them all.
constexpr orv::kit::Shape kShape{.displayName = "Сценарий", .sides = {.left = true, .right = true}, .width = 180,
                                 .height = 84, .version = 0x30000, .managerPin = false, .layout = kPins};

}  // namespace

// One object serves the engine as ScenarioHost (window, neighbours, settings, outputs) and the
// editor as ScenarioOwner (steps, neighbours, column widths). Both sides work on the same
// engine_.steps and neighbours_, so a change made through the editor or ScriptText is a change to
// the very list the engine runs.
class COrvAssistantCtrl : public COrvBasicOle, public ScenarioHost, public ScenarioOwner {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvAssistantCtrl() : COrvBasicOle(kShape) { b_isScript = true; }

    // The folder comes first, as the ignore list is read from it; picture boxes and the editor use
    // the same folder later. FillNeighbourList relies on the list being read by then to leave out
    // unwanted classes.
    int OnCreateBlock() override {
        scadaFolder_ = GetScadaFolder();
        ignored_ = ReadIgnoreList(scadaFolder_);
        return 0;
    }

    // ---- neighbours ----
    std::int32_t FillNeighbourList(std::int32_t window, const std::string& name, Dispatch* neighbour) {
        const auto hwnd = static_cast<HWND>(window);
        // Window 0 with an empty name starts a new list rather than adding to it. The component
        // enters itself first, under the name "This", so that steps can call its own methods.
        if (hwnd == 0 && name.empty()) {
            neighbours_.clear();
            neighbours_.push_back({handle(), Caption, "This", this});
            return 0;
        }
        // The reset above has already entered the component, so its own window would be a
        // duplicate.
        if (hwnd == handle()) return 0;
        // Without a class id there is no way to check the neighbour against the ignore list, so it
        // is left out.
        const auto clsid = orv::com::ClassIdOf(neighbour);
        if (!clsid) return 0;
        // A class missing from the registry gets an empty program id and is still listed, unless
        // the ignore list holds an empty entry.
        const auto info = orv::com::ClassRegistry().find(*clsid);
        const std::string progId = info ? info->progId : std::string();
        if (std::find(ignored_.begin(), ignored_.end(), progId) != ignored_.end()) return 0;
        // Both forms of the name are kept: the caption as given and its transliteration.
        neighbours_.push_back({hwnd, name, TransliterateName(name), neighbour});
        return 0;
    }

    // ---- the run ----
    void Execute() { engine_.Execute(); }
    void Break() { engine_.Break(); }
    std::string GetScriptText() { return ScriptTextOf(engine_.steps); }
    // Replaces the whole list of steps with those parsed from the text and marks the project as
    // changed.
    void SetScriptText(const std::string& text) {
        engine_.steps = StepsOfScriptText(text);
        SetModifiedFlag();
    }

    // ---- the operator's boxes ----
    void BreakInfoBox(const std::string& info) { ShowInfoBox(widget(), info); }
    // Returns only after the operator has answered; a refusal breaks the run, while consent
    // changes nothing and lets it go on.
    void AlternativeInfoBox(const std::string& info) {
        if (!AskToGoOn(widget(), info)) engine_.Break();
    }
    void BreakPictureBox(const std::string& file) { ShowPictureBox(widget(), scadaFolder_, file); }
    void Sound() { Beep(); }
    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- ScenarioHost ----
    HWND scenarioWindow() const override { return handle(); }
    const std::vector<naibInfoS>& scenarioNeighbours() const override { return neighbours_; }
    void PushInfo(const std::string& text) override { Send(kInfo, text); }
    void PushState(std::int32_t state) override { SendAs(kState, 0, std::string(), state, VALUE_INT); }
    std::string helpString() const override { return sHelpString; }
    // The settings are gathered anew on each call, so values that came through the pins or
    // properties are picked up. The reference points to one shared member: the next call
    // overwrites what an earlier caller still holds.
    const ScenarioSettings& scenarioSettings() const override {
        settings_ = {cycles_, waitTime_, stopPosition_, happyEnd_, badEnd_, process_};
        return settings_;
    }

    // ---- ScenarioOwner (the editor) ----
    std::vector<ChosenObjectS>& ownerSteps() override { return engine_.steps; }
    const std::vector<naibInfoS>& ownerNeighbours() const override { return neighbours_; }
    Dispatch* ownerDispatch() override { return this; }
    std::string ownerCaption() const override { return Caption; }
    std::string ownerScadaFolder() const override { return scadaFolder_; }
    // Lends the editor an array copied from the five kept widths. The editor writes into it, and
    // ownerModified copies it back, so this call has to come before ownerModified: until then the
    // array holds zeros.
    std::int32_t* columnWidths() override {
        widths_ = {width0_, width1_, width2_, width3_, width4_};
        return widths_.data();
    }
    QWidget* ownerWidget() const override { return widget(); }
    void ownerModified() override {
        width0_ = widths_[0], width1_ = widths_[1], width2_ = widths_[2], width3_ = widths_[3], width4_ = widths_[4];
        SetModifiedFlag();
    }

    // The base class goes first, since Running() is asked right after it. Entering a run ties the
    // steps to the neighbours listed at that moment; leaving it breaks a scenario still under way.
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (Running())
            ResolveStepTargets(engine_.steps, neighbours_);
        else
            engine_.Break();
        return 0;
    }

    // A 1 that comes during a pass is dropped, not queued, and a 0 does not stop the run. The
    // dispatch method Execute goes straight to the engine without these checks.
    void OnExecute(const orv::kit::Arrival& a) {
        if (Running() && !a.array && a.valueType == VALUE_INT && a.value == 1 && !engine_.running()) engine_.Execute();
    }
    // A count of no passes is one pass, and the peer on the pin is told so.
    void OnCycles(float v) {
        if (v > 0) {
            // A fraction is cut: 2.9 gives 2 passes. 0.5 would give 0 and is raised to 1, without
            // the reply that zero and negative values get.
            cycles_ = std::max(1, TruncToInt(v));
        } else {
            cycles_ = 1;
            // The number travels as the bit pattern of 1.0f, which is why the value type sent with
            // it is float.
            SendAs(kCycles, 0, "SetCurrent", FloatBits(1.0f), VALUE_FLOAT);
        }
    }
    // Seconds, as the projects feed it (the pin's comment says milliseconds; the
    // pause is the value times 1000 ms).
    void OnWait(float v) { waitTime_ = v; }
    // Each arrival replaces the former variables as a whole.
    void OnVariables(const orv::kit::Arrival& a) { engine_.variables = ParseVariableList(a.text()); }

    // Acts on loading only and writes nothing on a save. An absent entry, or one that is not a
    // string, leaves the steps as they are.
    void ExchangeDataBase(CPropExchange* px) {
        if (!px->IsLoading() || px->GetVersion() < 0x10000) return;
        const auto* e = px->bag().find("Data Base");
        if (!e || e->value.type() != orv::com::VT_BSTR) return;
        const std::string& bytes = e->value.str();
        // The string serves as a byte buffer, so its length is passed along: the data may contain
        // zero bytes.
        auto steps = ReadDataBase({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        engine_.steps.insert(engine_.steps.end(), steps.begin(), steps.end());
    }

    // The engine sees each timer message first. One it does not claim must go on to the base
    // class, whose own timers would otherwise stop working.
    LRESULT OnEngineMessage(WPARAM wParam, LPARAM lParam) {
        if (!engine_.HandleMessage(orv::win::WM_TIMER, wParam, lParam)) return COrvBasicOle::OnTimer(wParam, lParam);
        return 0;
    }
    LRESULT OnPeerDone(WPARAM wParam, LPARAM lParam) {
        engine_.HandleMessage(WM_ORV_THREAD_TICK, wParam, lParam);
        return 0;
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        OpenScenarioEditor(*this);
        return 0;
    }

    std::int32_t cycles_ = 1;
    float waitTime_ = 0;
    std::int32_t stopPosition_ = 500;
    std::string happyEnd_ = "Сценарий успешно выполнен!";
    std::string badEnd_ = "Выполнение сценария прервано!";
    std::string process_ = "Сценарий выполняется...";
    std::int32_t width0_ = 0, width1_ = 0, width2_ = 0, width3_ = 0, width4_ = 0;

private:
    // Mutable because scenarioSettings() is const yet refills it.
    mutable ScenarioSettings settings_;
    std::array<std::int32_t, 5> widths_{};
    // Takes the component by reference while the members below are not yet constructed, and
    // outlives them on destruction. Its constructor and destructor therefore must not ask the host
    // for neighbours or the folder.
    ScenarioEngine engine_{*this};
    std::vector<naibInfoS> neighbours_;
    std::vector<std::string> ignored_;
    std::string scadaFolder_;
    // Made with the component as the suite's scenario always had one; never called.
    CScriptControlHost scriptHost_;
};

ORV_BEGIN_MESSAGE_MAP(COrvAssistantCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvAssistantCtrl::OnEngineMessage)
ORV_ON_MESSAGE(WM_ORV_THREAD_TICK, &COrvAssistantCtrl::OnPeerDone)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvAssistantCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvAssistantCtrl, COrvBasicOle)
ORV_ON(kExecute, OnExecute)
ORV_ON(kCycles, OnCycles)
ORV_ON(kWait, OnWait)
ORV_ON(kVariables, OnVariables)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_METHOD(1, "FillNeighbourList", FillNeighbourList)
ORV_DISP_METHOD(2, "Execute", Execute, "Запуск сценария")
ORV_DISP_PROPERTY_EX(3, "ScriptText", GetScriptText, SetScriptText)
ORV_DISP_METHOD(6, "Break", Break, "Прерывание сценария")
ORV_DISP_METHOD(8, "BreakInfoBox", BreakInfoBox, "Информационное сообщение")
ORV_DISP_METHOD(9, "AlternativeInfoBox", AlternativeInfoBox, "Сообщение с возможностью прервать сценарий")
ORV_DISP_METHOD(15, "BreakPictureBox", BreakPictureBox, "Сообщение с картинкой из папки pictures")
ORV_DISP_METHOD(16, "Sound", Sound, "Звуковой сигнал")
ORV_EXCHANGE(ExchangeDataBase)
ORV_KEPT(width0_, "Ширина первого столбца", .since = 0x10000)
ORV_KEPT(width1_, "Ширина второго столбца", .since = 0x10000)
ORV_KEPT(width2_, "Ширина третьего столбца", .since = 0x10000)
ORV_KEPT(width3_, "Ширина четвертого столбца", .since = 0x10000)
ORV_KEPT(width4_, "Ширина пятого столбца", .since = 0x10000)
ORV_PROP(10, "CycleQuantity", cycles_, "Количество циклов", .since = 0x10000, .doc = "Количество циклов")
ORV_PROP(11, "CycleWaitTime", waitTime_, "Время ожидания между циклами", .since = 0x10000,
         .doc = "Пауза между циклами, с")
ORV_PROP(12, "HappyEndString", happyEnd_, "Строка успешного выполнения сценария", .since = 0x10000,
         .doc = "Строка успешного выполнения")
ORV_PROP(13, "BadEndString", badEnd_, "Строка прерывания сценария", .since = 0x10000, .doc = "Строка прерывания")
ORV_PROP(14, "ProcessString", process_, "Строка процесса выполнения сценария", .since = 0x10000,
         .doc = "Строка процесса выполнения")
ORV_PROP(17, "StopPosition", stopPosition_, "Позиция останова", .since = 0x10001, .doc = "Позиция останова")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvAssistantCtrl)
