// The single-texture padding look-up's passes. GEO_PASS: the tile's UV triangles drawn
// as the G-buffer's triangle map draws them (with its TILE_MODE_* define). SMEAR_PASS:
// the full-target quad of each smear round.
#ifdef GEO_PASS
#include "renderuvt.vert"
#else
#include "data/shader/paint/quad.vert"
#endif
