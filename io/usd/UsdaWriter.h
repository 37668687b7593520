#pragma once
// The USDA 1.0 text writer: the layer's metadata (defaultPrim, upAxis, metersPerUnit,
// subLayers), def/over/class prims with their type, apiSchemas, active and
// instanceable, properties with their type, custom and uniform, default values,
// connections, relationship targets, time samples and the interpolation and
// elementSize metadata. Floats are written in their shortest round-trip form, so
// reading the text back gives the same bits; a non-finite number is written as 0.

#include "io/usd/UsdLayer.h"

#include <string>

namespace qorv::usd {

std::string writeUsdaText(const Layer& layer);

// The text through a temporary file renamed over path: false (logged, with the path)
// when it cannot be written; an older file is then kept and no partial file is left.
bool writeUsdaFile(const Layer& layer, const std::string& path);

}  // namespace qorv::usd
