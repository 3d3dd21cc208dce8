/*
 * Shows typed values as name and value rows of a Qt tree and lets the user edit them in place. The
 * grid owns the property objects while a row holds only a raw pointer to one, so rows must go
 * before their properties do. Typed text runs from the delegate's editor to SetUserText, which
 * checks and parses it, then to SetUserValue, which stores it, refreshes the row and posts a
 * message to the notify window. That message names no property, so the receiver must find the
 * change by comparing values. While rebuild fills the tree, rebuilding_ mutes the handlers of the
 * tree's signals.
 */
#include "host/panes/propertygrid.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "host/model/shown.h"
#include "host/persistence/propertylist.h"
#include "platform/win/window.h"

using orv::com::Variant;
using orv::com::VarType;

namespace orv::panes {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Strips spaces and tabs only; a text of nothing else comes back empty, which both number parsers
// refuse.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Accepts the text only when the whole of it is one number that fits T. For a 16-bit T, "40000" is
// refused as out of range, and "12abc" because parsing stops before the end. An unsigned T refuses
// a minus sign.
template <class T>
bool parseInteger(const std::string& text, T& out) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    const char* first = t.data();
    // std::from_chars does not take a leading plus sign, so it is skipped here.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
}

// Takes either a comma or a point as the decimal mark, whatever the locale: "1,5" gives 1.5. There
// is no support for thousands separators: "1,234.5" becomes "1.234.5", parsing stops at the second
// point and the text is refused.
bool parseDouble(const std::string& text, double& out) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    std::string c = t;
    std::replace(c.begin(), c.end(), ',', '.');
    const char* first = c.data();
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, c.data() + c.size(), out);
    return ec == std::errc() && end == c.data() + c.size();
}

}  // namespace

// ---- GridProperty ------------------------------------------------------------------------------

GridProperty::GridProperty(Kind kind, std::string name, Variant value, std::string description)
    : kind_(kind), name_(std::move(name)), description_(std::move(description)), value_(value),
      original_(std::move(value)) {}

GridProperty::GridProperty(std::string name, Variant value, std::string description)
    : GridProperty(Kind::Plain, std::move(name), std::move(value), std::move(description)) {}

GridProperty::GridProperty(std::string groupName) : GridProperty(Kind::Group, std::move(groupName), Variant(), {}) {}

GridProperty::~GridProperty() = default;

// Changes the value alone: original_ stays, the row keeps its old text and nobody is notified.
// SetUserValue adds the refresh and the message.
void GridProperty::SetValue(const Variant& v) { value_ = v; }

// Compares with the original value, not with a flag, so typing the old value back makes the
// property unmodified again.
bool GridProperty::IsModified() const { return !isGroup() && !(value_ == original_); }

void GridProperty::EnableSpinControl(bool enable, int min, int max) {
    spin_ = enable;
    spinMin_ = min;
    spinMax_ = max;
}

// Takes ownership of the child and ignores null. The tree is not rebuilt here, so a child added
// after its parent went into the grid gets a row only at the next rebuild.
void GridProperty::AddSubItem(GridProperty* child) {
    if (!child) return;
    child->parent_ = this;
    children_.emplace_back(child);
}

// Gives the text that the editors start from and that setModelData compares against, so both rely
// on the same value always formatting the same way. A type without a case gives an empty text.
std::string GridProperty::FormatValue() const {
    using namespace orv::com;
    if (isGroup()) return {};
    // Checked before the value is looked at, so a secret yields the same mask whatever it holds.
    if (secret_) return persistence::kSecretMask;
    char buffer[64];
    if (kind_ == Kind::Colour) {
        // Red sits in the lowest byte, then green, then blue: 33023 is 0x0080FF and shows as
        // RGB(255, 128, 0). A value that can't be converted to an integer shows as black.
        const auto c = static_cast<std::uint32_t>(value_.to<std::int64_t>().value_or(0));
        std::snprintf(buffer, sizeof buffer, "RGB(%u, %u, %u)", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return buffer;
    }
    switch (value_.type()) {
    case VT_BOOL: return value_.to<bool>().value_or(false) ? "True" : "False";
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8: std::snprintf(buffer, sizeof buffer, "%" PRId64, value_.i8()); return buffer;
    case VT_UI1:
    case VT_UI4:
    case VT_UI8: std::snprintf(buffer, sizeof buffer, "%" PRIu64, value_.u8()); return buffer;
    case VT_R4: std::snprintf(buffer, sizeof buffer, "%g", double(value_.r4())); return buffer;
    case VT_R8: std::snprintf(buffer, sizeof buffer, "%g", value_.r8()); return buffer;
    case VT_BSTR: return value_.str();
    default: return {};
    }
}

// Reads the text as the type the property holds now, so an edit keeps the value's type. On failure
// out is left untouched and the caller must drop the edit.
bool GridProperty::ParseText(const std::string& text, Variant& out) const {
    using namespace orv::com;
    switch (value_.type()) {
    case VT_BOOL: {
        const std::string t = trimmed(text);
        if (t == "True" || t == "true" || t == "TRUE" || t == "1") out = Variant(true);
        else if (t == "False" || t == "false" || t == "FALSE" || t == "0") out = Variant(false);
        else return false;
        return true;
    }
    case VT_I2: {
        std::int16_t v;
        if (!parseInteger(text, v)) return false;
        out = Variant(v);
        return true;
    }
    case VT_I4:
    case VT_INT: {
        std::int32_t v;
        if (!parseInteger(text, v)) return false;
        // VT_I4 and VT_INT share the same 32-bit parsing; ofType is given the current type so that
        // a VT_INT does not turn into a VT_I4.
        out = Variant::ofType(value_.type(), v);
        return true;
    }
    case VT_UI4: {
        std::uint32_t v;
        if (!parseInteger(text, v)) return false;
        out = Variant(v);
        return true;
    }
    case VT_I8: {
        long long v;
        if (!parseInteger(text, v)) return false;
        out = Variant(v);
        return true;
    }
    case VT_UI8: {
        unsigned long long v;
        if (!parseInteger(text, v)) return false;
        out = Variant(v);
        return true;
    }
    case VT_R4:
    case VT_R8: {
        double d;
        if (!parseDouble(text, d)) return false;
        if (value_.type() == VT_R4) out = Variant(static_cast<float>(d));
        else out = Variant(d);
        return true;
    }
    // Texts are taken as typed, outer blanks included, unlike the numbers and booleans above. A
    // property that had no value yet becomes a text.
    case VT_BSTR:
    case VT_EMPTY: out = Variant(text); return true;
    default: return false;
    }
}

GridColorProperty::GridColorProperty(std::string name, std::uint32_t colour, std::string description)
    : GridProperty(Kind::Colour, std::move(name), Variant(static_cast<std::int32_t>(colour)), std::move(description)) {
    AllowEdit(false);
}

// The colour is kept as a signed 32-bit value and the cast restores its bits: 0xFF000000 is held
// as -16777216 and comes back as 0xFF000000.
std::uint32_t GridColorProperty::GetColor() const {
    return static_cast<std::uint32_t>(GetValue().to<std::int64_t>().value_or(0));
}

GridFileProperty::GridFileProperty(std::string name, bool openDialog, std::string fileName,
                                   std::string defaultExtension, std::string filter, std::string description)
    : GridProperty(Kind::File, std::move(name), Variant(std::move(fileName)), std::move(description)) {
    openDialog_ = openDialog;
    defaultExtension_ = std::move(defaultExtension);
    fileFilter_ = std::move(filter);
}

// ---- the editors of the value column ---------------------------------------------------------------

class PropertyGridCtrl::Delegate : public QStyledItemDelegate {
public:
    // The grid is passed as parent because a Qt view does not take ownership of its delegate.
    explicit Delegate(PropertyGridCtrl* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Picks the editor in a fixed order: colour and file by kind, then secret, then choice list,
    // then spin box, and last the plain line. A property that fits several gets the first, so a
    // secret with options still gets a password line.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        GridProperty* p = propertyAt(index);
        // The editable flag belongs to the whole row, so the name column has to be refused here.
        if (!p || p->isGroup() || index.column() != 1) return nullptr;
        switch (p->kind()) {
        case GridProperty::Kind::Colour: {
            auto* button = new QPushButton(qs(p->otherButton().empty() ? std::string("...") : p->otherButton()), parent);
            QObject::connect(button, &QPushButton::clicked, grid_, [grid = grid_, p] {
                // The button is no text editor: setEditorData and setModelData find nothing in it
                // to fill or read. The colour is stored only from this handler, packed as in
                // FormatValue, and a cancelled dialog gives an invalid colour and changes nothing.
                const std::uint32_t c = static_cast<GridColorProperty*>(p)->GetColor();
                const QColor chosen = QColorDialog::getColor(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), grid);
                if (chosen.isValid())
                    grid->SetUserValue(p, Variant(static_cast<std::int32_t>(chosen.red() | (chosen.green() << 8) |
                                                                            (chosen.blue() << 16))));
            });
            return button;
        }
        case GridProperty::Kind::File: {
            auto* box = new QWidget(parent);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            auto* edit = new QLineEdit(box);
            // The object name is how setEditorData and setModelData find the line inside this
            // composite editor; renaming it here alone would cut the editor off from the value.
            edit->setObjectName("text");
            auto* browse = new QToolButton(box);
            browse->setText("...");
            layout->addWidget(edit);
            layout->addWidget(browse);
            // Focus given to the container goes on to the line, so the user can type at once.
            box->setFocusProxy(edit);
            QObject::connect(browse, &QToolButton::clicked, grid_, [grid = grid_, p, edit] {
                const QString file = QFileDialog::getOpenFileName(grid, {}, edit->text(), "All Files (*.*)");
                if (!file.isEmpty()) {
                    edit->setText(file);
                    // The chosen file is stored right away, without waiting for the editor to
                    // close.
                    grid->SetUserText(p, file.toStdString());
                }
            });
            return box;
        }
        default: break;
        }
        if (p->IsSecret()) {
            auto* line = new QLineEdit(parent);
            line->setEchoMode(QLineEdit::Password);
            return line;
        }
        // Booleans and option lists get a combo box even when editing is not allowed; for option
        // lists AllowEdit only decides whether other text may be typed.
        if (p->GetValue().type() == orv::com::VT_BOOL || !p->options().empty()) {
            auto* combo = new QComboBox(parent);
            if (p->GetValue().type() == orv::com::VT_BOOL) {
                combo->addItems({"True", "False"});
            } else {
                for (const std::string& o : p->options()) combo->addItem(qs(o));
                combo->setEditable(p->IsAllowEdit());
            }
            return combo;
        }
        if (p->hasSpin()) {
            auto* spin = new QSpinBox(parent);
            spin->setRange(p->spinMin(), p->spinMax());
            return spin;
        }
        // Without an editor the value can be read but not typed over.
        if (!p->IsAllowEdit()) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // Fills the editor from FormatValue, the full text, not from the row's text, which has passed
    // through ShownText. A secret therefore starts as its mask.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        GridProperty* p = propertyAt(index);
        if (!p) return;
        const QString text = qs(p->FormatValue());
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // A value that is not among the choices can be shown only by an editable combo, as
            // free text.
            const int i = combo->findText(text);
            if (i >= 0) combo->setCurrentIndex(i);
            else if (combo->isEditable()) combo->setEditText(text);
        } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(text.toInt());
        } else if (auto* edit = editor->findChild<QLineEdit*>("text")) {
            setWhole(edit, text);
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            setWhole(line, text);
        }
    }

    // Hands the editor's text to SetUserText. The result is not checked: a refused text leaves the
    // value as it was, and the row still shows the old one.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        GridProperty* p = propertyAt(index);
        if (!p) return;
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) text = combo->currentText();
        else if (auto* spin = qobject_cast<QSpinBox*>(editor)) text = QString::number(spin->value());
        else if (auto* edit = editor->findChild<QLineEdit*>("text")) text = edit->text();
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        else return;
        // Editors are also committed without an edit, and parsing the shown text back could damage
        // the value. 1234567.0 shows as 1.23457e+06, which would be stored as 1234570; an
        // untouched secret would be replaced by its mask. Equal text therefore only notifies.
        if (text == qs(p->FormatValue())) {
            grid_->NotifyClick();
            return;
        }
        grid_->SetUserText(p, text.toStdString());
    }

private:
    // A line holds the whole value, however long: its default bound would
    // cut a long text and the cut would be taken for the user's edit.
    static void setWhole(QLineEdit* line, const QString& text) {
        // The bound is only ever raised, and the length is capped at INT_MAX because setMaxLength
        // takes an int.
        line->setMaxLength(std::max(line->maxLength(), int(std::min<qsizetype>(text.size(), INT_MAX))));
        line->setText(text);
    }

    GridProperty* propertyAt(const QModelIndex& index) const {
        return grid_->propertyOf(grid_->tree_->itemFromIndex(index));
    }
    PropertyGridCtrl* grid_;
};

// ---- PropertyGridCtrl -------------------------------------------------------------------------------

namespace {
// The item data role under which column 0 of a row keeps the pointer to its property.
constexpr int kPropertyRole = Qt::UserRole + 1;
}

PropertyGridCtrl::PropertyGridCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(2);
    tree_->setHeaderLabels({qs(kPropertyHeader), qs(kValueHeader)});
    tree_->setHeaderHidden(!header_);
    tree_->setRootIsDecorated(true);
    tree_->setUniformRowHeights(true);
    // A row opens its editor as soon as it becomes current, so many editors close with their text
    // unchanged; setModelData has to cope with that.
    tree_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    tree_->setItemDelegate(new Delegate(this));
    tree_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    tree_->header()->setStretchLastSection(true);
    descriptionLabel_ = new QLabel(this);
    descriptionLabel_->setWordWrap(true);
    // Names and descriptions are shown literally; otherwise the label could take a text with tags
    // for rich text.
    descriptionLabel_->setTextFormat(Qt::PlainText);
    descriptionLabel_->setVisible(false);
    layout->addWidget(tree_, 1);
    layout->addWidget(descriptionLabel_);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (!rebuilding_) SetCurSel(propertyOf(item));
    });
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // The user's opening and closing of rows is kept in the property, because rebuild throws
        // the items away and restores the state from there.
        if (GridProperty* p = propertyOf(item); p && !rebuilding_) p->Expand(true);
    });
    connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (GridProperty* p = propertyOf(item); p && !rebuilding_) p->Expand(false);
    });
    // Mouse events of the list arrive at the viewport, not at the tree widget itself, so the
    // filter has to sit there.
    tree_->viewport()->installEventFilter(this);
}

PropertyGridCtrl::~PropertyGridCtrl() {
    // The tree's items point at the properties: let them go first.
    tree_->clear();
}

// Takes ownership and rebuilds the whole tree, so a group is best given its children before it is
// added.
void PropertyGridCtrl::AddProperty(GridProperty* property) {
    if (!property) return;
    top_.emplace_back(property);
    rebuild();
}

void PropertyGridCtrl::RemoveAll() {
    // The selection and the rows point into top_, so both are dropped before the properties are
    // destroyed.
    current_ = nullptr;
    rebuilding_ = true;
    tree_->clear();
    rebuilding_ = false;
    top_.clear();
    descriptionLabel_->clear();
}

// Lists the properties depth first, each parent before its children, in the order they were added
// and whatever the display mode. Groups are included.
std::vector<GridProperty*> PropertyGridCtrl::allProperties() const {
    std::vector<GridProperty*> out;
    auto walk = [&](auto&& self, GridProperty* p) -> void {
        out.push_back(p);
        for (const auto& c : p->children()) self(self, c.get());
    };
    for (const auto& p : top_) walk(walk, p.get());
    return out;
}

// With duplicate names the first in the order of allProperties wins, and a group can match too.
GridProperty* PropertyGridCtrl::FindProperty(const std::string& name) const {
    for (GridProperty* p : allProperties())
        if (p->name() == name) return p;
    return nullptr;
}

void PropertyGridCtrl::EnableHeaderCtrl(bool enable, const std::string& left, const std::string& right) {
    header_ = enable;
    tree_->setHeaderLabels({qs(left), qs(right)});
    tree_->setHeaderHidden(!enable);
}

void PropertyGridCtrl::EnableDescriptionArea(bool enable) {
    description_ = enable;
    descriptionLabel_->setVisible(enable);
}

void PropertyGridCtrl::MarkModifiedProperties(bool mark, bool redraw) {
    markModified_ = mark;
    if (redraw) rebuild();
}

void PropertyGridCtrl::SetAlphabeticMode(bool alphabetic) {
    if (alphabetic_ == alphabetic) return;
    alphabetic_ = alphabetic;
    rebuild();
}

// Only the properties' own state is changed here; the rebuild carries it over to the rows.
void PropertyGridCtrl::ExpandAll(bool expand) {
    for (GridProperty* p : allProperties())
        if (!p->children().empty()) p->Expand(expand);
    rebuild();
}

void PropertyGridCtrl::SetListFont(const QFont& font) {
    tree_->setFont(font);
    descriptionLabel_->setFont(font);
}

// Accepts null, which clears the description, and a property without a row, such as a top-level
// group in alphabetic mode: it stays current and its description is still shown.
void PropertyGridCtrl::SetCurSel(GridProperty* property) {
    current_ = property;
    if (QTreeWidgetItem* item = itemOf(property); item && tree_->currentItem() != item) {
        // setCurrentItem raises currentItemChanged, whose handler calls this method; the flag
        // stops that second call.
        rebuilding_ = true;
        tree_->setCurrentItem(item);
        rebuilding_ = false;
    }
    descriptionLabel_->setText(descriptionText());
}

QString PropertyGridCtrl::descriptionText() const {
    if (!current_) return {};
    if (current_->description().empty()) return qs(current_->name());
    return qs(current_->name()) + "\n" + qs(current_->description());
}

// Stores the value without any check of type, options or range; those belong to SetUserText. The
// message is posted even if the value is the same as before.
bool PropertyGridCtrl::SetUserValue(GridProperty* property, const Variant& value) {
    if (!property || property->isGroup()) return false;
    property->SetValue(value);
    refreshItem(itemOf(property), property);
    postChanged();
    return true;
}

// Returns false, with nothing stored or posted, for a group, a colour, a text outside a closed
// option list, a text that does not parse or a number outside the spin range. Options must match
// exactly, including case.
bool PropertyGridCtrl::SetUserText(GridProperty* property, const std::string& text) {
    if (!property || property->isGroup() || property->kind() == GridProperty::Kind::Colour) return false;
    const auto& options = property->options();
    if (!property->IsAllowEdit() && !options.empty() &&
        std::find(options.begin(), options.end(), text) == options.end())
        return false;
    Variant v;
    if (!property->ParseText(text, v)) return false;
    if (property->hasSpin()) {
        // The limits are checked on the parsed value, since text can arrive by other ways than the
        // spin box: with a range of 0 to 100, "150" parses but is refused.
        const auto n = v.to<std::int64_t>();
        if (!n || *n < property->spinMin() || *n > property->spinMax()) return false;
    }
    return SetUserValue(property, v);
}

void PropertyGridCtrl::NotifyClick() { postChanged(); }

// A button released over the list tells the pane, as an edit does.
bool PropertyGridCtrl::eventFilter(QObject* watched, QEvent* event) {
    // The base class result is returned, so the tree still handles the click itself.
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonRelease) postChanged();
    return QWidget::eventFilter(watched, event);
}

void PropertyGridCtrl::postChanged() {
    // With no notify window, or one that is gone, the edit stays in the grid and no message is
    // sent.
    if (notify_ && orv::win::IsWindow(notify_)) orv::win::PostMessage(notify_, WM_ORV_PROPERTY_CHANGED, 0, 0);
}

// Reads the tree and not top_, so it reports the rows in their displayed order, including those
// under collapsed parents. Level 0 is a top row, and the bold flag is the modified mark of the
// value column.
std::vector<PropertyGridCtrl::Row> PropertyGridCtrl::rows() const {
    std::vector<Row> out;
    auto walk = [&](auto&& self, QTreeWidgetItem* item, int level) -> void {
        GridProperty* p = propertyOf(item);
        out.push_back({p, level, item->font(1).bold()});
        for (int i = 0; i < item->childCount(); ++i) self(self, item->child(i), level + 1);
    };
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) walk(walk, tree_->topLevelItem(i), 0);
    return out;
}

// Searches all rows by pointer and gives null when the property has none, which refreshItem and
// SetCurSel both accept.
QTreeWidgetItem* PropertyGridCtrl::itemOf(const GridProperty* property) const {
    if (!property) return nullptr;
    QTreeWidgetItemIterator it(tree_);
    while (*it) {
        if (propertyOf(*it) == property) return *it;
        ++it;
    }
    return nullptr;
}

GridProperty* PropertyGridCtrl::propertyOf(const QTreeWidgetItem* item) const {
    if (!item) return nullptr;
    return static_cast<GridProperty*>(item->data(0, kPropertyRole).value<void*>());
}

void PropertyGridCtrl::refreshItem(QTreeWidgetItem* item, GridProperty* p) {
    if (!item || !p) return;
    item->setText(1, qs(orv::model::ShownText(p->FormatValue())));
    // The font is taken afresh from the tree each time, so the bold mark also disappears once the
    // value is back at its original.
    QFont font = tree_->font();
    font.setBold(markModified_ && p->IsModified());
    item->setFont(1, font);
    if (p->kind() == GridProperty::Kind::Colour) {
        const std::uint32_t c = static_cast<GridColorProperty*>(p)->GetColor();
        QPixmap swatch(12, 12);
        swatch.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        item->setIcon(1, QIcon(swatch));
    }
}

// Throws away all rows and makes them again from the properties, which hold everything that must
// survive: value, expanded state and children. The selection survives in current_.
void PropertyGridCtrl::rebuild() {
    rebuilding_ = true;
    tree_->clear();
    auto add = [&](auto&& self, GridProperty* p, QTreeWidgetItem* parent) -> QTreeWidgetItem* {
        // The item is created inside the tree at once, because the spanning and expanding below
        // act on the view that holds it.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setData(0, kPropertyRole, QVariant::fromValue(static_cast<void*>(p)));
        item->setText(0, qs(p->name()));
        item->setToolTip(0, qs(p->description()));
        // Groups are left without the editable flag, so clicking one opens no editor.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (p->isGroup() ? Qt::ItemFlags() : Qt::ItemIsEditable));
        if (p->isGroup() && !parent) item->setFirstColumnSpanned(true);
        if (p->isGroup() && !parent) {
            QFont f = tree_->font();
            f.setBold(true);
            item->setFont(0, f);
        }
        refreshItem(item, p);
        for (const auto& c : p->children()) self(self, c.get(), item);
        item->setExpanded(p->expanded());
        return item;
    };
    // Alphabetic mode dissolves the top-level groups: their children become top rows and the group
    // rows vanish. Deeper children stay under their parent in their added order, since only the
    // top rows are sorted.
    if (alphabetic_) {
        std::vector<GridProperty*> flat;
        for (const auto& p : top_) {
            if (p->isGroup())
                for (const auto& c : p->children()) flat.push_back(c.get());
            else
                flat.push_back(p.get());
        }
        // The sort ignores case, and being stable it keeps properties with equal names in the
        // order they were added.
        std::stable_sort(flat.begin(), flat.end(), [](GridProperty* a, GridProperty* b) {
            return QString::compare(qs(a->name()), qs(b->name()), Qt::CaseInsensitive) < 0;
        });
        for (GridProperty* p : flat) add(add, p, nullptr);
    } else {
        for (const auto& p : top_) add(add, p.get(), nullptr);
    }
    rebuilding_ = false;
    fitNameColumn();
    // Runs after the flag is cleared, since SetCurSel sets and clears the flag itself. It selects
    // the new row of the property that was current before.
    if (current_) SetCurSel(current_);
}

// The names show whole where the pane allows: at most 55 % of its width, the values keep the rest.
void PropertyGridCtrl::fitNameColumn() {
    const int available = tree_->viewport()->width();
    if (available <= 0) return;
    tree_->resizeColumnToContents(0);
    const int wanted = tree_->columnWidth(0) + 8;
    // At a width of 300 the column may take 80 to 165, so a wanted 200 becomes 165. At a width of
    // 100 the lower limit drops to 50, below the upper 55; a fixed 80 would exceed it, and
    // std::clamp needs its limits in order.
    tree_->setColumnWidth(0, std::clamp(wanted, std::min(80, available / 2), available * 55 / 100));
}

// The limits depend on the pane's width, so each resize fits the column again, replacing a width
// the user has dragged.
void PropertyGridCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitNameColumn();
}

}  // namespace orv::panes
