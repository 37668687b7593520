#include "effects/EffectPaintStrokeSurface.h"

#include "core/Log.h"
#include "effects/Effect3D.h"
#include "effects/EffectFill.h"
#include "image/BufferDesc.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/TextureDesc.h"
#include "texproject/Channels.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"
#include "texproject/Projector.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <cmath>

namespace qorv {

StrokeSurfaceContent::StrokeSurfaceContent(const MaterialSurface& surface) : mSurface(surface) {}

StrokeSurfaceContent::~StrokeSurfaceContent() = default;

bool StrokeSurfaceContent::runsAlongTube(uint32_t projectorMode)
{
    return projectorMode == uint32_t(Projector::FitToBrush) || projectorMode == uint32_t(Projector::FitToSpline) ||
           projectorMode == uint32_t(Projector::TileStrip);
}

const rux::Texture* StrokeSurfaceContent::content(uint32_t channel, const UDIMTile& tile, const rux::Texture& target,
                                                bool& along)
{
    along = runsAlongTube(uint32_t(mSurface.projector.mode));
    if (channel >= uint32_t(kChannelCount) || !target.valid(false))
        return nullptr;
    // A surface read from a file holds its textures as names until it is loaded.
    if (mSurface.unloaded)
        mSurface.load();
    const MaterialSurface::Channel::RenderMethod method = mSurface.whatMethod(int32_t(channel));
    if (method == MaterialSurface::Channel::Color)
        return nullptr;
    // A texture that did not load (said when the surface loaded) has nothing to lay: the
    // fill would draw its white stand-in.
    if (method == MaterialSurface::Channel::Texture && !mSurface.channel(int32_t(channel)).getTexture(tile))
        return nullptr;
    const std::pair<UDIMTile, uint32_t> key{tile, channel};
    if (mFailed.count(key))
        return nullptr;
    SmartReference<TextureResource>& slot = mContent[key];
    if (!slot)
        slot = draw(channel, tile, target, along);
    if (!slot) {
        mContent.erase(key);
        mFailed.insert(key);
        if (!mReported)
            Log::warning("Paint: the tool's surface could not be drawn for channel %s of tile %s; the stroke lays "
                         "its colour there",
                         getChannelName(int32_t(channel)), tile.toString().c_str());
        mReported = true;
        return nullptr;
    }
    return &slot->getTexture();
}

bool StrokeSurfaceContent::laysStrokeDirection(const UDIMTile& tile) const
{
    constexpr int32_t kDirection = 16;
    return !mSurface.channel(kDirection).getTexture(tile) &&
           mSurface.whatMethod(kDirection) != MaterialSurface::Channel::MaterialValue;
}

SmartReference<TextureResource> StrokeSurfaceContent::drawOnMeshes(uint32_t channel, const UDIMTile& tile,
                                                                 const rux::Texture& target) const
{
    LayerProject* project = LayerProject::selected;
    auto* compositor = project ? dynamic_cast<GraphCompositor*>(project->getLiveCompositor()) : nullptr;
    if (!compositor)
        return nullptr;
    std::vector<PaintingTile> tiles;
    for (PaintingTile painting : project->getPaintingTiles())
        if (painting.tile == tile) {
            painting.isUDIM = project->options.tmode == LayerProject::kTileModeUDIM;
            painting.active = true;
            painting.width = target.getDesc().width;
            painting.height = target.getDesc().height;
            tiles.push_back(painting);
        }
    if (tiles.empty())
        return nullptr;
    // The surface as a fill layer of the project shows it: a layer of its own (outside
    // the project's tree) whose fill is drawn over the tile's meshes.
    SmartReference<Layer> owner(new Layer);
    owner->project = project;
    SmartReference<EffectFill> fill(new EffectFill());
    fill->getSurface() = mSurface;
    fill->setOwner(owner.get());
    owner->effect = SmartReference<LayerEffect>(fill.get());
    Compositor::Config config;
    // No sparse paths, and nothing of this one-off render kept in the compositor's cache.
    config.flags = 0x2 | 0x200;
    config.usePaintFormat = 0;
    // The render changes the device's output and view, which the hand-over draws on.
    rux::Output* output = rux::Render::getOutput();
    const rux::Rect view = rux::Render::getViewRect();
    SmartReference<TextureResourceSet> result;
    const bool rendered = compositor->renderEffect(tiles, result, *owner, *fill, channel, config);
    rux::Render::setOutput(output);
    rux::Render::setViewRect(view);
    owner->effect = nullptr;
    TextureResource* drawn = rendered && result ? result->at(tile) : nullptr;
    if (!drawn)
        return nullptr;
    // Into the target's format as the compositor stores its channels, so the stroke lays
    // the values the fill layer would show.
    rux::TextureDesc desc = target.getDesc();
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.loadStore = false;
    SmartReference<TextureResource> laid = TextureResource::create(desc, SmartReference<Image>(), 0, tile.toUDIMIndex());
    if (!laid || !laid->getTexture().valid(false))
        return nullptr;
    formattedCopy(&laid->getTexture(), ChannelFormat(desc), &drawn->getTexture(), ChannelFormat(drawn->getDesc()),
                  kFormattedCopyStoredValues);
    rux::Render::setOutput(output);
    rux::Render::setViewRect(view);
    return laid;
}

float StrokeSurfaceContent::alongAspect(uint32_t channel, const UDIMTile& tile) const
{
    if (channel >= uint32_t(kChannelCount) ||
        mSurface.whatMethod(int32_t(channel)) != MaterialSurface::Channel::Texture)
        return 1.0f;
    const TextureResource* texture = mSurface.channel(int32_t(channel)).getTexture(tile);
    if (!texture || texture->getDesc().width == 0 || texture->getDesc().height == 0)
        return 1.0f;
    return float(texture->getDesc().width) / float(texture->getDesc().height);
}

float StrokeSurfaceContent::sheetAspect(const UDIMTile& tile) const
{
    for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c)
        if (mSurface.whatMethod(int32_t(c)) == MaterialSurface::Channel::Texture &&
            mSurface.channel(int32_t(c)).getTexture(tile))
            return alongAspect(c, tile);
    return 1.0f;
}

rux::TextureDesc StrokeSurfaceContent::contentDesc(const rux::TextureDesc& given, bool along)
{
    rux::TextureDesc desc;
    desc.width = along ? kAlongSide : given.width;
    desc.height = along ? kAlongSide : given.height;
    desc.format = given.format;
    desc.sRGB = given.sRGB;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    // Read between texels along a tube, repeating down its length.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = 1;
    desc.sampler.maxAnisotropy = 1;
    return desc;
}

bool StrokeSurfaceContent::fillsTube(uint32_t channel, const UDIMTile& tile, bool& along)
{
    along = runsAlongTube(uint32_t(mSurface.projector.mode));
    if (channel >= uint32_t(kChannelCount))
        return false;
    if (mSurface.unloaded)
        mSurface.load();
    const int32_t c = int32_t(channel);
    return fillLaysTube(c) &&
           (mSurface.whatMethod(c) != MaterialSurface::Channel::Texture || mSurface.channel(c).getTexture(tile));
}

bool StrokeSurfaceContent::fillLaysTube(int32_t channel) const
{
    // By UV or along the tube the fill reads a texture or evaluates the material where
    // the tube places it; a texture placed by position is read at each texel's surface
    // point where the fill layer reads it so (Tri-Planar, Planar, over a project's
    // meshes), and by UV where that layer lays it by UV (3D, Sticker:
    // readsAsFillLayerByUV), so every texture is the fill's to lay. The fill layer lays a
    // material in the tile's texture space whatever its projector: by UV, unless it runs
    // along the tube. A solid material is one colour wherever it is placed: the fill's
    // white source adjusted to the material's goal colour.
    switch (mSurface.whatMethod(channel)) {
    case MaterialSurface::Channel::Texture: return true;
    case MaterialSurface::Channel::MaterialValue: return bool(mSurface.getMaterial());
    case MaterialSurface::Channel::SolidMaterial: return true;
    default: return false;
    }
}

bool StrokeSurfaceContent::readsByPosition(int32_t channel) const
{
    if (mSurface.whatMethod(channel) != MaterialSurface::Channel::Texture)
        return false;
    const Projector::Mode mode = mSurface.projector.mode;
    const LayerProject* project = LayerProject::selected;
    return (mode == Projector::TriPlanar || mode == Projector::Planar) && project &&
           !project->linkedMeshes.meshes.empty();
}

bool StrokeSurfaceContent::readsAsFillLayerByUV(int32_t channel) const
{
    return mSurface.whatMethod(channel) == MaterialSurface::Channel::Texture &&
           mSurface.projector.isMeshDependent() && !runsAlongTube(uint32_t(mSurface.projector.mode)) &&
           !readsByPosition(channel);
}

LayerRenderConfig StrokeSurfaceContent::uvFillConfig(uint32_t channel, const UDIMTile& tile,
                                                     const rux::TextureDesc& desc)
{
    PaintingTileDesc tileDesc;
    tileDesc.width = desc.width;
    tileDesc.height = desc.height;
    tileDesc.tile = tile;
    const PaintingTile painting(tileDesc, true, nullptr);
    LayerRenderConfig config(channel, ChannelFormat(desc), painting, 0);
    config.projectorMode = LayerRenderConfig::kProjectorUV;
    return config;
}

LayerRenderConfig StrokeSurfaceContent::tubeFillConfig(uint32_t channel, const UDIMTile& tile,
                                                       const rux::TextureDesc& target) const
{
    // The tube places the surface; the fill reads it by the coordinates it is handed, or
    // by position through the projector's box.
    LayerRenderConfig config = uvFillConfig(channel, tile, target);
    if (readsByPosition(int32_t(channel))) {
        config.projectorMode = uint32_t(mSurface.projector.mode);
        Effect3D::placeTransform(config, mSurface.projector, Effect3D::axisBoundsOf(LayerProject::selected));
    }
    return config;
}

bool StrokeSurfaceContent::bindTubeFill(uint32_t channel, const UDIMTile& tile, const rux::TextureDesc& target,
                                        const std::vector<ShaderResourceDesc::Define>& defines) const
{
    if (channel >= uint32_t(kChannelCount))
        return false;
    const int32_t c = int32_t(channel);
    // As the layers' fills take it (adjusted), with the tube's defines.
    SurfaceFillParams params = getSurfaceFillParams(c, 0, mSurface);
    const Projector& projector = mSurface.projector;
    const bool positional = readsByPosition(c);
    if (positional && projector.mode == Projector::Planar)
        params.defines.emplace_back("SURFACE_PLANAR");
    const bool layerByUV = readsAsFillLayerByUV(c);
    if (layerByUV)
        params.defines.emplace_back("SURFACE_LAYER_ADJUST");
    // The material's paint pass evaluates the material once the tube's walk has found the
    // record, in divergent flow: its maps are read over the steps the tube measures
    // before the walk. A program define, because the material's subroutines come before
    // the pass's own text.
    if (mSurface.whatMethod(c) == MaterialSurface::Channel::MaterialValue)
        params.defines.emplace_back("MATERIAL_TEXTURE_GRADS");
    LayerRenderConfig config = tubeFillConfig(channel, tile, target);
    // Tri-Planar weighs its projections by the normal tilted toward the project's Normal
    // map, as the fill layer does, through the input map stage and the meshes' tangents.
    LayerProject* project = LayerProject::selected;
    float influence = positional ? EffectFill::normalInfluenceOf(projector, project, tile) : 0.0f;
    if (influence > 0.0f &&
        !config.inputMapStage.add(EffectFill::kFillNormalMap, project->getInputMap(EffectFill::kFillNormalMap, true),
                                  tile))
        influence = 0.0f;
    if (influence > 0.0f)
        params.defines.emplace_back("EFFECT_TANGENTS");
    params.defines.insert(params.defines.end(), defines.begin(), defines.end());
    if (!mSurface.fillBind(config, params, PaintCompositeParams(), nullptr)) {
        unbindTubeFill();
        return false;
    }
    if (positional) {
        // The projector's box over the project's meshes, as the fill layer places it.
        Effect3D::Placement placement = Effect3D::placementOf(projector, Effect3D::axisBoundsOf(LayerProject::selected));
        const vec4& uv = placement.uv;
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y) || !std::isfinite(uv.z) || !std::isfinite(uv.w))
            placement.uv = vec4(1.0f, 1.0f, 0.0f, 0.0f);
        Effect3D::bindPlacementParams(placement, config, projector);
        rux::Render::setParam1i(RUX_PARAM("uSurfaceClampPlanar"),
                                projector.mode == Projector::Planar && projector.clampPlanar ? 1 : 0);
        rux::Render::setParam1f(RUX_PARAM("uTriPlanarFade"),
                                std::isfinite(projector.triplanarFade) ? projector.triplanarFade : 0.5f);
        rux::Render::setParam1f(RUX_PARAM("uTriPlanarNormalFactor"), influence);
    }
    if (positional || layerByUV) {
        // Adjusted as the fill layer adjusts the texture (around its mean), not as the
        // surface's own fill does, so the stroke lays what that layer shows.
        EffectFill::TextureAdjustmentNames names;
        names.mean = RUX_PARAM("uTubeSurfaceMean");
        names.goal = RUX_PARAM("uTubeSurfaceGoal");
        names.contrast = RUX_PARAM("uTubeSurfaceContrast");
        names.invert = RUX_PARAM("uTubeSurfaceInvert");
        names.hasGoal = RUX_PARAM("uTubeSurfaceHasGoal");
        names.flipGreen = RUX_PARAM("uTubeSurfaceFlipGreen");
        names.grey = RUX_PARAM("uTubeSurfaceGrey");
        names.normal = RUX_PARAM("uTubeSurfaceNormal");
        EffectFill::bindTextureAdjustment(EffectFill::textureAdjustment(mSurface, channel, ChannelFormat(target)), names);
    }
    return true;
}

void StrokeSurfaceContent::unbindTubeFill() const
{
    mSurface.fillUnbind();
    rux::Render::setShader(nullptr);
}

void StrokeSurfaceContent::preloadFill(uint32_t channel, const rux::TextureDesc& target,
                                       const std::vector<ShaderResourceDesc::Define>* tubeDefines)
{
    if (channel >= uint32_t(kChannelCount))
        return;
    if (mSurface.unloaded)
        mSurface.load();
    const int32_t c = int32_t(channel);
    const MaterialSurface::Channel::RenderMethod method = mSurface.whatMethod(c);
    const bool along = runsAlongTube(uint32_t(mSurface.projector.mode));
    if (method == MaterialSurface::Channel::Color)
        return;
    // A tube lays such a channel through the fill itself (fillsTube).
    if (tubeDefines && fillLaysTube(c) && bindTubeFill(channel, UDIMTile{0, 0}, target, *tubeDefines))
        unbindTubeFill();
    // Elsewhere a solid material is a clear of its colour, no program.
    if (method == MaterialSurface::Channel::SolidMaterial)
        return;
    // A surface placed by position is drawn as its fill layer draws it.
    if (!along && mSurface.projector.isMeshDependent())
        return;
    // Binding alone builds the program; the draw is the stroke's.
    mSurface.fillBind(uvFillConfig(channel, UDIMTile{0, 0}, contentDesc(target, along)),
                      getSurfaceFillParams(c, 0, mSurface), PaintCompositeParams(), nullptr);
    mSurface.fillUnbind();
    rux::Render::setShader(nullptr);
}

SmartReference<TextureResource> StrokeSurfaceContent::draw(uint32_t channel, const UDIMTile& tile,
                                                         const rux::Texture& target, bool along) const
{
    // A surface placed by position on the mesh is drawn over the meshes, as its fill
    // layer would be; along a tube, or without a project to draw in, by UV.
    if (!along && mSurface.projector.isMeshDependent() &&
        mSurface.whatMethod(int32_t(channel)) != MaterialSurface::Channel::SolidMaterial)
        if (SmartReference<TextureResource> placed = drawOnMeshes(channel, tile, target))
            return placed;

    const rux::TextureDesc desc = contentDesc(target.getDesc(), along);
    if (desc.width == 0 || desc.height == 0)
        return nullptr;
    SmartReference<TextureResource> texture = TextureResource::create(desc, SmartReference<Image>(), 0, tile.toUDIMIndex());
    if (!texture || !texture->getTexture().valid(false))
        return nullptr;
    // Drawn while a stroke hands over: whatever was bound carries on afterwards.
    LayerPaintSupport::OutputKeeper keep(true);
    rux::Output output;
    if (!output.create(&texture->getTexture(), nullptr))
        return nullptr;
    rux::Render::setOutput(&output);
    const int32_t c = int32_t(channel);
    if (mSurface.whatMethod(c) == MaterialSurface::Channel::SolidMaterial) {
        // A solid material lays its goal (its mean unless a goal is set), inverted on
        // request, as the fill lays it; on two channels a grey with its alpha.
        const vec4 goal = mSurface.getFilledColor(c);
        if (rux::TextureDesc::pixelFormatIsDualChannel(desc.format))
            rux::Render::clear(rux::CLEAR_COLOR0, goal.x, 1.0f, 0.0f, 1.0f);
        else
            rux::Render::clear(rux::CLEAR_COLOR0, goal.x, goal.y, goal.z, 1.0f);
    } else {
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        // The fill draws by UV; along a tube its square is the texture's own.
        const LayerRenderConfig config = uvFillConfig(channel, tile, desc);
        // As the layers' fills take it (adjusted; a mask fed by a material channel).
        const SurfaceFillParams params = getSurfaceFillParams(c, 0, mSurface);
        if (!mSurface.fill(config, params, PaintCompositeParams())) {
            rux::Render::setOutput(nullptr);
            return nullptr;
        }
    }
    rux::Render::setOutput(nullptr);
    return texture;
}

}  // namespace qorv
