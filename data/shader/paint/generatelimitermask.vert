// The limiter mask is drawn over the full level quad.
#include "data/shader/paint/quad.vert"
