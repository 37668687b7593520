// Recomposite requests: many changes to many projects filed in one tick must cost one
// composite per project. The compositor records its calls and renders nothing, so the
// figure is the cost of filing, merging and scheduling, not of compositing.
//
// The stored form: writing and reading a project of 50 layers on 4 tiles against only
// reading its file's bytes, and an undo snapshot after one opacity change (time and the
// bytes the new state costs). Hashing: the content hash of 500 layers for 6 channels on
// 4 tiles against FNV-1 over as many bytes as the tree's stored form, per channel and
// tile, which bounds what hashing the tree can cost; the viewport's per-frame display
// key of an unchanged project. The layers carry the tests'
// recording effects: the figures are the tree's and the project's own.

#include "core/FileStream.h"
#include "core/Hash.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "scene/History.h"
#include "image/texture/TextureResourceSet.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/LayerTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using qorv::LayerProject;

void BM_RequestsForTwentyProjectsInOneTick(benchmark::State& state)
{
    LayerProject::environment = {[] { return uint64_t(0); }, [] { return false; }, [] { return true; }};
    std::vector<std::unique_ptr<LayerProject>> projects;
    for (int i = 0; i < 20; ++i) {
        projects.push_back(std::make_unique<LayerProject>());
        projects.back()->channels = qorv::ChannelBitmask(0x26);
    }
    size_t renders = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            projects[size_t(i % 20)]->requestComposite({i % 3 == 0 ? 0x20u : 0x04u, {}}, "edit");
        LayerProject::processRecompositePile(false);
        state.PauseTiming();
        for (auto& p : projects) {
            for (const auto& call : p->getFinalCompositor()->calls)
                renders += call.rfind("render ", 0) == 0 && call.rfind("render 0x0 ", 0) != 0;
            p->getFinalCompositor()->calls.clear();
            p->getLiveCompositor()->calls.clear();
        }
        state.ResumeTiming();
    }
    state.counters["final renders per project per tick"] =
        double(renders) / double(state.iterations()) / double(projects.size());
    LayerProject::environment = LayerProject::kDefaultEnvironment;
}
BENCHMARK(BM_RequestsForTwentyProjectsInOneTick);

// A project of `layers` layers in groups of ten (a fill with a paint mask in each group)
// on `tiles` UDIM tiles.
std::unique_ptr<LayerProject> benchProject(int layers, int tiles)
{
    auto project = std::make_unique<LayerProject>();
    project->channels = qorv::ChannelBitmask(0x10E6);
    project->getRootLayer()->channels = project->channels;
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->options.tiles.resize(size_t(tiles));
    for (int t = 0; t < tiles; ++t)
        project->options.tiles[size_t(t)].tile = qorv::UDIMTile{t, 0};
    project->buildPaintingTiles();
    qorv::Layer* group = nullptr;
    for (int i = 0; i < layers; ++i) {
        if (i % 10 == 0) {
            group = project->addChild(project->getRootLayer(), 0, false);
            continue;
        }
        qorv::Layer* fill = project->addChild(group, qorv::kEffectTypeFill, false);
        if (i % 10 == 1 && ++i < layers)
            project->addChild(fill, qorv::kEffectTypePaint, true);
    }
    return project;
}

std::vector<uint8_t> benchProjectBytes(const LayerProject& project, qorv::Serializer::Hint hint)
{
    qorv::MemoryWriteStream out(65536, 65536);
    qorv::Serializer s(&out, hint);
    project.write(s);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

std::string benchProjectFile(const std::vector<uint8_t>& bytes)
{
    const std::string path = "texproject_bench_project.bin";
    qorv::FileStream file(path.c_str(), qorv::FileStream::Write);
    file.write(bytes.data(), int64_t(bytes.size()));
    return path;
}

std::vector<uint8_t> benchReadFile(const std::string& path)
{
    qorv::FileStream file(path.c_str(), qorv::FileStream::Read);
    std::vector<uint8_t> bytes(size_t(file.length()));
    file.read(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

void BM_ProjectWrite50Layers4Tiles(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const auto project = benchProject(50, 4);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string path = benchProjectFile(benchProjectBytes(*project, qorv::Serializer::HintSceneFile));
        bytes = benchReadFile(path).size();
        std::remove(path.c_str());
    }
    state.counters["file bytes"] = double(bytes);
}
BENCHMARK(BM_ProjectWrite50Layers4Tiles);

void BM_ProjectRead50Layers4Tiles(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const std::string path = benchProjectFile(benchProjectBytes(*benchProject(50, 4), qorv::Serializer::HintSceneFile));
    for (auto _ : state) {
        const std::vector<uint8_t> bytes = benchReadFile(path);
        qorv::MemoryReadStream in(bytes.data(), bytes.size());
        qorv::Serializer s(&in, qorv::Serializer::HintSceneFile);
        LayerProject read;
        read.read(s);
        benchmark::DoNotOptimize(read.getRootLayer()->colorChildren.size());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ProjectRead50Layers4Tiles);

// The floor of the two above: only the file's bytes read, as `cat` would.
void BM_ProjectFileBytesOnly(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const std::string path = benchProjectFile(benchProjectBytes(*benchProject(50, 4), qorv::Serializer::HintSceneFile));
    for (auto _ : state)
        benchmark::DoNotOptimize(benchReadFile(path).size());
    std::remove(path.c_str());
}
BENCHMARK(BM_ProjectFileBytesOnly);

void BM_UndoSnapshotAfterOpacityChange(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const auto project = benchProject(50, 4);
    qorv::Layer* changed = project->getRootLayer()->colorChildren[2]->colorChildren[3].get();
    qorv::History history(qorv::Serializer::HintUndoHistory, 200);
    const auto writer = [&project](qorv::Serializer& s) { project->write(s); };
    history.pushIfModified(writer);
    double newBytes = 0;
    float opacity = 0.5f;
    for (auto _ : state) {
        opacity = opacity > 0.6f ? 0.5f : opacity + 0.01f;
        changed->opacity[2] = opacity;
        history.pushIfModified(writer);
        newBytes = double(history.getCurrentState()->size);
    }
    state.counters["new state bytes"] = newBytes;
    state.counters["whole snapshot bytes"] = double(history.getCurrentState()->totalBytes());
}
BENCHMARK(BM_UndoSnapshotAfterOpacityChange);

constexpr uint32_t kBenchHashChannels[] = {1, 2, 5, 6, 7, 12};

void BM_ContentHash500Layers6Channels4Tiles(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const auto project = benchProject(500, 4);
    for (auto _ : state)
        for (uint32_t channel : kBenchHashChannels)
            for (const qorv::PaintingTile& tile : project->getPaintingTiles()) {
                qorv::Layer::HashOptions options;
                options.channel = channel;
                options.tile = tile.tile;
                benchmark::DoNotOptimize(project->getRootLayer()->getHash(options));
            }
}
BENCHMARK(BM_ContentHash500Layers6Channels4Tiles);

void BM_Fnv1OverTheStoredTree6Channels4Tiles(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const auto project = benchProject(500, 4);
    qorv::MemoryWriteStream out(65536, 65536);
    qorv::Serializer s(&out, qorv::Serializer::HintUndoHistory);
    project->getRootLayer()->write(s);
    const std::vector<uint8_t> tree(out.data, out.data + out.length());
    for (auto _ : state)
        for (int pass = 0; pass < 6 * 4; ++pass) {
            qorv::Hash h;
            for (uint8_t b : tree)
                h.mix(b);
            benchmark::DoNotOptimize(h.get());
        }
    state.counters["tree bytes"] = double(tree.size());
}
BENCHMARK(BM_Fnv1OverTheStoredTree6Channels4Tiles);

// What an unchanged project costs the viewport each frame: the display key of the
// albedo channel for the composite (arg 1) and for the active layer (arg 0), 50 layers
// on 4 tiles, nothing made again.
void BM_DisplayKeyOfAnUnchangedProject50Layers4Tiles(benchmark::State& state)
{
    qorv::testing::ScopedRecordingEffects effects(true);
    const auto project = benchProject(50, 4);
    LayerProject::selected = project.get();
    project->select(project->getRootLayer()->colorChildren.front().get());
    const bool whole = state.range(0) != 0;
    qorv::SmartReference<qorv::TextureResourceSet> set;
    uint64_t key = qorv::LayerUtil::kEmptyKey;
    qorv::LayerUtil::updateDisplayTexture(set, key, 2, whole, nullptr);
    size_t remade = 0;
    for (auto _ : state)
        remade += qorv::LayerUtil::updateDisplayTexture(set, key, 2, whole, nullptr) ? 1 : 0;
    state.counters["made again"] = double(remade);
    LayerProject::selected = nullptr;
}
BENCHMARK(BM_DisplayKeyOfAnUnchangedProject50Layers4Tiles)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
