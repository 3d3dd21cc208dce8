#pragma once
// Which peers the value transport calls directly (see transport.cpp).

#include "framework/orvbasicole.h"

namespace orv::transport {

// The peer as a component of this framework whose value, array and pull
// members are the framework's own, so that a send may call them directly;
// null for anything else (which is always called through its dispatch table).
COrvBasicOle* TypedPeer(orv::com::Dispatch* peer);

}  // namespace orv::transport
