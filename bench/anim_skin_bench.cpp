// Imported animation at the scale of a rigged character: linear blend skinning of
// 100,000 vertices with four joints each (positions and the three frame vectors),
// against copying the bytes the blend reads and writes and against the same blend as a
// compute dispatch on the device (anim/skinBlend.comp, a peer only the benchmark runs);
// and the world caches of a take of 200 joints over 1,000 frames.
//   ninja -C build lantrix_bench && build/bench/lantrix_bench --benchmark_filter=AnimSkin

#include "anim/ImportedAnimationSet.h"
#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// The same blend on the device, one vertex a thread: the rig's buffers uploaded once, then
// each pose uploads its 64 cluster matrices and runs one dispatch, waited for. The output
// stays on the device (where drawing reads it), so no read-back is timed; the first
// dispatch, which also compiles the pipeline, is compared with the CPU blend and not timed.
void BM_AnimSkinComputePeer(benchmark::State& state)
{
    using namespace rux::literals;
    if (!qorv::RenderDevice::isBooted() && !qorv::RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const qorv::AnimationDeformerSkeleton skeleton = makeSkinBenchSkeleton();
    std::vector<float> rest(size_t(kSkinBenchVertices) * 12);
    std::vector<uint32_t> links(size_t(kSkinBenchVertices) * 8, 0);
    for (uint32_t v = 0; v < kSkinBenchVertices; ++v) {
        const std::vector<float>* from[4] = {&skeleton.restPositions, &skeleton.restNormals, &skeleton.restTangents,
                                             &skeleton.restBitangents};
        for (int k = 0; k < 4; ++k)
            std::copy_n(from[k]->data() + size_t(v) * 3, 3, &rest[size_t(v) * 12 + size_t(k) * 3]);
        const uint32_t first = skeleton.linkStart[v], count = std::min(skeleton.linkStart[v + 1] - first, 4u);
        for (uint32_t l = 0; l < count; ++l) {
            links[size_t(v) * 8 + l] = skeleton.linkCluster[first + l];
            std::memcpy(&links[size_t(v) * 8 + 4 + l], &skeleton.linkWeight[first + l], sizeof(float));
        }
    }
    std::vector<float> matrices(size_t(kSkinBenchClusters) * 16);
    for (uint32_t c = 0; c < kSkinBenchClusters; ++c)
        std::copy_n(skeleton.clusters[c].transform.m, 16, &matrices[size_t(c) * 16]);
    auto raw = [](rux::Buffer& b, const void* data, uint64_t bytes, bool writable) {
        rux::BufferDesc desc;
        desc.type = writable ? (rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW) : rux::BUFFER_SHADER_RAW;
        desc.size = bytes;
        desc.data = data;
        return b.create(desc);
    };
    rux::Buffer restBuffer, linkBuffer, clusterBuffer, skinned;
    const bool buffers = raw(restBuffer, rest.data(), rest.size() * 4, false) &&
                         raw(linkBuffer, links.data(), links.size() * 4, false) &&
                         raw(clusterBuffer, matrices.data(), matrices.size() * 4, false) &&
                         raw(skinned, nullptr, rest.size() * 4, true);
    rux::OutputDesc od;
    od.loadStoreAttachments[0].buffer = &skinned;
    rux::Output output;
    qorv::SmartReference<qorv::ShaderResource> shader =
        qorv::ShaderResource::create("data/shader/anim/skinBlend.comp", qorv::ShaderResourceDesc());
    if (!buffers || !output.create(od) || !shader || !shader->finalize()) {
        state.SkipWithError("set-up failed");
        return;
    }
    const auto pose = [&] {
        clusterBuffer.bufferData(matrices.data(), matrices.size() * 4);
        rux::Render::setOutput(&output);
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParamBuf("bRest"_sp, &restBuffer);
        rux::Render::setParamBuf("bLinks"_sp, &linkBuffer);
        rux::Render::setParamBuf("bClusters"_sp, &clusterBuffer);
        rux::Render::setParam1i("uVertexCount"_sp, int32_t(kSkinBenchVertices));
        rux::Render::setParam1i("uClusterCount"_sp, int32_t(kSkinBenchClusters));
        rux::Render::setParam1f("uScale"_sp, 1.0f);
        rux::Render::dispatch((kSkinBenchVertices + 63) / 64, 1, 1);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    };
    // The device must compute what the CPU blend computes, or the figure means nothing.
    pose();
    std::vector<float> positions(size_t(kSkinBenchVertices) * 3), normals(positions.size()),
        tangents(positions.size()), bitangents(positions.size());
    const auto* device = static_cast<const float*>(skinned.map(rux::BUFFER_MAP_READ));
    if (!device || !skeleton.skin(nullptr, 1.0f, positions.data(), normals.data(), tangents.data(), bitangents.data())) {
        if (device)
            skinned.unmap();
        state.SkipWithError("no read-back or no CPU blend");
        return;
    }
    float worst = 0.0f;
    for (uint32_t v = 0; v < kSkinBenchVertices; ++v) {
        const float* cpu[4] = {&positions[size_t(v) * 3], &normals[size_t(v) * 3], &tangents[size_t(v) * 3],
                               &bitangents[size_t(v) * 3]};
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 3; ++r)
                worst = std::max(worst, std::fabs(device[size_t(v) * 12 + size_t(k) * 3 + size_t(r)] - cpu[k][r]));
    }
    skinned.unmap();
    if (!(worst < 1e-3f)) {
        state.SkipWithError("the device blend differs from the CPU blend");
        return;
    }
    for (auto _ : state)
        pose();
    state.counters["vertices"] = double(kSkinBenchVertices);
    state.counters["max |device - cpu|"] = double(worst);
}
BENCHMARK(BM_AnimSkinComputePeer)->Unit(benchmark::kMillisecond)->UseRealTime();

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
