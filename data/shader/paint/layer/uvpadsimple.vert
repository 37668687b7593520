// The look-up padding of a single texture is drawn over the full target quad.
#include "data/shader/paint/quad.vert"
