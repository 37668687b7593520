#pragma once

// A light as the renderers see it: transform, type, colour and brightness, emitter
// shape, spot cone, switches and an optional gel. Its owner (the light object, the
// material previewer) keeps it up to date; renderers only read it, working on copies
// while they upload.
//
// GPU form, up to kMaxLights lights per frame: 48-byte records (kRecordSize) and one
// 4x4 projection per light slot. Halves in the records are IEEE 754 half floats with
// a truncated mantissa, the first named value in a word's low 16 bits:
//   0  direction (directional: world z axis) or world position, 3 floats
//   12 half sphere radius | half gel tile
//   16 half rectangle height * s | half rectangle width * s (s = 0.5 in raster form)
//   20 world x axis x | y;  24 world y axis x | y;  28 x axis z | y axis z
//   32 colour B, G, R bytes; bit 24 casts shadows, 25 single-channel gel,
//      26 not directional, 27 sphere shape
//   36 intensity (float)
//   40 half cone term | half edge term
//   44 bindless index of the gel, or -1

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/Slice.h"
#include "core/SmartReference.h"

#include <cstdint>

namespace rux {
class Buffer;
class Sampler;
class GlobalBindingSet;
}  // namespace rux

namespace qorv {

class TextureResource;

class Light {
public:
    static constexpr uint32_t kMaxLights = 64;
    static constexpr uint32_t kMaxShadowLights = 32;
    static constexpr uint32_t kRecordSize = 48;
    // Shape sizes below this count as no size.
    static constexpr float kMinShapeSize = 0.0001f;

    enum Type : uint32_t { Directional = 0, Spot = 1, Omni = 2 };
    enum Shape : uint32_t { Sphere = 0, Rectangle = 1 };

    Light();
    virtual ~Light();
    Light(const Light&);
    Light& operator=(const Light&);

    uint32_t reserved = 0;  // copied with the light, never uploaded
    matrix transform;        // light to world; a directional light shines along its z axis
    float brightness = 2.0f;
    float color[3] = {1.0f, 1.0f, 1.0f};
    bool useTemperature = false;
    float temperature = 5000.0f;
    uint32_t type = Omni;
    float spotAngle = 45.0f;  // full cone, degrees
    float spotSharpness = 4.0f;
    float spotVignette = 1.0f;
    uint32_t shape = Sphere;  // other values: no emitter shape
    float rectLength[2] = {0.0f, 0.0f};
    float sphereDiameter = 0.0f;
    bool castShadows = true;
    bool twoSided = true;
    bool normalize = true;
    bool visibleShape = false;
    bool flare = false;
    float flareStrength = 1.0f;
    SmartReference<TextureResource> gel;
    SmartReference<TextureResource> gelSecondary;
    float gelTile = 1.0f;
    bool gelOn = true;

    // The world position (the transform's translation).
    vec3 getPosition() const { return vec3(transform[12], transform[13], transform[14]); }
    bool isEmitting() const;
    void getEffectiveColor(float out[3]) const;
    float getShapeSphereDiameter() const;
    float getShapeRectLengthX() const;
    float getShapeRectLengthY() const;
    float getShapeSurfaceArea() const;
    // 64-bit FNV-1 over the transform, the settings and, with a gel, its hash and tiling.
    uint64_t getHash() const;
    // Directional lights: the physical shape size to the angular size the shaders use.
    void adjustShape();
    // The box's extents along the light's x, y and z axes, each widened outwards by
    // margin times its length (a box in light space).
    AxisBounds calculateBounds(const AxisBounds& box, float margin) const;
    // The shadow matrix over the scene bounds: world to shadow-map texture coordinates
    // for directional and spot lights, world to light space for omni lights.
    matrix calculateProjection(AxisBounds sceneBounds, uint32_t units) const;
    // The gel is sampled: set and switched on.
    bool hasGel() const;

    // Filled by the owner; packed by the uploads.
    static void createShaderBuffers(rux::Buffer* records, rux::Buffer* matrices);
    static bool createGelSampler(rux::Sampler& sampler);
    // The gel texture of every light with a gel, in list order; false when none has one
    // (the set is then left empty).
    static bool createGelBindingSet(Slice<const Light* const> lights, rux::GlobalBindingSet& set);
    // Records of the first kMaxLights lights into `out` (kRecordSize bytes each);
    // returns how many were written.
    static uint32_t packRecords(Slice<const Light* const> lights, const matrix& space, bool rasterForm, uint32_t units,
                                uint8_t* out);
    // kMaxLights projection matrices (identity where no light is); returns the light count.
    static uint32_t packProjections(Slice<const Light* const> lights, const AxisBounds& sceneBounds, uint32_t units,
                                    matrix* out);
    static void updateShaderBuffers(Slice<const Light* const> lights, const matrix& space, bool rasterForm,
                                    const AxisBounds& sceneBounds, uint32_t units, rux::Buffer* records,
                                    rux::Buffer* matrices);

    // What the shading paths bind, computed apart from the binding.
    struct ShaderParams {
        int32_t countTotal = 0;
        int32_t countPoint = 0;
        int32_t shadowCount = 0;
        float selectionProbs[3] = {0.0f, 0.0f, 0.0f};
        int32_t areaMask[2] = {0, 0};
    };
    static ShaderParams getShaderParams(Slice<const Light* const> lights, uint32_t shadowCount, float envProbability);
    static void setShaderParams(Slice<const Light* const> lights, uint32_t shadowCount, const rux::Buffer& records);
    static void setShaderParamsHybrid(Slice<const Light* const> lights, float envProbability, const rux::Buffer& records,
                                      const rux::Buffer& matrices, const rux::Sampler& gelSampler);
    static void setShaderParamsRT(Slice<const Light* const> lights, float envProbability, const rux::Buffer& records,
                                  const rux::Buffer& matrices, const rux::Sampler& gelSampler);

    // Maps clip x, y (and y flipped for a top-left texture origin) to texture
    // coordinates; depth is already 0 to 1 on the device and passes through.
    static matrix shadowBias(bool flipY);
    // Shadow-map projections with depth 0 at the near plane and 1 at the far plane, like
    // the device's own. An empty extent is widened a little; the field of view is kept
    // inside (0.01, 179.9) degrees and a non-positive aspect counts as 1.
    static matrix orthographicProjection(float l, float r, float b, float t, float n, float f);
    static matrix perspectiveProjection(float fovDegrees, float aspect, float n, float f);
};

}  // namespace qorv
