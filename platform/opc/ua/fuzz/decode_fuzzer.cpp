// libFuzzer's entry: whatever a server may send, through the decoder.
#include <cstddef>
#include <cstdint>

#include "platform/opc/ua/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orv::opc::ua::DecodeServerBytes({data, size});
    return 0;
}
