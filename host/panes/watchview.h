#pragma once
// CWatchView: the watch pane. One root row per watched component with its
// caption; under it "контакты" (the pins with their last values and types)
// and "свойства" (the component's own properties with their current values),
// in a tree-list control with the columns "Дерево", "Значение" and "Тип".
//
// Rows are added from the page's component menu and by the project loader,
// removed from the menu, when the component is deleted, or with the Delete
// key (which also clears the components' watched flags), and refreshed when
// a component echoes a value or the properties pane writes one.
//
// Echoes arrive through the On*Echo entry points, which the component event
// sink calls with the firing record's index. An array echo carries the
// address of the sender's own array, valid only during the call: the pane
// copies the elements then and shows its copy afterwards.

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/model/common.h"
#include "host/panes/propertylist.h"
#include "host/treelist/treelistctrl.h"
#include "platform/win/window.h"

namespace orv::treelist {
class TreeListView;
}

namespace orv::panes {

// The pane's column captions.
inline constexpr const char* kTreeColumn = "Дерево";
inline constexpr const char* kValueColumn = "Значение";
inline constexpr const char* kTypeColumn = "Тип";

// What a root row of the pane stands for.
struct WatchEntry {
    int designIndex = -1;    // the component's record on the design canvas
    int operatorIndex = -1;  // its twin on the operator page, or the same index
    std::string caption;
    std::string progId;
    orv::treelist::HTREEITEM item = 0;
};

class CWatchView : public orv::win::Window {
    ORV_DECLARE_MESSAGE_MAP()

public:
    static constexpr int kTreeId = 2;
    static constexpr const char* kPinsRow = "контакты";
    static constexpr const char* kPropertiesRow = "свойства";
    // Array echoes longer than this keep only their first elements.
    static constexpr int kMaxArrayElements = 500000;

    explicit CWatchView(CCommon& model);
    ~CWatchView() override;

    // Creates the pane's window under parent, its tree-list control and the
    // widget that shows it. False when either fails.
    bool Create(orv::win::HWND parent, const orv::win::Rect& rect = {0, 0, 300, 400});
    orv::treelist::CTreeListCtrl& tree() { return tree_; }
    // The widget the main frame docks (owned by whoever takes it).
    QWidget* view() const;

    void AddComponent(int index, int twinIndex = -1);
    void RemoveComponent(int index);
    void UpdateComponent(int index);

    // ---- echoes of watched values (record index of the sender, pin id) ----
    // Each stores the value in the record's pin and refreshes the record's
    // row; a record on an operator page with a design twin gives the twin the
    // same value first. Records without a control and link rows are ignored.
    void OnFloatEcho(int index, int pinId, float value);
    void OnIntEcho(int index, int pinId, std::int32_t value);
    void OnTextEcho(int index, int pinId, std::string_view text);
    // data points at count floats of the sender, read only during this call.
    void OnArrayEcho(int index, int pinId, const float* data, std::int32_t count);

    // The root row of a record index (either index of its entry); 0 when none.
    orv::treelist::HTREEITEM FindRow(int index) const;
    const WatchEntry* EntryOf(orv::treelist::HTREEITEM row) const;
    // The elements of an array pin as last echoed (empty when none).
    const std::vector<float>& ArrayOf(int index, int pinId) const;

private:
    orv::win::LRESULT onCreate(orv::win::WPARAM, orv::win::LPARAM);
    orv::win::LRESULT onSize(orv::win::WPARAM, orv::win::LPARAM);
    orv::win::LRESULT onDeleteKey(orv::win::WPARAM, orv::win::LPARAM);

    static bool shownPin(const PinRecord& pin);
    static bool arrayPin(const PinRecord& pin);
    void addPinRows(orv::treelist::HTREEITEM pins, int index);
    void addPropertyRows(orv::treelist::HTREEITEM properties, int index);
    void setElementRows(orv::treelist::HTREEITEM pinRow, int index, int pinId, int count);
    void setText(orv::treelist::HTREEITEM item, int column, const std::string& text);
    void forgetRow(orv::treelist::HTREEITEM row);
    // Applies an echo to the record and its design twin.
    template <class Store>
    void echo(int index, Store store);

    CCommon& model_;
    orv::treelist::CTreeListCtrl tree_;
    QPointer<orv::treelist::TreeListView> view_;
    ComponentPropertyList list_;
    std::map<orv::treelist::HTREEITEM, std::unique_ptr<WatchEntry>> entries_;
    std::map<std::pair<int, int>, std::vector<float>> arrays_;
};

}  // namespace orv::panes
