#pragma once
// The spline of a "3D" vector layer: every shape lies on the surface of one mesh
// object (the shape's meshID), its points stored in that mesh's own space. The curve
// between two neighbouring points is a geodesic Bezier, a cubic whose control legs and
// de Casteljau steps are shortest paths over the surface; each is cached as a curve
// section keyed by its hash, so moving one point re-traces only the sections it
// touches. Stored as the base blocks and then "GeoSpl", which holds no fields; older
// files carried one "meshID" there for the whole spline, which binds the shapes stored
// without one.
//
// Main thread only (the tracer's path search keeps process-wide scratch storage).

#include "core/AxisBounds.h"
#include "core/Function.h"
#include "paint/surface/SurfacePath.h"
#include "paint/surface/SurfaceTracer.h"
#include "spline/SplineBase.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace qorv {

class MeshUVGrid;

class MeshConnectivityData;
class MeshSceneObject;

class GeodesicSpline : public SplineBase {
public:
    // The traced curve of one segment of one shape.
    class CurveSection : public SmartReferenceObject {
    public:
        uint64_t shapeUID = ~uint64_t(0);
        vec4 startPos, endPos;
        // Tangents: direction of the curve's start (end) along the surface, length the
        // geodesic length of the control leg.
        vec4 startHandle, endHandle;
        uint32_t startTri = ~0u;
        uint32_t endTri = ~0u;
        int32_t startIndex = -1;
        int32_t endIndex = -1;
        // Surface points at the subdivision parameters; dist and aux hold the parameter.
        SurfacePath path;
        // `path` with triangle gaps filled and near points removed.
        SurfacePath culledPath;
        bool dirty = true;
        bool failed = false;
        float tolerance = 0.0048f;
        bool inUse = false;

        // FNV-1 of both positions, both handles, the tolerance and the shape's uid:
        // equal hashes describe the same curve of the same shape.
        uint64_t hash() const;
    };
    using SectionRef = SmartReference<CurveSection>;

    // One closed outline (or, for tubes, one run) a shape draws on the surface.
    struct ShapeLoop {
        SurfacePath path;
        float length = 0.0f;
        // Path points on a hard corner of the shape or on a self-crossing.
        std::set<int32_t> cornerPoints;
        // The inside lies on the right-handed side.
        bool rightHanded = true;
        std::set<uint32_t> borderTris;
        std::set<uint32_t> interiorTris;
        bool closed = false;
    };
    // What the traced curve of a shape makes on the surface, kept per shape uid and built
    // again when getShapeMetaHash of the shape moves.
    struct GeoShapeMeta {
        std::set<uint32_t> interiorTris;
        std::set<uint32_t> borderTris;
        AxisBounds bounds{vec3(0.0f, 0.0f, 0.0f), vec3(0.0f, 0.0f, 0.0f)};
        // UDIM numbers (1001 + u + 10 v) the curve and the interior touch.
        std::set<uint32_t> udimTiles;
        std::vector<ShapeLoop> loops;
        // Outline pieces of a Solid shape that could not be closed.
        std::vector<SurfacePath> openPaths;
        uint64_t hash = 0;
        int32_t handedness = 0;
        uint64_t shapeUID = 0;
    };

    // What the spline needs of the scene's mesh objects, which live above it; the
    // library that knows them installs these at start-up (unset: no mesh is known).
    struct MeshObjectInfo {
        SmartReference<Mesh> mesh;
        matrix world;
    };
    struct MeshServices {
        // The mesh object of that id.
        Function<bool(uint64_t meshID, MeshObjectInfo& out)> findMeshObject;
        // The id of the mesh object a picked sub-mesh belongs to; 0 for none.
        Function<uint64_t(const SubMeshSceneObject* submesh)> parentMeshID;
        // The project's adjacency of the mesh.
        Function<SmartReference<MeshConnectivityData>(LayerProject* project, const SmartReference<Mesh>& mesh)>
            connectivity;
        // The distinct mesh objects the project's paintable sub-meshes belong to, in the
        // order a remap tries them.
        Function<std::vector<uint64_t>(LayerProject* project)> projectMeshObjects;
        // The mesh object a scene object id names: a sub-mesh's parent, a mesh object
        // itself; null for anything else.
        Function<MeshSceneObject*(uint64_t sceneObjectID)> meshObjectOf;
        // The first sub-mesh child of the mesh object; null for none.
        Function<SubMeshSceneObject*(uint64_t meshID)> firstSubMesh;
        // Per sub-mesh of the project, in order: its mesh and its parent object's world
        // transform.
        Function<std::vector<MeshObjectInfo>(LayerProject* project)> projectSubMeshes;
    };
    static MeshServices& meshServices();

    GeodesicSpline() = default;
    ~GeodesicSpline() override = default;

    SplineType getSplineType() const override { return SplineType::Geodesic; }
    bool isPlanar() const override { return false; }
    bool isOnSurface() const override { return true; }

    bool write(Serializer& serializer) override;
    bool read(Serializer& serializer) override;

    // The content hash of a shape with its mesh object's placement.
    uint64_t getLocalHashForShape(int32_t shape) const override;
    // The world matrix of the shape's mesh object (cached per mesh id); identity when
    // there is none.
    virtual matrix getMeshMatrix(int32_t shape) const;
    // The nearest curve position to a world position, in the world: each shape is searched
    // in its own mesh frame, where its points are stored.
    vec4 getNearestPoint(const vec4& point, SplineSubPoint& out, bool onlyThisShape, bool unused, vec4* outUV,
                         bool alsoUnrounded) const override;
    // The nearest point of a shape's traced sections (`traced`: those of its uid) to a
    // mesh-frame position (its sub-point, place and distance); false when a segment is not
    // traced or a corner is rounded.
    bool nearestOnTracedSections(int32_t shape, const std::vector<const CurveSection*>& traced, const vec4& local,
                                 SplineSubPoint& sub, vec4& at, float& distance) const;
    // A world position inside the filled shape: tested in the shape's own mesh frame, where
    // its points are stored, so a moved mesh object carries the test with it.
    bool pointInsideShape(const vec4& point, int32_t triangle, int32_t shape) const override;

    // ---- symmetry: copies are mirrored in world space, then laid back onto the surface ----
    // On the mirror plane within 1e-5 of the mesh object's radius.
    bool pointIsSnappedToSymmetryAxis(SplineIndex index) const override;
    // The base rebuild, then a re-sync of every instance whose transform moved with
    // its mesh object.
    bool populateSymmetryInstances(int32_t shape) override;
    // A copy that finds no surface near its mirrored points is emptied and hidden (a
    // source that cannot follow its instance is left as it was).
    bool syncShapeFromInstance(int32_t shape) override;
    // A circle fit into the corner where one traced section ends and the next begins:
    // where it touches each (fractions along their culled paths, -1 when it does not
    // fit), for the radius and the mesh the fit was made on.
    struct CornerRoundingSolution {
        uint64_t meshToken = 0;
        float radius = -1.0f;
        float tFirst = -1.0f;
        float tSecond = -1.0f;
    };
    // The rounded copy along the surface: every corner with a radius is cut back along
    // its two traced curves to where a circle of that radius touches both, and a geodesic
    // arc joins the two cuts. A corner that cannot be rounded stays sharp, or, with a
    // failure output, empties the copy and names the corner's stored index.
    SplineShape getModifiedShape(const SplineShape& shape, int32_t onlyIndex, int32_t* failedIndex) const override;
    using SplineBase::getModifiedShape;
    // The rounded corner's arc as its traced section runs, 33 points from the first arc
    // point to the second and then the circle's centre: in the world (stored and world
    // space) or fitted in texture space (UV). Empty for a sharp corner, one left sharp,
    // or an arc too wide for the corner's radius.
    std::vector<vec4> getRoundingCircle(SplineIndex index, SplineSpace space) const override;
    // The fit for that corner, made once per radius, mesh and pair of curves and then
    // read from cornerSolutions (a failed fit is remembered too); an unkept empty
    // solution without sections, tracer or traced paths.
    CornerRoundingSolution getCornerRoundingSolution(CurveSection* first, CurveSection* second, SurfaceTracer* tracer,
                                                     float radius, bool debug) const;
    // Corner fits by a key of radius, mesh token and both sections' hashes: a redraw of
    // an unchanged corner fits nothing; moving a point or a handle makes new keys.
    mutable std::map<uint64_t, CornerRoundingSolution> cornerSolutions;
    // The cuts a fit gave: the corner's neighbours' shortened handles and the two arc points
    // (or that the curves could not be split there), by the fit's key and its touching
    // points. Splitting traces both curves again, so a shape whose rounded copy is made
    // again (after an edit of another corner, or when the drag ends) splits only the
    // corners whose curves moved.
    struct CornerCuts {
        uint64_t meshToken = 0;
        bool made = false;
        vec4 prevOutHandle, nextInHandle;
        SplinePoint first, second;
    };
    mutable std::map<uint64_t, CornerCuts> cornerCuts;
    // Half the diagonal of the shape's mesh's local bounds; 0 without a mesh.
    float getMeshRadius(int32_t shape) const;
    // The same for a mesh, kept by its token.
    float getMeshRadius(const Mesh* mesh) const;
    // The mesh of the shape's mesh object, or null.
    SmartReference<Mesh> getMesh(int32_t shape) const;
    // The scene's mesh object of the shape (null for a bad index or an unbound shape), of a
    // scene object id (see MeshServices::meshObjectOf), and every object a shape's meshID
    // names.
    MeshSceneObject* getMeshObject(int32_t shape) const;
    MeshSceneObject* getMeshObjectFromSceneObjectID(uint64_t id) const;
    std::set<MeshSceneObject*> getUsedMeshObects() const;
    // The tracer over the mesh of the mesh object with that id (as getTracer).
    virtual SurfaceTracer* getObjectTracer(uint64_t meshID) const;
    // The unit tangent frame of the triangle (w 0): normal its face normal, tangent
    // across the y axis (the z axis where the normal runs near y), bitangent normal x
    // tangent. With an alignment triangle (on alignMesh) the frame is turned to continue
    // that triangle's, so directions carried from one to the other do not spin. False when
    // a triangle cannot be read. The positions are not read.
    bool getLocalCoordinates(const Mesh* mesh, const vec4& position, uint32_t triangle, vec4& tangent,
                             vec4& bitangent, vec4& normal, const Mesh* alignMesh = nullptr,
                             const vec4& alignPosition = vec4(), uint32_t alignTriangle = ~0u) const;
    // The average texel density of the project's meshes (UV area over surface area, for
    // the scale of their objects); -1 until the first build finds it, then kept.
    mutable float texelDensityScale = -1.0f;
    // The tracer over the shape's mesh, one per mesh token; null without a mesh or
    // while the spline belongs to no project.
    virtual SurfaceTracer* getTracer(int32_t shape) const;
    // The texture coordinate of a mesh-frame position on the triangle, as (u, v, 0, 0);
    // (-1, -1, 0, 0) when the triangle or the mesh's texture coordinates cannot be read.
    vec4 posToUV(const vec4& position, uint32_t triangle, const Mesh* mesh) const;
    // The point and its handles in UV space on the point's own triangle (handles as UV
    // offsets); false, `out` untouched, without a mesh or a readable triangle.
    bool getPointUV(const SplinePoint& point, SplinePoint& out, const Mesh* mesh) const;
    using SplineBase::getPointUV;
    // In UV space: the traced sections' points at their texture coordinates, in order
    // (what a canvas showing the texture draws and picks); a section not traced yet or a
    // point on an unreadable triangle adds nothing. Other spaces as the base.
    std::vector<vec4> getShapeRepresentation(int32_t shape, SplineSpace space, bool asRendered) const override;
    // Each point of the shape (-1: of every shape) on a mesh records the texture
    // coordinate of its position, so a later remap can find it again by UV.
    void updatePointUVs(int32_t shape);
    // The base check, then the points' texture coordinates (a corner edit moves points).
    void checkShapeCorners(int32_t shape, int32_t point) override;
    // Drops the cached world matrices (the meshes or their objects changed).
    void clearMeshCaches() const { meshMatrices.clear(); }

    // A point at a surface hit: into the addressed shape when the hit is on the same
    // connected piece of the same mesh object, else a new shape on the hit's object.
    SplineSubPoint UIAddPoint(const SplinePointParams& params) override;
    // In the shape's mesh frame; empty in stored space, without a mesh under the pointer or
    // over another object than the shape's.
    DSpline::Path UIAuditionPoint(const SplinePointParams& params, float autoHandles, bool close,
                                  SplineSpace space) override;
    // A freehand stroke over a mesh object (world samples, the first on a sub-mesh) as a
    // shape of geodesic Bezier sections fitted to its reduced samples, new or continuing
    // `continueFrom`'s open shape at either end, closed when asked; -1 when nothing fits.
    int32_t UIAddShapeFromScribble(std::vector<SplinePointParams> samples, float tolerance, SplineIndex continueFrom,
                                   bool close) override;
    // A shape keeps to its own mesh object: a pick elsewhere, or on no mesh object, is
    // refused; a new shape (-1) takes any pick on a mesh object.
    bool UICheckSubmeshIsValid(const SubMeshSceneObject* submesh, int32_t shape) const override;
    // Moves a point or sets a handle to a world position, stored in the shape's mesh frame.
    bool UISetPoint(const SplinePointParams& params) override;
    // Several such edits as one step of a drag: the drag's copy restored once, then each
    // applied; an edit UISetPoint would refuse is left out. Whether any was applied.
    bool UISetPoints(const std::vector<SplinePointParams>& edits);
    // One drag step moving the listed points by the drag from `from` (the press) to `to`
    // (world picks on sub-meshes): each keeps its surface path from the press, laid out
    // again from the pointer, so the points ride over the surface as one piece, onto
    // another mesh object only as whole shapes. Starts from the drag's copy; a step where
    // any point cannot be placed is refused and the last step's result stays.
    void UIMovePoints(const std::set<SplineIndex>& points, const SplinePointParams& from,
                      const SplinePointParams& to) override;
    // The base end of a drag, and the drag's surface paths dropped.
    void UIFinalizeMovePoints() override;
    // One point moved over the surface by a drag step.
    struct PointMoveResult {
        SplinePoint previous;
        SplinePoint moved;
        // The path the point was laid out along; it ends at the new place.
        SurfacePath path;
        SurfacePath inHandlePath;
        SurfacePath outHandlePath;
        SplineIndex index;
    };
    // The selection moved from `from` to `to` (world picks), turned by angle (degrees)
    // and stretched by the axes (zero axes: a plain move): one result per point placed,
    // in selection order, stopping at the first that cannot be; callers compare the
    // count with the selection. Empty (refused) without both sub-meshes, for a shape on
    // another object than the press, or a part of a shape taken to another object.
    std::vector<PointMoveResult> tryMove(const std::set<SplineIndex>& selection, const SplinePointParams& from,
                                         const SplinePointParams& to, float angle, const vec4& xAxis,
                                         const vec4& yAxis);
    // The point (its shape in roundingTag) laid out again from `to` by its surface path
    // from `from` (mesh-space values), kept per point and press for the drag; empty when it
    // cannot be placed.
    SurfacePath transformSplinePoint(const SplinePoint& point, const SplinePointParams& from,
                                     const SplinePointParams& to, float angle, const vec4& xAxis, const vec4& yAxis);
    // Rotates and scales the shape and its descendants about a mesh-space surface point.
    bool transformShape(int32_t shape, const vec4& pivot, uint32_t pivotTriangle, float angle, const vec4& xAxis,
                        const vec4& yAxis);
    // The surface paths of a drag from its press to each moved point, by point and press.
    std::map<uint64_t, SurfaceGuide> moveGuides;
    // Rotates (degrees) and scales a shape with its children about a point of its bounds
    // (anchor -1..1 per axis) over its mesh: each point keeps its surface path from that
    // point, laid out again turned and stretched, so the shape stays on the surface.
    // The axes are in world space, their lengths the scales, a negative w mirrors one.
    // Always from the drag's start; a step where a point cannot be placed is refused.
    void UITransformShape(int32_t shape, float angle, const vec4& xAxis, const vec4& yAxis,
                          const vec2& anchor) override;
    // The surface point at anchor of the shape's bounds along xAxis and yAxis (mesh
    // space): false, out untouched, without a mesh or tracer for the shape.
    bool getRelativeBoundingBoxPoint(SplinePoint& out, int32_t shape, const vec4& xAxis, const vec4& yAxis,
                                     const vec2& anchor) const;
    // A shape laid onto one connected piece of its mesh object: stored in the object's frame,
    // its handles in the tangent planes of their points; -1 (nothing added) without a
    // tracer for the object or with points on two pieces.
    int32_t UIProjectPackedShape(const PackedShape& preset, const SplineShape& shape) override;

    // The strokes for drawing: every visible shape on a mesh with a tracer becomes one run
    // of its traced sections in world space (split where a section could not be traced).
    void preprocess(DiscretizedSpline::BuildParams params) const override;

    // Rebuilds the section list from the shapes, reusing sections whose hash is unchanged.
    void updateSections() const;
    // Traces every dirty section whose shape has a tracer.
    void subdivideSections() const;
    // The live section of the pair, else a new dirty one appended to the list.
    CurveSection* findMatchingSection(const SplinePoint& a, const SplinePoint& b, int32_t startIndex,
                                      int32_t endIndex, uint64_t shapeUID) const;
    std::vector<CurveSection*> getSectionsForShape(int32_t shape, bool modified, bool asRendered) const;
    // Fills the section's paths; true when every step succeeded. With a memo, the splits
    // of a curve traced before into it (at any tolerance) are read, not made again.
    struct SplitMemo;
    static std::shared_ptr<SplitMemo> makeSplitMemo();
    static bool subdivideSection(CurveSection& section, float tolerance, SurfaceTracer* tracer,
                                 SplitMemo* memo = nullptr);
    // The splits the rounding of one corner has made: its two curves are traced for the
    // fit and again, finer, to be split, and a finer trace splits every piece a coarser
    // one split (the split of a piece does not depend on the tolerance).
    mutable SplitMemo* cornerSplits = nullptr;
    // A previewed segment runs where the shape's will: traced over the surface from a to b
    // (in the mesh's frame), as a section; the straight curve where it cannot be traced.
    DSpline::Path generatePath(const SplinePoint& a, const SplinePoint& b, SplineSpace space,
                               int32_t shape) const override;
    // Drags the curve point at params.t of the segment from params.point to the cursor
    // (params.value in the world, on params.triangle) over the surface: new handles make
    // the traced curve pass through it. A drag step: the shape is restored from the drag's
    // backup first, and on any failure.
    bool UIMoldSpline(const SplinePointParams& params) override;
    // Splits the shape's segment at the sub point's parameter along its traced curve:
    // the new point lies on the surface curve and the three points' handles keep the
    // curve's shape. The new point's index, or -1 (nothing changed).
    int32_t subdivide(const SplineSubPoint& index) override;
    // The three points that replace the segment p-q split at t (0.001 .. 0.999) along
    // its traced curve; false (outputs untouched) when the segment cannot be split.
    bool subdivide(const SplinePoint& p, const SplinePoint& q, float t, SplinePoint& outP, SplinePoint& outNew,
                   SplinePoint& outQ, uint32_t shape) const;
    // Consecutive traced sections through the points first to last of the path, each
    // within `error` of its points (measured against the traced curve). The tangents
    // point from the first point into the run and from the last point back into it.
    // Empty for an empty path, a run that cannot be split further, or when a candidate
    // cannot be traced.
    static std::vector<SectionRef> fitGeodesicBezier(const SurfacePath& path, int32_t first, int32_t last,
                                                     vec4 startTangent, vec4 endTangent, float error,
                                                     SurfaceTracer* tracer);

    // ---- binding shapes to mesh objects again after the project's meshes changed ----
    // Every shape is tied to a mesh object again when remap is set (see
    // mapShapeToAnyMesh); then, the first time or when anything changed (or force), the
    // points' texture coordinates, corners, symmetry copies and traced sections are
    // brought up to date, and the tracers of meshes no shape lies on are dropped. True
    // when a shape was bound anew or moved.
    bool meshesFinalized(LayerProject* unused, bool remap, bool force);
    // Keeps the shape on its object while that object belongs to the project and the
    // points still lie on their triangles; else binds it to the first object of the
    // project that can carry it (with valid reference bounds: the one whose bounds'
    // area is nearest theirs) and moves its points there: by triangle, else by texture
    // coordinate (unless positional), else onto the nearest triangle within a quarter of
    // the mesh's radius. A point that finds no place stops the remap: the shape returns
    // to its old object when that can still carry it, else it is unbound. `changed` says
    // whether the binding or points were touched; true when the shape ends bound.
    bool mapShapeToAnyMesh(int32_t shape, bool& changed, bool forcePositional, int32_t verbosity,
                           const AxisBounds& referenceBounds);
    // Whether every point of the shape can be placed on the object's mesh (within 5 % of
    // its radius); `triangleMatch` when they still lie on their stored triangles.
    bool canMapShapeToMeshObject(int32_t shape, uint64_t id, bool& triangleMatch) const;
    // ---- per-shape metadata ----
    // FNV-1 from the shape's content hash over its mesh's token (when it has a mesh), the
    // render mode, the draw options' hash and the symmetry settings' hash; 0 for a bad index.
    uint64_t getShapeMetaHash(int32_t shape) const;
    // Builds every record whose hash is stale: the loops from the traced sections (Solid:
    // the closed outline, cut at its self-crossings; Tube and Brush: runs split at failed
    // sections), their border triangles, the bounds and UDIM tiles; drops the records of
    // shapes that are gone.
    void updateMetadata() const;
    // The triangles the shape's loops cross (refreshing the records first unless noRefresh).
    std::set<uint32_t> getBorderTriList(int32_t shape, bool noRefresh) const;
    // The triangles wholly inside a looped Solid shape (refreshing the records first unless
    // noRefresh); a shared empty set for any other shape.
    const std::set<uint32_t>& getInteriorTriList(int32_t shape, bool noRefresh) const;
    // Floods the inside of one loop from seeds beside its border triangles, into the
    // loop's and the record's interior sets.
    void buildInteriorTriListForLoop(int32_t shape, int32_t loop) const;
    mutable std::map<uint64_t, GeoShapeMeta> shapeMeta;
    // Whether a shape paints into the UDIM tile (u, v), by its texture coordinates: a
    // filled shape by its record's UDIM tiles, a tube by the tiles its width reaches
    // (tileCullData); Solid and Brush outlines everywhere. (The stored positions are mesh
    // coordinates, not texture coordinates.)
    bool shapeIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const override;
    // The UDIM tiles (u, v) a tube shape's traced curve reaches within half the spline's
    // width to either side, into tileCullData.
    void updateTileCullData(int32_t shape) const;
    // Per shape uid, the (u, v) tiles updateTileCullData found.
    mutable std::map<uint64_t, std::set<std::pair<int32_t, int32_t>>> tileCullData;

    // Set by the first meshesFinalized.
    bool meshesReady = false;
    // Takes over another surface spline's traced sections (shared) and its metadata: a spline read back
    // for an undo or redo step then re-traces only the curves that differ. Nothing for
    // itself or another kind of spline.
    void pullStasisData(const SplineBase* other);

    mutable std::vector<SectionRef> sections;
    mutable std::vector<SectionRef> backupSections;
    mutable std::map<uint64_t, SmartReference<SurfaceTracer>> tracers;
    mutable std::map<uint64_t, matrix> meshMatrices;
    // Mesh radii by mesh token.
    mutable std::map<uint64_t, float> meshRadii;
    // The texture-space lookups of the meshes points were found again on by texture
    // coordinate, by mesh token; kept only while the shapes are re-bound.
    std::map<uint64_t, std::shared_ptr<const MeshUVGrid>> uvGrids;
private:
    // An edit of UISetPoint in the shape's mesh frame (false when it is refused), and
    // what follows it: a moved point takes the picked triangle and its normal.
    bool localPointEdit(const SplinePointParams& params, SplinePointParams& local) const;
    void pointEditPlaced(const SplinePointParams& params);

    // updateMetadata's loop builds; false when they made nothing to keep.
    bool buildSectionLoops(int32_t shape, const std::vector<CurveSection*>& shapeSections, const SplineShape& rendered,
                           bool rightHanded, GeoShapeMeta& meta) const;
    bool buildOutlineLoops(int32_t shape, const std::vector<CurveSection*>& shapeSections, const SplineShape& rendered,
                           bool rightHanded, GeoShapeMeta& meta) const;
    // The point moves of mapShapeToAnyMesh (step by step as the class comment says);
    // false when a point finds no place.
    bool movePointsOntoMesh(int32_t shape, bool positional, int32_t verbosity, bool& changed);
};

// The largest distance of the points first to last of the path from the traced curve
// between them with those handles, each point taken at its parameter u[i - first]; the
// traced candidate goes to `out` and the worst point's index to `splitIndex`. -1 (out
// and splitIndex untouched) for a path of fewer than two points or a failed trace.
float findMaxBezierError(const SurfacePath& path, int32_t first, int32_t last, const float* u,
                         const vec4& startHandle, const vec4& endHandle, SurfaceTracer* tracer,
                         GeodesicSpline::CurveSection& out, int32_t& splitIndex);

}  // namespace qorv
