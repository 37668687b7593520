// libFuzzer target: ImageLoader::readStreamEXR over arbitrary bytes. tinyexr 1.0.1
// leaks small buffers on some malformed files (see CodecEXR.cpp): run with
// ASAN_OPTIONS=detect_leaks=0.

#include "core/MemoryStream.h"
#include "image/codecs/ImageLoader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::MemoryReadStream stream(data, (int64_t)size);
    qorv::SmartReference<qorv::Image> image = qorv::ImageLoader::readStreamEXR(stream);
    if (image && image->getData())
        (void)image->getData()[image->getDataSize() - 1];
    return 0;
}
