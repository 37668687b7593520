/*
 * Implements the vector layer effect: it owns a spline, keeps its brush, surface and stroke
 * settings in style(), and supplies what is needed to build and composite the strokes. The render
 * mode and the projector mode together decide the path: painted channel buffers, a stroke mask, or
 * a tube or fill composite. preprocess turns spline and settings into a DiscretizedSpline, while
 * renderConfig and compositeDefines describe the matching draw. The hash methods cover the inputs
 * of those results, so a new setting that alters the picture belongs in them too. At the end,
 * registerVectorLayerEffect installs the hooks through which splines, windows and project reach
 * this effect.
 */
#include "spline/tools/EffectSpline.h"
#include "spline/tools/ProjectSplinePreviewer.h"

#include "effects/Effect3D.h"
#include "effects/EffectDecal.h"

#include "geometry/ProjectVRAMDetails.h"

#include "core/Hash.h"
#include "effects/EffectFactory.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "texproject/LinkedMeshes.h"
#include "spline/tools/BezierWindow.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineTypes.h"
#include "spline/tools/VPSplineTools.h"
#include "spline/tools/SplineDecalTools.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/Projector.h"
#include "texproject/ui/LayerEffectWindow.h"
#include "texproject/ui/LayerWindow.h"
#include "viewport/QuickDraw.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// True for the projections that lay the texture along the stroke. Mask alignment, pipe overlap and
// the texture aspect all depend on this one test.
bool vectorProjectionFollowsSpline(uint32_t mode)
{
    return mode == Projector::FitToSpline || mode == Projector::TileStrip;
}

}  // namespace

EffectSpline::EffectSpline()
{
    mToolPalette.activeTool = 0;
    // Creates the first spline, in Tube mode as there is no earlier one to copy from. It also
    // writes the spline's width into the style, so it precedes the remaining defaults.
    setSplineType(SplineType::Geodesic);
    PaintToolSettings& entry = style();
    entry.brush.projection.falloffAmount = 0.0f;
    entry.brush.projection.maxAngle = 180.0f;
    entry.vector.contour = ContourData::defaultContour();
    bezierWindowOpen = false;
    contourCache = ContourData::defaultContourData();
    entry.surface.projector.mode = Projector::FitToSpline;
    // Each channel starts with its default colour instead of whatever the settings object was
    // built with.
    for (int32_t c = 0; c < int32_t(kEffectChannels); ++c)
        entry.surface.setColor(c, LayerProject::getDefaultChannelColor(c, true));
    stateHash = kStateHashUnset;
}

// The curve lives in this effect's own settings, and the profile window keeps a plain pointer to
// it. The change handler is cleared only if this curve was the tracked one, so another layer's
// handler survives.
EffectSpline::~EffectSpline()
{
    // The profile window must not keep editing a curve that is gone.
    if (BezierWindow* window = BezierWindow::registered())
        if (window->untrackSpline(&style().vector.contour))
            window->clearOnSplineChange();
}

uint32_t EffectSpline::projectorMode() const { return uint32_t(style().surface.projector.mode); }

// Replaces the spline by an empty one of another type, keeping just the render mode; shapes are
// not carried over. The same type, or a type that cannot be allocated, leaves the current spline
// in place.
void EffectSpline::setSplineType(SplineType type)
{
    if (spline && spline->getSplineType() == type)
        return;
    SmartReference<SplineBase> made = allocSplineOfType(type);
    if (!made)
        return;
    made->renderMode = spline ? spline->renderMode : SplineRenderMode::Tube;
    spline = made;
    if (type != SplineType::Geodesic) {
        // Radial copies on a plane turn about the plane's normal (its z), not about an
        // axis lying in it.
        BrushSymmetrySettings symmetry = getSymmetrySettings();
        symmetry.axisPreset[1] = BrushSymmetrySettings::AxisZ;
        symmetry.attachment[1].components.rotation.y = 90.0f;
        symmetry.attachment[1].components.rotation.z = 0.0f;
        symmetry.attachment[1].generateMatrix();
        setSymmetrySettings(symmetry);
    }
    syncPlaneSettings();
    spline->project = getProject();
    updateScaleFactor();
    if (type == SplineType::Projected)
        placeNewPlane();
    // The new spline brings its own width, and the style must repeat it, as the two are kept
    // equal.
    style().vector.width = spline->width;
}

// Does nothing for a spline without a plane. Without a project, or with bounds that are not
// finite, the plane is laid flat at the origin.
void EffectSpline::placeNewPlane()
{
    auto* projected = dynamic_cast<ProjectedSpline*>(spline.get());
    if (!projected)
        return;
    // Lying on top of the meshes, facing up, centred over them: where a user looking at
    // the model finds the plane (and the symmetry's origin, its centre). Left at the
    // world's origin, standing, it sat at a corner of the model and edge-on to a view
    // from above.
    matrix placed;
    const LayerProject* project = getProject();
    if (project) {
        const vec3& lo = project->linkedMeshes.boundsMin;
        const vec3& hi = project->linkedMeshes.boundsMax;
        const vec3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
        // Centre plus half the height is the top of the box: bounds from 0 to 2 in y give 1 + 1 =
        // 2.
        const float top = centre.y + (hi.y - lo.y) * 0.5f;
        if (std::isfinite(centre.x) && std::isfinite(top) && std::isfinite(centre.z))
            placed.translate(centre.x, top, centre.z);
    }
    // Written after the translation, so it acts first: the plane is tipped about its own x axis
    // and then moved, and the tilt does not swing it away from the meshes.
    placed.rotate(-90.0f, 0);
    projected->plane.setTransform(placed);
    projected->calcPlaneOffset();
}

void EffectSpline::updateToolData()
{
    if (!spline)
        return;
    spline->updateToolData();
    if (auto* projected = dynamic_cast<ProjectedSpline*>(spline.get())) {
        // The projection map is brought up to date before the points are projected, because they
        // are placed with it.
        projected->rebuildProjectionMapMaybe(getProject());
        projected->updateProjectedPoints(true);
    }
}

// Sizes the decal plane from the project's bounds. A box of 2 by 2 by 2 sums to 6, half is 3, and
// 3 * 0.333 gives about 1. Very small models get 0.01, so the scale never reaches zero.
void EffectSpline::updateScaleFactor() const
{
    auto* projected = dynamic_cast<ProjectedSpline*>(spline.get());
    const LayerProject* project = getProject();
    if (!projected || !project)
        return;
    const vec3& lo = project->linkedMeshes.boundsMin;
    const vec3& hi = project->linkedMeshes.boundsMax;
    const float halfExtents = 0.5f * ((hi.x - lo.x) + (hi.y - lo.y) + (hi.z - lo.z));
    // Written so that a NaN extent gives the floor too.
    const float factor = halfExtents * 0.333f;
    projected->plane.scaleFactor = factor > 0.01f ? factor : 0.01f;
}

// Switches between tube, fill and brush, moves the projection to one that suits the new mode, and
// drops the buffers the new mode does not use.
void EffectSpline::setRenderMode(SplineRenderMode mode, bool fromPreset)
{
    // Set before the early return on purpose: loadBrushFromFile has to learn that a mode was asked
    // for even when it equals the current one.
    justSetRenderMode = true;
    if (!spline || spline->renderMode == mode)
        return;
    style().vector.renderMode = int32_t(mode);
    spline->setRenderMode(mode);

    Projector& projector = style().surface.projector;
    const uint32_t current = uint32_t(projector.mode);
    if (mode == SplineRenderMode::Tube) {
        // The mask is the one validMaterialProjectionModes returns outside brush mode. A
        // projection not in it falls back to following the stroke, except when a preset is
        // loading, whose own choice is kept.
        if (!fromPreset && (current & 0x73u) == 0)
            projector.mode = Projector::FitToSpline;
    } else if (vectorProjectionFollowsSpline(current)) {
        // A stroke-following projection has no meaning for fills and brush dabs.
        projector.mode = Projector::TriPlanar;
    }

    if (mode != SplineRenderMode::Brush) {
        EffectRasterized::clearContents();
        // The painted contents are gone, so their hashes go as well; a kept hash could make an
        // empty channel look up to date.
        paintHashes.fill(0);
    }
    if (!usesChannelBuffers())
        for (SurfaceMap& surfaces : mSurfaces)
            surfaces.clear();
    for (ShapeTextureCache& cache : shapeTextureCaches)
        cache.reset();
}

// Empties the layer and keeps its settings. Selections go first because they name shapes that are
// about to be deleted.
void EffectSpline::clearContents()
{
    EffectRasterized::clearContents();
    clearPointSelection();
    clearShapeSelection();
    strokeMask = nullptr;
    if (!spline)
        return;
    while (spline->getShapeCount() > 0) {
        const int32_t before = spline->getShapeCount();
        // Shape 0 is deleted until none is left, since the later shapes move down. One call may
        // remove several shapes, which is why the loop compares counts.
        spline->deleteShape(0, false);
        // A shape that cannot be deleted must not hold the loop.
        if (spline->getShapeCount() >= before)
            break;
    }
    spline->shapesChanged();
    spline->discretized = DiscretizedSpline();
    // Goes with the fresh DiscretizedSpline above: a hash left from the old build would claim that
    // the empty one is current.
    spline->preprocessedHash = 0;
}

// Frees what can be made again. Painted channel buffers are kept for channels in the paint mask,
// as long as the layer uses such buffers and still has shapes.
void EffectSpline::unloadSurfaces()
{
    if (!hasShapes())
        strokeMask = nullptr;
    if (spline)
        spline->discretized.clearIntermediates();
    if (!usesChannelBuffers() || !hasShapes()) {
        EffectRasterized::clearContents();
    } else {
        const ChannelBitmask painted = getPaintChannelMask();
        for (uint32_t c = 0; c < kEffectChannels; ++c)
            if (!painted.has(int32_t(c))) {
                mSurfaces[c].clear();
                // A cleared channel must not keep its hash, or it would count as painted when it
                // returns to the mask.
                paintHashes[c] = 0;
            }
    }
    for (ShapeTextureCache& cache : shapeTextureCaches)
        cache.reset();
    // The strokes' material swatches and surface fill lists are drawn again on demand.
    mMaterialSwatches.clear();
    mSurfaceFillBuffers.clear();
    mLookupGridBuffers.clear();
    EffectRasterized::unloadSurfaces();
}

// Copies the plane's culling settings into the tool palette's brush, so that painting on a
// decal-space spline culls as its plane does. The brush is changed as a copy and set once,
// complete.
void EffectSpline::syncPlaneSettings()
{
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline.get());
    if (!projected)
        return;
    Brush brush = mToolPalette.getSettings().brush;
    brush.projection.maxAngle = projected->plane.decalBackfaceAngle;
    brush.projection.falloffAmount = projected->plane.decalBackfaceFalloff;
    brush.projection.occlusion = projected->plane.decalUseOcclusion;
    const uint8_t normal = projected->plane.decalNormalMapForCulling ? 2 : 1;
    brush.projection.refNormal = normal;
    brush.projection.normalMode = normal;
    mToolPalette.setBrush(brush);
}

// Brush mode has two paths. With FitToBrush the dabs fill buffers per channel; with another
// projection they form one mask, which useStrokeMaskMode reports. Tubes and fills answer false to
// both.
bool EffectSpline::usesChannelBuffers() const
{
    return getRenderMode() == SplineRenderMode::Brush && projectorMode() == Projector::FitToBrush;
}

// Narrower than usesChannelBuffers: a decal-space spline uses the buffers too but is excluded
// here.
bool EffectSpline::laysChannelBuffers() const
{
    return usesChannelBuffers() && !dynamic_cast<const ProjectedSpline*>(spline.get());
}

SmartReference<TextureResourceSet> EffectSpline::getDisplayBufferSet(uint32_t channel) const
{
    return usesChannelBuffers() ? EffectRasterized::getDisplayBufferSet(channel) : SmartReference<TextureResourceSet>();
}

bool EffectSpline::useStrokeMaskMode() const
{
    return getRenderMode() == SplineRenderMode::Brush && projectorMode() != Projector::FitToBrush;
}

// Decides whether the mask follows the stroke. buildParams passes the answer as maskMode and
// compositeDefines adds USE_PROJECTED_MASK when it is false, so build and draw agree.
bool EffectSpline::useAlignedMask() const
{
    return vectorProjectionFollowsSpline(projectorMode()) || style().vector.alignMask;
}

// The overlap setting alone is not enough; it takes effect on tubes whose texture runs along the
// stroke.
bool EffectSpline::getPipeOverlap() const
{
    return style().vector.overlap && getRenderMode() == SplineRenderMode::Tube &&
           vectorProjectionFollowsSpline(projectorMode());
}

// A set of bits, one for each Projector mode the panel may offer. setRenderMode repeats the second
// value, so the two must change together.
uint32_t EffectSpline::validMaterialProjectionModes() const
{
    return getRenderMode() == SplineRenderMode::Brush ? 0x1Bu : 0x73u;
}

void EffectSpline::hierarchyFinalize()
{
    EffectRasterized::hierarchyFinalize();
    if (spline)
        spline->project = getProject();
    if (spline && spline->getShapeCount() == 0) {
        // An empty layer takes a tenth of the largest sensible width, so a maximum of 5 starts at
        // 0.5. Once shapes exist their width is left alone.
        spline->width = spline->UIGetMaxSplineWidth() * 0.1f;
        style().vector.width = spline->width;
    }
}

void EffectSpline::fromJSON(const JSONObject& preset)
{
    EffectRasterized::fromJSON(preset);
    VectorSettings& vector = style().vector;
    // Only a preset that names a mode sets one; a plain brush preset leaves it to the
    // brush loader, which makes the layer paint with that brush.
    const JSONObject named = preset.getObject("Vector").getObject("style");
    // The stored mode is a plain number from the preset and is clamped to 0..2 before the cast, so
    // 7 becomes 2.
    if (named.isValid() && named.hasObject("mode"))
        setRenderMode(SplineRenderMode(std::clamp(vector.renderMode, 0, 2)), true);
    if (spline) {
        // A preset gives its width as tenths of the largest width: 5 with a maximum of 2 becomes 5
        // * 2 / 10 = 1. Spline and style then receive the same value.
        vector.width = vector.width * spline->UIGetMaxSplineWidth() / 10.0f;
        spline->width = vector.width;
    }
}

// Clears the flag, loads, and looks at it again: if no setRenderMode call happened on the way, the
// preset named no mode and the layer switches to brush strokes. A failed load leaves the mode
// alone.
bool EffectSpline::loadBrushFromFile(const char* path)
{
    justSetRenderMode = false;
    const bool ok = EffectRasterized::loadBrushFromFile(path);
    channelMask = style().channelBits;
    if (ok && !justSetRenderMode)
        setRenderMode(SplineRenderMode::Brush, true);
    return ok;
}

// Makes the tile's buffer count as changed: the sparse map is reset to match the new content and
// the raised bufHash no longer equals a value kept earlier. A tile without a surface is ignored.
void EffectSpline::dirtyChannel(uint32_t channel, const UDIMTile& tile)
{
    if (PaintSurfaceData* surface = getSurfaceOrNull(channel, tile)) {
        surface->cpuImage.resetSparseMap();
        surface->bufHash += 1;
    }
}

// Lists the alpha mask even while masking is switched off, since the settings still hold it. A
// texture used by several channels appears once for each use.
void EffectSpline::collectTextureRefs(std::vector<SmartReference<TextureResource>>& textures) const
{
    const PaintToolSettings& entry = style();
    if (entry.vector.alphaMask)
        textures.push_back(entry.vector.alphaMask);
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (const TextureResourceSet* set = entry.surface.getTextures(c))
            for (const SmartReference<TextureResource>& t : set->getEntries())
                if (t)
                    textures.push_back(t);
}

// Adds this effect's own textures and buffers to what the base class counted. Empty entries are
// skipped, as caches can hold a key with no texture yet.
void EffectSpline::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    if (!details)
        return;
    EffectRasterized::collectVRAMDetails(details);
    if (spline)
        spline->discretized.collectVRAMDetails(details);
    constexpr uint32_t kStrokeMaskUsage = 5;
    if (strokeMask)
        for (const SmartReference<TextureResource>& texture : strokeMask->getEntries())
            if (texture)
                details->countTexture(&texture->getTexture(), kStrokeMaskUsage, false);
    for (const ShapeTextureCache& cache : shapeTextureCaches)
        for (const auto& channel : cache.maps)
            for (const auto& [tile, texture] : channel)
                if (texture)
                    details->countTexture(&texture->getTexture(), kStrokeMaskUsage, false);
    // Beside the strokes' records: what the composite reads of their material and fills.
    constexpr uint32_t kSplineUsage = 14;
    for (const auto& [key, swatch] : mMaterialSwatches)
        if (swatch.texture)
            details->countTexture(&swatch.texture->getTexture(), kSplineUsage, false);
    for (const auto& [tile, buffer] : mSurfaceFillBuffers)
        details->countBuffer(buffer, kSplineUsage, false);
    for (const auto& [tile, buffer] : mLookupGridBuffers)
        details->countBuffer(buffer, kSplineUsage, false);
}

void EffectSpline::collectMaterialRefs(std::vector<SmartReference<Material>>& materials, bool flag) const
{
    EffectRasterized::collectMaterialRefs(materials, flag);
    if (const SmartReference<Material>& material = style().surface.getMaterial())
        materials.push_back(material);
}

// Rebuilds the cached data when the curve's hash changes. The result is a reference into that
// cache, so its contents may change at a later call once the curve has been edited.
const ContourData& EffectSpline::getContourTexture() const
{
    const BezierSpline& curve = style().vector.contour;
    // Data made before the device ran holds the images only; the composite needs the texture.
    const bool textureMissing = !contourCache.contourTexture && rux::Render::getInitialized();
    if (contourCache.splineHash != curve.getHash(Hash::Basis) || textureMissing)
        contourCache = ContourData::generateContourData(curve, false);
    return contourCache;
}

// Tells whether the profile has any relief, so a flat one can skip the bevel work. The answer is
// kept per curve hash. If no image can be made the answer stays true, which keeps the bevel on.
bool EffectSpline::contourVaries() const
{
    const BezierSpline& curve = style().vector.contour;
    const uint64_t hash = curve.getHash(Hash::Basis);
    if (hash == mContourVariesHash)
        return mContourVaries;
    mContourVariesHash = hash;
    mContourVaries = true;
    const SmartReference<Image> image = ContourData::generateContourImage(curve);
    if (image && image->getData() && image->getWidth() > 0) {
        // The first row holds the profile's height in red, 16 bits a component.
        const auto* texels = reinterpret_cast<const uint16_t*>(image->getData());
        uint16_t lo = 65535, hi = 0;
        for (uint32_t i = 0; i < image->getWidth(); ++i) {
            // Texels have four components, so index i * 4 reads red: texel 2 is at position 8.
            lo = std::min(lo, texels[size_t(i) * 4]);
            hi = std::max(hi, texels[size_t(i) * 4]);
        }
        // One step of difference is taken as rounding: 30000 to 30001 is flat, 30000 to 30002
        // varies. The sum is computed as int, so lo = 65535 does not wrap.
        mContourVaries = hi > lo + 1;
    }
    return mContourVaries;
}

bool EffectSpline::fillBevelInLookup() const
{
    constexpr uint32_t kNormalChannel = 1, kDisplacementChannel = 10, kBumpChannel = 12;
    constexpr uint32_t kBevelled = (1u << kNormalChannel) | (1u << kDisplacementChannel) | (1u << kBumpChannel);
    const VectorSettings& vector = style().vector;
    // contourVaries stands last because it may have to render the profile image; the cheap tests
    // rule out most other modes first.
    return getRenderMode() == SplineRenderMode::Solid && vector.contourAmplitude != 0.0f &&
           (vector.contourChannels & kBevelled) != 0 && contourVaries();
}

// True for displacement and bump, whose values take the profile's height. contourTiltsChannel
// handles the normal channel, so a channel is never claimed by both.
bool EffectSpline::contourShapesChannel(uint32_t channel) const
{
    constexpr uint32_t kDisplacementChannel = 10, kBumpChannel = 12;
    const VectorSettings& vector = style().vector;
    if (vector.contourAmplitude == 0.0f || getRenderMode() == SplineRenderMode::Brush)
        return false;
    if (channel != kDisplacementChannel && channel != kBumpChannel)
        return false;
    return ChannelBitmask(vector.contourChannels).has(int32_t(channel));
}

// The counterpart for normals, which are tilted by the profile's slope instead of raised. Zero
// amplitude and brush mode rule it out in the same way.
bool EffectSpline::contourTiltsChannel(uint32_t channel) const
{
    constexpr uint32_t kNormalChannel = 1;
    const VectorSettings& vector = style().vector;
    if (vector.contourAmplitude == 0.0f || getRenderMode() == SplineRenderMode::Brush || channel != kNormalChannel)
        return false;
    return ChannelBitmask(vector.contourChannels).has(int32_t(channel));
}

LayerRenderConfig EffectSpline::renderConfig(uint32_t channel, const ChannelFormat& format, const PaintingTile& tile,
                                             const LayerBlendStage& stage) const
{
    LayerRenderConfig config(channel, format, tile, getUID());
    config.splineComposite = true;
    config.blendStage = stage;
    // Plain replace is turned into its fading form in the config's copy; the caller's stage is not
    // touched.
    if (stage.blendMode == kBlendReplace)
        config.blendStage.blendMode = kBlendFadeReplace;
    config.projectorMode = projectorMode();
    // UV on a tube is drawn as FitToSpline. compositeDefines adds SPLINE_MATERIAL_UV_PROJECTION
    // under the same condition, so the material can still be read by UV, and both places must keep
    // that condition equal.
    if (config.projectorMode == Projector::UV && getRenderMode() == SplineRenderMode::Tube)
        config.projectorMode = Projector::FitToSpline;
    // A texture laid by position reads the surface point in the projector's box.
    if (strokeMaterial(channel, tile.tile).positional)
        Effect3D::placeTransform(config, style().surface.projector, Effect3D::axisBoundsOf(getProject()));
    return config;
}

// Collects the shader switches for the current settings. They have to agree with buildParams,
// which prepares the data the shader reads, and with the projector mode set in renderConfig.
std::vector<std::string> EffectSpline::compositeDefines() const
{
    std::vector<std::string> defines;
    const SplineRenderMode mode = getRenderMode();
    const uint32_t projection = projectorMode();
    if (mode == SplineRenderMode::Solid) {
        defines.emplace_back("SPLINE_FILL");
        defines.emplace_back("SPLINE_FILL_SDF");
        // The bevel switch is nested under the fill ones because fillBevelInLookup holds for solid
        // fills only.
        if (fillBevelInLookup())
            defines.emplace_back("SPLINE_FILL_BEVEL");
    }
    if (spline && spline->getSplineType() == SplineType::Projected)
        defines.emplace_back("PROJECTED_SPLINE");
    defines.emplace_back("USE_SEGMENT_ID_CACHE");
    if (style().vector.contourAmplitude != 0.0f)
        defines.emplace_back("SPLINE_CONTOUR");
    if (!useAlignedMask())
        defines.emplace_back("USE_PROJECTED_MASK");
    if (maskTexture())
        defines.emplace_back("USE_ALPHA_FOR_LOOKUP");
    if (projection == Projector::TileStrip)
        defines.emplace_back("SPLINE_TILE_STRIP");
    if (projection == Projector::UV && mode == SplineRenderMode::Tube)
        defines.emplace_back("SPLINE_MATERIAL_UV_PROJECTION");
    if (getPipeOverlap())
        defines.emplace_back("SPLINE_OVERLAP_COMPOSITE");
    return defines;
}

// The texture stays in the settings while masking is off, so a caller must ask here instead of
// reading alphaMask directly.
const TextureResource* EffectSpline::maskTexture() const
{
    const VectorSettings& vector = style().vector;
    return vector.maskEnabled ? vector.alphaMask.get() : nullptr;
}

// Gathers the inputs of a build in one place. Without a spline the default width stays, and
// without a project there are no tiles to build for.
DiscretizedSpline::BuildParams EffectSpline::buildParams() const
{
    DiscretizedSpline::BuildParams params;
    const PaintToolSettings& entry = style();
    LayerProject* project = getProject();
    params.width = spline ? spline->width : params.width;
    params.project = project;
    params.channelMask = channelMask.word();
    params.maskTransform = entry.vector.getMaskTransform();
    params.maskMode = useAlignedMask();
    params.overlapTubes = getPipeOverlap();
    if (project) {
        // At least 1, so an option of 0 cannot divide by zero. A 4096 wide project with a factor
        // of 2 builds for 2048.
        const uint32_t undersample = std::max(1u, project->options.usampP);
        params.tileWidth = project->options.width / undersample;
        params.tileHeight = project->options.height / undersample;
        params.udimTiles = false;
        for (const PaintingTile& tile : project->getPaintingTiles()) {
            addSplinePaintTile(params, *project, tile);
            // One UDIM tile is enough to set the flag for the whole build.
            params.udimTiles = params.udimTiles || tile.isUDIM;
        }
    }
    // The shapes being edited are built apart, so a drag rebuilds only them.
    if (spline && LayerUtil::getEditorEffect() == this)
        for (int32_t shape : getSelectedShapes(false)) {
            params.activeShapes.insert(shape);
            // Instances move with their source, so they have to be active along with it or they
            // would be left in the part that is not rebuilt.
            for (int32_t instance : spline->findInstancesOfShape(shape))
                params.activeShapes.insert(instance);
        }
    params.deformation = entry.vector.deformation();
    // Comes after deformation() has filled the struct, because the aspect depends on the attached
    // textures and not on the vector settings alone.
    params.deformation.lengthScale = getAttachedTextureAspect(*this);
    const bool tileStrip = projectorMode() == Projector::TileStrip;
    // Strip tiles bring their own end pieces through loopEnds and features, so the ends are not
    // rounded as well.
    if (tileStrip)
        params.deformation.endRounding = 0.0f;
    const Projector::TileStripSettings& strip = entry.surface.projector.tileStrip;
    params.tileStrip.variations = strip.variations;
    params.tileStrip.features = strip.features;
    params.tileStrip.loopEnds = strip.loopEnds;
    params.tileStrip.randomize = strip.randomize;
    params.tileStripMode = tileStrip;
    params.brushMode = getRenderMode() == SplineRenderMode::Brush;
    params.useLookup = true;
    return params;
}

// The order matters: the spline needs its project, then changed meshes may tie the shapes to new
// surfaces, and only then are the strokes built from them.
void EffectSpline::preprocess() const
{
    if (!spline)
        return;
    spline->project = getProject();
    if (auto* surface = dynamic_cast<GeodesicSpline*>(spline.get()))
        checkProjectMeshes(*surface);
    spline->preprocess(buildParams());
}

// Detects a change in the project's meshes with a key over ids and mesh tokens. The first key is
// merely remembered, and a later different one makes the spline attach its shapes again.
void EffectSpline::checkProjectMeshes(GeodesicSpline& surface) const
{
    const auto& list = GeodesicSpline::meshServices().projectMeshObjects;
    const auto& find = GeodesicSpline::meshServices().findMeshObject;
    if (!list || !find || !getProject())
        return;
    const std::vector<uint64_t> ids = list(getProject());
    // A project between a relink and its meshes lists none: nothing is final to map to.
    if (ids.empty())
        return;
    Hash key;
    for (uint64_t id : ids) {
        GeodesicSpline::MeshObjectInfo info;
        // An object that cannot be found, or has no mesh, counts as token 0, so a mesh that
        // vanishes or appears under the same id changes the key.
        key.mix(id).mix(find(id, info) && info.mesh ? info.mesh->token : uint64_t(0));
    }
    const uint64_t now = key.get();
    // The meshes the shapes were placed on are those first seen; a later change (a model
    // reloaded, re-imported or removed) ties the shapes to the project's meshes again.
    if (projectMeshesKey != 0 && now != projectMeshesKey)
        surface.meshesFinalized(getProject(), true, false);
    projectMeshesKey = now;
}

// Offers the tools that suit the current spline and projection. The list depends on both at the
// time of the call, so a change of either needs a new list.
void EffectSpline::placeTools(std::vector<SmartReference<VPTool>>& tools)
{
    tools.emplace_back(new VPToolSplineSelect());
    tools.emplace_back(new VPToolSplinePoint());
    tools.emplace_back(new VPToolSplinePen());
    tools.emplace_back(new VPToolSplineBrush());
    tools.emplace_back(new VPToolSplineCurve());
    tools.emplace_back(new VPToolSplineLine());
    tools.emplace_back(new VPToolSplineShape());
    tools.emplace_back(new VPToolSplineOval());
    tools.emplace_back(new VPToolSplinePoly());
    if (projectorMode() == Projector::TileStrip)
        tools.emplace_back(new VPToolSplineTile());
    // A decal-space spline's plane is placed with the decal tool and the plane gizmo,
    // each on a target of its own.
    if (auto* projected = dynamic_cast<ProjectedSpline*>(spline.get())) {
        tools.emplace_back(new VPToolSplineDecal(new ToolTargetDecalSpline(projected)));
        tools.emplace_back(new VPToolSplinePlane(new ToolTargetDecalSpline(projected)));
    }
}

// ---- Hashes ----

uint64_t EffectSpline::vectorSettingsHash(const VectorSettings& v, float lengthScale)
{
    SplineDeformationParams deformation = v.deformation();
    // The aspect comes in from outside, as it belongs to the texture and not to these settings.
    // Without it, swapping in a texture of other proportions would leave the stretched stroke's
    // hash unchanged.
    deformation.lengthScale = lengthScale;
    Hash h;
    h.mix(deformation.getHash());
    h.mix(v.width);
    h.mix(uint8_t(v.renderMode & 0xFF));
    h.mix(v.contour.getHash(Hash::Basis));
    h.mix(v.contourAmplitude);
    h.mix(v.overlap);
    h.mix(v.pointSplots);
    h.mix(v.contourChannels);
    h.mix(v.maskRotation);
    h.mix(v.alignMask);
    // The enabled switch counts only when a mask is set; toggling it without a texture cannot
    // alter the stroke.
    if (v.alphaMask) {
        h.mix(v.alphaMask->getHash());
        h.mix(v.maskEnabled);
    }
    return h.get();
}

float EffectSpline::getTexAspect(float width, float height, const matrix& m)
{
    return splineTextureAspect(width, height, m);
}

// Returns -1 for no texture, which callers tell apart by testing for a value above 0.
float EffectSpline::getTexAspect(const TextureResource* texture, const matrix& m)
{
    if (!texture)
        return -1.0f;
    constexpr uint32_t kHalfSize = 256;
    // Textures flagged as half size are measured at that size, so 1024 by 512 is taken as 512 by
    // 256.
    const bool half = (texture->getFlags() & kHalfSize) != 0;
    const uint32_t w = texture->getDesc().width >> (half ? 1 : 0);
    const uint32_t h = texture->getDesc().height >> (half ? 1 : 0);
    return getTexAspect(float(w), float(h), m);
}

// The enabled alpha mask decides first. Failing that, and only for projections along the stroke,
// the first texture with a usable aspect in channel order is taken. With neither, 1 leaves the
// length unscaled.
float EffectSpline::getAttachedTextureAspect(const EffectSpline& effect)
{
    const PaintToolSettings& entry = effect.style();
    const matrix m = entry.vector.getMaskTransform();
    if (entry.vector.maskEnabled && entry.vector.alphaMask) {
        const float a = getTexAspect(entry.vector.alphaMask.get(), m);
        if (a > 0.0f)
            return a;
    }
    if (vectorProjectionFollowsSpline(effect.projectorMode()))
        for (int32_t c = ChannelBitmask(effect.channelMask.word()).firstOrdered(); c < kChannelCount;
             c = ChannelBitmask(effect.channelMask.word()).nextOrdered(c))
            if (const TextureResourceSet* set = entry.surface.getTextures(c))
                for (const SmartReference<TextureResource>& t : set->getEntries())
                    if (const float a = getTexAspect(t.get(), m); a > 0.0f)
                        return a;
    return 1.0f;
}

// A tile that is not a UDIM tile, or is not found, maps to the default one, because shapes on
// ordinary texture sets share the same UV square.
UDIMTile splineTextureTile(const LayerProject* project, const UDIMTile& tile)
{
    if (project)
        for (const PaintingTile& t : project->getPaintingTiles())
            if (t.tile == tile)
                return t.isUDIM ? t.tile : UDIMTile{};
    return UDIMTile{};
}

// Records the tile with its hash and, for projects with several texture sets, the mesh objects
// painted by that set. A tile with no entry in tileMeshObjects is not restricted to certain
// meshes.
void addSplinePaintTile(DiscretizedSpline::BuildParams& params, const LayerProject& project, const PaintingTile& tile)
{
    params.tiles.push_back({tile.tile, tile.getHash()});
    const auto& parentID = GeodesicSpline::meshServices().parentMeshID;
    if (project.options.tmode != LayerProject::kTileModeMultipleSets || !parentID)
        return;
    // Before the project gathers its meshes no set lists any: none is culled then, as a
    // build made then would be kept once the meshes are known.
    std::vector<uint64_t> ids;
    // Several submeshes may belong to one object, so each parent id is stored once, and 0, meaning
    // no parent, is dropped.
    for (const SubMeshSceneObject* sub : project.linkedMeshes.getTileMeshes(tile.tile))
        if (const uint64_t id = sub ? parentID(sub) : 0; id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    if (!ids.empty())
        params.tileMeshObjects[tile.tile] = std::move(ids);
}

// Returns 0 when there is nothing to draw: no project or spline, a tile that is not painted, or no
// shape reaching it. Otherwise it combines everything that shows in this channel and tile.
uint64_t EffectSpline::getHash(uint32_t channel, const UDIMTile& tile) const
{
    const LayerProject* project = getProject();
    if (!project || !spline)
        return 0;
    DiscretizedSpline::BuildParams painted;
    for (const PaintingTile& t : project->getPaintingTiles())
        if (t.tile == tile)
            addSplinePaintTile(painted, *project, t);
    if (painted.tiles.empty())
        return 0;
    const UDIMTile uv = splineTextureTile(project, tile);
    bool touched = false;
    // Stops at the first shape that both belongs to the tile's meshes and crosses its UV square;
    // one is enough.
    for (int32_t i = 0; i < spline->getShapeCount() && !touched; ++i)
        touched = painted.tilePaintsShape(spline.get(), i, tile) && spline->shapeIntersectsUDIM(i, uv.u, uv.v);
    if (!touched)
        return 0;

    const PaintToolSettings& entry = style();
    Hash h(Effect::getHash(channel, tile));
    h.mix(entry.surface.getHash(channel));
    h.mix(spline->getHash());
    h.byte(1);
    h.mix(renderScalar);
    h.byte(1);
    h.mix(vectorSettingsHash(entry.vector, getAttachedTextureAspect(*this)));
    // Brush settings count in brush mode alone, so adjusting a brush does not redraw tubes and
    // fills.
    if (getRenderMode() == SplineRenderMode::Brush)
        h.mix(entry.brush.getHash());
    h.mix(DiscretizedSpline::drawOptions.hash());
    return h.get();
}

// Tells whether a channel's painted dabs are still current. It uses the hash of the last build,
// not that of the live spline, so preprocess must run first for an edit to show up here.
uint64_t EffectSpline::getPaintHash(uint32_t channel) const
{
    const PaintToolSettings& entry = style();
    const Layer* layer = getOwner();
    Hash h;
    h.mix(entry.surface.getHash(channel));
    h.mix(channelMask.has(int32_t(channel)));
    // A hidden layer hashes differently from a visible one; an effect without a layer counts as
    // visible.
    h.mix(layer ? !layer->visible : false);
    h.mix(entry.brush.getHash());
    h.mix(entry.vector.deformation().getHash());
    h.mix(int32_t(getRenderMode()));
    h.mix(spline ? spline->preprocessedHash : uint64_t(0));
    h.mix(entry.vector.pointSplots);
    return h.get();
}

// Covers what a sample stroke shows. The spline's own shapes are left out, so drawing on the model
// does not refresh the preview.
uint64_t EffectSpline::getSplinePreviewHash() const
{
    const PaintToolSettings& entry = style();
    Hash h;
    h.mix(entry.surface.getHash(24));
    h.mix(entry.brush.getHash());
    h.mix(vectorSettingsHash(entry.vector));
    h.mix(getPaintChannelMask().word());
    // The preview box adds its own width.
    return h.get();
}

namespace {

// Mesh objects by id in the edited scene, for the surface splines below.
MeshSceneObject* vectorLayerMeshObject(uint64_t id)
{
    // Gives null without an editor or scene, for an unknown id, and for an object of another kind.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    return scene ? dynamic_cast<MeshSceneObject*>(scene->findObjectByID(id)) : nullptr;
}

// Fills the hooks through which GeodesicSpline reaches scene and project. The lambdas look the
// scene up at each call, so they keep working when another scene is opened.
void registerSurfaceSplineMeshes()
{
    GeodesicSpline::MeshServices& services = GeodesicSpline::meshServices();
    services.projectMeshObjects = [](LayerProject* project) {
        std::vector<uint64_t> ids;
        if (!project)
            return ids;
        // Each parent is listed once, in the order it is first met. checkProjectMeshes hashes the
        // ids in this order, so a changed order would look like changed meshes.
        for (const SubMeshSceneObject* sub : project->linkedMeshes.meshes) {
            const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
            if (parent && std::find(ids.begin(), ids.end(), parent->id) == ids.end())
                ids.push_back(parent->id);
        }
        return ids;
    };
    services.findMeshObject = [](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
        const MeshSceneObject* object = vectorLayerMeshObject(id);
        // On failure the output is left untouched, so the caller must look at the result before
        // using it.
        if (!object)
            return false;
        out.mesh = object->getMesh();
        out.world = object->getWorldTransform();
        return true;
    };
    services.parentMeshID = [](const SubMeshSceneObject* submesh) -> uint64_t {
        const MeshSceneObject* parent = submesh ? submesh->getParentMesh() : nullptr;
        return parent ? parent->id : 0;
    };
    services.connectivity = [](LayerProject* project, const SmartReference<Mesh>& mesh) {
        return project->getMeshConnectivityData(mesh);
    };
    services.meshObjectOf = [](uint64_t id) -> MeshSceneObject* {
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        SceneObject* object = scene ? scene->findObjectByID(id) : nullptr;
        // Accepts the id of a submesh too and answers with its parent, unlike findMeshObject,
        // which takes mesh objects only.
        if (auto* sub = dynamic_cast<SubMeshSceneObject*>(object))
            return sub->getParentMesh();
        return dynamic_cast<MeshSceneObject*>(object);
    };
    services.firstSubMesh = [](uint64_t id) -> SubMeshSceneObject* {
        const MeshSceneObject* object = vectorLayerMeshObject(id);
        for (const SmartReference<SceneObject>& child : object ? object->children : std::vector<SmartReference<SceneObject>>())
            if (auto* sub = dynamic_cast<SubMeshSceneObject*>(child.get()))
                return sub;
        return nullptr;
    };
    services.projectSubMeshes = [](LayerProject* project) {
        std::vector<GeodesicSpline::MeshObjectInfo> subs;
        // Gives one entry per submesh and does not merge those of the same parent, in contrast to
        // projectMeshObjects.
        for (const SubMeshSceneObject* sub : project ? project->linkedMeshes.meshes : std::vector<SubMeshSceneObject*>()) {
            const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
            if (parent)
                subs.push_back({parent->getMesh(), parent->getWorldTransform()});
        }
        return subs;
    };
}

// What the layer settings window does with a drop: the shown layer's own drop decides.
// A vector layer takes a brush as its brush; a decal is made again from a brush preset
// (its own drop files no undo step nor composite, so they are filed here, and its panel
// shows the loaded surface). A drag is taken where the drop would be.
bool layerEffectDrop(LayerEffect* effect, const SmartReference<DragPayload>& payload, bool drop)
{
    if (auto* vector = dynamic_cast<EffectSpline*>(effect))
        return vector->dragDropped(payload, drop);
    auto* decal = dynamic_cast<EffectDecal*>(effect);
    // Asks first without dropping, so that a payload the decal refuses sets no undo hint and
    // changes nothing.
    if (!decal || !decal->dragDropped(payload, false))
        return false;
    if (!drop)
        return true;
    // The hint has to be set before the drop, which makes the change that the undo step will be
    // named after.
    History::setUndoHint("Load Brush");
    if (!decal->dragDropped(payload, true))
        return false;
    if (LayerProject* project = decal->getProject())
        project->layerChanged(decal->getOwner(), "Brush dropped onto decal");
    // The panel is refreshed only if it shows this decal; otherwise it belongs to another layer.
    if (Editor::Main && LayerUtil::getEditorEffect() == decal)
        if (auto* window = Editor::Main->getWindow<LayerEffectWindow>(LayerEffectWindow::kWindowId))
            window->syncUI(true);
    return true;
}

}  // namespace

// Connects this effect to the rest of the program through static hooks and factories. Layers of
// this type can be made by type code once it has run.
void registerVectorLayerEffect()
{
    registerSurfaceSplineMeshes();
    // The two hooks belong together: a drawer made with new here is released with delete here, so
    // changing one means changing the other.
    DiscretizedSpline::makeDebugDrawer = [] { return new QuickDraw(); };
    DiscretizedSpline::dropDebugDrawer = [](QuickDraw* drawer) { delete drawer; };
    // The layer window's "Decal Vector" makes a vector layer and hands it over to be
    // turned into a decal-space one.
    LayerWindow::decalSplineMade = [](Layer* layer) {
        // A null layer, or one whose effect is not a vector effect, is passed over.
        if (auto* effect = layer ? dynamic_cast<EffectSpline*>(layer->effect.get()) : nullptr)
            effect->setSplineType(SplineType::Projected);
    };
    // The panel of the edited layer is rebuilt at once; any other layer's is built fresh
    // when it is next edited.
    EffectSpline::rebuildPanel = [](EffectSpline* effect) {
        if (!Editor::Main || LayerUtil::getEditorEffect() != effect)
            return;
        if (auto* window = Editor::Main->getWindow<LayerEffectWindow>(LayerEffectWindow::kWindowId))
            window->syncUI(true);
    };
    LayerEffectWindow::effectDrop = layerEffectDrop;
    registerEffectTypeMaker(EffectSpline::kTypeCode, []() -> Effect* { return new EffectSpline(); });
    // The projects' stroke previews (this panel's, a tube brush's) draw vector strokes.
    LayerProject::splinePreviewerFactory = ProjectSplinePreviewer::make;
    registerSplineToolTypes();
}

}  // namespace qorv
