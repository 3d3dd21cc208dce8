// The component group: the boundary block of a macro block. Scripts declare
// its contacts in pairs (an outer pin on the left or right, an inner pin in
// the top corner of the same side); a value on either pin of a pair leaves
// through the other. It also lists the windows of the group's components for
// the running project; those are not kept with the project, as window
// handles mean nothing in another session.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

constexpr int kSlots = 100;
constexpr orv::com::DispId kGetCompHWND = 7;

// The contacts' pins: each pin as the script declared its contact.
constexpr orv::kit::InGroup<orv::kit::Any> kContacts{{}, {}};
constexpr const orv::kit::PinHandle* kPins[] = {&kContacts};
constexpr orv::kit::Shape kShape{.displayName = "Группа компонентов",
                                 .sides = {},
                                 .width = 0,
                                 .height = 0,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .layout = kPins};

struct ContactsS {
    std::string name;
    std::string help;
    std::int32_t pinType = 0;
    std::int32_t valueType = 0;
    std::int32_t side = 0;
};

}  // namespace

class CORVGroupCtrlCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    CORVGroupCtrlCtrl() : COrvBasicOle(kShape) {}

    // ---- methods ----
    // A contact past the table's 100 slots is refused.
    void FillInput(const std::string& name, const std::string& help, std::int32_t pinType, std::int32_t valueType,
                   std::int32_t side) {
        if (m_contacts.size() >= kSlots) return;
        m_contacts.push_back({name, help, pinType, valueType, side});
        m_contactCount = static_cast<std::int32_t>(m_contacts.size());
    }
    void ClearInput() { m_contacts.clear(); }
    void InvalidateInput() {
        m_table = m_contacts;
        if (m_inputs > 0 || m_outputs > 0) {
            m_pinTable = m_contacts;
            RebuildPins();
        }
    }
    void InOutQuantity(std::int32_t ins, std::int32_t outs) {
        m_inputs = ins;
        m_outputs = outs;
    }
    void FillComponents(std::int32_t window) { m_components.push_back(window); }
    std::int32_t GetQuanComp() { return static_cast<std::int32_t>(m_components.size()); }
    std::int32_t GetCompHWND(std::int32_t pos) {
        return pos >= 0 && static_cast<std::size_t>(pos) < m_components.size() ? m_components[static_cast<std::size_t>(pos)]
                                                                               : 0;
    }
    void ClearComponents() { m_components.clear(); }
    void AboutBox() { orv::glue::showAboutBox(); }

    // A negative position is no position of the list.
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result = nullptr, unsigned* argError = nullptr) override {
        if (id == kGetCompHWND && args.size() == 1 && args[0].to<std::int32_t>().value_or(0) < 0) {
            if (argError) *argError = 0;
            return orv::com::E_INVALIDARG;
        }
        return COrvBasicOle::invoke(id, kind, args, result, argError);
    }

    void ExchangeOwn(CPropExchange* px) override {
        if (px->GetVersion() < 0x30000) return;
        px->Exchange("Количество контактов", m_contactCount, std::int32_t(0));
        px->Exchange("", m_inputs, std::int32_t(0));
        px->Exchange("", m_outputs, std::int32_t(0));
        m_table.resize(kSlots);
        for (ContactsS& c : m_table) {
            px->Exchange("", c.name, std::string());
            px->Exchange("", c.help, std::string());
            px->Exchange("", c.pinType, std::int32_t(0));
            px->Exchange("", c.valueType, std::int32_t(0));
            px->Exchange("", c.side, std::int32_t(0));
        }
        // The places of the component list stay in the set, always empty.
        std::int32_t none = 0;
        px->Exchange("", none, std::int32_t(0));
        for (int i = 0; i < kSlots; ++i) {
            none = 0;
            px->Exchange("", none, std::int32_t(0));
        }
        if (!px->IsLoading()) return;
        m_contactCount = std::clamp(m_contactCount, std::int32_t(0), std::int32_t(kSlots));
        m_contacts.assign(m_table.begin(), m_table.begin() + m_contactCount);
        m_pinTable = m_contacts;
        if (m_contactCount > 0 && handle()) RebuildPins();
    }

private:
    // A value on one pin of a pair leaves through the other, as it came.
    void OnContact(int index, const orv::kit::Arrival& a) {
        if (a.array) return;
        const contactPinInfoS* pin = Pin(kContacts, index);
        const bool inner = pin && (pin->y == 0.0f || pin->y == 1.0f);
        SendAs(kContacts, inner ? index - 1 : index + 1, a.text(), a.value, a.valueType);
    }

    int PinCount(const orv::kit::PinHandle&) const override { return static_cast<int>(m_pinTable.size()); }

    // A pair's outer pin stands on its side among the side's pairs, its inner
    // pin in the top corner of the same side (a contact of no known side
    // stands where the one before it stood).
    void DescribePin(const orv::kit::PinHandle&, int index, orv::kit::PinDeclaration& d) override {
        float x = 0, y = 0;
        int left = 0, right = 0, position = 0, total = 0;
        for (std::size_t k = 0; k <= static_cast<std::size_t>(index); ++k) {
            const ContactsS& c = m_pinTable[k];
            if (k % 2 == 0) {
                if (c.side == PIN_INPUT) {
                    x = 0;
                    position = ++left;
                    total = m_inputs;
                } else if (c.side == PIN_OUTPUT) {
                    x = 1;
                    position = ++right;
                    total = m_outputs;
                }
                y = static_cast<float>(position) / static_cast<float>(total + 1);
            } else {
                if (c.side == PIN_INPUT) x = 0;
                if (c.side == PIN_OUTPUT) x = 1;
                y = 0;
            }
        }
        const ContactsS& c = m_pinTable[static_cast<std::size_t>(index)];
        d.name = c.name;
        d.comment = c.help;
        d.x = x;
        d.y = y;
        d.direction = static_cast<PinDirection>(c.side);
        d.type = static_cast<PinType>(c.pinType);
        d.value = c.valueType;
        d.multiLink = true;
        d.hostMark = false;
    }

    // The block is as wide and tall as its contacts ask (a new block without any keeps its shape).
    void OnPinsBuilt() override {
        if (DeclaringAtCreation() && m_pinTable.empty()) return;
        const int most = std::max(m_inputs, m_outputs);
        const int height = most >= 2 ? 16 * most + 20 : 40;
        const bool ins = m_inputs > 0, outs = m_outputs > 0;
        SetOffsets(ins, outs, false, false);
        if (!ins && !outs)
            SetStandardSize(75, 40, 0, 0, true);
        else
            SetStandardSize(ins && outs ? 180 : 115, height, 0, 0, true);
    }

    std::vector<ContactsS> m_contacts;
    std::vector<ContactsS> m_table;     // the persisted copy
    std::vector<ContactsS> m_pinTable;  // the contacts the pins were last declared for
    std::vector<std::int32_t> m_components;
    std::int32_t m_contactCount = 0;
    std::int32_t m_inputs = 0;
    std::int32_t m_outputs = 0;
};

ORV_BEGIN_MEMBERS(CORVGroupCtrlCtrl, COrvBasicOle)
ORV_ON(kContacts, OnContact)
ORV_DISP_METHOD(1, "FillInput", FillInput)
ORV_DISP_METHOD(2, "ClearInput", ClearInput)
ORV_DISP_METHOD(3, "InvalidateInput", InvalidateInput)
ORV_DISP_METHOD(4, "InOutQuantity", InOutQuantity)
ORV_DISP_METHOD(5, "FillComponents", FillComponents)
ORV_DISP_METHOD(6, "GetQuanComp", GetQuanComp)
ORV_DISP_METHOD(kGetCompHWND, "GetCompHWND", GetCompHWND)
ORV_DISP_METHOD(8, "ClearComponents", ClearComponents)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVGroupCtrlCtrl)
