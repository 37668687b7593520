#pragma once
// The error measure of a key set on the device: a render through the keys is compared
// with the reference render of the same input through the real stack, and the squared
// errors (in 8-bit steps) are summed per input level into 256 bins of {sum, count}.
// Only those 2048 bytes come back to the processor. Main thread.
//
// The four-channel shader compares all four components; one- and two-channel
// reference formats use the one-component shader (red only). A bin's sum is a 32-bit
// word: at 8-bit errors it holds at least 66 000 texels of the largest error, far more
// than the 256 x 256 noise test puts into one bin.

#include "texproject/compositor/quantum/QuantumCompositor.h"

#include <cstdint>

namespace rux {
class Buffer;
class Texture;
}

namespace qorv::QuantumTesting {

// Bytes the histogram buffer is made with (zero-filled); the bins use the first 2048.
constexpr uint32_t kErrorHistogramBufferBytes = 4096;

// Fills words (256 x {sum of squared errors, count}) from the three textures, all of
// the reference's size. False, with words untouched, when a texture is missing, the
// shader cannot be made or the buffer cannot be created or read.
bool readErrorHistogram(const rux::Texture* reference, const rux::Texture* test, const rux::Texture* input,
                        rux::Buffer& buffer, uint32_t words[512]);

// The reduced measure (QCErrorData::fromHistogram); unmeasured (rms -1) on failure.
QCErrorData buildErrorHistogram(const rux::Texture* reference, const rux::Texture* test,
                                const rux::Texture* input, rux::Buffer& buffer);

} // namespace qorv::QuantumTesting
