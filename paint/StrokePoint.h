#pragma once

// The points a paint stroke is made of: where the stylus touched the surface
// (SurfaceContact), one stylus sample on it (InputStrokePoint) and one dab with its
// brush values drawn (StrokePoint), with the random numbers the dab was made from
// (MetaSplot).
//
// The contact frame `mat` is a matrix whose storage rows (floats 4i..4i+3) are the U
// axis, the V axis, the normal and the origin (the world position).
//
// Plain values. Main thread, except that a point's scatter job may run on a worker.

#include "core/Job.h"
#include "core/Matrix.h"
#include "core/SmartReference.h"
#include "core/Vector.h"
#include "paint/BrushParameter.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Serializer;
class SubMeshSceneObject;

struct SurfaceContact {
    vec4 uv{0, 0, 0, 0};        // texture coordinates; tile u, v in the integer part
    vec4 castData{0, 0, 0, 0};  // what else the cast found; never stored
    vec4 normal{0, 0, 0, 0};    // interpolated surface normal
    vec4 tangent{0, 0, 0, 0};
    vec4 bitang{0, 0, 0, 0};
    vec4 faceN{0, 0, 0, 0};
    vec4 hitPos{0, 0, 0, 0};   // world position of the hit
    vec4 hitRay{0, 0, 0, 0};   // from the ray's origin to the hit
    vec4 hitBary{0, 0, 0, 0};
    SubMeshSceneObject* subMesh = nullptr;  // not owned; stored as cSMID
    uint64_t cSMID = 0;
    int64_t triIndex = -1;  // in the parent mesh; -1 for none
    matrix mat;
    vec4 refNorm{0, 0, 0, 0};

    // Row i of the contact frame (0 U, 1 V, 2 normal, 3 origin).
    vec4 frameRow(int i) const { return vec4(mat.m[4 * i], mat.m[4 * i + 1], mat.m[4 * i + 2], mat.m[4 * i + 3]); }
    void setFrameRow(int i, const vec4& r)
    {
        mat.m[4 * i] = r.x;
        mat.m[4 * i + 1] = r.y;
        mat.m[4 * i + 2] = r.z;
        mat.m[4 * i + 3] = r.w;
    }

    // Block "SContact". The triangle is stored in 32 bits; a stored 0xFFFFFFFF reads back
    // as -1. Reading leaves absent fields as they are and never restores `subMesh`; a
    // field of the wrong size is logged and ignored.
    void write(Serializer& serializer) const;
    void read(Serializer& serializer);
    // Points `subMesh` at the target project's linked sub-mesh whose id is `cSMID`
    // (through LinkedSubMeshHook); nothing without an id, a hook or a match. A triangle
    // index beyond that sub-mesh's triangles (damaged data) becomes -1.
    void initializeSubMesh();
    // The sub-meshes linked to the paint target's project (null: none).
    static std::vector<SubMeshSceneObject*> (*LinkedSubMeshHook)();

    // FNV-1 over frame, refNorm, uv, castData, normal, tangent, bitang, faceN, hitPos,
    // hitRay, hitBary, cSMID, triIndex and the sub-mesh pointer (within one run only).
    uint64_t getHash() const;
};

struct InputStrokePoint {
    SurfaceContact contact;
    StrokeDynamicState dynamics{1.0f, 1.0f, 0.0f};

    InputStrokePoint() = default;
    InputStrokePoint(const SurfaceContact& c, const StrokeDynamicState& d) : contact(c), dynamics(d) {}
    // The sample `t` of the way from a (t = 0) to b (t = 1): everything of b, with the
    // dynamics, UV and hit position linear, the frame turned by quaternion and the
    // directions turned about their common normal; a triangle index shared by both or -1.
    InputStrokePoint(const InputStrokePoint& a, const InputStrokePoint& b, float t);
    // The sample `t` of the way from p[1] to p[2], with the frame origin, hit position and
    // UV on the centripetal Catmull-Rom curve through p[0..3] (straight where the curve
    // is not defined).
    InputStrokePoint(const InputStrokePoint* p, float t);

    // FNV-1 over the dynamics' hash, then the contact's.
    uint64_t getHash() const;
};

// The centripetal Catmull-Rom curve through p0..p3 at t between p1 (0) and p2 (1); a knot
// interval too short to divide by (repeated samples) gives the straight line p1 to p2.
vec4 centripetalCatmullRom(const vec4& p0, const vec4& p1, const vec4& p2, const vec4& p3, float t);

// Turns a towards b by t of the angle between them, the length going linearly from |a| to
// |b|; nearly parallel or opposite vectors are interpolated linearly.
vec4 interpolateStrokeDirection(const vec4& a, const vec4& b, float t);

// The random numbers of one dab.
struct MetaSplot {
    float hardnessRandom = 0.0f;  // -1..1 each, but for scatterAngle (0..6.283)
    float tightnessRandom = 0.0f;
    float spacingRandom = 0.0f;
    float sizeRandom = 0.0f;
    float scatterAngle = 0.0f;
    float scatterRandom = 0.0f;
    float opacityRandom = 0.0f;
    float flowRandom = 0.0f;
    float angleRandom = 0.0f;
    float squishRandom = 0.0f;
    float warpRandom = 0.0f;
    int32_t frame = 0;  // the tip frame used is this modulo the tip's frame count
};

struct StrokePoint {
    vec4 refNormal{0, 0, 0, 0};
    vec4 uvPosition{0, 0, 0, 0};
    vec4 scatterOffset{0, 0, 0, 0};  // still to apply; cleared once the dab is re-cast
    vec4 step{0, 0, 0, 0};           // from the previous dab
    vec4 direction{0, 0, 0, 0};
    float flow = 1.0f;
    int32_t frame = 0;
    float radius = 0.025f;
    float angle = 0.0f;  // degrees
    float hardness = 1.0f;
    float tightness = 1.0f;
    float squish = 1.0f;
    float warp = 0.0f;  // 0: the plain tip
    float opacity = 1.0f;
    SubMeshSceneObject* subMesh = nullptr;  // not owned
    vec3 barycentric{0, 0, 0};
    int32_t triangle = -1;
    // Which symmetric copy of its stroke's dab this is (0: the dab itself).
    int32_t symmetryCopy = 0;
    vec4 axisU{1, 0, 0, 0};
    vec4 axisV{0, 1, 0, 0};
    vec4 normal{0, 0, 1, 0};
    vec4 position{0, 0, 0, 1};  // world position, or the UV position in a UV stroke
    vec4 surfacePosition{0, 0, 0, 1};  // world position of the contact, in every stroke
    SmartReference<Job> scatterJob;
    int32_t transferMark = 0;
    float transferSpacing = 0.0f;
    MetaSplot splotRandoms;

    // Places a scattered dab back onto the surface: `rayOrigin` is where the sample's ray
    // came from, `projectionMode`, `screenSize` and `symmetry` the brush's. See
    // PaintStroke.cpp.
    bool recast(const vec4& rayOrigin, int projectionMode, bool screenSize, bool symmetry = false);
    // A sticker dab's scatter: the offset walked over the surface from the dab's triangle
    // (so it wraps round edges a ray would fly past), taking the frame, UV and, unless
    // symmetry copies the dab, the triangle where the walk ends. False without a
    // sub-mesh and triangle to walk from; the offset is used up either way.
    bool recastSticker(bool symmetry);
    // Takes the position, UV and triangle a finished scatter job found, then lets the job
    // go. No job: nothing.
    void finishScatter();
    // Sum of the barycentric weights times the triangle's corners (w the weights' sum).
    vec4 getHitPosition() const;
};

}  // namespace qorv
