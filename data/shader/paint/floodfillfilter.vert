// The flood fill's prepass draws the tile's meshes in its UV space as a selection's
// back-face culling draws them.
#include "selection/cull.vert"
