#pragma once

// The "Bent Normals" (tangent space) and "Bent Normals (Object)" maps: per texel the
// mean direction of the hemisphere rays from the hit on the high surface that meet no
// high mesh (cosine weighted), in the low surface's tangent frame or in object (world)
// space, with per-component flips; the y flip also follows the bake's "Left-Handed"
// orientation in tangent space. Each of the at least 16 sample iterations traces its
// share of the rays, in compute tiles, and writes its mean direction; the engine keeps
// the mean of the iterations. A texel whose rays are all blocked takes the source
// normal.

#include "bake/engine/BakerPassHemisphere.h"

#include <cstdint>

namespace qorv {

class BakerPassBentNormal : public BakerPassHemisphere {
public:
    BakerPassBentNormal();
    // Saves flips, dither, ignore groups, ray count and search distance; the rest of
    // the ray settings always take the constructor's values.
    void write(WriteBlock& block) const override;
    void read(const ReadBlock& block) override;
    // The settings panel of both maps: the ray rows, ignore groups, dither, the flips.
    static void settingsGUI(BakerPass* pass, AutoWindow* panel);

    bool flipX = false;
    bool flipY = false;
    bool flipZ = false;
    bool useTangentSpace = true;

protected:
    void buildMainShader(ShaderResourceDesc& desc) const override;
    // The low meshes drawn again at the iteration's layout: at each texel the traced
    // object-space direction goes into the drawn surface's tangent frame (tangent-space
    // map), is flipped and dithered.
    SmartReference<ShaderResource> createBlit() const override;
    void blitScratchToMain(BakerState& state, rux::Output* target) override;
    bool dithersInTiles() const override { return false; }
};

class BakerPassBentNormalObj : public BakerPassBentNormal {
public:
    BakerPassBentNormalObj();
};

}  // namespace qorv
