#pragma once

// The family of maps read from the traced intersections alone (height, position, the
// ID maps): every destination sub-mesh is drawn in UV space with one program
// ("data/shader/bake/intersect.vert" with "data/shader/bake/intersectProcess.frag")
// into which each pass plugs its subroutine (a file of data/shader/bake/ defining
// bakeHitValue) and defines. Texels whose ray met no source keep the background.

#include "bake/engine/BakerPass.h"

#include <cstdint>

namespace qorv {

class ShaderResource;
struct ShaderResourceDesc;

class BakerPassSimpleIntersect : public BakerPass {
public:
    ~BakerPassSimpleIntersect() override;

    bool readsIntersections() const override { return true; }
    // Builds the pass's program once (kept for the pass's life).
    void loadResources(BakerState& state) override;
    // One sample iteration: clears to the background at the first, draws every group's
    // destinations through the hits, takes one map's cost from the budget.
    void process(BakerState& state) override;

    SmartReference<ShaderResource> processShader;

protected:
    // Adds the pass's subroutine and defines.
    virtual void buildIntersectionShader(ShaderResourceDesc& desc) const = 0;
    // The pass's parameters, after the family's (the program is bound).
    virtual void bindForPass(BakerState&) {}
    // Before the destinations of group `group` are drawn.
    virtual void bindForGroup(BakerState&, uint32_t) {}
};

}  // namespace qorv
