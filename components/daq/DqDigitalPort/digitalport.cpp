// The plain digital-port control: the digital port of one DAQ device shown
// as a row of cells (green "ON", red "OFF") and driven by the container
// through its methods, straight through the driver library. It is no
// component of the framework: no pins, no component protocol; a container
// uses its methods and its two events.
//
// The devices found at construction stay open until the control goes. A
// line becomes an output only when a method drives it; until then the
// control only reads the port, every 20 ms, and raises an event for every
// line that changed.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "components/daq/common/scan/devicescan.h"
#include "framework/glue/module.h"
#include "platform/daqlib/daqlib.h"
#include "platform/ole/olecontrol.h"

namespace {

using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

// A device with a digital port: its type code, number and lines.
struct DeviceS {
    int type = 0;
    int number = 0;
    int lines = 0;
};

// The kinds of device that have a digital port, in the order they are probed.
constexpr DeviceS kKinds[] = {{4, 0, 4},  {5, 0, 8},  {6, 0, 16}, {10, 0, 14},
                              {16, 0, 8}, {17, 0, 8}, {14, 0, 8}, {15, 0, 8}};

// Where the kinds are looked for: numbers 0 to 136, below 67 one after another
// up to the first that does not open.
const orv::daq::DeviceRange kPorts{[] {
    std::vector<int> types;
    for (const DeviceS& kind : kKinds) types.push_back(kind.type);
    return types;
}()};
constexpr std::uintptr_t kPollTimer = 1;
constexpr int kPollMs = 20;

constexpr orv::com::DispId kChangeIndicator = 1, kChangeDevice = 2;

const QColor kOn(0x00, 0xFF, 0x00);
const QColor kOff(0xFF, 0x00, 0x00);

// The settings sheet's page: which device's port the control shows.
class DevicePage : public QWidget {
public:
    DevicePage(const std::vector<std::string>& names, int current, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Используется цифровой порт устройства:"), this));
        list_ = new QComboBox(this);
        list_->setObjectName(QStringLiteral("device"));
        for (const auto& n : names) list_->addItem(QString::fromStdString(n));
        list_->setCurrentIndex(current >= 0 && current < list_->count() ? current : -1);
        layout->addWidget(list_);
        auto* note = new QLabel(names.empty() ? QStringLiteral("Нет подключенных устройств!") : QString(), this);
        note->setObjectName(QStringLiteral("note"));
        layout->addWidget(note);
        layout->addStretch();
    }
    QComboBox* list() const { return list_; }

private:
    QComboBox* list_;
};

}  // namespace

class CDqDigitalPortCtrl : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    CDqDigitalPortCtrl() {
        Scan();
        if (m_devices.empty()) return;
        ResetLines();
        RaiseChangeDevice();
    }
    ~CDqDigitalPortCtrl() override {
        for (const DeviceS& d : m_devices) DqClose(d.type, d.number);
    }

    // ---- members --------------------------------------------------------------------
    std::int32_t GetData() { return m_input; }
    void ShowProps();
    void SetData(std::int32_t bitnum, std::int32_t status);
    void SetAll();
    void ResetAll();
    void InvertPin(std::int32_t num);
    std::int32_t GetChanNum() { return Current() ? Current()->lines : 0; }
    void AboutBox() { orv::glue::showAboutBox(); }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeVersion(px, 0x10000);
        px->Exchange("Устройство", m_current, std::int32_t{0});
        if (!px->IsLoading()) return;
        if (m_current < 0 || static_cast<std::size_t>(m_current) >= m_devices.size())
            m_current = 0;
        else
            RaiseChangeDevice();
        ResetLines();
    }

    void OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect& invalid) override;

protected:
    void OnClose(std::uint32_t saveOption) override {
        orv::win::KillTimer(handle(), kPollTimer);
        COleControl::OnClose(saveOption);
    }

private:
    const DeviceS* Current() const {
        return m_current >= 0 && static_cast<std::size_t>(m_current) < m_devices.size()
                   ? &m_devices[std::size_t(m_current)]
                   : nullptr;
    }
    int Lines() const { return Current() ? Current()->lines : 0; }
    static int Bit(std::int32_t word, int line) { return (static_cast<std::uint32_t>(word) >> line) & 1u; }

    void Scan() {
        // A device found stays open while the component works on it.
        orv::daq::ForEachDevice(kPorts, [this](int type, int number) {
            const auto* kind =
                std::find_if(std::begin(kKinds), std::end(kKinds), [&](const DeviceS& k) { return k.type == type; });
            m_devices.push_back({type, number, kind->lines});
            return true;
        });
    }
    void ResetLines() {
        const auto n = static_cast<std::size_t>(Lines());
        m_state.assign(n, 0);
        m_previous.assign(n, 0);
        m_shown.assign(n, 0);
    }
    void RaiseChangeDevice() { fire(kChangeDevice, std::int32_t(Lines())); }
    void RaiseLine(int line, int state) {
        const DeviceS& d = *Current();
        fire(kChangeIndicator, std::int32_t(d.type), std::int32_t(d.number), std::int32_t(line + 1), std::int32_t(state));
    }
    // Reads the input word; a failed read keeps the last one.
    void ReadInputs() {
        const DeviceS& d = *Current();
        int word = 0;
        if (DqGetDigInput(d.type, d.number, &word) == DQ_OK) m_input = word;
    }
    // The first step of every method: the states as the inputs read now, no events.
    void Refresh() {
        m_previousInput = m_input;
        ReadInputs();
        for (int i = 0; i < Lines(); ++i) {
            m_previous[std::size_t(i)] = m_state[std::size_t(i)];
            m_state[std::size_t(i)] = Bit(m_input, i);
        }
    }
    // The lines of the mask become outputs (they stay outputs).
    void Drive(std::uint32_t mask) {
        const DeviceS& d = *Current();
        if ((m_outputs | mask) == m_outputs) return;
        m_outputs |= mask;
        DqSetDigOutEnable(d.type, d.number, static_cast<int>(m_outputs));
    }
    void Write(std::uint32_t word) {
        const DeviceS& d = *Current();
        DqSetDigOutput(d.type, d.number, static_cast<int>(word));
    }
    std::uint32_t AllLines() const { return Lines() >= 32 ? 0xFFFFFFFFu : (1u << Lines()) - 1u; }
    void StartPolling() { orv::win::SetTimer(handle(), kPollTimer, kPollMs); }

    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM id, LPARAM lParam);

    std::vector<DeviceS> m_devices;
    std::int32_t m_current = 0;
    std::int32_t m_input = 0;
    std::int32_t m_previousInput = 0;
    std::vector<int> m_state, m_previous, m_shown;
    std::uint32_t m_outputs = 0;  // the lines this control has made outputs
};

ORV_BEGIN_MESSAGE_MAP(CDqDigitalPortCtrl, COleControl)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CDqDigitalPortCtrl::OnCreate)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CDqDigitalPortCtrl::OnTimer)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CDqDigitalPortCtrl, COleControl)
ORV_DISP_METHOD(3, "GetData", GetData)
ORV_DISP_METHOD(4, "ShowProps", ShowProps)
ORV_DISP_METHOD(5, "SetData", SetData)
ORV_DISP_METHOD(6, "SetAll", SetAll)
ORV_DISP_METHOD(7, "ResetAll", ResetAll)
ORV_DISP_METHOD(8, "InvertPin", InvertPin)
ORV_DISP_METHOD(9, "GetChanNum", GetChanNum)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_DISPATCH_MAP()

// ChangeIndicator carries the device's type and number, the line (from 1) and its state.
ORV_BEGIN_EVENT_MAP(CDqDigitalPortCtrl, COleControl)
ORV_EVENT(kChangeIndicator, "ChangeIndicator", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4)
ORV_EVENT(kChangeDevice, "ChangeDevice", orv::com::VT_I4)
ORV_END_EVENT_MAP()

// The control shows the port as it reads; it drives no line until asked.
LRESULT CDqDigitalPortCtrl::OnCreate(WPARAM, LPARAM) {
    if (!Current()) return 0;
    ReadInputs();
    for (int i = 0; i < Lines(); ++i) {
        m_state[std::size_t(i)] = Bit(m_input, i);
        m_shown[std::size_t(i)] = m_state[std::size_t(i)];
        InvalidateControl();
        RaiseLine(i, m_state[std::size_t(i)]);
    }
    StartPolling();
    return 0;
}

LRESULT CDqDigitalPortCtrl::OnTimer(WPARAM id, LPARAM lParam) {
    if (id == kPollTimer && Current()) {
        m_previousInput = m_input;
        ReadInputs();
        if (m_input != m_previousInput)
            for (int i = 0; i < Lines(); ++i) {
                const auto at = std::size_t(i);
                m_previous[at] = m_state[at];
                m_state[at] = Bit(m_input, i);
                if (m_state[at] == m_previous[at]) continue;
                m_shown[at] = m_state[at];
                InvalidateControl();
                RaiseLine(i, m_state[at]);
            }
    }
    return defaultHandler(orv::win::WM_TIMER, id, lParam);
}

void CDqDigitalPortCtrl::SetData(std::int32_t bitnum, std::int32_t status) {
    if (!Current()) return;
    Refresh();
    std::uint32_t word = 0;
    for (int i = 0; i < Lines(); ++i) {
        const auto at = std::size_t(i);
        if (i + 1 == bitnum) {
            if (status) word |= 1u << i;
            m_state[at] = m_shown[at] = status;
            InvalidateControl();
            RaiseLine(i, status);
        } else if (m_state[at] == 1) {
            word |= 1u << i;
        }
    }
    if (bitnum >= 1 && bitnum <= Lines()) Drive(1u << (bitnum - 1));
    Write(word);
}

void CDqDigitalPortCtrl::SetAll() {
    if (!Current()) return;
    Refresh();
    Drive(AllLines());
    Write(AllLines());
    for (int i = 0; i < Lines(); ++i) {
        const auto at = std::size_t(i);
        if (m_state[at] == 1) continue;
        m_shown[at] = 1;
        InvalidateControl();
        RaiseLine(i, 1);
    }
}

void CDqDigitalPortCtrl::ResetAll() {
    if (!Current()) return;
    Refresh();
    Drive(AllLines());
    Write(0);
    for (int i = 0; i < Lines(); ++i) {
        const auto at = std::size_t(i);
        if (m_state[at] == 0) continue;
        m_shown[at] = 0;
        InvalidateControl();
        RaiseLine(i, 0);
    }
}

void CDqDigitalPortCtrl::InvertPin(std::int32_t num) {
    if (!Current()) return;
    Refresh();
    if (num < 1 || num > Lines()) return;
    SetData(num, m_shown[std::size_t(num - 1)] ? 0 : 1);
    InvalidateControl();
}

void CDqDigitalPortCtrl::ShowProps() {
    if (!Current()) return;
    std::vector<std::string> names;
    for (const DeviceS& d : m_devices) {
        names.push_back(orv::daq::DeviceName(d.type, d.number, " №"));
    }
    QDialog sheet(widget());
    sheet.setWindowTitle(QStringLiteral("Настройка параметов"));
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    auto* page = new DevicePage(names, m_current, tabs);
    tabs->addTab(page, QStringLiteral("Параметры"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(&sheet);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    apply->setEnabled(false);
    layout->addWidget(buttons);
    const auto applyChoice = [this, page, apply] {
        const int chosen = page->list()->currentIndex();
        apply->setEnabled(false);
        if (chosen < 0 || chosen == m_current || static_cast<std::size_t>(chosen) >= m_devices.size()) return;
        m_current = chosen;
        m_outputs = 0;
        ResetLines();
        SetModifiedFlag();
        RaiseChangeDevice();
    };
    QObject::connect(page->list(), &QComboBox::activated, apply, [apply] { apply->setEnabled(true); });
    QObject::connect(apply, &QPushButton::clicked, &sheet, applyChoice);
    // OK applies the choice as Apply does.
    QObject::connect(&sheet, &QDialog::accepted, &sheet, applyChoice);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    if (sheet.exec() != QDialog::Accepted) return;

    // What the device drives now is what the cells show.
    orv::win::KillTimer(handle(), kPollTimer);
    const DeviceS& d = *Current();
    int word = 0;
    if (DqGetDigOutput(d.type, d.number, &word) == DQ_OK) m_input = word;
    for (int i = 0; i < Lines(); ++i) {
        m_state[std::size_t(i)] = m_shown[std::size_t(i)] = Bit(m_input, i);
        InvalidateControl();
        RaiseLine(i, m_state[std::size_t(i)]);
    }
    StartPolling();
    InvalidateControl();
}

void CDqDigitalPortCtrl::OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) {
    if (!Current()) return;
    QPainter& p = *painter;
    p.fillRect(QRect(bounds.left, bounds.top, bounds.width(), bounds.height()),
               QApplication::palette().color(QPalette::Window));
    p.setPen(QPen(Qt::black, 1));
    const QFontMetrics fm(p.font());
    // Texts are placed by their top-left corner.
    auto text = [&](int x, int y, const QString& s, const QColor& ink) {
        p.setPen(ink);
        p.drawText(QPoint(x, y + fm.ascent()), s);
    };
    text(185, 0, QStringLiteral("Цифровые каналы"), Qt::black);
    for (int i = 0; i < Lines(); ++i) {
        const int x = 35 * i;
        text(i + 1 <= 9 ? 16 + x : 12 + x, 15, QString::number(i + 1), Qt::black);
        const bool on = m_shown[std::size_t(i)] != 0;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(on ? kOn : kOff);
        p.drawRect(QRect(QPoint(10 + x, 33), QPoint(29 + x, 52)));
        if (on)
            text(9 + x, 58, QStringLiteral("ON"), kOn);
        else
            text(7 + x, 58, QStringLiteral("OFF"), kOff);
    }
}

ORV_COMPONENT_CLASS(CDqDigitalPortCtrl)
