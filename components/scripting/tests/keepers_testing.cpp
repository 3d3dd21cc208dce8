/*
 * Supplies the components and the bench that the property keeper tests share. Both peers are built
 * from one small shape without pins, and their member tables at the end tie each row's dispatch id
 * to a field or an accessor pair. A stand serves its bench through the host from construction on,
 * so property writes and pin values can flow as soon as a test has placed a peer and linked it.
 */
#include "keepers_testing.h"

#include <stdexcept>

#include "platform/com/class_registry.h"

namespace keepers {

namespace {

constexpr orv::kit::Shape kPeerShape{.displayName = "Держатель", .sides = {.bottom = true}, .width = 60, .height = 40,
                                     .version = 0x10000, .pins = {}};

}  // namespace

KeptPeer::KeptPeer() : COrvBasicOle(kPeerShape) {}

// The throw makes a read of this property fail, while its setter still stores what it is given.
std::int32_t KeptPeer::GetBroken() { throw std::runtime_error("no value"); }

TriplePeer::TriplePeer() : COrvBasicOle(kPeerShape) {}

// The static local runs the lambda once per process, so the class is registered on the first call
// and later calls answer the same id. Both peer types are placed under this one id.
orv::com::Guid Stand::PeerClassId() {
    static const orv::com::Guid id = [] {
        const auto clsid = *orv::com::Guid::parse("{7E1A0C11-2222-4A4A-9B9B-000000000096}");
        orv::com::ClassInfo info;
        info.clsid = clsid;
        info.progId = kPeerProgId;
        orv::com::ClassRegistry().registerClass(info);
        return clsid;
    }();
    return id;
}

Stand::Stand(const std::string& deliverable, bool operatorView) : bench(deliverable, operatorView) {
    host.serve(bench);
}

void Stand::send(int pin, std::int32_t value, int valueType, const std::string& text) {
    orv::com::Variant r;
    // The value travels as a 32-bit integer with its type beside it; a float is passed as its bit
    // pattern, as sendFloat does.
    bench.control()->callMethod(orv::proto::DISPID_RefreshData, &r, std::int32_t(bench.page().pageWindow()),
                                std::int32_t(pin), text, value, std::int32_t(valueType));
}

}  // namespace keepers

ORV_BEGIN_MEMBERS(keepers::KeptPeer, COrvBasicOle)
ORV_PROPERTY(1, "Level", level, "Уровень", 0.25f, .doc = "Уровень сигнала: низкий;высокий;")
ORV_PROPERTY(2, "Text", text, "Текст", "abc")
ORV_PROPERTY(3, "Enabled", enabled, "Включен", true)
ORV_PROPERTY(4, "Count", count, "Счёт", 7)
ORV_PROPERTY(5, "Ratio", ratio, "Отношение", 2.5)
ORV_PROPERTY(6, "LineColor", lineColor, "Цвет линии", 255)
ORV_PROPERTY(7, "Small", small, "Малое", 3)
ORV_DISP_PROPERTY_EX(8, "Anything", GetAnything, SetAnything)
ORV_DISP_PROPERTY_EX(9, "Broken", GetBroken, SetBroken)
ORV_DISP_PROPERTY_EX(300, "Hidden", GetHidden, SetHidden)
ORV_END_MEMBERS()

ORV_BEGIN_MEMBERS(keepers::TriplePeer, COrvBasicOle)
ORV_PROPERTY(1, "Level", level, "Уровень", 0.0f, .doc = "Уровень сигнала: низкий;высокий;")
ORV_PROPERTY(2, "Text", text, "Текст", "", .doc = "Подпись")
ORV_PROPERTY(3, "Enabled", enabled, "Включен", false)
ORV_END_MEMBERS()
