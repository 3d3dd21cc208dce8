#pragma once
// The relay block that "RelayCommutation" switches: sixteen relays per
// device number, kept for the process (the stand's relay modules).

#include <array>

namespace orv::unit {

inline constexpr int kRelaysPerBlock = 16;

// The relays of the block with that device number, relay 1 first.
std::array<bool, kRelaysPerBlock> RelayStates(int device);
// Every block's relays off.
void ResetRelayStates();

}  // namespace orv::unit
