/*
 * Keeps every pass as a concrete member and also reaches it through a base pointer, so code can
 * set one pass by name or walk them all alike. The pointers in the list own nothing and are valid
 * as long as the object itself.
 */
#pragma once

// One instance of every bake pass, owned by a bake project for its whole life, and
// their map-list order (`list`): all iteration over a project's maps uses it.

#include "bake/BakerPassAlpha.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerPassBentNormal.h"
#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerPassMaterial.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerPassSurface.h"
#include "bake/engine/BakerPassThickness.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerPassWireframe.h"

#include <array>

namespace qorv {

struct BakerProjectPasses {
    // Adding a pass takes three edits: the member, its entry in the constructor's list and this
    // count.
    static constexpr size_t kCount = 31;

    BakerProjectPasses();
    // A copied list would still point at the passes of the object copied from, and would dangle
    // once that was destroyed. Deleting the copy also leaves no implicit move.
    BakerProjectPasses(const BakerProjectPasses&) = delete;
    BakerProjectPasses& operator=(const BakerProjectPasses&) = delete;

    BakerPassNormal normal;
    BakerPassNormalObj normalObj;
    BakerPassHeight height;
    BakerPassPosition position;
    BakerPassMaterialAlbedo materialAlbedo;
    BakerPassMaterialGloss materialGloss;
    BakerPassMaterialSpecular materialSpecular;
    BakerPassMaterialAlbedoMetalness materialAlbedoMetalness;
    BakerPassMaterialRoughness materialRoughness;
    BakerPassMaterialMetalness materialMetalness;
    BakerPassMaterialEmissive materialEmissive;
    BakerPassMaterialTransparency materialTransparency;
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
    BakerPassLightFull lightFull;
    BakerPassLightDiffuse lightDiffuse;
    BakerPassLightSpecular lightSpecular;
    BakerPassLightIndirect lightIndirect;

    // The passes above in map-list order.
    std::array<BakerPass*, kCount> list;
};

}  // namespace qorv
