#pragma once
// The bookkeeping of the clone stamp's mesh islands: one pair of sticker strokes per pair
// of islands (the source's, the destination's) for the length of a stroke, the current
// pair, the 32-direction source fall-off sampled at every fourth direction, and where a
// destination that moved too far gets extra splots along its surface path.
//
// Island identities come from the sticker library's meshIslandHash (or a function the owner
// gives: equal for the same island of the same mesh, kNoIsland for none), the pairs are
// kept in its pair book (MeshIslandPairs). Pairs are order-sensitive: islands
// (a, b) and (b, a) are two pairs. A pair seen again within a stroke continues its
// strokes; finishStroke drops them all, so the next stroke starts fresh ones.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "geometry/MeshEditor.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/MeshIslands.h"
#include "paint/transfer/CloneStickerStroke.h"
#include "paint/surface/SurfacePath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qorv {

class Brush;
class SubMeshSceneObject;

class MeshIslandsMgr {
public:
    static constexpr uint64_t kNoIsland = ~0ull;
    static constexpr int kFallOffDirections = CloneStickerStroke::kFallOffDirections;
    // A destination jump never asks for more inserted splots than this.
    static constexpr size_t kMaxInsertedSplots = 1024;

    // The sticker library's island pairs and their hash.
    using MeshIslandPairID = qorv::MeshIslandPairID;
    using MeshIslandPairIDHash = qorv::MeshIslandPairIDHash;
    // One side's sticker stroke as the pair keeps it: its stitched layout (the clone
    // sticker stroke the dabs of the stroke itself lay) with the pair's bookkeeping.
    struct IslandStroke : CloneStickerStroke {
        bool isSource = false;
        int32_t splotType = 1;  // 0 source, 1 destination
        const SubMeshSceneObject* subMesh = nullptr;
        uint64_t island = kNoIsland;
        // The origins below are set (the pair's first dab came).
        bool based = false;
        // Whether the side was located for the current splot (3) or not (0), and where:
        // its triangle, place (object space of its sub-mesh), frame (normal, tangent,
        // bitangent) and offset in the stroke UV space.
        int32_t located = 0;
        struct Located {
            int32_t triangle = -1;
            vec4 position;
            std::array<vec4, 3> frame{};
            vec4 uvOffset;
        } at;
        // Where the pair's copies run from: on the source side the place its walk starts
        // at (world; its triangle, -1 where the place was cast rather than walked), on
        // the destination side the stroke's place that walk is measured from. A later
        // pair starts where the copy had come to on the pair before.
        vec4 origin{0, 0, 0, 1};
        int64_t originTriangle = -1;
        // The side's newest place, once a dab laid there (`placed`): its triangle, world
        // position and mesh texture coordinates.
        bool placed = false;
        int64_t triangle = -1;
        vec4 position{0, 0, 0, 1};
        vec4 meshUV;
        // The tool's surface map the pair copies through (CloneStampTool's island maps:
        // 0 the stroke's first map, k + 1 island map k).
        int32_t surfaceMap = 0;
        void place(int64_t tri, const vec4& at, const vec4& uv)
        {
            placed = true;
            triangle = tri;
            position = at;
            meshUV = uv;
        }
    };
    struct MeshIslandStickerStrokes {
        IslandStroke source, destination;
    };
    // What the search of one splot found out about where its destination and source lie.
    // Each splot starts from a cleared state; the last three fields count the splots of
    // one batch and live until the next batch starts (startSplotBatch).
    struct SearchMeshIslands {
        bool hasPair = false;            // a current pair existed when the search began
        bool srcContactDirty = false;    // the running source contact is to be rewritten
        bool srcJumped = false;          // the source's path ran onto another sub-mesh
        bool destIslandChanged = false;  // the destination left the current pair's island
        const SubMeshSceneObject* srcSubMesh = nullptr;
        const SubMeshSceneObject* destSubMesh = nullptr;
        MeshEditor::TriangleIntersection srcHit;  // nearest hit of the source's path
        vec4 srcMeshUV;
        vec4 srcHitPos;
        int32_t srcHitTri = -1;  // where the source's path left its own sub-mesh
        vec4 srcHitNormal;       // that triangle's world normal; w = 1 once set
        vec4 destBary;
        vec4 destPos, srcPos;  // object space of the side's sub-mesh
        std::array<vec4, 3> srcFrame{};   // normal, tangent, bitangent
        std::array<vec4, 3> destFrame{};  // normal, tangent, bitangent
        vec4 destUVOffset;                // in the destination sticker's stroke UV space
        int32_t destTri = -1, srcTri = -1;
        bool destUVOffsetFound = false;
        bool srcFound = false;
        bool resetSource = false;
        bool resetSourcePending = false;
        int32_t splotCount = 0;  // splots of the current batch
        int32_t lastSplot = -1;  // the last splot index splot insertion handled
        int32_t insertRuns = 0;  // splot insertions run in this batch
    };
    using IslandHashFunction = std::function<uint64_t(const SubMeshSceneObject* subMesh, int64_t triangle)>;

    // Islands told apart by `islandHash`; by default the sticker library's meshIslandHash
    // over this manager's own surface tracer, with the selected project's connectivity of
    // each mesh (useProjectConnectivity).
    MeshIslandsMgr();
    explicit MeshIslandsMgr(IslandHashFunction islandHash);

    // The current pair's strokes; null while either of its islands is none.
    MeshIslandStickerStrokes* getCurrentMeshIslandStickerStrokes();
    const MeshIslandStickerStrokes* getCurrentMeshIslandStickerStrokes() const;
    // The pair of the islands under (src, srcTri) and (dest, destTri), made when new, made
    // current; its strokes take the sub-meshes given.
    MeshIslandStickerStrokes& getMeshIslandStickerStrokes(const SubMeshSceneObject* src, int64_t srcTri,
                                                          const SubMeshSceneObject* dest, int64_t destTri);
    const MeshIslandPairID& currentPair() const { return mPairs.currentPair(); }
    size_t pairCount() const { return mPairs.size(); }
    // The stroke ended: every pair goes, none is current.
    void finishStroke();

    const SearchMeshIslands& search() const { return mSearch; }
    // A new batch of `splotCount` splots: insertion starts over.
    void startSplotBatch(int32_t splotCount);
    // Clears the search for the next splot, keeping the batch's counts.
    void clearSearch();
    // Where the destination of `splot` lies and whether it left the current pair's
    // destination island (a splot on no sub-mesh or triangle has no destination), and
    // where the source goes on from: without a current pair the tool's running source
    // `running` (found when it lies on a sub-mesh); with one whose destination island
    // was left, the old pair's source where it was last placed (found once it was).
    // Within one pair the source is read from the old source's layout at the
    // destination's offset, put on the layout's edge toward it when it lies beyond, and
    // (given `subMeshes`) may jump onto another sub-mesh its path runs into.
    void searchCurrentMeshIslands(const StrokePoint& splot, const SurfaceContact& running = SurfaceContact(),
                                  const std::vector<SubMeshSceneObject*>* subMeshes = nullptr);
    // Where the destination lies in `stroke`'s UV space (destUVOffset, from destTri and
    // destBary), and whether it could be told (destUVOffsetFound): not without a stroke
    // or where the stroke has no layout of destTri; a fresh stroke, with no layout yet,
    // takes it where it is.
    void checkDestUVOffset(const CloneStickerStroke* stroke);
    // The splots to insert for splot `index` along the destination's surface path, `step`
    // apart (insertionPoints). Each index is handled once, and a batch runs no more
    // insertions than it has splots, so inserted splots never insert again without end.
    std::vector<SurfaceTracePoint> updateSplots(const SurfacePath& path, float step, int32_t index);

    // ---- The source side (MeshIslandsSource.cpp). The search's places (srcPos, destPos)
    // lie in the object space of their sub-meshes, as surface paths lie in the object space
    // of the mesh they were traced on; hit places and the strokes' layouts are world.

    // A world point in the object space of `subMesh`'s mesh object (its renderable's
    // transform), and back; unchanged without one.
    static vec4 objectPlace(const SubMeshSceneObject* subMesh, const vec4& world);
    static vec4 worldPlace(const SubMeshSceneObject* subMesh, const vec4& object);

    // Where a source's path over its own mesh first runs into another of `subMeshes`:
    // from each point a ray along its segment at every sub-mesh but `stroke`'s own (its
    // parent's renderable transform and facing). A hit counts when it is nearer than
    // `hit`, the path walked to the segment plus the hit lies below `bestTotal`, and it
    // is no farther than the segment's end. The taken hit fills `hit` (its triangle over
    // the whole of the hit's mesh), `hitSubMesh`, `hitPos` (world; w the segment start's
    // advanced by the hit's distance), `bestTotal` and `hitTri` (the segment end's
    // triangle, on the stroke's mesh). False without a hit.
    static bool checkSurfacePathHit(const IslandStroke& stroke, const SurfacePath& path,
                                    const std::vector<SubMeshSceneObject*>& subMeshes,
                                    MeshEditor::TriangleIntersection& hit, const SubMeshSceneObject*& hitSubMesh,
                                    vec4& hitPos, int32_t& hitTri, float& bestTotal);
    // The source's way from where `oldSource` last laid a sticker to srcTri/srcPos: when
    // it runs into another of `subMeshes`, the source jumps there (srcSubMesh, srcJumped,
    // srcTri the hit triangle; srcHit, srcHitPos, srcHitTri).
    bool searchForSrcSubMeshIntersection(const IslandStroke& oldSource,
                                         const std::vector<SubMeshSceneObject*>& subMeshes);
    // After a jump onto a fresh pair's source: the destination goes to the point of
    // `oldDest`'s last sticker that matches where the source's path hit (through the
    // old source's layout); destUVOffsetFound says whether it could.
    void updateDestSubMeshAccordingToHitSrcSubMesh(const IslandStroke* oldSource, const IslandStroke* oldDest,
                                                   const MeshIslandStickerStrokes& pair);
    // The destination's frame at destTri/destBary; with no pair before, a changed
    // destination island or a jumped source, its place in `destination`'s layout
    // (checkDestUVOffset), a changed island with no place there pending a restart.
    // `first` is unused (null).
    void reattachToDestSubMesh(const IslandStroke* first, const IslandStroke& destination);
    // The source's place on a pair it came to by a jump or a changed destination island:
    // where `source`'s layout holds the destination's offset; otherwise the pair
    // restarts (resetSource) and, after a jump, the source goes on at the hit point, its
    // crossing triangle's normal (world, w = 1) kept for the fall-off.
    void reattachToSrcSubMesh(const IslandStroke* oldSource, const IslandStroke& source);
    // The running source contact at srcMeshUV on srcSubMesh (LayerPaintSupport::UVCast
    // with the brush given to setBrush); with a texture set per material, the tile of the
    // sub-mesh's material added to its uv. Untouched when the cast finds nothing.
    void updateSrcContact(SurfaceContact& contact) const;
    // The brush the running source's cast orients by (the transfer tool's copy; null: none).
    void setBrush(const Brush* brush) { mBrush = brush; }
    // One direction's fall-off radius (stroke UV units) along `path` (a ray of the source
    // sticker, traced on its mesh): `defaultRadius`, 0 after a jump for a direction
    // pointing back over the crossing (`normalMatrix` takes the path into world), else
    // the distance to where the path runs into another island (`crossed`).
    float computeSrcPathFallOff(const std::vector<SubMeshSceneObject*>& subMeshes, const IslandStroke& source,
                                const SurfacePath& path, int direction, const matrix& normalMatrix,
                                float defaultRadius, bool& crossed) const;
    // The 32 radii of `source`'s fall-off (its fallOff) from `rays`, the source sticker's
    // traced rays (direction k follows ray fallOffRay(k); a missing ray keeps the
    // default). `traced` (may be null) counts the directions traced.
    void computeSrcFallOff(const std::vector<SubMeshSceneObject*>& subMeshes, IslandStroke& source,
                           const std::vector<SurfacePath>& rays, float defaultRadius, int* traced = nullptr);
    // The per-splot search and the pair it lands on: finds both islands, moves onto the
    // pair (re-anchoring after a jump, placing the source on it, restarting it when the
    // source is found nowhere there), rewrites `running` when the source was read from a
    // layout, and hands the old pair's orientation on after a change. Returns the pair;
    // null (the side's old stroke not located) without a destination or a source.
    MeshIslandStickerStrokes* prepareGenerationBrushStickers(const std::vector<SubMeshSceneObject*>& subMeshes,
                                                             const StrokePoint& splot, SurfaceContact& running);
    // A stroke with no points left: the running source still follows `splot` (the
    // destination's one-point splot) through the islands' search.
    void updateSrcBrushPosition(bool strokeHasPoints, const StrokePoint& splot, SurfaceContact& running,
                                const std::vector<SubMeshSceneObject*>& subMeshes);

    // The ray of the source sticker's 60 a fall-off direction (0..31) follows.
    static int fallOffRay(int direction);
    // The source fall-off: `trace` gives a direction's radius. Directions 0, 4, ..., 28 are
    // traced; the three between two traced neighbours (the last group's upper one is
    // direction 0) take `defaultRadius` untraced when both neighbours reach it, else each
    // is traced. `traced` (may be null) counts the traces.
    static std::array<float, kFallOffDirections> computeSrcFallOff(float defaultRadius,
                                                                  const std::function<float(int direction)>& trace,
                                                                  int* traced);
    // Where splots go along a destination's surface path: a point each time the walked
    // length reaches `step` since the last one (or the path's start); none for a step that
    // is no positive number, at most kMaxInsertedSplots.
    static std::vector<SurfaceTracePoint> insertionPoints(const SurfacePath& path, float step);
    // Points `tracer` at the sub-mesh's mesh with the selected project's connectivity of
    // it (built once per mesh state), so a tracer going back and forth between two meshes
    // never works a mesh's islands out again; without a project the tracer makes its own.
    static void useProjectConnectivity(SurfaceTracer& tracer, const SubMeshSceneObject* subMesh);

private:
    IslandHashFunction mIslandHash;
    MeshIslandPairs<MeshIslandStickerStrokes> mPairs;
    // The source's place read from `stroke`'s layout at stroke UV `uv`; false where
    // it holds none.
    bool lookUpSource(const CloneStickerStroke& stroke, const vec4& uv);
    SurfaceTracer& tracerOn(const SubMeshSceneObject* subMesh) const;

    SearchMeshIslands mSearch;
    const Brush* mBrush = nullptr;
    SmartReference<SurfaceTracer> mTracer;
};

}  // namespace qorv
