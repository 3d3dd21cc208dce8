#pragma once
// The main of a bench that drives plot libraries through their plugins: the
// offscreen platform unless another is asked for, a settings store of its
// own unless one is named, the plot libraries of this build unless a folder
// is named, then the benchmarks.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

inline int RunPlotsBench(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (!std::getenv("CORVANE_SETTINGS") && settings.isValid())
        setenv("CORVANE_SETTINGS", settings.filePath("settings.reg").toLocal8Bit().constData(), 1);
    if (!std::getenv("CORVANE_COMPONENT_DIR")) setenv("CORVANE_COMPONENT_DIR", PLOTS_COMPONENT_DIR, 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
