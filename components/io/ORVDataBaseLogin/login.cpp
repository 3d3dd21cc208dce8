// The access point: on the operator page it shows the current user's name and
// group and two buttons: "Регистрация" opens the user choice, "Выход" returns
// to the unregistered user. After either, the current user ("name\group") goes
// out on "Пользователь" and the event text on "Событие". The user and the
// connection settings are the library's (loginstate.h): every access point
// of the process shows and sends the same user. Nothing is drawn on the
// design page.
#include <QPainter>

#include <algorithm>
#include <memory>

#include "components/io/ORVDataBaseLogin/logindialog.h"
#include "components/io/ORVDataBaseLogin/loginstate.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::io::LoginState;
using orv::io::TheLoginState;
using orv::win::GET_X_LPARAM;
using orv::win::GET_Y_LPARAM;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::Out<std::string> kUser{{.id = 1,
                                            .name = "Пользователь",
                                            .comment = "Данные о пользователе",
                                            .y = 1.0f / 3,
                                            .multiLink = true,
                                            .hostMark = true}};
constexpr orv::kit::Out<std::string> kEvent{{.id = 2,
                                             .name = "Событие",
                                             .comment = "Данные о событии",
                                             .y = 2.0f / 3,
                                             .multiLink = true,
                                             .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kUser, &kEvent};
constexpr orv::kit::Shape kShape{.displayName = "Точка доступа", .sides = {.right = true, .bottom = true},
                                 .width = 190, .height = 112, .version = 0x10000, .layout = kPins};

// Opens the user choice from the event loop, once the click returned.
constexpr orv::win::UINT kOpenChoice = orv::win::WM_USER + 0x3C7;

// None stands both for a point outside the buttons and for no button being held down.
enum class Button { None, Register, Logout };

// An engraved frame around (l, t)-(r, b).
void DrawEngravedFrame(QPainter& p, int l, int t, int r, int b) {
    // The corners are inclusive, hence the added 1.
    const int width = r - l + 1, height = b - t + 1;
    p.save();
    // Without antialiasing the one-pixel lines stay sharp; the save and restore around the drawing
    // keep this setting and the pens from the caller.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    p.drawRect(l + 2, t + 2, width - 5, height - 5);
    // The light lines are drawn after the dark rectangle because they cover its right and bottom
    // edges, at r - 2 and b - 2. Dark then remains at the left and top only, which gives the
    // sunken look.
    p.setPen(QPen(QColor(255, 255, 255, 230), 1));
    p.drawLine(l + 1, b - 2, r - 2, b - 2);
    p.drawLine(r - 2, t + 1, r - 2, b - 2);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawLine(l, b - 1, r - 1, b - 1);
    p.drawLine(r - 1, t, r - 1, b - 1);
    p.restore();
}

// The byte limit avoids converting a very long text. A UTF-8 character takes at most four bytes,
// so 1024 bytes hold at least 256 characters, and a character split by the byte cut falls after
// the 255 units that are kept.
QString FromUtf8Cut(const std::string& text) {
    // A name of any length is shown from its first 255 characters.
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min<std::size_t>(text.size(), 1024)));
    return s.left(255);
}

}  // namespace

// One access point on a page. It holds only the state of its own buttons and dialog; user and
// settings are read from the shared state at each use. While open it is listed in the shared
// points, which is how a change made at one access point repaints the others. A press is
// remembered in pressed_ and acted on only at a release over the same button.
class CORVDataBaseLoginCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVDataBaseLoginCtrl() : COrvVisualOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    std::string GetIP() { return State().ip; }
    void SetIP(const std::string& v) { Store(State().ip, v); }
    std::string GetDSN() { return State().dsn; }
    void SetDSN(const std::string& v) { Store(State().dsn, v); }
    std::string GetDatabase() { return State().database; }
    void SetDatabase(const std::string& v) { Store(State().database, v); }
    std::string GetUser() { return State().user; }
    void SetUser(const std::string& v) { Store(State().user, v); }
    std::string GetPassword() { return State().password; }
    void SetPassword(const std::string& v) { Store(State().password, v); }
    std::string GetTable() { return State().table; }
    void SetTable(const std::string& v) { Store(State().table, v); }

    // The two buttons, as their clicks run them.
    void OnRegisterButton() {
        if (choosing_) return;  // one choice at a time
        choosing_ = true;
        // Declared before the dialog runs, so the members read after Choose returns still exist
        // even if the component was closed meanwhile.
        orv::com::Ref<CORVDataBaseLoginCtrl> keep(this);  // the component outlives its dialog
        // The dialog is made at the first registration and then reused.
        if (!dialog_) dialog_ = std::make_unique<orv::io::CLoginDlg>(State());
        dialog_->Choose();
        choosing_ = false;
        // OnClose may have run while the choice was open; a closed component then sends and
        // redraws nothing.
        if (closing_) return;
        // The result of the choice is not looked at: the user that is current now goes out,
        // changed or not.
        SendUser();
        RedrawAll();
    }
    void OnLogoutButton() {
        // The state changes first, because SendUser and the redraw both read the current user from
        // it.
        State().Logout();
        SendUser();
        RedrawAll();
    }

protected:
    int OnCreateBlock() override {
        SetStandardSize(190, 112, 280, 100, true);
        // The list holds plain pointers, so OnClose has to take this one out before the component
        // goes.
        State().points.push_back(this);
        return 0;
    }
    void OnClose(std::uint32_t saveOption) override {
        // Set before the dialog is rejected, so that OnRegisterButton, resuming after Choose, sees
        // it and stops.
        closing_ = true;
        auto& points = State().points;
        points.erase(std::remove(points.begin(), points.end(), this), points.end());
        // Ends a choice still on the screen, so the pending OnRegisterButton call can return.
        if (dialog_ && dialog_->isVisible()) dialog_->reject();
        COrvVisualOle::OnClose(saveOption);
    }
    void OnDraw(QPainter& painter) override;

private:
    static LoginState& State() { return TheLoginState(); }

    // The field is a reference into the shared state, so a setting written through one access
    // point is read back by the others. Only this component is invalidated and marked as modified.
    void Store(std::string& field, const std::string& v) {
        field = v;
        InvalidateControl();
        SetModifiedFlag();
    }

    void SendUser() {
        // The text is taken once, so both pins report the same user. For "name\group" the user pin
        // gets that text and the event pin gets it after the fixed words, in this order.
        const std::string user = State().CurrentText();
        Send(kUser, user);
        Send(kEvent, "Установлен пользователь " + user);
    }
    static void RedrawAll() {
        for (CORVDataBaseLoginCtrl* point : State().points) point->Redraw();
    }

    // The buttons' places: (left, top, width, height) at the bottom of the window.
    QRect ButtonRect(Button b) const {
        // At 190 by 112, half is 95: the register button covers x from 3 to 94, the logout button
        // x from 97 to 187, and both y from 72 to 111. Drawing and hit testing both use these
        // rectangles, so they have to be changed here together.
        const QSize size = PictureSize();
        const int W = size.width(), H = size.height(), half = W / 2;
        if (b == Button::Register) return {3, H - 40, half - 3, 40};
        return {half + 2, H - 40, half - 4, 40};
    }
    Button ButtonAt(int x, int y) const {
        for (Button b : {Button::Register, Button::Logout})
            if (ButtonRect(b).contains(x, y)) return b;
        return Button::None;
    }

    LRESULT OnLButtonDown(WPARAM, LPARAM lParam) {
        // Outside the operator page a press is not recorded, so the release that follows does
        // nothing either.
        if (m_viewMode != VIEW_OPERATOR) return 0;
        pressed_ = ButtonAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (pressed_ != Button::None) Redraw();
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM lParam) {
        const Button was = pressed_;
        // Cleared before anything else runs, so the redraw shows the button raised and one press
        // cannot act twice.
        pressed_ = Button::None;
        if (was == Button::None) return 0;
        Redraw();
        // Releasing outside the pressed button, or over the other one, cancels the click.
        if (ButtonAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)) != was) return 0;
        if (was == Button::Register)
            orv::win::PostMessage(handle(), kOpenChoice, 0, 0);
        else
            OnLogoutButton();
        return 0;
    }
    LRESULT OnMouseLeave(WPARAM, LPARAM) {
        // Leaving the window with a button held drops the press; a release after that finds None
        // and is ignored.
        if (pressed_ != Button::None) {
            pressed_ = Button::None;
            Redraw();
        }
        return 0;
    }
    LRESULT OnOpenChoice(WPARAM, LPARAM) {
        OnRegisterButton();
        return 0;
    }

    void DrawUserPanel(QPainter& p, int L, int T, int R, int B);
    void DrawButton(QPainter& p, Button b, const QString& text);

    // Empty until the first registration, hence the null test in OnClose.
    std::unique_ptr<orv::io::CLoginDlg> dialog_;
    Button pressed_ = Button::None;
    bool choosing_ = false;
    // Set once by OnClose and not reset.
    bool closing_ = false;
};

// Draws a grid of two rows by two columns, labels in the left third and values in the rest. The
// inner positions count from 0 and use R as the width, so the caller passes 0 for L and T. With R
// = 190, w is 63: the label frames run from 3 to 63 and the value frames from 63 to 187.
void CORVDataBaseLoginCtrl::DrawUserPanel(QPainter& p, int L, int T, int R, int B) {
    p.fillRect(QRect(0, 0, R - L, B - T), orv::paint::FromColorRef(m_backColor));
    DrawEngravedFrame(p, L, T, R, B);
    const int w = R / 3;
    DrawEngravedFrame(p, 3, 3, w, 30);
    DrawEngravedFrame(p, w, 3, R - 3, 30);
    DrawEngravedFrame(p, 3, 30, w, 60);
    DrawEngravedFrame(p, w, 30, R - 3, 60);
    const QFont label = orv::paint::MakeFont("Arial", 10, 0);
    const QFont value = orv::paint::MakeFont("Arial", 10, 2);
    const orv::io::UserRecord& u = State().Current();
    p.setPen(QColor(0, 0, 0));
    using orv::paint::Place;
    p.setFont(label);
    orv::paint::DrawText(p, QRect(5, 0, w, 30), QStringLiteral("Имя:"), Place::Near, Place::Centre);
    orv::paint::DrawText(p, QRect(5, 30, w, 30), QStringLiteral("Группа:"), Place::Near, Place::Centre);
    p.setFont(value);
    p.save();
    // Keeps a long name or group inside the value column: at R = 190 the clip is 123 pixels wide
    // from x = 63. The restore below lifts it again.
    p.setClipRect(QRect(w, 3, 2 * R / 3 - 3, 57));
    orv::paint::DrawText(p, QRect(w, 3, 2 * R / 3 - 3, 30), FromUtf8Cut(u.name), Place::Centre, Place::Centre);
    orv::paint::DrawText(p, QRect(w, 30, 2 * R / 3 - 3, 30), FromUtf8Cut(u.group), Place::Centre, Place::Centre);
    p.restore();
}

void CORVDataBaseLoginCtrl::DrawButton(QPainter& p, Button b, const QString& text) {
    const QRect r = ButtonRect(b);
    // A window too narrow leaves no room inside the border: at a width of 8 the register button
    // would be one pixel wide.
    if (r.width() <= 2 || r.height() <= 2) return;
    const bool down = pressed_ == b;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(r, down ? QColor(204, 228, 247) : QColor(225, 225, 225));
    p.setPen(down ? QColor(0, 84, 153) : QColor(173, 173, 173));
    // With a one-pixel pen drawRect reaches one pixel past the rectangle's width and height, so
    // the outline is shrunk by one to stay on the filled area.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    p.setClipRect(r.adjusted(1, 1, -1, -1));
    // The caption moves one pixel right and down while the button is held; the clip just inside
    // the border keeps it off the outline.
    p.drawText(down ? r.translated(1, 1) : r, Qt::AlignCenter, text);
    p.restore();
}

void CORVDataBaseLoginCtrl::OnDraw(QPainter& p) {
    if (m_viewMode != VIEW_OPERATOR) return;
    const QSize size = PictureSize();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // The panel fills the whole window with the background colour, so it has to be drawn before
    // the buttons.
    DrawUserPanel(p, 0, 0, size.width(), size.height());
    DrawButton(p, Button::Register, QStringLiteral("Регистрация"));
    DrawButton(p, Button::Logout, QStringLiteral("Выход"));
}

ORV_BEGIN_MESSAGE_MAP(CORVDataBaseLoginCtrl, COrvVisualOle)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVDataBaseLoginCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVDataBaseLoginCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &CORVDataBaseLoginCtrl::OnMouseLeave)
ORV_ON_MESSAGE(kOpenChoice, &CORVDataBaseLoginCtrl::OnOpenChoice)
ORV_END_MESSAGE_MAP()

// The settings are the library's, not the component's: they are published
// properties only (the project file keeps them; the password protected).
ORV_BEGIN_MEMBERS(CORVDataBaseLoginCtrl, COrvVisualOle)
ORV_DISP_PROPERTY_EX(1, "IP", GetIP, SetIP)
ORV_DISP_PROPERTY_EX(2, "DSN", GetDSN, SetDSN)
ORV_DISP_PROPERTY_EX(7, "Database", GetDatabase, SetDatabase)
ORV_DISP_PROPERTY_EX(3, "User", GetUser, SetUser)
ORV_DISP_SECRET_PROPERTY_EX(4, "Password", GetPassword, SetPassword)
ORV_DISP_PROPERTY_EX(5, "Table", GetTable, SetTable)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDataBaseLoginCtrl)
