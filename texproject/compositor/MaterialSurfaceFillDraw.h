#pragma once
// The material surface's fill draws for layer render configurations (declared with the
// surface); installing it lets HistogramDB take material-channel means through it.

namespace qorv {

// Makes HistogramDB render material channels through the surface fill.
void installMaterialSurfaceFill();

}  // namespace qorv
