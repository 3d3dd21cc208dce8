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

constexpr orv::kit::PinSpec Out(int id, std::string_view name, std::string_view comment, int row, PinType type,
                                ValueType value) {
    return {.id = id, .name = name, .comment = comment, .x = 1, .y = row / 8.0f, .direction = PIN_OUTPUT,
            .type = type, .value = value, .multiLink = true, .hostMark = true};
}

constexpr const char* kResult = "Массив измеренных параметров";
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вкл\\Выкл", .comment = "Включение проверки параметров электрических цепей", .x = 0,
     .y = 0.5f, .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    Out(2, "{ Рез-т }", kResult, 3, OUT_PARRAY, VALUE_FLOAT_ARRAY),
    Out(3, "{ Цепь A }", "Массив цепей A", 1, OUT_PARRAY_STRING, VALUE_TEXT_ARRAY),
    Out(4, "{ Цепь B }", "Массив цепей B", 2, OUT_PARRAY_STRING, VALUE_TEXT_ARRAY),
    Out(5, "{ Рез-т }", kResult, 4, OUT_PARRAY, VALUE_FLOAT_ARRAY),
    Out(6, "{ Порог 1 }", "Массив пороговых значений 1", 5, OUT_PARRAY, VALUE_FLOAT_ARRAY),
    Out(7, "{ Порог 2 }", "Массив пороговых значений 2", 6, OUT_PARRAY, VALUE_FLOAT_ARRAY),
    Out(8, "{ Сост. }", "Индикатор состояния проверок", 7, OUT_SIGNAL, VALUE_FLOAT),
};

// The settings are kept from this version of the properties on.
constexpr std::uint32_t kSettingsSince = 0x10001;

constexpr orv::kit::Shape kShape{.displayName = "Контроль параметров электрических цепей",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 132, .version = kSettingsSince, .pins = kPins};

constexpr const char* kCheckTexts[] = {"Сопротивление", "Изоляция"};
constexpr orv::meters::Choices kCheck{kCheckTexts, 1};

constexpr std::int32_t kWords = 8000;  // the result buffer: 32,000 bytes
constexpr std::size_t kMaxStrings = 1000;
constexpr int kUnitsPerString = 16;

// The float arrays by result kind 0, 3, 4, 5; the string arrays by kind 1, 2.
constexpr int kFloatPins[] = {2, 5, 6, 7};
constexpr int kStringPins[] = {3, 4};

// Strings of 16 UTF-16 units each (cut at the first zero unit).
std::vector<std::string> Strings(const float* words, std::int32_t count) {
    std::vector<std::string> out;
    const std::size_t strings = std::min<std::size_t>(static_cast<std::size_t>(count) / 8, kMaxStrings);
    for (std::size_t s = 0; s < strings; ++s) {
        std::u16string units(kUnitsPerString, u'\0');
        std::memcpy(units.data(), words + s * 8, kUnitsPerString * sizeof(char16_t));
        units.resize(std::min(units.find(u'\0'), units.size()));
        std::string text;
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t cp = units[i];
            if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
            else if (cp >= 0xD800 && cp < 0xE000)
                cp = 0xFFFD;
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
        out.push_back(std::move(text));
    }
    return out;
}

}  // namespace

class CORVCableTestCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    CORVCableTestCtrl() : CUnitFrontEnd(kShape, "CableTest", 20) {}

    int OnCreateBlock() override {
        CUnitFrontEnd::OnCreateBlock();
        for (auto& f : m_floats) f.Acquire(*this);
        for (auto& s : m_strings) s.Acquire(*this);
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
        if (Running()) Unit().SetParameterText(2, m_netFile, 0);
    }
    void ProfileSet() {
        if (Running()) Unit().SetParameterText(3, m_profile, 0);
    }
    void KoeffSet() { Changed(4, m_koeff); }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && Unit().ControlWindowExists()) Param(AsFloat(value, valueType, text) != 0 ? 255 : 127, 0);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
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
        std::int32_t count = 0, kind = -1;
        Unit().GetResult(&count, m_words.data(), &kind, kWords);
        if (kind < 0) return;
        const std::int32_t n = std::clamp<std::int32_t>(count, 0, kWords);
        switch (kind) {
        case 0: case 3: case 4: case 5: {
            SharedFloats& to = m_floats[kind == 0 ? 0 : static_cast<std::size_t>(kind - 2)];
            std::copy_n(m_words.data(), n, to.Data());
            SendArrayToLinks(kFloatPins[kind == 0 ? 0 : kind - 2], sHelpString, to.Data(), n, VALUE_FLOAT_ARRAY);
            break;
        }
        case 1: case 2: {
            std::vector<std::string> names = Strings(m_words.data(), n);
            const auto count = static_cast<std::int32_t>(names.size());
            std::string* to = m_strings[static_cast<std::size_t>(kind - 1)].Assign(std::move(names));
            SendArrayToLinks(kStringPins[kind - 1], sHelpString, to, count, VALUE_TEXT_ARRAY);
            break;
        }
        case 6:
            if (n > 0) SendFloat(8, m_words[0]);
            break;
        default: break;
        }
    }

private:
    void Changed(int index, double value) {
        if (Running()) Param(index, value);
        SetModifiedFlag();
    }

    SharedFloats m_floats[4];
    SharedStrings m_strings[2];
    std::vector<float> m_words;
};

ORV_BEGIN_MEMBERS(CORVCableTestCtrl, CUnitFrontEnd)
ORV_PROPERTY_NOTIFY(1, "DeviceNumber", m_device, "Номер устройства", 0, DeviceSet, .since = kSettingsSince)
ORV_PROPERTY_EX(2, "CheckType", GetCheckType, SetCheckType, m_check, "Тип проверки", 0, .since = kSettingsSince)
ORV_PROPERTY_NOTIFY(3, "NetFileName", m_netFile, "Файл списка цепей", "", NetFileSet, .since = kSettingsSince)
ORV_PROPERTY_NOTIFY(4, "Profile", m_profile, "Профиль", "", ProfileSet, .since = kSettingsSince)
ORV_PROPERTY_NOTIFY(5, "Koeff", m_koeff, "Коэффициент", 1.0f, KoeffSet, .since = kSettingsSince)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVCableTestCtrl)
