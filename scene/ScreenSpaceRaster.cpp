// The raster renderer's screen-space passes: reflections stepped through the prepass
// depth, a one-bounce diffuse term from the lit frame, and subsurface scatter blurred in
// two separable steps. All draw the fullscreen triangle into the backing's targets.

#include "core/Units.h"
#include "image/texture/TextureResource.h"
#include "render/raster/SceneRenderData.h"
#include "render/raster/ShadowRender.h"
#include "rux/src/Mat.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/VertexLayout.h"
#include "scene/SceneRenderRaster.h"

#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Runs its fullscreen steps to one pattern: get a finalized shader, push the state, set the
// output, set the shader, bind its inputs, draw, and pop in reverse order. A shader that is not
// ready comes back as null and the effect is skipped; those returns stand where nothing is pushed,
// so the state stacks stay balanced. The reflection trace has to be drawn before its composite,
// which gathers from the trace textures. Reflections and the diffuse term are blended onto the
// caller's output, while scatter leaves its result in the frame state.
ShaderResource* screenSpaceShaderReady(const SmartReference<ShaderResource>& s) { return s && s->finalize() ? s.get() : nullptr; }

}  // namespace

void SceneRenderRaster::drawFullscreen(ShaderResource*) const
{
    // The rectangle comes from the output that is current now, so the caller must have set the
    // output first, as well as the shader and its inputs.
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::setVertexLayout(mFullscreenLayout.get());
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
}

// Depth, unprojection and (optionally) the sample tables every screen-space trace reads.
void SceneRenderRaster::bindScreenSpaceCommon(RenderStateRaster& state, bool sampler) const
{
    const SceneRenderOptions& options = *state.options;
    // Taken as floats so that the reciprocals further down are not integer divisions, which would
    // give 0 for sizes above 1.
    const float w = float(mBacking.getWidth()), h = float(mBacking.getHeight());
    const bool perspective = !options.view.isOrthographic();
    float unproject[4];
    // Reads the projection that is current in the matrix state, not one from the options, so the
    // view's matrices must still be set when this is called.
    ShadowRender::computeUnproject(rux::Mat::getProjection(), w, h, perspective, unproject);
    rux::Render::setParamTex(RUX_PARAM("tDepth"), state.depthTexture);
    rux::Render::setParamTex(RUX_PARAM("tNormal"), &mBacking.prepassNormal);
    rux::Render::setParam4f(RUX_PARAM("uUnproject"), unproject);
    rux::Render::setParam1f(RUX_PARAM("uPerspective"), perspective ? 1.0f : 0.0f);
    rux::Render::setParam44f(RUX_PARAM("uProjection"), rux::Mat::getProjection());
    // Size and reciprocal together: a 1920 x 1080 target gives 1920, 1080, 1/1920 and 1/1080.
    const float size[4] = {w, h, 1.0f / w, 1.0f / h};
    rux::Render::setParam4f(RUX_PARAM("uScreenSize"), size);
    // The reflection gather stops here; the trace and the diffuse bounce go on to the sampler's
    // constants and tables.
    if (!sampler)
        return;
    int32_t constants[3];
    samplerConstants(state.frameIndex, options.frameCounter, constants);
    rux::Render::setParam3i(rux::hashShaderParamName(LDSampler::kConstantsParam), constants);
    const int32_t method = options.renderer;
    // Each renderer keeps its sample target in a different option; a value other than 0, 1 or 2
    // gives 0.
    const int32_t target = method == 0   ? options.rasterSampleAccumulation
                           : method == 1 ? options.hAcm
                           : method == 2 ? options.raytraceAccumFrameCount
                                         : 0;
    // Clamped before the cast: a target of -1 would otherwise turn into 4294967295.
    mSampler.bindLUTs(uint32_t(std::max(target, 0)));
    rux::Render::setParam1f(RUX_PARAM("uSampleFloat"), sampleFloat(state.frameIndex, state.frameRandom));
}

void SceneRenderRaster::renderScreenReflections(RenderStateRaster& state) const
{
    ShaderResource* shader = screenSpaceShaderReady(mShaders[ReflectionTrace]);
    if (!shader)
        return;
    rux::ProfileGroupScope group("Reflection Trace");
    rux::Render::setOutput(&mBacking.reflectionTraceOutput);
    // Clears whatever output is set, so it has to follow setOutput; it removes the previous
    // frame's trace.
    rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0);
    rux::Render::pushDepthStencilState(mNoDepth.get());
    rux::Render::setShader(&shader->getShader());
    bindScreenSpaceCommon(state, true);
    rux::Render::setParamTex(RUX_PARAM("tReflectivity"), &mBacking.prepassReflectivityGloss);
    // Passes infinity in place of the view's far plane.
    rux::Render::setParam1f(RUX_PARAM("uFar"), std::numeric_limits<float>::infinity());
    drawFullscreen(shader);
    rux::Render::popDepthStencilState();
}

void SceneRenderRaster::compositeScreenReflections(RenderStateRaster& state, rux::Texture* color,
                                                   rux::Output* output, bool dual) const
{
    // Both shaders and the gather target are checked before anything is drawn, so the effect is
    // either done in full or leaves the output untouched.
    ShaderResource* gather = screenSpaceShaderReady(mShaders[ReflectionGather]);
    ShaderResource* composite = screenSpaceShaderReady(mShaders[dual ? DualComposite : SingleComposite]);
    if (!gather || !composite || !mBacking.reflectionGatherResult)
        return;
    rux::ProfileGroupScope group("Reflection Composite");
    rux::Render::pushDepthStencilState(mNoDepth.get());
    rux::Render::setOutput(&mBacking.reflectionGatherOutput);
    rux::Render::setShader(&gather->getShader());
    // Without the sample tables: the gather reads the finished trace and takes no samples of its
    // own.
    bindScreenSpaceCommon(state, false);
    rux::Render::setParamTex(RUX_PARAM("tTraceCoords"), &mBacking.reflectionTraceCoords);
    rux::Render::setParamTex(RUX_PARAM("tTraceMask"), &mBacking.reflectionTraceMask);
    // The frame colour is read here into a target of its own. The composite then samples only that
    // result, so color is not an input while output is being written.
    rux::Render::setParamTex(RUX_PARAM("tColor"), color);
    rux::Render::setParamTex(RUX_PARAM("tReflectivity"), &mBacking.prepassReflectivityGloss);
    drawFullscreen(gather);

    rux::Render::setOutput(output);
    // Adds the reflections to what the output already holds instead of replacing it. The state is
    // popped below, so later draws do not add as well.
    rux::Render::pushBlendState(mAdditive.get());
    rux::Render::setShader(&composite->getShader());
    rux::Render::setParamTex(RUX_PARAM("tInput"), mBacking.reflectionGatherResult);
    rux::Render::setParam1f(RUX_PARAM("uBrightness"), state.options->rasterScreenReflectionBrightness);
    drawFullscreen(composite);
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
}

void SceneRenderRaster::renderScreenDiffuse(RenderStateRaster& state, rux::Texture* color, rux::Output* output) const
{
    ShaderResource* bounce = screenSpaceShaderReady(mShaders[DiffuseBounce]);
    ShaderResource* composite = screenSpaceShaderReady(mShaders[SingleComposite]);
    // As with the reflections, a missing shader or target skips the whole effect before any state
    // is pushed.
    if (!bounce || !composite || !mBacking.diffuseBounceResult)
        return;
    const SceneRenderOptions& options = *state.options;
    rux::ProfileGroupScope group("Diffuse Bounce");
    rux::Render::pushDepthStencilState(mNoDepth.get());
    rux::Render::setOutput(&mBacking.diffuseBounceOutput);
    rux::Render::setShader(&bounce->getShader());
    bindScreenSpaceCommon(state, true);
    rux::Render::setParamTex(RUX_PARAM("tAlbedo"), &mBacking.prepassAlbedo);
    rux::Render::setParamTex(RUX_PARAM("tColor"), color);
    rux::Render::setParam1f(RUX_PARAM("uDistance"), diffuseDistance(options.rasterScreenDiffuseDistance));
    // Bounds that are not valid give a size of 0 instead of a root of meaningless values.
    // Otherwise the shader gets the diameter: a squared radius of 25 gives 5, and 10 is passed.
    const float radius = state.sceneBounds.isValid() ? std::sqrt(state.sceneBounds.radiusSquared()) : 0.0f;
    rux::Render::setParam1f(RUX_PARAM("uSceneSize"), 2.0f * radius);
    drawFullscreen(bounce);

    rux::Render::setOutput(output);
    rux::Render::pushBlendState(mAdditive.get());
    rux::Render::setShader(&composite->getShader());
    rux::Render::setParamTex(RUX_PARAM("tInput"), mBacking.diffuseBounceResult);
    // Brightness is applied only in the composite, so the stored bounce result does not depend on
    // it.
    rux::Render::setParam1f(RUX_PARAM("uBrightness"), options.rasterScreenDiffuseBrightness);
    drawFullscreen(composite);
    rux::Render::popBlendState();
    rux::Render::popDepthStencilState();
}

void SceneRenderRaster::renderScatter(RenderStateRaster& state) const
{
    const SceneRenderOptions& options = *state.options;
    rux::ProfileGroupScope group("Scatter");
    // Index 1 is the target of the second blur step, the one that has been blurred along both
    // axes.
    state.scatterTexture = mBacking.scatterBlurResult[1];
    {
        rux::ProfileGroupScope g("Scatter Prepass");
        // This step draws the scene's renderables and not the fullscreen triangle, so it needs the
        // depth test; the blur below switches to the state without depth.
        rux::Render::pushDepthStencilState(mDepthTestOnly.get());
        rux::Render::setOutput(&mBacking.scatterPrepassOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(7, 0, 0, 0, 0);
        drawRenderables(kPassScatter, state, mScatter, mLightingNoCull.get(), nullptr);
        rux::Render::popDepthStencilState();
    }
    ShaderResource* blur = screenSpaceShaderReady(mShaders[ScatterBlur]);
    if (!blur)
        return;
    rux::Render::pushDepthStencilState(mNoDepth.get());
    // Scale 1 and offset 0, the neutral values, stay in place when there is no valid noise texture
    // to compute a tiling from.
    float noise[4] = {1, 1, 0, 0};
    if (mRotationNoise && mRotationNoise->getTexture().valid(false)) {
        const rux::TextureDesc& d = mRotationNoise->getTexture().getDesc();
        options.view.computeTiledNoise(d.width, d.height, state.frameRandom, noise);
    }
    // Height over width for x and 1 for y: at 1920 x 1080 that is 0.5625 and 1. An offset scaled
    // by it in texture coordinates covers the same number of pixels in both directions.
    const float aspect[2] = {float(mBacking.getHeight()) / float(mBacking.getWidth()), 1.0f};
    const float millimetres = Units::getConversionFactor(uint32_t(options.units), 0);
    static const float kDirections[2][2] = {{1, 0}, {0, 1}};
    static const char* const kNames[2] = {"Scatter Blur 1", "Scatter Blur 2"};
    // Step 0 blurs along x and step 1 along y, each with its own input and output. Splitting the
    // blur this way costs about 2n samples a pixel where a square kernel of width n would need n *
    // n. The order matters, as the texture published above is the one step 1 writes.
    for (int i = 0; i < 2; ++i) {
        rux::ProfileGroupScope g(kNames[i]);
        rux::Render::setOutput(&mBacking.scatterBlurOutput[i]);
        // The shader is set again in each step and its inputs after it, so neither step relies on
        // what the other left bound.
        rux::Render::setShader(&blur->getShader());
        rux::Render::setParamTex(RUX_PARAM("tInput"), mBacking.scatterBlurInput[i]);
        rux::Render::setParamTex(RUX_PARAM("tScatterColor"), &mBacking.scatterColor);
        rux::Render::setParamTex(RUX_PARAM("tScatterDir"), &mBacking.scatterDir);
        if (mRotationNoise && mRotationNoise->getTexture().valid(false))
            rux::Render::setParamTex(RUX_PARAM("tNoise"), &mRotationNoise->getTexture());
        rux::Render::setParamTex(RUX_PARAM("tNormalTex"), &mBacking.prepassNormal);
        rux::Render::setParam4f(RUX_PARAM("uNoiseScaleBias"), noise);
        rux::Render::setParam2f(RUX_PARAM("uAspect"), aspect);
        rux::Render::setParam2f(RUX_PARAM("uDirection"), kDirections[i]);
        rux::Render::setParam1f(RUX_PARAM("uMillimeterScale"), millimetres);
        drawFullscreen(blur);
    }
    rux::Render::popDepthStencilState();
}

}  // namespace qorv
