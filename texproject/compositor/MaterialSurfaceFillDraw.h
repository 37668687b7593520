#pragma once
// The material surface's fill draws for layer render configurations (declared with the
// surface); installing it lets HistogramDB take material-channel means through it.

#include <cstddef>

namespace qorv {

// Makes HistogramDB render material channels through the surface fill.
void installMaterialSurfaceFill();

// How many programs the surface fill has made (one per permutation asked for) on the
// running device.
size_t materialSurfaceFillProgramCount();

}  // namespace qorv
