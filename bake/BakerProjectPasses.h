#pragma once

// One instance of every bake pass, owned by a bake project for its whole life, and
// their map-list order (`list`): all iteration over a project's maps uses it.

#include "bake/BakerPassAlpha.h"
#include "bake/BakerPassPending.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerPassSurface.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerPassWireframe.h"

#include <array>

namespace qorv {

struct BakerProjectPasses {
    static constexpr size_t kCount = 31;

    BakerProjectPasses();
    BakerProjectPasses(const BakerProjectPasses&) = delete;
    BakerProjectPasses& operator=(const BakerProjectPasses&) = delete;

    BakerPassNormal normal;
    BakerPassNormalObj normalObj;
    BakerPassHeight height;
    BakerPassPosition position;
    BakerPassPending materialAlbedo{BakerMapTable::MaterialAlbedo};
    BakerPassPending materialGloss{BakerMapTable::MaterialGloss};
    BakerPassPending materialSpecular{BakerMapTable::MaterialSpecular};
    BakerPassPending materialAlbedoMetalness{BakerMapTable::MaterialAlbedoMetalness};
    BakerPassPending materialRoughness{BakerMapTable::MaterialRoughness};
    BakerPassPending materialMetalness{BakerMapTable::MaterialMetalness};
    BakerPassPending materialEmissive{BakerMapTable::MaterialEmissive};
    BakerPassPending materialTransparency{BakerMapTable::MaterialTransparency};
    BakerPassVertexColor vertexColor;
    BakerPassMaterialID materialID;
    BakerPassObjectID objectID;
    BakerPassGroupID groupID;
    BakerPassCurvature curvature;
    BakerPassConvexity convexity;
    BakerPassConcavity concavity;
    BakerPassUVIsland uvIsland;
    BakerPassWireframe wireframe;
    BakerPassAlpha alpha;
    BakerPassAO ao;
    BakerPassAO2 ao2;
    BakerPassThickness thickness;
    BakerPassBentNormal bentNormal;
    BakerPassBentNormalObj bentNormalObj;
    BakerPassPending lightFull{BakerMapTable::LightFull};
    BakerPassPending lightDiffuse{BakerMapTable::LightDiffuse};
    BakerPassPending lightSpecular{BakerMapTable::LightSpecular};
    BakerPassPending lightIndirect{BakerMapTable::LightIndirect};

    // The passes above in map-list order.
    std::array<BakerPass*, kCount> list;
};

}  // namespace qorv
