#pragma once

// Height fog over the lit image: one full-screen pass for the sky's light scattered in
// each fog volume, then one pass per scene light, blended over the frame as
// premultiplied "over". The fog volumes and lights are copied by update; render draws
// them with the frame's linear depth (view-axis distance in scene units, R32F) and, in
// the raster path, the shadow maps of shadow-casting lights.
//
// Main thread only. It reads the fogs and lights it is given and the sky resource.

#include "core/AxisBounds.h"
#include "core/Matrix.h"
#include "core/Slice.h"
#include "core/SmartReference.h"
#include "rux/src/Buffer.h"
#include "rux/src/States.h"

#include <cstdint>
#include <vector>

namespace rux {
class Texture;
}

namespace qorv {

class Light;
class RenderState;
class ShaderResource;
struct Fog;

// Heights in scene units: the fog lies between low and high, is densest up to
// fadeStart and thins out to nothing at fadeEnd.
struct FogHeightBounds {
    float low = 0.0f;
    float high = 0.0f;
    float fadeStart = 0.0f;
    float fadeEnd = 0.0f;
};

// Inverted height or falloff ranges are logged and swapped; unbounded fog spans ten
// scene heights below and above the render state's scene bounds.
FogHeightBounds calculateFogHeightBounds(const Fog& fog, const RenderState& state);

class FogRender : public SmartReferenceObject {
public:
    // The shadow-map set of the shadow renderer: one texture and, per light index, the
    // shadow matrix and the shadow projection. Lights beyond the arrays draw unshadowed.
    struct Params {
        rux::Texture* depth = nullptr;
        rux::Texture* shadowMap = nullptr;
        Slice<const matrix> shadowMatrices;
        Slice<const matrix> shadowProjections;
    };

    // Intensity scales per pass kind, shared by every fog renderer.
    static float sIBLHack;
    static float sDirHack;
    static float sSpotHack;
    static float sOmniHack;

    static constexpr uint32_t kShaderCount = 7;

    FogRender();
    ~FogRender() override;

    // Takes the fogs and lights and uploads the lights' records in scene units `units`.
    // Light i is drawn with shadow map entry i, so the lights come in the shadow
    // renderer's order, not the scene's. Fogs are held by pointer and read when drawn;
    // the owner calls this again when the lists change (the raster renderer does on every
    // update, which the scene's change counter drives).
    void update(Slice<const Fog* const> fogs, Slice<const Light* const> lights, uint32_t units,
                const AxisBounds& sceneBounds);
    // Draws into the current output; the caller has pushed the view and projection.
    void render(const RenderState& state, const Params& params);

    // Shader table index of a light pass.
    static uint32_t lightShaderIndex(uint32_t lightType, bool shadowed) { return 2 * lightType + (shadowed ? 1 : 0) + 1; }
    // 1 / the distance (scene units) at which a light of this brightness falls to 8/255;
    // false for a light that gives no light (brightness not above 0, or not finite), which
    // has no such distance and scatters nothing.
    static bool lightInvRadius(float brightness, float metresToUnits, float& out);
    // The pass's intensity: the options' sky or light illumination times the scale of the
    // pass kind (lightType -1: the sky pass; types without a scale are unscaled).
    static float passIntensity(int32_t lightType, float skyIllumination, float lightIllumination);
    // ((s * 214013 + 2531011) mod 2^32) >> 16, over 65536.
    static float frameRandom(uint32_t s);

    // How many passes the last render drew (tests and profiling).
    uint32_t getLastPassCount() const { return mLastPasses; }
    // The lights in pass order; light i reads shadow map entry i.
    const std::vector<const Light*>& getLights() const { return mLights; }

private:
    SmartReference<ShaderResource> mShaders[kShaderCount];
    rux::DepthStencilState mNoDepth;
    rux::BlendState mOver;
    std::vector<const Fog*> mFogs;
    std::vector<const Light*> mLights;
    uint32_t mUnits = 2;
    rux::Buffer mLightRecords;
    rux::Buffer mLightMatrices;
    uint32_t mLastPasses = 0;
};

}  // namespace qorv
