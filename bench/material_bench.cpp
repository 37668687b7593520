// Material text throughput and compositor parameter records.
//   MaterialTextWrite / MaterialTextRead: an eight-layer mask material with a field of
//   each kind per subroutine, written and read (bytes/s = text bytes).
//   WordScanBaseline: the bare word scan of the same text (the reader's floor).
//   CompositorRecords: 1000 materials x 8 layers of Mask compositor blocks through the
//   binder, against MemcpyRecords of the same bytes.

#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"
#include "render/Binder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

using namespace qorv;

struct Fixture {
    Fixture()
    {
        material = new Material();
        material->fromString(getDefaultMaterialText());
        material->setCompositionMode(LayeringMask);
        for (uint32_t layer = 1; layer < 8; ++layer)
            material->addLayer(layer);
        text = material->toString();
    }
    testing::TestDataClasses classes;
    SmartReference<Material> material;
    std::string text;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void MaterialTextWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.material->toString());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(MaterialTextWrite)->Unit(benchmark::kMillisecond);

void MaterialTextRead(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        SmartReference<Material> m(new Material());
        benchmark::DoNotOptimize(m->fromString(f.text.c_str()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(MaterialTextRead)->Unit(benchmark::kMillisecond);

void WordScanBaseline(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        StringParse parse(f.text);
        std::string word;
        size_t words = 0;
        while (parse.readWord(word))
            ++words;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(WordScanBaseline)->Unit(benchmark::kMillisecond);

constexpr int kMaterials = 1000;
constexpr uint32_t kLayers = 8;

void CompositorRecords(benchmark::State& state)
{
    SmartReference<MaterialLayerCompositor> comp =
        createMaterialLayerCompositor(LayeringMask, nullptr, nullptr, nullptr, nullptr, kLayers);
    comp->matchSettingCount(kLayers);
    for (auto _ : state) {
        Binder binder;
        for (int m = 0; m < kMaterials; ++m)
            for (uint32_t layer = 0; layer < kLayers; ++layer) {
                comp->bindParams(binder, layer);
                binder.commit();
            }
        benchmark::DoNotOptimize(binder.params.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials * kLayers);
}
BENCHMARK(CompositorRecords)->Unit(benchmark::kMicrosecond);

void MemcpyRecords(benchmark::State& state)
{
    const uint8_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (auto _ : state) {
        std::string bytes(size_t(kMaterials) * kLayers * sizeof(record), '\0');
        for (size_t i = 0; i < size_t(kMaterials) * kLayers; ++i)
            std::memcpy(bytes.data() + i * sizeof(record), record, sizeof(record));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials * kLayers);
}
BENCHMARK(MemcpyRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
