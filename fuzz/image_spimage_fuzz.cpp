// libFuzzer target: a "Spimage" block and its "Blob" blocks read from arbitrary bytes,
// then the chunks rebuilt into one image.

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/texture/SparseImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qorv::MemoryReadStream stream(data, (int64_t)size);
    qorv::Serializer serializer(&stream, qorv::Serializer::HintUndoHistory);
    qorv::SparseImage sparse;
    sparse.read(serializer);
    qorv::SmartReference<qorv::Image> image = sparse.getReconstitutedImage();
    (void)image;
    return 0;
}
