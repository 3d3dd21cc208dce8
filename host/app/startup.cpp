#include "host/app/startup.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "host/shell/prompts.h"
#include "platform/com/class_registry.h"

namespace orv::app {

namespace {

struct OutsideControl {
    const char* file;
    const char* clsid;
};

constexpr OutsideControl kOutsideControls[] = {
    {"libSRV.so", orv::shell::kServerControlClsid},
    {"libUnit.so", orv::shell::kUnitControlClsid},
    {"libOrvPath.so", orv::shell::kPathControlClsid},
    {"libOrvWindowsLog.so", orv::shell::kLogControlClsid},
};

}  // namespace

const char* ProgramVersionText() { return CORVANE_FILE_VERSION; }

std::filesystem::path OutsideControlsFolder() {
    const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
    return program.parent_path().parent_path() / "lib";
}

void RegisterOutsideControls(const std::filesystem::path& folder) {
    orv::com::ClassRegistry registry;
    for (const OutsideControl& control : kOutsideControls) {
        std::error_code ec;
        const std::filesystem::path file = std::filesystem::weakly_canonical(folder / control.file, ec);
        if (ec || !std::filesystem::is_regular_file(file, ec)) continue;
        orv::com::Guid clsid;
        if (orv::com::failed(orv::com::clsidFromString(control.clsid, clsid))) continue;
        if (auto known = registry.find(clsid); known && known->file == file) continue;
        std::shared_ptr<orv::com::ComponentLibrary> library;
        std::string why;
        if (orv::com::failed(orv::com::ComponentLibrary::open(file, library, &why)) || !library->registerServer) {
            std::fprintf(stderr, "Corvane: %s: %s\n", file.c_str(), why.c_str());
            continue;
        }
        if (orv::com::failed(library->registerServer()))
            std::fprintf(stderr, "Corvane: %s could not be registered\n", file.c_str());
    }
}

orv::shell::StartupOptions ProgramStartupOptions() {
    orv::shell::StartupOptions options;
    options.version = orv::shell::ParseFileVersion(ProgramVersionText()).value_or(orv::shell::FileVersion{});
    options.programFile = QCoreApplication::applicationFilePath().toStdString();
    return options;
}

std::unique_ptr<orv::shell::CMainFrame> StartMainFrame(CCommon& model, PromptService& prompts,
                                                       orv::shell::StartupOptions options) {
    model.SetPromptService(&prompts);
    auto frame = std::make_unique<orv::shell::CMainFrame>(model, prompts, std::move(options));
    if (frame->Create() != 0) return nullptr;
    frame->show();
    return frame;
}

int RunHost(QApplication& app) {
    RegisterOutsideControls(OutsideControlsFolder());
    CCommon& model = CCommon::instance();
    orv::shell::MessageBoxPrompts prompts;
    int code = 1;
    {
        auto frame = StartMainFrame(model, prompts, ProgramStartupOptions());
        if (frame) {
            const QStringList args = app.arguments();
            if (args.size() > 1)
                std::fprintf(stderr, "Corvane: %s: opening a project from the command line is not available yet\n",
                             args.at(1).toLocal8Bit().constData());
            code = app.exec();
        }
    }
    model.SetPromptService(nullptr);
    return code;
}

}  // namespace orv::app
