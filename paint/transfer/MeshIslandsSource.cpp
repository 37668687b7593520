// The clone source's side of the islands' search: reading the source from the old
// pair's layout, its jump onto another sub-mesh its way over the surface runs into, the
// re-anchoring of both sides after a jump or a changed island, the running source
// contact, and the source fall-off (how far the source's sticker reaches each way before
// it runs into another island).
#include "paint/transfer/MeshIslandsMgr.h"

#include "image/texture/LayerPaintSupport.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qorv {

namespace {

// Both helpers leave out w on purpose. Vectors here use it for other things, such as the distance
// along a path in a hit position, and it must not enter a length or a product.
float length3(const vec4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float dot3(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A sub-mesh without a parent mesh, or none at all, counts as placed in the world as it is, so
// callers need no null check of their own.
matrix worldOf(const SubMeshSceneObject* subMesh)
{
    const MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
    return parent ? parent->getRenderable().transform : matrix();
}

// Triangle `triangle` (whole mesh) of the sub-mesh's mesh at barycentric `w`: the
// position, normal, tangent and bitangent in its object space. False when the triangle
// cannot be read.
bool interpolate(const SubMeshSceneObject* subMesh, int64_t triangle, const float w[3], vec4& position,
                 std::array<vec4, 3>& frame)
{
    const Mesh* mesh = subMesh ? subMesh->getMesh() : nullptr;
    MeshEditor::Triangle t;
    // A mesh without tangent frames still places the source (its frame then lacks them).
    if (!mesh || triangle < 0 || !stickerFetchTriangle(mesh, uint32_t(triangle), t))
        return false;
    // Each sum blends one attribute over the three corners. The attributes start at floats 0, 5, 8
    // and 11 of a vertex: k = 0 reads at 0, k = 1 at 2 + 3 = 5, k = 2 at 8 and k = 3 at 11. Floats
    // 3 and 4 are skipped.
    vec4 sums[4];
    for (int k = 0; k < 4; ++k) {
        const int at = k == 0 ? 0 : 2 + 3 * k;  // position, normal, tangent, bitangent
        for (int c = 0; c < 3; ++c) {
            const float* v = t.corners[c].values + at;
            sums[k] = sums[k] + vec4(v[0], v[1], v[2], 0.0f) * w[c];
        }
    }
    position = vec4(sums[0].x, sums[0].y, sums[0].z, 1.0f);
    for (int k = 0; k < 3; ++k) {
        // Blended unit vectors come out shorter than 1, so they are normalised again. An axis of
        // length zero, as in a mesh without tangents, stays a zero vector instead of becoming a
        // division by zero.
        const float l = length3(sums[k + 1]);
        frame[size_t(k)] = l > 0.0f ? sums[k + 1] / l : vec4();
    }
    return true;
}

// The weights of `p` projected onto the plane of a, b, c (unclamped); false for a
// degenerate triangle.
bool planeWeights(const vec4& a, const vec4& b, const vec4& c, const vec4& p, float w[3])
{
    // Solves p - a = w[1] * e0 + w[2] * e1 in the least squares sense, which drops the part of p
    // off the plane. With a = (0, 0, 0), b = (2, 0, 0), c = (0, 4, 0) and p = (1, 1, 5), det is 4
    // * 16 = 64, so w[1] = 16 * 2 / 64 = 0.5, w[2] = 4 * 4 / 64 = 0.25 and w[0] = 0.25; the height
    // of 5 plays no part.
    const vec4 e0 = b - a, e1 = c - a, d = p - a;
    const float d00 = dot3(e0, e0), d01 = dot3(e0, e1), d11 = dot3(e1, e1);
    const float d20 = dot3(d, e0), d21 = dot3(d, e1);
    const float det = d00 * d11 - d01 * d01;
    // Written as a negated comparison so that a NaN determinant is rejected along with zero.
    if (!(std::fabs(det) > 0.0f))
        return false;
    w[1] = (d11 * d20 - d01 * d21) / det;
    w[2] = (d00 * d21 - d01 * d20) / det;
    w[0] = 1.0f - w[1] - w[2];
    return true;
}

// A world ray at a sub-mesh, the hit's triangle over the whole mesh.
MeshEditor::TriangleIntersection castAt(const SubMeshSceneObject* subMesh, const vec4& origin, const vec4& direction)
{
    // The cast counts triangles from the sub-mesh's first one, while the islands, layouts and
    // vertex fetches count over the whole mesh. A sub-mesh whose indices start at 36 has 36 / 3 =
    // 12 added. A miss keeps its triangle as it is.
    MeshEditor::TriangleIntersection hit = stickerCastSubmesh(subMesh, origin, direction);
    if (hit.hit)
        hit.triangle += subMesh->getIndexRange().firstIndex / 3;
    return hit;
}

}  // namespace

// If the world transform cannot be inverted, the identity takes its place and the position passes
// through unchanged. The w of 1 makes the translation count, whatever the caller's vector carries
// in w.
vec4 MeshIslandsMgr::objectPlace(const SubMeshSceneObject* subMesh, const vec4& world)
{
    matrix toObject = worldOf(subMesh);
    if (!toObject.invert())
        toObject = matrix();
    return toObject.mulPoint(vec4(world.x, world.y, world.z, 1.0f));
}

vec4 MeshIslandsMgr::worldPlace(const SubMeshSceneObject* subMesh, const vec4& object)
{
    return worldOf(subMesh).mulPoint(vec4(object.x, object.y, object.z, 1.0f));
}

// All callers share one tracer, and each call may turn it to another mesh, so the returned
// reference is good only until the next call. The project's connectivity is tried first; the mesh
// is set directly only when the tracer is still on a different one.
SurfaceTracer& MeshIslandsMgr::tracerOn(const SubMeshSceneObject* subMesh) const
{
    useProjectConnectivity(*mTracer, subMesh);
    const MeshSceneObject* parent = subMesh ? subMesh->getParentMesh() : nullptr;
    if (parent && parent->getMesh() && mTracer->getMesh() != parent->getMesh())
        mTracer->setMesh(parent->getMesh());
    return *mTracer;
}

// Finds the source by its place in a layout: the triangle of the last brush sticker that covers
// `uv` gives the position, mesh UV and frame by its weights. mSearch.srcSubMesh must be set
// before, as the world position is turned into that sub-mesh's object space. On a miss the search
// is left untouched.
bool MeshIslandsMgr::lookUpSource(const CloneStickerStroke& stroke, const vec4& uv)
{
    float w[3] = {1.0f, 0.0f, 0.0f};
    const CloneStickerStroke::CloneUVTri* t = stroke.findUVTriInLastBrushSticker(uv, true, w);
    if (!t)
        return false;
    mSearch.srcTri = t->triangle;
    vec4 position, meshUV;
    std::array<vec4, 3> frame{};
    for (int c = 0; c < 3; ++c) {
        position = position + t->worldPos[c] * w[c];
        meshUV = meshUV + t->meshUV[c] * w[c];
        frame[0] = frame[0] + t->normal[c] * w[c];
        frame[1] = frame[1] + t->tangent[c] * w[c];
        frame[2] = frame[2] + t->bitangent[c] * w[c];
    }
    // Averaging shortens unit axes: half of (1, 0, 0) and half of (0, 1, 0) has a length of about
    // 0.71.
    for (vec4& axis : frame) {
        const float l = length3(axis);
        axis = l > 0.0f ? axis / l : vec4();
    }
    position.w = 1.0f;
    mSearch.srcPos = objectPlace(mSearch.srcSubMesh, position);
    mSearch.srcMeshUV = meshUV;
    mSearch.srcFrame = frame;
    return true;
}

// Casts a ray along each segment of the path at the other sub-meshes and keeps the hit with the
// shortest way walked. With segments of 2 and 3 and a hit 0.5 into the second, the total is 2.5.
// `hit` and `bestTotal` also bound the search, so they must come in holding no hit and infinity.
// Without a hit none of the outputs is written.
bool MeshIslandsMgr::checkSurfacePathHit(const IslandStroke& stroke, const SurfacePath& path,
                                         const std::vector<SubMeshSceneObject*>& subMeshes,
                                         MeshEditor::TriangleIntersection& hit, const SubMeshSceneObject*& hitSubMesh,
                                         vec4& hitPos, int32_t& hitTri, float& bestTotal)
{
    if (path.points.size() < 2)
        return false;
    // The path is in the stroke's object space, while the other sub-meshes may have transforms of
    // their own, so the casting is done in world space.
    const matrix world = worldOf(stroke.subMesh);
    bool took = false;
    float walked = 0.0f;
    for (size_t i = 0; i + 1 < path.points.size(); ++i) {
        const SurfaceTracePoint& from = path.points[i];
        const vec4 a = world.mulPoint(vec4(from.pos.x, from.pos.y, from.pos.z, 1.0f));
        const vec4 b = world.mulPoint(vec4(path.points[i + 1].pos.x, path.points[i + 1].pos.y,
                                           path.points[i + 1].pos.z, 1.0f));
        const vec4 d = b - a;
        const float length = length3(d);
        // A segment without length has no direction, and dividing by it would give NaN. Skipping
        // it before the sum keeps `walked` finite too.
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        const vec4 direction(d.x / length, d.y / length, d.z / length, 0.0f);
        for (const SubMeshSceneObject* other : subMeshes) {
            // The path runs on the stroke's own sub-mesh, whose surface the rays would keep
            // meeting.
            if (!other || other == stroke.subMesh)
                continue;
            const MeshEditor::TriangleIntersection h = castAt(other, a, direction);
            // The hit must lie on this segment, before any way found so far.
            if (!h.hit || !(h.distance < hit.distance) || !(walked + h.distance < bestTotal) || h.distance > length)
                continue;
            hit = h;
            hitSubMesh = other;
            hitPos = a + direction * h.distance;
            // From here on w carries a distance: the start point's w plus the way to the hit.
            // Whoever needs an ordinary point has to set w back to 1.
            hitPos.w = from.pos.w + h.distance;
            bestTotal = walked + h.distance;
            // This is the triangle of the stroke's own mesh that the segment ends on, not the one
            // that was hit, which is in `hit.triangle`. The two index different meshes.
            const uint64_t end = path.points[i + 1].tri;
            hitTri = end == SurfaceTracePoint::kNoTriangle ? -1 : int32_t(end);
            took = true;
        }
        // Added whether or not the segment was hit, so later hits are measured from the path's
        // start and cannot beat an earlier one.
        walked += length;
    }
    return took;
}

// Traces the surface from the last brush sticker's place to the source's new one and looks for
// another sub-mesh in between. The new place must already be in srcTri and srcPos. After a jump
// srcSubMesh and srcTri name the mesh that was hit, but srcPos still belongs to the old one until
// reattachToSrcSubMesh replaces it.
bool MeshIslandsMgr::searchForSrcSubMeshIntersection(const IslandStroke& oldSource,
                                                     const std::vector<SubMeshSceneObject*>& subMeshes)
{
    // Without an earlier sticker there is no start for the path, and without a source triangle no
    // end.
    if (!oldSource.subMesh || oldSource.fresh() || oldSource.brushStickerCount() == 0 || mSearch.srcTri < 0)
        return false;
    const CloneStickerStroke::BrushSticker& last = oldSource.brushSticker(oldSource.brushStickerCount() - 1);
    if (last.triangle < 0)
        return false;
    const vec4 end(mSearch.srcPos.x, mSearch.srcPos.y, mSearch.srcPos.z, 1.0f);
    const SurfacePath path = tracerOn(oldSource.subMesh)
                                 .findPath(uint64_t(last.triangle), vec4(last.position.x, last.position.y,
                                                                         last.position.z, 1.0f),
                                           uint64_t(mSearch.srcTri), end, 0.01f, false);
    const SubMeshSceneObject* hitSubMesh = nullptr;
    float best = std::numeric_limits<float>::infinity();
    if (!checkSurfacePathHit(oldSource, path, subMeshes, mSearch.srcHit, hitSubMesh, mSearch.srcHitPos,
                             mSearch.srcHitTri, best))
        return false;
    mSearch.srcSubMesh = hitSubMesh;
    mSearch.srcJumped = true;
    mSearch.srcTri = int32_t(mSearch.srcHit.triangle);
    return true;
}

// When the source jumps, the destination steps back to the spot that matches the crossing: the
// crossing's sticker UV is read from the old source's layout and then looked up in the old
// destination's. This is for a new pair only; one with a layout of its own is handled by the
// reattach steps.
void MeshIslandsMgr::updateDestSubMeshAccordingToHitSrcSubMesh(const IslandStroke* oldSource,
                                                               const IslandStroke* oldDest,
                                                               const MeshIslandStickerStrokes& pair)
{
    if (!mSearch.srcJumped || !pair.source.fresh())
        return;
    // Cleared before the early returns, so a crossing that one of the layouts lacks does not leave
    // an older offset marked as found.
    mSearch.destUVOffsetFound = false;
    vec4 uv;
    if (!oldSource || !oldDest || !oldSource->findUVTriInLastBrushSticker(mSearch.srcHitPos, uv))
        return;
    float w[3] = {1.0f, 0.0f, 0.0f};
    const CloneStickerStroke::CloneUVTri* t = oldDest->findUVTriInLastBrushSticker(uv, false, w);
    if (!t)
        return;
    vec4 position;
    for (int c = 0; c < 3; ++c)
        position = position + t->worldPos[c] * w[c];
    // Position, weights, triangle and offset are replaced together. reattachToDestSubMesh reads
    // the frame from the new triangle at the new weights, so a mix of old and new would give a
    // frame from elsewhere.
    mSearch.destPos = objectPlace(mSearch.destSubMesh, vec4(position.x, position.y, position.z, 1.0f));
    mSearch.destBary = vec4(w[0], w[1], w[2], 0.0f);
    mSearch.destTri = t->triangle;
    mSearch.destUVOffset = uv;
    mSearch.destUVOffsetFound = true;
}

void MeshIslandsMgr::reattachToDestSubMesh(const IslandStroke* first, const IslandStroke& destination)
{
    (void)first;
    const float w[3] = {mSearch.destBary.x, mSearch.destBary.y, mSearch.destBary.z};
    vec4 position;
    // The frame is refreshed for every splot, also when the pair goes on as before. The position
    // is thrown away, and if the triangle cannot be read the frame keeps its earlier value.
    interpolate(mSearch.destSubMesh, mSearch.destTri, w, position, mSearch.destFrame);
    if (mSearch.hasPair && !mSearch.destIslandChanged && !mSearch.srcJumped)
        return;
    checkDestUVOffset(&destination);
    // A changed destination that its pair's layout does not cover cannot be continued. The flag
    // only records this; prepareGenerationBrushStickers does the restart once both sides have been
    // handled.
    if (mSearch.destIslandChanged && !mSearch.destUVOffsetFound)
        mSearch.resetSourcePending = true;
}

// Places the source after a jump or a changed destination island. A jump into a fresh pair goes on
// at the crossing. Otherwise the pair's own layout is asked at the destination's offset, and a
// miss there requests a restart; after a jump the restart still begins at the crossing. It must
// run after the destination's step, which settles destUVOffset.
void MeshIslandsMgr::reattachToSrcSubMesh(const IslandStroke* oldSource, const IslandStroke& source)
{
    if (!mSearch.hasPair || !(mSearch.srcJumped || mSearch.destIslandChanged))
        return;
    mSearch.srcFound = source.fresh();
    if (!(mSearch.srcJumped && source.fresh())) {
        mSearch.srcFound = false;
        if (mSearch.destUVOffsetFound && lookUpSource(source, mSearch.destUVOffset)) {
            mSearch.srcFound = true;
            return;
        }
        mSearch.resetSource = true;
        if (!mSearch.srcJumped)
            return;
    }
    // The source goes on where its path hit the other sub-mesh.
    mSearch.destUVOffset = vec4();
    // The hit's triangle and weights are on the sub-mesh now in srcSubMesh, so the position read
    // from them is already in that one's object space.
    mSearch.srcTri = int32_t(mSearch.srcHit.triangle);
    std::array<vec4, 3> frame{};
    if (interpolate(mSearch.srcSubMesh, mSearch.srcTri, mSearch.srcHit.weights, mSearch.srcPos, frame)) {
        mSearch.srcFrame[0] = frame[0];
        mSearch.srcFrame[1] = frame[1];
    }
    // The crossing triangle's face normal (counter-clockwise, turned to its first
    // vertex's normal), in world: directions of the fall-off pointing back over it are
    // closed.
    const Mesh* mesh = oldSource && oldSource->subMesh ? oldSource->subMesh->getMesh() : nullptr;
    MeshEditor::Triangle t;
    // The normal is optional. Without it srcHitNormal is not written here, and the source itself
    // has already been placed.
    if (!mesh || mSearch.srcHitTri < 0 || !stickerFetchTriangle(mesh, uint32_t(mSearch.srcHitTri), t))
        return;
    const auto at = [&t](int c, int k) { return vec4(t.corners[c].values[k], t.corners[c].values[k + 1],
                                                     t.corners[c].values[k + 2], 0.0f); };
    // The cross product of the two edges gives the face normal: for (0, 0, 0), (1, 0, 0) and (0,
    // 1, 0) it is (0, 0, 1). Offset 5 is where a vertex's normal starts, as in `interpolate`.
    const vec4 e0 = at(1, 0) - at(0, 0), e1 = at(2, 0) - at(0, 0);
    vec4 n(e0.y * e1.z - e0.z * e1.y, e0.z * e1.x - e0.x * e1.z, e0.x * e1.y - e0.y * e1.x, 0.0f);
    if (dot3(n, at(0, 5)) < 0.0f)
        n = n * -1.0f;
    // A normal needs the normal matrix rather than the world transform, which would tilt it off
    // the surface under uneven scaling.
    n = paintNormalMatrix(worldOf(oldSource->subMesh)).mulVector(n);
    const float l = length3(n);
    // A triangle without area leaves a zero normal, which computeSrcPathFallOff takes as no normal
    // and so closes no direction.
    mSearch.srcHitNormal = l > 0.0f ? vec4(n.x / l, n.y / l, n.z / l, 1.0f) : vec4(0, 0, 0, 1);
}

// Rebuilds the running contact by casting at the source's mesh UV. The result goes into a local
// first, so when there is no sub-mesh or the cast misses, the caller's contact keeps its old value
// as a whole.
void MeshIslandsMgr::updateSrcContact(SurfaceContact& contact) const
{
    SubMeshSceneObject* subMesh = const_cast<SubMeshSceneObject*>(mSearch.srcSubMesh);
    SurfaceContact cast;
    if (!subMesh ||
        !LayerPaintSupport::UVCast(vec4(mSearch.srcMeshUV.x, mSearch.srcMeshUV.y, 0.0f, 0.0f), cast, mBrush, subMesh))
        return;
    contact = cast;
    contact.cSMID = subMesh->id;
    // With a texture set per material the source's uv names its set's tile.
    const LayerProject* project = LayerProject::selected;
    if (!project || project->options.tmode != LayerProject::kTileModeMultipleSets)
        return;
    const UDIMTile tile = project->getTileForMaterial(subMesh->getEffectiveMaterial());
    const std::vector<PaintingTile>& tiles = project->getPaintingTiles();
    // The index matters as well as the tile, since the cell on the render side is worked out from
    // the place in the list. A uv of (0.25, 0.75) in cell (2, 0) becomes (2.25, 0.75). If no tile
    // matches, the uv stays inside the unit square's numbering it came with.
    for (size_t i = 0; i < tiles.size(); ++i) {
        UDIMTile cell;
        if (tile != UDIMTile::npos && tiles[i].tile == tile &&
            UDIMTileToRenderUDIMTile(int32_t(i), tile, int32_t(tiles.size()), project->options.tmode, cell)) {
            contact.uv.x += float(cell.u);
            contact.uv.y += float(cell.v);
            return;
        }
    }
}

// Gives the source's reach along one ray, never more than `defaultRadius`. `crossed` is only ever
// set to true, so the caller has to pass it in as false.
float MeshIslandsMgr::computeSrcPathFallOff(const std::vector<SubMeshSceneObject*>& subMeshes,
                                            const IslandStroke& source, const SurfacePath& path, int direction,
                                            const matrix& normalMatrix, float defaultRadius, bool& crossed) const
{
    (void)direction;
    float radius = defaultRadius;
    if (mSearch.hasPair && mSearch.srcJumped && mSearch.srcHitTri != -1 && path.points.size() > 1) {
        // The first segment stands for the ray's direction. It is in object space, so the normal
        // matrix brings it to the same space as srcHitNormal before the two are compared. A
        // product of zero or less, which includes a first segment without length, counts as
        // pointing back.
        const vec4 d = path.points[1].pos - path.points[0].pos;
        const float l = length3(d);
        const vec4 along = l > 0.0f ? normalMatrix.mulVector(vec4(d.x / l, d.y / l, d.z / l, 0.0f)) : vec4();
        const vec4& n = mSearch.srcHitNormal;
        const bool hasNormal = n.x != 0.0f || n.y != 0.0f || n.z != 0.0f;
        // Back over the crossing the source's sticker reaches nothing.
        if (hasNormal && dot3(along, n) <= 0.0f) {
            crossed = true;
            return 0.0f;
        }
    }
    MeshEditor::TriangleIntersection hit;
    const SubMeshSceneObject* hitSubMesh = nullptr;
    vec4 hitPos;
    int32_t hitTri = -1;
    float best = std::numeric_limits<float>::infinity();
    if (!checkSurfacePathHit(source, path, subMeshes, hit, hitSubMesh, hitPos, hitTri, best))
        return radius;
    const uint64_t island = mIslandHash ? mIslandHash(hitSubMesh, hitTri) : kNoIsland;
    if (island == mPairs.currentPair().src)
        return radius;
    crossed = true;
    // The crossing triangle belongs to the source's own mesh, so it is looked up in the source's
    // layout. If the layout lacks it, the distance in sticker UV cannot be told and the full
    // radius stands, with `crossed` still set.
    const CloneStickerStroke::CloneUVTri* t = source.getUVTriPtr(hitTri);
    float w[3];
    if (!t || !planeWeights(t->worldPos[0], t->worldPos[1], t->worldPos[2], hitPos, w))
        return radius;
    // The weights are not clamped, so a crossing slightly outside the triangle extends its UVs
    // beyond the corners instead of snapping to an edge.
    const vec4 uv = t->stickerUV[0] * w[0] + t->stickerUV[1] * w[1] + t->stickerUV[2] * w[2];
    const vec4& centre = source.uvOffset();
    // The reach is measured in sticker UV from the layout's centre. A crossing at (0.6, 0.4) with
    // the centre at (0.3, 0) is 0.5 away; a default radius of 0.25 would stay 0.25, one of 0.8
    // would shrink to 0.5.
    return std::min(radius, std::hypot(uv.x - centre.x, uv.y - centre.y));
}

void MeshIslandsMgr::computeSrcFallOff(const std::vector<SubMeshSceneObject*>& subMeshes, IslandStroke& source,
                                       const std::vector<SurfacePath>& rays, float defaultRadius, int* traced)
{
    // Worked out once, as it is the same for every ray of this source.
    const matrix normals = paintNormalMatrix(worldOf(source.subMesh));
    // The radii are complete before setFallOff runs, so each trace reads the source's layout in
    // one unchanged state.
    source.setFallOff(computeSrcFallOff(
        defaultRadius,
        [&](int k) {
            const size_t ray = size_t(fallOffRay(k));
            bool crossed = false;
            // A direction whose ray was not supplied counts as open and keeps the full radius.
            return ray < rays.size()
                       ? computeSrcPathFallOff(subMeshes, source, rays[ray], k, normals, defaultRadius, crossed)
                       : defaultRadius;
        },
        traced));
}

// Settles both sides for one splot and returns the pair to lay stickers on, or null when either
// side has no place. The order is fixed: search, take the old pair, make the new one current, move
// the destination, then the source, and restart if neither layout could go on.
MeshIslandsMgr::MeshIslandStickerStrokes*
MeshIslandsMgr::prepareGenerationBrushStickers(const std::vector<SubMeshSceneObject*>& subMeshes,
                                               const StrokePoint& splot, SurfaceContact& running)
{
    clearSearch();
    searchCurrentMeshIslands(splot, running, &subMeshes);
    // Taken before getMeshIslandStickerStrokes below makes another pair current; afterwards the
    // old one could no longer be asked for this way.
    MeshIslandStickerStrokes* old = mSearch.hasPair ? getCurrentMeshIslandStickerStrokes() : nullptr;
    if (!mSearch.destSubMesh || mSearch.destTri == -1) {
        // The pair stays, but this side is marked as not located, so its earlier place is not
        // taken for the current splot's.
        if (old)
            old->destination.located = 0;
        return nullptr;
    }
    if (!mSearch.srcSubMesh || mSearch.srcTri == -1) {
        if (old)
            old->source.located = 0;
        return nullptr;
    }
    MeshIslandStickerStrokes& pair =
        getMeshIslandStickerStrokes(mSearch.srcSubMesh, mSearch.srcTri, mSearch.destSubMesh, mSearch.destTri);
    IslandStroke* oldSource = old ? &old->source : nullptr;
    updateDestSubMeshAccordingToHitSrcSubMesh(oldSource, old ? &old->destination : nullptr, pair);
    reattachToDestSubMesh(nullptr, pair.destination);
    reattachToSrcSubMesh(oldSource, pair.source);
    const bool restart = mSearch.resetSource || mSearch.resetSourcePending;
    // Only a pair that goes on with an existing layout moves the running contact here. A fresh
    // source or a restart leaves it as the caller passed it.
    if (mSearch.hasPair && mSearch.srcFound && !pair.source.fresh() && !restart)
        updateSrcContact(running);
    if (restart) {
        // Found nowhere on this pair: both layouts start over, unstitched at the origin.
        pair.source.resetParams();
        pair.destination.resetParams();
        mSearch.destUVOffset = vec4();
        mSearch.destUVOffsetFound = mSearch.srcFound = true;
    }
    // Both sides get the same offset, and this shared sticker UV is what keeps the source's layout
    // aligned with the destination's.
    pair.destination.at = {mSearch.destTri, mSearch.destPos, mSearch.destFrame, mSearch.destUVOffset};
    pair.destination.located = mSearch.destUVOffsetFound ? 3 : 0;
    pair.source.at = {mSearch.srcTri, mSearch.srcPos, mSearch.srcFrame, mSearch.destUVOffset};
    pair.source.located = mSearch.srcFound ? 3 : 0;
    // A changed pair faces on as the pair before did.
    if (old && old != &pair && (mSearch.destIslandChanged || mSearch.srcJumped)) {
        // Done after resetParams, so the orientation taken over also holds for a pair that has
        // just been restarted.
        pair.destination.setOrientation(old->destination.up(), old->destination.prevNormal());
        pair.source.setOrientation(old->source.up(), old->source.prevNormal());
    }
    return &pair;
}

// Keeps the running source up to date while the stroke has no points yet. Once it has some, this
// returns at once and leaves both the search and the contact alone.
void MeshIslandsMgr::updateSrcBrushPosition(bool strokeHasPoints, const StrokePoint& splot, SurfaceContact& running,
                                            const std::vector<SubMeshSceneObject*>& subMeshes)
{
    if (strokeHasPoints)
        return;
    clearSearch();
    searchCurrentMeshIslands(splot, running, &subMeshes);

    // The search marks the contact for rewriting when the source came from the running contact
    // itself, which is the case while there is no current pair.
    if (mSearch.srcContactDirty)
        updateSrcContact(running);
}

}  // namespace qorv
