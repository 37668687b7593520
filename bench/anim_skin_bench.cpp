// Imported animation at the scale of a rigged character: linear blend skinning of
// 100,000 vertices with four joints each (positions and the three frame vectors),
// against copying the bytes the blend reads and writes; and the world caches of a take
// of 200 joints over 1,000 frames.

#include "anim/ImportedAnimationSet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSkinBenchVertices = 100000;
constexpr uint32_t kSkinBenchClusters = 64;
constexpr uint32_t kSkinBenchLinks = 4;

// Every vertex on four clusters of 64, weights summing to 1, each cluster posed by a
// turn and a shift of its own.
qorv::AnimationDeformerSkeleton makeSkinBenchSkeleton()
{
    qorv::AnimationDeformerSkeleton skeleton;
    skeleton.allocVertexBuffers(kSkinBenchVertices);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (uint32_t v = 0; v < kSkinBenchVertices; ++v) {
        for (int k = 0; k < 3; ++k)
            skeleton.restPositions[v * 3 + k] = unit(rng) * 50.0f;
        skeleton.restNormals[v * 3 + 2] = 1.0f;
        skeleton.restTangents[v * 3] = 1.0f;
        skeleton.restBitangents[v * 3 + 1] = 1.0f;
    }
    skeleton.setNumClusters(kSkinBenchClusters);
    for (uint32_t c = 0; c < kSkinBenchClusters; ++c) {
        qorv::SkinCluster& cluster = *skeleton.getCluster(c);
        cluster.linkIndex = int32_t(c);
        cluster.transform.rotate(float(c) * 5.0f, 1);
        cluster.transform.translate(float(c) * 0.1f, 0.0f, 0.0f);
    }
    const float weights[kSkinBenchLinks] = {0.4f, 0.3f, 0.2f, 0.1f};
    for (uint32_t v = 0; v < kSkinBenchVertices; ++v)
        for (uint32_t l = 0; l < kSkinBenchLinks; ++l) {
            qorv::SkinCluster& cluster = *skeleton.getCluster((v * 7 + l * 13) % kSkinBenchClusters);
            cluster.vertices.push_back(v);
            cluster.weights.push_back(weights[l]);
        }
    skeleton.generateVertexClusterLinkMap(kSkinBenchVertices);
    return skeleton;
}

void BM_AnimSkinLinearBlend(benchmark::State& state)
{
    const qorv::AnimationDeformerSkeleton skeleton = makeSkinBenchSkeleton();
    std::vector<float> positions(kSkinBenchVertices * 3), normals(positions.size()), tangents(positions.size()),
        bitangents(positions.size());
    for (auto _ : state) {
        if (!skeleton.skin(nullptr, 1.0f, positions.data(), normals.data(), tangents.data(), bitangents.data())) {
            state.SkipWithError("the skin refused its buffers");
            return;
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(kSkinBenchVertices);
}
BENCHMARK(BM_AnimSkinLinearBlend)->Unit(benchmark::kMillisecond);

// The bytes the blend touches, copied: four rest buffers and four outputs of three
// floats a vertex, and four links of a 16-bit cluster index and a float weight.
void BM_AnimSkinMemcpyPeer(benchmark::State& state)
{
    const size_t vectors = size_t(kSkinBenchVertices) * 3 * sizeof(float) * 4;
    const size_t links = size_t(kSkinBenchVertices) * kSkinBenchLinks * (2 + sizeof(float));
    std::vector<char> from(vectors + links, 1), to(vectors + links);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(from.size()));
}
BENCHMARK(BM_AnimSkinMemcpyPeer)->Unit(benchmark::kMillisecond);

// One take of 200 joints in a chain over 1,000 frames at 30 fps, each joint turning
// and moving on its own keys; the cache holds every joint's world matrix per frame.
void BM_AnimWorldCaches(benchmark::State& state)
{
    constexpr uint32_t joints = 200, frames = 1000;
    qorv::ImportedAnimationSet set;
    set.setNumAnimations(1);
    qorv::ImportedAnimation& take = set.animations[0];
    take.setPlaybackTiming(0, double(frames) / 30.0, 30.0f);
    take.allocObjects(joints);
    for (uint32_t j = 0; j < joints; ++j) {
        take.objects[j].fps = 30.0f;
        take.objects[j].nodeIndex = take.objects[j].targetIndex = j;
        take.objects[j].parentIndex = j == 0 ? 0 : j - 1;  // a parent at or after the joint is none
        for (uint32_t f = 0; f < frames; f += 10)
            take.objects[j].transform.setTranslationAtFrameIndex(f, float(f % 7), 1.0f, 0.0f,
                                                                 qorv::KeyFrameSequence::Linear);
    }
    for (auto _ : state) {
        set.cacheAllWorldTransforms();
        benchmark::ClobberMemory();
    }
    state.counters["matrices"] = double(joints) * double(frames);
}
BENCHMARK(BM_AnimWorldCaches)->Unit(benchmark::kMillisecond);

}  // namespace
