// Thin-film interference in the ray-traced and hybrid hit passes.
#include "data/shader/mat/matCommon.h"
#include "data/shader/mat/reflection/newtonsringsLobe.h"
