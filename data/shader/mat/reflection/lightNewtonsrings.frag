// Thin-film interference in the light pass.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/reflection/newtonsringsLobe.h"
