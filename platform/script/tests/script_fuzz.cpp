// libFuzzer target (built with clang only): arbitrary text through AddCode and Run.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/script/script_control.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::script;
    ScriptControl sc;
    sc.setTimeout(50);
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        sc.addCode(text);
    } catch (const ScriptError&) {
    }
    for (const char* name : {"Main", "F", "A"}) {
        try {
            sc.run(name, {Variant(1)});
        } catch (const ScriptError&) {
        }
    }
    return 0;
}
