// The library browser over one folder of many user materials: `display` (the folder's
// tiles made and laid out, as every navigation, filter and search does) with 10,000
// assets, the first frame drawn after it on the device (offscreen, as the window would
// draw), and the search suggestions of a typed prefix over 20,000 tagged assets (the
// goal is one 16 ms frame).
//
//   build-bench/bench/lantrix_bench --benchmark_filter=LibraryBrowser
//
// Everything lies below one temporary folder; no service is asked.

#include "app/Preferences.h"
#include "bench/BenchOffscreenGui.h"
#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "library/Library.h"
#include "library/ui/LibraryEntry.h"
#include "library/ui/LibraryWindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// The benchmark's libraries (about 150 MB at the largest size) go with the process.
struct LibraryBrowserBenchFolder {
    LibraryBrowserBenchFolder()
    {
        std::string pattern = "/tmp/lantrix-library-browser-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
    }
    ~LibraryBrowserBenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string path;
};

const std::string& libraryBrowserBenchFolder()
{
    static const LibraryBrowserBenchFolder folder;
    return folder.path;
}

void writeLibraryBrowserBenchFile(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A user library with `assets` materials in "Materials", each tagged with one of 50
// tags, indexed once, and a browser over it.
struct LibraryBrowserBench {
    explicit LibraryBrowserBench(int assets)
    {
        const std::string root = libraryBrowserBenchFolder() + "/" + std::to_string(assets);
        if (!fs::exists(root + "/userlibrary"))
            for (int i = 0; i < assets; ++i) {
                const std::string name = "Asset" + std::to_string(i);
                const std::string folder = root + "/userlibrary/Materials/" + name;
                writeLibraryBrowserBenchFile(folder + "/info.json",
                                             "{\"name\":\"" + name + "\",\"type\":\"material\",\"tags\":[\"metal" +
                                                 std::to_string(i % 50) + "\"],\"extension\":\".lqmat\"}");
                writeLibraryBrowserBenchFile(folder + "/contents/" + name + ".lqmat", "material");
            }
        qorv::Preferences::Global.libraryLocalPath = root + "/library";
        qorv::Preferences::Global.libraryUserPath = root + "/userlibrary";
        qorv::Preferences::Global.libraryHost.clear();
        qorv::Library::boot(false);
        library = std::make_unique<qorv::Library>();
        library->buildIndex();
        window = qorv::SmartReference<qorv::LibraryWindow>(new qorv::LibraryWindow(library.get()));
        window->setBounds(qorv::GUIRect(0, 0, 1600, 1000));
        if (qorv::LibraryEntry* rootEntry = window->getRoot())
            materials = rootEntry->findChild("Materials", qorv::LibraryEntry::kAnySource).get();
    }
    ~LibraryBrowserBench() { window = qorv::SmartReference<qorv::LibraryWindow>(); }

    std::unique_ptr<qorv::Library> library;
    qorv::SmartReference<qorv::LibraryWindow> window;
    qorv::LibraryEntry* materials = nullptr;
};

void BM_LibraryBrowserDisplay(benchmark::State& state)
{
    LibraryBrowserBench bench(int(state.range(0)));
    if (!bench.materials) {
        state.SkipWithError("the Materials folder is missing");
        return;
    }
    for (auto _ : state)
        bench.window->display(bench.materials);
    state.counters["tiles"] = double(bench.window->getItems().size());
}
BENCHMARK(BM_LibraryBrowserDisplay)->Arg(10000)->Unit(benchmark::kMillisecond);

// `display` and the frame that follows it: the tiles the window shows are drawn (their
// previews not yet loaded), as the first frame after a navigation is.
void BM_LibraryBrowserDisplayAndFirstFrame(benchmark::State& state)
{
    qorv::bench::OffscreenGui offscreen(1600, 1000);
    if (!offscreen.ready) {
        state.SkipWithError("no device or target");
        return;
    }
    LibraryBrowserBench bench(int(state.range(0)));
    if (!bench.materials) {
        state.SkipWithError("the Materials folder is missing");
        return;
    }
    for (auto _ : state) {
        bench.window->display(bench.materials);
        rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 1);
        qorv::GUIDraw::beginScene(true);
        bench.window->animate();
        bench.window->draw();
        qorv::GUIDraw::endScene();
        rux::Render::finish();
    }
    state.counters["tiles"] = double(bench.window->getItems().size());
}
BENCHMARK(BM_LibraryBrowserDisplayAndFirstFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LibraryBrowserSuggestions(benchmark::State& state)
{
    LibraryBrowserBench bench(int(state.range(0)));
    if (!bench.materials) {
        state.SkipWithError("the Materials folder is missing");
        return;
    }
    bench.window->display(bench.materials);
    for (auto _ : state)
        bench.window->updateSearchList("me");
    state.counters["suggestions"] = double(bench.window->getSuggestions().size());
}
BENCHMARK(BM_LibraryBrowserSuggestions)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
