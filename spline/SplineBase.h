#pragma once
// The spline of one vector layer: its shapes, their parent/child hierarchy by unique
// id, the id registry, the layer-wide settings it keeps, and its stored form (blocks
// "SplBase" and one "SplShape" per ordinary shape). The plain class is a usable spline
// whose points are UV positions; projected and surface splines derive from it.
//
// Shapes are referred to across edits and files by uid (issued in steps of 100 from a
// process-wide counter); indices are found again from ids whenever the shape list may
// have changed. Operations check the indices they are given and refuse silently
// (false, -1, an empty result or no change), except getShape and getPoint, whose
// callers pass valid indices. Every walk over the hierarchy keeps a visited set, so a
// damaged hierarchy can never make one loop.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineRecords.h"
#include "spline/SplineSymmetry.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qorv {

class ContextMenu;
class Serializer;

class SplineBase : public SmartReferenceObject {
public:
    // Process-wide settings that enter the content hash; nothing here changes them.
    static inline const float subdivisionTolerance = 0.0048f;
    static inline const float curveDistMult = 0.01f;
    static inline const float shaderTestValue = 1.0f;
    static inline const bool quantizedAA = true;
    static inline const bool lookupUsesAlpha = true;
    // Diagnostics: why an edit was refused goes to the log while this is on (it is off).
    static inline bool verbose = false;
    // The last unique id issued or registered, shared by all splines; only grows.
    static inline uint64_t baseCount = 10000;
    // Point counts a stored shape may claim.
    static constexpr int32_t kMaxStoredPoints = 0xFFFFF;

    SplineBase() = default;
    ~SplineBase() override = default;

    virtual SplineType getSplineType() const { return SplineType::Plain; }
    // Edited on a plane (UV or projection plane), or on the meshes' surface.
    virtual bool isPlanar() const { return true; }
    virtual bool isOnSurface() const { return false; }
    // Brings what the editing tools read up to date when a tool is picked (nothing here).
    virtual void updateToolData() {}
    // The upper limit of stroke widths, in spline units.
    virtual float UIGetMaxSplineWidth() const { return 1.0f; }
    // Called after every structural change (shape set or flags).
    virtual void shapesChanged() {}
    // ---- symmetry (instances are real shapes after every ordinary shape) ----
    // Stores new settings and brings every shape's instances up to date; equal
    // settings change nothing.
    virtual void setSymmetrySettings(const SplineSymmetry& settings);
    // Copies an edited shape to its counterparts: a source to its instances, an
    // instance back to its source (mirrored back) and from there to the others.
    virtual bool syncShapeFromInstance(int32_t shape);
    // Removes the symmetry instances of the shape (-1: of every shape).
    virtual void deleteSymmetryInstances(int32_t shape);
    // Rebuilds the instances of the shape (-1: of every shape) when their number is
    // wrong; true when it rebuilt.
    virtual bool populateSymmetryInstances(int32_t shape);
    // The point lies on the mirror plane (open shapes: only their ends count).
    virtual bool pointIsSnappedToSymmetryAxis(SplineIndex index) const;
    // Whether the shape closes through the mirror plane: its two open ends on it, or
    // exactly one of its closed edges (from point a to point b) on it.
    bool shapeIsSymLooped(int32_t shape, int32_t& a, int32_t& b) const;
    bool shapeIsSymLooped(int32_t shape) const
    {
        int32_t a = 0, b = 0;
        return shapeIsSymLooped(shape, a, b);
    }
    // The index of the same point in the merged outline of a shape joined with its
    // mirror; (-1, -1) when it is not found there.
    SplineIndex toVirtualIndex(SplineIndex index) const;

    SplineShape& getShape(int32_t shape) { return shapes[size_t(shape)]; }
    const SplineShape& getShape(int32_t shape) const { return shapes[size_t(shape)]; }
    SplinePoint& getPoint(SplineIndex index) { return shapes[size_t(index.shape)].points[size_t(index.point)]; }
    int32_t getShapeCount() const { return int32_t(shapes.size()); }
    bool shapeExists(int32_t shape) const { return shape >= 0 && shape < getShapeCount(); }
    // A symmetry instance (never stored, never anyone's parent or child).
    bool shapeIsInstance(int32_t shape) const { return shapeExists(shape) && shapes[size_t(shape)].sourceUID != ~uint64_t(0); }

    // Inserts a default shape after the last ordinary shape with a fresh uid appended
    // to the top-level list.
    SplineShape& addShape();

    // ---- unique ids ----
    // 0: issues a fresh id; otherwise raises the counter to cover it (next multiple of 100).
    static void generateOrRegisterUID(uint64_t& id);
    // All bits set for an invalid index.
    uint64_t getShapeUID(int32_t shape) const;
    // The index of the shape with this uid, or -1; cached and verified.
    int32_t findShapeFromUID(uint64_t uid) const;
    // Replaces the shape's id in its parent's list (or the top-level list) and in the shape.
    void overrideShapeUID(int32_t shape, uint64_t newId);

    // ---- shape access ----
    int32_t getPointsInShape(int32_t shape) const;
    bool indexExists(const SplineSubPoint& index) const;
    void renameShape(int32_t shape, const std::string& name);
    // The source shape of a symmetry instance (may be -1), or the shape itself.
    int32_t getShapeOriginal(int32_t shape) const;
    // The source shape followed by its instances; empty when there is no source.
    std::vector<int32_t> findInstancesOfShape(int32_t shape) const;

    // ---- hierarchy ----
    int32_t getShapeParent(int32_t shape) const;
    // Child uids of the shape (-1: the top level). Instances are listed with their
    // source only once symmetry settings are enabled; the plain spline has none.
    std::vector<uint64_t> getShapeChildren(int32_t shape, bool withInstances) const;
    std::vector<int32_t> getShapeChildrenByIndex(int32_t shape, bool withInstances) const;
    int32_t getShapeChildOrder(int32_t shape) const;
    bool shapeIsAncestor(int32_t ancestor, int32_t shape) const;
    // Moves the child under the parent (-1: top level) at the position; false when refused.
    bool addShapeChild(int32_t parent, int32_t child, int32_t position);
    // Moves shape `from` to index `to`; ids and hierarchy are untouched.
    void renumberShape(int32_t from, int32_t to);
    // Parents before children; an invisible shape hides its subtree.
    std::vector<int32_t> getShapeIndicesInDrawTraversalOrder() const;
    uint64_t getHierarchyHash() const;
    // One shader expression combining the per-shape coverage values val[i] by the
    // hierarchy and the boolean modes; "0.0;" without shapes.
    std::string getHierarchyAsShaderCode() const;
    // Every symmetry setting a spline can hold is usable as it stands: nothing to refuse.
    bool validateSymmetry() const { return true; }

    // ---- tile strips ----
    SplineTileID findTextureTile(int32_t shape, int32_t slot, int32_t slotCount) const;
    void setTextureTile(int32_t shape, int32_t slot, int32_t slotCount, SplineTileID id);
    void swapTextureTiles(int32_t shape, int32_t slotA, int32_t slotB, int32_t slotCount, bool move);

    // ---- flags ----
    bool shapeIsClosed(int32_t shape) const;
    // Looped, or any shape while rendering Solid.
    bool shapeIsLooped(int32_t shape) const;
    void setShapeLooped(int32_t shape, bool looped);
    bool shapeIsVisible(int32_t shape, bool withAncestors) const;
    void setShapeVisible(int32_t shape, bool visible);
    bool shapeIsUFlipped(int32_t shape) const;
    void setShapeUFlipped(int32_t shape, bool flipped);
    // Drawn filled: Solid mode, looped, and enclosing something.
    bool shapeIsFilled(int32_t shape) const;
    void setShapeFilled(int32_t shape, bool filled);
    SplineBooleanMode getShapeMode(int32_t shape) const;
    void setShapeMode(int32_t shape, SplineBooleanMode mode);
    bool shapeCanRender(int32_t shape) const;
    bool pointCanBeRounded(SplineIndex index) const;
    // The point's handle flags (false for a point that does not exist; setting one there
    // does nothing). Edits of a handle read them.
    bool getPointMirroredHandles(SplineIndex index) const;
    void setPointMirroredHandles(SplineIndex index, bool mirrored);
    bool getPointLinkedLengths(SplineIndex index) const;
    void setPointLinkedLengths(SplineIndex index, bool linked);
    void reverseShape(int32_t shape);
    void rotatePointsInShape(int32_t shape);
    // Whether the shape lies on the mirror plane so that its mirror joins it into one
    // outline (never in Brush mode or with symmetry off).
    virtual bool shapeIsSnappedToSymmetryAxis(int32_t shape) const;
    // A shape with points that is not a symmetry instance.
    virtual bool shapeCanHaveSymmetry(int32_t shape) const
    {
        return shapeExists(shape) && !shapes[size_t(shape)].points.empty() && !shapeIsInstance(shape);
    }
    // Whether the layer's symmetry settings are on.
    virtual bool symmetryEnabled() const { return symmetrySettings.enabled; }
    // Ends the symmetry of the shape's source for good: its copies become ordinary
    // shapes under the same parent, or a shape joined with its mirror takes the joined
    // outline as its own points.
    virtual void bakeShapeSymmetry(int32_t shape);
    // The shape's own symmetry switch (false for an invalid index or an instance).
    bool getShapeSymmetryEnabled(int32_t shape) const
    {
        return shapeCanHaveSymmetry(shape) && shapes[size_t(shape)].symmetry;
    }
    // Switching it makes or removes the shape's instances.
    void setShapeSymmetryEnabled(int32_t shape, bool enabled);
    bool shapeIsCollapsedInUI(int32_t shape) const;
    void setShapeCollapsedInUI(int32_t shape, bool collapsed);
    void setRenderMode(SplineRenderMode mode) { renderMode = mode; }

    // ---- right-click menu ----
    // Appends the spline's own items for the clicked shape (point -1: the whole shape)
    // after the selection's items: show or hide, symmetry on or off, bake symmetry,
    // reverse, loop (not for fills), mirror texture (tubes only). They act on the
    // selected shapes when the clicked one is among them, else on the clicked one alone;
    // reselect runs before each action so that it sees the selection the menu was
    // opened for.
    virtual void populateContextMenuForShape(ContextMenu* menu, SplineIndex clicked,
                                             const std::unordered_set<int32_t>& selected,
                                             const Function<void()>& reselect);

    // ---- point editing ----
    // Drags: begin copies the shapes once, every step restores that copy and applies
    // the whole drag, finalize drops it; cancelling is restore then finalize. Restoring
    // outside a drag does nothing.
    virtual void UIBeginMovePoints();
    virtual void restoreBackupPoints();
    virtual void UIFinalizeMovePoints();
    // A copy of the shape; a default shape for an invalid index.
    virtual SplineShape UIGetShape(int32_t shape, SplineSpace space) const;
    // Sets a point or a handle to an absolute position within the current drag.
    virtual bool UISetPoint(const SplinePointParams& params);
    // Adds a point after params.point (a new shape when params.shape names none).
    virtual SplineSubPoint UIAddPoint(const SplinePointParams& params);
    // The curve adding the point after params.point would draw (or closing the shape, with
    // close), for a live preview: only the segments the change bends, the spline left as it
    // was. New handles are placed smooth with factor autoHandles (0: none). Empty when
    // params name no existing point.
    virtual DSpline::Path UIAuditionPoint(const SplinePointParams& params, float autoHandles, bool close,
                                          SplineSpace space);
    // Projects p.value onto the nearest of eight directions through the anchor.
    virtual bool UIConstrainPoint(const SplinePointParams& anchor, SplinePointParams& p) const;
    // Moves the listed points by to - from in x and y; no restore, no notification.
    virtual void UIMovePoints(const std::set<SplineIndex>& points, const SplinePointParams& from,
                              const SplinePointParams& to);
    // Bends the segment after the point so that its curve passes through params.value.
    virtual bool UIMoldSpline(const SplinePointParams& params);
    // Smooth handles along the neighbours' direction, scaled by factor.
    void autoPlaceHandles(const SplineSubPoint& index, float factor);
    // Zeroes both handles and the radius, one handle, or the radius.
    void retractHandles(const SplineSubPoint& index);
    // Splits the segment after the point at t (0.001..0.999); the new index or -1.
    virtual int32_t subdivide(const SplineSubPoint& index);
    // Deletes a point (a handle element zeroes that handle instead); an emptied shape
    // is deleted. Returns the index to select next or -1.
    int32_t deletePoint(const SplineSubPoint& index);
    // Deletes the shape with its whole subtree and removes its id everywhere.
    void deleteShape(int32_t shape, bool notify);
    void deleteShapes(const std::vector<int32_t>& shapes, bool notify);
    // Shrinks corner radii that no longer fit until the whole shape rounds; the base
    // form ignores the point.
    virtual void checkShapeCorners(int32_t shape, int32_t point);
    // Sets a corner radius; a radius the shape cannot take is refused as a whole.
    virtual void UISetPointRadius(SplineIndex index, float radius);

    // ---- corner rounding ----
    // Scale of shape units to the stroke width (1 for the plain spline).
    virtual float getShapeScale(int32_t /*shape*/) const { return 1.0f; }
    // The cached rounded copy of a stored shape, radii too small to draw or on open
    // ends left out; empty for a bad index.
    SplineShape getModifiedShape(int32_t shape) const;
    // The rounded copy of a given shape (onlyIndex -1: every corner). A corner that
    // cannot be rounded stays sharp, or, with failedIndex given, the result is empty
    // and failedIndex names the stored index of that corner.
    virtual SplineShape getModifiedShape(const SplineShape& shape, int32_t onlyIndex, int32_t* failedIndex) const;
    // The largest radius that still rounds (point -1: all corners of the shape together).
    virtual float getMaxCornerRadius(SplineIndex index) const;
    // One largest radius per point of the shape, solved corner by corner (0 where a
    // corner cannot be rounded).
    virtual std::vector<float> getIndividualMaxCornerRadii(int32_t shape) const;
    // 33 points along a corner's rounding arc, then the circle's centre; empty when
    // there is no arc to show.
    virtual std::vector<vec4> getRoundingCircle(SplineIndex index, SplineSpace space) const;
    // Unit direction from a corner into its rounding; zero when there is none.
    virtual vec4 UIGetRoundWidgetDirection(SplineIndex index, SplineSpace space) const;
    // The handle offset, in the spline's own space, that puts a handle of the point at
    // a UV position.
    virtual bool getHandleOffsetFromUV(SplineIndex index, const vec4& uv, vec4& offset) const;
    // Replaces the rounded corner at a point of the rounded copy by real points; the
    // stored index after the baked corner, or -1.
    virtual int32_t bakeRoundedCorner(SplineIndex index);
    // Maps a position on the rounded copy (kind 2 and above) to the stored shape.
    virtual bool convertSubPoint(const SplineSubPoint& in, SplineSubPoint& out) const;

    // ---- outlines ----
    // One section of a self-crossing outline; the inside lies to the left of its
    // direction of travel when rightHanded.
    struct Split {
        SplineShape section;
        bool rightHanded = false;
    };
    // The sections of an outline that crosses itself, cut at every crossing (the piece
    // across the start joined to the first); empty when it does not cross itself.
    std::vector<Split> splitShapeIntoSections(const SplineShape& shape) const;
    // Segments of a shape: points - 1, plus the closing one when looped or Solid.
    int32_t getLinesInShape(const SplineShape& shape) const;
    // The outline that is drawn for a shape: the cached rounded copy, or the stored
    // shape; empty for a bad index.
    virtual SplineShape getShapeAsRendered(int32_t shape, bool withRounding) const;
    virtual SplineShape getVirtualShape(int32_t shape, bool withRounding) const
    {
        return getShapeAsRendered(shape, withRounding);
    }
    // The shape sampled as a polyline, 128 samples a segment plus the end.
    virtual std::vector<vec4> getShapeRepresentation(int32_t shape, SplineSpace space, bool asRendered) const;
    // The drawn outline's Bezier segments on the device, 32 bytes each (x, y of the start,
    // of both control points and of the end; 8-byte elements): of one filled shape with at
    // least two segments, or of every shape for -1. Null for a bad index, an unfilled
    // shape, no segments or without a device. The buffer only grows.
    rux::Buffer* getBufferForShapePoints(int32_t shape) const;

    // ---- discretizing ----
    // Samples of the Bezier from a to b (flattened to z 0) into out, skipping the first
    // sample when asked and samples that repeat the one before; the number written (at
    // most count). Ends without a handle are marked as corners to mitre.
    int32_t buildPath(SplinePoint a, SplinePoint b, bool skipFirst, DSpline::Point* out, int32_t count) const;
    // 65 samples of the Bezier from a to b, for overlays.
    virtual DSpline::Path generatePath(const SplinePoint& a, const SplinePoint& b, SplineSpace space,
                                       int32_t n) const;
    // The key of a discretized build: the spline's content and every setting that
    // changes what is built.
    uint64_t getPreprocessKey(const DiscretizedSpline::BuildParams& params) const;
    // Rebuilds the discretized paths and their segment records when the key changed;
    // a spline without points clears them.
    virtual void preprocess(DiscretizedSpline::BuildParams params) const;
    // Sets the spline's own parameters, for `tile`, on the program drawing its tube or
    // fill (after the records' own); a spline that needs none (this one) sets nothing.
    virtual void applyShaderUniforms(const UDIMTile& /*tile*/) const {}

    // A looped shape turning counter-clockwise about its points' normals; the total
    // turning angle goes to turning when given.
    virtual bool shapeIsRightHanded(int32_t shape, float* turning) const;
    // Whether s lies on p or on a segment next to it.
    bool pointNeighborsPoint(SplineIndex p, const SplineSubPoint& s) const;

    // ---- shape transforms ----
    // Rotates the shape and its children by angle degrees and scales them along two
    // axes (their w: the scales) about a pivot of the bounds (-1..1 per axis), always
    // from the shapes as they were when the drag began.
    virtual void UITransformShape(int32_t shape, float angle, const vec4& axisU, const vec4& axisV, const vec2& pivot);
    // Bounds along the two axes (x along axisA, y along axisB), with children and
    // instances merged when asked; zero vectors for a bad index.
    std::pair<vec4, vec4> getShapeBounds(int32_t shape, SplineSpace space, bool withChildren, const vec4& axisA,
                                         const vec4& axisB) const;

    // ---- shape presets ----
    // Fits a preset to the drag vector (w, h) from the drag start; flags bit 0 from the
    // centre, bit 1 keep proportions (Fit only).
    static void stretchShape(PackedShape& preset, float w, float h, PackedShape::UnpackMethod method, int32_t flags);
    // Stamps a preset between two drag positions as a new shape, recreated on every
    // call of a drag; the new shape's index, or -1 for an empty preset.
    virtual int32_t UIUnpackShape(PackedShape preset, const SplinePointParams& start, const SplinePointParams& end,
                                  PackedShape::UnpackMethod method, int32_t flags, const vec4& up, const vec4& right);
    // Takes over a shape a tool has already laid onto a mesh (world positions, handles and
    // normals, each point's triangle, the mesh object's id); the new shape's index, or -1.
    // Only surface splines lay shapes onto meshes.
    virtual int32_t UIProjectPackedShape(const PackedShape& /*preset*/, const SplineShape& /*shape*/) { return -1; }

    // Fits Bezier segments through a free-hand stroke: a new shape, or the open shape
    // continueFrom names extended at that end (point 0: its start); close loops it.
    // The shape's index, or -1 for fewer than 4 samples or no fit.
    virtual int32_t UIAddShapeFromScribble(std::vector<SplinePointParams> samples, float tolerance,
                                           SplineIndex continueFrom, bool close);
    // Whether a pick on that sub-mesh may add to the shape (-1: to a new shape); a spline
    // that is not tied to meshes takes every pick.
    virtual bool UICheckSubmeshIsValid(const SubMeshSceneObject* /*submesh*/, int32_t /*shape*/) const
    {
        return true;
    }

    // ---- queries ----
    // The nearest position on any shape's curves (the rounded copies, and with
    // alsoUnrounded the stored shapes when at least 0.5 % nearer); out names it, with
    // out.shape read first as the only shape to try when onlyThisShape is set.
    virtual vec4 getNearestPoint(const vec4& point, SplineSubPoint& out, bool onlyThisShape, bool unused,
                                 vec4* outUV, bool alsoUnrounded) const;
    // The lowest shape index whose filled interior holds the point, or -1.
    virtual int32_t getShapeContainingPoint(const vec4& point, uint32_t unused) const;
    // An odd number of crossings of a ray toward +x with the filled shape's segments.
    virtual bool pointInsideShape(const vec4& point, int32_t unused, int32_t shape) const;
    // Mean position of the shape's points, or of its children's centroids for a group.
    virtual bool getShapeCentroid(SplineSpace space, int32_t shape, vec4& centroid, uint32_t& triangle) const;
    // Bounds of the stored shape's curves as (minimum, maximum); +-1e9 for a bad index.
    virtual std::pair<vec3, vec3> getFilledShapeWSBounds(int32_t shape) const;
    // Whether the shape's bounds, truncated toward zero, reach the UDIM tile (u, v).
    virtual bool shapeIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const;
    bool shapeOrChildIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const;
    // The UV form of a point: the plain spline's points are UV positions already.
    virtual bool getPointUV(const SplinePoint& point, SplinePoint& out) const
    {
        out = point;
        return true;
    }
    bool getPointUV(SplineIndex index, SplinePoint& out) const;

    // ---- hashes (run-time keys, never stored) ----
    // The shape's content hash; the FNV basis for an invalid index.
    virtual uint64_t getLocalHashForShape(int32_t shape) const;
    // Shapes, layer settings and hierarchy.
    virtual uint64_t getHash() const;

    // ---- stored form ----
    virtual bool write(Serializer& serializer);
    // Reads what write stored. Damage costs only what it touches: shapes read so far
    // are kept, counts are bounded by the bytes present, a hierarchy read from a scene
    // is repaired (unresolved ids dropped, one parent per shape, cycles broken) and
    // each repair is logged once.
    virtual bool read(Serializer& serializer);

    std::vector<SplineShape> shapes;
    std::vector<uint64_t> rootKids;
    std::vector<SplineShape> backupShapes;
    std::vector<uint64_t> backupRootKids;
    float width = 0.05f;
    // The texture project whose layer holds the spline (not owned; the layer sets it).
    LayerProject* project = nullptr;
    mutable uint64_t preprocessedHash = 0;
    mutable DiscretizedSpline discretized;
    mutable rux::Buffer pointBuffer;
    SplineRenderMode renderMode = SplineRenderMode::Tube;
    // The layer's symmetry; set through setSymmetrySettings.
    SplineSymmetry symmetrySettings;
    // Rounded copies by the content hash of the gated shape; trimmed when a drag ends.
    mutable std::map<uint64_t, SplineShape> modifiedShapeCache;

protected:
    // Turns a sub-point on a rounded corner (kind 1) or on the rounded copy (kind 2)
    // into a stored point index, baking the corner first for kind 1; false on failure.
    bool resolveEditSubPoint(SplineSubPoint& index);
    // Puts a point or a handle's end at params.value (the stored space) as it stands,
    // without restoring the drag's copy or notifying; false for a point that does not exist.
    bool applyPointEdit(const SplinePointParams& params);

private:
    // The shape joined with its mirror into one outline (an instance: empty).
    SplineShape getMergedOutline(int32_t shape) const;
    // The list that holds the shape's uid: its parent's children or the top level.
    std::vector<uint64_t>& listHolding(int32_t shape);
    void repairHierarchyAfterRead();

    mutable std::unordered_map<uint64_t, int32_t> mUidIndexCache;
    bool mBackupTaken = false;
};

} // namespace qorv
