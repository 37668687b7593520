#pragma once

// The fix-up pass between the HLSL front end and the validator. The front end's output
// needs these changes before Vulkan can use it:
//   - stage inputs and outputs get Location n from their ATTRIBn / VARYINGn semantic
//     (PATCHCONSTn: 16 + n) instead of their declaration order; overlapping locations
//     are refused;
//   - the semantic strings and the extension that carries them are removed;
//   - integer (and double) inputs of the pixel stage are decorated Flat;
//   - the pixel input with the internal RUX_SAMPLEMASK semantic (IN_COVERAGE) becomes
//     the SampleMask built-in, read through element 0;
//   - SV_Barycentrics is refused (the device offers no barycentric coordinates);
//   - resource arrays declared with kUnboundedArrayMarker elements become runtime arrays;
//   - dynamic indices into resource arrays are decorated NonUniform (with the
//     capabilities that needs), since the front end cannot express it;
//   - the Geometry capability goes when no primitive-ID, layer or viewport built-in is
//     left outside the geometry stage (unused pixel-stage built-ins keep it otherwise).

#include <cstdint>
#include <string>

#include "rux/src/ShaderParam.h"

namespace rux::spirv {

class Module;

// The element count that marks a resource array as unbounded in the preamble's global
// declarations (RUX_UNBOUNDED_ARRAY); no real declaration uses it.
constexpr uint32_t kUnboundedArrayMarker = 524287;

// Applies every change above. False with a reason (the module is then unusable).
bool postProcess(Module& module, ShaderType stage, std::string& error);

} // namespace rux::spirv
