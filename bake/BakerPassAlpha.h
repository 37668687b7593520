#pragma once

// The "Alpha Mask" map: white where a texel's ray met a source mesh, the background
// (transparent black) elsewhere. Its shading is the subroutine "bakeAlpha"
// (data/shader/bake/bakeAlpha.frag); the map has no settings of its own.

#include "bake/engine/BakerPassSimpleIntersect.h"

namespace qorv {

class BakerPassAlpha : public BakerPassSimpleIntersect {
public:
    BakerPassAlpha();

protected:
    void buildIntersectionShader(ShaderResourceDesc& desc) const override;
};

}  // namespace qorv
