#pragma once

// The instance layout of qorv.Mesh (PyMesh.cpp), shared with the mesh object binding
// (PyMeshObject.cpp, qorv.MeshObject), which reads and sets its mesh. Include only from
// python/*.cpp.

#include "python/PyUtils.h"

#include "geometry/Mesh.h"

namespace qorv {

struct PyMesh {
    PyObject_HEAD
    SmartReference<Mesh> mesh;
};

}  // namespace qorv
