#pragma once
// The common intermediate form of every spline kind before drawing: runs of samples
// (DSpline::Point), which path building turns into cleaned polylines with offset
// directions and resolved corner joins. This file holds the sample record, the
// process-wide draw switches and the triangle check of mesh-bound samples.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

namespace qorv {

class Mesh;

namespace DSpline {

// One sample of a discretized curve, copied as a whole.
struct Point {
    // UV space for plain splines, object or world space for mesh-bound ones; w is
    // interpolated like x, y and z.
    vec4 position;
    // Unit offset direction (tangent x normal): the stroke's edges lie at position
    // plus and minus half the width along it.
    vec4 side;
    vec4 normal{0.0f, 0.0f, 1.0f, 0.0f};
    vec4 extra;
    float weight = 1.0f;
    float curveT = -1.0f;
    float courseCoord = 0.0f;
    float distance = 0.0f;
    // 0 plain, 5 corner to be mitred, 6 sharp corner, 1..4 mitre start and end,
    // 9..13 written by the miterer, 14 temporary.
    int32_t joinType = 0;
    uint8_t auxiliary = 0;
    vec4 joinDataA;
    vec4 joinDataB;
    // 0 dropped, 1 interior, 2 vertex, 3 hard vertex.
    int32_t kind = 2;
    int32_t sourceIndex = -1;
    int32_t triangle = -1;
    uint8_t extension = 0;
};

} // namespace DSpline

class DiscretizedSpline {
public:
    // Process-wide switches of path building and drawing; their hash enters every cache
    // key that depends on them.
    struct DrawOptions {
        uint8_t switch1 = 1;
        uint8_t switch2 = 1;
        uint8_t switch3 = 1;
        uint8_t switch4 = 1; // corner overlap correction; the miterer's outer-edge alignment
        uint8_t switch5 = 0;
        uint8_t switch6 = 0;
        uint8_t switch7 = 1;
        uint32_t filter = 0xFFFFFFFFu;
        uint8_t switch8 = 1;
        uint8_t switch9 = 1; // the miterer builds mitres at all
        uint8_t switch10 = 1;
        uint8_t switch11 = 1;
        uint32_t option = 1;
        uint8_t switch12 = 1;
        float valueA = 0.0f;
        float valueB = 1.0f;

        uint64_t hash() const;
    };
    static DrawOptions drawOptions;
};

// The corner positions (w 1) of a mesh triangle; false when it cannot be read.
bool getSplineMeshTriangle(const Mesh* mesh, int32_t triangle, vec4 corners[3]);

// Confirms a mesh-bound sample's triangle, or moves it to the triangle a short ray along
// its normal hits. True when the triangle is right or cannot be checked (no mesh, no
// triangle, no hit), false when it was corrected. toObject takes the sample to the
// mesh's space.
bool verifyAndFixTriIndex(DSpline::Point& point, Mesh* mesh, const matrix& toObject);

} // namespace qorv
