// corvane-regsvr: registers (or unregisters) every component library in a folder
// into the settings store, reporting each failure by file and code.
//
//   corvane-regsvr [-u|--unregister] [--list] DIR...
//
// Exit status: 0 when every library was handled, 1 when any failed, 2 on bad usage.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/class_registry.h"
#include "platform/registry/store.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

// Returns 2 so that a caller can end main with it; the help option discards that value through the
// comma operator and exits with 0.
int usage() {
    std::fprintf(stderr,
                 "usage: corvane-regsvr [-u|--unregister] [--list] DIR...\n"
                 "  registers every component library (lib*.so) in each DIR into the settings store\n"
                 "  -u, --unregister  remove the registrations instead\n"
                 "  --list            print each library handled with its ProgID and CLSID\n");
    return 2;
}

void reportFailure(const fs::path& file, com::HRESULT h, const std::string& what) {
    std::fprintf(stderr, "%s: %s: %s\n", file.c_str(), what.c_str(), com::hresultText(h).c_str());
}

}  // namespace

// Reads all arguments before touching a library, so an option counts for every folder even when it
// stands after them. A failure is reported and counted, and the run goes on with the next library
// or folder.
int main(int argc, char** argv) {
    bool unregister = false, list = false;
    std::vector<fs::path> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-u" || a == "--unregister") unregister = true;
        else if (a == "--list") list = true;
        else if (a == "-h" || a == "--help") return usage(), 0;
        else if (!a.empty() && a[0] == '-') return usage();
        else dirs.emplace_back(a);
    }
    if (dirs.empty()) return usage();

    // Libraries stay loaded until the program ends: unloading code that may
    // have left threads or handlers behind gains nothing here.
    std::vector<std::shared_ptr<com::ComponentLibrary>> loaded;
    // handled counts libraries alone, while failures also counts folders that do not exist. One
    // missing folder and three good libraries give "3 registered, 1 failed" and exit status 1.
    int failures = 0, handled = 0;
    for (const fs::path& dir : dirs) {
        std::error_code ec;
        // The error_code form returns false instead of throwing, so a missing path or a plain file
        // is reported here and the remaining folders still get their turn.
        if (!fs::is_directory(dir, ec)) {
            std::fprintf(stderr, "%s: no such folder\n", dir.c_str());
            ++failures;
            continue;
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            // Both ends of the name must match: "libA.so" is taken, "A.so" and "libA.so.1" are
            // not.
            if (e.is_regular_file(ec) && name.starts_with("lib") && name.ends_with(".so")) files.push_back(e.path());
        }
        // Directory order is unspecified; sorting makes the order of registration and of the
        // output repeatable.
        std::sort(files.begin(), files.end());
        if (files.empty() && list) std::printf("%s: no component libraries\n", dir.c_str());
        for (const fs::path& f : files) {
            // A relative DIR is made absolute, so that messages and the listing show the full
            // path.
            const fs::path file = fs::absolute(f, ec);
            std::shared_ptr<com::ComponentLibrary> lib;
            std::string why;
            if (com::HRESULT h = com::ComponentLibrary::open(file, lib, &why); com::failed(h)) {
                std::fprintf(stderr, "%s: %s (%s)\n", file.c_str(), why.c_str(), com::hresultText(h).c_str());
                ++failures;
                continue;
            }
            // Kept before the entry point is called, so a library whose registration fails stays
            // loaded too.
            loaded.push_back(lib);
            // A null pointer here means the library opened but lacks the entry point for the
            // chosen direction; that counts as a failure.
            auto entry = unregister ? lib->unregisterServer : lib->registerServer;
            if (!entry) {
                reportFailure(file, com::CO_E_ERRORINDLL,
                              unregister ? "no DllUnregisterServer" : "no DllRegisterServer");
                ++failures;
                continue;
            }
            com::HRESULT h = com::E_UNEXPECTED;
            // The entry point is the library's own code. An exception from it becomes
            // E_UNEXPECTED, so one library cannot end the run for those after it.
            try {
                h = entry();
            } catch (...) {
                h = com::E_UNEXPECTED;
            }
            // Stricter than com::failed: any code but S_OK is a failure here, even another success
            // code such as S_FALSE.
            if (h != com::S_OK) {
                reportFailure(file, h, unregister ? "unregistration failed" : "registration failed");
                ++failures;
                continue;
            }
            ++handled;
            if (!list) continue;
            std::string progId, name;
            int flag1 = 0, flag2 = 0;
            // getCompInfo is optional; without it the ProgID and name columns are printed empty
            // and the library still counts as handled.
            if (lib->getCompInfo) lib->getCompInfo(&progId, &name, &flag1, &flag2);
            std::string clsid;
            // The CLSID is looked up in the settings store by ProgID, so it shows what
            // registration really wrote. After an unregistration there is nothing to look up, and
            // the column stays empty.
            if (!progId.empty() && !unregister)
                if (auto g = com::ClassRegistry().clsidFromProgId(progId)) clsid = g->toString();
            std::printf("%s %s\t%s\t%s\t%s\n", unregister ? "unregistered" : "registered", file.c_str(),
                        progId.c_str(), clsid.c_str(), name.c_str());
        }
    }
    if (list)
        std::printf("%d %s, %d failed (settings store %s)\n", handled, unregister ? "unregistered" : "registered",
                    failures, registry::Store::instance().path().c_str());
    // Any failure gives 1, even when other libraries were handled; folders without libraries add
    // none and leave 0.
    return failures ? 1 : 0;
}
