// corvane-libinfo: writes the component library description "_LibInfo.xml",
// which fills the palette of Corvane, for the component libraries in the
// given folders.
//
//   corvane-libinfo [-o FOLDER] DIR...
//
// FOLDER is where "_LibInfo.xml" goes; without -o it is the suite's "scada"
// folder, the installation folder ("InstallLocation") followed by "scada/".
// Exit status: 0 when every library was handled, 1 when any could not be
// opened or the file could not be written, 2 on bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/libinfo/libinfo.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: corvane-libinfo [-o FOLDER] DIR...\n"
                 "  writes _LibInfo.xml (the palette's component groups) for the component\n"
                 "  libraries (lib*.so) in each DIR\n"
                 "  -o FOLDER  where the file goes (default: the suite's scada folder)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    std::vector<fs::path> dirs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") return usage(), 0;
        if (a == "-o") {
            if (++i >= argc || !*argv[i]) return usage();
            out = argv[i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            dirs.emplace_back(a);
        }
    }
    if (dirs.empty()) return usage();
    if (out.empty()) {
        std::string why;
        out = libinfo::SuiteScadaFolder(&why);
        if (out.empty()) {
            std::fprintf(stderr, "corvane-libinfo: the suite's scada folder is not known%s%s\n",
                         why.empty() ? "" : ": ", why.c_str());
            return 1;
        }
    }

    std::vector<libinfo::ComponentEntry> entries;
    int failures = 0;
    for (const fs::path& dir : dirs) {
        libinfo::ScanResult scan = libinfo::ScanFolder(dir, libinfo::BuiltGroupOf);
        for (const std::string& line : scan.failures) std::fprintf(stderr, "%s\n", line.c_str());
        for (const std::string& line : scan.notes) std::fprintf(stderr, "note: %s\n", line.c_str());
        failures += int(scan.failures.size());
        for (auto& e : scan.entries) {
            bool repeated = false;
            for (const auto& had : entries) repeated = repeated || had.progId == e.progId;
            if (repeated)
                std::fprintf(stderr, "note: %s: ProgID %s is listed already, left out\n", e.file.c_str(),
                             e.progId.c_str());
            else
                entries.push_back(std::move(e));
        }
    }
    std::string error;
    if (!libinfo::WriteDescription(entries, out, &error)) {
        std::fprintf(stderr, "corvane-libinfo: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu components described in %s\n", entries.size(), (fs::path(out) / "_LibInfo.xml").c_str());
    return failures ? 1 : 0;
}
