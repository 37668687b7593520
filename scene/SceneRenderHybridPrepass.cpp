// The hybrid renderer's G-buffer prepass (scene/SceneRenderHybrid.h): every sub-mesh the
// camera sees drawn by its material's hybrid prepass program, which writes the surface's
// normal and roughness, its motion with the triangle and barycentric it was drawn from,
// and which sub-mesh it is. The camera rays take that sub-mesh (their one renderable to
// walk first) from here.

#include "scene/SceneRenderHybrid.h"

#include "core/Log.h"
#include "render/FrameBacking.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "material/Material.h"
#include "render/hybrid/SPPrepassHybrid.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Mat.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"

#include <algorithm>
#include <cstring>

namespace qorv {

namespace {

// The materials' hybrid prepass, and the slot of the subroutine that gives a material
// its pass programs' outputs (without one a pass writes the flat surface alone).
constexpr uint32_t kHybridPrepassPass = 3;
constexpr uint32_t kMergeSlot = 15;

}  // namespace

void SceneRenderHybrid::buildGBufferPrograms(const SceneRenderOptions& options)
{
    const SPPrepassHybrid permutation(options, false);
    for (const RenderableSet::ShadingGroupInfo& g : getPrepassSet().shadingGroups)
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kHybridPrepassPass, &permutation);
}

bool SceneRenderHybrid::makeGBuffer(uint32_t width, uint32_t height) const
{
    const rux::TextureDesc& kept = mGBufferObject.getDesc();
    if (mGBufferOutput.valid(false) && kept.width == width && kept.height == height)
        return true;
    mGBufferOutput.destroy();
    struct Target {
        rux::Texture* texture;
        uint8_t format;
        const char* name;
    };
    // The hit target is full float: the triangle index must come back exact.
    const Target targets[3] = {{&mGBufferNormal, rux::PIXEL_FORMAT_RGBA_FLOAT16, "Hybrid G-buffer normal"},
                               {&mGBufferHit, rux::PIXEL_FORMAT_RGBA_FLOAT32, "Hybrid G-buffer hit"},
                               {&mGBufferObject, rux::PIXEL_FORMAT_R_FLOAT32, "Hybrid G-buffer object index"}};
    rux::OutputDesc d;
    for (uint32_t i = 0; i < 3; ++i) {
        targets[i].texture->destroy();
        if (!targets[i].texture->create(FrameBacking::targetDesc(width, height, targets[i].format, true))) {
            Log::error("hybrid renderer: cannot make \"%s\" (%u x %u)", targets[i].name, width, height);
            return false;
        }
        targets[i].texture->setDebugName(targets[i].name);
        d.attachments[rux::RENDER_OUTPUT_COLOR0 + int(i)].texture = targets[i].texture;
    }
    // The surfaces' depth stays for the viewport guides drawn over the frame.
    d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &getRTBacking().mainDepth;
    if (!mGBufferOutput.create(d)) {
        Log::error("hybrid renderer: cannot make the G-buffer prepass output");
        return false;
    }
    return true;
}

bool SceneRenderHybrid::drawGBufferPrepass(const Scene& scene, const SceneRenderOptions& options,
                                           RenderState& state, vec2 jitter) const
{
    FrameBackingRT& rt = getRTBacking();
    if (!makeGBuffer(rt.getWidth(), rt.getHeight()))
        return false;
    if (!mGBufferDepthState)
        mGBufferDepthState = makeDepthState(rux::COMPARE_LESS, true);
    if (!mGBufferDepthState)
        return false;
    const SPPrepassHybrid permutation(options, false);
    // A group whose program does not bind, or whose material has no merge to write the
    // G-buffer, would leave its pixels looking empty and the camera rays would take them
    // for misses: the prepass is all or nothing.
    const RenderableSet& set = getPrepassSet();
    if (set.shadingGroups.empty() && !set.renderables.empty())
        return false;
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        const Material* material =
            run.shadingGroup < mRenderData->groups.size() ? mRenderData->groups[run.shadingGroup].material.get() : nullptr;
        if (!material || !material->getSubroutine(kMergeSlot) ||
            !mRenderData->bindShadingGroup(run.shadingGroup, kHybridPrepassPass, &permutation))
            return false;
    }
    rux::ProfileGroupScope group("Prepass Hybrid");
    // The camera of the last frame drawn, as the camera rays and the filter take it
    // back through, without its jitter (this one's is taken off the motion); without a
    // camera history the surfaces count as still.
    pushCamera(previousViewOf(options), 0.0f, vec2(0.0f, 0.0f));
    matrix previousViewProjection;
    std::memcpy(previousViewProjection.m, rux::Mat::getViewProj(), sizeof(matrix));
    popCamera();
    const float width = float(std::max(1u, options.view.width)), height = float(std::max(1u, options.view.height));
    state.motionJitter[0] = 2.0f * jitter.x / width;
    state.motionJitter[1] = 2.0f * jitter.y / height;
    state.motionJitter[2] = state.motionJitter[3] = 0.0f;

    rux::Render::setOutput(&mGBufferOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    rux::Render::pushDepthStencilState(mGBufferDepthState.get());
    // The guides' scene shapes lay their depth first, so surfaces behind them are hidden;
    // their pixels keep index 0 and trace the whole scene.
    drawViewportGuides(scene, options, true, nullptr, nullptr);
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        if (!mRenderData->bindShadingGroup(run.shadingGroup, kHybridPrepassPass, &permutation))
            continue;
        bindMaterialSamplers();
        rux::Render::setParam4f(RUX_PARAM("uMotionJitter"), state.motionJitter);
        for (uint32_t k = run.first; k < run.first + run.count && k < set.renderables.size(); ++k) {
            const RenderableInfo& info = set.renderables[k];
            if (!info.renderable || !info.renderable->meshRenderable)
                continue;
            state.previousModelViewProjection =
                previousViewProjection.mul44(info.renderable->meshRenderable->previousTransform);
            setMaterialRecord(*mRenderData, info);
            drawRenderable(kHybridPrepassPass, state, info, mNoCullRasterState.get());
        }
    }
    rux::Render::popDepthStencilState();
    rux::Render::setOutput(nullptr);
    return true;
}

}  // namespace qorv
