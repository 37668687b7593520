// The export preview's view rectangle: drawn as the rectangle pass over the preview's
// part of the view (uRect), vUV across it for the packed output map.

#include "rect.vert"
