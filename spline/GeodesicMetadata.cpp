// The per-shape metadata of a surface spline: the loops a shape's traced curve draws on
// the mesh, their corners and border triangles, the shape's bounds and UDIM tiles, kept
// by shape uid and rebuilt only when the shape's metadata hash moves.
#include "spline/GeodesicSpline.h"

#include "core/AxisBounds.h"
#include "geometry/BBOctree.h"
#include "geometry/Mesh.h"
#include "spline/DiscretizedSpline.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// Turns traced curve sections into per-shape records and answers triangle and tile questions from
// them. updateMetadata walks the shapes, hands a stale one to buildOutlineLoops (Solid) or
// buildSectionLoops (other modes), then derives triangles, bounds and tiles from the loops and
// sections. The shared state is shapeMeta and tileCullData, both changed from const methods and
// both keyed by shape uid. A rebuild drops the shape's tileCullData entry, so shapeIntersectsUDIM
// has to bring the record up to date before it looks there. The small helpers up front do the
// hashing, vector work and tile numbering for both builders.
constexpr uint64_t kMetaFnvPrime = 0x100000001b3ull;
// Crossing markers take ids from here upward while corner markers use the point index. The two
// stay distinct in one octree as long as a shape has no more points than this.
constexpr int64_t kCrossingMarker = 99999;

// Feeds the value in low byte first, multiplying before the xor, so the result does not depend on
// the machine's byte order. At most 8 bytes may be asked for, since a 64-bit value cannot be
// shifted further.
void metaMix(uint64_t& h, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        h = (h * kMetaFnvPrime) ^ ((value >> (8 * i)) & 0xFFu);
}

// Leaves w out, unlike metaSamePosition, which compares all four components exactly.
float metaDistanceSquared(const vec4& a, const vec4& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool metaSamePosition(const vec4& a, const vec4& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// A zero vector comes back as zero instead of NaN, so a dot product with it is 0 and fails the
// direction tests below.
vec3 metaUnit(const vec3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float d = l > 0.0f ? l : 1.0f;
    return vec3(v.x / d, v.y / d, v.z / d);
}

// Direction from point i to the next one. At the last point both ends are the same point and the
// result is zero. The path must not be empty, or the size minus one would wrap.
vec3 metaDirection(const SurfacePath& path, size_t i)
{
    const vec4& a = path.points[i].pos;
    const vec4& b = path.points[std::min(i + 1, path.points.size() - 1)].pos;
    return metaUnit(vec3(b.x - a.x, b.y - a.y, b.z - a.z));
}

// UDIM number of a texture coordinate, each component truncated toward zero.
uint32_t metaUdim(float u, float v)
{
    // NaN and infinity count as 0, because converting them to an integer is undefined. For example
    // u = 1.3, v = 2.7 gives 1001 + 1 + 20 = 1022.
    const int64_t iu = std::isfinite(u) ? int64_t(u) : 0, iv = std::isfinite(v) ? int64_t(v) : 0;
    return uint32_t(1001 + iu + 10 * iv);
}

GeodesicSpline::ShapeLoop metaLoop(const SurfacePath& path, bool closed, bool rightHanded)
{
    GeodesicSpline::ShapeLoop loop;
    loop.path = path;
    loop.closed = closed;
    loop.rightHanded = rightHanded;
    return loop;
}

}  // namespace

// Covers what the record is built from: the shape, its mesh, the render mode, the draw options and
// the symmetry settings. Anything new that changes the loops must be mixed in here, or old records
// stay in use. The result 0 stands for a shape that does not exist.
uint64_t GeodesicSpline::getShapeMetaHash(int32_t shape) const
{
    if (!shapeExists(shape))
        return 0;
    uint64_t h = getShape(shape).getHash();
    if (const SmartReference<Mesh> mesh = getMesh(shape))
        metaMix(h, mesh->token, 8);
    metaMix(h, uint64_t(uint32_t(int32_t(renderMode))), 4);
    metaMix(h, DiscretizedSpline::drawOptions.hash(), 8);
    metaMix(h, symmetrySettings.hash, 8);
    return h;
}

// With noRefresh false it updates the records and returns the stored set. With noRefresh true it
// collects from the loops as they stand, which is how updateMetadata calls it halfway through a
// build, and it must not start another update there.
std::set<uint32_t> GeodesicSpline::getBorderTriList(int32_t shape, bool noRefresh) const
{
    std::set<uint32_t> out;
    if (!shapeExists(shape) || !getMesh(shape))
        return out;
    if (!noRefresh) {
        updateMetadata();
        auto it = shapeMeta.find(getShape(shape).uid);
        return it == shapeMeta.end() ? out : it->second.borderTris;
    }
    GeoShapeMeta& meta = shapeMeta[getShape(shape).uid];
    // A filter of ~0u lets all loops through; another value picks the one loop with that index.
    const uint32_t filter = DiscretizedSpline::drawOptions.filter;
    for (size_t i = 0; i < meta.loops.size(); ++i) {
        if (filter != ~0u && filter != uint32_t(i))
            continue;
        ShapeLoop& loop = meta.loops[i];
        for (const SurfaceTracePoint& p : loop.path.points) {
            if (p.tri == SurfaceTracePoint::kNoTriangle)
                continue;
            out.insert(uint32_t(p.tri));
            // The loop keeps its own set as well, so this call changes the record and not just the
            // returned list.
            loop.borderTris.insert(uint32_t(p.tri));
        }
    }
    return out;
}

void GeodesicSpline::updateMetadata() const
{
    // Gives every current shape a record first. The cleanup at the end relies on this: more
    // records than shapes then means that some belong to removed shapes.
    for (int32_t k = 0; k < getShapeCount(); ++k)
        shapeMeta[getShape(k).uid].shapeUID = getShape(k).uid;
    for (int32_t k = 0; k < getShapeCount(); ++k) {
        const SplineShape& shape = getShape(k);
        GeoShapeMeta& meta = shapeMeta[shape.uid];
        const uint64_t h = getShapeMetaHash(k);
        if (h == meta.hash)
            continue;
        const SmartReference<Mesh> mesh = getMesh(k);
        const bool rightHanded = shapeIsRightHanded(k, nullptr);
        meta.handedness = rightHanded ? 1 : -1;
        const std::vector<CurveSection*> shapeSections = getSectionsForShape(k, false, true);
        meta.loops.clear();
        meta.openPaths.clear();
        const SplineShape rendered = getShapeAsRendered(k, true);
        if (rendered.points.empty() || !mesh) {
            // Nothing can be traced without points or a mesh, so the hash is stored anyway and the
            // shape is left alone until one of its inputs changes.
            meta.hash = h;
            continue;
        }
        // The check for at least one loop belongs to the section branch alone. A Solid shape whose
        // outline yields no closed loop still counts as built, and its pieces may be in openPaths.
        const bool built = renderMode == SplineRenderMode::Solid
                               ? buildOutlineLoops(k, shapeSections, rendered, rightHanded, meta)
                               : buildSectionLoops(k, shapeSections, rendered, rightHanded, meta) && !meta.loops.empty();
        // A build that made nothing is tried again on the next update.
        if (!built)
            continue;
        // From here on the record counts as current, so an update reached from a later call would
        // pass over this shape. The loops must be complete by now, as the border list is read from
        // them.
        meta.hash = h;
        meta.interiorTris.clear();
        meta.borderTris = getBorderTriList(k, true);
        if (renderMode == SplineRenderMode::Solid) {
            const std::set<uint32_t> inside = getInteriorTriList(k, true);
            meta.interiorTris = inside;
        }
        meta.udimTiles.clear();
        AxisBounds bounds = AxisBounds::INVALID;
        const matrix toWorld = getMeshMatrix(k);
        const float* positions = mesh->attrib(Mesh::AttribPosition);
        const uint32_t pc = mesh->components(Mesh::AttribPosition);
        const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
        const uint32_t tc = mesh->components(Mesh::AttribTexCoord);
        for (uint32_t t : meta.interiorTris) {
            // The set runs in ascending order, so once one triangle lies past the index buffer,
            // all later ones do too and the loop can stop. With 12 indices, triangle 3 ends at
            // index 11 and passes, while triangle 4 would need index 14. The 64-bit product cannot
            // wrap.
            if (!positions || pc < 3 || uint64_t(t) * 3 + 2 >= mesh->indexCount)
                break;
            for (int c = 0; c < 3; ++c) {
                const uint32_t i = mesh->indices[size_t(t) * 3 + size_t(c)];
                if (i >= mesh->vertexCount)
                    continue;
                const vec4 w = toWorld.mulPoint(vec4(positions[size_t(i) * pc], positions[size_t(i) * pc + 1],
                                                     positions[size_t(i) * pc + 2], 1.0f));
                bounds.grow(vec3(w.x, w.y, w.z));
                if (uvs && tc >= 2)
                    meta.udimTiles.insert(metaUdim(uvs[size_t(i) * tc], uvs[size_t(i) * tc + 1]));
            }
        }
        // The curve's own points count in every mode. For modes other than Solid they are the sole
        // source of bounds and tiles, since interiorTris is empty there.
        for (const CurveSection* section : shapeSections)
            for (const SurfaceTracePoint& p : section->culledPath.points) {
                const vec4 w = toWorld.mulPoint(vec4(p.pos.x, p.pos.y, p.pos.z, 1.0f));
                bounds.grow(vec3(w.x, w.y, w.z));
                // A point off any triangle still widens the bounds but has no texture coordinate
                // to give a tile.
                if (p.tri == SurfaceTracePoint::kNoTriangle)
                    continue;
                const vec4 uv = posToUV(p.pos, uint32_t(p.tri), mesh.get());
                meta.udimTiles.insert(metaUdim(uv.x, uv.y));
            }
        meta.bounds = bounds;
        // The cached tiles were worked out from the previous sections. Without this erase
        // shapeIntersectsUDIM would go on finding the old entry.
        tileCullData.erase(shape.uid);
    }
    if (shapeMeta.size() > size_t(getShapeCount())) {
        std::set<uint64_t> live;
        for (int32_t k = 0; k < getShapeCount(); ++k)
            live.insert(getShape(k).uid);
        for (auto it = shapeMeta.begin(); it != shapeMeta.end();)
            it = live.count(it->first) ? std::next(it) : shapeMeta.erase(it);
    }
}

// Chains the sections into paths, starting a new one after each failed section. Returning false
// leaves the stored hash as it was, so updateMetadata tries the shape again next time.
bool GeodesicSpline::buildSectionLoops(int32_t shape, const std::vector<CurveSection*>& shapeSections,
                                       const SplineShape& rendered, bool rightHanded, GeoShapeMeta& meta) const
{
    const SplineShape& own = getShape(shape);
    const bool looped = shapeIsLooped(shape);
    uint64_t instanceUID = ~uint64_t(0);
    SplineShape instanceShape;
    bool closedBySymmetry = false;
    const bool snapped = shapeIsSnappedToSymmetryAxis(shape);
    if (snapped) {
        // A mirrored copy on the axis is drawn with its source: it makes no loops itself.
        if (own.sourceUID != ~uint64_t(0))
            return false;
        const std::vector<int32_t> instances = findInstancesOfShape(shape);
        if (!instances.empty() && shapeExists(instances[0])) {
            instanceShape = getModifiedShape(getShape(instances[0]), -1, nullptr);
            instanceUID = getShape(instances[0]).uid;
            getSectionsForShape(instances[0], false, true);
            // With both end points on the axis, the source curve and its mirror image meet at both
            // ends and form one closed loop, even though the shape itself is open.
            closedBySymmetry = own.size() > 0 && pointIsSnappedToSymmetryAxis(SplineIndex{shape, 0}) &&
                               pointIsSnappedToSymmetryAxis(SplineIndex{shape, own.size() - 1});
        }
    }
    SurfacePath current;
    std::set<int32_t> corners;
    // Corner indices refer to positions in the current path, so path and corners are stored and
    // reset together.
    const auto save = [&](bool closed) {
        ShapeLoop loop = metaLoop(current, closed, rightHanded);
        loop.cornerPoints = corners;
        meta.loops.push_back(std::move(loop));
        current = SurfacePath();
        corners.clear();
    };
    for (const CurveSection* section : shapeSections) {
        const bool ofInstance = instanceUID != ~uint64_t(0) && section->shapeUID == instanceUID;
        const SplineShape& form = ofInstance ? instanceShape : rendered;
        // On a snapped shape, a source point on the axis counts as a corner too, because the curve
        // meets its mirror image there.
        const auto hard = [&](int32_t index) {
            return form.pointIsHardCorner(index, looped) ||
                   (snapped && !ofInstance && pointIsSnappedToSymmetryAxis(SplineIndex{shape, index}));
        };
        bool startHard = hard(section->startIndex), endHard = hard(section->endIndex);
        if (section->failed) {
            if (!current.points.empty())
                save(false);
            continue;
        }
        SurfacePath reversed;
        const SurfacePath* source = renderMode == SplineRenderMode::Brush ? &section->culledPath : &section->path;
        // The mirrored half is walked backwards so that it continues from where the source half
        // ended. Its start and end corners change places with it.
        if (ofInstance) {
            reversed = section->path;
            reversed.reverse(false);
            source = &reversed;
            std::swap(startHard, endHard);
        }
        // The join is the last point already collected. A first section has no such point yet; on
        // a closed path that corner is recorded when the final section ends there.
        if (!current.points.empty() && startHard)
            corners.insert(int32_t(current.points.size()) - 1);
        // Neighbouring sections share their joining point, so it is taken once. Sections of 5 and
        // 4 points give 8 points, with the join at index 4.
        const size_t skip = current.points.empty() ? 0 : 1;
        for (size_t i = skip; i < source->points.size(); ++i)
            current.points.push_back(source->points[i]);
        // The end of an open curve is no corner. Its inner joins are recorded by the start test of
        // the following section, and the set absorbs an index found both ways.
        if (endHard && !current.points.empty() && (looped || closedBySymmetry))
            corners.insert(int32_t(current.points.size()) - 1);
    }
    if (!current.points.empty())
        save(looped || closedBySymmetry);
    return true;
}

// Returns false just when the sections hold no points at all. Otherwise the outline is cut where
// it crosses itself, the pieces are matched into closed loops, and what stays open goes to
// openPaths.
bool GeodesicSpline::buildOutlineLoops(int32_t shape, const std::vector<CurveSection*>& shapeSections,
                                       const SplineShape& rendered, bool rightHanded, GeoShapeMeta& meta) const
{
    // 1. The outline: the sections' curves end to end.
    SurfacePath outline;
    bool anyFailed = false;
    for (const CurveSection* section : shapeSections) {
        anyFailed = anyFailed || section->failed;
        const size_t skip = outline.points.empty() ? 0 : 1;
        for (size_t i = skip; i < section->path.points.size(); ++i)
            outline.points.push_back(section->path.points[i]);
    }
    if (outline.points.empty())
        return false;
    const SmartReference<Mesh> mesh = getMesh(shape);
    const bool looped = shapeIsLooped(shape);

    // 2. Corner markers: the shape's hard corners, found again on the outline below.
    AxisBounds box = AxisBounds::INVALID;
    for (const SurfaceTracePoint& p : outline.points)
        box.grow(vec3(p.pos.x, p.pos.y, p.pos.z));
    SmartReference<BBOctree> markers(new BBOctree(box, 8, true));
    const auto mark = [&markers](const vec4& at, int64_t id) {
        BBOctree::NodeData item;
        item.bounds = AxisBounds(vec3(at.x, at.y, at.z), vec3(at.x, at.y, at.z));
        item.id = id;
        markers->insertBounds(item);
    };
    // The two end points of an open shape are left out, as no curve turns there.
    for (int32_t l = 0; l < rendered.size(); ++l)
        if ((looped || (l != 0 && l != rendered.size() - 1)) && rendered.pointIsHardCorner(l, looped))
            mark(rendered.points[size_t(l)].position, l);

    // 3.-4. Self-crossings cut the outline into pieces.
    std::vector<SurfaceTracer::Intersect> crossings;
    if (SurfaceTracer* tracer = getTracer(shape))
        crossings = tracer->checkSelfIntersects(outline);
    // The cutting below moves forward through the outline and never goes back, so crossings must
    // come in order along it, including several on one segment.
    std::sort(crossings.begin(), crossings.end(), [](const SurfaceTracer::Intersect& a, const SurfaceTracer::Intersect& b) {
        return a.segA != b.segA ? a.segA < b.segA : a.paramA < b.paramA;
    });
    std::vector<SurfacePath> pieces;
    SurfacePath piece;
    piece.flag = rightHanded;
    size_t nextIndex = 0;
    const size_t lastIndex = outline.points.size() - 1;
    for (size_t c = 0; c < crossings.size(); ++c) {
        const SurfaceTracer::Intersect& x = crossings[c];
        if (x.segA < 0 || size_t(x.segA) > lastIndex || x.segB < 0 || size_t(x.segB) > lastIndex)
            continue;
        const size_t a = size_t(x.segA);
        // The last point starts no segment, so a crossing reported there cuts before it.
        const size_t through = a == lastIndex ? a - 1 : a;
        // With 12 points and crossings on segments 4 and 9, the pieces are 0–4 plus the crossing,
        // then crossing, 5–9, crossing, then crossing, 10, 11. A second crossing on one segment
        // copies no outline points, since nextIndex is already past it.
        for (size_t i = nextIndex; i <= through && i < outline.points.size(); ++i)
            piece.points.push_back(outline.points[i]);
        piece.points.push_back(x.point);
        pieces.push_back(piece);
        piece = SurfacePath();
        piece.points.push_back(x.point);
        // Crossings are marked as well, because the finished loop turns sharply where it was cut.
        mark(x.point.pos, kCrossingMarker + int64_t(c));
        nextIndex = a + 1;
        const vec3 d1 = metaDirection(outline, a), d2 = metaDirection(outline, size_t(x.segB));
        const vec4 n0 = outline.points[a].normal, n1 = outline.points[std::min(a + 1, lastIndex)].normal;
        const vec3 n = metaUnit(vec3(n0.x + n1.x, n0.y + n1.y, n0.z + n1.z));
        const vec3 cross(d1.y * d2.z - d1.z * d2.y, d1.z * d2.x - d1.x * d2.z, d1.x * d2.y - d1.y * d2.x);
        // The sign tells to which side the other strand passes, seen along the averaged normal.
        // With d1 = (1,0,0), d2 = (0,1,0) and n = (0,0,1) the product is 1 and the flag is false;
        // swapping the directions makes it true. Step 8 falls back on this flag when a loop's
        // winding is unclear.
        piece.flag = cross.x * n.x + cross.y * n.y + cross.z * n.z < 0.0f;
    }
    if (crossings.empty()) {
        piece.points = outline.points;
        pieces.push_back(piece);
    } else {
        for (size_t i = nextIndex; i < outline.points.size(); ++i)
            piece.points.push_back(outline.points[i]);
        // A piece holding nothing but the crossing point is dropped.
        if (piece.points.size() > 1)
            pieces.push_back(piece);
    }
    // 5. A piece that runs on past the start joins the first one.
    if (pieces.size() >= 2 && !pieces.front().points.empty() && !pieces.back().points.empty() &&
        metaSamePosition(pieces.front().points.front().pos, pieces.back().points.back().pos)) {
        // The last piece goes first, so the joined path runs through the outline's starting point
        // in drawing order.
        SurfacePath joined = pieces.back();
        joined.append(pieces.front(), true);
        pieces.front() = joined;
        pieces.pop_back();
    }
    // 6. A looped shape with an untraced section has no outline to fill.
    if (anyFailed && looped)
        pieces.clear();

    // 7. Pieces that close on themselves or with a later one.
    std::vector<SurfacePath> closedList;
    std::vector<bool> used(pieces.size(), false);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (used[i] || pieces[i].points.size() < 2)
            continue;
        SurfacePath& p = pieces[i];
        // Copies, not references: the append below can reallocate the points of p.
        const vec4 first = p.points.front().pos, last = p.points.back().pos;
        // The limit is on the squared distance, so ends up to about 3e-5 apart count as touching.
        if (metaDistanceSquared(first, last) <= 1e-9f) {
            closedList.push_back(p);
            continue;
        }
        bool joined = false;
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const SurfacePath& q = pieces[j];
            if (used[j] || q.points.size() < 2)
                continue;
            // The later piece must begin where this one ends and end where this one begins, so
            // that the two form a ring.
            if (metaDistanceSquared(q.points.front().pos, last) <= 1e-9f &&
                metaDistanceSquared(q.points.back().pos, first) <= 1e-9f) {
                p.append(q, true);
                used[j] = true;
                joined = true;
                closedList.push_back(p);
            }
        }
        if (!joined)
            meta.openPaths.push_back(p);
    }

    // 8. Loops, each oriented by its own winding where that is clear.
    float bestLength = 0.0f, bestFactor = 0.0f;
    int32_t mainLoop = -1;
    for (SurfacePath& path : closedList) {
        // A repeated first point would make the direction at index 0 zero, and step 9 compares
        // loops by that direction.
        while (path.points.size() > 1 && metaSamePosition(path.points[0].pos, path.points[1].pos))
            path.points.erase(path.points.begin() + 1);
        ShapeLoop loop = metaLoop(path, true, rightHanded);
        // Must come before the dist of the last point is read below.
        loop.length = loop.path.populateDistanceValues(false);
        // The sign of the factor gives the winding and its size tells how clear that winding is.
        const float f = loop.path.calcHandednessFactor3(mesh.get(), loop.path.flag);
        const float a = std::fabs(f);
        if (!crossings.empty()) {
            const float lastDistance = loop.path.points.empty() ? 0.0f : loop.path.points.back().dist;
            // With crossings, loops with almost no winding or length are leftovers of the cutting
            // and are skipped.
            if (a < 0.01f || lastDistance < 1e-7f)
                continue;
            if (a > 0.25f && std::fabs(loop.length) > std::fabs(bestLength)) {
                bestLength = loop.length;
                bestFactor = f;
                // The size before the push is the index this loop is about to get.
                mainLoop = int32_t(meta.loops.size());
            }
            // The first loop takes the shape's handedness if its winding is unclear or it is the
            // sole closed piece. Later loops use their own sign, or the crossing's flag when
            // unclear: a factor of -0.6 gives false, while 0.1 falls back to the flag.
            if (meta.loops.empty())
                loop.rightHanded = (a <= 0.25f || closedList.size() <= 1) ? rightHanded : f > 0.0f;
            else
                loop.rightHanded = a > 0.25f ? f > 0.0f : path.flag;
        } else if (a > 0.5f) {
            // Without crossings a stronger winding is required; below that the shape's handedness,
            // set by metaLoop, stands.
            loop.rightHanded = f > 0.0f;
        }
        meta.loops.push_back(std::move(loop));
    }
    // This can differ just when a lone closed piece took the shape's handedness against its own
    // winding. A right-handed shape with factor -0.8 stores true, is found to disagree and ends as
    // false.
    if (mainLoop >= 0 && (bestFactor > 0.0f) != meta.loops[size_t(mainLoop)].rightHanded)
        for (ShapeLoop& loop : meta.loops)
            loop.rightHanded = !loop.rightHanded;

    // 9. Two loops of one orientation: a sliver goes, opposite starts merge.
    if (meta.loops.size() == 2 && meta.loops[0].rightHanded == meta.loops[1].rightHanded &&
        DiscretizedSpline::drawOptions.switch12 && meta.openPaths.empty()) {
        const float l0 = meta.loops[0].length, l1 = meta.loops[1].length;
        // The 1e-8 floor avoids dividing by zero when both lengths are 0. Lengths 1 and 100 give
        // 0.01, so the shorter loop is removed.
        const float ratio = std::min(l0, l1) / std::max({1e-8f, l0, l1});
        if (ratio < 0.02f) {
            meta.loops.erase(meta.loops.begin() + (l0 >= l1 ? 1 : 0));
        } else if (meta.loops[0].path.points.size() > 1 && meta.loops[1].path.points.size() > 1) {
            const vec3 d0 = metaDirection(meta.loops[0].path, 0), d1 = metaDirection(meta.loops[1].path, 0);
            // For unit vectors -0.99 means opposite to within about 8 degrees.
            if (d0.x * d1.x + d0.y * d1.y + d0.z * d1.z <= -0.99f) {
                const size_t keep = mainLoop == 1 ? 1 : 0;
                SurfacePath other = meta.loops[1 - keep].path;
                other.reverse(false);
                // Taken as a copy, since clearing the list destroys the original.
                ShapeLoop merged = meta.loops[keep];
                merged.path.append(other, false);
                meta.loops.clear();
                meta.loops.push_back(std::move(merged));
            }
        }
    }

    // 10. Corner points: the outline points at a marker, each marker used once a loop.
    for (ShapeLoop& loop : meta.loops) {
        // Started afresh per loop, because loops that meet at a crossing both need its marker as a
        // corner.
        std::set<int64_t> usedMarkers;
        for (size_t l = 0; l < loop.path.points.size(); ++l) {
            const vec4& at = loop.path.points[l].pos;
            Array<BBOctree::NodeData> found;
            markers->findIntersections(vec3(at.x, at.y, at.z), 1e-7f, found);
            if (found.size() == 0)
                continue;
            int64_t id = -1;
            // The last point may reuse a marker, so a closed loop that starts on a corner gets
            // both index 0 and its final index. In between, a point that finds just used markers
            // is skipped, which keeps close neighbours from repeating a corner.
            if (l + 1 == loop.path.points.size() || usedMarkers.empty()) {
                id = found[0].id;
            } else {
                for (size_t f = 0; f < found.size() && id < 0; ++f)
                    if (!usedMarkers.count(found[f].id))
                        id = found[f].id;
                if (id < 0)
                    continue;
            }
            loop.cornerPoints.insert(int32_t(l));
            usedMarkers.insert(id);
        }
    }
    return true;
}

// Answers whether a shape has to be drawn for tile (u, v). When tiles cannot be told it leans
// towards drawing, and for a matching tile shapeCanRender has the last word.
bool GeodesicSpline::shapeIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const
{
    if (!shapeExists(shape))
        return false;
    if (!DiscretizedSpline::drawOptions.switch8)
        return true;
    // Without its mesh no texture coordinate is known: not culled (whether it draws is
    // the shape's own answer).
    if (!getMesh(shape))
        return shapeCanRender(shape);
    // Records describe the shape as it was built: bring this one up to date first.
    const auto current = [this, shape]() -> GeoShapeMeta& {
        GeoShapeMeta& meta = shapeMeta[getShape(shape).uid];
        if (meta.hash != getShapeMetaHash(shape))
            updateMetadata();
        // Looked up again, since updateMetadata may have added or erased records.
        return shapeMeta[getShape(shape).uid];
    };
    if (shapeIsFilled(shape)) {
        const GeoShapeMeta& meta = current();
        // Still 0 after the update means no build has succeeded yet, so there are no tiles to cull
        // by.
        if (meta.hash == 0)
            return shapeCanRender(shape);
        // u has to stay within 0 to 9: tile (2, 1) becomes 1013, but a u of 10 would run into the
        // next row.
        return meta.udimTiles.count(metaUdim(float(u), float(v))) ? shapeCanRender(shape) : false;
    }
    if (renderMode != SplineRenderMode::Tube)
        return true;
    // Called for its effect: a rebuild erases the shape's tile entry, so it has to happen before
    // the lookup.
    current();
    auto it = tileCullData.find(getShape(shape).uid);
    if (it == tileCullData.end()) {
        updateTileCullData(shape);
        it = tileCullData.find(getShape(shape).uid);
    }
    return it != tileCullData.end() && it->second.count({u, v}) ? shapeCanRender(shape) : false;
}

// Collects the tiles under a tube by finding the triangles beneath the curve and across its width,
// then reading the texture coordinates at their corners.
void GeodesicSpline::updateTileCullData(int32_t shape) const
{
    if (!shapeExists(shape))
        return;
    const std::vector<CurveSection*> shapeSections = getSectionsForShape(shape, false, true);
    // The entry is created before the checks that can return early, so an empty result is cached
    // too. Tiles are added to what is there; the clearing is done by updateMetadata.
    std::set<std::pair<int32_t, int32_t>>& entry = tileCullData[getShape(shape).uid];
    const SmartReference<Mesh> mesh = getMesh(shape);
    SurfaceTracer* tracer = getTracer(shape);
    if (!mesh)
        return;
    std::set<uint32_t> reached;
    const float half = width * 0.5f;
    for (const CurveSection* section : shapeSections) {
        const SurfacePath& path = section->culledPath;
        if (path.points.size() < 2)
            continue;
        const vec4 d4 = path.points[1].pos - path.points[0].pos;
        const vec4 n4 = path.points[0].normal;
        // Direction times normal points sideways along the surface. It is taken from the first
        // segment and used for all points of the section.
        const vec3 side = metaUnit(vec3(d4.y * n4.z - d4.z * n4.y, d4.z * n4.x - d4.x * n4.z, d4.x * n4.y - d4.y * n4.x));
        for (const SurfaceTracePoint& p : path.points) {
            if (p.tri == SurfaceTracePoint::kNoTriangle)
                continue;
            reached.insert(uint32_t(p.tri));
            if (!tracer)
                continue;
            // Half the width is traced to each side, so triangles the tube covers beside the curve
            // are found as well.
            for (float sign : {1.0f, -1.0f}) {
                const SurfacePath across =
                    tracer->tracePath(p.tri, p.pos, vec4(side.x * sign, side.y * sign, side.z * sign, 0.0f), half);
                for (const SurfaceTracePoint& q : across.points)
                    if (q.tri != SurfaceTracePoint::kNoTriangle)
                        reached.insert(uint32_t(q.tri));
            }
        }
    }
    const float* uvs = mesh->attrib(Mesh::AttribTexCoord);
    const uint32_t tc = mesh->components(Mesh::AttribTexCoord);
    if (!uvs || tc < 2)
        return;
    for (uint32_t t : reached) {
        if (uint64_t(t) * 3 + 2 >= mesh->indexCount)
            continue;
        for (int c = 0; c < 3; ++c) {
            const uint32_t i = mesh->indices[size_t(t) * 3 + size_t(c)];
            if (i >= mesh->vertexCount)
                continue;
            const uint32_t number = metaUdim(uvs[size_t(i) * tc], uvs[size_t(i) * tc + 1]);
            // Undoes metaUdim: 1013 gives 12 and so the pair (2, 1), the form shapeIntersectsUDIM
            // looks up. Numbers below 1001 go to tile (0, 0), which keeps the unsigned subtraction
            // from wrapping.
            const uint32_t m = number >= 1001 ? number - 1001 : 0;
            entry.insert({int32_t(m % 10), int32_t(m / 10)});
        }
    }
}

}  // namespace qorv
