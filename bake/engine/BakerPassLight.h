#pragma once

// The lighting maps ("Complete Lighting", "Diffuse Lighting", "Specular Lighting",
// "Indirect Lighting"): the light the scene's lights and sky deliver to the high
// meshes, baked into the low meshes' layout. The path tracer does the light transport:
// per tile of at most 1024 x 1024 texels and per run of groups traced together,
// bakeLight.comp turns the texels' intersection records into one primary ray each at
// the high surface, the path tracer traces them (lightSamples / 16 calls a sample
// iteration, at least 4) and the post chain scales its mean by the exposure into the
// state's scratch. When every tile of an iteration is done the scratch is blitted into
// the map, which the engine keeps the running mean of its iterations. A finished map is
// denoised on the CPU (BakerLightDenoiseTask) when denoiseStrength > 0.
//
// While it traces, the pass gives the source parts edited copies of their materials:
// transmission always off; the diffuse map without reflections (and, unless
// useMaterials, without reflectivity), the specular map without emission (and, unless
// useMaterials, with a white specular reflectivity).
//
// Needs the bake's scene (BakerDesc::scene) whose trace scene is the bake's; without it
// the map is logged and left as its background.

#include "bake/engine/BakerPass.h"
#include "core/SmartReference.h"
#include "render/post/PostEffect.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/States.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace qorv {

struct BakerGroup;
struct SubMeshRenderable;
class DenoiseDevice;
class Material;
class PostRender;
class SceneRenderRT;
class ShaderResource;

class BakerPassLight : public BakerPass {
public:
    ~BakerPassLight() override;

    // The ray program (data/shader/bake/bakeLight.comp) and the blit, made anew.
    void loadResources(BakerState& state) override;
    uint32_t minSamples() const override { return 16; }
    bool readsIntersections() const override { return true; }
    // Advances the iteration's tiles and group runs as far as the budget allows
    // (state.pendingWork: bit 0 a tile's sub-steps unfinished, bits 1 to 20 the tile);
    // after the last tile the scratch goes into the map.
    void process(BakerState& state) override;
    // Before the map's first iteration: the path tracer, the post chain, the denoiser,
    // the source parts' material copies and the remap buffer.
    void onBegin(BakerState& state) override;
    // A denoise task when denoiseStrength > 0 and a denoiser is held; releases
    // everything onBegin made.
    SmartReference<BakerPostTask> onFinish(BakerState& state) override;
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;

    // Tiles per axis: the map is cut into tiles of at most 1024 x 1024 texels.
    static uint32_t tilesPerAxis(uint32_t width, uint32_t height);
    // Budget units of one group run of one tile: max(1, costPerMap x lightSamples x
    // bounces / (2 x max(samples, 16)) / n^2), in integer steps left to right.
    static int64_t tileCost(uint32_t costPerMap, uint32_t lightSamples, int32_t bounces, uint32_t samples,
                            uint32_t tilesPerAxis);
    // Path-tracing calls per tile: lightSamples / max(samples, minSamples), at least 4
    // when below 5.
    static uint32_t renderIterations(uint32_t lightSamples, uint32_t samples, uint32_t minSamples);
    // The runs [first, end) of groups traced together. Groups without destinations are
    // skipped; with groups ignored, a group that is not excluded takes in the following
    // ones with destinations that are not excluded either, up to the next excluded one.
    static std::vector<std::pair<uint32_t, uint32_t>> groupRuns(const std::vector<BakerGroup>& groups,
                                                                bool ignoreGroups);
    // The map settings panel: exposure, bounces, samples, denoise strength, "Ignore
    // Groups", and "Use Materials" (diffuse and specular) or the indirect map's "Light".
    static void settings(BakerPass* pass, AutoWindow* panel);
    // The spinner of "Bounces" keeps them within 0 to 8; typed values are kept as typed.
    static int32_t clampSpinnerBounces(int32_t bounces);
    // The spinner of "Samples" doubles (at most 2048) or halves (at least 1) the samples.
    static uint32_t stepSamples(uint32_t lightSamples, bool up);
    // The component view the path tracer renders for a map: complete lighting "Full
    // Quality" (0); diffuse "Full Quality" with its materials, else "Diffuse (Complete)"
    // (24); specular "Specular (Complete)" (27); indirect "Lighting (Indirect)",
    // "Diffuse (Indirect)" or "Specular (Indirect)" (23, 26, 29) by indirectMode.
    static int32_t componentViewFor(uint32_t lightMode, bool useMaterials, uint16_t indirectMode);
    // Edits a source material's copy for the map (see the class comment).
    static void editBakeMaterial(Material& copy, uint32_t lightMode, bool useMaterials);
    // The source parts (traced anywhere in the trace scene) that `materials` holds take
    // its materials: the slot the path tracer reads (the override when one is set).
    static void replaceMaterials(BakerState& state, const std::map<const SubMeshRenderable*, SmartReference<Material>>& materials);
    // The entries of `table` index state.renderables: each part's place among the trace
    // scene's parts as it is now, 0xFFFFFFFF for a part it does not hold. At least 8192
    // entries.
    static std::vector<uint32_t> remapTable(const BakerState& state);

    uint32_t lightMode = 0;     // 0 complete, 1 diffuse, 2 specular, 3 indirect
    int32_t bounces = 4;
    uint16_t indirectMode = 0;  // indirect map: 0 "Full", 1 "Diffuse", 2 "Specular"
    bool useMaterials = true;   // not stored
    bool ignoreGroups = true;
    float denoiseStrength = 1.0f;
    float exposure = 1.0f;
    uint32_t lightSamples = 256;
    std::shared_ptr<DenoiseDevice> denoiser;  // from onBegin to onFinish of a map

protected:
    BakerPassLight(uint32_t mode, uint32_t mapRow);

private:
    // One path-traced render of the current tile (w x h rays in mRays).
    void renderScene(BakerState& state, uint32_t width, uint32_t height, uint32_t seed);
    // One group run [first, end) of the tile [x0, x1) x [y0, y1): its rays, its render
    // and its share of the scratch. False when the run's trace scene cannot be made.
    bool traceRun(BakerState& state, uint32_t first, uint32_t end, const uint32_t tile[4], uint32_t seed,
                  bool replace);
    // The ray buffer and its output for a tile of `texels`; false (logged) when the
    // device refuses them.
    bool prepareRays(uint64_t texels);
    // Everything onBegin made, dropped.
    void release();

    SmartReference<ShaderResource> mLightShader;
    SmartReference<ShaderResource> mBlitShader;
    SmartReference<SceneRenderRT> mRenderer;
    SmartReference<PostRender> mPostRender;
    PostEffect mPostEffect;
    rux::Buffer mRays;           // the path tracer's hit records, 32 bytes a texel
    rux::Buffer mRayAttributes;  // their texture coordinates and tangents, 32 bytes a texel
    rux::Output mTileOutput;     // mRays in load/store slot 0, mRayAttributes in slot 3
    rux::Buffer mRenderableRemap;
    rux::BlendState mAddBlend, mReplaceBlend;
    std::map<const SubMeshRenderable*, SmartReference<Material>> mOwnMaterials;
    std::map<const SubMeshRenderable*, SmartReference<Material>> mBakeMaterials;
    bool mUnbakeable = false;  // logged once a map: no scene, trace scene or program
};

class BakerPassLightFull : public BakerPassLight {
public:
    BakerPassLightFull();
};

class BakerPassLightDiffuse : public BakerPassLight {
public:
    BakerPassLightDiffuse();
};

class BakerPassLightSpecular : public BakerPassLight {
public:
    BakerPassLightSpecular();
};

class BakerPassLightIndirect : public BakerPassLight {
public:
    BakerPassLightIndirect();
};

}  // namespace qorv
