#pragma once

// The 2D canvas's picking in UV space: every sub-mesh of the shown project is drawn in
// its UV layout into a pick image (per pixel the low 32 bits of the object's id and the
// triangle index within its parent mesh), which is read back once and then answers
// which mesh triangle covers a point, with its barycentric weights, its texture
// coordinate and the world-space position.
//
// The pick image target is RGBA16 UNORM holding exact 16-bit halves (v / 65535: no
// blending, no sRGB): id low, id high, triangle low, triangle high. Rows are kept top
// row first. The image is re-rendered only when the view key (size, pan, zoom) changes,
// a scene change clears it, or a refresh is forced.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"

#include <cstdint>
#include <vector>

namespace qorv {

class Image;
class Scene;
class SceneObject;
class ShaderResource;
class SubMeshSceneObject;

class ViewportCanvas {
public:
    // Where the canvas is drawn, in viewport-local points, and the UV shown at its
    // lower-left (min) and upper-right (max) corners.
    struct CanvasRect {
        float x0 = 0, y0 = 0, x1 = 1, y1 = 1;
        float minU = 0, minV = 0, maxU = 1, maxV = 1;
    };
    // What a point of the canvas covers; an empty record has no object, triangle -1
    // and point (-1, -1).
    struct Sample {
        SceneObject* hitObject = nullptr;
        int32_t triangle = -1;
        vec4 point = vec4(-1, -1, 0, 0);
        vec4 uv;
        vec4 textureUV;
        vec4 barycentric;
        vec4 position;
    };

    ViewportCanvas();
    ~ViewportCanvas();
    ViewportCanvas(const ViewportCanvas&) = delete;
    ViewportCanvas& operator=(const ViewportCanvas&) = delete;

    // ---- view (the input surface's part, kept here until the surface exists) ----
    float width = 0.0f, height = 0.0f;  // the viewport's size in points
    float panX = 0.0f, panY = 0.0f, zoom = 1.0f;
    CanvasRect canvasRect;
    bool udimMode = false;  // weights from the unwrapped UV (the project's UDIM tile mode)
    Scene* scene = nullptr;
    std::vector<SubMeshSceneObject*> meshes;  // what the pick render draws, in order

    vec4 uvToLocal(float u, float v) const;
    vec4 localToUV(float x, float y) const;

    // ---- picking ----
    // Re-renders the pick image when forced, when the view key changed or when there is
    // none. False when no image could be made.
    bool updateLookups(bool force);
    // The record for a viewport-local point.
    Sample samplePixel(float x, float y);
    // A scene change makes the next pick render again; a geometry change is counted.
    void sceneChanged() { pickKey[0] = 0; }
    void meshChanged() { ++pickKey[1]; }

    const SmartReference<Image>& getPickImage() const { return pickImage; }
    // The id and triangle at column x, row y (top row 0) of the pick image.
    bool readPick(int x, int y, uint32_t& objectID, uint32_t& triangle) const;

    // FNV-1 over the bytes: multiply by the prime, then xor the byte.
    static uint64_t fnv1(const void* data, size_t size, uint64_t hash = 14695981039346656037ull);
    static uint64_t viewKey(float width, float height, float panX, float panY, float zoom);
    // Weights of p against the corner UVs a, b, c, each on its own: no normalisation or
    // clamping, so a point outside gives negative weights. False (weights 0) when the
    // corners lie on one line.
    static bool uvToBarycentric(float u, float v, const float a[2], const float b[2], const float c[2], float& wa,
                                float& wb, float& wc);

private:
    SmartReference<Image> pickImage;
    uint64_t pickKey[2] = {0, 0};
    SmartReference<ShaderResource> pickShader;
};

}  // namespace qorv
