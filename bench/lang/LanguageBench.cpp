// Applying the language files of the inspection form's class chain, as every
// show does (configuration read, each file parsed afresh, every component
// looked up and its texts set), beside parsing the same files alone with
// pugixml.
#include "forms/report/Insp12CF.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// An installation whose interface is English, with the built packs.
struct Installation
{
    Installation()
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy(LANGUAGE_PACKS, dir / "MultiLanguage", fs::copy_options::recursive);
        std::ofstream(dir / "registry.ini") << "[HKEY_LOCAL_MACHINE\\Software\\QVR\\Halvex]\nClientPath=" << dir.string()
                                            << "\n";
        std::ofstream(dir / "HalvexC.ini") << "[Server Information]\nComputerName=127.0.0.1\n[CodePage]\nUICodePage=437\n";
        setenv("HALVEX_REGISTRY", (dir / "registry.ini").c_str(), 1);
        setenv("HALVEX_ACP", "437", 1);
    }
    ~Installation() { fs::remove_all(dir); }
    fs::path dir = fs::temp_directory_path() / ("halvex-bench-lang-" + std::to_string(::getpid()));
};

class TBenchInsp12 : public qv::TfrmInsp12
{
public:
    using TfrmInsp12::TfrmInsp12;
    // What a show does with the language files (DoShow also runs the form's
    // show handlers, which talk to the report server).
    void ApplyLanguageFiles()
    {
        const qv::TLangFolderHold folderHold(*LangController());
        for (const QString& className : ClassChain())
            ApplyLanguagePackage(className);
    }
};

// One timed show; not inlined, so that a profiler can count these alone.
[[gnu::noinline]] void TimedShow(TBenchInsp12& form)
{
    form.ApplyLanguageFiles();
}

void BM_ApplyClassChainOnShow(benchmark::State& state)
{
    Installation installation;
    TBenchInsp12* form = qv::CreateForm<TBenchInsp12>(nullptr);
    // Every show after the first finds the texts in place; the first, which
    // sets them all, is left out on both sides so that each timed show is alike.
    form->ApplyLanguageFiles();
    for (auto _ : state)
        TimedShow(*form);
    delete form;
}

// One timed parse of every file; not inlined, so that a profiler can count
// these alone.
[[gnu::noinline]] void ParseWithPugixml(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_file(file.c_str()));
    }
}

void BM_PugixmlParseSameFiles(benchmark::State& state)
{
    Installation installation;
    std::vector<std::string> files;
    for (const char* name : {"TQVForm", "TfrmBaseGene", "TfrmBaseOpt", "TfrmBaseRpt", "TfrmInsp12"})
        if (const fs::path file = installation.dir / "MultiLanguage/ENG" / (std::string(name) + ".Lng"); fs::exists(file))
            files.push_back(file.string());
    ParseWithPugixml(files);
    for (auto _ : state)
        ParseWithPugixml(files);
}

} // namespace

BENCHMARK(BM_ApplyClassChainOnShow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PugixmlParseSameFiles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
