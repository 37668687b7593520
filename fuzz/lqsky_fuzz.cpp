// libFuzzer target: sky files ("lqsky") and the sky blocks of scene files, read by
// SkyBoxResource::create over arbitrary bytes, then written back.

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/Image.h"
#include "render/SkyBoxResource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::MemoryReadStream stream(data, (int64_t)size);
    qorv::Serializer serializer(&stream);
    qorv::SmartReference<qorv::SkyBoxResource> sky = qorv::SkyBoxResource::create(serializer);
    // Touch what was read, so a size that lies about its pixels shows up.
    for (qorv::Image* image : {sky->reflectionImage.get(), sky->backgroundImage.get(), sky->importanceImage.get()})
        if (image && image->getData() && image->getDataSize())
            (void)image->getData()[image->getDataSize() - 1];
    qorv::MemoryWriteStream out(0, 1 << 16);
    qorv::Serializer writer(&out);
    (void)sky->write(writer, size & 1);
    return 0;
}
