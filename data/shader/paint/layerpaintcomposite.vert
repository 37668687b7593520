// The paint compositor's and the flood fill's full-target passes draw the full-target
// quad.
#include "quad.vert"
