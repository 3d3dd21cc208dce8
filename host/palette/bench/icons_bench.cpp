// What the component icons add to opening the program. The palette reads the
// icon of every component library as it is filled at the start (the icon
// section of each library file, without loading the library); a design page
// converts each class's icon into pixels once, the first time it draws the
// class. Run it on a build with its component libraries:
//
//   build/bin/host_palette_icons_bench [component folder]
//
// It prints the median of five rounds of each, and the share of 5 % of the
// opening goal (1 s) the two together take for a project of 30 classes.

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/palette/componenticon.h"
#include "platform/com/library_icon.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::filesystem::path folder = argc > 1 ? argv[1] : CORVANE_COMPONENTS;
    std::vector<std::filesystem::path> libraries;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("lib") && name.ends_with(".so")) libraries.push_back(e.path());
    }
    if (libraries.empty()) {
        std::printf("host_palette_icons_bench: no component libraries in %s\n", folder.c_str());
        return 0;
    }

    std::vector<double> sections, reads, converts;
    std::size_t found = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (const auto& lib : libraries) (void)orv::com::ReadLibraryIcon(lib);
        sections.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        std::vector<QIcon> icons;
        for (const auto& lib : libraries) icons.push_back(orv::palette::LibraryIcon(lib));
        reads.push_back(double(clock.nsecsElapsed()) / 1e6);
        found = std::size_t(std::count_if(icons.begin(), icons.end(), [](const QIcon& i) { return !i.isNull(); }));
        // A design page's first drawing of a class: its icon into 32 x 32 pixels.
        clock.restart();
        for (const QIcon& icon : icons) {
            orv::palette::IconPixels pixels;
            orv::palette::IconToPixels(icon.isNull() ? orv::palette::DefaultComponentIcon() : icon, pixels, 32);
        }
        converts.push_back(double(clock.nsecsElapsed()) / 1e6 / double(icons.size()));
    }
    const double section = Median(sections), read = Median(reads), convert = Median(converts);
    const double allowance = 0.05 * 1000.0;  // 5 % of the opening's goal of 1 s, in ms
    const double opening = read + 30 * convert;
    std::printf("Component icons (%zu libraries, %zu with an icon), median of 5:\n", libraries.size(), found);
    std::printf("  every library's icon section read    %7.2f ms\n", section);
    std::printf("  palette: every library's icon made   %7.2f ms\n", read);
    std::printf("  design page: one class's icon drawn  %7.3f ms\n", convert);
    std::printf("  an opening with 30 classes           %7.2f ms   (allowance 5 %% of 1 s = %.0f ms: %.2fx)\n", opening,
                allowance, opening / allowance);
    return 0;
}
