#pragma once
// CCommon: the host's in-memory picture of the open project. One table of
// records (component copies, links and group boxes, each with the pins its
// component declared), the pages, the selection, the state of a link being
// drawn, the lists of components that asked for host services, and the
// wrappers of the Server and Unit controls. The process has one (instance());
// everything runs on the user-interface thread.
//
// A record keeps its index for as long as it lives: removing a record marks
// its row removed instead of closing the gap, so control ids (34000 + index),
// the selection, watch entries and link descriptors never point at another
// record. The table restarts from index 0 only when the whole project is
// cleared. Twins, idents, windows and link ends are indexed, so lookups do not
// walk the table; change the keys of a record (guid, uniqueIdent, a link's
// ends) through the model's setters so the indexes follow.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/model/controls.h"
#include "host/model/pintypes.h"
#include "host/model/records.h"
#include "host/model/services.h"

// Messages of the host to its main frame.
inline constexpr orv::win::UINT WM_ORV_COMPONENT_SELECTED = 0x4FB;
inline constexpr orv::win::UINT WM_ORV_REFRESH_PROJECT_TREE = 0x50E;

inline constexpr const char* kOpcInputProgId = "ORV.OPCInput.1";
inline constexpr const char* kFilterProgId = "ORV.Filter.1";
inline constexpr const char* kFormulaChannelProgId = "ORV.FormulaChannel.1";
inline constexpr const char* kGridProgId = "ORV.GridCtrl.1";
inline constexpr COLORREF kNoBackColor = 0xFFFFFFFF;

class CCommon {
public:
    CCommon();
    ~CCommon();
    CCommon(const CCommon&) = delete;
    CCommon& operator=(const CCommon&) = delete;

    // The process's model.
    static CCommon& instance();

    // ---- services ------------------------------------------------------------------
    // Not owned; null restores the defaults (registered classes, prompts to the log).
    void SetComponentClasses(ComponentClasses* classes);
    void SetPromptService(PromptService* prompts);
    void SetVirtualChannelUsers(VirtualChannelUsers* users) { virtualChannels_ = users; }
    // The channel list FillChannels pushes; the Server control unless set.
    void SetChannelSource(ChannelSource* source) { channelSource_ = source ? source : &server; }
    // The main frame's window, which receives the model's notices.
    orv::win::HWND mainFrame = 0;
    // The icon of a component class by its ProgID, as the palette shows it
    // (its library's, else the default component icon), made once per class;
    // the palette fills it. Unset, the design page draws its own default tile.
    std::function<std::shared_ptr<const IconImage>(const std::string& progId)> classIcon;

    // ---- the model ----------------------------------------------------------------
    std::vector<PageRecord> pages;
    void* currentFrame = nullptr;
    ComponentRecord scratchRecord;
    std::deque<ComponentRecord> components;  // rows never move in memory
    std::vector<PaletteItem> paletteItems;
    bool paletteInOperate = false;
    bool paletteInDesign = false;
    orv::com::Guid currentClsid;
    ServerControl server;
    std::array<UnitControl, 5> units;
    void* focusedFrame = nullptr;
    std::int32_t currentLink = kNoIndex;
    bool loading = false;
    bool running = false;
    bool compiledStarted = false;
    bool linking = false;
    bool buttonDown = false;
    bool grabbed = false;
    bool secondDrag = false;  // the page views' second drag flag
    bool modified = false;
    // What the schematic renderer counted at its last drawing: the components
    // of the drawn view and the links of the project (the status line shows them).
    int drawnComponents = 0;
    int drawnLinks = 0;
    std::string libraryFileName = "_LibInfo.xml";
    std::string ignoreFileName = "_IgnoreInfo.inf";
    std::string projectPath;
    std::int32_t firstEndPinType = 0;
    std::int32_t secondEndPinType = 0;
    std::int32_t grabbedSelectionIndex = kNoIndex;
    // "VoltMeter", "VoltMeterDC" and "Vibrometer" rows.
    std::array<std::vector<std::vector<std::int32_t>>, 3> meterLists;
    std::vector<std::string> ignoreList;
    std::vector<std::int32_t> selection{kNoIndex};
    std::vector<std::pair<orv::win::HWND, std::int32_t>> channelSubscribers;
    std::vector<orv::win::HWND> opcInputs;

    // ---- the table ------------------------------------------------------------------
    // Rows in the table, removed ones included: the bound of every index.
    int RecordCount() const { return static_cast<int>(components.size()); }
    // Records that are not removed.
    int LiveCount() const { return liveCount_; }
    bool IsLiveIndex(int index) const {
        return index >= 0 && index < RecordCount() && !components[std::size_t(index)].removed;
    }
    ComponentRecord* Record(int index) {
        return IsLiveIndex(index) ? &components[std::size_t(index)] : nullptr;
    }
    static int ControlIdOf(int index) { return orv::proto::kFirstComponentControlId + index; }
    // The highest index a record may take: its control id must stay in the
    // page views' event range and the index must not read as "no record".
    static constexpr int kMaxRecordIndex = orv::proto::kLastComponentControlId - orv::proto::kFirstComponentControlId - 1;

    // Removes one record. A component's control is closed and the links to it
    // are removed with it (both ends are told); a removed link tells its two
    // ends. Every other record keeps its index, control id and links.
    void RemoveRecord(int index);
    // Clears the project: every control closed, the table empty.
    void RemoveAllRecords();

    void SetUniqueIdent(int index, std::int32_t ident);
    void SetRecordGuid(int index, const orv::com::Guid& guid);
    // Indexes the record again after its keys (guid, uniqueIdent, control, a
    // link's ends) were changed in place, as code that fills records
    // directly does.
    void Reindex(int index);

    // ---- placing components -----------------------------------------------------------
    // One copy of the palette item currentClsid on the view; the record's
    // index, or -1 when nothing was appended.
    int AddComponent(PageView* view, int x, int y, bool designView, int scrollX, int scrollY);
    struct Drop {
        int operatorIndex = -1;
        int designIndex = -1;
    };
    // What a drop of the current palette item on a page places: the operator
    // copy first, then the design copy, each as the item has them.
    Drop DropComponent(PageView* designView, PageView* operatorView, bool onDesignView, int x, int y, int scrollX,
                       int scrollY);
    int CreateComponentFromFile(PageView* view, bool operatorView, const std::string& progId,
                                const orv::com::Guid& guid, const orv::com::Guid& clsid);
    void InitComponentControl(bool keepCaption, bool designView, const std::string& mode, int index, int x, int y,
                              std::int32_t ident, COLORREF backColor, int scrollX, int scrollY, bool isOpcInput);
    void UpdateComponentControl(int index, PageView* view, COLORREF backColor);
    // A group box centred on (x, y) of the design view.
    int AddGroupBox(PageView* view, int x, int y);

    // ---- lookups -------------------------------------------------------------------------
    int FindTwinIndex(int index) const;
    int FindComponentByIdent(std::int32_t ident);
    // The record whose control has that window; -1 when none.
    int FindRecordByWindow(orv::win::HWND window) const;
    // Live link records with an end at that window / that host GUID.
    std::vector<int> LinksAtWindow(orv::win::HWND window) const;
    std::vector<int> LinksWithSecondHost(const orv::com::Guid& guid) const;

    // ---- links ------------------------------------------------------------------------------
    void ConnectPins(COleControl* first, int firstPin, COleControl* second, int secondPin,
                     const ComponentRecord* firstRecord, const ComponentRecord* secondRecord);
    int AddLinkRecord(PageView* view);
    void ApplyLinkTypeColor();
    // The first end of a link drawn from a pin of record index.
    void BeginLink(int index, int pinId);
    // Completes currentLink at pin secondPin of record secondIndex. False when
    // nothing was linked (no such records, or the same link exists: then the
    // new link record is dropped).
    bool CreateLink(int firstIndex, int secondIndex, int secondPin);

    // ---- channels and services ----------------------------------------------------------
    // Pushes the data server's channel and device lists to the control; always 0.
    int FillChannels(COleControl* target);
    bool PushChannelsIfSubscribed(orv::win::HWND window);
    void NotifyOpcInput(COleControl* control);

    // ---- selection and dragging ---------------------------------------------------------
    void BeginDrag(int x, int y, PageView* view, bool fromRect);
    void ClearSelection();
    void SetButtonDown() { buttonDown = true; }
    void ClearButtonDown() { buttonDown = false; }
    void SetModified(bool value) { modified = value; }

    static bool IsValidWindow(const COleControl* control);
    static std::string GetPinTypeName(int pinType) { return ::GetPinTypeName(pinType); }
    static COLORREF GetPinTypeColor(int pinType) { return ::GetPinTypeColor(pinType); }
    static COLORREF GetLinkTypeColor(int pinType) { return ::GetLinkTypeColor(pinType); }
    static std::string FormatPinValue(const PinRecord& pin);

private:
    int appendRecord(ComponentRecord record);
    void sendChannel(COleControl* target, int id, const std::string& name, const std::string& unit, float frequency,
                     float reference, int kind, bool& ok);
    void sendDevices(COleControl* target, int type, int number, int serial);
    void removeLink(int index);
    void index(int index);
    void unindex(int index);

    ComponentClasses* classes_;
    PromptService* prompts_;
    VirtualChannelUsers* virtualChannels_ = nullptr;
    ChannelSource* channelSource_;
    RegisteredComponentClasses registeredClasses_;

    int liveCount_ = 0;
    int rememberedScrollX_ = 0, rememberedScrollY_ = 0;
    std::int32_t beginPinId_ = 0;
    std::int32_t lastFoundIdent_ = kNoIndex;
    // Components and group boxes by GUID; records by ident and by control
    // window; completed links by each end's host GUID and window. Buckets
    // hold ascending indices. keys_[i] is what record i is indexed under.
    struct IndexKeys {
        bool indexed = false;
        orv::com::Guid guid;
        std::int32_t ident = 0;
        orv::win::HWND window = 0;
        bool linkEnds = false;
        orv::com::Guid firstHost, secondHost;
        orv::win::HWND firstWindow = 0, secondWindow = 0;
    };
    std::vector<IndexKeys> keys_;
    std::unordered_map<orv::com::Guid, std::vector<int>> byGuid_;
    std::unordered_map<std::int32_t, std::vector<int>> byIdent_;
    std::unordered_map<orv::win::HWND, int> byWindow_;
    std::unordered_map<orv::com::Guid, std::vector<int>> linksByHost_;
    std::unordered_map<orv::win::HWND, std::vector<int>> linksByWindow_;
};
