// How a vector layer hands its pixels to the layer compositor: which of the three
// paths a channel of a tile takes, the pass it declares, and the composite that draws
// Tube and Solid strokes from the tile's segment records.
#include "spline/tools/EffectSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "effects/Effect3D.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/MaterialSurface.h"
#include "texproject/Projector.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerRenderConfig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

// The stroke's space as the composite reads it: UV, a plane, or world space.
constexpr int32_t kSplineRenderSpaceUV = 0;
constexpr int32_t kSplineRenderSpacePlane = 1;
constexpr int32_t kSplineRenderSpaceWorld = 2;

int32_t splineRenderSpace(const SplineBase& spline)
{
    switch (spline.getSplineType()) {
    case SplineType::Projected:
        return kSplineRenderSpacePlane;
    case SplineType::Geodesic:
        return kSplineRenderSpaceWorld;
    default:
        return kSplineRenderSpaceUV;
    }
}

// Empty bounds (no path) would cull every texel; a finite box is what the shader takes.
void splineRenderBounds(const DiscretizedSpline::TileData& data, float lo[4], float hi[4])
{
    for (int k = 0; k < 3; ++k) {
        const bool finite = std::isfinite(data.boundsMin[k]) && std::isfinite(data.boundsMax[k]);
        lo[k] = finite ? data.boundsMin[k] : -std::numeric_limits<float>::max();
        hi[k] = finite ? data.boundsMax[k] : std::numeric_limits<float>::max();
    }
    lo[3] = hi[3] = 0.0f;
}

} // namespace

EffectSpline::TilePath EffectSpline::tilePath(uint32_t channel, const UDIMTile& tile) const
{
    if (!relevant(channel) || !hasShapes())
        return TilePath::None;
    if (getRenderMode() == SplineRenderMode::Brush)
        return laysChannelBuffers() ? TilePath::ChannelBuffers : TilePath::StrokeMask;
    // Only tiles that some stroke reaches have records; the others are left as they are.
    const auto& tiles = spline->discretized.getTileData();
    const auto found = tiles.find(tile);
    if (found == tiles.end() || found->second.segments.empty())
        return TilePath::None;
    return TilePath::Vector;
}

GraphRender::Handle EffectSpline::setupTile(GraphRender& context, const GraphRender::Handle& input,
                                            const PaintingTile& tile, uint32_t channel,
                                            const LayerBlendStage& stage) const
{
    if (!relevant(channel) || !context.mRenderGraph)
        return Effect::setupTile(context, input, tile, channel, stage);
    updateScaleFactor();
    preprocess();
    switch (tilePath(channel, tile.tile)) {
    case TilePath::None:
        break;
    case TilePath::ChannelBuffers:
        // Strokes fitted to the brush are laid into the layer's channel buffers, which
        // the layer composites as a paint layer does.
        paintChannelBuffers(channel);
        return EffectRasterized::setupTile(context, input, tile, channel, stage);
    case TilePath::StrokeMask:
    case TilePath::Vector: {
        const bool brush = getRenderMode() == SplineRenderMode::Brush;
        // A tile no brush stroke reached is left as it is.
        if (brush && (!paintStrokeMasks() || !strokeMaskTexture(tile.tile)))
            break;
        LayerRenderConfig config = renderConfig(channel, context.requestFormat(channel), tile, stage);
        config.coverage = Effect::getEffectiveMaskCoverage(&context, tile.tile);
        // Textures and materials are laid in UV, along the stroke, by position and along a
        // Tube's tile strip; under a projection the layer does not offer (a file's) a
        // stroke shows the channel's colour, which the log says once.
        if (strokeMaterial(channel, tile.tile).unsupported && !mReportedFlatColour) {
            mReportedFlatColour = true;
            Log::warning("Vector layer: material and texture channels are not drawn under this projection; "
                         "these strokes take the channel colour");
        }
        if (!brush)
            updateLookup(tile.tile);
        // The pass starts from a cleared target that its program blends the stack into:
        // without a program the stack below would be lost, so the layer is left out.
        if (!vectorShader(config))
            break;
        SmartReference<RenderPass> pass = context.mRenderGraph->declareRenderPass();
        config.registerRenderPassDependencies(*pass);
        GraphRender::Handle result =
            declareResultAttachment(context, input, *pass, config, getDefaultClearColor(channel), false);
        if (!result)
            break;
        if (input)
            pass->addInput(input);
        pass->addOutput(result);
        pass->setExecuteCallback(
            SmartReference<RenderMethod>(new RenderMethodFunction<EffectSpline, GraphRender, EffectRasterizedPayload>(
                this, &EffectSpline::render)),
            SmartReference<EffectRasterizedPayload>(new EffectRasterizedPayload(config, input, result)));
        return result;
    }
    }
    return Effect::setupTile(context, input, tile, channel, stage);
}

void EffectSpline::render(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (!context || !payload)
        return;
    if (getRenderMode() == SplineRenderMode::Brush) {
        if (laysChannelBuffers())
            EffectRasterized::render(context, payload);
        else
            renderAsStrokeMask(context, payload);
        return;
    }
    renderAsVector(context, payload);
}

namespace {

// The defines of the variant that lays the stroke material's swatch, by UV or by position.
void addMaterialDefines(LayerShaderLibrary::Permutation& permutation, const EffectSpline::StrokeMaterial& material)
{
    if (!material.swatch)
        return;
    permutation.extraDefines.emplace_back("SPLINE_MATERIAL_TEXTURE");
    if (!material.positional)
        return;
    permutation.positional = true;
    permutation.extraDefines.emplace_back("SPLINE_MATERIAL_POSITIONAL");
    if (material.planar)
        permutation.extraDefines.emplace_back("SURFACE_PLANAR");
}

}  // namespace

void EffectSpline::bindPositionalMaterial(const LayerRenderConfig& config) const
{
    const Projector& projector = style().surface.projector;
    const AxisBounds bounds = Effect3D::axisBoundsOf(getProject());
    Effect3D::Placement placement = Effect3D::placementOf(projector, bounds);
    // Not-a-number tiling or offsets from a file read as the identity.
    const vec4& uv = placement.uv;
    if (!std::isfinite(uv.x) || !std::isfinite(uv.y) || !std::isfinite(uv.z) || !std::isfinite(uv.w))
        placement.uv = vec4(1.0f, 1.0f, 0.0f, 0.0f);
    Effect3D::bindPlacementParams(placement, config, projector);
    rux::Render::setParam1i(RUX_PARAM("uSplineMaterialClamp"), projector.clampPlanar ? 1 : 0);
    rux::Render::setParam1f(RUX_PARAM("uSplineTriPlanarFade"),
                            std::isfinite(projector.triplanarFade) ? projector.triplanarFade : 0.5f);
    // The channel's adjustments, as a fill of the same surface makes them.
    const MaterialSurface& surface = style().surface;
    const int32_t c = int32_t(config.channel);
    const MaterialSurface::Channel& ch = surface.channel(c);
    const MaterialSurface::Channel::ChannelParams& p = ch.params();
    const auto sameRgb = [](const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // A colour of the user's own that differs from the texture's mean and from the
    // project's default is aimed at; a texture set later aims at its own mean.
    const bool goal = p.custGoal && !sameRgb(p.color, p.histmn) &&
                      !sameRgb(p.color, LayerProject::getDefaultChannelColor(c, true));
    const bool normal = (ch.adjustFlags & MaterialSurface::Channel::AdjustNormal) != 0;
    rux::Render::setParam4f(RUX_PARAM("uSplineMaterialMean"), &p.histmn.x);
    rux::Render::setParam4f(RUX_PARAM("uSplineMaterialGoal"), &p.color.x);
    // A contrast from a file or script that is not a number keeps the texture as it is.
    rux::Render::setParam1f(RUX_PARAM("uSplineMaterialContrast"), std::isfinite(p.cont) ? p.cont : 1.0f);
    rux::Render::setParam1i(RUX_PARAM("uSplineMaterialInvert"), p.invert ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uSplineMaterialHasGoal"), goal ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uSplineMaterialFlipGreen"), p.lefty ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uSplineMaterialNormal"), normal ? 1 : 0);
    rux::Render::setParam1i(RUX_PARAM("uSplineMaterialGrey"),
                            !normal && config.formatStage.outputFormat.components < 3 ? 1 : 0);
}

LayerShaderLibrary::Permutation EffectSpline::vectorPermutation(const LayerRenderConfig& config) const
{
    LayerShaderLibrary::Permutation permutation(config);
    if (getRenderMode() == SplineRenderMode::Brush) {
        // The brush painted the strokes: the composite reads their mask, nothing else.
        addMaterialDefines(permutation, strokeMaterial(config.channel, config.tile.tile));
        // Strokes painted on a decal plane are read at each texel's surface point.
        if (dynamic_cast<const ProjectedSpline*>(spline.get())) {
            permutation.positional = true;
            permutation.extraDefines.emplace_back("PROJECTED_SPLINE");
        }
        return permutation;
    }
    bool looked = false;
    if (spline) {
        const auto& tiles = spline->discretized.getTileData();
        const auto found = tiles.find(config.tile.tile);
        looked = found != tiles.end() && found->second.lookup;
    }
    // Strokes off the UV layout read the surface point of every texel, whatever the
    // material's projection: such layers always draw the meshes.
    if (spline && splineRenderSpace(*spline) != kSplineRenderSpaceUV)
        permutation.positional = true;
    for (const std::string& define : compositeDefines())
        // Without a lookup (too many records for one) every record is read per texel.
        if (looked || define != "USE_SEGMENT_ID_CACHE")
            permutation.extraDefines.emplace_back(define.c_str());
    // The variant that lays a swatch of the channel's texture or material.
    addMaterialDefines(permutation, strokeMaterial(config.channel, config.tile.tile));
    if (getRenderMode() == SplineRenderMode::Solid && spline) {
        // One program per hierarchy: the shapes' boolean combination is compiled in.
        std::string code = spline->getHierarchyAsShaderCode();
        while (!code.empty() && (code.back() == ';' || code.back() == ' '))
            code.pop_back();
        permutation.extraDefines.emplace_back("SHAPE_COUNT",
                                              std::to_string(std::max(spline->getShapeCount(), 1)).c_str());
        permutation.extraDefines.emplace_back("ALL_SHAPES_EQUATION", code.c_str());
    }
    return permutation;
}

void EffectSpline::bindStrokeProfile() const
{
    std::array<float, SplineDeformationParams::kShaderValueCount> values{};
    buildParams().deformation.applyToShader(values);
    float packed[16] = {};
    std::copy(values.begin(), values.end(), packed);
    rux::Render::setParam4f(RUX_PARAM("uSplineDeformation"), packed, 4);
}

void EffectSpline::bindProfileAndMask(uint32_t channel) const
{
    const rux::Texture* white = LayerUtil::getWhiteTexture();
    const auto usable = [white](const TextureResource* texture) {
        return texture && texture->getTexture().valid(false) ? &texture->getTexture() : white;
    };
    const VectorSettings& vector = style().vector;
    // Each is bound only under the define that declares it.
    if (vector.contourAmplitude != 0.0f) {
        // Without the profile's texture the stroke is laid flat rather than from a stand-in.
        const TextureResource* profile = getContourTexture().contourTexture.get();
        const bool drawable = profile && profile->getTexture().valid(false);
        const bool varies = contourVaries();
        const bool shaped = drawable && contourShapesChannel(channel);
        const bool tilted = drawable && varies && contourTiltsChannel(channel);
        const float contour[4] = {vector.contourAmplitude, shaped ? 1.0f : 0.0f, tilted ? 1.0f : 0.0f,
                                  varies ? 1.0f : 0.0f};
        rux::Render::setParam4f(RUX_PARAM("uSplineContour"), contour);
        if (const rux::Texture* texture = usable(profile))
            rux::Render::setParamTex(RUX_PARAM("tSplineContour"), texture);
    }
    if (const TextureResource* mask = maskTexture()) {
        if (const rux::Texture* texture = usable(mask))
            rux::Render::setParamTex(RUX_PARAM("tSplineMask"), texture);
        const matrix transform = vector.getMaskTransform();
        rux::Render::setParam44f(RUX_PARAM("uSplineMaskTransform"), transform.m);
        rux::Render::setParam1f(RUX_PARAM("uSplineMaskRepeat"), maskRepeatLength());
    }
}

float EffectSpline::maskRepeatLength() const
{
    // One repeat keeps the mask's own aspect across the stroke's width, drawn out by the
    // stretch; a degenerate setting falls back to one width.
    const float width = spline ? spline->discretized.width : 0.0f;
    const float length = width * getAttachedTextureAspect(*this) * style().vector.stretch;
    return std::isfinite(length) && length > 0.0f ? length : std::max(width, 1e-6f);
}

EffectSpline::StrokeMaterial EffectSpline::strokeMaterial(uint32_t channel, const UDIMTile& tile) const
{
    constexpr uint32_t kSwatchMaterialSize = 1024, kSwatchMaxSize = 2048, kSwatchMinSize = 16;
    StrokeMaterial out;
    const MaterialSurface& surface = style().surface;
    const int32_t c = int32_t(channel);
    out.color = surface.getFilledColor(c);
    if (c < 0 || c >= kChannelCount)
        return out;
    const MaterialSurface::Channel::RenderMethod method = surface.whatMethod(c);
    // A solid material lays its goal (the material's mean unless a goal is set), inverted
    // on request, as the surface's fill lays it.
    if (method == MaterialSurface::Channel::Color || method == MaterialSurface::Channel::SolidMaterial)
        return out;
    const uint32_t projection = projectorMode();
    // Dab strokes fitted to the brush lay the channel's colour, as the paint layer's do.
    if (projection == Projector::FitToBrush)
        return out;
    const bool byPosition = projection == Projector::TriPlanar || projection == Projector::Planar;
    // A fill along a tile strip lays its material at the texel's UV, as along the spline.
    const bool tileStrip = projection == Projector::TileStrip && getRenderMode() == SplineRenderMode::Tube;
    const bool followsSpline = projection == Projector::FitToSpline || projection == Projector::TileStrip;
    if (projection != Projector::UV && !followsSpline && !byPosition) {
        out.unsupported = true;
        return out;
    }
    uint32_t size = kSwatchMaterialSize;
    if (method == MaterialSurface::Channel::Texture) {
        const TextureResource* texture = surface.channel(c).getTexture(tile);
        if (!texture)
            return out;
        const LayerProject* project = getProject();
        // Placed by position over the meshes; without meshes there is no surface point,
        // and the texture lies at the texel's UV as on a fill.
        if (byPosition && project && !project->linkedMeshes.meshes.empty()) {
            out.positional = true;
            out.planar = projection == Projector::Planar;
            out.swatch = texture;
            return out;
        }
        const rux::TextureDesc& desc = texture->getDesc();
        size = std::clamp<uint32_t>(std::max<uint32_t>(desc.width, desc.height), kSwatchMinSize, kSwatchMaxSize);
    }
    // A fill lays its material at the texel's UV; a Tube fitted to the spline, along it;
    // a tile strip, cell by cell of its sheet.
    out.alongStroke = projection == Projector::FitToSpline && getRenderMode() == SplineRenderMode::Tube;
    out.tileStrip = tileStrip;
    out.swatch = drawMaterialSwatch(channel, tile, size);
    return out;
}

const TextureResource* EffectSpline::drawMaterialSwatch(uint32_t channel, const UDIMTile& tile, uint32_t size) const
{
    const MaterialSurface& surface = style().surface;
    const uint64_t key = Hash(surface.getHash(channel)).mix(tile.u).mix(tile.v).mix(size).get();
    MaterialSwatch& slot = mMaterialSwatches[{channel, tile}];
    // A swatch that could not be drawn is not tried again until the surface changes: the
    // composite's variant and its draw ask for it in turn.
    if (slot.key == key)
        return slot.texture.get();
    slot = MaterialSwatch();
    // Asked for without a device (a headless run), it is tried again once one runs.
    if (!rux::Render::getInitialized())
        return nullptr;
    slot.key = key;
    // Linear and 16 bits a component: height and normal values keep their precision.
    const ChannelFormat format(4, 16, false);
    rux::TextureDesc desc = format.getTextureDesc(size, size, false, false);
    desc.mipLevels = 1;
    desc.renderTarget = true;
    SmartReference<TextureResource> texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    if (!texture || !texture->getTexture().valid(false))
        return nullptr;
    texture->getTexture().setDebugName("Stroke Material");
    rux::Output output;
    if (!output.create(&texture->getTexture(), nullptr))
        return nullptr;
    PaintingTileDesc tileDesc;
    tileDesc.width = tileDesc.height = size;
    tileDesc.tile = tile;
    tileDesc.active = true;
    tileDesc.link = true;
    LayerRenderConfig config(channel, ChannelFormat(desc), PaintingTile(tileDesc, true, nullptr), 0);
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    // The surface's own fill, over the whole tile; bound here rather than through fill()
    // so that a fill that cannot be made leaves the strokes their colour, not nothing.
    const bool bound = surface.fillBind(config, getSurfaceFillParams(int32_t(channel), 0, surface),
                                        PaintCompositeParams(), nullptr) != nullptr;
    if (bound) {
        int32_t coords[2];
        config.tileCoords(coords);
        const float tileParams[4] = {1.0f, 1.0f, -2.0f * float(coords[0]), -2.0f * float(coords[1])};
        const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        rux::Render::setParam4f(RUX_PARAM("uSurfaceFillTile"), tileParams);
        rux::Render::setParam4f(RUX_PARAM("uSurfaceFillRect"), rect);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::draw(6);
    }
    surface.fillUnbind();
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(previous);
    if (!bound) {
        Log::warning("Vector layer: channel %s of the strokes' material could not be drawn; the strokes take the "
                     "channel colour",
                     getChannelName(int32_t(channel)));
        return nullptr;
    }
    slot.texture = texture;
    return slot.texture.get();
}

SmartReference<ShaderResource> EffectSpline::vectorShader(const LayerRenderConfig& config) const
{
    const LayerShaderLibrary& library = getRenderMode() == SplineRenderMode::Brush ? strokeMaskLibrary : shaderLibrary;
    SmartReference<ShaderResource> shader = library.get(vectorPermutation(config), true);
    if (shader && shader->finalize())
        return shader;
    if (!mReportedShaderFailure) {
        mReportedShaderFailure = true;
        Log::error("Vector layer: the stroke program did not compile; the layer is left out");
    }
    return nullptr;
}

void EffectSpline::renderAsVector(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    if (!spline)
        return;
    const LayerRenderConfig& config = payload->config;
    const auto& tiles = spline->discretized.getTileData();
    const auto found = tiles.find(config.tile.tile);
    if (found == tiles.end() || !found->second.segmentBuffer.valid(false))
        return;
    const DiscretizedSpline::TileData& data = found->second;
    const bool fill = getRenderMode() == SplineRenderMode::Solid;
    if (fill && !data.rangeBuffer.valid(false))
        return;
    const SmartReference<ShaderResource> shader = vectorShader(config);
    if (!shader)
        return;

    const int32_t space = splineRenderSpace(*spline);
    const StrokeMaterial material = strokeMaterial(config.channel, config.tile.tile);
    const vec4 color = material.color;
    const float colorValues[4] = {color.x, color.y, color.z, color.w};
    float lo[4], hi[4];
    splineRenderBounds(data, lo, hi);
    const int32_t range[2] = {0, int32_t(data.segments.size())};
    const ProjectedSpline* projected = dynamic_cast<const ProjectedSpline*>(spline.get());

    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParamBuf(RUX_PARAM("uSegmentBuffer"), &data.segmentBuffer);
    if (fill)
        rux::Render::setParamBuf(RUX_PARAM("bSplineShapeRanges"), &data.rangeBuffer);
    rux::Render::setParam1i(RUX_PARAM("uSegmentOffset"), range[0]);
    rux::Render::setParam1i(RUX_PARAM("uSegmentCount"), range[1]);
    rux::Render::setParam1i(RUX_PARAM("uSplineSpace"), space);
    rux::Render::setParam1f(RUX_PARAM("uSplineHalfWidth"), spline->discretized.width * 0.5f);
    rux::Render::setParam4f(RUX_PARAM("uSplineColor"), colorValues);
    rux::Render::setParam3f(RUX_PARAM("uSegmentBoundsMin"), lo);
    rux::Render::setParam3f(RUX_PARAM("uSegmentBoundsMax"), hi);
    bindPlaneReach(projected);
    bindStrokeProfile();
    bindProfileAndMask(config.channel);
    if (material.swatch) {
        rux::Render::setParamTex(RUX_PARAM("tSplineMaterial"), &material.swatch->getTexture());
        const rux::Buffer& sequence = spline->discretized.getTileSequenceBuffer();
        const bool tiled = material.tileStrip && sequence.valid(false);
        rux::Render::setParam1i(RUX_PARAM("uSplineMaterialAlong"), tiled ? 2 : material.alongStroke ? 1 : 0);
        rux::Render::setParam1f(RUX_PARAM("uSplineMaterialRepeat"), maskRepeatLength());
        if (material.tileStrip) {
            const Projector::TileStripSettings& strip = style().surface.projector.tileStrip;
            const int32_t sheet[2] = {std::max(0, strip.features) + 3, std::max(1, strip.variations)};
            rux::Render::setParam2i(RUX_PARAM("uSplineTileSheet"), sheet);
            if (tiled)
                rux::Render::setParamBuf(RUX_PARAM("bSplineTileSequence"), &sequence);
        }
        if (material.positional)
            bindPositionalMaterial(config);
    }
    if (data.lookup) {
        rux::Render::setParamTex(RUX_PARAM("tSplineLookup"), &data.lookup->getTexture());
        rux::Render::setParam1f(RUX_PARAM("uSplineLookupScale"),
                                data.lookup->getTexture().getDesc().format == rux::PIXEL_FORMAT_R8 ? 255.0f : 65535.0f);
    }
    // Strokes off the UV layout need the surface point of every texel: the meshes are
    // drawn even where the material's projection would take the plain tile.
    const bool positional = (config.projectorMode & GraphRender::kPositionalModes) != 0;
    if (!positional && space != kSplineRenderSpaceUV && !config.generateGeometry)
        context->compositeMeshes(config);
    else
        context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

void EffectSpline::bindPlaneReach(const ProjectedSpline* projected) const
{
    matrix view;
    float decal[4] = {0.0f, 0.0f, -2.0f, 0.0f};
    if (projected) {
        view = projected->getViewMatrix(true);
        const ProjectedSpline::Plane& plane = projected->plane;
        decal[0] = plane.decalDepth * (1.0f - plane.decalDepthFalloff) - plane.decalOffset;
        decal[1] = plane.decalDepth * plane.decalDepthFalloff;
        decal[2] = std::cos(plane.decalBackfaceAngle * 3.14159265f / 180.0f);
    }
    rux::Render::setParam44f(RUX_PARAM("uSplineViewMatrix"), view.m);
    rux::Render::setParam4f(RUX_PARAM("uSplineDecalDepth"), decal);
    if (!projected)
        return;
    // Without a depth map (no meshes) there is nothing to hide behind.
    const TextureResource* depth = projected->projectionMap.get();
    const bool occlusion = projected->plane.decalUseOcclusion && depth && depth->getTexture().valid(false);
    const rux::Texture* bound = occlusion ? &depth->getTexture() : LayerUtil::getWhiteTexture();
    rux::Render::setParam1i(RUX_PARAM("uSplineOcclusion"), occlusion ? 1 : 0);
    rux::Render::setParam44f(RUX_PARAM("uSplineProjection"), projected->projectionMatrix.m);
    if (bound)
        rux::Render::setParamTex(RUX_PARAM("tSplineDepth"), bound);
}

void EffectSpline::renderAsStrokeMask(const GraphRender* context, const EffectRasterizedPayload* payload) const
{
    const LayerRenderConfig& config = payload->config;
    const TextureResource* mask = strokeMaskTexture(config.tile.tile);
    if (!mask)
        return;
    const SmartReference<ShaderResource> shader = vectorShader(config);
    if (!shader)
        return;
    const StrokeMaterial material = strokeMaterial(config.channel, config.tile.tile);
    const float colorValues[4] = {material.color.x, material.color.y, material.color.z, material.color.w};
    context->setOutput(payload->output, config);
    context->setCompositeShader(&shader->getShader(), config);
    rux::Render::setParam4f(RUX_PARAM("uSplineColor"), colorValues);
    rux::Render::setParamTex(RUX_PARAM("tSplineStrokeMask"), &mask->getTexture());
    if (material.swatch)
        rux::Render::setParamTex(RUX_PARAM("tSplineMaterial"), &material.swatch->getTexture());
    if (material.swatch && material.positional)
        bindPositionalMaterial(config);
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline.get());
    if (!projected) {
        context->compositeAuto(config);
        rux::Render::setShader(nullptr);
        return;
    }
    // Strokes on a decal plane: each texel reads the plane's mask at its surface point.
    bindPlaneReach(projected);
    const vec4 rect = strokePlaneRect();
    const float rectValues[4] = {rect.x, rect.y, rect.z, rect.w};
    rux::Render::setParam4f(RUX_PARAM("uSplinePlaneRect"), rectValues);
    const bool positional = (config.projectorMode & GraphRender::kPositionalModes) != 0;
    if (!positional && !config.generateGeometry)
        context->compositeMeshes(config);
    else
        context->compositeAuto(config);
    rux::Render::setShader(nullptr);
}

} // namespace qorv
