#pragma once

// The camera of one render as the renderers see it: image size, lens, the camera's
// world transform, perspective or orthographic projection and a crop window. A plain
// value copied freely; it pushes its matrices onto the device layer's stacks,
// projects and unprojects, converts field of view and focal length (24 mm film
// height) and hashes the fields that change the image.

#include "core/Matrix.h"
#include "core/Vector.h"

#include <cstdint>

namespace qorv {

struct View {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t fullWidth = 0;   // whole image when this view renders part of it; 0: width
    uint32_t fullHeight = 0;  // 0: height
    float fieldOfView = 45.0f;  // vertical, degrees
    float spare0 = 0.0f;
    float aspect = 0.0f;  // override; 0 or less: width / height
    float nearPlane = 0.1f;
    float nearScale = 1.0f;  // multiplies nearPlane wherever the near distance is used
    float farPlane = 1000.0f;  // orthographic projection only
    float orthoHeight = 45.0f;  // visible height of an orthographic view, scene units
    float spare1 = 0.0f;
    // Camera to world; elements 0-3, 4-7 and 8-11 are the x, y and z axes, 12-14 the
    // position. The camera looks along its negative z axis.
    matrix transform;
    uint32_t projection = 0;  // 0 perspective, 1 orthographic
    float cropOffset[2] = {0.0f, 0.0f};
    float cropScale[2] = {1.0f, 1.0f};
    float pixelScale = 1.0f;

    static constexpr uint32_t kPerspective = 0;
    static constexpr uint32_t kOrthographic = 1;
    // The smallest near distance of a perspective projection.
    static constexpr float kMinNear = 1.1920929e-7f;

    bool isOrthographic() const { return projection == kOrthographic; }

    // Pushes the projection (with a jitter of jitterX, jitterY pixels) onto the
    // projection stack; the previously active stack stays active.
    void pushProjectionMatrix(float depthParam, float jitterX, float jitterY) const;
    // Pushes the affine inverse of transform onto the view stack.
    void pushViewMatrix() const;
    // (x, y) in pixels from the lower left, then z / w and w of the clip-space point.
    vec4 project(const vec4& worldPoint) const;
    // Perspective: the normalised world direction through pixel (x, y); orthographic:
    // the world point of that pixel on the near plane.
    void unproject(float* out3, float x, float y) const;
    // Focal length in mm on a 24 mm high film for a vertical fov in degrees (0: this
    // view's own fieldOfView).
    float getFocalLength(float fov) const;
    void setFocalLength(float mm);
    // The clip-space offset of a pixel jitter.
    void getJitter(float jx, float jy, float out2[2]) const;
    float getAspectRatio() const;
    // World-space size of one pixel at unit distance along the camera's right and up axes.
    void getBasis(vec4& right, vec4& up) const;
    // Tiles across the image and a random offset (pixels) for a screen-space noise tile.
    void computeTiledNoise(unsigned tileWidth, unsigned tileHeight, unsigned seed, float out[4]) const;
    // Size, crop, aspect and pixel scale only; nothing of the lens or transform.
    void copyDimensionsFrom(const View& other);
    // 64-bit hash of the fields that change the image (not fullWidth, fullHeight,
    // farPlane or pixelScale).
    uint64_t getHash() const;
};

}  // namespace qorv
