// Reads arbitrary bytes as a bake project's map block through a bake pass's settings
// reader ("sk", "of", "sf" behind the pass's key). Whatever the bytes, nothing may crash
// or allocate by a length the bytes cannot hold; what was read must write and read back
// to the same settings.

#include "bake/engine/BakerPass.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct BakePassFuzzSilence {
    BakePassFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

class BakePassFuzzPass : public qorv::BakerPass {
public:
    BakePassFuzzPass() { configureMap("Ambient Occlusion", "Lighting", "baker_lighting_aomap", "ao", "ao", nullptr, false); }
    void process(qorv::BakerState&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BakePassFuzzSilence silence;
    qorv::MemoryReadStream in(data, (int64_t)size);
    qorv::Serializer reader(&in);
    qorv::ReadBlock block(0, reader);
    BakePassFuzzPass pass;
    pass.read(block);

    // Round trip of what was read.
    qorv::MemoryWriteStream out(256, 4096);
    qorv::Serializer writer(&out);
    {
        qorv::WriteBlock written("bakemaps", writer);
        pass.write(written);
        if (!written.commit())
            abort();
    }
    qorv::MemoryReadStream again(out.data, out.length());
    qorv::Serializer rereader(&again);
    qorv::ReadBlock reread("bakemaps", rereader);
    BakePassFuzzPass copy;
    copy.read(reread);
    if (copy.map.suffix != pass.map.suffix || copy.overrideSoften != pass.overrideSoften ||
        std::memcmp(&copy.softenStrength, &pass.softenStrength, sizeof(float)) != 0)
        abort();
    return 0;
}
