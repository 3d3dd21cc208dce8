/*
 * Turns input values and property changes into parameters of each link's program: a handler works
 * on the member first, and SendParams then has SendFields read the members back, so the whole set
 * goes out, not just the changed value.
 */
#include "components/network/common/datalinks.h"

#include <cmath>

namespace {
constexpr std::int32_t kLinkQueue = 10;
constexpr std::int16_t kLinkRunMode = 1;
}  // namespace

ORV_BEGIN_MEMBERS(CTwoWayLink, CUnitFrontEnd)
ORV_PROP_NOTIFY(1, "COMPort", m_port, "Номер порта", OnPortChanged, .since = 0x10000)
ORV_KEPT(m_state, "Состояние", .since = 0x10000)
ORV_END_MEMBERS()

CTwoWayLink::CTwoWayLink(const orv::kit::Shape& shape, const char* program, std::size_t resultFloats)
    : CUnitFrontEnd(shape,
                    {.name = program, .queue = kLinkQueue, .runMode = kLinkRunMode, .resultFloats = resultFloats}) {}

void CTwoWayLink::SendFields() {
    Param(0, m_port);
    Param(1, m_state);
}

void CTwoWayLink::OnState(std::int32_t v) {
    m_state = v;
    SendParams();
}

ORV_BEGIN_MEMBERS(CLineLink, CUnitFrontEnd)
ORV_PROP_NOTIFY(1, "Position", m_line, "Номер передаваемой строки из файла", OnLineChanged, .since = 0x10000)
ORV_END_MEMBERS()

CLineLink::CLineLink(const orv::kit::Shape& shape, const char* program)
    : CUnitFrontEnd(shape, {.name = program, .queue = kLinkQueue, .runMode = kLinkRunMode, .resultFloats = 0}) {}

void CLineLink::OnLine(float v) {
    if (!std::isfinite(v)) return;
    m_line = TruncToInt(v);
    SendParams();
}
