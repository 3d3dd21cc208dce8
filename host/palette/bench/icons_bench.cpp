// What the component icons add to opening the program. Filling the palette
// makes an icon for every component library without reading it; an icon is
// read from its library file and drawn when the palette, a design page or a
// menu first shows it, and kept. Run it on a build with its component libraries:
//
//   build/bin/host_palette_icons_bench [component folder]
//
// It prints the median of five rounds of each step, and what an opening that
// shows 30 classes (a palette group opened and a page of 30 classes) adds,
// against 5 % of the opening's goal of 1 s.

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

    std::vector<double> sections, fills, firsts, converts;
    std::size_t found = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (const auto& lib : libraries) (void)orv::com::ReadLibraryIcon(lib);
        sections.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Filling the palette: an icon for each library, nothing read yet.
        clock.restart();
        std::vector<QIcon> icons;
        for (const auto& lib : libraries) icons.push_back(orv::palette::DeferredLibraryIcon(lib));
        fills.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The first showing of each: its library read, its picture drawn at 32 x 32.
        clock.restart();
        for (const QIcon& icon : icons) (void)icon.pixmap(32, 32);
        firsts.push_back(double(clock.nsecsElapsed()) / 1e6 / double(icons.size()));
        // A design page's class: the drawn icon into the page's pixels.
        clock.restart();
        for (const QIcon& icon : icons) {
            orv::palette::IconPixels pixels;
            orv::palette::IconToPixels(icon, pixels, 32);
        }
        converts.push_back(double(clock.nsecsElapsed()) / 1e6 / double(icons.size()));
        found = std::size_t(std::count_if(libraries.begin(), libraries.end(),
                                          [](const auto& lib) { return orv::com::ReadLibraryIcon(lib).has_value(); }));
    }
    const double section = Median(sections), fill = Median(fills), first = Median(firsts), convert = Median(converts);
    const double allowance = 0.05 * 1000.0;  // 5 % of the opening's goal of 1 s, in ms
    const double opening = fill + 30 * (first + convert);
    std::printf("Component icons (%zu libraries, %zu with an icon), median of 5:\n", libraries.size(), found);
    std::printf("  every library's icon section read        %7.2f ms   (no longer at the start)\n", section);
    std::printf("  palette filled: every library's icon made %7.2f ms\n", fill);
    std::printf("  one icon first shown: read and drawn      %7.3f ms\n", first);
    std::printf("  design page: one class's pixels           %7.3f ms\n", convert);
    std::printf("  an opening that shows 30 classes          %7.2f ms   (allowance 5 %% of 1 s = %.0f ms: %.2fx)\n",
                opening, allowance, opening / allowance);
    return 0;
}
