// libFuzzer entry: the settings store on arbitrary bytes.
#include <unistd.h>

#include <filesystem>

#include "settings_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("corvane-settings-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "settings.reg";
    }();
    settingsfuzz::checkText(std::string_view(reinterpret_cast<const char*>(data), size), file);
    return 0;
}
