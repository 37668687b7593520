// Reads arbitrary bytes as a stored stroke ("StrkData" with its brush and material
// surface blocks), as a scene file and as an undo snapshot. Whatever the bytes, nothing
// may crash, no more samples may be made than the bytes could describe, and the samples
// read must write and read back unchanged in number.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "paint/StoredStroke.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct StoredStrokeFuzzSilence {
    StoredStrokeFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

void readStoredStrokeFuzz(const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::Serializer serializer(&in, hint);
    qorv::StoredStroke stroke;
    stroke.read(serializer);
    // Every sample needs at least its 12 bytes of dynamics or 16 of one vector.
    if (stroke.inputs.size() * 12 > size || !stroke.points.empty())
        std::abort();

    qorv::MemoryWriteStream out(0, 1 << 12);
    qorv::Serializer writer(&out, qorv::Serializer::HintUndoHistory);
    stroke.write(writer);
    qorv::MemoryReadStream again(out.data, out.length());
    qorv::Serializer reread(&again, qorv::Serializer::HintUndoHistory);
    qorv::StoredStroke back;
    back.read(reread);
    if (back.inputs.size() != stroke.inputs.size() || back.seed != stroke.seed)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StoredStrokeFuzzSilence silence;
    readStoredStrokeFuzz(data, size, qorv::Serializer::HintSceneFile);
    readStoredStrokeFuzz(data, size, qorv::Serializer::HintUndoHistory);
    return 0;
}
