/*
 * Configures the pass from the Alpha row of the map table and names the one subroutine its
 * intersection shader uses.
 */
#include "bake/BakerPassAlpha.h"

#include "bake/engine/BakerMapTable.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

BakerPassAlpha::BakerPassAlpha() {
    BakerMapTable::configure(*this, BakerMapTable::Alpha, nullptr);
}

void BakerPassAlpha::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeAlpha", {}});
}

}  // namespace qorv
