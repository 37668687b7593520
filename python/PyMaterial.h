#pragma once

// qorv.Material and qorv.MaterialSubroutine, and the module's material look-ups
// (qorv.findMaterial, qorv.getAllMaterials).

#include <Python.h>

namespace qorv {

extern PyTypeObject PyMaterialType;
extern PyTypeObject PyMaterialSubroutineType;

class Material;

// A new qorv.Material naming the material (None for null).
PyObject* pyWrapMaterial(const Material* material);
// The material a qorv.Material names, or null with TypeError raised (not a material
// wrapper, a wrapper left over from another scene, or no material of its name).
Material* pyConvertMaterial(PyObject* object);

// findMaterial(name: str) -> qorv.Material: the scene's material of that name, else
// ReferenceError.
PyObject* pyFindMaterial(PyObject* self, PyObject* args);
// importMaterial(filePath: str, name: str = '') -> qorv.Material: a material file
// stored under the name (the file's name when empty, made unique); None when the file
// is no material.
PyObject* pyImportMaterial(PyObject* self, PyObject* args);
// getSelectedMaterial() -> qorv.Material: the material palette's selection, or None.
PyObject* pyGetSelectedMaterial(PyObject* self, PyObject* args);
// getSelectedMaterialGroup() -> List[qorv.Material]: the group of the selected material
// in group order; None when it is in none or the group is empty.
PyObject* pyGetSelectedMaterialGroup(PyObject* self, PyObject* args);
// getAllMaterials() -> List[qorv.Material]: every material of the scene, in name order.
PyObject* pyGetAllMaterials(PyObject* self, PyObject* args);

}  // namespace qorv
