// The picture button: a momentary button that shows one of the library's
// pictures (chosen by name) or an image file. A click sends 1 and at once 0
// on its output; while the mouse button is held the picture shrinks inside a blue
// frame. The tooltip is the widget's.

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <array>

#include "components/controls/common/imagefile.h"
#include "components/controls/common/push.h"
#include "components/widgets/common/shapes.h"
#include "framework/glue/module.h"
#include "platform/win/window.h"

using namespace orv::proto;
using namespace orv::controls;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

// The pulse goes out here; a peer's "setStatus" arrives here too.
constexpr orv::kit::Out<std::int32_t> kPulse{
    {.id = 1, .name = "Импульс", .comment = "На выходе управляющий импульс", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Кнопка с картинкой", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30001, .layout = kPins};

// Pairs the text exchanged through the Image property with the number that names the resource
// file. SetImage counts on 21 entries with the fallback last.
struct Picture {
    const char* name;
    int id;
};
// The built-in pictures by index; any other name chooses the last, read back as "Очистить".
constexpr std::array<Picture, 21> kPictures = {{{"Калькулятор", 216}, {"Часы", 203},         {"Дискета", 218},
                                                {"Документ", 220},    {"Параметры", 205},    {"Принтер", 214},
                                                {"Конфигурация", 207}, {"Вибростенд 1", 212}, {"Вибростенд 2", 224},
                                                {"Информация", 222},  {"Таймер", 210},       {"Обновление", 226},
                                                {"Выбор папки", 228}, {"Сохранить", 230},    {"Открыть", 232},
                                                {"Вперед", 233},      {"Назад", 235},        {"Вверх", 237},
                                                {"Старт", 239},       {"Стоп", 241},         {"Очистить", 243}}};
// Exact texts that move the switch in SetImageSource; any other text is stored but leaves
// fromFile_ as it was.
constexpr const char* kFromList = "Загрузить из списка";
constexpr const char* kFromFile = "Загрузить из файла";

}  // namespace

// The mouse handlers and a peer's command change pressed_ and redraw, while values leave only
// through SendPulse, Press and OnKillFocus. What to show is settled at paint time, so the
// picture's setters just store and redraw.
class CORVIconicPushCtrl : public CPushBase {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    CORVIconicPushCtrl() : CPushBase(kShape, {}) {}

    std::string GetImage() { return index_ < 0 ? std::string() : kPictures[std::size_t(index_)].name; }
    void SetImage(const std::string& v) {
        // Starts from the fallback and searches only the 20 entries before it: "Таймер" gives 10,
        // an unknown name stays at 20. After the first call index_ is never negative again.
        index_ = 20;
        for (int i = 0; i < 20; ++i)
            if (v == kPictures[std::size_t(i)].name) index_ = i;
        Redraw();
        SetModifiedFlag();
    }
    // Sends the 1 and 0 of a click without touching pressed_, so the picture does not shrink. A
    // second 0 follows, so one call puts 1, 0, 0 on the output.
    void Press() {
        SendPulse(1);
        Record(kPulse, 0);
        Send(kPulse, 0);
    }
    std::string GetToolTip() { return toolTip_; }
    void SetToolTip(const std::string& v) {
        if (v != toolTip_) {
            toolTip_ = v;
            ShowToolTip();
        }
        SetModifiedFlag();
    }
    std::string GetFileName() { return fileName_; }
    void SetFileName(const std::string& v) {
        if (v != fileName_) {
            fileName_ = v;
            Redraw();
        }
        SetModifiedFlag();
    }
    std::string GetImageSource() { return source_; }
    void SetImageSource(const std::string& v) {
        if (v != source_) {
            source_ = v;
            if (v == kFromList) fromFile_ = false;
            if (v == kFromFile) fromFile_ = true;
        }
        Redraw();
    }
    orv::com::VariantBool GetStatus() { return orv::com::toVariantBool(pressed_); }
    // Accepts a write and drops it; pressed_ changes only by the mouse, a lost focus or a peer's
    // command.
    void SetStatus(orv::com::VariantBool) {}

    // A peer's "setStatus" on the output shows the picture pressed or not.
    void OnStatusCommand(std::int32_t v, const orv::kit::Arrival& a) {
        if (const auto command = SetStatusCommand(a.text(), v)) {
            if (*command != static_cast<std::int32_t>(pressed_)) {
                // Only the low 16 bits count: 1 shows the button pressed, 0x10000 shows it
                // released.
                pressed_ = (*command & 0xFFFF) != 0;
                Redraw();
            }
            // Recorded but not sent, so this handler does not itself answer a peer's command with
            // a pulse.
            Record(kPulse, pressed_ ? 1 : 0);
        }
    }
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPin, std::int32_t peerWindow,
                                std::int32_t peerPin) override {
        CPushBase::connectionInfo(ownWindow, ownPin, peerWindow, peerPin);
        return 0;
    }

protected:
    int OnCreateBlock() override {
        CPushBase::OnCreateBlock();
        SetStandardSize(115, 45, 80, 80, true);
        return 0;
    }
    void OnDraw(QPainter& painter) override;

private:
    // The 1 goes out only when v is 1; any other value comes out as a lone 0. Either way the
    // record ends at 0, so it rests there between clicks.
    void SendPulse(int v) {
        Record(kPulse, v);
        if (v == 1) Send(kPulse, 1);
        Send(kPulse, 0);
        Record(kPulse, 0);
    }
    // Without a widget the text waits in toolTip_ and a later mouse move applies it. Comparing
    // first keeps OnMouseMove, which calls this on each move, from setting the same tooltip again.
    void ShowToolTip() {
        if (auto* w = widget(); w && w->toolTip() != QString::fromStdString(toolTip_))
            w->setToolTip(QString::fromStdString(toolTip_));
    }
    LRESULT OnMouseMove(WPARAM, LPARAM) {
        orv::ole::SetPointerShape(*this, orv::ole::PointerShape::Hand);
        ShowToolTip();
        return 0;
    }
    // A press only changes the picture; the pulse waits for the release, so the operator can still
    // back out by moving off the button.
    LRESULT OnLButtonDown(WPARAM, LPARAM) {
        if (!pressed_) {
            pressed_ = true;
            Redraw();
        }
        return 0;
    }
    LRESULT OnLButtonUp(WPARAM, LPARAM) {
        // A release counts only while pressed_ holds, so one that follows a leave or a lost focus
        // sends nothing. pressed_ is cleared first, so the button already counts as released when
        // the pulse goes out.
        if (pressed_) {
            pressed_ = false;
            Redraw();
            SendPulse(1);
        }
        return 0;
    }
    LRESULT OnMouseLeave(WPARAM, LPARAM) {
        if (pressed_) {
            pressed_ = false;
            Redraw();
        }
        return 0;
    }
    LRESULT OnKillFocus(WPARAM, LPARAM) {
        // The output is put to 0 even when no press was held; OnMouseLeave then releases the
        // picture without a pulse.
        Record(kPulse, 0);
        Send(kPulse, 0);
        return OnMouseLeave(0, 0);
    }

    int index_ = -1;  // no picture chosen yet
    std::string toolTip_, fileName_, source_ = kFromList;
    // The switch OnDraw goes by; source_ is only the text read back. It starts false to agree with
    // kFromList.
    bool fromFile_ = false;
    ImageFile file_;
};

ORV_BEGIN_MESSAGE_MAP(CORVIconicPushCtrl, CPushBase)
ORV_ON_MESSAGE(orv::win::WM_MOUSEMOVE, &CORVIconicPushCtrl::OnMouseMove)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONDOWN, &CORVIconicPushCtrl::OnLButtonDown)
ORV_ON_MESSAGE(orv::win::WM_LBUTTONUP, &CORVIconicPushCtrl::OnLButtonUp)
ORV_ON_MESSAGE(orv::win::WM_MOUSELEAVE, &CORVIconicPushCtrl::OnMouseLeave)
ORV_ON_MESSAGE(orv::win::WM_KILLFOCUS, &CORVIconicPushCtrl::OnKillFocus)
ORV_END_MESSAGE_MAP()

void CORVIconicPushCtrl::OnDraw(QPainter& p) {
    if (!OnOperatorPage()) return;
    p.setRenderHint(QPainter::Antialiasing);
    const QSize size = PictureSize();
    const int W = size.width(), H = size.height();
    const QBrush frame(QColor(70, 170, 255));
    const QPen edge(QColor(100, 100, 100), 2);
    DrawRoundedRect(kAllCorners, p, nullptr, &frame, 1, 1, W - 3, H - 3, 2);
    DrawRoundedRect(kAllCorners, p, &edge, nullptr, 1, 1, W - 3, H - 3, 2);
    // The margin while held is a twentieth of the mean of width and height, at least 2: 115 by 45
    // gives 80 / 20 = 4 and a picture area of 107 by 37. Released, it is 0 and the picture spans
    // the whole size.
    const int b = pressed_ ? std::max(2, ((W + H) / 2) / 20) : 0;
    const QRect area(b, b, W - 2 * b, H - 2 * b);
    if (area.isEmpty()) return;
    if (fromFile_) {
        const QImage& image = file_.Get(fileName_);
        if (!image.isNull()) p.drawImage(area, image);
    } else if (index_ >= 0) {
        // "Часы" has the id 203 and so loads 203.png. The picture is loaded and stretched at each
        // paint, without keeping its proportions.
        const QImage icon(QStringLiteral(":/iconicpush/pictures/%1.png").arg(kPictures[std::size_t(index_)].id));
        if (!icon.isNull())
            p.drawImage(area.topLeft(), icon.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
}

ORV_BEGIN_MEMBERS(CORVIconicPushCtrl, CPushBase)
ORV_ON(kPulse, OnStatusCommand)
ORV_DISP_PROPERTY_EX(1, "Image", GetImage, SetImage)
ORV_PUBLISHED("Press", ORV_DISP_METHOD(2, "Нажатие", Press))
ORV_DISP_PROPERTY_EX(3, "ToolTip", GetToolTip, SetToolTip)
ORV_DISP_PROPERTY_EX(4, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(5, "ImageSource", GetImageSource, SetImageSource)
ORV_DISP_PROPERTY_EX(6, "Статус", GetStatus, SetStatus)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVIconicPushCtrl)
