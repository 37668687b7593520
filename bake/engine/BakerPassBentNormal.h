#pragma once

// The "Bent Normals" (tangent space) and "Bent Normals (Object)" maps: per texel the
// mean direction of the hemisphere rays from the hit on the high surface that meet no
// high mesh (cosine weighted), in the low surface's tangent frame or in object (world)
// space, with per-component flips; the y flip also follows the bake's "Left-Handed"
// orientation in tangent space. Each of the at least 16 sample iterations traces its
// share of the rays and writes its mean direction; the engine keeps the mean of the
// iterations. A texel whose rays are all blocked takes the source normal.

#include "bake/engine/BakerPassAO.h"

#include <cstdint>

namespace qorv {

class BakerPassBentNormal : public BakerPassAO {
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
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
    void bindForPass(BakerState& state) override;
    // The tangent-space map reads the low surface's frame from the raster.
    bool tracesInTiles() const override { return false; }
};

class BakerPassBentNormalObj : public BakerPassBentNormal {
public:
    BakerPassBentNormalObj();
};

}  // namespace qorv
