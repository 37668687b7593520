/*
 * Lays the gradient tool's result into the edited paint layer, one channel per render call, and
 * keeps it when the tool finishes. Each render refills one shared step from the tool and the
 * gradient editor, then lays every active tile on the device, or on the CPU once the device
 * reports that it cannot. The open gradient lives in a function-local static, so repeated renders
 * replace their earlier lay instead of stacking. Finishing lays the touched tiles again with the
 * end mark and empties that state; a render for another project or layer does this first.
 */
#include "effects/EffectPaintGradient.h"

#include "core/Log.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintGradientPass.h"
#include "effects/EffectPaintGradientStep.h"
#include "effects/EffectPaintStroke.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/ImagePixels.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/GradientEditor.h"
#include "paint/PaintGradientShape.h"
#include "paint/StrokeBuffer.h"
#include "paint/ToolPalette.h"
#include "paint/VPToolPaintGradient.h"
#include "scene/Editor.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qorv {

namespace {

constexpr int kPaintGradientTable = PaintGradientStep::kTable;

// What one tile's meshes cover, each texel's world position (w 1 where covered, else 0),
// rows from v = 0, and the pixel selection's coverage (empty: everything).
struct PaintGradientTile {
    int width = 0, height = 0;
    // One entry per texel, at index y * width + x; the selection uses the same index.
    std::vector<vec4> positions;
    std::vector<float> selection;
    // False lets the render skip the tile. It is also forced to false when the pixel selection
    // leaves the tile out or cannot be read.
    bool anyCovered = false;
};

// The gradient that is open, if the project is not null. Targets and laid tiles are kept per
// channel, while the rasterised tiles and the selection are shared by the channels and stay as
// first read until the gradient ends.
struct PaintGradientInProgress {
    LayerProject* project = nullptr;
    SmartReference<EffectPaint> paint;
    std::map<uint32_t, std::unique_ptr<PaintLayerStrokeTarget>> targets;
    // The tiles the end has to visit, without duplicates.
    std::map<uint32_t, std::vector<UDIMTile>> laidTiles;
    // Of those, the tiles laid on the device (the others were laid on the CPU).
    std::map<uint32_t, std::set<UDIMTile>> deviceTiles;
    // The device could not lay a tile: the rest of this gradient is laid on the CPU.
    bool cpuOnly = false;
    std::map<UDIMTile, PaintGradientTile> tiles;
    std::map<UDIMTile, std::unique_ptr<StrokeBuffer>> strokes;  // empty; the lay ignores them
    // Shared with the targets' lay callbacks, so refilling it changes what they lay next. It holds
    // the ramps of one channel at a time, the one prepared last.
    std::shared_ptr<PaintGradientStep> step = std::make_shared<PaintGradientStep>();
};

// Running count of tile lays that succeeded on the device. It is not reset when a gradient ends,
// so callers compare two readings.
uint64_t& paintGradientDeviceLayCount()
{
    static uint64_t count = 0;
    return count;
}

PaintGradientInProgress& paintGradientInProgress()
{
    static PaintGradientInProgress gradient;
    return gradient;
}

// The stride counts floats, not bytes. The w of 1 makes the world matrix's translation apply.
vec4 paintGradientCorner(const float* positions, uint32_t stride, uint32_t index, const matrix& world)
{
    const float* p = positions + size_t(index) * stride;
    return world.mulPoint(vec4(p[0], p[1], p[2], 1.0f));
}

// Rasterises the tile's meshes in UV: each covered texel centre gets the world position
// its triangle has there. Triangles are placed in the tile by the unit square their UV
// centre lies in; in UDIM projects only those whose square is the tile's own.
void paintGradientRasterise(const LayerProject& project, const PaintingTile& painting, PaintGradientTile& out)
{
    out.width = int(painting.width);
    out.height = int(painting.height);
    const size_t texels = size_t(out.width) * size_t(out.height);
    // A w of 0 marks every texel as uncovered until a triangle reaches it.
    out.positions.assign(texels, vec4(0, 0, 0, 0));
    const bool udim = project.options.tmode == LayerProject::kTileModeUDIM;
    const float w = float(out.width), h = float(out.height);
    for (SubMeshSceneObject* sub : project.linkedMeshes.getTileMeshes(painting.tile)) {
        const Mesh* mesh = sub ? sub->getMesh() : nullptr;
        if (!mesh || !mesh->indices)
            continue;
        const float* positions = mesh->attrib(Mesh::AttribPosition);
        const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
        const uint32_t pStride = mesh->components(Mesh::AttribPosition);
        const uint32_t uvStride = mesh->components(Mesh::AttribTexCoord);
        if (!positions || !uvs || pStride < 3 || uvStride < 2)
            continue;
        const matrix world = sub->getWorldTransform();
        const SubMeshIndexRange& range = sub->getIndexRange();
        const uint64_t first = range.firstIndex;
        // The end is cut to the mesh's real index count, and 64-bit sums keep first + count from
        // wrapping.
        const uint64_t last = std::min<uint64_t>(first + range.indexCount, mesh->indexCount);
        // Only whole triangles are taken; one or two indices left at the end are ignored.
        for (uint64_t i = first; i + 3 <= last; i += 3) {
            uint32_t e[3];
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                e[k] = mesh->indices[i + uint64_t(k)];
                inside = inside && e[k] < mesh->vertexCount;
            }
            // One index past the vertex count drops the whole triangle, since its attributes would
            // be read outside the arrays.
            if (!inside)
                continue;
            float u[3], v[3];
            for (int k = 0; k < 3; ++k) {
                u[k] = uvs[size_t(e[k]) * uvStride];
                v[k] = uvs[size_t(e[k]) * uvStride + 1];
            }
            // The centre decides which unit square the triangle belongs to: a centre of (1.3, 0.4)
            // gives square (1, 0). Outside UDIM projects such a triangle is shifted back into the
            // single tile instead of being dropped.
            const float cu = std::floor((u[0] + u[1] + u[2]) / 3.0f), cv = std::floor((v[0] + v[1] + v[2]) / 3.0f);
            // Broken UVs give a NaN or infinite centre, which must not get as far as the
            // conversions to int below.
            if (!std::isfinite(cu) || !std::isfinite(cv))
                continue;
            if (udim && (cu != float(painting.tile.u) || cv != float(painting.tile.v)))
                continue;
            float x[3], y[3];
            for (int k = 0; k < 3; ++k) {
                // Texel coordinates relative to that square: u = 1.25 in square 1 with 64 columns
                // gives 16. Corners may still fall outside 0 to the width when a triangle crosses
                // the border; the clamped bounds below cut that part off.
                x[k] = (u[k] - cu) * w;
                y[k] = (v[k] - cv) * h;
            }
            // Twice the signed area. The sign is kept because the weights below are divided by it,
            // which makes them positive inside for either winding.
            const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
            // Written as a negated comparison so that NaN is rejected together with zero, which
            // would otherwise be divided by.
            if (!(std::fabs(area) > 0.0f))
                continue;
            const int x0 = std::max(0, int(std::floor(std::min({x[0], x[1], x[2]}))));
            const int x1 = std::min(out.width - 1, int(std::ceil(std::max({x[0], x[1], x[2]}))));
            const int y0 = std::max(0, int(std::floor(std::min({y[0], y[1], y[2]}))));
            const int y1 = std::min(out.height - 1, int(std::ceil(std::max({y[0], y[1], y[2]}))));
            if (x0 > x1 || y0 > y1)
                continue;
            const vec4 p0 = paintGradientCorner(positions, pStride, e[0], world);
            const vec4 p1 = paintGradientCorner(positions, pStride, e[1], world);
            const vec4 p2 = paintGradientCorner(positions, pStride, e[2], world);
            for (int ty = y0; ty <= y1; ++ty)
                for (int tx = x0; tx <= x1; ++tx) {
                    // A texel counts as covered when its centre lies in the triangle; centres
                    // exactly on an edge are included.
                    const float px = float(tx) + 0.5f, py = float(ty) + 0.5f;
                    const float b0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
                    const float b1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
                    const float b2 = 1.0f - b0 - b1;
                    if (b0 < 0.0f || b1 < 0.0f || b2 < 0.0f)
                        continue;
                    // The weights found in UV carry over to the world corners, as the mapping is
                    // linear within a triangle.
                    vec4 p = p0 * b0 + p1 * b1 + p2 * b2;
                    // Set outright so that the covered mark does not depend on the interpolated w.
                    p.w = 1.0f;
                    // Where triangles overlap in UV, the one rasterised last gives the position.
                    out.positions[size_t(ty) * size_t(out.width) + size_t(tx)] = p;
                    out.anyCovered = true;
                }
        }
    }
}

// The tile's pixel selection as coverage (its first channel), rows from v = 0; false
// when the project selects pixels and none of this tile.
bool paintGradientSelection(const LayerProject& project, const PaintingTile& painting, PaintGradientTile& out)
{
    // An empty list with a true result means no limit, which the lay tells apart from a selection
    // full of zeros.
    out.selection.clear();
    if (!project.hasPixelSelection())
        return true;
    TextureResource* selection = project.getPixelSelection(painting.tile);
    // Pixels are selected somewhere in the project but not in this tile, so nothing may be laid
    // here.
    if (!selection)
        return false;
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(selection, false);
    const ImageReader read(image ? image->getFormat() : 0, false);
    // The size has to match the tile's, because selection and positions are read with the same
    // index. A format without a reader is refused here too.
    if (!image || !read || int(image->getWidth()) != out.width || int(image->getHeight()) != out.height) {
        Log::warning("Gradient: the pixel selection of tile (%d, %d) cannot be read; the tile is left as it was",
                     int(painting.tile.u), int(painting.tile.v));
        return false;
    }
    const size_t texels = size_t(out.width) * size_t(out.height);
    out.selection.resize(texels);
    const uint32_t pixelSize = image->getPixelSize();
    for (size_t i = 0; i < texels; ++i) {
        float rgba[4] = {0, 0, 0, 0};
        read(image->getData() + i * pixelSize, rgba);
        out.selection[i] = std::clamp(rgba[0], 0.0f, 1.0f);
    }
    return true;
}

// Maps 0 to the first table entry and 1 to the last. Values beyond either end take the end entry,
// so the gradient continues flat past its start and end points.
float paintGradientTableIndex(float t) { return std::clamp(t, 0.0f, 1.0f) * float(kPaintGradientTable - 1); }

// Lays the step's gradient over `rgba` (straight alpha, "over", as a stroke lays its
// colour) where the tile's meshes lie.
bool paintGradientLay(const PaintGradientStep& step, const PaintGradientTile& tile, const UDIMTile& ui,
                      std::vector<float>& rgba, int width, int height)
{
    // The positions were rasterised for one size; with any other, the index would pair texels with
    // the wrong place on the mesh.
    if (width != tile.width || height != tile.height || rgba.size() < size_t(width) * size_t(height) * 4)
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const vec4& world = tile.positions[i];
            if (!(world.w > 0.0f))
                continue;
            float t;
            if (step.is3D) {
                vec2 onPlane;
                // A plane that could not be built, or a point it cannot place, leaves the texel as
                // it was. This does not count as a failed lay.
                if (!step.planeValid || !step.plane.place(world, onPlane))
                    continue;
                t = step.shape.value(onPlane, step.plane.start(), step.plane.end());
            } else {
                // Texel centre in the UV space of all tiles: column 15 of 64 in tile u = 1 is 1 +
                // 15.5 / 64, about 1.242. A gradient drawn across several tiles therefore runs on
                // without a seam.
                const vec2 uv(float(ui.u) + (float(x) + 0.5f) / float(width),
                              float(ui.v) + (float(y) + 0.5f) / float(height));
                t = step.shape.value(uv, step.startUV, step.endUV);
            }
            const float f = paintGradientTableIndex(t);
            const int lo = int(f);
            // At t = 1 the lower entry is already the last one, so the upper one is held there
            // instead of reading past the table.
            const int hi = std::min(lo + 1, kPaintGradientTable - 1);
            const float w = f - float(lo);
            const vec4 colour = step.colour[size_t(lo)] * (1.0f - w) + step.colour[size_t(hi)] * w;
            float k = step.alpha[size_t(lo)] * (1.0f - w) + step.alpha[size_t(hi)] * w;
            // Partly selected texels take a matching share of the gradient.
            if (!tile.selection.empty())
                k *= tile.selection[i];
            k = std::clamp(k, 0.0f, 1.0f);
            // Skipping zero coverage also keeps the division below away from a zero alpha.
            if (!(k > 0.0f))
                continue;
            float* p = &rgba[i * 4];
            // Example: k = 0.5 of red over blue at alpha 0.5. Kept is 0.25 and the new alpha 0.75,
            // so red becomes 0.5 / 0.75 = 0.67 and blue 0.25 / 0.75 = 0.33. Dividing by the new
            // alpha keeps the stored colour straight.
            const float kept = p[3] * (1.0f - k);
            const float alpha = k + kept;
            for (int c = 0; c < 3; ++c)
                p[c] = (colour[c] * k + p[c] * kept) / alpha;
            p[3] = alpha;
        }
    return true;
}

void paintGradientShow(LayerProject& project, uint32_t channel, bool full, const char* reason)
{
    project.contentChanged(ChannelBitmask(1u << channel));
    project.recomposite(full, reason);
}

// Ends every channel of the gradient: its tiles laid once more with the end mark keep
// the last lay and drop their hold on the pre-gradient textures.
void paintGradientEnd(PaintGradientInProgress& gradient)
{
    LayerProject* project = gradient.project;
    // Only the selected project is asked to show the result; the tiles are ended either way.
    const bool current = project && project == LayerProject::selected;
    for (auto& [channel, target] : gradient.targets) {
        bool laid = true;
        const std::set<UDIMTile>& onDevice = gradient.deviceTiles[channel];
        for (const UDIMTile& tile : gradient.laidTiles[channel]) {
            if (onDevice.count(tile)) {
                // Ending needs neither a size nor a draw callback, since nothing new is drawn. The
                // call stands before "&& laid" so that a failure in one tile does not stop the
                // remaining ones from being ended.
                laid = target->drawOnDevice(tile, 0, 0, nullptr, true) == 1 && laid;
                continue;
            }
            const auto stroke = gradient.strokes.find(tile);
            if (stroke != gradient.strokes.end())
                laid = target->sink()(tile, *stroke->second, true) && laid;
        }
        if (!laid)
            Log::error("Gradient: some tiles of channel %u could not keep the gradient", channel);
        if (current)
            paintGradientShow(*project, channel, true, "Paint Gradient");
    }
    // Cleared only after the loop, because the lays made through the targets read the tiles, the
    // strokes and the project from this state.
    gradient.targets.clear();
    gradient.laidTiles.clear();
    gradient.deviceTiles.clear();
    // The next gradient tries the device again.
    gradient.cpuOnly = false;
    gradient.tiles.clear();
    gradient.strokes.clear();
    gradient.paint = SmartReference<EffectPaint>();
    // A null project is what marks the gradient as closed. The step stays allocated and is
    // refilled by the next render.
    gradient.project = nullptr;
}

// A 3D step's start ray, symmetry copies and culling, from the tool and the gradient
// editor now: no editor, one copy and no culling.
void paintGradientPrepareView(PaintGradientStep& step, const VPToolPaintGradient& tool)
{
    step.rayOrigin = vec4(tool.startRayOrigin.x, tool.startRayOrigin.y, tool.startRayOrigin.z, 0.0f);
    vec4 dir(tool.startRayDir.x, tool.startRayDir.y, tool.startRayDir.z, 0.0f);
    const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // A zero or non-finite direction cannot be normalised and is replaced by +z.
    step.rayDir = length > 0.0f && std::isfinite(length) ? dir * (1.0f / length) : vec4(0, 0, 1, 0);
    step.copies = 1;
    step.inverse[0] = matrix();
    const vec4 axis(tool.viewAxis.x, tool.viewAxis.y, tool.viewAxis.z, 0.0f);
    step.reference[0] = axis;
    // The limit is stored as a cosine, and -1 is that of 180 degrees, so no direction lies beyond
    // it.
    step.maxAngle = -1.0f;
    step.falloff = 0.0f;
    step.normalMap = nullptr;
    const GradientEditor* editor =
        Editor::Main ? Editor::Main->getWindow<GradientEditor>(GradientEditor::kWindowId) : nullptr;
    if (!editor)
        return;
    // A value that is not finite falls back to 180 degrees, which culls nothing. An angle of 60 is
    // stored as a cosine of about 0.5.
    const float angle = std::isfinite(editor->mCullAngle) ? std::clamp(editor->mCullAngle, 0.0f, 180.0f) : 180.0f;
    step.maxAngle = std::cos(angle * 3.14159f / 180.0f);
    step.falloff = std::isfinite(editor->mFalloff) ? std::clamp(editor->mFalloff, 0.0f, 1.0f) : 0.0f;
    // The project's Normal input map (slot 2) when the editor culls by it.
    step.normalMap = nullptr;
    if (editor->mUseNormalMapForCulling && LayerProject::selected)
        if (TextureResource* map = LayerProject::selected->getEnabledInputMapPtrPlease(2))
            step.normalMap = &map->getTexture();
    // At least one copy is needed, since copy 0 is the gradient itself. The count must also fit
    // the step's fixed arrays, which are indexed by it below.
    step.copies = std::max<int32_t>(1, VPToolPaintGradient::symmetryArrayCount(editor->mSymmetrySettings.getCount()));
    for (int32_t j = 0; j < step.copies; ++j) {
        const matrix pre = editor->mSymmetrySettings.getPreTransform(j);
        matrix inverse = pre;
        // A transform without an inverse is replaced by a default matrix, so no half-computed one
        // is used.
        if (!inverse.invertAffine())
            inverse = matrix();
        step.inverse[size_t(j)] = inverse;
        // The view axis goes through the transform itself, not its inverse, so each copy has its
        // own direction to measure the culling angle against.
        step.reference[size_t(j)] = pre.mulVector(axis);
    }
}

// The step's shape, ends and the channel's ramps, from the tool and the editor now.
void paintGradientPrepareStep(PaintGradientStep& step, const VPToolPaintGradient& tool, const EffectPaint& paint,
                              uint32_t channel)
{
    // The 2D flag wins when both are set.
    step.is3D = tool.is3D && !tool.is2D;
    step.startUV = tool.startUV;
    step.endUV = tool.endUV;
    // The plane is built only for a 3D step. If its rays give none, the step stays 3D with an
    // invalid plane, and the CPU lay then leaves every texel alone.
    step.planeValid = step.is3D && step.plane.init(tool.startRayOrigin, tool.startRayDir, tool.endRayOrigin,
                                                   tool.endRayDir, tool.projectionMode == 1);
    // Reset first, so that without an editor the defaults apply and not the values of an earlier
    // render.
    step.shape = PaintGradientShape();
    if (const GradientEditor* editor =
            Editor::Main ? Editor::Main->getWindow<GradientEditor>(GradientEditor::kWindowId) : nullptr) {
        step.shape.mode = editor->mMode;
        step.shape.scale = editor->mScale;
        step.shape.intensity = editor->mIntensity;
    }
    step.shape.invert = GradientEditor::gradientInvertState();
    paintGradientPrepareView(step, tool);
    step.viewProjection = tool.viewProjection;
    step.viewAspect = VPToolPaintGradient::stencilViewAspect(tool.viewProjection);
    step.stencil = paint.getToolPalette().getSettings(PaintToolGradient).brush.stencil;
    // Only the colour ramp is blended according to the channel's kind; opacity is a plain number
    // and is evaluated without it.
    const bool perceptual = channelIsPerceptualColor(int32_t(channel));
    const GradientData& colour = paint.colorGradients.gradients[channel];
    const GradientData& alpha = paint.alphaGradients.gradients[channel];
    for (int i = 0; i < kPaintGradientTable; ++i) {
        // Dividing by the table size less one puts both ends of the ramp exactly on entries.
        const float t = float(i) / float(kPaintGradientTable - 1);
        vec4 c = colour.evaluate(t, perceptual);
        // Opacity comes only from the separate alpha ramp, so any alpha in the colour ramp is
        // dropped here.
        c.w = 1.0f;
        step.colour[size_t(i)] = c;
        step.alpha[size_t(i)] = std::clamp(alpha.evaluate(t, false).x, 0.0f, 1.0f);
    }
}

// Lays the step on the device in `painting`'s tile when its meshes and the selection
// leave anything to lay: 1 laid or nothing to lay, 0 failed, -1 the device cannot.
int paintGradientLayOnDevice(PaintGradientInProgress& gradient, PaintLayerStrokeTarget& target, uint32_t channel,
                             const PaintingTile& painting)
{
    LayerProject& project = *gradient.project;
    // A tile with nothing to lay counts as success but is not recorded, so the end will not touch
    // it.
    if (project.linkedMeshes.getTileMeshes(painting.tile).empty())
        return 1;
    const rux::Texture* selection = nullptr;
    if (project.hasPixelSelection()) {
        TextureResource* selected = project.getPixelSelection(painting.tile);
        // As on the CPU, a project with selected pixels and none in this tile leaves the tile
        // alone.
        if (!selected)
            return 1;
        selection = &selected->getTexture();
    }
    const PaintGradientStep& step = *gradient.step;
    // The callback borrows the step, the tile and the selection by reference, so it must not be
    // called after this function returns.
    const int laid = target.drawOnDevice(
        painting.tile, int(painting.width), int(painting.height),
        [&](PaintCompositor& compositor, uint32_t c) {
            return drawPaintGradientOnDevice(step, project, painting, compositor, c, selection);
        },
        false);
    if (laid == 1) {
        ++paintGradientDeviceLayCount();
        std::vector<UDIMTile>& laidTiles = gradient.laidTiles[channel];
        // Every render of a drag lays the same tiles again; listing each once makes the end finish
        // it once.
        if (std::find(laidTiles.begin(), laidTiles.end(), painting.tile) == laidTiles.end())
            laidTiles.push_back(painting.tile);
        gradient.deviceTiles[channel].insert(painting.tile);
    }
    return laid;
}

}  // namespace

// Renders one channel of the tool's current gradient, as the tool's render hook. Returns false
// when there is no paint layer to lay on, the channel is out of range or a tile failed; tiles laid
// before a failure stay laid.
bool renderPaintLayerGradient(VPToolPaintGradient& tool, int32_t channel)
{
    LayerProject* project = LayerProject::selected;
    auto* paint = dynamic_cast<EffectPaint*>(LayerUtil::getEditorEffect());
    if (!project || !paint) {
        Log::warning("VPToolPaintGradient::finalizeGradient - !valid target");
        return false;
    }
    // The sign is tested before the cast, which would turn -1 into a huge channel number.
    if (channel < 0 || uint32_t(channel) >= EffectPaint::kChannels)
        return false;
    PaintGradientInProgress& gradient = paintGradientInProgress();
    // A gradient left open on another project or layer keeps what it laid.
    if (gradient.project && (gradient.project != project || gradient.paint.get() != paint))
        paintGradientEnd(gradient);
    if (!gradient.project) {
        // From here on the gradient counts as open, even if no tile ends up laid, and needs a
        // finish call.
        gradient.project = project;
        gradient.paint = SmartReference<EffectPaint>(paint);
    }
    std::unique_ptr<PaintLayerStrokeTarget>& target = gradient.targets[uint32_t(channel)];
    if (!target) {
        // White at full opacity is only a placeholder: the lay set below takes colour and opacity
        // from the step's ramps.
        target = std::make_unique<PaintLayerStrokeTarget>(gradient.paint, uint32_t(channel), vec4(1, 1, 1, 1), 1.0f);
        const std::shared_ptr<PaintGradientStep> step = gradient.step;
        PaintGradientInProgress* owner = &gradient;
        // The owner is a static and outlives the targets, so the plain pointer stays valid. The
        // step is captured by shared pointer and is read as it stands when the lay runs.
        target->setLay([step, owner](const UDIMTile& tile, const StrokeBuffer&, std::vector<float>& rgba, int width,
                                     int height) {
            const auto found = owner->tiles.find(tile);
            if (found == owner->tiles.end())
                return false;
            UDIMTile ui = tile;
            // The UVs of a 2D gradient are laid out by the UI tile, which may differ from the tile
            // used as key. A tile that is not found keeps its own coordinates.
            for (const PaintingTile& painting : owner->project->getPaintingTiles())
                if (painting.tile == tile)
                    ui = painting.getUITile();
            return paintGradientLay(*step, found->second, ui, rgba, width, height);
        });
    }
    // Prepared on every render, because the tool and the editor may have changed and the step may
    // still hold another channel's ramps.
    paintGradientPrepareStep(*gradient.step, tool, *paint, uint32_t(channel));

    // The device lay appends to this same list. References into a map stay valid while other keys
    // are added.
    std::vector<UDIMTile>& laid = gradient.laidTiles[uint32_t(channel)];
    bool painted = true;
    // Each tile at the size the layer is painted.
    std::vector<PaintingTile> tiles;
    for (const PaintingTile& shown : project->getPaintingTiles())
        tiles.push_back(paintLayerTileAtPaintSize(*project, shown, channel));
    for (const PaintingTile& painting : tiles) {
        if (!painting.active || painting.width == 0 || painting.height == 0)
            continue;
        if (!gradient.cpuOnly) {
            const int onDevice = paintGradientLayOnDevice(gradient, *target, uint32_t(channel), painting);
            if (onDevice == 0)
                painted = false;
            // A failed device lay (0) is reported but not repeated on the CPU; only -1, meaning
            // the device cannot do it at all, goes on to the code below.
            if (onDevice >= 0)
                continue;
            Log::warning("Gradient: tile (%d, %d) cannot be laid on the device; this gradient is laid on the CPU",
                         int(painting.tile.u), int(painting.tile.v));
            // Holds for all later tiles, channels and renders until this gradient ends, so the
            // warning is not repeated for each tile.
            gradient.cpuOnly = true;
        }
        // Rasterising and downloading the selection are costly, so they are done once per tile and
        // reused while the ends are dragged.
        auto found = gradient.tiles.find(painting.tile);
        if (found == gradient.tiles.end()) {
            PaintGradientTile covered;
            paintGradientRasterise(*project, painting, covered);
            if (!paintGradientSelection(*project, painting, covered))
                covered.anyCovered = false;
            found = gradient.tiles.emplace(painting.tile, std::move(covered)).first;
            // The sink requires a stroke buffer, so each tile gets one of its size that stays
            // empty.
            gradient.strokes[painting.tile] =
                std::make_unique<StrokeBuffer>(int(painting.width), int(painting.height));
        }
        if (!found->second.anyCovered)
            continue;
        if (!target->sink()(painting.tile, *gradient.strokes[painting.tile], false)) {
            painted = false;
            continue;
        }
        if (std::find(laid.begin(), laid.end(), painting.tile) == laid.end())
            laid.push_back(painting.tile);
    }
    // Only marks the channel as changed; unlike the end, a render does not ask for a recomposite
    // itself.
    if (!laid.empty())
        project->contentChanged(ChannelBitmask(1u << uint32_t(channel)));
    return painted;
}

// Reports the channels the gradient tool is set to lay on the edited layer. With no paint layer it
// returns false and leaves the output as it was.
bool paintLayerGradientChannels(uint32_t& channels)
{
    const auto* paint = dynamic_cast<EffectPaint*>(LayerUtil::getEditorEffect());
    if (!paint)
        return false;
    // Keeps the low 24 bits, channels 0 to 23.
    channels = paint->getToolPalette().tools[PaintToolGradient].channelBits.word() & 0xFFFFFFu;
    // Channels the project does not have hold nothing to show.
    if (const LayerProject* project = LayerProject::selected)
        channels &= project->channels.word();
    return true;
}

// Works on the open gradient alone, so the tool argument is ignored and a call with none open does
// nothing.
void finishPaintLayerGradient(VPToolPaintGradient&)
{
    PaintGradientInProgress& gradient = paintGradientInProgress();
    if (gradient.project)
        paintGradientEnd(gradient);
}

bool paintLayerGradientOpen() { return paintGradientInProgress().project != nullptr; }

// A reading that grows across a render shows that the device laid tiles, not the CPU.
uint64_t paintLayerGradientDeviceLays() { return paintGradientDeviceLayCount(); }

// Plain assignments, so calling it again leaves the same hooks in place.
void registerPaintLayerGradient()
{
    VPToolPaintGradient::RenderHook = &renderPaintLayerGradient;
    VPToolPaintGradient::ChannelsHook = &paintLayerGradientChannels;
    VPToolPaintGradient::FinishHook = &finishPaintLayerGradient;
}

}  // namespace qorv
