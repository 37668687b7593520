// Brush strokes of a vector layer (Brush mode, not fitted to the brush): each shape is
// painted as real strokes of the layer's brush along its discretized paths (or one dab
// per point with point splots), on a painter of the layer's own, into a coverage mask
// per tile; the composite then lays the layer's material through that mask. The masks
// are painted again only when what they are painted from changed.
#include "spline/tools/EffectSpline.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "paint/LayerPainter.h"
#include "spline/GeodesicSpline.h"
#include "spline/tools/ProjectedSpline.h"
#include "texproject/LayerProject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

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
    if (dynamic_cast<const ProjectedSpline*>(spline.get())) {
        // A decal's points lie on its plane: laying them onto the meshes as brush strokes
        // is not in this build.
        if (!mReportedUndrawn) {
            mReportedUndrawn = true;
            Log::warning("Vector layer: brush strokes on a decal plane are not in this build; the layer is left out");
        }
        return false;
    }
    const uint32_t undersample = std::max(1u, project->options.usampP);
    const int width = int(std::clamp<uint32_t>(project->options.width / undersample, 1, 16384));
    const int height = int(std::clamp<uint32_t>(project->options.height / undersample, 1, 16384));
    const size_t texels = size_t(width) * size_t(height);

    // Each stroke's coverage joins what the strokes before it laid (one over the other).
    std::map<UDIMTile, std::vector<float>> coverage;
    LayerPainter painter;
    painter.setTarget(width, height, [&](const UDIMTile& tile, const StrokeBuffer& stroke, bool finished) {
        if (!finished)
            return true;
        if (stroke.width() != width || stroke.height() != height)
            return false;
        std::vector<float>& into = coverage[tile];
        if (into.empty())
            into.assign(texels, 0.0f);
        // Only the blocks the stroke's dabs touched can hold any of it.
        int bx = 0, by = 0, bw = 0, bh = 0;
        stroke.touchedBounds(bx, by, bw, bh);
        const int x0 = std::clamp(bx, 0, width), y0 = std::clamp(by, 0, height);
        const int x1 = std::clamp(bx + bw, 0, width), y1 = std::clamp(by + bh, 0, height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const float c = std::clamp(stroke.at(x, y), 0.0f, 1.0f);
                float& a = into[size_t(y) * size_t(width) + size_t(x)];
                a += c * (1.0f - a);
            }
        return true;
    });
    painter.activeBrush() = style().brush;
    Input::StylusState stylus;
    stylus.pressure = 1.0f;

    const auto* surface = dynamic_cast<const GeodesicSpline*>(spline.get());
    // Where a sample of a shape lies in texture space: its own coordinates on a UV
    // spline, through its triangle on a surface spline.
    const auto sampleUV = [&](int32_t shape, const vec4& position, int32_t triangle, vec4& uv) {
        if (!surface) {
            uv = vec4(position.x, position.y, 0.0f, 0.0f);
            return std::isfinite(uv.x) && std::isfinite(uv.y);
        }
        matrix toObject = surface->getMeshMatrix(shape);
        if (!toObject.invertAffine())
            return false;
        const SmartReference<Mesh> mesh = surface->getMesh(shape);
        return splineBrushTriangleUV(mesh.get(), triangle, toObject, position, uv);
    };
    const auto dab = [&](const vec4& uv, bool first) {
        painter.contact = SurfaceContact();
        painter.contact.uv = uv;
        if (first)
            painter.on3DClick(stylus, false);
        else
            painter.on3DDrag(stylus, false);
    };

    const bool splots = style().vector.pointSplots;
    for (int32_t shape : spline->getShapeIndicesInDrawTraversalOrder()) {
        if (!spline->shapeCanRender(shape))
            continue;
        if (splots) {
            // One dab a point, each its own stroke.
            const SplineShape& s = spline->getShape(shape);
            for (const SplinePoint& point : s.points) {
                // A surface spline's points keep their texture coordinates beside their
                // place in the mesh object's frame; a UV spline's place is one.
                const vec4 at = surface ? point.uv : point.position;
                if (!std::isfinite(at.x) || !std::isfinite(at.y))
                    continue;
                dab(vec4(at.x, at.y, 0.0f, 0.0f), true);
                painter.runInputQ();
                painter.on3DRelease();
            }
            continue;
        }
        for (const DSpline::Path& path : spline->discretized.getPaths()) {
            if (path.shapeIndex != shape)
                continue;
            bool started = false;
            for (const DSpline::Point& p : path.points) {
                if (p.kind == 0 || p.auxiliary)
                    continue;
                vec4 uv;
                if (!sampleUV(shape, p.position, p.triangle, uv))
                    continue;
                dab(uv, !started);
                if (!started && (path.looped || path.closed))
                    painter.setStrokeClosing(true);
                started = true;
            }
            if (started) {
                painter.runInputQ();
                painter.on3DRelease();
            }
        }
    }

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
        if (texture && texture->getTexture().valid(false))
            mStrokeMasks[tile] = texture;
    }
    return !mStrokeMasks.empty();
}

const TextureResource* EffectSpline::strokeMaskTexture(const UDIMTile& tile) const
{
    const auto found = mStrokeMasks.find(tile);
    return found == mStrokeMasks.end() ? nullptr : found->second.get();
}

} // namespace qorv
