#pragma once
// Resolves one sharp corner (join type 5) of a run of discretized samples on a mesh:
// moves the run's start and end to where the inner offset edges of the incoming and
// outgoing strokes meet, traces straight extensions on the surface past the corner,
// and rewrites the samples between with the mitred stretch the renderer reads (join
// types 9 to 13, join data: the corner in B, the mitre line direction in A).
//
// All work happens in the constructor, in place on the caller's samples; every index
// is taken modulo the run length, so nothing is written outside the run. When the
// corner cannot be mitred `declined` is set and the samples are left alone (except
// that a found start and end may already have been moved when the mitre angle then
// turns out too wide); path building then mitres the corner its own way.
//
// Main thread only.

#include "core/Matrix.h"
#include "core/Vector.h"
#include "spline/DiscretizedSpline.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Mesh;

class SplineMiterer {
public:
    // points: count samples (a loop repeats its first sample at the end); index: the
    // corner; transform: mesh object to world (the samples' space).
    SplineMiterer(DSpline::Point* points, uint32_t count, uint32_t index, bool looped, float halfWidth,
                  bool rightHanded, bool filled, Mesh* mesh, const matrix& transform);

    void determineWorkingArea();
    void estimateAngle();
    bool findStartAndEndPoints(float& start, float& end);
    void findStartAndEndPointsFallback();
    void calcMiterAngle();
    void buildExtensionPaths();
    void insertExtensionPaths();
    void weld() {}

    DSpline::Point* points = nullptr;
    uint32_t count = 0;
    uint32_t cornerIndex = 0;
    bool looped = false;
    Mesh* mesh = nullptr;
    matrix transform;
    float halfWidth = 0.0f;
    bool rightHanded = true;
    bool filled = false;
    int32_t workStart = 0;
    int32_t workEnd = 0;
    std::vector<DSpline::Point> extensionIn;
    std::vector<DSpline::Point> extensionOut;
    bool cornerValid = false;
    bool declined = false;
    bool usedFallback = false;
    int32_t startIndex = -1;
    int32_t endIndex = -1;
    int32_t startRaw = 9999999;
    int32_t endRaw = -999999;
    float cornerAngle = 0.0f;
    float cornerAngleDegrees = 0.0f;
    vec4 cornerTangent;
    float miterAngle = 0.0f;
    float miterAngleDegrees = 0.0f;
    bool flipped = false;
    bool turnsPositive = true;
    vec4 miterPoint;
    vec4 miterDirection;

private:
    int32_t wrap(int64_t index) const;
    DSpline::Point& at(int64_t index) const { return points[wrap(index)]; }
    bool isVertex(int64_t index) const { return at(index).kind >= 2; }
    // The edge the inner offset lies on: +h or -h along the sample's side.
    float offsetSign() const;
    vec4 offsetPoint(int64_t index) const;
    void interpolateSample(float fractional);
};

} // namespace qorv
