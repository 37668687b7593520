#pragma once
// The descriptor lives with the mesh code; this header keeps older includes working.
#include "geometry/MeshSubdivisionDescriptor.h"
