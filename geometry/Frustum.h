#pragma once
// The six bounding planes of a view volume, from a view-projection matrix
// (clip depth 0 near to 1 far). Plane normals point inwards and have unit
// length: a point is inside a plane when a x + b y + c z + d >= 0.

namespace qorv {

struct vec4;

class Frustum {
public:
    enum Plane { Left = 0, Right, Bottom, Top, Near, Far };

    Frustum() = default;
    explicit Frustum(const float* matrix16) { construct(matrix16); }
    // Clip coordinate j of (x, y, z, 1) is x m[j] + y m[4 + j] + z m[8 + j] + m[12 + j].
    void construct(const float* matrix16);
    // Eight corners, four floats each: near then far, each bottom-left,
    // bottom-right, top-right, top-left. False (earlier corners written) when
    // three planes do not meet in one point.
    bool getCornerPoints(float* corners32) const;
    // Planes facing along the direction no longer bound the volume.
    void expandForShadowCasting(const vec4& direction);

    float planes[6][4] = {};
};

} // namespace qorv
