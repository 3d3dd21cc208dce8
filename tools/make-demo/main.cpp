// corvane-make-demo: builds the demo project the way the designer builds a
// project (components placed from their classes onto the pages, pins linked
// as the design view links them) and saves it with the project writer.
//
//   corvane-make-demo [--opc] COMPONENT_DIR OUTPUT.cvp
//
// --opc builds the OPC demo instead (opcdemo.h: examples/opc-demo.cvp).
// COMPONENT_DIR holds the built component libraries (lib<Deliverable>.so);
// the ones the demo uses are registered into a settings store of the tool's
// own, so the user's store is not touched. Exit status: 0 when the project
// was written, 1 when it could not be built or saved, 2 on bad usage.

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/frame/demoproject.h"
#include "host/frame/pagesinks.h"
#include "host/pages/pagearea.h"
#include "host/persistence/projectwriter.h"
#include "platform/com/class_registry.h"
#include "tools/make-demo/opcdemo.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDemoLibraries[] = {"OrvTimer", "OrvIncrement",  "ORVConst", "OrvSum",
                                          "OrvComparison", "OrvFloatToStr", "OrvTable", "OrvGauge", "ORVProcessInd",
                                          "OrvChanField", "OrvMultiOsc"};

// Messages of the model go to standard error.
class ErrorPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        std::fprintf(stderr, "corvane-make-demo: %s\n", text.c_str());
        ++count;
        return kIdOk;
    }
    int count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bool opc = argc == 4 && std::string(argv[1]) == "--opc";
    if (argc != 3 && !opc) {
        std::fprintf(stderr, "usage: corvane-make-demo [--opc] COMPONENT_DIR OUTPUT.cvp\n");
        return 2;
    }
    const fs::path components = argv[opc ? 2 : 1];
    const fs::path output = fs::absolute(argv[opc ? 3 : 2]);

    // A settings store of the tool's own, and no display needed.
    QTemporaryDir store;
    if (!store.isValid()) {
        std::fprintf(stderr, "corvane-make-demo: no temporary folder\n");
        return 1;
    }
    setenv("CORVANE_SETTINGS", (store.path() + "/settings.reg").toLocal8Bit().constData(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    std::vector<std::shared_ptr<orv::com::ComponentLibrary>> loaded;
    std::vector<const char*> libraries(std::begin(kDemoLibraries), std::end(kDemoLibraries));
    if (opc) libraries.assign(std::begin(orv::demo::kOpcDemoLibraries), std::end(orv::demo::kOpcDemoLibraries));
    for (const char* name : libraries) {
        const fs::path file = fs::absolute(components / (std::string("lib") + name + ".so"));
        std::shared_ptr<orv::com::ComponentLibrary> library;
        std::string why;
        if (orv::com::failed(orv::com::ComponentLibrary::open(file, library, &why)) || !library->registerServer ||
            orv::com::failed(library->registerServer())) {
            std::fprintf(stderr, "corvane-make-demo: %s: not registered %s\n", file.c_str(), why.c_str());
            return 1;
        }
        loaded.push_back(library);
    }

    ErrorPrompts prompts;
    CCommon model;
    model.SetPromptService(&prompts);
    bool saved = false;
    {
        orv::pages::PageArea pages(model, nullptr);
        orv::frame::PageSinks sinks(model, nullptr);
        std::string error;
        int links = 0;
        if (opc) {
            const orv::demo::OpcDemoProject demo = orv::demo::BuildOpcDemoProject(model, pages, &sinks);
            error = demo.error;
            links = demo.links;
        } else {
            const orv::frame::DemoProject demo = orv::frame::BuildDemoProject(model, pages, &sinks);
            error = demo.error;
            links = demo.links;
        }
        if (!error.empty()) {
            std::fprintf(stderr, "corvane-make-demo: %s\n", error.c_str());
            return 1;
        }
        ProjectWriter writer(model);
        writer.SetPromptService(&prompts);
        saved = writer.SaveProject(output.string());
        if (saved)
            std::printf("%s: %d pages, %d components, %d links\n", writer.writtenFile().c_str(),
                        int(model.pages.size()), model.LiveCount() - links, links);
        pages.DeleteAllPages();
    }
    model.RemoveAllRecords();
    model.SetPromptService(nullptr);
    if (!saved) {
        std::fprintf(stderr, "corvane-make-demo: %s could not be written\n", output.c_str());
        return 1;
    }
    return 0;
}
