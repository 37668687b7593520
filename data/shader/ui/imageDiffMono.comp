// Squared differences of the first channel only, for one- and two-channel images
// (see imageDiffCommon.h).
#define DIFF_CHANNELS 1
#include "imageDiffCommon.h"
