// The limiter padding of single textures is drawn over the full target quad.
#include "data/shader/paint/quad.vert"
