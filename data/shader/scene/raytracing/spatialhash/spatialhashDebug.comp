// "SpatialHashDebug" (view 30): what the radiance cache holds for each first hit's cell
// (black where it holds nothing) into the running sum, and what the camera rays that
// left the scene see; the frame's picture in that view, drawn instead of the composite.
// It is the composite's program with its cache view (radianceCompositeHybrid.comp).
#ifndef HYBRID_SPATIAL_HASH_VIEW
#define HYBRID_SPATIAL_HASH_VIEW
#endif
#include "data/shader/scene/radianceCompositeHybrid.comp"
