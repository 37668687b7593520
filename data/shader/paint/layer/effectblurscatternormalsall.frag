// The blur of the Normal channel: the plain blur's taps over the stored vectors, whose
// last pass makes each blurred vector unit length again (see BLUR_NORMALS there).
#define BLUR_NORMALS
#include "effectblurscatterall2d.frag"
