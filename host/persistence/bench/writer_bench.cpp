// Writing a project of 10,000 components (5,000 twin pairs on ten pages,
// 2,500 links) against pugixml saving the same document tree to the same
// folder. Prints the ratio of the two times; the goal is at most 2.
//
// The writer builds the tree from the model and replaces the file safely (a
// temporary file flushed to the disk, then renamed); the plain pugixml save
// only writes. For scale the bench also times pugixml saving the same tree
// through the same safe replacement.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <pugixml.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "../tests/writertest.h"
#include "platform/xml/atomicfile.h"

using namespace writertest;

namespace {

constexpr int kPairs = 5000;
constexpr int kPages = 10;

class NoPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string&, const std::string&, unsigned) override { return kIdOk; }
};

struct Bench {
    Bench() {
        std::random_device rd;
        folder = std::filesystem::temp_directory_path() / ("corvane-writer-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        secrets.emplace(folder / "project.key");
        for (int p = 0; p < kPages; ++p) project.addPage("Страница " + std::to_string(p + 1));
        std::vector<int> designCopies;
        for (int i = 0; i < kPairs; ++i) {
            const auto guid = orv::com::Guid::create();
            const int page = i % kPages;
            const int x = 10 * (i % 50), y = 10 * (i / 50);
            designCopies.push_back(
                project.place(page, false, project.typedClsid, guid, {x, -y - 52, x + 62, -y}, "Датчик " + std::to_string(i)));
            const int oper = project.place(page, true, project.typedClsid, guid, {x, y, x + 100, y + 60}, "Датчик");
            project.model.components[std::size_t(oper)].operatorView = true;
        }
        for (int i = 0; i + 1 < kPairs; i += 2) {
            project.model.BeginLink(designCopies[std::size_t(i)], 2);
            project.model.CreateLink(designCopies[std::size_t(i)], designCopies[std::size_t(i + 1)], 1);
        }
        writer.SetShell(&shell);
        writer.SetPromptService(&prompts);
        writer.SetSecretProtector(&*secrets);
    }
    ~Bench() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    Project project;
    ProjectWriterShell shell;
    NoPrompts prompts;
    std::optional<KeyFileSecretProtector> secrets;
    ProjectWriter writer{project.model};
};

Bench* bench = nullptr;

void BM_WriteProject(benchmark::State& state) {
    const std::string path = (bench->folder / "writer.cvp").string();
    for (auto _ : state)
        if (!bench->writer.WriteProjectXml(path)) state.SkipWithError("the project was not written");
    state.counters["components"] = double(bench->project.model.LiveCount());
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}

// The tree of the project the writer writes, as pugixml reads it.
bool loadWritten(pugi::xml_document& doc, benchmark::State& state) {
    const std::string source = (bench->folder / "writer.cvp").string();
    if (!std::filesystem::exists(source)) bench->writer.WriteProjectXml(source);
    if (doc.load_file(source.c_str(), pugi::parse_default | pugi::parse_declaration)) return true;
    state.SkipWithError("the written project does not load");
    return false;
}

void BM_PugixmlSaveSameTree(benchmark::State& state) {
    pugi::xml_document doc;
    if (!loadWritten(doc, state)) return;
    const std::string path = (bench->folder / "pugixml.xml").string();
    for (auto _ : state)
        if (!doc.save_file(path.c_str(), "  ", pugi::format_indent, pugi::encoding_utf8))
            state.SkipWithError("pugixml did not save");
}

// For scale: the same save through the writer's safe replacement of the file.
void BM_PugixmlSaveSameTreeReplacingFile(benchmark::State& state) {
    pugi::xml_document doc;
    if (!loadWritten(doc, state)) return;
    struct SinkWriter : pugi::xml_writer {
        explicit SinkWriter(persistence::FileSink& s) : sink(s) {}
        void write(const void* data, size_t size) override { sink.write(data, size); }
        persistence::FileSink& sink;
    };
    const std::filesystem::path path = bench->folder / "pugixml-replaced.xml";
    for (auto _ : state) {
        const bool saved = persistence::ReplaceFile(path, [&](persistence::FileSink& sink) {
            SinkWriter writer(sink);
            doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
            return true;
        });
        if (!saved) state.SkipWithError("pugixml did not save");
    }
}

// For scale: pugixml building the same tree afresh (element by element,
// attribute by attribute, from a copy held in memory) and saving it, which is
// what any writer through a document tree does at the least.
void BM_PugixmlBuildAndSaveSameTree(benchmark::State& state) {
    pugi::xml_document original;
    if (!loadWritten(original, state)) return;
    const std::string path = (bench->folder / "pugixml-built.xml").string();
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version").set_value("1.0");
        decl.append_attribute("encoding").set_value("UTF-8");
        std::vector<std::pair<pugi::xml_node, pugi::xml_node>> stack{{original.document_element(), doc}};
        while (!stack.empty()) {
            auto [from, parent] = stack.back();
            stack.pop_back();
            pugi::xml_node to = parent.append_child(from.name());
            for (pugi::xml_attribute a : from.attributes()) to.append_attribute(a.name()).set_value(a.value());
            std::vector<pugi::xml_node> children;
            for (pugi::xml_node c : from.children()) children.push_back(c);
            for (auto c = children.rbegin(); c != children.rend(); ++c) stack.emplace_back(*c, to);
        }
        if (!doc.save_file(path.c_str(), "  ", pugi::format_indent, pugi::encoding_utf8))
            state.SkipWithError("pugixml did not save");
    }
}

BENCHMARK(BM_WriteProject)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlSaveSameTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlBuildAndSaveSameTree)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugixmlSaveSameTreeReplacingFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time of each run to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench b;
    bench = &b;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto w = reporter.times.find("BM_WriteProject/min_time:2.000");
    const auto p = reporter.times.find("BM_PugixmlSaveSameTree/min_time:2.000");
    const auto bs = reporter.times.find("BM_PugixmlBuildAndSaveSameTree/min_time:2.000");
    if (w != reporter.times.end() && p != reporter.times.end() && p->second > 0)
        std::printf("writer / pugixml save of the same tree: %.2f (goal <= 2)\n", w->second / p->second);
    if (w != reporter.times.end() && bs != reporter.times.end() && bs->second > 0)
        std::printf("writer / pugixml building and saving the same tree: %.2f\n", w->second / bs->second);
    const auto r = reporter.times.find("BM_PugixmlSaveSameTreeReplacingFile/min_time:2.000");
    if (w != reporter.times.end() && r != reporter.times.end() && r->second > 0)
        std::printf("writer / pugixml save of the same tree through the same file replacement: %.2f\n",
                    w->second / r->second);
    bench = nullptr;
    return 0;
}
