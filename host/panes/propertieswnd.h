#pragma once
// CPropertiesWnd: the properties pane of the main frame. It shows the first
// selected component, a group box or (with nothing selected) the active page
// in its property grid, one editor per property of the shown list, the kind
// of editor chosen by the property's type name and, for texts, by words in
// its name or by a list of choices written in its help string. A change in
// the grid is written back by dispatch id to every selected component of the
// same class on the active page kind; only the properties the user changed
// are written. The pane also carries out the operator page's align commands.
//
// The pane is a window of the window layer (it receives the grid's posted
// WM_ORV_PROPERTY_CHANGED and the frame's commands); its grid is the widget
// the main frame puts in its dock. Every message box goes through the
// prompt service.

#include <QPointer>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/model/common.h"
#include "host/panes/propertygrid.h"
#include "host/panes/propertylist.h"
#include "platform/win/window.h"

namespace orv::panes {

class CWatchView;

// What the pane needs of the main frame and the page views.
class PropertyPaneHost {
public:
    virtual ~PropertyPaneHost() = default;

    struct ActiveFrame {
        bool exists = false;            // the active page frame and its window exist
        bool operatorKind = false;      // it shows its operator view ("operate")
        bool designViewExists = false;  // its design view exists
        int page = -1;                  // its page in the page list; -1 when none
    };
    virtual ActiveFrame activeFrame() = 0;
    // The name the component library description gives the ProgID; empty when it has none.
    virtual std::string libraryDisplayName(const std::string& progId) = 0;
    // Names of the pages whose frame window exists, in page order.
    virtual std::vector<std::string> openPageNames() = 0;
    // The page record was edited in the grid: tell the page's design view its
    // name changed and give the view of that kind the name, back colour and
    // grid colour.
    virtual void pageEdited(int page, bool operatorKind) = 0;
    // The active frame is drawn again (a group box changed).
    virtual void redrawActiveFrame() = 0;
    // The data server's channels and devices, and a device's name by channel.
    virtual ChannelSource& channels() = 0;
    virtual std::string deviceName(int channel) = 0;
    // The serial ports offered for port properties ("COM1" ...).
    virtual std::vector<std::string> serialPorts() = 0;
};

class CPropertiesWnd : public orv::win::Window {
    ORV_DECLARE_MESSAGE_MAP()

public:
    static constexpr int kGridId = 2;
    static constexpr int kCommandAlphabetic = 151;
    static constexpr int kCommandExpandAll = 154;
    static constexpr int kAlignFirst = 32857;
    static constexpr int kAlignLast = 32866;
    // The device type of the ORV M3 in the data server's device list.
    static constexpr int kDeviceTypeM3 = 16;
    // The farthest a design-canvas component is placed from the sheet's centre.
    static constexpr std::int32_t kDesignSheetReach = 6000;

    static constexpr const char* kGeneralGroup = "Общие свойства";
    static constexpr const char* kPrivateGroup = "Частные свойства";
    static constexpr const char* kOtherColors = "Другие цвета...";
    static constexpr const char* kNoPort = "Отсутствует";
    static constexpr const char* kSizeGroup = "Линейные размеры";
    static constexpr const char* kTopLeftGroup = "Координата ЛВ угла";
    static constexpr const char* kBottomLeftGroup = "Координата ЛН угла";
    static constexpr const char* kRefused = "Свойство не поддерживается: ";
    static constexpr const char* kMessageCaption = "Corvane";

    CPropertiesWnd(CCommon& model, PromptService& prompts, PropertyPaneHost& host);
    ~CPropertiesWnd() override;

    // Creates the pane's window under parent and its grid. False when either fails.
    bool Create(orv::win::HWND parent);
    PropertyGridCtrl* grid() const { return grid_.data(); }
    // The watch pane whose rows follow the values written here (may be null).
    void SetWatchView(CWatchView* watch) { watch_ = watch; }

    void InitPropList(bool page);
    void ShowComponent() { InitPropList(false); }
    void ShowPage() { InitPropList(true); }
    void ResetState();
    void SetPropListFont();
    // Makes the grid's editors from the list as it stands (the second half
    // of InitPropList); nothing for an empty list, so the grid keeps what it showed.
    void BuildGrid();

    // WM_ORV_PROPERTY_CHANGED: wParam 0 writes the grid back, an align
    // command id aligns the selected components.
    orv::win::LRESULT OnPropertyChanged(orv::win::WPARAM wParam, orv::win::LPARAM lParam);

    const ComponentPropertyList& list() const { return list_; }
    ComponentPropertyList& list() { return list_; }

private:
    orv::win::LRESULT onCommand(orv::win::WPARAM wParam, orv::win::LPARAM lParam);

    void addEditors(std::size_t i, GridProperty* group);
    void addTextEditor(PropertyEntry& e, GridProperty* group);
    GridProperty* addChoiceList(PropertyEntry& e, const std::vector<std::string>& choices, GridProperty* group);
    void AddDimensionProperty(std::size_t i, GridProperty* group);
    std::vector<std::string> frequencyRanges();
    std::vector<std::string> inputPorts();

    // The editor whose value stands for the entry: the last of editor,
    // colour editor and file editor that exists.
    static GridProperty* valueEditor(const PropertyEntry& e);
    // Entries whose editor holds another value than was last shown or written.
    std::vector<std::size_t> changedEntries() const;
    // Writes the changed entries to the control; whether anything was written.
    bool ApplyToComponent(COleControl* control, const std::vector<std::size_t>& changed);
    void ApplyPage(int page, bool operatorKind);
    void ApplyGroupBox(int index);
    void Align(int command, bool operatorKind);
    void rebuildSelection(const std::vector<int>& indices);
    int firstSelected() const;
    bool onActiveKind(const ComponentRecord& r, bool operatorKind) const { return r.operatorView == operatorKind; }

    CCommon& model_;
    PromptService& prompts_;
    PropertyPaneHost& host_;
    CWatchView* watch_ = nullptr;
    QPointer<PropertyGridCtrl> grid_;
    ComponentPropertyList list_;
    // The value each entry's editor had when it was made or last written.
    std::vector<orv::com::Variant> shown_;
    // The components the current change goes to.
    std::vector<std::pair<COleControl*, int>> workList_;
};

}  // namespace orv::panes
