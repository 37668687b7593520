// The format-converting copy is drawn over the full destination quad.
#include "data/shader/paint/quad.vert"
