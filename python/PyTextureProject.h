#pragma once

// What the texture project object and the texture project layers share: the layer
// conversion (a new object of the run-time type of the layer's effect kind) and the
// name look-ups. Include only from python/*.cpp.

#include "python/PyUtils.h"

#include <cstdint>
#include <string>

namespace qorv {

class Layer;

extern PyTypeObject PyTextureProjectLayerType;

namespace pytexproject {

// A new object of the layer's run-time type (made once per interpreter instance and
// kind, and added to the module under its full name); None for null or when no type
// can be made.
PyObject* layerToPyObject(Layer* layer);
// The run-time type of a kind (the effect's base name, "None" for a group), or null
// with the error set.
PyTypeObject* runtimeLayerType(const std::string& baseName);
// Case-insensitive look-ups: the channel index, or -1.
int32_t findChannel(const char* name);
// The effect type code of a layer type name (case-insensitive), or 0.
uint32_t findLayerType(const char* name);

}  // namespace pytexproject
}  // namespace qorv
