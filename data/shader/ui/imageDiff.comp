// Squared differences of every channel (see imageDiffCommon.h).
#define DIFF_CHANNELS 4
#include "imageDiffCommon.h"
