// Reads arbitrary bytes as a stored surface contact ("SContact"), as a scene file and as
// an undo snapshot. Whatever the bytes, nothing may crash, no sub-mesh may be bound by
// reading, and what was read must write, read and write again to the same bytes.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "paint/StrokePoint.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct SurfaceContactFuzzSilence {
    SurfaceContactFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

std::string surfaceContactFuzzBytes(const qorv::SurfaceContact& contact)
{
    qorv::MemoryWriteStream out(0, 1 << 10);
    qorv::Serializer serializer(&out, qorv::Serializer::HintUndoHistory);
    contact.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

void readSurfaceContactFuzz(const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::Serializer serializer(&in, hint);
    qorv::SurfaceContact contact;
    contact.read(serializer);
    if (contact.subMesh || contact.triIndex < -1 || contact.triIndex >= int64_t(0xFFFFFFFF))
        std::abort();
    const std::string once = surfaceContactFuzzBytes(contact);
    qorv::MemoryReadStream again(once.data(), int64_t(once.size()));
    qorv::Serializer reread(&again, qorv::Serializer::HintUndoHistory);
    qorv::SurfaceContact back;
    back.read(reread);
    if (surfaceContactFuzzBytes(back) != once)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SurfaceContactFuzzSilence silence;
    readSurfaceContactFuzz(data, size, qorv::Serializer::HintSceneFile);
    readSurfaceContactFuzz(data, size, qorv::Serializer::HintUndoHistory);
    return 0;
}
