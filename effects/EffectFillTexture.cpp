// A fill's texture channels drawn with the channel's adjustments (contrast around the
// texture's mean, invert, a goal colour for that mean, the Normal map's handedness) and
// the projector's placement: by UV, or tri-planar and planar over the meshes.
#include "effects/EffectFill.h"

#include "effects/Effect3D.h"

#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "texproject/InputMap.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <cmath>

namespace qorv {

struct EffectFillTexturePayload : RenderPassPayload {
    LayerRenderConfig config;
    // Where the projector lays the texture (identity unless UV-placed or positional).
    Effect3D::Placement placement;
    bool planar = false, clampPlanar = false;
    float triplanarFade = 0.5f;
    // The Normal map's share of the weighing normal; the map is in the config's stage.
    float normalInfluence = 0.0f;
    GraphRender::Handle output;
    // The surface's texture, which outlives the graph's execution.
    const rux::Texture* texture = nullptr;
    EffectFill::TextureAdjustment adjustment;

    explicit EffectFillTexturePayload(const LayerRenderConfig& c) : config(c) {}
};

namespace {

bool fillSameRgb(const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

void EffectFill::setupAdjustColor(LayerShaderLibrary::Permutation& permutation, bool grey, bool normal)
{
    permutation.extraDefines.emplace_back("SURFACE_ADJUSTMENT");
    if (grey)
        permutation.extraDefines.emplace_back("IS_GRAYSCALE");
    if (normal)
        permutation.extraDefines.emplace_back("SURFACE_NORMAL");
}

bool EffectFill::textureGoal(uint32_t channel) const { return textureGoal(mSurface, channel); }

bool EffectFill::textureGoal(const MaterialSurface& surface, uint32_t channel)
{
    // Every channel starts with the project's default colour as a goal of its own (the
    // surface counts a colour set without a source as the user's); a texture set later
    // aims at its own mean until the user picks another colour.
    const MaterialSurface::Channel::ChannelParams& p = surface.channel(int32_t(channel)).params();
    return p.custGoal && !fillSameRgb(p.color, p.histmn) &&
           !fillSameRgb(p.color, LayerProject::getDefaultChannelColor(int32_t(channel), true));
}

EffectFill::TextureAdjustment EffectFill::textureAdjustment(const MaterialSurface& surface, uint32_t channel,
                                                            const ChannelFormat& format)
{
    const MaterialSurface::Channel& ch = surface.channel(int32_t(channel));
    const MaterialSurface::Channel::ChannelParams& p = ch.params();
    TextureAdjustment out;
    out.mean = p.histmn;
    out.goal = p.color;
    out.contrast = std::isfinite(p.cont) ? p.cont : 1.0f;
    out.invert = p.invert;
    out.hasGoal = textureGoal(surface, channel);
    out.flipGreen = p.lefty;
    out.normal = (ch.adjustFlags & MaterialSurface::Channel::AdjustNormal) != 0;
    out.grey = !out.normal && format.components < 3;
    return out;
}

void EffectFill::bindTextureAdjustment(const TextureAdjustment& a) { bindTextureAdjustment(a, TextureAdjustmentNames()); }

void EffectFill::bindTextureAdjustment(const TextureAdjustment& a, const TextureAdjustmentNames& names)
{
    rux::Render::setParam4f(names.mean, &a.mean.x, 1);
    rux::Render::setParam4f(names.goal, &a.goal.x, 1);
    rux::Render::setParam1f(names.contrast, a.contrast);
    rux::Render::setParam1i(names.invert, a.invert ? 1 : 0);
    rux::Render::setParam1i(names.hasGoal, a.hasGoal ? 1 : 0);
    rux::Render::setParam1i(names.flipGreen, a.flipGreen ? 1 : 0);
    if (names.grey)
        rux::Render::setParam1i(names.grey, a.grey ? 1 : 0);
    if (names.normal)
        rux::Render::setParam1i(names.normal, a.normal ? 1 : 0);
}

bool EffectFill::textureUVPlaced() const
{
    const Projector& projector = mSurface.projector;
    if (projector.mode != Projector::UV)
        return false;
    const vec4 uv = projector.getUVScaleBias();
    const float r = std::fmod(projector.uvRotation, 360.0f);
    return uv.x != 1.0f || uv.y != 1.0f || uv.z != 0.0f || uv.w != 0.0f || (r != 0.0f && std::isfinite(r));
}

bool EffectFill::texturePositional() const
{
    const uint32_t mode = mSurface.projector.mode;
    const LayerProject* project = getProject();
    return (mode == Projector::TriPlanar || mode == Projector::Planar) && project &&
           !project->linkedMeshes.meshes.empty();
}

float EffectFill::textureNormalInfluence(const UDIMTile& tile) const
{
    return texturePositional() ? normalInfluenceOf(mSurface.projector, getProject(), tile) : 0.0f;
}

float EffectFill::normalInfluenceOf(const Projector& projector, LayerProject* project, const UDIMTile& tile)
{
    if (projector.mode != Projector::TriPlanar || !project || project->linkedMeshes.meshes.empty())
        return 0.0f;
    const float influence = std::isfinite(projector.triplanarFragNormal)
                                ? std::clamp(projector.triplanarFragNormal, 0.0f, 1.0f)
                                : 0.0f;
    InputMap* normal = influence > 0.0f ? project->getInputMap(kFillNormalMap, true) : nullptr;
    return normal && normal->valid(tile) ? influence : 0.0f;
}

bool EffectFill::textureAdjusted(uint32_t channel) const
{
    const MaterialSurface::Channel& ch = mSurface.channel(int32_t(channel));
    const MaterialSurface::Channel::ChannelParams& p = ch.params();
    if (ch.adjustFlags & MaterialSurface::Channel::AdjustNormal)
        return p.cont != 1.0f || p.lefty;
    return p.cont != 1.0f || p.invert || textureGoal(channel);
}

GraphRender::Handle EffectFill::setupAdjustedTexture(GraphRender& context, const PaintingTile& tile, uint32_t channel,
                                                     const LayerBlendStage& stage, const rux::Texture* texture) const
{
    const ChannelFormat format = context.requestFormat(channel);
    SmartReference<EffectFillTexturePayload> payload(
        new EffectFillTexturePayload(LayerRenderConfig(channel, format, tile, getUID())));
    payload->config.blendStage = stage;
    payload->texture = texture;
    const Projector& projector = mSurface.projector;
    if (textureUVPlaced() || texturePositional()) {
        const AxisBounds bounds = Effect3D::axisBoundsOf(getProject());
        payload->placement = Effect3D::placementOf(projector, bounds);
        Effect3D::placeTransform(payload->config, projector, bounds);
        // Not-a-number tiling or offsets from a file read as the identity.
        const vec4& uv = payload->placement.uv;
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y) || !std::isfinite(uv.z) || !std::isfinite(uv.w))
            payload->placement.uv = vec4(1.0f, 1.0f, 0.0f, 0.0f);
    }
    if (texturePositional()) {
        // Drawn over the meshes, which give each texel its surface point and normal.
        payload->config.projectorMode = uint32_t(projector.mode);
        payload->planar = projector.mode == Projector::Planar;
        payload->clampPlanar = payload->planar && projector.clampPlanar;
        payload->triplanarFade = projector.triplanarFade;
        // The pass reads the Normal map through the input-map stage, which names it to
        // the shader (USE_INPUT_NORMAL) only when the tile has one.
        payload->normalInfluence = textureNormalInfluence(tile.tile);
        if (payload->normalInfluence > 0.0f &&
            !payload->config.inputMapStage.add(kFillNormalMap, getProject()->getInputMap(kFillNormalMap, true),
                                               tile.tile))
            payload->normalInfluence = 0.0f;
    }
    payload->adjustment = textureAdjustment(mSurface, channel, format);
    payload->output = context.requestAttachment(tile, format);
    SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
    payload->config.registerRenderPassDependencies(*pass);
    pass->addOutput(payload->output);
    setPassRender(*pass, this, &EffectFill::renderAdjustedTexture, payload);
    return payload->output;
}

void EffectFill::renderAdjustedTexture(const GraphRender* context, const EffectFillTexturePayload* payload) const
{
    if (!context || !payload || !payload->texture || !payload->texture->valid(false))
        return;
    const LayerRenderConfig& config = payload->config;
    LayerShaderLibrary::Permutation permutation(config);
    setupAdjustColor(permutation, payload->adjustment.grey, payload->adjustment.normal);
    if (payload->planar)
        permutation.extraDefines.emplace_back("SURFACE_PLANAR");
    if (payload->normalInfluence > 0.0f)
        permutation.extraDefines.emplace_back("EFFECT_TANGENTS");
    const SmartReference<ShaderResource> shader = mTextureLibrary.get(permutation, true);
    if (!shader || !shader->finalize())
        return;
    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), payload->texture);
    Effect3D::bindPlacementParams(payload->placement, config, mSurface.projector);
    bindTextureAdjustment(payload->adjustment);
    rux::Render::setParam1i(RUX_PARAM("uSurfaceClampPlanar"), payload->clampPlanar ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uTriPlanarFade"), std::isfinite(payload->triplanarFade) ? payload->triplanarFade : 0.5f);
    rux::Render::setParam1f(RUX_PARAM("uTriPlanarNormalInfluence"), payload->normalInfluence);
    // Over the meshes when placed by position, else a full-tile quad.
    if (config.projectorMode & Projector::kMeshDependentModes)
        context->compositeAuto(config);
    else
        context->compositeQuad(config);
    rux::Render::setShader(nullptr);
}

}  // namespace qorv
