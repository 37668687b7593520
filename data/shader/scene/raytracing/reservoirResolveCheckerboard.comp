// "Downscale Checkerboard Reservoir": the half-resolution bounce light of the pixels
// that traced a path this frame, or with RESERVOIR_SPECULAR the reflections of the
// pixels that traced a reflection ray (reservoirDownsample.comp).
#define HYBRID_TRACED_ONLY
#include "data/shader/scene/raytracing/reservoirDownsample.comp"
