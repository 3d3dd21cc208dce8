// The OPC input: the page's end of OPC items. It names them by three lists
// separated by ";" (tags, servers, hosts, matched by position) and talks to no
// server itself: while a project runs the host's OPC exchange gives it each
// item's value and quality, which it puts out on its two outputs, and a value
// or a quality that arrives on its inputs goes back to the host in the event
// InputDataChanged, which the host writes to the server.
//
// The host gives value and quality together (SetTagValueAndQuality), so each
// update leaves the outputs once, with its own quality; SetTagValue and
// SetTagQuality each put both out too, for scripts.
#include <cstdint>
#include <limits>
#include <string>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

constexpr std::uint8_t kGoodQuality = 0xC0;

// A value as it leaves on the value output.
struct PinValue {
    std::int32_t value = 0;
    std::int32_t valueType = VALUE_INT;
    std::string text;
};

// A float: its value type tells its quality (good, bad, or anything else: uncertain).
PinValue FloatForPin(float f, std::uint8_t quality) {
    const std::int32_t type = quality == kGoodQuality ? VALUE_FLOAT : quality == 0 ? VALUE_FLOAT_BAD : VALUE_FLOAT_UNCERTAIN;
    return {COrvBasicOle::FloatBits(f), type, {}};
}

// A double beyond the floats' range is an infinity of its sign (the
// conversion alone is undefined there).
float NarrowToFloat(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The value as the value output carries it. Integers of 32 bits and less
// (and booleans, true being -1) go as integers, floats of every width and
// 64-bit integers as floats, texts as texts, nothing as 0. A kind an item
// has no defined value of (an array, an object) goes as 0 marked bad.
PinValue ValueForPin(const Variant& v, std::uint8_t quality) {
    using namespace orv::com;
    switch (v.type()) {
    case VT_EMPTY: return {};
    case VT_UI1:
    case VT_I2:
    case VT_I4:
    case VT_UI4:
    case VT_BOOL: return {v.i4(), VALUE_INT, {}};
    case VT_R4: return FloatForPin(v.r4(), quality);
    case VT_R8: return FloatForPin(NarrowToFloat(v.r8()), quality);
    case VT_I8: return FloatForPin(static_cast<float>(v.i8()), quality);
    case VT_UI8: return FloatForPin(static_cast<float>(v.u8()), quality);
    case VT_BSTR: return {0, VALUE_TEXT, v.str()};
    default: return {0, VALUE_FLOAT_BAD, {}};
    }
}

}  // namespace

// What to write to the items: a value (integer, float or text) and a quality as a logic value.
constexpr orv::kit::In<orv::kit::Any> kWriteValue{
    {.id = 1, .name = "Тег", .comment = "Данные для записи в тег", .value = VALUE_FLOAT, .multiLink = true}};
constexpr orv::kit::In<float> kWriteQuality{{.id = 2, .name = "Качество", .comment = "Метка качества входных данных",
                                             .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
// What the items read: the value as it came, and 1 for a good quality.
constexpr orv::kit::Out<orv::kit::Any> kValue{
    {.id = 3, .name = "Выход", .comment = "Чтение тега", .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<std::int32_t> kGood{{.id = 4, .name = "Качество", .comment = "Метка качества выходных данных",
                                            .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kWriteValue, &kWriteQuality, &kValue, &kGood};
constexpr orv::kit::Shape kShape{.displayName = "Вход (OPC)", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30001, .layout = kPins};

class COrvOPCInputCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_EVENT_MAP()

public:
    COrvOPCInputCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- what the host (and a script) sets --------------------------------------------
    Variant GetTagValue() { return value_; }
    void SetTagValue(const Variant& v) {
        value_ = v.value();
        PutOut();
        SetModifiedFlag();
    }
    std::uint8_t GetTagQuality() { return quality_; }
    void SetTagQuality(std::uint8_t q) {
        quality_ = q;
        PutOut();
        SetModifiedFlag();
    }
    // The host's update of an item: both at once, put out once.
    void SetTagValueAndQuality(const Variant& v, std::uint8_t q) {
        value_ = v.value();
        quality_ = q;
        PutOut();
        SetModifiedFlag();
    }

    // ---- what arrives on the inputs goes to the host to be written --------------------
    void OnWriteValue(const orv::kit::Arrival& a) {
        if (a.array) return;  // an array names no value of an item
        if (a.valueType == VALUE_INT)
            value_ = Variant(std::int32_t(a.value));
        else if (isFloatValueType(a.valueType))  // a float marked bad or uncertain is still the float
            value_ = Variant(AsFloat(a.value, a.valueType));
        else if (isTextValueType(a.valueType))
            value_ = Variant(a.text());
        RequestWrite();
    }
    void OnWriteQuality(float v) {
        quality_ = v != 0.0f ? kGoodQuality : std::uint8_t(0);
        RequestWrite();
    }

private:
    void PutOut() {
        const PinValue out = ValueForPin(value_, quality_);
        SendAs(kValue, 0, out.text, out.value, out.valueType);
        SendAs(kGood, 0, std::string(), quality_ == kGoodQuality ? 1 : 0, VALUE_INT);
    }
    void RequestWrite() { fire(EV_InputDataChanged, value_, quality_, servers_, tags_, hosts_); }

    std::string tags_;
    std::string servers_;
    std::string hosts_;
    Variant value_;           // the component's own copy; empty until the host or an input gives one
    std::uint8_t quality_ = 64;
};

ORV_BEGIN_MEMBERS(COrvOPCInputCtrl, COrvBasicOle)
ORV_ON(kWriteValue, OnWriteValue)
ORV_ON(kWriteQuality, OnWriteQuality)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_PROP(9, "CurrTag", tags_, "Название тега", .since = 0x30001)
ORV_PROP(10, "CurrSrv", servers_, "Название сервера", .since = 0x30001)
ORV_PROP(12, "CurrHost", hosts_, "Имя хоста", .since = 0x30001)
ORV_DISP_PROPERTY_EX(13, "SetTagValue", GetTagValue, SetTagValue)
ORV_DISP_PROPERTY_EX(14, "SetTagQuality", GetTagQuality, SetTagQuality)
ORV_DISP_METHOD(15, "SetTagValueAndQuality", SetTagValueAndQuality)
ORV_END_MEMBERS()

ORV_BEGIN_EVENT_MAP(COrvOPCInputCtrl, COrvBasicOle)
ORV_EVENT(EV_InputDataChanged, "InputDataChanged", orv::com::VT_VARIANT, orv::com::VT_UI1, orv::com::VT_BSTR,
          orv::com::VT_BSTR, orv::com::VT_BSTR)
ORV_END_EVENT_MAP()

ORV_COMPONENT_CLASS(COrvOPCInputCtrl)
