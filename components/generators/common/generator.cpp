/*
 * Keeps a generator's stored fields in step with the program it runs, or with a master window when
 * it is a slave. Puts and input handlers store a value first and then call FieldChanged, which
 * picks between forwarding and sending. Run start gives a new program the whole set and starts a
 * timer that looks for the output's channel until it can be announced. The slave flag, set by the
 * handshake, cuts across all this: a slave starts no program and opens no number menu. Fields are
 * addressed by their position in the kind table, which is shared by the value arrays, the send
 * order and the accessors.
 */
#include "components/generators/common/generator.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <cmath>

#include "framework/menuplace.h"
#include "framework/orvpath.h"
#include "platform/text/cp1251.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::gen::FieldType;
using orv::gen::Sends;

namespace {

constexpr std::uintptr_t kAnnounceTimer = 1;
constexpr unsigned kAnnounceMs = 500;
constexpr orv::win::UINT kCommand = 0x0111;  // WM_COMMAND
constexpr int kFirstItem = 1001;
// Ids 1001 to 1060 stand for generator numbers 0 to 59; OnCommand ignores an id outside that
// range.
constexpr int kLastItem = 1060;
constexpr int kHandshakeCode = 100;
constexpr int kVariantCode = 101;
constexpr int kChannelValueType = 5;

// Numbers count from 0 and labels from 1, so number 2 reads "Генератор 3". Announce looks the
// channel up by this same text, so a change of wording here would break the lookup as well as the
// menu.
std::string GeneratorLabel(std::int32_t number) { return "Генератор " + std::to_string(number + 1); }

// The link ends on that input of its peer.
bool IsPeerPin(const linkInfoS& link, const orv::kit::PinHandle* peerPin) {
    return peerPin && peerPin->id() == link.peerPinId;
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CWaveGenerator, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &CWaveGenerator::OnEditSettings)
ORV_ON_MESSAGE(kCommand, &CWaveGenerator::OnCommand)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CWaveGenerator::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_SERVICE_MODE, &CWaveGenerator::OnServiceMode)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CWaveGenerator, COrvBasicOle)
ORV_END_MEMBERS()

CWaveGenerator::CWaveGenerator(const orv::kit::Shape& shape, const orv::gen::KindSpec& kind)
    : COrvBasicOle(shape), m_kind(kind), m_unit([this] { SendSet(); }) {
    // Both arrays are indexed by field position, and a field uses only the one that fits its type.
    // The text field keeps its empty string. The kind is held by reference and must outlive the
    // generator.
    for (std::size_t f = 0; f < kind.fields.size() && f < orv::gen::kMaxFields; ++f) {
        const auto& field = kind.fields[f];
        if (field.type == FieldType::Float)
            m_float[f] = static_cast<float>(field.def);
        else if (field.type != FieldType::Text)
            m_int[f] = static_cast<std::int32_t>(field.def);
    }
}

CWaveGenerator::~CWaveGenerator() = default;

int CWaveGenerator::OnCreateBlock() {
    // The program's name must be in place before run start calls StartProgram.
    m_unit.m_programName = "DAC_OCX";
    m_unit.m_pParent = this;
    Setqueue(5);
    return 0;
}

void CWaveGenerator::OnClose(std::uint32_t saveOption) {
    m_menu.reset();
    COrvBasicOle::OnClose(saveOption);
}

// ---- fields --------------------------------------------------------------------------------

int CWaveGenerator::ActivateField() const {
    // The switch is found by its stored name, so renaming that property in a kind table would make
    // this fall back to field 0.
    for (std::size_t f = 0; f < m_kind.fields.size(); ++f)
        if (m_kind.fields[f].type == FieldType::Flag && m_kind.fields[f].persisted == "Включен ли сигнал")
            return static_cast<int>(f);
    return 0;
}

// The code asked for must not be negative: a field without a second code holds -1 there and would
// match.
int CWaveGenerator::FieldOfCode(int code) const {
    for (std::size_t f = 0; f < m_kind.fields.size(); ++f)
        if (m_kind.fields[f].code == code || m_kind.fields[f].code2 == code) return static_cast<int>(f);
    return -1;
}

double CWaveGenerator::ForwardValue(int f) const {
    switch (m_kind.fields[static_cast<std::size_t>(f)].type) {
        case FieldType::Float: return m_float[f];
        // A path has no number; Forward passes it beside this value as text.
        case FieldType::Text: return 0.0;
        default: return m_int[f];
    }
}

void CWaveGenerator::SendField(int f) {
    const auto& field = m_kind.fields[static_cast<std::size_t>(f)];
    // The second index counts only in the second variant and only where the field has one;
    // otherwise the first is used. A field whose index is negative is not sent at all.
    const int index = SecondVariant() && field.index2 >= 0 ? field.index2 : field.index;
    if (index < 0) return;
    if (field.type == FieldType::Text) {
        // The program gets the absolute path in the system's 8-bit code page,
        // once for each new path.
        if (!m_unit.ControlWindowExists()) return;
        std::string path = MakeAbsolutePath(m_text);
        // The flag is needed beside the text, because an empty m_textSent alone could not tell
        // "nothing sent yet" from "an empty path sent".
        if (m_textHeld && path == m_textSent) return;
        m_unit.SetParameterBuffer(index, orv::ansi::ToAnsi(path).c_str());
        m_textSent = std::move(path);
        m_textHeld = true;
        return;
    }
    Send(index, ForwardValue(f));
}

void CWaveGenerator::SendFields() {
    for (int f : m_kind.sendOrder) SendField(f);
}

void CWaveGenerator::SendSet() {
    // The fields go out only with the signal on. For number 2 that gives 126 with 2, the type
    // code, the fields, 256 and 255; with the signal off it is 126 with 2, 128 and 127. Values
    // changed while off therefore reach the program with the next set sent while on.
    SendOutputSet([this] {
        Send(0, TypeCode());
        SendFields();
    });
}

void CWaveGenerator::Forward(std::int32_t window, int f, bool second) {
    const auto& field = m_kind.fields[static_cast<std::size_t>(f)];
    const int code = second && field.code2 >= 0 ? field.code2 : field.code;
    if (code < 0) return;
    const std::string text = field.type == FieldType::Text ? MakeAbsolutePath(m_text) : std::string();
    fire(EV_ChangeGenParam, window, std::int32_t(code), static_cast<float>(ForwardValue(f)), text);
}

void CWaveGenerator::FieldChanged(int f, Sends sends) {
    // In a slave the sends argument is not looked at: even a field marked None is forwarded,
    // provided it has a code.
    if (m_slave) {
        Forward(m_master, f, SecondVariant());
        return;
    }
    switch (sends) {
        case Sends::Set: m_unit.SendParams(); break;
        case Sends::Alone: SendField(f); break;
        // Reads the flag back from the field, so the caller must store the new value before
        // calling.
        case Sends::OnOff: Send(Activated() ? UNIT_PARAM_START : UNIT_PARAM_STOP, 0); break;
        case Sends::None: break;
    }
}

void CWaveGenerator::PutFloat(int f, float v) {
    if (v != m_float[f] || std::isnan(v) != std::isnan(m_float[f])) {
        m_float[f] = v;
        FieldChanged(f, m_kind.fields[static_cast<std::size_t>(f)].putSends);
    }
    SetModifiedFlag();
}

void CWaveGenerator::PutInt(int f, std::int32_t v) {
    // Putting the value already held sends nothing but still marks the object modified. The input
    // handlers differ on both points: they send on an equal value too and leave the mark alone.
    if (v != m_int[f]) {
        m_int[f] = v;
        FieldChanged(f, m_kind.fields[static_cast<std::size_t>(f)].putSends);
    }
    SetModifiedFlag();
}

void CWaveGenerator::PutText(int f, const std::string& v) {
    if (v != m_text) {
        m_text = v;
        FieldChanged(f, m_kind.fields[static_cast<std::size_t>(f)].putSends);
    }
    SetModifiedFlag();
}

void CWaveGenerator::SetNumber(std::int32_t v) {
    if (m_kind.numberIgnoredInSlave && m_slave) return;
    if (v != m_number) {
        m_number = v;
        switch (m_kind.numberPut) {
            // Only the output's number is sent here, and the channel is not announced anew, unlike
            // in SetAndAnnounce.
            case orv::gen::NumberPut::Alone: Send(UNIT_PARAM_OUTPUT_CHANNEL, m_number); break;
            case orv::gen::NumberPut::Set: m_unit.SendParams(); break;
            case orv::gen::NumberPut::SetAndAnnounce:
                m_unit.SendParams();
                RestartAnnounce();
                break;
        }
    }
    SetModifiedFlag();
}

// ---- run, slave, signal ----------------------------------------------------------------------

CWaveGenerator::LRESULT CWaveGenerator::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    COrvBasicOle::OnRunModeChanged(wParam, lParam);
    if (m_slave) return 0;
    if (wParam) {
        // Must come before SendParams, or an unchanged path would be taken as already sent and the
        // new program would never receive it.
        m_textHeld = false;  // a program of its own for each run
        m_unit.StartProgram();
        // Without a control there is nobody to take the set, so the announce timer is not started
        // either.
        if (m_unit.ControlWindowExists()) {
            m_unit.SendParams();
            m_unit.SetRunMode(0);
            RestartAnnounce();
        }
    } else {
        m_unit.StopProgram();
    }
    return 0;
}

std::int32_t CWaveGenerator::OnChangeGenParam(std::int32_t code, float value, const std::string&) {
    if (code != kHandshakeCode) return 0;
    m_slave = TruncToInt(value);
    // Zero ends the slave state and forgets the master, so later changes go to this generator's
    // own program again.
    if (!m_slave) {
        m_master = 0;
        return 0;
    }
    // A copy: a forwarded value may come back as a change of the links.
    const auto links = m_links;
    for (const auto& link : links) {
        const bool first = IsPeerPin(link, m_kind.superInput);
        const bool second = IsPeerPin(link, m_kind.superInput2);
        // Only a link from the channel output to one of the two superposition inputs counts. Which
        // input it ends on decides the codes the fields go under.
        if (!m_kind.channel || !IsPin(link.ownPinId, *m_kind.channel) || !(first || second)) continue;
        const auto peer = static_cast<std::int32_t>(link.peerWindow);
        Handshake(peer, second);
        // With several such links each peer gets the handshake, but the last one stays the master
        // and alone receives later changes.
        m_master = peer;
    }
    return 0;
}

void CWaveGenerator::Handshake(std::int32_t peer, bool second) {
    for (int f : m_kind.handshake) Forward(peer, f, second);
}

bool CWaveGenerator::SignalAllowed() const { return m_run && !m_slave && m_unit.ControlWindowExists(); }

void CWaveGenerator::SignalSet() {
    // Stored before sending, because the set looks at this flag to choose between on and off. The
    // check by SignalAllowed is left to the caller.
    m_int[ActivateField()] = 1;
    m_unit.SendParams();
}

void CWaveGenerator::DeleteSignal() {
    if (!SignalAllowed()) return;
    m_int[ActivateField()] = 0;
    Send(UNIT_PARAM_STOP, 0);
}

// ---- the menu of generator numbers -------------------------------------------------------------

CWaveGenerator::LRESULT CWaveGenerator::OnEditSettings(WPARAM, LPARAM) {
    if (m_slave) return 0;
    m_marked = m_number;
    std::int32_t outputs = 0;
    fire(EV_getMaxQuanDac, &outputs);
    // With two outputs and number 3 the mark moves to item 1, "Генератор 2", while m_number stays
    // 3 until a choice is made.
    if (outputs < m_marked) {
        m_marked = outputs - 1;
        OnFewerOutputs(outputs);
    }
    if (!m_menu) m_menu = std::make_unique<QMenu>();
    m_menu->clear();
    // The actions capture the window handle by value rather than this object, and a choice comes
    // back as a posted message handled by OnCommand.
    const orv::win::HWND self = handle();
    for (std::int32_t i = 1; i <= outputs; ++i) {
        QAction* item = m_menu->addAction(QString::fromStdString(GeneratorLabel(i - 1)));
        item->setCheckable(i - 1 == m_marked);
        item->setChecked(i - 1 == m_marked);
        // The third item gets id 1003, which OnCommand turns back into number 2.
        const int id = kFirstItem + i - 1;
        QObject::connect(item, &QAction::triggered, m_menu.get(),
                         [self, id] { orv::win::PostMessage(self, kCommand, static_cast<WPARAM>(id), 0); });
    }
    std::int32_t vertical = 0, horizontal = 0;
    fire(EV_GetViewScrollPosition, &vertical, &horizontal);
    const QPoint at = DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical);
    // popup returns at once, before anything is chosen, which is why the menu is a member and not
    // a local. With no outputs nothing is shown.
    if (outputs > 0) m_menu->popup(at);
    return 0;
}

CWaveGenerator::LRESULT CWaveGenerator::OnCommand(WPARAM wParam, LPARAM) {
    const int id = orv::win::LOWORD(static_cast<std::intptr_t>(wParam));
    if (id < kFirstItem || id > kLastItem) return 0;
    m_number = id - kFirstItem;
    m_label = GeneratorLabel(m_number);
    return 0;
}

// ---- the channel announce ------------------------------------------------------------------------

void CWaveGenerator::RestartAnnounce() { orv::win::SetTimer(handle(), kAnnounceTimer, kAnnounceMs); }

void CWaveGenerator::Announce() {
    // Built afresh on each try, since the number may have changed since the timer was started.
    m_label = GeneratorLabel(m_number);
    int index = 0;
    bool found = false;
    const int id = FindChannelIdByName(m_label, index, &found);
    if (!found) return;  // looked for again in 500 ms
    // Stopped only once the channel is found; until then the timer keeps repeating.
    orv::win::KillTimer(handle(), kAnnounceTimer);
    m_channelId = id;
    if (m_kind.channel) SendAs(*m_kind.channel, 0, m_label + ";", m_channelId, kChannelValueType);
}

CWaveGenerator::LRESULT CWaveGenerator::OnTimerMessage(WPARAM id, LPARAM lParam) {
    if (id == kAnnounceTimer) Announce();
    // The base class sees every timer message, the announce timer's included.
    return COrvBasicOle::OnTimer(id, lParam);
}

CWaveGenerator::LRESULT CWaveGenerator::OnServiceMode(WPARAM wParam, LPARAM) {
    if (m_unit.ControlWindowExists()) m_unit.SetRunMode(static_cast<std::int16_t>(wParam));
    return 0;
}

// ---- stored properties ---------------------------------------------------------------------------

void CWaveGenerator::ExchangeOwn(CPropExchange* px) {
    const bool loading = px->IsLoading();
    const std::uint32_t version = px->GetVersion();
    // The version limits below apply to loading only; saving writes each field that has a stored
    // name.
    if (loading && version < m_kind.ownFrom) return;  // older data keeps what the constructor gave
    if (m_kind.numberStored && (!loading || version >= m_kind.numberFrom))
        px->Exchange("Номер генератора", m_number, std::int32_t(0));
    for (std::size_t i = 0; i < m_kind.fields.size(); ++i) {
        const auto& field = m_kind.fields[i];
        // For example, a field with since 0x10001 is skipped when data of version 0x10000 is
        // loaded and keeps its constructor default.
        if (field.persisted.empty() || (loading && version < field.since)) continue;
        switch (field.type) {
            case FieldType::Float: px->Exchange(field.persisted, m_float[i], static_cast<float>(field.def)); break;
            case FieldType::Text: px->Exchange(field.persisted, m_text, std::string()); break;
            // Whole numbers, flags and choices share the integer array, so a choice is stored as
            // its position and reordering a kind's choices would change the meaning of saved data.
            default: px->Exchange(field.persisted, m_int[i], static_cast<std::int32_t>(field.def)); break;
        }
    }
}
