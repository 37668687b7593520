/*
 * Points the list at the object's own members, in map-list order. The initializer needs exactly
 * kCount entries: one too many does not compile, and one too few leaves a null pointer at the end
 * without any error.
 */
#include "bake/BakerProjectPasses.h"

namespace qorv {

BakerProjectPasses::BakerProjectPasses()
    : list{&normal,           &normalObj,         &height,
           &position,         &materialAlbedo,    &materialGloss,
           &materialSpecular, &materialAlbedoMetalness, &materialRoughness,
           &materialMetalness, &materialEmissive, &materialTransparency,
           &vertexColor,      &materialID,        &objectID,
           &groupID,          &curvature,         &convexity,
           &concavity,        &uvIsland,          &wireframe,
           &alpha,            &ao,                &ao2,
           &thickness,        &bentNormal,        &bentNormalObj,
           &lightFull,        &lightDiffuse,      &lightSpecular,
           &lightIndirect} {}

}  // namespace qorv
