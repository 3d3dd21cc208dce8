// The initializer: keeps the settings of the components linked to its manager
// output (pin 3) in a settings file, one section per component, one key per
// property. It never talks to them itself: every property is read and set
// through the host by the component's window and the property's dispatch id.
// A save writes only what changed, so loading a project (which runs refresh,
// run and edit) leaves an up-to-date file alone.
#include <string>
#include <vector>

#include "components/scripting/common/inifile.h"
#include "components/scripting/common/peerprops.h"
#include "framework/eventlog.h"
#include "framework/extended/orvbasicole_extended.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::scripting::IniFile;
using orv::scripting::PeerProperty;
using orv::scripting::ValueForm;

namespace {

constexpr const char* kDisplayName = "Инициализатор";
// This text is part of every section name built in RefreshPass, so changing it would leave the
// sections already in settings files unmatched.
constexpr const char* kProgId = "ORV.Initialization.1";
// The three mode texts are the values InitType holds and the project stores. Modes are compared by
// text, so if one were reworded, a project saved with the old wording would match no mode and
// neither load nor save on run changes.
constexpr const char* kOnLoad = "Только при загрузке";
constexpr const char* kOnRequest = "Только по запросу";
constexpr const char* kCombined = "Комбинированно";

// Refresh, then load when the mode loads at all. Nothing in the system sends it.
constexpr orv::win::UINT WM_ORV_INITIALIZER_LOAD = 0x505;

constexpr int kSavePin = 1;
constexpr int kLoadPin = 2;
constexpr int kManagerPin = 3;
constexpr int kFilePin = 4;

// The strings are taken by value and moved on into the event. Callers here put the component's
// caption first and the message second.
void Log(std::uint16_t type, std::vector<std::string> strings) {
    orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                .type = type,
                                .category = 0,
                                .eventId = orv::eventlog::kEventIdOrv,
                                .strings = std::move(strings)});
}

// The host's get and set events of a value form.
orv::com::DispId GetEvent(ValueForm f) {
    // Long has no case of its own: it is read through the default branch. LoadPass holds the
    // matching choice of set events, so a new form needs an entry in both places.
    switch (f) {
    case ValueForm::Float: return EV_getCompPropertyFLOAT;
    case ValueForm::Text: return EV_getCompPropertyBSTR;
    case ValueForm::Bool: return EV_getCompPropertyBOOL;
    default: return EV_getCompPropertyLONG;
    }
}

}  // namespace

// Both SavePass and LoadPass begin with RefreshPass, which fills the property slots of the links.
// A save then copies slots to the file, and a load copies the file to the slots and on to the
// components. Events fired on the way may change the link list, so it is addressed by index and
// the index is checked again before use.
class COrvInitializationCtrl : public COrvBasicOleExtended {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    // ---- properties ----
    std::string GetIniFileName() { return IniFileName; }
    // Only stores the name; File() resolves it when a save or load runs. A name arriving on the
    // file pin goes into the same field without this setter, so that path does not set the
    // modified flag here.
    void SetIniFileName(const std::string& v) {
        IniFileName = v;
        SetModifiedFlag();
    }
    std::string GetInitType() { return InitType; }
    // Any text is accepted. One that equals none of the three modes turns off loading and saving
    // on run changes and the read pin, while the write pin goes on working.
    void SetInitType(const std::string& v) {
        InitType = v;
        SetModifiedFlag();
    }
    bool GetSaveOnStop() { return SaveOnStop; }
    void SetSaveOnStop(bool v) {
        SaveOnStop = v;
        SetModifiedFlag();
    }
    bool GetInitOnRun() { return InitOnRun; }
    void SetInitOnRun(bool v) {
        InitOnRun = v;
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        const std::uint32_t version = px->GetVersion();
        // Each property is exchanged only from the version that has it. A project of version
        // 0x10002, for example, brings the output count, file name and mode, while SaveOnStop and
        // InitOnRun keep the values they had before the exchange.
        if (version >= 0x10000) px->Exchange("Количество выходов", m_outputs, std::int32_t(1));
        if (version >= 0x10001) px->Exchange("Файл для сохранения", IniFileName, std::string());
        if (version >= 0x10002) px->Exchange("Тип сохранения", InitType, std::string(kCombined));
        if (version >= 0x10003) px->Exchange("Обновить файл конфигурации при выходе", SaveOnStop, true);
        if (version >= 0x10004) px->Exchange("Инициализировать значения при старте проекта", InitOnRun, true);
        m_basePersist = false;
        SetModifiedFlag();
    }

    // ---- messages ----
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOleExtended::OnRunModeChanged(wParam, lParam);
        // In the on-request mode this return skips both passes, so the SaveOnStop and InitOnRun
        // settings have no effect there.
        if (!LoadsOnRun()) return 0;
        if (wParam == 1 && InitOnRun) LoadPass();
        if (wParam == 0 && SaveOnStop) SavePass();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        // Only an integer 1 triggers a pass. The 0 that ends a pulse, or a 1 sent as a float, does
        // nothing.
        const bool pulse = valueType == VALUE_INT && value == 1;
        // Writing on request works in every mode, whereas reading is refused in the load-only
        // mode.
        if (pinId == kSavePin && pulse) SavePass();
        if (pinId == kLoadPin && pulse && (InitType == kOnRequest || InitType == kCombined)) LoadPass();
        // The name is not checked here. It counts from the next pass on, and a bad one is reported
        // only then.
        if (pinId == kFilePin && isTextValueType(valueType)) IniFileName = text;
        // The base class gets every arrival, including those handled above.
        return COrvBasicOleExtended::RefreshData(sender, pinId, text, value, valueType);
    }

    std::string IniFileName;
    std::string InitType = kCombined;
    bool SaveOnStop = true;
    bool InitOnRun = false;

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        // The base must create the window first. Returning -1 from WM_CREATE makes the window
        // creation fail, so no pins are added to a component without a window.
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), kDisplayName) == -1) return -1;
        SetDefaultCaption(kDisplayName);
        SetOffsets(true, false, true, false);
        SetStandardSize(115, 68, 0, 0, true);
        // Both command pins are declared with VALUE_INT, the type the pulse test in RefreshData
        // asks for.
        AddContactPin(kSavePin, "Запись", "Записать в файл настройки компонента", 0, 0.25f, PIN_INPUT, IN_BOOL,
                      VALUE_INT, false, false);
        AddContactPin(kLoadPin, "Чтение", "Считать из файла настройки компонента", 0, 0.5f, PIN_INPUT, IN_BOOL,
                      VALUE_INT, false, false);
        // RefreshPass finds the components to keep by comparing each link's own pin with this id.
        AddContactPin(kManagerPin, "", "Выходной контакт инициализатора", 0.5f, 0, PIN_MANAGER_OUTPUT, OUT_MANAGE,
                      VALUE_MANAGER, false, true);
        AddContactPin(kFilePin, "Файл", "Имя файла", 0, 0.75f, PIN_INPUT, IN_STRING, VALUE_TEXT, true, true);
        AddPropertyManagerPin();
        queue = 0;
        return 0;
    }
    // Brings the slots up to date without touching the settings file; the list of kept components
    // is not needed here.
    LRESULT OnRefreshMessage(WPARAM, LPARAM) {
        RefreshPass();
        return 0;
    }
    LRESULT OnLoadMessage(WPARAM, LPARAM) {
        // InitOnRun is not consulted: that setting governs only the load at run start. In the
        // on-request mode the message just refreshes the slots.
        if (LoadsOnRun())
            LoadPass();
        else
            RefreshPass();
        return 0;
    }

    // Despite the name, this also decides whether a stop may save, because OnRunModeChanged tests
    // it before either pass.
    bool LoadsOnRun() const { return InitType == kOnLoad || InitType == kCombined; }

    // A linked component the last refresh found, with the section it is kept in.
    struct Kept {
        // An index into m_linkProps and not a pointer, since the list can change while events are
        // handled. Users compare it with the current size first.
        std::size_t link;
        std::string section;
    };

    // Refills the property slots of every live component linked to pin 3.
    // A component the host names no caption or ProgID for is left out (it
    // would share its section with every other such one); a property the host
    // does not answer for stays unset, and one past the 100 slots is dropped.
    std::vector<Kept> RefreshPass() {
        std::vector<Kept> kept;
        for (std::size_t i = 0; i < m_linkProps.size(); ++i) {
            linkPropInfoS& link = m_linkProps[i];
            // Links of other pins, links without a dispatch and links whose window is gone are
            // passed over. Their slots are left as they were, but they do not enter the result, so
            // neither pass reads them.
            if (link.ownPinId != kManagerPin || !link.peerDispatch || !orv::win::IsWindow(link.peerWindow)) continue;
            // Cleared before the host is asked for names, so a component that is then left out
            // does not show values from an earlier refresh.
            link.propSlots.fill(propSlotInfoS{});
            const auto window = static_cast<std::int32_t>(link.peerWindow);
            std::string caption, progId;
            fire(EV_GetComponentInfo, window, &caption, &progId);
            if (caption.empty() || progId.empty()) continue;
            // The events may reach back into this component: read the peer once, then fill.
            const std::vector<PeerProperty> properties = orv::scripting::PeerProperties(link.peerDispatch);
            // Counts answered properties only, so the slots fill without gaps: if A and C answer
            // and B does not, A takes slot 0 and C slot 1.
            std::size_t used = 0;
            for (const PeerProperty& p : properties) {
                if (used == link.propSlots.size()) break;
                Variant answer;  // stays empty when the host cannot answer
                fire(GetEvent(p.form), window, std::int32_t(p.id), &answer);
                // The event just fired may have shortened the list, so the index is tested again
                // and the slot is looked up afresh below.
                if (answer.type() == orv::com::VT_EMPTY || i >= m_linkProps.size()) continue;
                propSlotInfoS& slot = m_linkProps[i].propSlots[used++];
                slot.propertyName = p.name;
                slot.typeName = p.typeName;
                slot.dispatchId = p.id;
                // Only the member of the property's own form is filled. An answer that does not
                // convert is stored as zero or an empty text.
                switch (p.form) {
                case ValueForm::Long: slot.intValue = answer.to<std::int32_t>().value_or(0); break;
                case ValueForm::Float: slot.floatValue = answer.to<float>().value_or(0.0f); break;
                case ValueForm::Text: slot.textValue = answer.to<std::string>().value_or(std::string()); break;
                // Read as a number and compared with zero, so a true given as -1 counts the same
                // as 1.
                case ValueForm::Bool: slot.boolValue = answer.to<std::int32_t>().value_or(0) != 0; break;
                }
                // A non-zero window marks the slot as filled; SavePass and LoadPass skip slots
                // where it is 0.
                slot.peerWindow = window;
            }
            // The section name joins the ProgIDs and captions of both sides, so two initializers
            // can share one file. With captions Init1 and Pump and a peer ProgID X.1 it reads:
            // Initializer: "ORV.Initialization.1\Init1". Saved component: "X.1\Pump". Renaming
            // either component leads to a new section, and values under the old one are no longer
            // found.
            kept.push_back({i, "Initializer: \"" + std::string(kProgId) + "\\" + Caption + "\". Saved component: \"" +
                                   progId + "\\" + caption + "\""});
        }
        return kept;
    }

    // The settings file, or none when the name is empty or refused (the refusal is logged).
    std::optional<std::string> File() {
        std::string reason;
        auto path = orv::scripting::ResolveIniPath(IniFileName, &reason);
        if (!path) {
            Log(orv::eventlog::EVENTLOG_WARNING_TYPE,
                {Caption, "settings file \"" + IniFileName + "\" refused: " + reason});
            return std::nullopt;
        }
        // An empty path means that no file is set, which is no error, so nothing is logged.
        if (path->empty()) return std::nullopt;
        return path;
    }

    void SavePass() {
        // Runs before the file name is looked at, so the slots are refreshed even when there is no
        // file to write.
        const std::vector<Kept> kept = RefreshPass();
        const auto path = File();
        if (!path) return;
        IniFile ini;
        std::string error;
        // The existing content is read first, so that Set is compared with it and keys of other
        // components stay. If it cannot be read the pass stops, because saving then would replace
        // the file with this pass's keys alone.
        if (!ini.Load(*path, &error)) {
            Log(orv::eventlog::EVENTLOG_ERROR_TYPE, {Caption, *path + ": " + error + "; nothing is saved"});
            return;
        }
        for (const Kept& k : kept) {
            if (k.link >= m_linkProps.size()) continue;
            for (const propSlotInfoS& slot : m_linkProps[k.link].propSlots) {
                if (slot.peerWindow == 0) continue;
                std::string text;
                // The slot keeps the type name and not the form, so the form is derived again to
                // pick the member RefreshPass filled.
                switch (orv::scripting::FormOfTypeName(slot.typeName)) {
                case ValueForm::Long: text = orv::scripting::IniInt(slot.intValue); break;
                case ValueForm::Float: text = orv::scripting::IniFloat(slot.floatValue); break;
                case ValueForm::Text: text = slot.textValue; break;
                case ValueForm::Bool: text = slot.boolValue ? "1" : "0"; break;
                }
                // A key takes one line in the file, so a value with a break would spill into the
                // next one. The key is skipped and keeps what the file already had.
                if (text.find_first_of("\r\n") != std::string::npos)
                    Log(orv::eventlog::EVENTLOG_WARNING_TYPE,
                        {Caption, "\"" + slot.propertyName + "\" holds a line break and is not saved"});
                else
                    ini.Set(k.section, slot.propertyName, text);
            }
        }
        // With nothing changed the pass ends before the permission check, so an up-to-date file
        // that may not be written causes no warning.
        if (!ini.Changed()) return;
        // Only a settings file of its own, where components may write.
        if (std::string reason; !orv::scripting::MayWriteSettings(*path, &reason)) {
            Log(orv::eventlog::EVENTLOG_WARNING_TYPE, {Caption, *path + ": " + reason + "; nothing is saved"});
            return;
        }
        if (!ini.Save(*path, &error)) Log(orv::eventlog::EVENTLOG_ERROR_TYPE, {Caption, *path + ": " + error});
    }

    void LoadPass() {
        // The refresh supplies the windows and dispatch ids used below, so only properties the
        // host could read are ever set.
        const std::vector<Kept> kept = RefreshPass();
        const auto path = File();
        if (!path) return;
        IniFile ini;
        std::string error;
        if (!ini.Load(*path, &error)) {
            Log(orv::eventlog::EVENTLOG_ERROR_TYPE, {Caption, *path + ": " + error});
            return;
        }
        // The values first: setting them reaches into the peers, which may reach back.
        struct Setting {
            // Holds copies of everything the second loop needs, so that loop does not depend on
            // the link list while components react.
            std::int32_t window;
            std::int32_t id;
            ValueForm form;
            std::string text;
        };
        std::vector<Setting> settings;
        for (const Kept& k : kept) {
            if (k.link >= m_linkProps.size()) continue;
            for (propSlotInfoS& slot : m_linkProps[k.link].propSlots) {
                if (slot.peerWindow == 0) continue;
                const auto text = ini.Get(k.section, slot.propertyName);
                // An empty value is treated like a missing key: the component keeps the value it
                // has.
                if (!text || text->empty()) continue;
                // All the value members are filled from the one text, whatever the form. A text of
                // 1 gives 1.0, 1, true and the text itself.
                slot.floatValue = static_cast<float>(orv::scripting::IniToFloat(*text));
                slot.intValue = orv::scripting::IniToLong(*text);
                slot.boolValue = slot.intValue != 0;
                slot.textValue = *text;
                settings.push_back(
                    {slot.peerWindow, slot.dispatchId, orv::scripting::FormOfTypeName(slot.typeName), *text});
            }
        }
        // Each value is converted again from its text according to its form, and goes out in link
        // order, then slot order.
        for (const Setting& s : settings) {
            switch (s.form) {
            case ValueForm::Long:
                fire(EV_setCompPropertyLONG, s.window, s.id, orv::scripting::IniToLong(s.text));
                break;
            case ValueForm::Float:
                fire(EV_setCompPropertyFLOAT, s.window, s.id, static_cast<float>(orv::scripting::IniToFloat(s.text)));
                break;
            case ValueForm::Text: fire(EV_setCompPropertyBSTR, s.window, s.id, s.text); break;
            case ValueForm::Bool:
                fire(EV_setCompPropertyBOOL, s.window, s.id, orv::scripting::IniToLong(s.text) != 0);
                break;
            }
        }
    }

    std::int32_t m_outputs = 1;
};

ORV_BEGIN_MESSAGE_MAP(COrvInitializationCtrl, COrvBasicOleExtended)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvInitializationCtrl::OnCreate)
ORV_ON_MESSAGE(WM_ORV_INITIALIZER_REFRESH, &COrvInitializationCtrl::OnRefreshMessage)
ORV_ON_MESSAGE(WM_ORV_INITIALIZER_LOAD, &COrvInitializationCtrl::OnLoadMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvInitializationCtrl, COrvBasicOleExtended)
ORV_DISP_PROPERTY_EX(2, "IniFileName", GetIniFileName, SetIniFileName)
ORV_DISP_PROPERTY_EX(3, "InitType", GetInitType, SetInitType)
ORV_DISP_PROPERTY_EX(4, "WriteFile_OnStop", GetSaveOnStop, SetSaveOnStop)
ORV_DISP_PROPERTY_EX(5, "InitComp_OnRun", GetInitOnRun, SetInitOnRun)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvInitializationCtrl)
