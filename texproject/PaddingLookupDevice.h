#pragma once

// The device form of PaddingLookup::computePaddingLUT (PaddingLookupDevice.cpp).

#include "core/SmartReference.h"

#include <cstdint>
#include <vector>

namespace qorv {

class SubMeshSceneObject;
class TextureResource;
struct UDIMTile;

namespace PaddingLookup {

// The same look-up as the CPU form, drawn and smeared on the device into `made`. False
// (and `made` null) when the device cannot make it: a program that does not build, a
// size beyond the device's limit, no pass, or a texture the device refuses.
bool computePaddingLUTOnDevice(uint32_t width, uint32_t height, uint32_t passes,
                               const std::vector<SubMeshSceneObject*>& subMeshes, const UDIMTile& tile,
                               int32_t tileMode, SmartReference<TextureResource>& made);

}  // namespace PaddingLookup
}  // namespace qorv
