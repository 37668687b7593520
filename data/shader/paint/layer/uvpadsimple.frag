// The look-up padding of a single texture: each texel takes the source texel its look-up
// names, as the G-buffer's limiter padding does (every texel of such a look-up names one,
// so the average is never read).
#include "padlimiter.frag"
