// libFuzzer target: ImageLoader::readStreamHDR over arbitrary bytes.

#include "core/MemoryStream.h"
#include "image/codecs/ImageLoader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::MemoryReadStream stream(data, (int64_t)size);
    qorv::SmartReference<qorv::Image> image = qorv::ImageLoader::readStreamHDR(stream);
    // A null image or null data passes as a normal result; otherwise the last byte is indexed, so
    // the reported size must match the buffer.
    if (image && image->getData())
        (void)image->getData()[image->getDataSize() - 1];
    return 0;
}
