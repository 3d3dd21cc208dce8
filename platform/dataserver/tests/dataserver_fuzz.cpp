// libFuzzer entry: the stand configuration on arbitrary bytes.
#include "stand_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    standfuzz::checkText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
