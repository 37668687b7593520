#pragma once

// The source materials' shading normals (normal maps, bumps) for one sample iteration:
// a material pass that draws, per source material with normal detail, the material's
// world-space shading normal at each texel's hit into the state's materialNormals
// (alpha 1 where drawn). The Normals maps, occlusion and curvature read it where it
// covers a texel, else the hit's interpolated normal. The engine makes one per bake
// state, and only when some source material has normal detail: a bake without any
// compiles and draws nothing more.

#include "bake/engine/BakerPassMaterial.h"
#include "rux/src/States.h"

#include <cstdint>

namespace qorv {

class Material;

class BakerPassNormalHelper : public BakerPassMaterialIntersect {
public:
    BakerPassNormalHelper();
    ~BakerPassNormalHelper() override;

    // Renders (a tile of) this iteration's material normals into materialNormals; once
    // the last tile is drawn the stamp names this generation and iteration.
    void process(BakerState& state) override;
    SmartReference<BakerPostTask> onFinish(BakerState&) override { return {}; }

    // The render is current: nothing else drew into the target since, and it is this
    // sample iteration's.
    bool current(const BakerState& state) const;
    // For a pass that reads the material normals: renders them when stale. False when
    // they still need more calls (state.pendingWork is then positive): the caller ends
    // its call without work. True at once without normals pass.
    static bool ready(BakerState& state);
    // A surface slot holding a normal or detail map in some layer. An empty normal map
    // slot (the default material's) and a bevel alone do not count: occlusion lifts
    // its rays for a bevel instead.
    static bool hasNormalDetail(const Material* material);
    // Makes materialNormals: the map-sized float target and normalsPass when a source
    // material has normal detail, else the 1 x 1 stand-in. False (logged) when the
    // device refuses the target; the maps then read the hits' normals.
    static bool prepare(BakerState& state);

    // Binds tMatNormals and uMatNormals for the bake programs (bakeMatNormals.h): the
    // normals when the pass reads them and the bake has them, else the stand-in, off.
    static void bind(BakerState& state, bool reads);

    int64_t stampGeneration = -1;
    uint32_t stampIteration = 0;

protected:
    bool shadesMaterial(const Material* material) const override;

private:
    rux::BlendState mNoBlend;
};

}  // namespace qorv
