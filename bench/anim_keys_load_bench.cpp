// Reading the imported animation of a scene file: a take of 10 records whose nine
// channels hold about 10,000 keys between them, read from its blocks in a file, against
// reading the file's bytes alone (what `cat` does).

#include "anim/ImportedAnimationSet.h"
#include "core/FileStream.h"
#include "core/Serializer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kKeysLoadRecords = 10;
constexpr uint32_t kKeysLoadFrames = 112;  // 10 records x 9 channels x 112 frames: 10,080 keys

// The set written in its scene-file form to a file of a folder of its own; empty on failure.
std::string keysLoadBenchFile()
{
    qorv::ImportedAnimationSet set;
    set.setNumAnimations(1);
    qorv::ImportedAnimation& take = set.animations[0];
    take.setPlaybackTiming(0, double(kKeysLoadFrames) / 30.0, 30.0f);
    take.allocObjects(kKeysLoadRecords);
    for (uint32_t r = 0; r < kKeysLoadRecords; ++r) {
        qorv::ImportedObjectAnimation& record = take.objects[r];
        record.fps = 30.0f;
        record.frameCount = kKeysLoadFrames;
        record.nodeIndex = record.targetIndex = r;
        for (uint32_t f = 0; f < kKeysLoadFrames; ++f) {
            const double t[3] = {double(f), double(r), 0.5 * f}, a[3] = {double(f % 90), 0.0, double(r)},
                         s[3] = {1.0 + f * 0.01, 1.0, 2.0};
            record.transform.setDoubleTRSAtFrameIndex(f, t, a, s, qorv::KeyFrameSequence::Linear);
        }
    }
    char folder[] = "/tmp/anim_keys_load_bench-XXXXXX";
    if (!mkdtemp(folder))
        return std::string();
    const std::string path = std::string(folder) + "/keys.blocks";
    qorv::FileStream out(path.c_str(), qorv::FileStream::Write);
    qorv::Serializer serializer(&out, qorv::Serializer::HintSceneFile);
    set.write(serializer);
    return path;
}

void keysLoadBenchRemove(const std::string& path)
{
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
}

void BM_AnimKeysLoadBlocks(benchmark::State& state)
{
    const std::string path = keysLoadBenchFile();
    if (path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    uint32_t keys = 0;
    for (auto _ : state) {
        qorv::FileStream in(path.c_str(), qorv::FileStream::Read);
        qorv::Serializer serializer(&in, qorv::Serializer::HintSceneFile);
        qorv::ImportedAnimationSet set;
        if (!set.read(serializer)) {
            state.SkipWithError("the set did not read back");
            break;
        }
        keys = set.totalKeyFramesUsed();
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = double(keys);
    keysLoadBenchRemove(path);
}
BENCHMARK(BM_AnimKeysLoadBlocks)->Unit(benchmark::kMillisecond);

// The peer: the same file's bytes read whole.
void BM_AnimKeysLoadCatPeer(benchmark::State& state)
{
    const std::string path = keysLoadBenchFile();
    if (path.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<char> bytes(1 << 16);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        size_t total = 0;
        for (size_t n; file && (n = std::fread(bytes.data(), 1, bytes.size(), file)) > 0;)
            total += n;
        if (file)
            std::fclose(file);
        benchmark::DoNotOptimize(total);
        state.counters["bytes"] = double(total);
    }
    keysLoadBenchRemove(path);
}
BENCHMARK(BM_AnimKeysLoadCatPeer)->Unit(benchmark::kMillisecond);

}  // namespace
