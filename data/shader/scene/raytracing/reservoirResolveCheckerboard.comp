// "Downscale Checkerboard Reservoir": the half-resolution bounce light of the pixels
// that traced a path this frame (reservoirDownsample.comp).
#define HYBRID_TRACED_ONLY
#include "data/shader/scene/raytracing/reservoirDownsample.comp"
