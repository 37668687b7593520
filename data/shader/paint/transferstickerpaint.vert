// The transfer tools' sticker passes draw a sticker's triangles (transferstickerlayout.h).
#include "transferstickerlayout.h"
