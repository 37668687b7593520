// The hybrid renderer's passes after the bounces (scene/SceneRenderHybrid.h): the
// checkerboard's other half of the reflections and the refracted light, which sub-mesh
// each pixel's refracted light belongs to, the records the lighting views leave out, the direct-light reservoirs' history, the
// reflections' features for their filter and the cache's debug view.

#include "scene/SceneRenderHybrid.h"

#include "core/Log.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>

namespace qorv {

using namespace rux::literals;

namespace {

}  // namespace

// Fills the shader slots that the passes below select by the same enumerators. `traced` builds a
// description from a list of define names; the clear and copy passes use plain descriptions
// instead. A repeat call overwrites the descriptions.
void SceneRenderHybrid::describeResolveShaders(
    const std::function<ShaderResourceDesc(std::initializer_list<const char*>)>& traced)
{
    mShaderDescs[SpecularResolveShader] = traced({"RESOLVE_SPECULAR"});
    mShaderDescs[RefractionResolveShader] = traced({"RESOLVE_REFRACTION"});
    mShaderDescs[RefractionObjectIdShader] = traced({});
    ShaderResourceDesc clear;
    clear.defines.emplace_back("TEXTURECOORD_SCALE");
    mShaderDescs[RadianceClearShader] = clear;
    // The copy takes the clear's description by value, so both are built with TEXTURECOORD_SCALE.
    mShaderDescs[RadianceCopyShader] = clear;
    mShaderDescs[DirectCopyShader] = ShaderResourceDesc();
    mShaderDescs[SubsurfaceCopyShader] = ShaderResourceDesc();
    // This define is all that tells the subsurface copy's description from the direct copy's.
    mShaderDescs[SubsurfaceCopyShader].defines.emplace_back("SUBSURFACE_RESERVOIRS");
    mShaderDescs[SpecularFeaturesShader] = traced({});
    mShaderDescs[SpatialHashDebugShader] = traced({"HYBRID_SPATIAL_HASH_VIEW"});
    // Made once and kept across calls. It sits outside the table because computeSpecularFeatures
    // draws it as a full-frame triangle rather than through framePass.
    if (!mDifferentialShader)
        mDifferentialShader = ShaderResource::create("data/shader/scene/fullscreen.vert",
                                                     "data/shader/post/specularDifferential.frag",
                                                     ShaderResourceDesc());
}

// Makes the triangle once, but destroys and rebuilds both feature outputs on each call. A false
// return means something could not be created and has been logged.
bool SceneRenderHybrid::makeResolveOutputs()
{
    // The members are set only after both objects were created, so a failed call leaves them null
    // and the next call tries again.
    if (!mTriangleVertices) {
        // One triangle over the frame: position and texture coordinate a vertex.
        static const float kTriangle[15] = {-1, -1, 0.5f, 0, 0, 3, -1, 0.5f, 2, 0, -1, 3, 0.5f, 0, 2};
        // Three vertices of five floats, 60 bytes in all. The corners at 3 reach past the frame so
        // that one triangle covers it: x = 1 lies halfway from -1 to 3, where the texture
        // coordinate is halfway from 0 to 2, so the visible part spans 0 to 1.
        rux::BufferDesc vb;
        vb.type = rux::BUFFER_VERTEX;
        vb.data = kTriangle;
        vb.size = sizeof(kTriangle);
        auto vertices = std::make_unique<rux::Buffer>();
        auto layout = std::make_unique<rux::VertexLayout>();
        rux::VertexLayoutDesc d;
        d.add(0, rux::VERTEX_FORMAT_FLOAT3, 0);
        d.add(1, rux::VERTEX_FORMAT_FLOAT2, 0);
        if (!vertices->create(vb) || !layout->create(d, vertices.get())) {
            Log::error("hybrid renderer: cannot make the full-frame triangle");
            return false;
        }
        mTriangleVertices = std::move(vertices);
        mTriangleLayout = std::move(layout);
    }
    // One output for each frame parity. Only pathState0 alternates with the set; both pathState1
    // buffers are bound in each, with [1] in slot 1 and [0] in slot 4.
    for (uint32_t set = 0; set < 2; ++set) {
        mFeatureOutput[set].destroy();
        rux::OutputDesc features;
        features.loadStoreAttachments[0].buffer = &mHybrid.pathState0[set];
        features.loadStoreAttachments[1].buffer = &mHybrid.pathState1[1];
        features.loadStoreAttachments[3].buffer = &mHybrid.tempBuffer;
        features.loadStoreAttachments[4].buffer = &mHybrid.pathState1[0];
        features.loadStoreAttachments[10].texture = &mHybrid.specularRayDistance;
        if (!mFeatureOutput[set].create(features)) {
            Log::error("hybrid renderer: cannot make the resolve passes' outputs");
            return false;
        }
    }
    // Nothing has been drawn through the rebuilt outputs yet, so the features count as missing
    // until computeSpecularFeatures completes.
    mSpecularFeatures = false;
    return true;
}

// Returns 0 when each pixel is traced, else 1 on even frames and 2 on odd ones, so the traced half
// swaps each frame: counter 6 gives 1, counter 7 gives 2.
int32_t SceneRenderHybrid::checkerOf(const RenderStateHybrid& state) const
{
    return state.checkerboard ? int32_t(1 + (mFrameCounter & 1u)) : 0;
}

void SceneRenderHybrid::resolveIndirect(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord,
                                        int32_t checker, bool refracts, int32_t refractionChecker) const
{
    // Only these two are tested: a nonzero refractionChecker has an effect only when refracts is
    // set or checker is nonzero.
    if (checker == 0 && !refracts)
        return;
    rux::ProfileGroupScope group("Post Indirect Resolve");
    rux::Output* lighting = &mLightingOutput[mFrameCounter & 1u];
    // The inner lambda captures c by value because c is a parameter that is gone once withChecker
    // returns.
    const auto withChecker = [](int32_t c) {
        return [c] {
            rux::Render::setParam1i("uCheckerboard"_sp, c);
            rux::Render::setParam1i("uGIQuarter"_sp, 0);
        };
    };
    // The refracted light of the pixels the rays left out, then whose it is (in every
    // mode: the filter and the composite read a pixel's light under its own label).
    if (refractionChecker != 0)
        framePass(scene, options,
                  overSurfaces({"Resolve Refraction Checkerboard", RefractionResolveShader, lighting, options.hIClamp,
                                false},
                               mHybrid),
                  frameWord, withChecker(refractionChecker));
    if (refracts)
        framePass(scene, options,
                  {"Resolve Refraction Object ID", RefractionObjectIdShader, lighting, options.hIClamp, false},
                  frameWord, {});
    if (checker != 0)
        framePass(scene, options,
                  overSurfaces({"Resolve Specular Checkerboard", SpecularResolveShader, lighting, options.hIClamp,
                                false},
                               mHybrid),
                  frameWord, withChecker(checker));
}

// Runs the clear shader on this frame's lighting output. A negative channel means there is nothing
// to clear.
void SceneRenderHybrid::clearRadianceBuffer(const Scene& scene, const SceneRenderOptions& options,
                                            uint32_t frameWord, float value, int32_t channel, bool whole) const
{
    if (channel < 0)
        return;
    // Value and channel travel in one parameter: clearing channel 2 to 0 sends (0, 2).
    const float clear[2] = {value, float(channel)};
    const float scale[2] = {1.0f, 1.0f};
    framePass(scene, options,
              {"Radiance clear", RadianceClearShader, &mLightingOutput[mFrameCounter & 1u], options.hIClamp, false},
              frameWord, [&] {
                  rux::Render::setParam2f("uClear"_sp, clear);
                  rux::Render::setParam1i("uClearWhole"_sp, whole ? 1 : 0);
                  rux::Render::setParam2f("uTexCoordScale"_sp, scale);
              });
}

// Clears through the output's first load-store slot, without a shader. It shares its profile group
// name with clearRadianceBuffer, so a frame that runs both shows two "Radiance clear" groups.
void SceneRenderHybrid::clearRefractionChannel() const
{
    rux::ProfileGroupScope g("Radiance clear");
    rux::Render::setOutput(&mHybrid.refractionTempOutput[mFrameCounter & 1u]);
    rux::Render::clear(uint64_t(rux::CLEAR_LOADSTORE0), 0.0f, 0.0f, 0.0f, 0.0f);
    rux::Render::setOutput(nullptr);
}

// Must follow the frame's direct-light passes, or the next frame's temporal pass would read a
// history without their results.
void SceneRenderHybrid::copyDirectReservoir(const Scene& scene, const SceneRenderOptions& options,
                                            uint32_t frameWord) const
{
    framePass(scene, options,
              {"Copy Direct Reservoir", DirectCopyShader, &mLightingOutput[mFrameCounter & 1u], options.hDClamp,
               false},
              frameWord, {});
}

void SceneRenderHybrid::copySubsurfaceReservoir(const Scene& scene, const SceneRenderOptions& options,
                                                uint32_t frameWord) const
{
    framePass(scene, options,
              {"Copy SSS Reservoir", SubsurfaceCopyShader, &mLightingOutput[mFrameCounter & 1u], options.hDClamp,
               false},
              frameWord, {});
}

// Works in two steps: a traced pass writes the hit distances, then a full-frame draw derives their
// differential. The flag drops first and rises last, so an early return leaves the features marked
// missing.
void SceneRenderHybrid::computeSpecularFeatures(const Scene& scene, const SceneRenderOptions& options,
                                                uint32_t frameWord, int32_t checker) const
{
    mSpecularFeatures = false;
    const uint32_t set = mFrameCounter & 1u;
    if (!framePass(scene, options,
                   {"Specular Hit Features", SpecularFeaturesShader, &mFeatureOutput[set], options.hIClamp, false},
                   frameWord, [&] {
                       rux::Render::setParamBuf("bHybridSpecularSampleRead"_sp, &mHybrid.specularSample);
                       rux::Render::setParam1i("uCheckerboard"_sp, checker);
                       rux::Render::setParam1i("uGIQuarter"_sp, 0);
                       // The lower bound of 1 avoids a division by zero: a width of 128 gives
                       // 0.0078125, a width of 0 gives 1.
                       const float inverse[2] = {1.0f / float(std::max(mHybrid.getWidth(), 1u)),
                                                 1.0f / float(std::max(mHybrid.getHeight(), 1u))};
                       rux::Render::setParam2f("uInverseSize"_sp, inverse);
                   }))
        return;
    // The layout is null until makeResolveOutputs has succeeded. Stopping here leaves the
    // distances written but the flag down.
    if (!mDifferentialShader || !mDifferentialShader->finalize() || !mTriangleLayout)
        return;
    rux::ProfileGroupScope g("Specular Hit Differential");
    rux::Render::setOutput(&mHybrid.specularDifferentialOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Paired with the pop after the draw, so that later passes get back the state they had.
    rux::Render::pushDepthStencilState(mNoDepthState.get());
    rux::Render::setShader(&mDifferentialShader->getShader());
    // This is the texture the first pass wrote through slot 10, hence the order of the two.
    rux::Render::setParamTex("tSpecularRay"_sp, &mHybrid.specularRayDistance);
    rux::Render::setVertexLayout(mTriangleLayout.get());
    rux::Render::draw(3);
    rux::Render::popDepthStencilState();
    rux::Render::setOutput(nullptr);
    mSpecularFeatures = true;
}

// Draws the cache view into this frame's composite output, and adds it to the mean only if the
// pass ran.
void SceneRenderHybrid::spatialHashDebug(const Scene& scene, const SceneRenderOptions& options,
                                         const RenderStateHybrid& state, uint32_t frameWord) const
{
    const uint64_t summed = handsSingleSamples() ? 0 : mAccumulatedSamples;
    FramePass pass {"SpatialHashDebug", SpatialHashDebugShader, &mCompositeOutput[mFrameCounter & 1u], options.hDClamp,
                    false};
    // Opens a nested profile group inside the pass; the trailing space is part of the name the
    // tests look for.
    pass.dispatchGroup = "Spatial Hash Debug ";
    if (framePass(scene, options, pass, frameWord, [&] {
            // The lighting records live in sssProbeRays, whatever its name suggests.
            rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
            bindCacheLookup(state);
            // The 64-bit count is capped at the largest signed 32-bit value: 3000000000 is sent as
            // 2147483647 instead of turning negative.
            rux::Render::setParam1i("uSummedFrames"_sp, int32_t(std::min<uint64_t>(summed, 0x7FFFFFFF)));
            rux::Render::setParam1i("uShowBackground"_sp, 1);
            rux::Render::setParam1i("uFiltered"_sp, 0);
            rux::Render::setParamTex("tFiltered"_sp, &mHybrid.svgf[2]);
            rux::Render::setParamTex("tFilteredIndirect"_sp, &mHybrid.svgf[1]);
        }))
        writeMean();
}

}  // namespace qorv
