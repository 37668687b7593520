#pragma once
// Lays a flat square of texture (a sticker) onto a mesh around a point by following the
// surface instead of projecting onto it. Given a sub-mesh, a start triangle, a centre,
// a half-size in object units and a direction for the sticker's u axis, the solver
// leaves in `mSticker` one `UVTri` per covered mesh triangle with its corners' places in
// the sticker's unit square (centre 0.5, 0.5).
//
// It works as a geodesic polar map: a fan of straight surface walks ("rays") from the
// centre lays the triangles each crosses flat in that ray's frame; rings of neighbours
// are then unfolded across shared edges until the square is covered; finally every
// vertex is welded by position and its sticker places averaged. With the fold check,
// grown triangles that land on top of ray-placed ones (a sticker wrapped round a thin
// part) are dropped and the sticker solved again.
//
// Every operation starts from `reset()`; results stay until the next one. Failures leave
// an empty sticker (or, before the reset, the previous one); nothing is logged.
// Main thread only: the weld's hit list and the quad tree's limits are shared.

#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "geometry/PointTree.h"
#include "paint/surface/SurfaceTracer.h"
#include "paint/sticker/UVTri.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace qorv {

class MeshSceneObject;
class SubMeshSceneObject;

class StickerSolver : public SmartReferenceObject {
public:
    // Where a projector ray first meets a set of sub-meshes: the start of a sticker.
    struct StickerData {
        SubMeshSceneObject* submesh = nullptr;  // null when nothing was hit
        vec4 uAxis;                             // projector's first axis in object space, unit, w = 0
        uint32_t triangle = 0xFFFFFFFFu;        // over the whole mesh; all ones when nothing was hit
        vec4 position;                          // object space, w = sum of the weights
        float scale = 1.0f;                     // the sub-mesh's inverse average scale
        MeshEditor::TriangleIntersection hit;
        // The texture-coordinate offsets of the hit sub-mesh's mesh buffer (NaN: unpacked).
        MeshBuffer::TexCoordOffsets getTexCoords0Offsets() const;
    };

    StickerSolver() = default;
    ~StickerSolver() override;

    // Unwraps a sticker of half-size `size` centred at `position` (object space) on mesh
    // triangle `triangle` of `submesh`, its u axis along `uAxis` laid into the triangle.
    // `rayCount` below 2 means one ray, along the sticker's +v. With `cullBackFacing`
    // rays and growth stop at triangles facing away from the start triangle; with
    // `checkFolds` grown triangles that overlap ray-placed ones are dropped.
    void generateSticker(SubMeshSceneObject* submesh, float size, unsigned triangle, const vec4& position,
                         const vec4& uAxis, int rayCount, bool cullBackFacing, bool checkFolds);
    // The sticker under a projector frame (its third axis looks at the surface): the
    // start found by `prepareGenerateSticker`, then 60 rays without culling or fold
    // check. `uAxis` is written in every case; `hitSubmesh`, when given, on a hit.
    void generateSticker(const std::vector<SubMeshSceneObject*>& submeshes, float size, const matrix& frame,
                         vec4& uAxis, SubMeshSceneObject** hitSubmesh = nullptr);
    // Resets the solver and casts the projector's ray at every sub-mesh; the nearest hit.
    StickerData prepareGenerateSticker(const std::vector<SubMeshSceneObject*>& submeshes, float size,
                                       const matrix& frame);
    void reset();

    // Moves the surface point (`triangle`, the frame's translation) along the surface by
    // the part of `offset` tangential to the triangle. On success `triangle`, `frame`
    // (then a world-space surface frame) and the u, v of `texCoord` are overwritten.
    void scatterSticker(const MeshSceneObject* mesh, const vec4& offset, uint64_t& triangle, matrix& frame,
                        vec4& texCoord);

    // The sticker triangles that lie in one of the sub-meshes' ranges (sub-meshes of
    // another mesh than the solver's count for nothing), in `mSticker`'s order.
    std::vector<UVTri> getStickerCulledToSubmeshes(const std::vector<SubMeshSceneObject*>& submeshes) const;
    // max(0.0001, cube root of the product of the axis lengths of the inverse of the
    // parent mesh object's transform); 1 without a parent.
    static float getInverseAverageScale(const SubMeshSceneObject* submesh);

    // Lays `triangle` flat: each vertex's offset from `origin` along `direction` and
    // across it (normal x direction) becomes an offset from `uvOrigin` along
    // `uvDirection` and across it, times `scale`.
    static UVTri makeUVTri(const matrix& world, const MeshEditor::Triangle& triangle, const vec4& origin,
                           const vec4& uvOrigin, const vec4& direction, const vec4& uvDirection, float scale);
    // A straight walk over the solver's current mesh (set by the last sticker or
    // scatter, or by `setWalkMesh`). A start on a corner or an edge of `triangle` first
    // moves to the triangle round that point which the direction points into, so the
    // walk leaves a vertex whichever triangle of its fan was hit.
    SurfacePath walkRay(uint64_t triangle, const vec4& start, const vec4& direction, float length);
    void setWalkMesh(const SmartReference<Mesh>& mesh) { mTracer->setMesh(mesh); }
    SurfacePath walkRayLeg(uint64_t triangle, const vec4& start, const vec4& direction, float length, bool first);
    // One ring of growth from the instances at and after `start`; see the .cpp.
    void fillOutSticker(SubMeshSceneObject* submesh, std::vector<UVTri>& instances, int budget, bool singleRing,
                        int start, const vec4* cullNormal);
    // Welds `mInstances` into `mSticker`, `mWeldedPositions` and `mWeldedUVs`.
    void solve();
    // The fold check: drops grown triangles that overlap ray-placed ones and solves again.
    void checkExtendedTriangles();
    // The welded vertex of a world position (hash first, then the point tree).
    uint32_t getVertexIndexTree(const vec4& position);

    std::vector<UVTri> mSticker;    // ascending triangle index, one per triangle
    std::vector<UVTri> mInstances;  // placed by rays and growth; a triangle may repeat
    std::vector<vec4> mWeldedPositions;
    std::vector<vec4> mWeldedUVs;
    std::unordered_set<uint64_t> mPlacedTris;  // during growth only
    std::map<uint64_t, uint32_t> mPositionHashIndex;
    std::vector<SurfacePath> mPaths;  // every ray of the last sticker
    SmartReference<SurfaceTracer> mTracer = new SurfaceTracer();
    std::unique_ptr<PointTree> mPointTree;  // during a solve only
    std::vector<float> mPointTreePoints;
    float mSize = 0.0f;
    std::unordered_set<uint32_t> mGrownTris;

private:
    matrix mWorld;
    Array<uint32_t> mHits;
    std::vector<uint32_t> mVisitStamp;  // per mesh triangle: the growth call that visited it
    uint32_t mVisitCall = 0;
};

// A world ray at a sub-mesh through its parent mesh's tree (the sub-mesh's index range,
// facing as its parent's renderable gives it); the hit's triangle counts from the start
// of the range, its distance runs along `worldDirection` in world units when that is of
// unit length.
MeshEditor::TriangleIntersection stickerCastSubmesh(const SubMeshSceneObject* submesh, const vec4& worldOrigin,
                                                    const vec4& worldDirection);
// A triangle's corners with what the mesh has of UVs, normals and tangent frames (zero
// where a slot is missing); false without positions or for a triangle out of range.
bool stickerFetchTriangle(const Mesh* mesh, uint32_t triangle, MeshEditor::Triangle& out);

}  // namespace qorv
