#pragma once

// The material channel maps: the source (high) meshes' own material channels baked onto
// the destination (low) layout. No rays of their own: each texel's traced hit names the
// source part, triangle and barycentric point; the destinations are drawn once per
// distinct source material with that material's bake shading ("data/shader/mat/mat.vert"
// with "data/shader/mat/matBake.frag" under BAKE_FROM_HITS), which shades the source
// surface at the hit and writes the channel (data/shader/mat/matBakeHits.h). Texels
// whose ray met no source, or whose source has no material, keep the background.
// A bake that writes a layered PSD gets each map as one layer group: a layer per source
// material and the composite (bake/engine/BakerMaterialLayers.h).
// With ray-traced bevels a tiled pass shades a large map in tiles of about 1024 x 1024
// texels, one per call.

#include "bake/engine/BakerPass.h"
#include "render/ShaderPermutation.h"

#include <cstdint>
#include <string>

namespace qorv {

class Material;

class BakerPassMaterialIntersect : public BakerPass {
public:
    // The channel's defines: BAKE_FROM_HITS, `define`, then MESH_VERTEX_COLOR when
    // `vertexColor`. The key hashes only `define` and `vertexColor` (FNV-1a over the
    // define's bytes, multiplied once more, XOR the flag), which fix the whole list.
    class BakeShaderPermutation : public ShaderPermutation {
    public:
        BakeShaderPermutation(const char* channelDefine, bool withVertexColor)
            : define(channelDefine), vertexColor(withVertexColor) {}
        void makeDesc(ShaderResourceDesc& desc) const override;
        uint64_t getHash() const override;

        const std::string define;
        const bool vertexColor;
    };

    ~BakerPassMaterialIntersect() override;

    bool readsIntersections() const override { return true; }
    // One sample iteration: clears to the background at the first, then per distinct
    // source material binds its bake shading and draws every group's destinations;
    // takes one map's cost from the budget. A material whose shading cannot be bound is
    // logged ("bake material shading group bind failed") and its texels keep the
    // background.
    void process(BakerState& state) override;
    // In a bake that writes a layered PSD: the task that splits the finished map into
    // its per-material layers; else null.
    SmartReference<BakerPostTask> onFinish(BakerState& state) override;

    // Tiles per axis of one iteration: 1 unless the state has bevels and the pass is
    // tiled, then max(1, max(width / 1024, height / 1024)).
    static uint32_t tilesPerAxis(bool hasBevel, bool tiled, uint32_t width, uint32_t height);

    const BakeShaderPermutation permutation;
    bool tiled = false;

protected:
    BakerPassMaterialIntersect(const char* channelDefine, bool vertexColor);
    // Draws every group's destinations once per source material into the current target.
    void shadeMaterials(BakerState& state);
    // Whether shadeMaterials draws this source material (every one unless a pass says).
    virtual bool shadesMaterial(const Material*) const { return true; }
    // The map table's row (background (0, 0, 0, 0), no dither, own PSD layers).
    void configureChannel(uint32_t mapRow);
};

// Albedo: the diffuse colour (metals black); sRGB.
class BakerPassMaterialAlbedo : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialAlbedo();
};
// Gloss: 1 - roughness.
class BakerPassMaterialGloss : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialGloss();
};
// Specular: reflectance at normal incidence; sRGB.
class BakerPassMaterialSpecular : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialSpecular();
};
// Albedo (Metal): the base colour of the metalness workflow; sRGB.
class BakerPassMaterialAlbedoMetalness : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialAlbedoMetalness();
};
class BakerPassMaterialRoughness : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialRoughness();
};
// Metalness: solved from the specular reflectance and the albedo.
class BakerPassMaterialMetalness : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialMetalness();
};
// Emissive: the emitted colour; sRGB.
class BakerPassMaterialEmissive : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialEmissive();
};
// Transparency: the surface's opacity (1 opaque).
class BakerPassMaterialTransparency : public BakerPassMaterialIntersect {
public:
    BakerPassMaterialTransparency();
};

}  // namespace qorv
