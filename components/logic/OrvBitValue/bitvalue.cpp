// The bit splitter ("Двоичное число"): an arriving number, truncated to a
// 32-bit integer, goes out bit by bit, one logical output per bit. The bit
// count is a property: changing it rebuilds the pins.
#include <algorithm>

#include "components/logic/common/bits.h"
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvBitValueCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            const auto n = static_cast<std::uint32_t>(AsInt(value, valueType, text));
            for (std::int32_t i = 0; i < count_; ++i) SendInt(i + 2, bits::Bit(n, i));
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x30000) {
            px->Exchange("Колличество бит", count_, std::int32_t(1));
            if (px->IsLoading()) {
                count_ = std::clamp(count_, std::int32_t(1), bits::kMaxBits);
                if (!m_pins.empty()) RebuildPins();
            }
        }
        m_basePersist = false;
        SetModifiedFlag();
    }

    std::int32_t GetBitQuantity() { return count_; }
    void SetBitQuantity(std::int32_t n) {
        count_ = std::clamp(n, std::int32_t(1), bits::kMaxBits);
        if (handle()) RebuildPins();
        SetModifiedFlag();
    }

private:
    static constexpr const char* kInputName = "Число";
    static constexpr const char* kInputComment = "Число, двоичное представление которого надо найти";

    void AddBitPin(std::int32_t k, float y) {
        AddContactPin(k + 1, "Бит " + std::to_string(k), std::to_string(k) + " бит числа", 1.0f, y, PIN_OUTPUT,
                      OUT_BOOL, VALUE_INT, true, true);
    }

    // Declares the pins for the current count, sizes the block to them and
    // tells the host, blanking the pins that disappeared.
    void RebuildPins() {
        const std::int32_t n = count_;
        const auto old = static_cast<std::int32_t>(m_pins.size());
        m_pins.clear();
        AddContactPin(1, kInputName, kInputComment, 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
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

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Двоичное число", true, true, false, false, 180, 50) == -1) return -1;
        AddContactPin(1, kInputName, kInputComment, 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
        AddBitPin(1, 0.5f);
        // A count loaded before the window existed gets its pins now.
        if (count_ != 1) RebuildPins();
        return 0;
    }

    std::int32_t count_ = 1;  // N
};

ORV_BEGIN_MESSAGE_MAP(COrvBitValueCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvBitValueCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvBitValueCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "BitQuantity", GetBitQuantity, SetBitQuantity)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvBitValueCtrl)
