#pragma once

// qorv.Material and qorv.MaterialSubroutine, and the module's material look-ups
// (qorv.findMaterial, qorv.getAllMaterials).

#include <Python.h>

namespace qorv {

extern PyTypeObject PyMaterialType;
extern PyTypeObject PyMaterialSubroutineType;

// findMaterial(name: str) -> qorv.Material: the scene's material of that name, or None.
PyObject* pyFindMaterial(PyObject* self, PyObject* args);
// getAllMaterials() -> List[qorv.Material]: every material of the scene, in name order.
PyObject* pyGetAllMaterials(PyObject* self, PyObject* args);

}  // namespace qorv
