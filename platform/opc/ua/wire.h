#pragma once
// Everything a server can send, decoded from raw bytes and thrown away: the
// entry of the fuzz target and of the tests that feed the decoder garbage.

#include <cstdint>
#include <span>

#include "platform/opc/ua/types.h"

namespace orv::opc::ua {

// The first byte chooses what the rest is: even, a reply's body (its
// encoding id and fields, of any reply the client knows); odd, a stream of
// chunks as they come from the socket, put together and their messages
// decoded. Good when all of it decoded, else the status of the first fault.
StatusCode DecodeServerBytes(std::span<const std::uint8_t> bytes);

}  // namespace orv::opc::ua
