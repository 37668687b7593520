#pragma once

// A small renderer for judging material shaders by their pixels: a unit sphere seen
// head-on through an orthographic camera (its visible half, filling 90% of a square
// target) over black, drawn with the material's prepass (4 by default) and then its light
// pass (5) under a constant sky and no lights. Records come from the material's own
// bindParams through a real Binder. Needs the device; main thread only.

#include "core/SmartReference.h"
#include "material/MaterialTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rux {
class Buffer;
class Sampler;
class Texture;
}  // namespace rux

namespace qorv {

class Binder;
class Material;
class RenderState;
class SceneRenderer;
struct SceneRenderOptions;
class ShaderPermutation;

struct PixelHarnessImage {
    uint32_t size = 0;
    std::vector<float> rgba;  // row 0 is the top row
    float at(uint32_t x, uint32_t y, uint32_t channel) const { return rgba[(size_t(y) * size + x) * 4 + channel]; }
};

struct PixelHarnessResult {
    PixelHarnessImage prepassNormal;  // pass 0, first target
    PixelHarnessImage prepassAlbedo;  // pass 0, second target
    PixelHarnessImage light;          // pass 5 (or the chosen second pass)
};

class PixelHarness {
public:
    static constexpr uint32_t kSize = 128;
    // The sphere's radius in pixels, about the target's centre.
    static constexpr float kRadius = 0.45f * kSize;

    struct Options {
        float skyRadiance = 1.0f;
        // Multiplies both UV sets of the sphere (UDIM tiles past 1001 lie beyond 1).
        float uvScale = 1.0f;
        // The second UV set runs the other way, (1 - u, 1 - v) before uvScale, so that a
        // pass reading the wrong set shows.
        bool mirrorSecondUv = false;
        // How the sphere reaches the vertex stage: pulled from raw buffers (as in the
        // passes that emulate barycentrics), or as a mesh buffer's attribute streams
        // drawn by the renderer's own renderable draw.
        enum class Vertices { Pulled, Attributes };
        Vertices vertices = Vertices::Pulled;
        // Added to every pass's description (tests plug fixture subroutines in this way).
        const ShaderPermutation* permutation = nullptr;
        // The prepass drawn first into two targets (normal and roughness, albedo and
        // coverage): the component view's prepass by default, since the raster prepass
        // (0) fills a five-target G-buffer; 1 and 3 write the triangle and barycentrics too.
        MaterialPass firstPass = 4;
        // The pass drawn after the prepass into `light` (the component view, 9, works too)
        // and a chance to change its render options and state.
        MaterialPass secondPass = 5;
        std::function<void(SceneRenderOptions&, RenderState&)> setup;
        // Called after each drawn layer's records (with the layer), before the next.
        std::function<void(Binder&, uint32_t)> extraRecords;
    };

    // The records of every visible layer as the scene's render data binds them, one
    // layer's records making the binder's stride (layered parallax records count layers
    // by it). When the material's layered parallax asks for them, its displacement blocks
    // go into `displacement` first (at least 16 bytes), through the same binder so texture
    // handles and tile tables are shared; otherwise `displacement` is left empty.
    // `extraRecords` follows each layer's records.
    static void bindLayers(Material& material, SceneRenderer& renderer, const RenderState& state, Binder& binder,
                           std::vector<uint8_t>& displacement,
                           const std::function<void(Binder&, uint32_t)>& extraRecords = nullptr);

    // What a material pass reads beside its uniforms, bound by the shaders' names once its
    // shader is bound: records (from record 0), tile tables and displacement blocks (each
    // left unbound when null), the pulled mesh and one sampler for both material samplers;
    // no lights. The light passes also declare the frame's occlusion, reflection and
    // shadow textures and the light list: `white` stands in for occlusion and reflections
    // (nothing occluded), `whiteArray` for the shadows (nothing shadowed) and `lights` for
    // the empty light list; each is left unbound when null.
    struct PassInputs {
        const rux::Buffer* records = nullptr;
        const rux::Buffer* tiles = nullptr;
        const rux::Buffer* displacement = nullptr;
        const rux::Buffer* vertices = nullptr;
        const rux::Buffer* indices = nullptr;
        const rux::Sampler* sampler = nullptr;
        const rux::Texture* white = nullptr;
        const rux::Texture* whiteArray = nullptr;
        const rux::Buffer* lights = nullptr;
    };
    static void bindPassInputs(const PassInputs& inputs);

    // Drops the harness sky's device texture (call before the device goes).
    static void releaseDeviceObjects();
    static constexpr const char* kSkyName = "pixel harness sky";

    // False (with the reason in `error`) when a shader does not build or a device object
    // cannot be made.
    static bool render(Material& material, const Options& options, PixelHarnessResult& out, std::string& error);

    // Where pixel (x, y) of an image falls on the sphere: its distance from the centre
    // in radii (above 1 is outside).
    static float radiusAt(uint32_t x, uint32_t y);
    // The first (and second) UV set the sphere carries under pixel (x, y), inside the
    // disc: u turns once around the view axis from +X towards +Y (the top of the
    // image), v runs from the centre (0) to the silhouette (1) evenly in angle; both
    // before Options::uvScale.
    static void uvAt(uint32_t x, uint32_t y, float& u, float& v);

    // Writes the image as "<name>.exr" into $LANTRIX_TEST_IMAGES when that is set. Names
    // are letters, digits, '_' and '-' only; anything else is refused. True when written
    // or when no folder is set.
    static bool writeJudgedImage(const PixelHarnessImage& image, const char* name);
};

}  // namespace qorv
