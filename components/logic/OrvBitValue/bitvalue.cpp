// The bit splitter ("Двоичное число"): an arriving number, truncated to a
// 32-bit integer, goes out bit by bit, one logical output per bit. The bit
// count is a property: changing it rebuilds the pins.
#include <algorithm>

#include "components/logic/common/bits.h"
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr const char* kInputName = "Число";
constexpr const char* kInputComment = "Число, двоичное представление которого надо найти";

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = kInputName, .comment = kInputComment, .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT},
    {.id = 2, .name = "Бит 1", .comment = "1 бит числа", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Двоичное число",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .managerPin = false};

class COrvBitValueCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvBitValueCtrl() : CLogicBlock(kShape) {}

    // A count loaded before the window existed gets its pins now.
    int OnCreateBlock() override {
        if (count_ != 1) RebuildPins();
        return 0;
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const auto n = static_cast<std::uint32_t>(AsInt(value, valueType, text));
            for (std::int32_t i = 0; i < count_; ++i) SendInt(i + 2, bits::Bit(n, i));
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void ExchangeOwn(CPropExchange* px) override {
        if (!px->IsLoading() || px->GetVersion() < 0x30000) return;
        count_ = std::clamp(count_, std::int32_t(1), bits::kMaxBits);
        if (!m_pins.empty()) RebuildPins();
    }

    std::int32_t GetBitQuantity() { return count_; }
    void SetBitQuantity(std::int32_t n) {
        count_ = std::clamp(n, std::int32_t(1), bits::kMaxBits);
        if (handle()) RebuildPins();
        SetModifiedFlag();
    }

private:
    void AddBitPin(std::int32_t k, float y) {
        const std::string name = "Бит " + std::to_string(k), comment = std::to_string(k) + " бит числа";
        AddPin({.id = k + 1, .name = name, .comment = comment, .x = 1, .y = y, .direction = PIN_OUTPUT,
                .type = OUT_BOOL, .value = VALUE_INT, .multiLink = true, .hostMark = true});
    }

    // Declares the pins for the current count, sizes the block to them and
    // tells the host, blanking the pins that disappeared.
    void RebuildPins() {
        const std::int32_t n = count_;
        const auto old = static_cast<std::int32_t>(m_pins.size());
        m_pins.clear();
        // A rebuilt input takes more than one link.
        AddPin({.id = 1, .name = kInputName, .comment = kInputComment, .x = 0, .y = 0.5f, .direction = PIN_INPUT,
                .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true});
        for (std::int32_t k = 1; k <= n; ++k) AddBitPin(k, static_cast<float>(k) / static_cast<float>(n + 1));

        const int height = n < 2 ? 50 : 15 * n + 20;
        m_standardWidth = 180;
        m_standardHeight = height;
        if (m_height != height || m_width != 180) SetComponentSize(180, height);

        for (std::int32_t id = old; id >= n + 2; --id)
            fire(EV_ContactPinInformation, uniqueIdent, id, std::string(), std::string(), 0.0f, 0.0f, std::int32_t(0),
                 std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false), orv::com::toVariantBool(false));
        OnRefreshPins(0, 0);
    }

    std::int32_t count_ = 1;  // N
};

ORV_BEGIN_MEMBERS(COrvBitValueCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "BitQuantity", GetBitQuantity, SetBitQuantity, count_, "Колличество бит", 1, .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvBitValueCtrl)
