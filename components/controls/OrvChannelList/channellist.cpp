// The measuring channel chooser: the operator picks a data-server channel
// from a popup menu of the host's channel list; its name followed by ";" and
// its identifier go out on the pin. The box shows the name in one colour
// while the channel is in the list and in another while it is missing.

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

#include "components/controls/common/channelmenu.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/shown.h"
#include "framework/visual.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// The pin's id 1 is repeated as a literal in SendChannel and SendMissing, so all three must change
// together.
constexpr orv::kit::PinSpec kPins[] = {{.id = 1, .name = "Канал", .comment = "Измерительный канал", .x = 1,
                                        .y = 0.5f, .direction = PIN_OUTPUT, .type = OUT_POLYSIGNAL,
                                        .value = VALUE_TEXT2, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Измерительный канал", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30001, .pins = kPins,
                                 .serverClient = true};

// Check compares name_ with this text to tell that nothing has been picked yet. The default given
// for name_ in the member table repeats it as a literal, and the two must stay equal, or a fresh
// box would be looked up as a real channel.
constexpr const char* kNoChannel = "вх.канал";
constexpr orv::win::UINT kKillFocus = 0x0008;
// Unit of the new style's geometry, in pixels: the fades, the text inset and the arrow are all
// multiples of it.
constexpr int kEdge = 2;

// 40 % of the way to white, each part truncated.
QColor Lightened(const QColor& c) {
    // Integer division drops the fraction: 160 gives 160 + 95 * 40 / 100 = 198, and 225 gives 225
    // + 12 = 237. 255 stays 255, so a part cannot overflow.
    auto part = [](int p) { return p + (255 - p) * 40 / 100; };
    return {part(c.red()), part(c.green()), part(c.blue())};
}

}  // namespace

// The setters, the menu and the host's list events change name_, id_ or pending_ and then call
// Check, which alone decides active_ and whether the channel or the missing mark goes out. Run
// switches and new links bypass it and send the stored name and identifier as they are.
class COrvChannelListCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvChannelListCtrl() : COrvVisualOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- properties ----
    std::string GetChannel() { return name_; }
    void SetChannel(const std::string& v) {
        name_ = v;
        // Without this a new name that is also in the list would be neither redrawn nor sent, as
        // Check acts on a found channel only while a send is due.
        pending_ = true;
        Check();
        SetModifiedFlag();
    }
    std::int32_t GetActiveColor() { return activeColor_; }
    void SetActiveColor(std::int32_t v) {
        activeColor_ = v;
        // Makes Check redraw a found channel in the new colour; the channel is also sent again as
        // a side effect.
        pending_ = true;
        Check();
        SetModifiedFlag();
    }
    std::int32_t GetInactiveColor() { return inactiveColor_; }
    void SetInactiveColor(std::int32_t v) {
        inactiveColor_ = v;
        Check();
        // Check skips the redraw when the channel is found and no send is due, so it is asked for
        // here as well.
        Redraw();
        SetModifiedFlag();
    }
    orv::com::VariantBool GetIsActive() { return orv::com::toVariantBool(active_ != 0); }
    // Whether the channel is found is the chooser's to say: the value the host
    // writes back (project load, the twin on the other page) changes nothing.
    void SetIsActive(orv::com::VariantBool) {}
    orv::com::VariantBool GetNewStyle() { return orv::com::toVariantBool(newStyle_); }
    void SetNewStyle(orv::com::VariantBool v) {
        newStyle_ = orv::com::fromVariantBool(v);
        Redraw();
    }

    // ---- the framework ----
    int OnCreateBlock() override {
        SetStandardSize(115, 45, 140, 25, true);
        return 0;
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvVisualOle::OnRunModeChanged(wParam, lParam);
        SendChannel();
        return 0;
    }
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        const auto r = COrvVisualOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        // A link made after the last send would otherwise stay without a value until the channel
        // or the list changes.
        SendChannel();
        return r;
    }
    // The positions are ignored: the channel is looked up by name, so a shift in the list does not
    // matter.
    int OnChannelsAdded(int, int) override { return ListChanged(); }
    int OnChannelsRemoved(int, int) override { return ListChanged(); }
    void ExchangeOwn(CPropExchange* px) override {
        // After loading, the identifier is taken anew from the list if the name is there; saving
        // needs no lookup.
        if (px->IsLoading()) Check();
    }

    // ---- messages ----
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        if (MenuAllowed()) ShowChannelMenu();
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        if (MenuAllowed()) ShowChannelMenu();
        return 0;
    }
    LRESULT OnRButtonUp(WPARAM, LPARAM) {
        // Unlike the left button, this asks for the list to be enabled in edit mode too.
        if (showList_ == "Да") ShowChannelMenu();
        return 0;
    }
    LRESULT OnMouseMove(WPARAM, LPARAM) {
        // The flag lets only the first move after entering set the cursor and redraw, not each
        // one.
        if (newStyle_ && !hover_) {
            hover_ = true;
            if (auto* w = widget()) w->setCursor(Qt::PointingHandCursor);
            Redraw();
        }
        return 0;
    }
    LRESULT OnLeave(WPARAM, LPARAM) {
        // The style is not asked here, so a highlight begun in the new style is still cleared
        // after a switch to the old one.
        if (hover_) {
            hover_ = false;
            if (auto* w = widget()) w->setCursor(Qt::ArrowCursor);
            Redraw();
        }
        return 0;
    }

protected:
    void OnDraw(QPainter& p) override;

private:
    bool OnOperatorPage() const { return m_viewMode == VIEW_OPERATOR; }
    bool MenuAllowed() const { return !Running() || showList_ == "Да"; }
    // A stored identifier that is infinite or not a number counts as 0.
    std::int32_t ChosenId() const { return std::isfinite(id_) ? TruncToInt(static_cast<float>(id_)) : 0; }

    void SendChannel() { SendValueToLinks(1, name_ + ";", ChosenId(), VALUE_TEXT2); }
    // An empty name in the usual form, with identifier 0, tells the receivers that the channel is
    // gone.
    void SendMissing() { SendValueToLinks(1, ";", 0, VALUE_TEXT2); }

    int ListChanged() {
        if (!OnOperatorPage()) return 0;
        // In a run a channel that is still present is sent again after a list change, since its
        // identifier may be different now. In edit mode it is only looked up.
        if (Running()) pending_ = true;
        Check();
        return 0;
    }

    // Whether the chosen channel is in the list with a kind that is offered;
    // sends it when it is (and a send is due), and the missing channel when not.
    void Check() {
        if (name_ == kNoChannel) return;
        bool found = false;
        // The scan does not stop at a match: of several channels with the same name the last one
        // gives id_, and one of an offered kind is enough to count as found.
        for (const chanInfoS& c : m_inChannels) {
            if (c.name != name_) continue;
            id_ = c.channelId;
            if (!orv::controls::HiddenChannelKind(c.integer)) found = true;
        }
        if (found) {
            if (pending_) {
                Redraw();
                SendChannel();
                pending_ = false;
            }
            active_ = 1;
        } else {
            Redraw();
            SendMissing();
            // Arms the send for the channel's return: the first Check that finds it again redraws
            // the box and sends it.
            pending_ = true;
            active_ = 0;
        }
    }

    void ShowChannelMenu() {
        if (m_inChannels.empty()) return;
        std::vector<orv::controls::MenuEntry> entries;
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) {
            const chanInfoS& c = m_inChannels[i];
            if (orv::controls::HiddenChannelKind(c.integer)) continue;
            // The entry carries the position in m_inChannels, not in the menu. With channels 0, 1,
            // 2 and 1 hidden, the entries carry 0 and 2, so the choice indexes the full list
            // directly. The shown text may be cut; the name stored below is the whole one.
            entries.push_back({QString::fromStdString(orv::ShownText(c.name)), static_cast<int>(i), c.channelId == ChosenId()});
        }
        const auto chosen = orv::controls::ChooseFromMenu(entries, MenuPlace());
        // The position is checked against the list as it is now, after the menu has closed.
        if (!chosen || *chosen < 0 || std::size_t(*chosen) >= m_inChannels.size()) return;
        const chanInfoS& c = m_inChannels[std::size_t(*chosen)];
        name_ = c.name;
        id_ = c.channelId;
        pending_ = true;
        Check();
    }

    // Under the box on the operator page; on the design page at the page's
    // corner moved by the view origin the host gives.
    QPoint MenuPlace() {
        if (OnOperatorPage()) {
            if (auto* w = widget()) return w->mapToGlobal(QPoint(0, w->height()));
            return {};
        }
        // Both stay 0 if the host does not fill them, which leaves the menu at the page's corner.
        std::int32_t x = 0, y = 0;
        fire(EV_GetViewOrigin, &x, &y);
        QPoint corner;
        if (auto* page = orv::win::FromHandle(parent()); page && page->widget())
            corner = page->widget()->mapToGlobal(QPoint(0, 0));
        return corner + QPoint(x, y);
    }

    std::string name_ = kNoChannel;
    double id_ = 0;
    // Colours are held with red in the low byte: this one is a light green (160, 225, 160), the
    // next a light red (225, 160, 160).
    std::int32_t activeColor_ = 0xA0E1A0;
    std::int32_t inactiveColor_ = 0xA0A0E1;
    std::string showList_ = "Да";
    bool newStyle_ = false;
    // 1 or 0, written by Check alone and not stored with the project.
    std::int32_t active_ = 0;
    bool pending_ = true;
    bool hover_ = false;
};

void COrvChannelListCtrl::OnDraw(QPainter& p) {
    if (!OnOperatorPage()) return;
    const QSize size = PictureSize();
    const int w = size.width(), h = size.height();
    // Before any lookup succeeds active_ is 0, so a box with no channel picked has the inactive
    // colour.
    const QColor colour = orv::paint::FromColorRef(std::uint32_t(active_ == 1 ? activeColor_ : inactiveColor_));
    // A name of any length is kept and sent whole; the box lays out its start.
    const QString name = QString::fromStdString(orv::ShownText(name_));
    if (!newStyle_) {
        QLinearGradient g(0, 0, 0, h);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, colour);
        p.fillRect(QRect(0, 0, w, h), g);
        p.setFont(orv::paint::MakeFont("Arial", 12));
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, name);
        return;
    }
    const int e = kEdge;
    const QColor page = orv::paint::FromColorRef(m_backColor);
    QColor clear = page;
    clear.setAlpha(0);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, w, h), page);
    // The light half overlaps the dark one, which is painted second and wins. At a height of 25
    // the light covers rows 2 to 13 and the dark rows 12 to 21; the remaining rows keep the page
    // colour.
    p.fillRect(QRect(0, e, w, h / 2), Lightened(colour));
    p.fillRect(QRect(0, h / 2, w, h / 2 - e), colour);
    // Fades the box into the page: the page colour is solid at from, on the border, and fully
    // transparent at to, further in. At a height of 25 the bottom fade runs from 25 up to 20.
    auto edge = [&](QPointF from, QPointF to, QRectF area) {
        QLinearGradient g(from, to);
        g.setColorAt(0, page);
        g.setColorAt(1, clear);
        p.fillRect(area, g);
    };
    edge({0, 0}, {0, 2.0 * e}, QRectF(0, -1, w, 2 * e));
    edge({0, double(h)}, {0, h - 2.0 * e - 1}, QRectF(0, h - 2 * e, w, 2 * e));
    edge({0, 0}, {2.0 * e, 0}, QRectF(-1, 0, 2 * e, h));
    edge({double(w), 0}, {w - 2.0 * e - 1, 0}, QRectF(w - 2 * e, 0, w, h));
    // Painted after the fades and before the text, so the tint covers the box but leaves the name
    // and the arrow black.
    if (hover_) p.fillRect(QRect(e, e, w - 2 * e, h - 2 * e), QColor(191, 219, 255, 110));

    const QFont system = QGuiApplication::font();
    // Qt reports a point size of -1 for a font set in pixels; 9 points stand in then.
    QFont font = orv::paint::MakeFont(system.family().toStdString(),
                                      system.pointSizeF() > 0 ? system.pointSizeF() : 9);
    p.setFont(font);
    p.setPen(Qt::black);
    const QString shown = orv::controls::ShortenInMiddle(name, QFontMetrics(font), w - 4 * e);
    p.drawText(QRect(e, e, w - 3 * e, h - 3 * e), Qt::AlignLeft | Qt::AlignVCenter, shown);

    // A downward arrow near the right edge. For a box of 140 by 25 its corners are (124, 9), (132,
    // 9) and (128, 15); truncation keeps the heights on whole pixels.
    const double x0 = w - 7 * e - 2, y0 = std::trunc(h / 2.0 - 1.5 * e);
    QPainterPath mark;
    mark.moveTo(x0, y0);
    mark.lineTo(x0 + 4 * e, y0);
    mark.lineTo(x0 + 2 * e, std::trunc(h / 2.0 + 1.5 * e));
    mark.closeSubpath();
    p.fillPath(mark, QColor(0, 0, 0, 190));
}

// Losing the focus is handled as the pointer leaving, so the highlight goes then too. The menu
// opens on the release of a button, not on the press.
ORV_BEGIN_MESSAGE_MAP(COrvChannelListCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvChannelListCtrl::OnEditSettings)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &COrvChannelListCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_RBUTTONUP, &COrvChannelListCtrl::OnRButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &COrvChannelListCtrl::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &COrvChannelListCtrl::OnLeave)
ORV_ON_MESSAGE(kKillFocus, &COrvChannelListCtrl::OnLeave)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvChannelListCtrl, COrvVisualOle)
ORV_PERSISTED(name_, "Название канала", "вх.канал", .since = 0x10000)
ORV_PERSISTED(id_, "ID канала", 0.0, .since = 0x10000)
ORV_PERSISTED(activeColor_, "Настройка цвета фона в активном состоянии", 0xA0E1A0, .since = 0x10001)
ORV_PERSISTED(inactiveColor_, "Настройка цвета фона в неактивном состоянии", 0xA0A0E1, .since = 0x10001)
ORV_PROPERTY(5, "ShowList", showList_, "Показывать выпадающий список с каналами", "Да", .since = 0x30001)
ORV_DISP_PROPERTY_EX(1, "Channel", GetChannel, SetChannel)
ORV_DISP_PROPERTY_EX(2, "ActiveColor", GetActiveColor, SetActiveColor)
ORV_DISP_PROPERTY_EX(3, "InactiveColor", GetInactiveColor, SetInactiveColor)
ORV_DISP_PROPERTY_EX(4, "IsActive", GetIsActive, SetIsActive)
ORV_DISP_PROPERTY_EX(6, "NewStyle", GetNewStyle, SetNewStyle)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvChannelListCtrl)
