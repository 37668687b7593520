// Reads arbitrary bytes as a pasted material surface ("Paste Surface Data" reads the
// clipboard's "MaterialSurface" payload this way, from another program): nothing may
// crash or read past the bytes, and what was read must write, read and write again to
// the same bytes. Read deferred: the texture paths a payload names are not opened here.
//
// Seeds: what surface_paste_fuzz_seeds writes.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "texproject/MaterialSurface.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct SurfacePasteFuzzSilence {
    SurfacePasteFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

std::string surfacePasteFuzzBytes(const qorv::MaterialSurface& surface)
{
    qorv::MemoryWriteStream out(0, 1 << 12);
    {
        qorv::Serializer serializer(&out, qorv::Serializer::HintCopyPaste);
        surface.write(serializer);
    }
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SurfacePasteFuzzSilence silence;
    qorv::MemoryReadStream in(data, int64_t(size));
    qorv::MaterialSurface surface;
    {
        qorv::Serializer serializer(&in, qorv::Serializer::HintCopyPaste);
        surface.read(serializer, true);
    }
    const std::string once = surfacePasteFuzzBytes(surface);
    qorv::MemoryReadStream again(once.data(), int64_t(once.size()));
    qorv::MaterialSurface back;
    {
        qorv::Serializer reread(&again, qorv::Serializer::HintCopyPaste);
        back.read(reread, true);
    }
    if (surfacePasteFuzzBytes(back) != once)
        std::abort();
    return 0;
}
