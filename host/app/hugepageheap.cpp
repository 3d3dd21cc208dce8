#include "host/app/hugepageheap.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orv::app {

namespace {
constexpr std::string_view kWish = "glibc.malloc.hugetlb=1";
}

std::optional<std::string> HugePageTunables(const char* tunables, std::string_view transparentHugePages) {
    // Only "madvise" hands out huge pages on request; the current setting is
    // the one in brackets.
    if (transparentHugePages.find("[madvise]") == std::string_view::npos) return std::nullopt;
    const std::string current = tunables ? tunables : "";
    if (current.find("glibc.malloc.hugetlb") != std::string::npos) return std::nullopt;
    return current.empty() ? std::string(kWish) : current + ":" + std::string(kWish);
}

void StartWithHugePageHeap(char** argv) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers bring allocators of their own.
    (void)argv;
#else
    // Once only, whatever the C library makes of its tunables. The mark
    // carries the tunables as the program was given them ("-" for none).
    constexpr const char* kStartedAgain = "CORVANE_STARTED_WITH_HUGE_PAGES";
    auto restore = [](const std::optional<std::string>& tunables) {
        if (tunables) ::setenv("GLIBC_TUNABLES", tunables->c_str(), 1);
        else ::unsetenv("GLIBC_TUNABLES");
    };
    if (const char* mark = std::getenv(kStartedAgain)) {
        // The allocator has read its tunables: what this program starts gets
        // the environment the program was given.
        const std::string given(mark);
        restore(given.starts_with('=') ? std::optional<std::string>(given.substr(1)) : std::nullopt);
        ::unsetenv(kStartedAgain);
        return;
    }
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string setting{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    const auto tunables = HugePageTunables(before, setting);
    if (!tunables) return;
    // By the program file's own name, which the system shows the process by.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = '\0';
    if (::setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) return;
    ::setenv(kStartedAgain, kept ? ("=" + *kept).c_str() : "-", 1);
    ::execv(self, argv);
    // Not started again: go on with the ordinary heap.
    ::unsetenv(kStartedAgain);
    restore(kept);
#endif
}

}  // namespace orv::app
