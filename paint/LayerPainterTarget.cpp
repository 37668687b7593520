/*
 * Works out what a stroke acts on and how large its dabs come out: which project's pixel selection
 * applies, how the brush is adapted to its target, which channels are written and what scale is
 * used. setPaintableMeshes turns the scene's mesh densities into m3DScaleFactor and
 * mTransferScale; scaleQuery later copies the first, with other painter state, into a ScaleQuery
 * that totalScaleFactor and minimumSplotSize compute from. The 3D scale therefore reflects a mesh
 * list only once setPaintableMeshes has taken it in.
 */
#include "paint/LayerPainter.h"

#include "geometry/MeshConnectivityData.h"
#include "image/texture/SparseImageGpu.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {
// The side of the chunks a stored selection is measured in.
constexpr uint32_t kSelectionChunk = 128;
}  // namespace

LayerProject* LayerPainter::targetProject() const
{
    return hasTarget() && mTargetOwner ? mTargetOwner->getProject() : nullptr;
}

LayerProject* LayerPainter::selectionProject() const
{
    // Without a target of its own the painter shares the globally selected project, which may
    // itself be null, so callers check the result.
    return targetProject() ? targetProject() : LayerProject::selected;
}

TextureResource* LayerPainter::getSelectionBuffer(const UDIMTile& tile) const
{
    const LayerProject* project = selectionProject();
    return project ? project->getPixelSelection(tile) : nullptr;
}

// Returns true only when a selection was really stored. False covers a missing project, a null
// texture (which clears the tile) and a texture found to select nothing.
bool LayerPainter::setSelectionBuffer(const UDIMTile& tile, SmartReference<TextureResource> texture)
{
    LayerProject* project = selectionProject();
    // The texture is tagged with its tile before the project check, so it carries the new index
    // even when the call then returns false.
    if (texture)
        texture->setTile(tile.toUDIMIndex());
    if (!project)
        return false;
    if (texture) {
        // A selection that selects nothing is no selection: the tile keeps none. One whose
        // chunks cannot be measured is not known to be empty and is kept.
        const SmartReference<Image> chunks = getSparseChunkMap(&texture->getTexture(), kSelectionChunk, kSelectionChunk);
        if (chunks && chunks->getData()) {
            const uint32_t* hashes = reinterpret_cast<const uint32_t*>(chunks->getData());
            const size_t count = size_t(chunks->getWidth()) * chunks->getHeight();
            if (std::all_of(hashes, hashes + count, [](uint32_t hash) { return hash == 0; }))
                texture = SmartReference<TextureResource>();
        }
    }
    project->setPixelSelection(tile, texture);
    return bool(texture);
}

namespace {

// Everything a channel bitmask can hold.
constexpr uint32_t kLayerTargetAllChannels = 0xFFFFFFu;
constexpr int32_t kLayerTargetMaskChannel = 0;
// A tube is a dense run of dabs along a smoothed path.
constexpr float kLayerTargetTubeSpacing = 0.02f;
constexpr int32_t kLayerTargetTubeLaziness = 30;

}  // namespace

// Works on its own copy of the brush, so the caller's settings survive a change of target. The
// spline case returns early, which keeps a Screen brush on a spline from being turned into a UV
// one further down.
Brush LayerPainter::adjustActiveBrush(Brush brush, const BrushSituation& situation)
{
    if (!situation.hasTarget)
        return brush;
    BrushProjectionSettings& projection = brush.projection;
    if (situation.splineTarget && projection.mode() == BrushProjectionMode::Screen) {
        // A spline's decal is sized on screen.
        projection.sizeMode = 1;
        return brush;
    }
    if (!situation.splineTarget && projection.mode() == BrushProjectionMode::Tube) {
        brush.setValue(BrushSlot::Spacing, kLayerTargetTubeSpacing);
        // A tube follows a steadied hand: no laziness becomes some, a little more.
        int32_t& laziness = brush.smoothing.laziness;
        // The boost shrinks as laziness nears 30: 0 becomes 10, 10 gains int(6.67) and becomes 16,
        // 20 becomes 23, and 30 or more stays as it is.
        if (laziness <= 0)
            laziness = 10;
        else if (laziness < kLayerTargetTubeLaziness)
            laziness += int32_t((1.0f - std::max(0.0f, float(laziness) / float(kLayerTargetTubeLaziness))) * 10.0f);
    }
    if (!situation.paintingViewport && !situation.splineTarget &&
        projection.mode() == BrushProjectionMode::Screen) {
        // The canvas is its own screen: its strokes lie in UV.
        projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        // Size mode 1 means sized on screen to totalScaleFactor, so it is reset along with the
        // projection.
        projection.sizeMode = 0;
        projection.singleMesh = false;
    }
    return brush;
}

// The order of the tests matters: a missing layer opens all channels, and a mask descendant gets
// bit 0 alone whatever the project and palette say. Otherwise a channel must be in both sets, so
// project 0111 and palette 0101 give 0101.
ChannelBitmask LayerPainter::activeChannels(bool hasLayer, bool maskDescendant, ChannelBitmask project,
                                            ChannelBitmask palette)
{
    if (!hasLayer)
        return ChannelBitmask(kLayerTargetAllChannels);
    if (maskDescendant)
        return ChannelBitmask(1u << kLayerTargetMaskChannel);
    return ChannelBitmask(project.word() & palette.word());
}

LayerPainter::ScaleFactors LayerPainter::scaleFromDensities(const std::vector<MeshDensity>& meshes)
{
    ScaleFactors factors;
    double sum = 0.0;
    float figureMax = 0.0f;
    // The tests are written as !(x > 0) so that NaN is rejected too; a single NaN would otherwise
    // spoil the whole sum.
    for (const MeshDensity& mesh : meshes) {
        // A mesh without positions or UVs has no density (negative), a zero scale no size.
        if (!mesh.goodUVs || !(mesh.texelDensity > 0.0f) || !std::isfinite(mesh.texelDensity) ||
            !(mesh.worldScale > 0.0f) || !std::isfinite(mesh.worldScale))
            continue;
        sum += double(mesh.texelDensity) / (double(mesh.worldScale) * double(mesh.worldScale));
        if (std::isfinite(mesh.figure))
            figureMax = std::max(figureMax, mesh.figure / mesh.worldScale);
    }
    // With no usable mesh the default factors are returned. This also guards the division below
    // against an empty list.
    if (!(sum > 0.0))
        return factors;
    // The divisor is the length of the whole list, so a skipped mesh still counts in the mean.
    factors.scale3D = float(std::pow(sum / double(meshes.size()), -0.5));
    factors.transferScale = std::max(1.0f / factors.scale3D, figureMax);
    return factors;
}

LayerPainter::ScaleFactors LayerPainter::scaleForMeshes(LayerProject& project, const PaintableMeshes& meshes)
{
    std::vector<MeshDensity> densities;
    for (SubMeshSceneObject* subMesh : meshes.subMeshes()) {
        MeshDensity density;
        density.goodUVs = meshes.hasGoodUVs(subMesh);
        SmartReference<MeshConnectivityData> connectivity =
            density.goodUVs ? project.getMeshConnectivityData(SmartReference<Mesh>(subMesh->getMesh())) : nullptr;
        // A mesh without connectivity keeps the default density and is still added to the list,
        // leaving scaleFromDensities to pass over it.
        if (connectivity) {
            density.texelDensity = connectivity->getTexelDensity();
            density.figure = float(connectivity->getTexelFigure());
        }
        if (const MeshSceneObject* parent = subMesh->getParentMesh()) {
            const matrix world = parent->getWorldTransform();
            auto axis = [&world](int c) {
                return std::sqrt(world[c * 4] * world[c * 4] + world[c * 4 + 1] * world[c * 4 + 1] +
                                 world[c * 4 + 2] * world[c * 4 + 2]);
            };
            // Roughly the geometric mean of the three axis lengths, so uneven scaling is reduced
            // to one number: axes 1, 2 and 4 give about 2.
            density.worldScale = std::pow(axis(0) * axis(1) * axis(2), 0.333f);
        }
        densities.push_back(density);
    }
    return scaleFromDensities(densities);
}

float LayerPainter::totalScaleFactor(const ScaleQuery& q)
{
    float f = getBrushScaleFactor();
    if (q.preview)
        return f;
    const bool screenSized = q.sizeMode == 1;
    const auto mode = BrushProjectionMode(q.projectionMode);
    // UV dabs are sized in the texture and screen-sized Screen dabs on the screen, so neither
    // depends on the density of the meshes.
    if (mode != BrushProjectionMode::UV && !(screenSized && mode == BrushProjectionMode::Screen))
        f *= q.scale3D;
    if (screenSized && mode != BrushProjectionMode::Screen && q.paintingViewport)
        f *= q.external;
    // Pixel brushes scale inversely with texture height: a factor of 1 becomes 0.5 at height 2000.
    // The height test avoids dividing by zero before a target is set.
    if (q.pixel && q.textureHeight > 0)
        f = f / float(q.textureHeight) * 1000.0f;
    return f;
}

float LayerPainter::minimumSplotSize(const ScaleQuery& q)
{
    float f = totalScaleFactor(q);
    const int side = std::max(q.textureWidth, q.textureHeight);
    // Pixel brushes were already divided by the texture height in totalScaleFactor, so only the
    // others are scaled here, by the longer side.
    if (!q.pixel && side > 0)
        f = f * 1000.0f / float(side);
    if (q.perDab)
        f *= 4.0f;
    return f;
}

LayerPainter::ScaleQuery LayerPainter::scaleQuery() const
{
    ScaleQuery q;
    // A running stroke is measured with the brush it holds, so edits to the active brush do not
    // resize it midway.
    const Brush& brush = mStrokeActive ? mPaintStroke.brush : mBrush;
    q.sizeMode = brush.projection.sizeMode;
    q.pixel = brush.pixel;
    q.paintingViewport = mPaintingViewport;
    q.perDab = immediateCompositeMode();
    q.scale3D = m3DScaleFactor;
    q.external = mExternalScaleFactor;
    q.textureWidth = mTileWidth;
    q.textureHeight = mTileHeight;
    return q;
}

void LayerPainter::setPaintableMeshes(const std::vector<SubMeshSceneObject*>& subMeshes, LayerProject& project)
{
    // Kept as a plain pointer and set even when the list turns out not to need a refresh.
    mPaintableMeshesProject = &project;
    // A transfer tool's strokes and source name sub-meshes the new list may have dropped.
    if (TransferScenePrepHook)
        TransferScenePrepHook();
    // When refresh returns false the earlier scale factors stay in force and the densities are not
    // measured again.
    if (!mPaintableMeshes.refresh(subMeshes))
        return;
    const ScaleFactors factors = scaleForMeshes(project, mPaintableMeshes);
    m3DScaleFactor = factors.scale3D;
    mTransferScale = factors.transferScale;
}

// An empty name means no filtering and returns the list untouched, null entries included. With a
// name, null sub-meshes and those without a material are dropped.
std::vector<SubMeshSceneObject*> LayerPainter::meshesForMaterial(std::vector<SubMeshSceneObject*> meshes,
                                                                 const std::string& materialName)
{
    if (materialName.empty())
        return meshes;
    std::erase_if(meshes, [&materialName](const SubMeshSceneObject* subMesh) {
        const Material* material = subMesh ? subMesh->getMaterial() : nullptr;
        return !material || material->name != materialName;
    });
    return meshes;
}

std::vector<SubMeshSceneObject*> LayerPainter::getPaintableMeshesForMaterial(LayerProject& project,
                                                                             const std::string& materialName)
{
    return meshesForMaterial(LinkedMeshes::getPaintableMeshes(project), materialName);
}

}  // namespace qorv
