#pragma once
// All of the geometry value types and helpers at once.

#include "core/MathUtil.h"
#include "core/Matrix.h"
#include "core/Quat.h"
#include "core/Units.h"
#include "core/Vector.h"
