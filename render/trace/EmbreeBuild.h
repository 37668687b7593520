#pragma once

// The one place that names Embree: its generic BVH builder (Embree 3.13 on this
// platform; the builder calls, arguments and callbacks are those of later versions
// too). Only the builder's source includes this header.

#include <embree3/rtcore.h>
#include <embree3/rtcore_builder.h>
