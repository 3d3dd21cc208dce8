#pragma once
// The property grid of the properties pane: a two-column list of named
// values ("Property", "Value") gathered in groups, with a description area
// under it. Each property holds a typed value; a property may offer a list of
// choices (and refuse typing), a spin range, a colour chooser with a button
// for more colours, or a file chooser. A group holds properties and groups.
//
// The grid is the model of what it shows: GridProperty objects, owned by the
// grid once added. The widget shows them in a tree, either by group or, in
// alphabetic mode, as one sorted list; values that differ from the value the
// property was made with are drawn in bold while marking is on. Every change
// the user makes goes through SetUserValue, which stores the value and posts
// WM_ORV_PROPERTY_CHANGED (0, 0) to the window the grid notifies.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"
#include "platform/win/types.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace orv::panes {

inline constexpr orv::win::UINT WM_ORV_PROPERTY_CHANGED = 0x4FA;

class PropertyGridCtrl;

// The grid's column captions.
inline constexpr const char* kPropertyHeader = "Свойство";
inline constexpr const char* kValueHeader = "Значение";

class GridProperty {
public:
    enum class Kind { Plain, Group, Colour, File };

    // A plain property with a value.
    GridProperty(std::string name, orv::com::Variant value, std::string description = {});
    // A group.
    explicit GridProperty(std::string groupName);
    virtual ~GridProperty();
    GridProperty(const GridProperty&) = delete;
    GridProperty& operator=(const GridProperty&) = delete;

    Kind kind() const { return kind_; }
    bool isGroup() const { return kind_ == Kind::Group; }
    const std::string& name() const { return name_; }
    const std::string& description() const { return description_; }
    void SetDescription(std::string d) { description_ = std::move(d); }

    // ---- value ----
    const orv::com::Variant& GetValue() const { return value_; }
    const orv::com::Variant& GetOriginalValue() const { return original_; }
    // Replaces the value as the program does (no notice).
    void SetValue(const orv::com::Variant& v);
    bool IsModified() const;
    // The value as the grid shows it: a secret's shows the fixed mask.
    std::string FormatValue() const;
    // A secret is never shown: the grid shows the mask, and its editor hides
    // what is typed; a typed text replaces the secret, the mask left as it is changes nothing.
    void SetSecret(bool secret) { secret_ = secret; }
    bool IsSecret() const { return secret_; }
    // The text a user typed or picked, read as a value of the property's own
    // type; false (and nothing stored) when it does not read as one.
    bool ParseText(const std::string& text, orv::com::Variant& out) const;

    // ---- choices, spin ----
    void AddOption(const std::string& option) { options_.push_back(option); }
    const std::vector<std::string>& options() const { return options_; }
    void AllowEdit(bool allow) { allowEdit_ = allow; }
    bool IsAllowEdit() const { return allowEdit_; }
    void EnableSpinControl(bool enable, int min, int max);
    bool hasSpin() const { return spin_; }
    int spinMin() const { return spinMin_; }
    int spinMax() const { return spinMax_; }

    // ---- colour and file ----
    // The colour property's button that opens the full colour chooser.
    void EnableOtherButton(const std::string& label) { otherButton_ = label; }
    const std::string& otherButton() const { return otherButton_; }
    const std::string& fileFilter() const { return fileFilter_; }
    const std::string& defaultExtension() const { return defaultExtension_; }
    bool openDialog() const { return openDialog_; }

    // ---- tree ----
    // Takes ownership of the child.
    void AddSubItem(GridProperty* child);
    const std::vector<std::unique_ptr<GridProperty>>& children() const { return children_; }
    GridProperty* parent() const { return parent_; }
    bool expanded() const { return expanded_; }
    void Expand(bool expand = true) { expanded_ = expand; }

protected:
    GridProperty(Kind kind, std::string name, orv::com::Variant value, std::string description);
    std::string fileFilter_;
    std::string defaultExtension_;
    bool openDialog_ = true;

private:
    friend class PropertyGridCtrl;
    Kind kind_;
    std::string name_;
    std::string description_;
    orv::com::Variant value_;
    orv::com::Variant original_;
    std::vector<std::string> options_;
    bool allowEdit_ = true;
    bool secret_ = false;
    bool spin_ = false;
    int spinMin_ = 0, spinMax_ = 0;
    std::string otherButton_;
    bool expanded_ = true;
    GridProperty* parent_ = nullptr;
    std::vector<std::unique_ptr<GridProperty>> children_;
};

// A colour (a long holding a COLORREF); picked, never typed.
class GridColorProperty : public GridProperty {
public:
    GridColorProperty(std::string name, std::uint32_t colour, std::string description = {});
    std::uint32_t GetColor() const;
};

// A file name with a chooser.
class GridFileProperty : public GridProperty {
public:
    GridFileProperty(std::string name, bool openDialog, std::string fileName, std::string defaultExtension,
                     std::string filter, std::string description = {});
};

class PropertyGridCtrl : public QWidget {
public:
    explicit PropertyGridCtrl(QWidget* parent = nullptr);
    ~PropertyGridCtrl() override;

    // The window that receives WM_ORV_PROPERTY_CHANGED (0 for none).
    void SetNotifyWindow(orv::win::HWND window) { notify_ = window; }

    // ---- content ----
    // Takes ownership of a top-level property or group.
    void AddProperty(GridProperty* property);
    void RemoveAll();
    const std::vector<std::unique_ptr<GridProperty>>& properties() const { return top_; }
    // Every property (groups included) in display order of the group mode.
    std::vector<GridProperty*> allProperties() const;
    GridProperty* FindProperty(const std::string& name) const;

    // ---- look ----
    void EnableHeaderCtrl(bool enable, const std::string& left = kPropertyHeader, const std::string& right = kValueHeader);
    void EnableDescriptionArea(bool enable = true);
    void SetVSDotNetLook(bool on) { dotNetLook_ = on; }
    void MarkModifiedProperties(bool mark = true, bool redraw = true);
    bool IsMarkModifiedProperties() const { return markModified_; }
    void SetAlphabeticMode(bool alphabetic = true);
    bool IsAlphabeticMode() const { return alphabetic_; }
    void ExpandAll(bool expand = true);
    void SetListFont(const QFont& font);
    bool headerShown() const { return header_; }
    bool descriptionShown() const { return description_; }

    // ---- the user's side ----
    // Makes the property current: the description area shows its name and description.
    void SetCurSel(GridProperty* property);
    GridProperty* GetCurSel() const { return current_; }
    QString descriptionText() const;
    // A value the user entered: stored, shown, and the pane told. False when
    // the property refuses it (a group, or typing where the choices allow none).
    bool SetUserValue(GridProperty* property, const orv::com::Variant& value);
    // Text the user typed or picked in the property's editor.
    bool SetUserText(GridProperty* property, const std::string& text);
    // A click that ends in the grid (the pane is told as after a change).
    void NotifyClick();

    // What the widget shows, row by row (for the view and its tests).
    struct Row {
        GridProperty* property;
        int level;
        bool bold;
    };
    std::vector<Row> rows() const;
    QTreeWidget* tree() const { return tree_; }
    // The item of a property in the tree; null when it is not shown.
    QTreeWidgetItem* itemOf(const GridProperty* property) const;
    GridProperty* propertyOf(const QTreeWidgetItem* item) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Delegate;
    void postChanged();
    void rebuild();
    void fitNameColumn();
    void refreshItem(QTreeWidgetItem* item, GridProperty* property);

    std::vector<std::unique_ptr<GridProperty>> top_;
    orv::win::HWND notify_ = 0;
    QTreeWidget* tree_ = nullptr;
    QLabel* descriptionLabel_ = nullptr;
    GridProperty* current_ = nullptr;
    bool header_ = false;
    bool description_ = false;
    bool dotNetLook_ = false;
    bool markModified_ = false;
    bool alphabetic_ = false;
    bool rebuilding_ = false;
};

}  // namespace orv::panes
