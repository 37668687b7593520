#pragma once
// The spline of a vector layer in "Decal" space: its shapes are drawn in the 2D
// coordinates of a plane standing in the scene (x, y in the plane, z kept 0) and the
// layer projects them along the plane's normal onto the meshes. Adds the plane and
// the conversions between world space and plane coordinates, editing entry points
// that bring world-space input onto the plane first, and its own block "ProjSpl"
// (with the plane's projector in "ProjX").
//
// Main thread only.

#include "spline/SplineBase.h"
#include "spline/tools/Projection.h"
#include "texproject/Projector.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace qorv {

class ProjectedSpline : public SplineBase {
public:
    // The projection plane: a spline-decal projector with a few extra settings.
    struct Plane : Projector {
        Plane();
        // The plane's world transform: x and y span the drawing area (scaled by the
        // scale factor over the UV tiling, turned by the UV rotation), z is its normal;
        // it sits at the projector moved along the unit normal by minus the decal
        // offset times the scale factor.
        matrix transform() const;
    };

    ProjectedSpline() = default;

    SplineType getSplineType() const override { return SplineType::Projected; }
    void shapesChanged() override { updateProjectedPoints(false); }

    // ---- plane and conversions ----
    matrix getTransform() const { return plane.transform(); }
    // Takes the projector's own transform; an unchanged matrix (all 16 floats equal)
    // does nothing.
    void setTransform(const matrix& m);
    void calcPlaneOffset() { plane.decalOffset = -0.1f; }
    // World to plane coordinates. Without exactDepth the depth axis is flattened, so
    // world points land on the plane with z = 0.
    matrix getViewMatrix(bool exactDepth) const;
    // A ray against the plane; false (out untouched) when the plane lies behind the
    // origin or the ray runs within 0.001 of parallel to it.
    bool castToPlane(const vec4& origin, const vec4& direction, vec4& out) const;
    // (x, y, 0, w) of a world point through the inverse plane transform.
    vec4 unProjectPoint(const vec4& p) const;
    // The shape in world space on the plane; a default shape for a bad index.
    SplineShape UIGetPlaneShape(int32_t shape) const;
    // Where a plane point lands on the meshes: the ray from it down the plane's normal
    // against the selected project's meshes, while this spline is the one its active
    // layer edits. The hit's texture coordinate (uv) or world position, w = 1; false
    // (out untouched) without that project and layer, without a hit, or on a mesh that
    // cannot be painted.
    bool UIProjectPointProtected(const vec4& planePoint, vec4& out, bool uv) const;
    // The inside test on a point already in plane coordinates.
    bool planePointInsideShape(const vec4& p, int32_t shape) const { return SplineBase::pointInsideShape(p, 0, shape); }
    // When a tool is picked: the depth map for the selected project (kept when nothing it
    // covers changed), then surfaceShapes.
    void updateToolData() override;
    // Rebuilds surfaceShapes: the shapes with every position at the origin.
    void updateProjectedPoints(bool unused);
    // Extent of all points and handles (and the audition point while it is active) in
    // plane coordinates, widened by margin times the extent; inverted without points.
    std::pair<vec2, vec2> calcPointBounds(float margin) const;

    // The depth map first, then the base build.
    void preprocess(DiscretizedSpline::BuildParams params) const override;

    // ---- depth map ----
    // Renders the depth map of the project's linked meshes seen from the plane again
    // when the plane or the meshes changed, the points left the covered rectangle or
    // it grew to over twice what they need, or there is none; without meshes the map
    // is released. Always true.
    bool rebuildProjectionMapMaybe(LayerProject* project) const;
    // The projection inputs of a paint pass on the tile (after the shader is bound).
    void bindProjectionUniforms(LayerProject* project, UDIMTile tile) const;

    // ---- editing in plane coordinates (World input is brought onto the plane) ----
    SplineShape UIGetShape(int32_t shape, SplineSpace space) const override;
    bool UISetPoint(const SplinePointParams& params) override;
    // A world position onto the plane for the point or handle the index names (z cleared,
    // a handle mirrored as the link flag says); false when the point does not exist.
    bool UISetPointOnSurface(const vec4& position, const SplineSubPoint& index, bool invertMirroring);
    void UISetPointRadius(SplineIndex index, float radius) override;
    SplineSubPoint UIAddPoint(const SplinePointParams& params) override;
    // The base preview on the plane (a World position is brought onto it first), with the
    // depth map made to cover the auditioned point too.
    DSpline::Path UIAuditionPoint(const SplinePointParams& params, float autoHandles, bool close,
                                  SplineSpace space) override;
    // The base samples between plane points; in any space but the stored one they are
    // carried onto the plane standing in the world (normals by the inverse transpose).
    DSpline::Path generatePath(const SplinePoint& a, const SplinePoint& b, SplineSpace space,
                               int32_t n) const override;
    void UIMovePoints(const std::set<SplineIndex>& points, const SplinePointParams& from,
                      const SplinePointParams& to) override;
    bool UIMoldSpline(const SplinePointParams& params) override;
    // Plane input as the base has it; world input is constrained on the plane and the
    // result laid onto the meshes below it (false, p untouched, where none lies).
    bool UIConstrainPoint(const SplinePointParams& anchor, SplinePointParams& p) const override;
    int32_t UIAddShapeFromScribble(std::vector<SplinePointParams> samples, float tolerance, SplineIndex continueFrom,
                                   bool close) override;
    int32_t UIUnpackShape(PackedShape preset, const SplinePointParams& start, const SplinePointParams& end,
                          PackedShape::UnpackMethod method, int32_t flags, const vec4& up, const vec4& right) override;
    // A shape a stamp laid onto the meshes off the plane (world positions and handles):
    // flattened onto the plane, as every other world edit is.
    int32_t UIProjectPackedShape(const PackedShape& preset, const SplineShape& shape) override;
    // In World space worked out on the surface copy (points at the origin, handles kept).
    vec4 UIGetRoundWidgetDirection(SplineIndex index, SplineSpace space) const override;

    // ---- queries ----
    vec4 getNearestPoint(const vec4& point, SplineSubPoint& out, bool onlyThisShape, bool unused, vec4* outUV,
                         bool alsoUnrounded) const override;
    int32_t getShapeContainingPoint(const vec4& point, uint32_t unused) const override;
    bool pointInsideShape(const vec4& point, int32_t unused, int32_t shape) const override;
    std::pair<vec3, vec3> getFilledShapeWSBounds(int32_t shape) const override;
    bool shapeIntersectsUDIM(int32_t shape, int32_t u, int32_t v) const override;
    std::vector<vec4> getShapeRepresentation(int32_t shape, SplineSpace space, bool asRendered) const override;
    std::vector<vec4> getRoundingCircle(SplineIndex index, SplineSpace space) const override;
    bool getShapeCentroid(SplineSpace space, int32_t shape, vec4& centroid, uint32_t& triangle) const override;

    // Base hash continued over the plane's projector hash.
    uint64_t getHash() const override;
    bool write(Serializer& serializer) override;
    bool read(Serializer& serializer) override;

    // Held while the layer panel's depth or falloff slider is dragged, so the decal tool
    // shows the depth planes meanwhile.
    static inline bool depthSliderGrabbed = false;
    static inline bool falloffSliderGrabbed = false;

    Plane plane;
    bool linkScale = true;
    float linkRatio = 1.0f;
    vec2 planeExtentMin{-1.0f, -1.0f};
    vec2 planeExtentMax{1.0f, 1.0f};
    float gridSize = 0.25f;
    int32_t gridDivisions = 4;
    int32_t gridSubdivisions = 4;
    std::vector<SplineShape> surfaceShapes;
    mutable vec2 projectionMin{0.0f, 0.0f};
    mutable vec2 projectionMax{0.0f, 0.0f};
    mutable SmartReference<TextureResource> projectionMap;
    mutable matrix projectionMatrix;
    mutable uint64_t projectionHash = 0;
    mutable SplinePoint auditionPoint;
    mutable bool auditionActive = false;

private:
    // A world position in plane coordinates with z forced to 0.
    vec4 toPlaneFlat(const vec4& p) const;
};

} // namespace qorv
