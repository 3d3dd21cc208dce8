// libFuzzer entry: the project loader on arbitrary bytes, with the test
// component library registered so that well-formed inputs create components.
#include <QApplication>

#include <cstdlib>
#include <filesystem>

#include "loadtest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "host_loading_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!std::getenv("CORVANE_SETTINGS")) {
            const auto store = std::filesystem::temp_directory_path() / "corvane-loading-fuzz.reg";
            setenv("CORVANE_SETTINGS", store.c_str(), 1);
        }
        return new QApplication(argc, argv);
    }();
    (void)app;
    static const bool registered = loadtest::registerTestComponents();
    (void)registered;
    loadtest::Stage stage;
    stage.load(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
