/*
 * Shows the properties of the selected component, group box or page in a grid and writes the
 * user's edits back. InitPropList loads the entry list and BuildGrid makes an editor for entries
 * of known types, keeping in shown_ the values as first displayed. When the grid reports a change,
 * the editors are compared with shown_, and just the differing entries go to the selected
 * components of the same ProgID on the active side. The entries, shown_ and the editor pointers
 * are tied by index, so they have to be rebuilt together. Align commands arrive through the same
 * message but bypass the grid and work on the controls directly.
 */
#include "host/panes/propertieswnd.h"

#include <QFontDatabase>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "framework/protocol.h"
#include "host/panes/watchview.h"

using orv::com::Variant;
using orv::com::VarType;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace orv::panes {

namespace {

constexpr orv::win::UINT WM_COMMAND = 0x0111;

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast keeps bytes above 127 from turning negative, for which tolower is undefined.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// ProgIDs whose frequency ranges start at half the channel's frequency.
bool halvesFrequency(const std::string& progId) {
    return progId == "ORV.Corr.1" || progId == "ORV.SpectrMultiUz.1" || progId == "ORV.VSpectr.1";
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CPropertiesWnd, orv::win::Window)
ORV_ON_MESSAGE(WM_ORV_PROPERTY_CHANGED, &CPropertiesWnd::OnPropertyChanged)
ORV_ON_MESSAGE(WM_COMMAND, &CPropertiesWnd::onCommand)
ORV_END_MESSAGE_MAP()

CPropertiesWnd::CPropertiesWnd(CCommon& model, PromptService& prompts, PropertyPaneHost& host)
    : model_(model), prompts_(prompts), host_(host), list_(model) {}

CPropertiesWnd::~CPropertiesWnd() {
    // The window goes before the grid that reports to it. Deleting a null grid does nothing, so a
    // pane that was never created needs no check.
    destroy();
    delete grid_.data();
}

bool CPropertiesWnd::Create(orv::win::HWND parent) {
    if (!create(parent, {0, 0, 0, 0}, 0)) return false;
    grid_ = new PropertyGridCtrl();
    // The grid sends its change notices to this window, so the window must have been created
    // first.
    grid_->SetNotifyWindow(handle());
    return true;
}

// ---- building the grid ------------------------------------------------------------------------------

int CPropertiesWnd::firstSelected() const {
    if (model_.selection.empty()) return -1;
    const int index = model_.selection.front();
    // An index whose record is gone counts as no selection, so callers need to test for a negative
    // result only.
    return model_.IsLiveIndex(index) ? index : -1;
}

void CPropertiesWnd::SetPropListFont() {
    if (!grid_) return;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    grid_->SetListFont(font);
}

void CPropertiesWnd::ResetState() {
    list_.Clear();
    // Cleared along with the list, because shown_ holds one value per entry at the same index.
    shown_.clear();
    workList_.clear();
}

void CPropertiesWnd::InitPropList(bool page) {
    if (!grid_) return;
    SetPropListFont();
    // Done before the choice below: if neither a page nor a component can be loaded, the list
    // stays empty and BuildGrid returns without touching the grid.
    ResetState();
    if (page) {
        const PropertyPaneHost::ActiveFrame frame = host_.activeFrame();
        if (frame.exists && frame.designViewExists && frame.page >= 0) list_.LoadPage(frame.page);
    } else if (const int index = firstSelected(); index >= 0) {
        ComponentRecord& r = model_.components[std::size_t(index)];
        // A component needs a control with a living window to be asked for its properties. A group
        // box has none, so its list comes from the record.
        if (r.control && CCommon::IsValidWindow(r.control.get()))
            list_.Load(index, r.control.get(), r.progId);
        else if (r.isGroupBox())
            list_.LoadGroupBox(index);
    }
    BuildGrid();
}

void CPropertiesWnd::BuildGrid() {
    if (!grid_ || list_.empty()) return;
    PropertyGridCtrl& g = *grid_;
    g.EnableHeaderCtrl(false, kPropertyHeader, kValueHeader);
    g.EnableDescriptionArea(true);
    g.SetVSDotNetLook(true);
    g.MarkModifiedProperties(true, true);
    g.RemoveAll();
    // The editors the entries pointed at went with the grid's content.
    for (PropertyEntry& e : list_.entries()) e.editor = e.dimensionGroup = e.colorEditor = e.fileEditor = nullptr;

    std::string generalTitle = kGeneralGroup;
    if (const std::string display = host_.libraryDisplayName(list_.progId()); !list_.progId().empty() && !display.empty())
        generalTitle += " (" + display + ")";
    auto* general = new GridProperty(generalTitle);
    auto* privateGroup = new GridProperty(std::string(kPrivateGroup));
    // The dispid decides the group: 100 still goes to the private group, 101 is the first of the
    // general one.
    for (std::size_t i = 0; i < list_.size(); ++i)
        addEditors(i, list_.entries()[i].dispid < 101 ? privateGroup : general);
    g.AddProperty(general);
    g.AddProperty(privateGroup);

    // The values are read back from the editors and not taken from the entries, since an editor
    // may hold another form, such as the mask of a secret. An entry without an editor still gets
    // an empty value, which keeps the indexes in step.
    shown_.clear();
    for (const PropertyEntry& e : list_.entries()) {
        const GridProperty* editor = valueEditor(e);
        shown_.push_back(editor ? editor->GetValue() : Variant());
    }
}

void CPropertiesWnd::addEditors(std::size_t i, GridProperty* group) {
    using namespace orv::com;
    // The type name chooses the editor. An entry whose type is not listed below gets none, and is
    // then passed over when changes are looked for.
    PropertyEntry& e = list_.entries()[i];
    const std::string& t = e.typeName;
    auto plain = [&](Variant v) {
        auto* p = new GridProperty(e.name, std::move(v), e.description);
        e.editor = p;
        group->AddSubItem(p);
        return p;
    };
    auto valueAs = [&](VarType vt) {
        Variant out;
        // A value that cannot be converted is shown as zero, so the editor still has the right
        // type for input.
        if (e.value.convertTo(vt, out) < 0) out = Variant::ofType(vt == VT_R4 || vt == VT_R8 ? VT_I4 : vt, 0);
        return out;
    };
    if (t == "VARIANT_BOOL") {
        plain(Variant(e.value.to<bool>().value_or(false)));
    } else if (t == "OLE_COLOR") {
        auto* p = new GridColorProperty(e.name, static_cast<std::uint32_t>(e.value.to<std::int64_t>().value_or(0)),
                                        e.description);
        p->EnableOtherButton(kOtherColors);
        e.colorEditor = p;
        group->AddSubItem(p);
    } else if (t == "LPCOLESTR") {
        addTextEditor(e, group);
    } else if (t == "short") {
        plain(valueAs(VT_I2));
    } else if (t == "long") {
        plain(valueAs(VT_I4));
    } else if (t == "float") {
        plain(Variant(e.value.to<float>().value_or(0.0f)));
    } else if (t == "double") {
        plain(Variant(e.value.to<double>().value_or(0.0)));
    } else if (t == "WORD") {
        plain(valueAs(VT_UI4))->EnableSpinControl(true, 0, 1000);
    } else if (t == "DWORD") {
        // An entry that belongs to no component record gets no editor here, since the dimension
        // code needs the record to know the side.
        if (e.componentIndex >= 0) AddDimensionProperty(i, group);
    } else if (t == "LONGLONG") {
        plain(valueAs(VT_I8));
    } else if (t == "ULONGLONG") {
        plain(valueAs(VT_UI8));
    } else if (t == "int") {
        plain(valueAs(VT_INT));
    } else if (t == "UINT") {
        plain(valueAs(VT_UI4));
    }
}

GridProperty* CPropertiesWnd::addChoiceList(PropertyEntry& e, const std::vector<std::string>& choices,
                                            GridProperty* group) {
    // A value that is not a string is shown as empty text. The current text is displayed even when
    // it is not among the choices.
    const std::string text = e.value.type() == orv::com::VT_BSTR ? e.value.str() : std::string();
    auto* p = new GridProperty(lower(e.name), Variant(text), e.description);
    for (const std::string& c : choices) p->AddOption(c);
    // Free typing is off, so a new value has to come from the options.
    p->AllowEdit(false);
    e.editor = p;
    group->AddSubItem(p);
    return p;
}

std::vector<std::string> CPropertiesWnd::frequencyRanges() {
    float f = host_.channels().Frequency(0);
    const int first = firstSelected();
    // The component's ProgID decides whether the ranges start at half the frequency. At 1000 the
    // list reads 1000.000, 100.000, 10.000, 1.000 and 0.100; halved, it runs from 500.000 down to
    // 0.050.
    if (first >= 0 && halvesFrequency(model_.components[std::size_t(first)].progId)) f /= 2;
    std::vector<std::string> out;
    double divisor = 1;
    for (int i = 0; i < 5; ++i, divisor *= 10) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", double(f) / divisor);
        out.push_back(buffer);
    }
    return out;
}

std::vector<std::string> CPropertiesWnd::inputPorts() {
    // The serial ports come first, then the names of the matching devices.
    std::vector<std::string> out = host_.serialPorts();
    ChannelSource& ch = host_.channels();
    const int count = ch.QuanChannel();
    bool first = true;
    int lastType = 0, lastNumber = 0;
    for (int i = 0; i < count; ++i) {
        // Several channels in a row may belong to one device, which is then listed once, under its
        // first channel. With the wanted type throughout and the numbers 1, 1, 2, the names of
        // channels 0 and 2 are added.
        const int type = ch.DeviceType(i), number = ch.DeviceNumber(i);
        if ((first || type != lastType || number != lastNumber) && type == kDeviceTypeM3)
            out.push_back(host_.deviceName(i));
        first = false;
        // Remembered for channels of other types too, so just neighbours are compared: a device
        // whose channels are split by another device is listed again.
        lastType = type;
        lastNumber = number;
    }
    return out;
}

void CPropertiesWnd::addTextEditor(PropertyEntry& e, GridProperty* group) {
    // The order of the tests in this method matters, as the first match decides: a name containing
    // "file" gets a file editor even if its description also lists choices. Texts edited in a
    // dialog get no editor, and ApplyToComponent skips them as well.
    if (ComponentPropertyList::IsDialogEditedText(e.name)) return;
    const std::string name = lower(e.name);
    const std::string text = e.value.type() == orv::com::VT_BSTR ? e.value.str() : std::string();
    if (e.secret) {
        // The mask is displayed in place of the text. It also becomes the value in shown_, so a
        // secret left alone does not count as changed and the mask is not written to the control.
        auto* p = new GridProperty(e.name, Variant(std::string(persistence::kSecretMask)), e.description);
        p->SetSecret(true);
        e.editor = p;
        group->AddSubItem(p);
        return;
    }
    if (has(name, "file")) {
        auto* p = new GridFileProperty(e.name, true, text, "ico", "All Files(*.*)|*.*||", e.description);
        e.fileEditor = p;
        group->AddSubItem(p);
        return;
    }
    if (has(name, "inputport")) {
        addChoiceList(e, inputPorts(), group);
        return;
    }
    if (has(name, "outputport")) {
        // The entry for no port stands first, ahead of the ports found.
        std::vector<std::string> choices{kNoPort};
        for (std::string& p : host_.serialPorts()) choices.push_back(std::move(p));
        addChoiceList(e, choices, group);
        return;
    }
    if (has(name, "freqrange")) {
        addChoiceList(e, frequencyRanges(), group);
        return;
    }
    if (has(name, "pagenametogo")) {
        addChoiceList(e, host_.openPageNames(), group);
        return;
    }
    // A description such as "Mode: slow; fast;" carries its own choices. The part before the colon
    // stays as the description, and the options become "slow" and "fast". An option is taken when
    // its semicolon is found, so each needs one after it.
    if (const auto colon = e.description.find(':');
        colon != std::string::npos && e.description.find(';') != std::string::npos) {
        std::string rest = e.description.substr(colon + 1);
        // Shortens the entry itself, so a later refusal message shows "Mode" without the choices.
        e.description = e.description.substr(0, colon);
        std::vector<std::string> items;
        for (auto semi = rest.find(';'); semi != std::string::npos; semi = rest.find(';')) {
            if (!rest.empty() && rest.front() == ' ') {
                rest.erase(0, 1);
                // The erased space moved the semicolon one place to the left; without this the
                // option would take the semicolon along.
                --semi;
            }
            items.push_back(rest.substr(0, semi));
            rest.erase(0, semi + 1);
        }
        addChoiceList(e, items, group);
        return;
    }
    auto* p = new GridProperty(e.name, Variant(text), e.description);
    e.editor = p;
    group->AddSubItem(p);
}

void CPropertiesWnd::AddDimensionProperty(std::size_t i, GridProperty* group) {
    PropertyEntry& e = list_.entries()[i];
    // A missing record is treated like a design component.
    const ComponentRecord* record = model_.Record(e.componentIndex);
    const bool operatorPage = record && record->operatorView;
    const std::string name = lower(e.name);
    const bool width = has(name, "width"), height = has(name, "height"), left = has(name, "left"),
               top = has(name, "top");
    // Width and height of a design-canvas component are the record's and are not shown.
    if ((width || height) && !left && !top && !operatorPage) return;

    // Shown as a signed number, because a position on the design sheet may be negative.
    const auto value = static_cast<std::int32_t>(e.value.to<std::int64_t>().value_or(0));
    auto* p = new GridProperty(e.name, Variant(value), e.description);
    e.editor = p;
    // Any other DWORD is a plain number from 0 to 100 and stands directly in the group.
    if (!width && !height && !left && !top) {
        p->EnableSpinControl(true, 0, 100);
        group->AddSubItem(p);
        return;
    }
    if (operatorPage) p->EnableSpinControl(true, 0, 2000);
    else p->EnableSpinControl(true, -kDesignSheetReach, kDesignSheetReach);
    // Pairs are recognised by neighbourhood: the height must directly follow the width, and the
    // top the left, for both to share a group. On an operator page, Width opens the size group and
    // the Height after it finds that group through this pointer.
    const PropertyEntry* previous = i > 0 ? &list_.entries()[i - 1] : nullptr;
    const std::string previousName = previous ? lower(previous->name) : std::string();
    GridProperty* into = nullptr;
    if (width && operatorPage) {
        e.dimensionGroup = new GridProperty(std::string(kSizeGroup));
        group->AddSubItem(e.dimensionGroup);
        into = e.dimensionGroup;
    } else if (height && operatorPage && previous && has(previousName, "width")) {
        into = previous->dimensionGroup;
    } else if (left) {
        e.dimensionGroup = new GridProperty(std::string(operatorPage ? kTopLeftGroup : kBottomLeftGroup));
        group->AddSubItem(e.dimensionGroup);
        into = e.dimensionGroup;
    } else if (top && previous && has(previousName, "left")) {
        into = previous->dimensionGroup;
    }
    // A previous entry that merely has the word in its name made no group:
    // the editor stays in the entry's own group.
    (into ? into : group)->AddSubItem(p);
}

// ---- writing the grid back ----------------------------------------------------------------------

GridProperty* CPropertiesWnd::valueEditor(const PropertyEntry& e) {
    // addEditors sets one of the three pointers at most, so the order does not matter. The result
    // is null for an entry that was given no editor.
    if (e.fileEditor) return e.fileEditor;
    if (e.colorEditor) return e.colorEditor;
    return e.editor;
}

std::vector<std::size_t> CPropertiesWnd::changedEntries() const {
    std::vector<std::size_t> out;
    // Compares with what was displayed and not with the entry's value, so properties the user did
    // not touch are not spread over the other selected components.
    for (std::size_t i = 0; i < list_.size() && i < shown_.size(); ++i) {
        const GridProperty* editor = valueEditor(list_.entries()[i]);
        if (editor && !(editor->GetValue() == shown_[i])) out.push_back(i);
    }
    return out;
}

LRESULT CPropertiesWnd::OnPropertyChanged(WPARAM wParam, LPARAM) {
    const PropertyPaneHost::ActiveFrame frame = host_.activeFrame();
    if (!frame.exists) return 0;
    const bool operatorKind = frame.operatorKind;
    if (wParam >= WPARAM(kAlignFirst) && wParam <= WPARAM(kAlignLast)) {
        Align(int(wParam), operatorKind);
        return 0;
    }
    // Past the align range, zero is the one value that means an edit in the grid.
    if (wParam != 0) return 0;

    // Without a live selected component the grid can only be describing a page.
    if (firstSelected() < 0) {
        if (frame.page >= 0) ApplyPage(frame.page, operatorKind);
        return 0;
    }
    // Worked out once, before anything is written, so all the selected components receive the same
    // set of changes.
    const std::vector<std::size_t> changed = changedEntries();
    std::vector<int> kept;
    bool written = false;
    // A copy, because redrawing the frame calls out to the host in the middle of the loop, and the
    // selection might change under it.
    const std::vector<std::int32_t> selection = model_.selection;
    for (std::int32_t index : selection) {
        ComponentRecord* r = model_.Record(index);
        // The entries and their dispids belong to one ProgID, so components of another class must
        // not receive them. What is skipped here also drops out of the selection, as it never
        // reaches kept.
        if (!r || r->progId != list_.progId() || !onActiveKind(*r, operatorKind)) continue;
        if (r->isGroupBox()) {
            if (!changed.empty()) {
                ApplyGroupBox(index);
                host_.redrawActiveFrame();
                written = true;
            }
            kept.push_back(index);
        } else if (r->control) {
            workList_.emplace_back(r->control.get(), index);
        }
    }
    for (const auto& [control, index] : workList_) {
        // A control that lost its window gets no write and leaves the selection.
        if (!CCommon::IsValidWindow(control)) continue;
        if (!changed.empty() && ApplyToComponent(control, changed)) written = true;
        kept.push_back(index);
    }
    // Makes the present grid contents the new baseline. Otherwise the next notice would find the
    // same differences and write them again.
    for (std::size_t i : changed) {
        // A secret written is not kept in the grid: its editor shows the mask again.
        if (list_.entries()[i].secret) valueEditor(list_.entries()[i])->SetValue(Variant(std::string(persistence::kSecretMask)));
        shown_[i] = valueEditor(list_.entries()[i])->GetValue();
    }
    if (watch_ && !changed.empty())
        for (const auto& [control, index] : workList_) watch_->UpdateComponent(index);
    // Emptied only now, since the watch pane's update above still goes through it. The next notice
    // appends to this list and expects it empty.
    workList_.clear();
    rebuildSelection(kept);
    if (written) model_.SetModified(true);
    return 0;
}

void CPropertiesWnd::rebuildSelection(const std::vector<int>& indices) {
    // The flags of the old selection are cleared before the list is, as the list is what tells
    // which records carry them.
    for (std::int32_t index : model_.selection)
        if (ComponentRecord* r = model_.Record(index)) r->selected = false;
    model_.selection.clear();
    for (int index : indices) {
        // A repeated index is taken once, so 3, 5, 3 gives 3, 5. The first index kept is the one
        // firstSelected will return.
        if (std::find(model_.selection.begin(), model_.selection.end(), index) != model_.selection.end()) continue;
        if (ComponentRecord* r = model_.Record(index)) r->selected = true;
        model_.selection.push_back(index);
    }
}

bool CPropertiesWnd::ApplyToComponent(COleControl* control, const std::vector<std::size_t>& changed) {
    using namespace orv::com;
    bool written = false;
    for (std::size_t i : changed) {
        PropertyEntry& e = list_.entries()[i];
        const GridProperty* editor = valueEditor(e);
        if (!editor) continue;
        const Variant& v = editor->GetValue();
        bool ok = true;
        // Two ways lead out of the cases: break reaches the test of ok, and a failure then shows
        // the refusal message, while continue goes to the next entry silently.
        switch (e.vartype) {
        case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_BOOL: case VT_UI2: case VT_I8: case VT_UI8:
        case VT_INT: case VT_UINT: {
            // The value is converted to the kind it travels in, which need not be the entry's own
            // type.
            const VarType to = persistence::TravelKind(e.vartype);
            Variant converted;
            ok = v.convertTo(to, converted) >= 0;
            if (ok) {
                e.value = converted;
                ok = control->putProperty(e.dispid, converted) >= 0;
            }
            if (!ok && e.vartype == VT_BOOL) continue;  // a refused flag is not reported
            break;
        }
        case VT_BSTR: {
            if (ComponentPropertyList::IsDialogEditedText(e.name)) continue;
            Variant converted;
            ok = v.convertTo(VT_BSTR, converted) >= 0;
            if (ok) {
                // The new secret goes to the control but is not kept in the entry.
                if (!e.secret) e.value = converted;
                ok = control->putProperty(e.dispid, converted) >= 0;
            }
            break;
        }
        case VT_UI4: {
            const std::string name = lower(e.name);
            ComponentRecord* r = model_.Record(e.componentIndex);
            if ((name == "left" || name == "top") && r && !r->operatorView) {
                // A design-canvas component's position is the record's: the
                // control is not told. It may lie left of or above the sheet's
                // centre; its top counts downwards, as the file keeps it.
                Variant place;
                ok = v.convertTo(orv::com::VT_I4, place) >= 0;
                if (!ok) break;
                // Keeps typed positions inside the reach of the sheet in both directions, the same
                // limits as the editor's spin control.
                const std::int32_t n = std::clamp(place.i4(), -kDesignSheetReach, kDesignSheetReach);
                e.value = Variant(n);
                // The three rectangles move together, so none of them keeps the old place.
                for (ModelRect* rect : {&r->rect, &r->startRect, &r->dragRect}) {
                    if (name == "left") {
                        // Read before left changes, so the size survives the move: from 10 to 110,
                        // a new left of -50 gives a right of 50.
                        const std::int32_t w = rect->width();
                        rect->left = n;
                        rect->right = n + w;
                    } else {
                        const std::int32_t h = rect->height();
                        // The sign is turned between grid and record: an entered top of 40 with a
                        // height of 30 is stored as top -40 and bottom -10.
                        rect->top = -n;
                        rect->bottom = -n + h;
                    }
                }
                host_.redrawActiveFrame();
                written = true;
                continue;
            }
            Variant converted;
            ok = v.convertTo(VT_UI4, converted) >= 0;
            if (!ok) break;
            e.value = converted;
            ok = control->putProperty(e.dispid, converted) >= 0;
            break;
        }
        default: continue;
        }
        if (ok) {
            written = true;
            continue;
        }
        // One refused property does not stop the rest; the loop goes on after the message.
        prompts_.show(handle(), std::string(kRefused) + "\n\t" + e.name + "\n\t" + e.description, kMessageCaption,
                      PromptService::kOk);
    }
    return written;
}

void CPropertiesWnd::ApplyPage(int page, bool operatorKind) {
    if (page < 0 || std::size_t(page) >= model_.pages.size()) return;
    PageRecord& p = model_.pages[std::size_t(page)];
    const auto& entries = list_.entries();
    // Only the page's own list is read into the page: a component's list
    // left in the grid is not, whatever its length.
    if (list_.IsPageList()) {
        // Reads the editor if there is one, else the loaded value. The indexes 0 to 4 below depend
        // on the order in which the page's list was loaded, so a change there must be matched
        // here.
        auto value = [&](std::size_t i) -> Variant {
            const GridProperty* editor = valueEditor(entries[i]);
            return editor ? editor->GetValue() : entries[i].value;
        };
        const Variant name = value(0);
        if (name.type() == orv::com::VT_BSTR) p.name = name.str();
        // A value that cannot be converted leaves the page's present colour, and the same holds
        // for the settings that follow.
        p.backColor = static_cast<COLORREF>(value(1).to<std::int64_t>().value_or(p.backColor));
        p.foreColor = static_cast<COLORREF>(value(2).to<std::int64_t>().value_or(p.foreColor));
        p.grid = value(3).to<bool>().value_or(p.grid);
        p.startVisible = value(4).to<bool>().value_or(p.startVisible);
        // Has to come before shown_ is refreshed below, after which nothing would differ any more.
        if (!changedEntries().empty()) model_.SetModified(true);
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (const GridProperty* editor = valueEditor(entries[i])) shown_[i] = editor->GetValue();
    }
    // The notice goes out even when the grid did not hold a page's list and nothing was read.
    host_.pageEdited(page, operatorKind);
}

void CPropertiesWnd::ApplyGroupBox(int index) {
    const auto& entries = list_.entries();
    // A group box's list has exactly two entries, caption and colour. Any other length means the
    // list describes something else.
    if (entries.size() != 2) return;
    ComponentRecord* r = model_.Record(index);
    if (!r) return;
    if (const GridProperty* name = valueEditor(entries[0]); name && name->GetValue().type() == orv::com::VT_BSTR)
        r->caption = name->GetValue().str();
    if (const GridProperty* colour = valueEditor(entries[1]))
        r->backColor = static_cast<COLORREF>(colour->GetValue().to<std::int64_t>().value_or(r->backColor));
}

// ---- align commands ---------------------------------------------------------------------------

void CPropertiesWnd::Align(int command, bool operatorKind) {
    using orv::proto::DISPID_Height;
    using orv::proto::DISPID_Left;
    using orv::proto::DISPID_Top;
    using orv::proto::DISPID_Width;
    // The shared list is filled anew with the controls of the active side, in the order they were
    // selected.
    workList_.clear();
    for (std::int32_t index : model_.selection) {
        ComponentRecord* r = model_.Record(index);
        if (r && r->control && onActiveKind(*r, operatorKind)) workList_.emplace_back(r->control.get(), index);
    }
    // The first component is the reference for the others, so without its window the command does
    // nothing and the project is not marked modified.
    if (workList_.empty() || !CCommon::IsValidWindow(workList_.front().first)) {
        workList_.clear();
        return;
    }
    auto read = [](COleControl* c, orv::com::DispId id) -> std::int64_t {
        orv::com::Variant v;
        // A failed read or conversion counts as 0, so the arithmetic below can go on.
        if (c->getProperty(id, v) < 0) return 0;
        orv::com::Variant u;
        if (v.convertTo(orv::com::VT_UI4, u) < 0) return 0;
        return static_cast<std::int64_t>(u.u8());
    };
    auto write = [](COleControl* c, orv::com::DispId id, std::int64_t value) {
        // A position left of or above the page's origin is put at the origin.
        c->putProperty(id, orv::com::Variant(static_cast<std::uint32_t>(std::max<std::int64_t>(value, 0))));
    };
    COleControl* reference = workList_.front().first;
    // Taken before the first write, because the reference is itself in the list and is written
    // like the others.
    const std::int64_t W = read(reference, DISPID_Width), H = read(reference, DISPID_Height),
                       L = read(reference, DISPID_Left), T = read(reference, DISPID_Top);
    std::int64_t minLeft = L, maxRight = L + W, minTop = T, maxBottom = T + H;
    const auto n = static_cast<std::int64_t>(workList_.size());
    // These two commands spread the components over the area they cover together, so the outer
    // bounds of all of them are needed. The other commands use the reference alone.
    if (command == 32865 || command == 32866) {
        for (const auto& [c, index] : workList_) {
            if (!CCommon::IsValidWindow(c)) continue;
            const std::int64_t l = read(c, DISPID_Left), t = read(c, DISPID_Top);
            minLeft = std::min(minLeft, l);
            maxRight = std::max(maxRight, l + read(c, DISPID_Width));
            minTop = std::min(minTop, t);
            maxBottom = std::max(maxBottom, t + read(c, DISPID_Height));
        }
    }
    // The count is at least 1 here, as an empty list has returned above. Three components covering
    // 10 to 310 give a step of 300 / 3 + 1 = 101, and so lefts of 10, 111 and 212.
    const std::int64_t stepX = (maxRight - minLeft) / n + 1, stepY = (maxBottom - minTop) / n + 1;
    std::int64_t i = 0;
    std::vector<int> indices;
    for (const auto& [c, index] : workList_) {
        indices.push_back(index);
        if (!CCommon::IsValidWindow(c)) {
            // The place of a component without a window stays free, so the spacing of the rest
            // does not depend on it.
            ++i;
            continue;
        }
        switch (command) {
        case 32857: write(c, DISPID_Left, L); break;
        case 32858: write(c, DISPID_Top, T); break;
        // Centres line up through whole-number halves: with T 100, H 50 and an own height of 30,
        // the top becomes 100 + 25 - 15 = 110.
        case 32859: write(c, DISPID_Top, T + H / 2 - read(c, DISPID_Height) / 2); break;
        case 32860: write(c, DISPID_Left, L + W / 2 - read(c, DISPID_Width) / 2); break;
        // Lines up the right edges: with L 100, W 80 and an own width of 30, the left becomes 150.
        case 32861: write(c, DISPID_Left, L + W - read(c, DISPID_Width)); break;
        case 32862: write(c, DISPID_Top, T + H - read(c, DISPID_Height)); break;
        case 32863: write(c, DISPID_Width, W); break;
        case 32864: write(c, DISPID_Height, H); break;
        // The order of selection decides who goes where, not the present positions.
        case 32865: write(c, DISPID_Left, i * stepX + minLeft); break;
        case 32866: write(c, DISPID_Top, i * stepY + minTop); break;
        default: break;
        }
        ++i;
    }
    workList_.clear();
    rebuildSelection(indices);
    model_.SetModified(true);
}

LRESULT CPropertiesWnd::onCommand(WPARAM wParam, LPARAM) {
    // As usual for WM_COMMAND, the low word is the command's id and the high word the notification
    // code.
    const int id = int(wParam & 0xFFFF), code = int((wParam >> 16) & 0xFFFF);
    if (id == 1 && code == 1) {
        ShowComponent();
    } else if (id == kCommandAlphabetic && grid_) {
        // Works as a toggle. The grid is tested first because it does not exist until Create has
        // succeeded.
        grid_->SetAlphabeticMode(!grid_->IsAlphabeticMode());
    } else if (id == kCommandExpandAll && grid_) {
        grid_->ExpandAll();
    }
    return 0;
}

}  // namespace orv::panes
