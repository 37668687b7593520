// A device clone dab's stickers from its pair's stitched layouts: the destination's
// layout says where the dab lies in the stroke, the source's layout where that place is
// on the source, and both stickers are laid into their layouts before they are drawn.
#include "paint/transfer/CloneDeviceStroke.h"

#include "paint/sticker/StickerBuffer.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

matrix cloneObjectFromWorld(const SubMeshSceneObject* sub)
{
    const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
    matrix inverse = parent ? parent->getWorldTransform() : matrix();
    if (!inverse.invert())
        inverse = matrix();
    return inverse;
}

vec4 cloneUnit(const vec4& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return l > 0.0f && std::isfinite(l) ? vec4(v.x / l, v.y / l, v.z / l, 0.0f) : vec4();
}

// The world directions along which the layout's u and v grow over mesh triangle
// `triangle`; false where the layout does not hold it or is degenerate there.
bool layoutTangents(const CloneStickerStroke& layout, int32_t triangle, vec4& tu, vec4& tv)
{
    const CloneStickerStroke::CloneUVTri* t = layout.getUVTriPtr(triangle);
    if (!t)
        return false;
    const vec4 e1 = t->worldPos[1] - t->worldPos[0], e2 = t->worldPos[2] - t->worldPos[0];
    const float du1 = t->stickerUV[1].x - t->stickerUV[0].x, dv1 = t->stickerUV[1].y - t->stickerUV[0].y;
    const float du2 = t->stickerUV[2].x - t->stickerUV[0].x, dv2 = t->stickerUV[2].y - t->stickerUV[0].y;
    const float det = du1 * dv2 - du2 * dv1;
    if (!(std::fabs(det) > 0.0f))
        return false;
    tu = (e1 * dv2 - e2 * dv1) / det;
    tv = (e2 * du1 - e1 * du2) / det;
    return true;
}

// The stroke UV step (u, v) along which the layout runs over mesh triangle `triangle` as
// far as world offset `offset` goes there (least squares over the triangle's tangents);
// false where the layout does not hold the triangle or is degenerate there.
bool layoutStep(const CloneStickerStroke& layout, int32_t triangle, const vec4& offset, vec4& step)
{
    vec4 tu, tv;
    if (!layoutTangents(layout, triangle, tu, tv))
        return false;
    const auto dot3 = [](const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const float uu = dot3(tu, tu), uv = dot3(tu, tv), vv = dot3(tv, tv), d = uu * vv - uv * uv;
    if (!(d > 0.0f))
        return false;
    const float ou = dot3(tu, offset), ov = dot3(tv, offset);
    step = vec4((vv * ou - uv * ov) / d, (uu * ov - uv * ou) / d, 0.0f, 0.0f);
    return std::isfinite(step.x) && std::isfinite(step.y);
}

// Barycentric weights of world point `p` projected onto `t`'s plane; false when degenerate.
bool worldWeights(const UVTri& t, const vec4& p, float w[3])
{
    const vec3 a(t.worldPos[0].x, t.worldPos[0].y, t.worldPos[0].z);
    const vec3 e1 = vec3(t.worldPos[1].x, t.worldPos[1].y, t.worldPos[1].z) - a;
    const vec3 e2 = vec3(t.worldPos[2].x, t.worldPos[2].y, t.worldPos[2].z) - a;
    const vec3 q = vec3(p.x, p.y, p.z) - a;
    const float d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2);
    const float det = d11 * d22 - d12 * d12;
    if (!(det > 0.0f))
        return false;
    const float q1 = dot(q, e1), q2 = dot(q, e2);
    w[1] = (d22 * q1 - d12 * q2) / det;
    w[2] = (d11 * q2 - d12 * q1) / det;
    w[0] = 1.0f - w[1] - w[2];
    return std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]);
}

// The surface normal (object space) at `weights` of mesh triangle `triangle` of a solved
// sticker; +z when the sticker does not hold it.
vec4 normalAt(const std::vector<UVTri>& tris, int32_t triangle, const float weights[3])
{
    for (const UVTri& t : tris)
        if (t.triangle == triangle) {
            const vec4 n = cloneUnit(t.normal[0] * weights[0] + t.normal[1] * weights[1] + t.normal[2] * weights[2]);
            if (n.x != 0.0f || n.y != 0.0f || n.z != 0.0f)
                return n;
        }
    return vec4(0, 0, 1, 0);
}

// The layout's triangles in its current sticker's unit square.
std::vector<UVTri> inStickerSquare(const CloneStickerStroke& layout)
{
    std::vector<UVTri> tris = layout.getTris();
    for (UVTri& t : tris)
        for (vec4& uv : t.stickerUV) {
            const vec4 p = layout.unOffsetScaleUVs(uv);
            uv = vec4(p.x, p.y, 0.0f, 1.0f);
        }
    return tris;
}

}  // namespace

void CloneDeviceStroke::orient(CloneStickerStroke& layout, int side, const SubMeshSceneObject* sub,
                               uint32_t triangle, const vec4& position, float halfSize, float radius,
                               const vec4& tangent, bool fresh, int32_t copy)
{
    const MeshSceneObject* parent = sub ? sub->getParentMesh() : nullptr;
    SmartReference<SurfaceTracer>& tracer = mNormalTracers[side];
    if (!tracer)
        tracer = new SurfaceTracer();
    // The tracer keeps the mesh's neighbours while the mesh is the same.
    if (parent && tracer->getMesh().get() != parent->getMesh().get())
        tracer->setMesh(parent->getMesh());
    vec4 normal;
    if (!parent || !layout.computeAverageNormal(*tracer, triangle, position, halfSize, normal))
        normal = vec4();
    // Fresh layouts of a stroke that laid stickers before (another pair of islands, or the
    // pair started again) go on from the orientation the last ones had.
    const auto last = mOrientations.find(copy);
    if (fresh && last == mOrientations.end())
        layout.initializeBrushStickerSystem(tangent, normal);
    else {
        if (fresh)
            layout.setOrientation(last->second[side].up, last->second[side].normal);
        layout.updateBrushStickerSystem(normal, radius);
    }
}

void CloneDeviceStroke::walkOn(const LayoutTrail& before, const StrokePoint& dab, const SurfaceContact& source,
                               matrix& from, uint64_t& triangle)
{
    const MeshSceneObject* object = source.subMesh->getParentMesh();
    if (!before.laid || !object)
        return;
    // The step in the destination sticker's plane, laid along the source sticker's axes.
    const auto plane = [](const vec4* axes, vec4& u, vec4& v) {
        const vec4& n = axes[1];
        u = cloneUnit(axes[0] - n * (axes[0].x * n.x + axes[0].y * n.y + axes[0].z * n.z));
        v = vec4(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x, 0.0f);
    };
    vec4 du, dv, su, sv;
    plane(before.destinationAxes, du, dv);
    plane(before.sourceAxes, su, sv);
    const vec4 offset = dab.surfacePosition - before.lastDestination;
    const float a = offset.x * du.x + offset.y * du.y + offset.z * du.z;
    const float b = offset.x * dv.x + offset.y * dv.y + offset.z * dv.z;
    const vec4 step = su * a + sv * b;
    matrix at = from;
    at.m[12] = before.lastSource.position.x;
    at.m[13] = before.lastSource.position.y;
    at.m[14] = before.lastSource.position.z;
    const matrix unmoved = at;
    uint64_t walkedTriangle = before.lastSource.triangle;
    vec4 uv;
    solver(TransferPaintTool::Source).scatterSticker(object, vec4(step.x, step.y, step.z, 0.0f), walkedTriangle, at, uv);
    const bool moved = at.m[12] != unmoved.m[12] || at.m[13] != unmoved.m[13] || at.m[14] != unmoved.m[14];
    const bool still = step.x == 0.0f && step.y == 0.0f && step.z == 0.0f;
    for (int k = 0; k < 12; ++k)
        at.m[k] = from.m[k];
    if (!moved) {
        // No way over the surface: straight on, cast onto it.
        at.m[12] = unmoved.m[12] + step.x;
        at.m[13] = unmoved.m[13] + step.y;
        at.m[14] = unmoved.m[14] + step.z;
    }
    from = at;
    triangle = moved || still ? walkedTriangle : ~0ull;
}

CloneDeviceStroke::Layouts& CloneDeviceStroke::layoutsOf(const LayoutKey& key)
{
    Layouts& layouts = mLayouts[key];
    if (layouts.destination)
        return layouts;
    MeshIslandsMgr::MeshIslandStickerStrokes* pair =
        std::get<2>(key) == 0 ? mIslands.getCurrentMeshIslandStickerStrokes() : nullptr;
    if (pair && layoutKey(0) == key) {
        layouts.destination = &pair->destination;
        layouts.source = &pair->source;
        return layouts;
    }
    layouts.ownDestination = std::make_unique<MeshIslandsMgr::IslandStroke>();
    layouts.ownSource = std::make_unique<MeshIslandsMgr::IslandStroke>();
    layouts.destination = layouts.ownDestination.get();
    layouts.source = layouts.ownSource.get();
    return layouts;
}

bool CloneDeviceStroke::stitchedStickers(DabStickers& pair, const StrokePoint& dab, float radius,
                                         const StickerSolver::StickerData& hit, const LayoutKey& base,
                                         const matrix& walked,
                                         uint64_t walkedTriangle, const SurfaceContact& source, SourcePlace& place)
{
    Layouts& layouts = layoutsOf(base);
    // One stroke UV unit is one world unit on both sides (the source's sticker is wider).
    const float scale = 2.0f * radius;
    const float sourceScale = scale * TransferStickerComposite::kSourceReach;
    const float* weights = hit.hit.weights;
    vec4 offset;
    matrix from = walked;
    uint64_t fromTriangle = walkedTriangle;
    bool restart = false;
    if (!layouts.destination->fresh()) {
        // Where the dab lies in the stroke's layout. A dab off it, or more than half a
        // sticker from the last, does not follow on from the last sticker: its place is
        // the last one moved by the dab's step along the layout there (or where the layout
        // holds it), its source the last dab's source walked over its mesh by as much, and
        // the pair's layouts go on from the older stickers the dab overlaps.
        const vec4 last = layouts.destination->uvOffset();
        const bool on = layouts.destination->strokeUVAt(int32_t(hit.triangle), weights, offset);
        // Nor does a dab that comes back to the pair from another island, or whose source
        // jumped onto a pair that laid stickers before (the islands' search of this dab).
        const MeshIslandsMgr::SearchMeshIslands& search = mIslands.search();
        const bool pairs = std::get<2>(base) == 0 && !layouts.ownDestination && dab.triangle >= 0;
        const bool returns =
            pairs && (search.destIslandChanged || (search.srcJumped && !layouts.source->fresh()));
        if (!on || returns || std::hypot(offset.x - last.x, offset.y - last.y) > 0.5f * scale) {
            vec4 step;
            if (on || layoutStep(*layouts.destination, layouts.trail.lastDestinationTriangle,
                                 dab.surfacePosition - layouts.trail.lastDestination, step)) {
                if (!on)
                    offset = last + step;
                restart = true;
            } else {
                const LayoutTrail before = layouts.trail;
                layouts.restart();
                walkOn(before, dab, source, from, fromTriangle);
            }
        }
    }
    // A restarted dab's source is walked to (the source's layout, laid from walked
    // places, agrees with the walk better than with its own far edge); a following dab's
    // is where the source's layout holds its place.
    if (restart)
        walkOn(layouts.trail, dab, source, from, fromTriangle);
    const bool starts = layouts.destination->fresh() || restart;
    float sourceWeights[3] = {1.0f, 0.0f, 0.0f};
    const CloneStickerStroke::CloneUVTri* held =
        starts ? nullptr : layouts.source->findUVTriInLastBrushSticker(offset, true, sourceWeights);
    const matrix sourceToObject = cloneObjectFromWorld(source.subMesh);
    uint32_t sourceTriangle = 0;
    vec4 sourcePosition;  // object space
    bool weighed = true;
    // The tangent a fresh pair's stickers start along, each side's (object space).
    vec4 destinationTangent = hit.uAxis, sourceTangent;
    if (starts && fromTriangle <= 0xFFFFFFFFull) {
        // The layouts start (or go on) at the walked source, turned as the dab is.
        sourceTriangle = uint32_t(fromTriangle);
        sourcePosition = sourceToObject.mulPoint(vec4(from.m[12], from.m[13], from.m[14], 1.0f));
        const MeshSceneObject* destObject = hit.submesh->getParentMesh();
        const vec4 u = destObject ? destObject->getWorldTransform().mulVector(hit.uAxis) : hit.uAxis;
        sourceTangent = cloneUnit(sourceToObject.mulVector(u));
        weighed = false;
    } else if (starts) {
        const StickerSolver::StickerData cast =
            solver(TransferPaintTool::Source)
                .prepareGenerateSticker({source.subMesh}, radius * TransferStickerComposite::kSourceReach, from);
        if (!cast.submesh)
            return false;
        sourceTriangle = cast.triangle;
        sourcePosition = cast.position;
        for (int i = 0; i < 3; ++i)
            sourceWeights[i] = cast.hit.weights[i];
        sourceTangent = cast.uAxis;
    } else {
        const CloneStickerStroke::CloneUVTri* at = held;
        // The source's surface ends before the dab's place: there is nothing to copy.
        if (!at)
            return true;
        sourceTriangle = uint32_t(at->triangle);
        const vec4 world = at->worldPos[0] * sourceWeights[0] + at->worldPos[1] * sourceWeights[1] +
                           at->worldPos[2] * sourceWeights[2];
        sourcePosition = sourceToObject.mulPoint(vec4(world.x, world.y, world.z, 1.0f));
    }
    vec4 destPosition = hit.position;
    destPosition.w = 1.0f;
    sourcePosition.w = 1.0f;
    // Each side's up vector: a fresh pair's starts along the dab's axis; going on (also
    // after a restart) it is carried over the surface from the last sticker's and kept to
    // the layout round the new centre.
    const float sourceHalf =
        radius * TransferStickerComposite::kSourceReach * StickerSolver::getInverseAverageScale(source.subMesh);
    const bool fresh = layouts.destination->fresh();
    orient(*layouts.destination, 0, hit.submesh, hit.triangle, destPosition, radius * hit.scale, radius,
           destinationTangent, fresh, std::get<2>(base));
    orient(*layouts.source, 1, source.subMesh, sourceTriangle, sourcePosition, sourceHalf,
           radius * TransferStickerComposite::kSourceReach, sourceTangent, fresh, std::get<2>(base));
    Orientation* kept = mOrientations[std::get<2>(base)];
    kept[0] = {layouts.destination->up(), layouts.destination->prevNormal()};
    kept[1] = {layouts.source->up(), layouts.source->prevNormal()};
    layouts.destinationUp = layouts.destination->up();
    layouts.sourceUp = layouts.source->up();
    StickerSolver& destinationSolver = solver(TransferPaintTool::Destination);
    destinationSolver.generateSticker(hit.submesh, radius * hit.scale, hit.triangle, destPosition,
                                      layouts.destinationUp, 60, true, true);
    const std::vector<UVTri> destination = destinationSolver.getStickerCulledToSubmeshes({dab.subMesh});
    StickerSolver& sourceSolver = solver(TransferPaintTool::Source);
    sourceSolver.generateSticker(source.subMesh, sourceHalf, sourceTriangle, sourcePosition, layouts.sourceUp, 60,
                                 true, true);
    const std::vector<UVTri> sourceTris = sourceSolver.getStickerCulledToSubmeshes({source.subMesh});
    if (destination.empty() || sourceTris.empty())
        return false;
    if (!weighed) {
        const vec4 world = vec4(from.m[12], from.m[13], from.m[14], 1.0f);
        const auto own = std::find_if(sourceTris.begin(), sourceTris.end(), [sourceTriangle](const UVTri& t) {
            return t.triangle == int32_t(sourceTriangle);
        });
        if (own == sourceTris.end() || !worldWeights(*own, world, sourceWeights))
            return false;
    }
    // Each brush sticker remembers how the surface faces round it: a way back over the
    // stroke whose normals twist is a collision.
    const MeshSceneObject* sourceObject = source.subMesh->getParentMesh();
    const MeshSceneObject* destObject = hit.submesh->getParentMesh();
    const matrix destWorld = destObject ? destObject->getWorldTransform() : matrix();
    const matrix sourceWorld = sourceObject ? sourceObject->getWorldTransform() : matrix();
    layouts.source->setSticker(offset, sourceScale, int32_t(sourceTriangle), sourcePosition,
                              CloneStickerStroke::computeAverageNormal(
                                  sourceTris, int32_t(sourceTriangle), sourceWorld.mulPoint(sourcePosition),
                                  radius * TransferStickerComposite::kSourceReach));
    layouts.destination->setSticker(
        offset, scale, int32_t(hit.triangle), destPosition,
        CloneStickerStroke::computeAverageNormal(destination, int32_t(hit.triangle), destWorld.mulPoint(destPosition),
                                                 radius));
    layouts.source->setSource(true);
    layouts.source->clearFresh();
    layouts.destination->clearFresh();
    layouts.source->addTris(sourceTris, restart);
    layouts.destination->addTris(destination, restart);
    layouts.source->stitchBrushSticker(restart, layouts.destination);
    layouts.destination->stitchBrushSticker(restart, layouts.source);
    // How far the source reaches each way before its rays run into another island: the
    // dab copies nothing beyond (the source's pass reads it in the sticker's square).
    layouts.source->subMesh = source.subMesh;
    mIslands.computeSrcFallOff(jumpTargets(dab, source), *layouts.source, sourceSolver.mPaths, 0.5f * sourceScale);
    pair.fallOff = true;
    for (size_t k = 0; k < pair.sourceFallOff.size(); ++k)
        pair.sourceFallOff[k] = layouts.source->fallOff()[k] / sourceScale;
    place.triangle = sourceTriangle;
    const vec4 world = sourceObject ? sourceWorld.mulPoint(sourcePosition) : sourcePosition;
    place.position = vec4(world.x, world.y, world.z, 1.0f);
    if (const CloneStickerStroke::CloneUVTri* t = layouts.source->getUVTriPtr(int32_t(sourceTriangle))) {
        const vec4 uv =
            t->meshUV[0] * sourceWeights[0] + t->meshUV[1] * sourceWeights[1] + t->meshUV[2] * sourceWeights[2];
        place.uv = vec2(uv.x, uv.y);
    }
    layouts.trail.laid = true;
    layouts.trail.lastSource = place;
    layouts.trail.lastDestination = dab.surfacePosition;
    layouts.trail.lastDestinationTriangle = int32_t(hit.triangle);
    layouts.trail.destinationAxes[0] = cloneUnit(destWorld.mulVector(layouts.destinationUp));
    layouts.trail.destinationAxes[1] = cloneUnit(destWorld.mulVector(normalAt(destination, int32_t(hit.triangle), weights)));
    layouts.trail.sourceAxes[0] = cloneUnit(sourceWorld.mulVector(layouts.sourceUp));
    layouts.trail.sourceAxes[1] =
        cloneUnit(sourceWorld.mulVector(normalAt(sourceTris, int32_t(sourceTriangle), sourceWeights)));
    // A sticker whose hit would turn its layout over lays nothing.
    if (layouts.source->state() != 3 || layouts.destination->state() != 3)
        return true;
    const std::vector<UVTri> brushTris = inStickerSquare(*layouts.destination);
    const std::vector<UVTri> sourceSquare = inStickerSquare(*layouts.source);
    pair.brush = stickerOf(brushTris, dab.subMesh, &pair.brushFold, layouts.destination->cornerUps(brushTris));
    pair.source = stickerOf(sourceSquare, source.subMesh, &pair.sourceFold, layouts.source->cornerUps(sourceSquare));
    return true;
}

}  // namespace qorv
