/*
 * Keeps what one bake needs between its stages: which passes run now, where the sample loop
 * stands, and the GPU objects the draws share. The constructor settles the sample count and splits
 * the passes; afterwards sampleIndex drives the jittered layout and, with the pass counters, the
 * progress figure. The part lookups follow the order of renderables, and the drawing loop pairs
 * groups with destinationMeshes by index, so these lists have to stay parallel.
 */
#include "bake/engine/BakerState.h"

#include "bake/engine/BakerDestinationMesh.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassNormalHelper.h"
#include "bake/engine/BakerRasterSource.h"
#include "bake/engine/BakerSamples.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "material/Material.h"
#include "render/SceneRenderTypes.h"
#include "scene/SubMeshSceneObject.h"
#include "render/TraceableScene.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>

namespace qorv {

static constexpr uint32_t kBakerMaxSamples = 32;

BakerState::BakerState(const BakerDesc& descIn, std::vector<BakerGroup> groupsIn,
                       const std::vector<BakerPass*>& passList)
    : desc(descIn), groups(std::move(groupsIn)) {
    desc.samples = std::min(std::max(1u, desc.samples), kBakerMaxSamples);
    for (BakerPass* pass : passList) {
        if (!pass)
            continue;
        // An empty path, as getPath gives for a refused name, also sends the pass to the deferred
        // list.
        const std::string path = getPath(pass->map.suffix);
        if (!path.empty() && Resource::get(path.c_str()))
            passes.push_back(pass);
        else
            deferredPasses.push_back(pass);
    }
    // Only the front pass moves over and the rest keep their order. results is sized after this,
    // so it matches passes.
    if (passes.empty() && !deferredPasses.empty()) {
        passes.push_back(deferredPasses.front());
        deferredPasses.erase(deferredPasses.begin());
    }
    results.resize(passes.size());
    costPerMap = computeCostPerMap(desc.width, desc.height);
}

BakerState::~BakerState() {
    // Queued work may still read this state: let it end before the state goes.
    postTasks.stallUntilDone(*this);
    writeTasks.stallUntilDone(*this);
}

uint16_t BakerState::computeCostPerMap(uint32_t width, uint32_t height) {
    // A 4096 x 4096 map has 2^24 pixels, which makes 4 units; 1024 x 1024 shifts to 0 and is
    // raised to 1.
    const uint32_t units = (uint32_t)((uint64_t)width * height) >> 22;
    return (uint16_t)std::max(1u, std::min(units, 0xffffu));
}

vec4 BakerState::getLayoutBase() const {
    // For tile u = 1 the offset is -3, so u from 1 to 2 lands on clip -1 to 1.
    return vec4(2.0f, -2.0f, -1.0f - 2.0f * (float)desc.tile.u, 1.0f + 2.0f * (float)desc.tile.v);
}

vec4 BakerState::getLayout() const {
    // The modulo matters once sampleIndex passes the sample count: with 4 samples, index 5 reuses
    // offset 1.
    return BakerSamples::shiftLayoutForSampling(getLayoutBase(), sampleIndex % std::max(1u, desc.samples), desc.width,
                                                desc.height);
}

float BakerState::getProgress() const {
    uint64_t numerator = progressDone, denominator = progressDone;
    for (size_t i = 0; i < passes.size(); ++i) {
        const uint32_t d = std::max(desc.samples, passes[i]->minSamples());
        uint32_t c = std::min(sampleIndex, d);
        // Passes before passIndex have already done the current step. With two passes of 16
        // samples, step 1, sampleIndex 4, passIndex 1 and nothing deferred or done before, the
        // count is 5 + 4 of 32, about 0.28.
        if (i < passIndex && sampleIndex < d)
            c += sampleStep;
        numerator += std::min(c, d);
        denominator += d;
    }
    for (const BakerPass* pass : deferredPasses)
        denominator += std::max(desc.samples, pass->minSamples());
    return denominator ? (float)((double)numerator / (double)denominator) : 0.0f;
}

bool BakerState::ensureScratch(const rux::TextureDesc& like) {
    // The scratch takes the map's own format: a 16-bit scratch would clip float maps.
    const rux::TextureDesc& have = scratch.getDesc();
    if (scratch.valid(false) && have.width == like.width && have.height == like.height &&
        have.format == like.format && have.sRGB == like.sRGB)
        return true;
    rux::TextureDesc desc;
    desc.width = like.width;
    desc.height = like.height;
    desc.format = like.format;
    desc.sRGB = like.sRGB;
    desc.renderTarget = true;
    // The output was made over the old texture, so it goes before that texture is replaced.
    scratchOutput.destroy();
    if (!scratch.create(desc) || !scratchOutput.create(&scratch, nullptr)) {
        Log::error("bake: no scratch map of %u x %u", (unsigned)desc.width, (unsigned)desc.height);
        return false;
    }
    return true;
}

void BakerState::flushGpu() {
    const uint64_t marker = rux::Render::flush();
    uint64_t& slot = gpuFences[gpuFenceIndex];
    // The slot holds the marker of the flush four calls back, or 0 during the first four calls;
    // the fifth call waits for the first.
    if (slot)
        rux::Render::wait(slot);
    slot = marker;
    gpuFenceIndex = (gpuFenceIndex + 1) % 4;
}

rux::BlendState& BakerState::getAccumulateBlend() {
    if (!accumulateBlend.valid(false)) {
        rux::BlendStateDesc blend;
        blend.blendEnable = 1;
        // Values 6, 0, 3 drawn with constants 1, 1/2, 1/3 leave 6, 3, 3, the running mean. The
        // constant is not set here, so the drawing code has to supply it for each sample.
        blend.srcColor = blend.srcAlpha = rux::BLEND_BLEND_COLOR;
        blend.dstColor = blend.dstAlpha = rux::BLEND_ONE_MINUS_BLEND_COLOR;
        accumulateBlend.create(blend);
    }
    return accumulateBlend;
}

void BakerState::drawDestinationMeshes(const std::function<void(uint32_t)>& beforeGroup) const {
    for (uint32_t h = 0; h < groups.size() && h < destinationMeshes.size(); ++h) {
        if (groups[h].destinations.empty() || groups[h].sources.empty())
            continue;
        if (beforeGroup)
            beforeGroup(h);
        for (const std::unique_ptr<BakerDestinationMesh>& mesh : destinationMeshes[h]) {
            if (!mesh)
                continue;
            rux::Render::setVertexLayout(&mesh->layout);
            rux::Render::drawIndexed((uint32_t)mesh->indices.size());
        }
    }
    rux::Render::setVertexLayout(nullptr);
}

int32_t BakerState::ownRenderable(const SubMeshSceneObject& destination) const {
    const SubMeshRenderable& own = destination.getRenderable();
    for (size_t i = 0; i < renderables.size(); ++i) {
        const SubMeshRenderable* part = renderables[i];
        // The null test on own.meshRenderable keeps two parts without a mesh object from matching
        // by range alone.
        if (part == &own || (part && own.meshRenderable && part->meshRenderable == own.meshRenderable &&
                             part->range.firstIndex == own.range.firstIndex &&
                             part->range.indexCount == own.range.indexCount))
            return (int32_t)i;
    }
    return -1;
}

Material* BakerState::materialOf(size_t index) const {
    if (index < renderableMaterials.size() && renderableMaterials[index])
        return renderableMaterials[index].get();
    const SubMeshRenderable* part = index < renderables.size() ? renderables[index] : nullptr;
    return part ? part->material.get() : nullptr;
}

bool BakerState::rebuildRTScene(bool ignoreGroups, uint32_t groupIndex) {
    if (!desc.traceScene || groupIndex >= groups.size())
        return false;
    std::vector<const TraceableMesh*> meshes;
    // With groups A, B and C, where only C is excluded, ignoring groups gives A and B their joint
    // sources, while C still gets its own alone.
    if (!ignoreGroups || groups[groupIndex].excludeWhenIgnoringGroups) {
        meshes = groups[groupIndex].sources;
    } else {
        for (const BakerGroup& group : groups)
            if (!group.excludeWhenIgnoringGroups)
                meshes.insert(meshes.end(), group.sources.begin(), group.sources.end());
    }
    // An empty list leaves the trace scene as it was; a failed update below clears it, so no
    // earlier subset stays behind.
    if (meshes.empty())
        return false;
    if (!desc.traceScene->updateForSubset(meshes, desc.useTransforms, false, 0)) {
        desc.traceScene->clear();
        return false;
    }
    return true;
}

}  // namespace qorv
