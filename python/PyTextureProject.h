#pragma once

// What the texture project object and the texture project layers share: the layer
// conversion (a new object of the run-time type of the layer's effect kind) and the
// name look-ups. Include only from python/*.cpp.

#include "python/PyUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class Layer;
template <typename T>
class SmartReference;

extern PyTypeObject PyTextureProjectLayerType;
extern PyTypeObject PyTextureProjectOutputMapType;

namespace pytexproject {

// A new object of the layer's run-time type (made once per interpreter instance and
// kind, and added to the module under its full name); None for null or when no type
// can be made.
PyObject* layerToPyObject(Layer* layer);
// A new list of the layers' objects, in order.
PyObject* layersToList(const std::vector<SmartReference<Layer>>& layers);
// The run-time type of the layer's kind (the effect's base name, "None" for a group),
// or null with the error set.
PyTypeObject* runtimeLayerType(const Layer* layer);
// Case-insensitive look-ups: the channel index, or -1.
int32_t findChannel(const char* name);
// The effect type code of a layer type name (case-insensitive), or 0.
uint32_t findLayerType(const char* name);

// The output-map and export methods of qorv.TextureProjectObject
// (PyTextureProjectOutput.cpp).
PyObject* getOutputMapCount(PyObject* self, PyObject*);
PyObject* getOutputMap(PyObject* self, PyObject* args);
PyObject* addOutputMap(PyObject* self, PyObject* args, PyObject* keywords);
PyObject* removeOutputMap(PyObject* self, PyObject* args);
PyObject* exportOutputMap(PyObject* self, PyObject* args);
PyObject* exportOutputMapTiles(PyObject* self, PyObject* args);
PyObject* exportAllOutputMaps(PyObject* self, PyObject*);
PyObject* generateExportAsset(PyObject* self, PyObject* args);

}  // namespace pytexproject
}  // namespace qorv
