#pragma once
// The shader piles live with the device layer, where the paint tools below the
// compositor reach them too.
#include "rux/src/ShaderPile.h"
