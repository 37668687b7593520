// Brush strokes of a vector layer (Brush mode): each shape is painted as real strokes of
// the layer's brush along its discretized paths (or one dab per point with point
// splots), on a painter of its own, into a coverage mask per tile (a decal spline: one
// mask over its plane's square, which each texel reads where its surface point lies on
// the plane); the composite then lays the layer's material through that mask, or, fitted
// to the brush, the masks are laid into the layer's own channel buffers. Each shape's
// strokes are kept, so a change paints again only the shapes it touched; the masks are
// made again only when what they are painted from changed.
#include "spline/tools/EffectSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "effects/EffectPaintStroke.h"
#include "effects/EffectPaintStrokeSurface.h"
#include "geometry/MeshEditor.h"
#include "paint/LayerPainter.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace qorv {

namespace {

// The longest step, in the mask's texture space, between the inputs a flat path hands
// the painter.
constexpr float kFlatStrokeStep = 0.125f;

// The texture coordinates of a world position on a mesh triangle (barycentric in the
// triangle's plane); false when the triangle cannot be read.
bool splineBrushTriangleUV(const Mesh* mesh, int32_t triangle, const matrix& toObject, const vec4& world, vec4& uv)
{
    const float* positions[3] = {};
    const float* texCoords[3] = {};
    if (!mesh || triangle < 0 || !MeshEditor::getTriangle(mesh, uint32_t(triangle), positions, texCoords) ||
        !texCoords[0] || !texCoords[1] || !texCoords[2])
        return false;
    const vec4 p = toObject * vec4(world.x, world.y, world.z, 1.0f);
    const vec3 a(positions[0][0], positions[0][1], positions[0][2]);
    const vec3 e1(positions[1][0] - a.x, positions[1][1] - a.y, positions[1][2] - a.z);
    const vec3 e2(positions[2][0] - a.x, positions[2][1] - a.y, positions[2][2] - a.z);
    const vec3 q(p.x - a.x, p.y - a.y, p.z - a.z);
    const auto dot = [](const vec3& x, const vec3& y) { return x.x * y.x + x.y * y.y + x.z * y.z; };
    const float d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2);
    const float den = d11 * d22 - d12 * d12;
    if (!(std::fabs(den) > 0.0f))
        return false;
    const float b1 = (d22 * dot(q, e1) - d12 * dot(q, e2)) / den;
    const float b2 = (d11 * dot(q, e2) - d12 * dot(q, e1)) / den;
    const float b0 = 1.0f - b1 - b2;
    uv = vec4(b0 * texCoords[0][0] + b1 * texCoords[1][0] + b2 * texCoords[2][0],
              b0 * texCoords[0][1] + b1 * texCoords[1][1] + b2 * texCoords[2][1], 0.0f, 0.0f);
    return std::isfinite(uv.x) && std::isfinite(uv.y);
}

} // namespace

float EffectSpline::loopSpacingFactor(const std::vector<vec4>& inputs, float aspect, float step)
{
    if (inputs.size() < 2 || !(step > 0.0f) || !std::isfinite(step))
        return 1.0f;
    // Around the loop and back to its start; x distances in units of v, as the stroke
    // walk measures them.
    float length = 0.0f;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const vec4& a = inputs[i];
        const vec4& b = inputs[(i + 1) % inputs.size()];
        length += std::sqrt((b.x - a.x) * (b.x - a.x) * aspect * aspect + (b.y - a.y) * (b.y - a.y));
    }
    const float dabs = length / step;
    const float whole = std::round(dabs);
    if (!std::isfinite(dabs) || whole < 1.0f)
        return 1.0f;
    return dabs / (whole + 0.02f);
}

uint64_t EffectSpline::strokeMaskHash() const
{
    Hash h(getPaintHash(0));
    if (const LayerProject* project = getProject()) {
        const uint32_t undersample = std::max(1u, project->options.usampP);
        h.mix(project->options.width / undersample).mix(project->options.height / undersample);
        for (const PaintingTile& tile : project->getPaintingTiles())
            h.mix(tile.getHash());
    }
    return h.get();
}

uint64_t EffectSpline::shapeStrokesKey(int32_t shape, uint64_t common) const
{
    Hash h(common);
    if (!spline || !spline->shapeExists(shape))
        return h.get();
    const SplineShape& s = spline->getShape(shape);
    h.mix(s.uid);
    if (style().vector.pointSplots) {
        for (const SplinePoint& point : s.points)
            for (int k = 0; k < 4; ++k)
                h.mix(point.position[k]).mix(point.uv[k]);
    } else {
        for (const DSpline::Path& path : spline->discretized.getPaths()) {
            if (path.shapeIndex != shape)
                continue;
            h.mix(path.looped).mix(path.closed).mix(uint32_t(path.points.size()));
            for (const DSpline::Point& point : path.points) {
                for (int k = 0; k < 4; ++k)
                    h.mix(point.position[k]);
                h.mix(point.triangle).mix(point.kind).mix(point.auxiliary);
            }
        }
    }
    // A surface shape's samples find their texture coordinates through its mesh.
    if (const auto* surface = dynamic_cast<const GeodesicSpline*>(spline.get())) {
        const matrix m = surface->getMeshMatrix(shape);
        for (float v : m.m)
            h.mix(v);
        const SmartReference<Mesh> mesh = surface->getMesh(shape);
        h.mix(mesh ? mesh->token : uint64_t(0));
    }
    return h.get();
}

EffectSpline::ShapeStrokes EffectSpline::paintShapeStrokes(int32_t shape, int width, int height,
                                                           std::shared_ptr<const StrokeBuffer::PlacedContent> placed) const
{
    ShapeStrokes out;
    const size_t texels = size_t(width) * size_t(height);
    // Each stroke's coverage joins what the shape's strokes before it laid (one over the
    // other), over the whole tile while painting; kept over the block they touched.
    struct Painted {
        std::vector<float> values;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    std::map<UDIMTile, Painted> painted;
    LayerPainter painter;
    painter.setTarget(width, height, [&](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
        if (!finished)
            return true;
        if (stroke.width() != width || stroke.height() != height)
            return false;
        int bx = 0, by = 0, bw = 0, bh = 0;
        stroke.touchedBounds(bx, by, bw, bh);
        const int x0 = std::clamp(bx, 0, width), y0 = std::clamp(by, 0, height);
        const int x1 = std::clamp(bx + bw, 0, width), y1 = std::clamp(by + bh, 0, height);
        if (x1 <= x0 || y1 <= y0)
            return true;
        Painted& into = painted[tile];
        if (into.values.empty()) {
            into.values.assign(texels, 0.0f);
            into.x0 = x0, into.y0 = y0, into.x1 = x1, into.y1 = y1;
        }
        into.x0 = std::min(into.x0, x0), into.y0 = std::min(into.y0, y0);
        into.x1 = std::max(into.x1, x1), into.y1 = std::max(into.y1, y1);
        // Only the blocks the stroke's dabs touched can hold any of it.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float c = std::clamp(stroke.at(x, y), 0.0f, 1.0f);
                float& a = into.values[size_t(y) * size_t(width) + size_t(x)];
                a += c * (1.0f - a);
            }
        // The colour the stroke's dabs laid goes over what the strokes before it laid.
        const std::vector<float>& colour = stroke.placedColour();
        if (placed && colour.size() == texels * 4) {
            std::vector<float>& laid = out.placed[tile];
            if (laid.empty())
                laid.assign(texels * 4, 0.0f);
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const size_t t = (size_t(y) * size_t(width) + size_t(x)) * 4;
                    const float kept = 1.0f - std::clamp(colour[t + 3], 0.0f, 1.0f);
                    for (int k = 0; k < 4; ++k)
                        laid[t + k] = colour[t + k] + laid[t + k] * kept;
                }
        }
        return true;
    });
    const auto* surface = dynamic_cast<const GeodesicSpline*>(spline.get());
    const bool onPlane = dynamic_cast<const ProjectedSpline*>(spline.get()) != nullptr;
    painter.getActiveBrush() = style().brush;
    // Each dab lays its square of the surface, as a paint stroke of the brush does.
    if (placed) {
        painter.setFitToBrush(true);
        painter.setPlacedContentPixels(placed);
    }
    if (onPlane) {
        // On the plane itself nothing faces away or hides: the plane's reach onto the
        // meshes (the brush's angle, falloff and occlusion are the plane's) is applied
        // where the composite lays the plane's mask.
        BrushProjectionSettings& projection = painter.getActiveBrush().projection;
        const BrushProjectionSettings plain;
        projection.maxAngle = 180.0f;
        projection.falloffAmount = 0.0f;
        projection.occlusion = false;
        projection.refNormal = plain.refNormal;
        projection.normalMode = plain.normalMode;
    }
    Input::StylusState stylus;
    stylus.pressure = 1.0f;

    const vec4 rect = strokePlaneRect();
    // Where a sample of the shape lies in the mask: its own coordinates on a UV spline,
    // through its triangle on a surface spline, in the plane's square on a decal plane.
    matrix toObject;
    SmartReference<Mesh> mesh;
    bool placeable = true;
    if (surface) {
        toObject = surface->getMeshMatrix(shape);
        placeable = toObject.invertAffine();
        mesh = surface->getMesh(shape);
    }
    const auto sampleUV = [&](const vec4& position, int32_t triangle, vec4& uv) {
        if (onPlane) {
            uv = vec4((position.x - rect.x) / (rect.z - rect.x), (position.y - rect.y) / (rect.w - rect.y), 0.0f, 0.0f);
            return std::isfinite(uv.x) && std::isfinite(uv.y);
        }
        if (!surface) {
            uv = vec4(position.x, position.y, 0.0f, 0.0f);
            return std::isfinite(uv.x) && std::isfinite(uv.y);
        }
        return placeable && splineBrushTriangleUV(mesh.get(), triangle, toObject, position, uv);
    };
    // A deferred input waits for the next run of the painter's queue.
    const auto dab = [&](const vec4& uv, bool first, bool defer) {
        painter.getContact() = SurfaceContact();
        painter.getContact().uv = uv;
        if (first)
            painter.on3DClick(stylus, defer);
        else
            painter.on3DDrag(stylus, defer);
    };

    if (style().vector.pointSplots) {
        // One dab a point, each its own stroke.
        for (const SplinePoint& point : spline->getShape(shape).points) {
            // A surface spline's points keep their texture coordinates beside their place
            // in the mesh object's frame; a UV spline's place is one.
            vec4 at = surface ? point.uv : point.position;
            if (onPlane && !sampleUV(point.position, -1, at))
                continue;
            if (!std::isfinite(at.x) || !std::isfinite(at.y))
                continue;
            dab(vec4(at.x, at.y, 0.0f, 0.0f), true, false);
            painter.runInputQ();
            painter.on3DRelease();
        }
    } else {
        const float spacing = painter.getActiveBrush().value(BrushSlot::Spacing);
        const float aspect = float(width) / float(height);
        for (const DSpline::Path& path : spline->discretized.getPaths()) {
            if (path.shapeIndex != shape)
                continue;
            // The inputs in the mask's texture space. A flat path keeps only its corners:
            // the painter takes a long jump for a seam and lays nothing across it, so long
            // runs are walked in short steps. (A surface path's samples follow its traced
            // curve and may cross seams.)
            std::vector<vec4> inputs;
            for (const DSpline::Point& p : path.points) {
                if (p.kind == 0 || p.auxiliary)
                    continue;
                vec4 uv;
                if (!sampleUV(p.position, p.triangle, uv))
                    continue;
                if (!inputs.empty() && !surface) {
                    const vec4 last = inputs.back();
                    const float du = uv.x - last.x, dv = uv.y - last.y;
                    const int steps = int(std::ceil(std::sqrt(du * du + dv * dv) / kFlatStrokeStep));
                    for (int k = 1; k < std::min(steps, 4096); ++k) {
                        const float t = float(k) / float(steps);
                        inputs.emplace_back(last.x + du * t, last.y + dv * t, 0.0f, 0.0f);
                    }
                }
                inputs.push_back(uv);
            }
            if (inputs.empty())
                continue;
            const bool looped = path.looped || path.closed;
            // A loop is spaced to close on a whole number of dabs (its length in dab steps
            // B, rounded to n, gives the spacing B / (n + 0.02)): the last dab falls just
            // short of the first, and the closing stroke drops it.
            BrushParameter& spaced = painter.getActiveBrush().parameter(BrushSlot::Spacing);
            spaced.value = spacing;
            if (looped)
                spaced.value = spacing * loopSpacingFactor(inputs, aspect,
                                                           painter.getTotalScaleFactor() * spacing *
                                                               painter.getActiveBrush().value(BrushSlot::Size));
            // The whole path is walked in one run: a closing stroke can drop a last dab that
            // would land on the first only when it sees both.
            for (size_t i = 0; i < inputs.size(); ++i)
                dab(inputs[i], i == 0, true);
            if (looped)
                painter.setStrokeClosing(true);
            painter.runInputQ();
            painter.on3DRelease();
        }
        painter.getActiveBrush().parameter(BrushSlot::Spacing).value = spacing;
    }

    for (const auto& [tile, area] : painted) {
        ShapeStrokes::Area& kept = out.tiles[tile];
        for (int y = area.y0; y < area.y1; ++y) {
            const float* row = area.values.data() + size_t(y) * size_t(width);
            for (int x = area.x0; x < area.x1;) {
                const uint16_t first = uint16_t(std::lround(row[x] * 65535.0f));
                if (first == 0) {
                    ++x;
                    continue;
                }
                ShapeStrokes::Run run;
                run.x = x;
                run.y = y;
                run.first = uint32_t(kept.values.size());
                for (; x < area.x1; ++x) {
                    const uint16_t c = uint16_t(std::lround(row[x] * 65535.0f));
                    if (c == 0)
                        break;
                    kept.values.push_back(c);
                }
                run.count = uint32_t(kept.values.size()) - run.first;
                kept.runs.push_back(run);
            }
        }
    }
    return out;
}

bool EffectSpline::paintStrokeMasks() const
{
    const LayerProject* project = getProject();
    if (!spline || !project)
        return false;
    const uint64_t key = strokeMaskHash();
    if (key == mStrokeMaskKey)
        return !mStrokeMasks.empty();
    mStrokeMaskKey = key;
    mStrokeMasks.clear();
    mStrokeMaskImages.clear();
    const bool onPlane = dynamic_cast<const ProjectedSpline*>(spline.get()) != nullptr;
    const uint32_t undersample = std::max(1u, project->options.usampP);
    const int width = int(std::clamp<uint32_t>(project->options.width / undersample, 1, 16384));
    const int height = int(std::clamp<uint32_t>(project->options.height / undersample, 1, 16384));
    const size_t texels = size_t(width) * size_t(height);

    // Each shape is painted on its own and kept: a change repaints only the shapes it
    // touched, and the masks are the kept strokes laid one over the other in draw order
    // (coverage a over b is a + b (1 - a) whatever the order, as one painter gives it).
    const vec4 rect = strokePlaneRect();
    const uint64_t common = Hash(style().brush.getHash())
                                .mix(style().vector.pointSplots)
                                .mix(int32_t(width))
                                .mix(int32_t(height))
                                .mix(rect.x)
                                .mix(rect.y)
                                .mix(rect.z)
                                .mix(rect.w)
                                .get();
    std::set<uint64_t> live;
    std::map<UDIMTile, std::vector<float>> coverage;
    for (int32_t shape : spline->getShapeIndicesInDrawTraversalOrder()) {
        if (!spline->shapeCanRender(shape))
            continue;
        const uint64_t uid = spline->getShape(shape).uid;
        live.insert(uid);
        const uint64_t shapeKey = shapeStrokesKey(shape, common);
        auto found = mShapeStrokes.find(uid);
        if (found == mShapeStrokes.end() || found->second.key != shapeKey) {
            ShapeStrokes made = paintShapeStrokes(shape, width, height);
            made.key = shapeKey;
            found = mShapeStrokes.insert_or_assign(uid, std::move(made)).first;
            ++mShapeStrokesPainted;
        }
        for (const auto& [tile, area] : found->second.tiles) {
            // The plane's square is the one mask of a decal plane.
            if (onPlane && (tile.u != 0 || tile.v != 0))
                continue;
            std::vector<float>& into = coverage[tile];
            if (into.empty())
                into.assign(texels, 0.0f);
            for (const ShapeStrokes::Run& run : area.runs) {
                float* row = into.data() + size_t(run.y) * size_t(width) + size_t(run.x);
                for (uint32_t k = 0; k < run.count; ++k) {
                    const float c = float(area.values[run.first + k]) * (1.0f / 65535.0f);
                    row[k] += c * (1.0f - row[k]);
                }
            }
        }
    }
    for (auto it = mShapeStrokes.begin(); it != mShapeStrokes.end();)
        it = live.count(it->first) ? std::next(it) : mShapeStrokes.erase(it);

    for (const auto& [tile, values] : coverage) {
        SmartReference<Image> image = Image::create(ImageDesc(uint32_t(width), uint32_t(height), ImageFormat::R16),
                                                    "vector brush strokes");
        if (!image || !image->getData())
            continue;
        auto* out = reinterpret_cast<uint16_t*>(image->getData());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out[size_t(y) * (image->getRowSize() / 2) + size_t(x)] =
                    uint16_t(std::lround(std::clamp(values[size_t(y) * size_t(width) + size_t(x)], 0.0f, 1.0f) * 65535.0f));
        rux::TextureDesc desc;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = image->getFormat();
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, 1001);
        if (texture && texture->getTexture().valid(false)) {
            mStrokeMasks[tile] = texture;
            mStrokeMaskImages[tile] = image;
        }
    }
    return !mStrokeMasks.empty();
}

bool EffectSpline::paintChannelBuffers(uint32_t channel) const
{
    if (channel >= kEffectChannels)
        return false;
    const bool painted = paintStrokeMasks();
    const uint64_t key = Hash(getPaintHash(channel)).mix(mStrokeMaskKey).get();
    // Surfaces dropped since (an unload, a clear) are laid again.
    bool whole = true;
    for (const auto& [tile, mask] : mStrokeMaskImages)
        whole = whole && hasSurface(channel, tile);
    if (mChannelBufferKeys[channel] == key && whole)
        return painted;
    mChannelBufferKeys[channel] = key;
    // The strokes are laid into the layer's own surfaces, which the layer composites as a
    // paint layer does; they are the layer's pixels, made again from its shapes.
    auto& self = const_cast<EffectSpline&>(*this);
    self.paintHashes[channel] = getPaintHash(channel);
    if (!painted) {
        self.clearChannelBufferSet(channel);
        return false;
    }
    // Dab strokes fitted to the brush lay the channel's colour (inverted when asked); a
    // channel holding a texture or a material has each dab lay its square of it, as a
    // paint stroke of the brush does: the shapes are painted again with it, in draw order.
    const vec4 colour = style().surface.getFilledColor(int32_t(channel));
    std::map<UDIMTile, std::vector<float>> placedColour;
    if (const auto content = brushPlacedContent(channel); content && spline && !mStrokeMaskImages.empty()) {
        const Image& any = *mStrokeMaskImages.begin()->second;
        const int width = int(any.getWidth()), height = int(any.getHeight());
        for (int32_t shape : spline->getShapeIndicesInDrawTraversalOrder()) {
            if (!spline->shapeCanRender(shape))
                continue;
            for (auto& [tile, laid] : paintShapeStrokes(shape, width, height, content).placed) {
                std::vector<float>& into = placedColour[tile];
                if (into.empty()) {
                    into = std::move(laid);
                    continue;
                }
                for (size_t t = 0; t + 3 < into.size() && t + 3 < laid.size(); t += 4) {
                    const float kept = 1.0f - std::clamp(laid[t + 3], 0.0f, 1.0f);
                    for (int k = 0; k < 4; ++k)
                        into[t + k] = laid[t + k] + into[t + k] * kept;
                }
            }
        }
    }
    SmartReference<TextureResourceSet> set = TextureResourceSet::create();
    for (const auto& [tile, mask] : mStrokeMaskImages) {
        if (!mask || !mask->getData())
            continue;
        const uint32_t width = mask->getWidth(), height = mask->getHeight();
        const auto laidHere = placedColour.find(tile);
        const std::vector<float>* laid =
            laidHere != placedColour.end() && laidHere->second.size() == size_t(width) * size_t(height) * 4
                ? &laidHere->second
                : nullptr;
        SmartReference<Image> image = Image::create(ImageDesc(width, height, ImageFormat::RGBA16), "vector brush paint");
        if (!image || !image->getData())
            continue;
        const uint16_t rgb[3] = {uint16_t(std::lround(std::clamp(colour.x, 0.0f, 1.0f) * 65535.0f)),
                                 uint16_t(std::lround(std::clamp(colour.y, 0.0f, 1.0f) * 65535.0f)),
                                 uint16_t(std::lround(std::clamp(colour.z, 0.0f, 1.0f) * 65535.0f))};
        for (uint32_t y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const uint16_t*>(mask->getData() + size_t(y) * mask->getRowSize());
            auto* out = reinterpret_cast<uint16_t*>(image->getData() + size_t(y) * image->getRowSize());
            for (uint32_t x = 0; x < width; ++x) {
                out[size_t(x) * 4] = rgb[0];
                out[size_t(x) * 4 + 1] = rgb[1];
                out[size_t(x) * 4 + 2] = rgb[2];
                out[size_t(x) * 4 + 3] = in[x];
                if (!laid)
                    continue;
                // Straight colour under the coverage the dabs laid.
                const float* p = laid->data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                const float alpha = std::clamp(p[3], 0.0f, 1.0f);
                for (int k = 0; k < 3; ++k)
                    out[size_t(x) * 4 + size_t(k)] =
                        alpha > 0.0f ? uint16_t(std::lround(std::clamp(p[k] / alpha, 0.0f, 1.0f) * 65535.0f)) : 0;
                out[size_t(x) * 4 + 3] = uint16_t(std::lround(alpha * 65535.0f));
            }
        }
        rux::TextureDesc desc;
        desc.width = uint16_t(width);
        desc.height = uint16_t(height);
        desc.format = image->getFormat();
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, 0, tile.toUDIMIndex());
        if (texture && texture->getTexture().valid(false))
            set->setEntry(texture, tile.toUDIMIndex());
    }
    self.setChannelBufferSet(channel, set);
    return !set->getEntries().empty();
}

std::shared_ptr<const StrokeBuffer::PlacedContent> EffectSpline::brushPlacedContent(uint32_t channel) const
{
    const MaterialSurface& surface = style().surface;
    const int32_t c = int32_t(channel);
    if (c < 0 || c >= kChannelCount || projectorMode() != Projector::FitToBrush)
        return nullptr;
    const MaterialSurface::Channel::RenderMethod method = surface.whatMethod(c);
    if (method != MaterialSurface::Channel::Texture && method != MaterialSurface::Channel::MaterialValue)
        return nullptr;
    // The square a paint stroke's dabs take theirs from.
    const TextureResource* square = drawMaterialSwatch(channel, UDIMTile{}, StrokeSurfaceContent::kAlongSide);
    if (!square)
        return nullptr;
    auto content = std::make_shared<StrokeBuffer::PlacedContent>();
    content->width = int(square->getDesc().width);
    content->height = int(square->getDesc().height);
    content->rgba = paintStrokeTexturePixels(const_cast<TextureResource*>(square), content->width, content->height);
    if (content->rgba.empty())
        return nullptr;
    // The surface's UV tiling repeats it across each dab.
    const vec2 tiling = surface.projector.uvScale;
    content->scale = vec2(std::isfinite(tiling.x) && tiling.x > 0.0f ? tiling.x : 1.0f,
                          std::isfinite(tiling.y) && tiling.y > 0.0f ? tiling.y : 1.0f);
    return content;
}

const TextureResource* EffectSpline::strokeMaskTexture(const UDIMTile& tile) const
{
    // A decal plane's one mask serves every tile: each texel finds its place on the plane.
    const auto found = mStrokeMasks.find(dynamic_cast<const ProjectedSpline*>(spline.get()) ? UDIMTile{} : tile);
    return found == mStrokeMasks.end() ? nullptr : found->second.get();
}

vec4 EffectSpline::strokePlaneRect() const
{
    const auto* projected = dynamic_cast<const ProjectedSpline*>(spline.get());
    if (!projected)
        return vec4(0.0f, 0.0f, 1.0f, 1.0f);
    const vec2 lo = projected->planeExtentMin, hi = projected->planeExtentMax;
    float side = std::max(hi.x - lo.x, hi.y - lo.y);
    if (!std::isfinite(side) || !(side > 0.0f))
        side = 2.0f;
    vec2 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y))
        centre = vec2(0.0f, 0.0f);
    return vec4(centre.x - side * 0.5f, centre.y - side * 0.5f, centre.x + side * 0.5f, centre.y + side * 0.5f);
}

} // namespace qorv
