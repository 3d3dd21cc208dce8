// The check of electric circuit parameters: the program "CableTest" measures
// the circuits a net file lists on a device (resistance or insulation) and
// the component passes the results on: the circuits' end names as string
// arrays, the measured values, verdicts and bounds as float arrays, and the
// state of the checks. Its settings are kept in the project.
#include <algorithm>
#include <cstring>
#include <vector>

#include "components/meters/common/frontend.h"
#include "framework/sharedbuffers.h"

using namespace orv::proto;

namespace {

// The switch on the left; the outputs on the right in eighths of the height,
// the circuits' ends above the measured values.
constexpr orv::kit::In<float> kSwitch{{.id = 1, .name = "Вкл\\Выкл",
                                       .comment = "Включение проверки параметров электрических цепей",
                                       .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
// Shared by two outputs, kResults and kVerdicts, which also have the same name; only the id and
// the height on the block tell them apart.
constexpr const char* kResult = "Массив измеренных параметров";
constexpr orv::kit::Out<orv::kit::Floats> kResults{
    {.id = 2, .name = "{ Рез-т }", .comment = kResult, .y = 3 / 8.0f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Strings> kEndsA{
    {.id = 3, .name = "{ Цепь A }", .comment = "Массив цепей A", .y = 1 / 8.0f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Strings> kEndsB{
    {.id = 4, .name = "{ Цепь B }", .comment = "Массив цепей B", .y = 2 / 8.0f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kVerdicts{
    {.id = 5, .name = "{ Рез-т }", .comment = kResult, .y = 4 / 8.0f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kBound1{{.id = 6, .name = "{ Порог 1 }", .comment = "Массив пороговых значений 1",
                                                   .y = 5 / 8.0f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kBound2{{.id = 7, .name = "{ Порог 2 }", .comment = "Массив пороговых значений 2",
                                                   .y = 6 / 8.0f, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<float> kState{{.id = 8, .name = "{ Сост. }", .comment = "Индикатор состояния проверок",
                                       .y = 7 / 8.0f, .multiLink = true, .hostMark = true}};
// Listed by id, which is not the order from top to bottom: id 2 sits at 3/8 of the height, below
// ids 3 and 4.
constexpr const orv::kit::PinHandle* kPins[] = {&kSwitch, &kResults, &kEndsA,  &kEndsB,
                                                &kVerdicts, &kBound1, &kBound2, &kState};

// The settings are kept from this version of the properties on.
constexpr std::uint32_t kSettingsSince = 0x10001;

constexpr orv::kit::Shape kShape{.displayName = "Контроль параметров электрических цепей",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 132, .version = kSettingsSince, .layout = kPins};

constexpr const char* kCheckTexts[] = {"Сопротивление", "Изоляция"};
constexpr orv::meters::Choices kCheck{kCheckTexts, 1};

constexpr std::int32_t kWords = 8000;  // the result buffer: 32,000 bytes
// A full buffer holds exactly this many strings: 8000 words at 8 words each.
constexpr std::size_t kMaxStrings = 1000;
// 16 units of 2 bytes are 32 bytes, the same as 8 floats; the 8 in Strings() follows from this and
// must change with it.
constexpr int kUnitsPerString = 16;

// The float arrays by result kind 0, 3, 4, 5; the string arrays by kind 1, 2.
constexpr const orv::kit::Out<orv::kit::Floats>* kFloatPins[] = {&kResults, &kVerdicts, &kBound1, &kBound2};
constexpr const orv::kit::Out<orv::kit::Strings>* kStringPins[] = {&kEndsA, &kEndsB};

// Strings of 16 UTF-16 units each (cut at the first zero unit).
std::vector<std::string> Strings(const float* words, std::int32_t count) {
    std::vector<std::string> out;
    // An incomplete string at the end is dropped: 20 words give 2 strings. The count must not be
    // negative, since the cast would turn it into a huge number; OnUnitResult clamps it first.
    const std::size_t strings = std::min<std::size_t>(static_cast<std::size_t>(count) / 8, kMaxStrings);
    for (std::size_t s = 0; s < strings; ++s) {
        std::u16string units(kUnitsPerString, u'\0');
        // The float words are only a carrier for raw text here, so the bytes are copied, not
        // converted.
        std::memcpy(units.data(), words + s * 8, kUnitsPerString * sizeof(char16_t));
        // Without a zero unit find() returns npos, and the minimum then keeps all 16 units.
        units.resize(std::min(units.find(u'\0'), units.size()));
        std::string text;
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t cp = units[i];
            // A high surrogate followed by a low one makes one code point, and ++i consumes the
            // second unit: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate
            // without its partner, such as a pair cut by the 16-unit limit, becomes U+FFFD.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
            else if (cp >= 0xD800 && cp < 0xE000)
                cp = 0xFFFD;
            // The code point is written as UTF-8 in one to four bytes: 0x416 takes the two-byte
            // branch and gives D0 96, 0x1F600 the last one and gives F0 9F 98 80.
            if (cp < 0x80) {
                text += static_cast<char>(cp);
            } else if (cp < 0x800) {
                text += static_cast<char>(0xC0 | (cp >> 6));
                text += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                text += static_cast<char>(0xE0 | (cp >> 12));
                text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                text += static_cast<char>(0xF0 | (cp >> 18));
                text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        // An empty string is added too, so that later names keep their positions in the array.
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace

// Settings go out to the unit as parameters numbered from 0, and results come back through
// OnUnitResult, which sorts them by kind onto the output pins. Arrays are sent from the shared
// buffers held here, while m_words only receives the raw result.
class CORVCableTestCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    CORVCableTestCtrl() : CUnitFrontEnd(kShape, "CableTest", 20) {}

    int OnCreateBlock() override {
        CUnitFrontEnd::OnCreateBlock();
        for (auto& f : m_floats) f.Acquire(*this);
        for (auto& s : m_strings) s.Acquire(*this);
        // OnUnitResult passes this buffer on with a capacity of kWords, so it must have its full
        // size before the first result arrives.
        m_words.assign(kWords, 0.0f);
        return 0;
    }

    std::string GetCheckType() { return kCheck.Text(m_check); }
    void SetCheckType(const std::string& text) {
        m_check = kCheck.Index(text);
        Changed(1, m_check);
    }
    void DeviceSet() { Changed(0, m_device); }
    void NetFileSet() {
        // With no unit running the name just stays in the member, from which SendFields takes it.
        if (Running()) Unit().SetParameterText(2, m_netFile, 0);
    }
    void ProfileSet() {
        if (Running()) Unit().SetParameterText(3, m_profile, 0);
    }
    void KoeffSet() { Changed(4, m_koeff); }

    // Any non-zero value starts the checks, zero stops them.
    void OnSwitch(float v) {
        // The switch travels in the parameter index, 255 or 127, apart from the settings' indexes
        // 0 to 4; the value is always 0.
        if (Unit().ControlWindowExists()) Param(v != 0 ? 255 : 127, 0);
    }

    std::int32_t m_device = 0, m_check = 0;
    std::string m_netFile, m_profile;
    float m_koeff = 1.0f;

protected:
    void SendFields() override {
        Param(0, m_device);
        Param(1, m_check);
        Unit().SetParameterText(2, m_netFile, 0);
        Unit().SetParameterText(3, m_profile, 0);
    }

    // One result: its words (at most the buffer's 8000), its kind as the index.
    void OnUnitResult() override {
        // The kind starts at -1, so a call that fills in nothing ends at the check below.
        std::int32_t count = 0, kind = -1;
        Unit().GetResult(&count, m_words.data(), &kind, kWords);
        if (kind < 0) return;
        // The reported count is not relied on for the copy: 9000 becomes 8000, and a negative
        // count becomes 0.
        const std::int32_t n = std::clamp<std::int32_t>(count, 0, kWords);
        switch (kind) {
        case 0: case 3: case 4: case 5: {
            // Kinds 0, 3, 4, 5 map to places 0, 1, 2, 3, in the buffers and the pins alike.
            SharedFloats& to = m_floats[kind == 0 ? 0 : static_cast<std::size_t>(kind - 2)];
            std::copy_n(m_words.data(), n, to.Data());
            Send(*kFloatPins[kind == 0 ? 0 : kind - 2], orv::kit::Floats(to.Data(), static_cast<std::size_t>(n)));
            break;
        }
        case 1: case 2: {
            std::vector<std::string> names = Strings(m_words.data(), n);
            // Taken before the move below, which leaves names without a dependable size. It counts
            // strings and hides the outer count of words.
            const auto count = static_cast<std::int32_t>(names.size());
            std::string* to = m_strings[static_cast<std::size_t>(kind - 1)].Assign(std::move(names));
            Send(*kStringPins[kind - 1], orv::kit::Strings(to, static_cast<std::size_t>(count)));
            break;
        }
        case 6:
            // The state is a single number, so an empty result sends nothing and the pin gets no
            // stale word from the buffer.
            if (n > 0) Send(kState, m_words[0]);
            break;
        default: break;
        }
    }

private:
    // The project is marked as modified whether or not the unit is running; only the sending
    // depends on it.
    void Changed(int index, double value) {
        if (Running()) Param(index, value);
        SetModifiedFlag();
    }

    // Same order as kFloatPins, and m_strings as kStringPins: one index picks both buffer and pin.
    SharedFloats m_floats[4];
    SharedStrings m_strings[2];
    std::vector<float> m_words;
};

// Property numbers are one above the unit's parameter indexes: DeviceNumber is property 1 and
// parameter 0, Koeff property 5 and parameter 4.
ORV_BEGIN_MEMBERS(CORVCableTestCtrl, CUnitFrontEnd)
ORV_ON(kSwitch, OnSwitch)
ORV_PROP_NOTIFY(1, "DeviceNumber", m_device, "Номер устройства", DeviceSet, .since = kSettingsSince)
ORV_PROP_EX(2, "CheckType", GetCheckType, SetCheckType, m_check, "Тип проверки", .since = kSettingsSince)
ORV_PROP_NOTIFY(3, "NetFileName", m_netFile, "Файл списка цепей", NetFileSet, .since = kSettingsSince)
ORV_PROP_NOTIFY(4, "Profile", m_profile, "Профиль", ProfileSet, .since = kSettingsSince)
ORV_PROP_NOTIFY(5, "Koeff", m_koeff, "Коэффициент", KoeffSet, .since = kSettingsSince)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVCableTestCtrl)
