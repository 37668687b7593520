#pragma once

// What the texture project object and the texture project layers share: the layer
// conversion (a new object of the run-time type of the layer's effect kind) and the
// name look-ups. Include only from python/*.cpp.

#include "python/PyUtils.h"

#include "effects/Effect.h"

#include <cstdint>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace qorv {

class Layer;
template <typename T>
class SmartReference;

extern PyTypeObject PyTextureProjectLayerType;
extern PyTypeObject PyTextureProjectOutputMapType;
extern PyTypeObject PyGradientDataType;
extern PyTypeObject PyLevelDataType;
extern PyTypeObject PySplineType;
extern PyTypeObject PyProjectorType;
extern PyTypeObject PyMaterialSurfaceMapType;
extern PyTypeObject PyTextureProjectLayerMapsType;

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

// The layer a layer object holds, or null; raises nothing.
Layer* heldLayer(PyObject* layerObject);
// "tile count" -> "tileCount"; the first character stays as it is.
std::string camelCase(std::string text);

// The layer value objects (PyLayerValues.cpp).
// An effect's script property by name: its own registrations, then the material
// surface ("channel") and its projector ("projection") of a fill or a decal.
bool findEffectVar(Effect* effect, const std::string& name, Effect::PyGetSetVars::Var& out);
// Every script property of an effect, in name order.
std::map<std::string, Effect::PyGetSetVars::Var> effectVars(Effect* effect);
bool isProjector(const std::type_info& type);
bool isMaterialSurface(const std::type_info& type);
// A new qorv.Projector for the named projector property of the layer object's effect.
PyObject* newProjector(PyObject* layerObject, const std::string& property);
// A new qorv.TextureProjectLayerMaps for the layer object: one dictionary per map with
// the effect's per-map values, None for maps without any.
PyObject* configureMaps(PyObject* layerObject);
// The "material" attribute of a layer whose effect lays a material surface.
PyObject* surfaceMaterialGet(PyObject* self, void* closure);
int surfaceMaterialSet(PyObject* self, PyObject* value, void* closure);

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
