#pragma once

// The layout of qorv.Mesh, shared with the mesh object binding. Include only from
// python/*.cpp.

#include "python/PyUtils.h"

#include "geometry/Mesh.h"

namespace qorv {

struct PyMeshObject {
    PyObject_HEAD
    SmartReference<Mesh> mesh;
};

}  // namespace qorv
