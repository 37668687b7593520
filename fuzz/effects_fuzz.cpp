// Reads arbitrary bytes as the stored blocks of every layer effect the factory makes.
// Whatever the bytes, each effect keeps its 24 stored hashes and a usable id, answers no
// channel of 24 or above, writes itself out again, and reads that back to the same
// bytes. Seeds: the fx_<code>.blk files the effects tests write with
// LANTRIX_TEST_IMAGES set.

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "effects/Effect.h"
#include "effects/EffectFactory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void effectsFuzzWrite(const qorv::Effect& effect, qorv::MemoryWriteStream& out)
{
    qorv::Serializer writer(&out, qorv::Serializer::HintSceneFile);
    effect.write(writer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    for (uint32_t code : builtEffectTypes()) {
        SmartReference<Effect> effect = allocateEffectByType(code, nullptr);
        if (!effect)
            abort();
        MemoryReadStream in(data, int64_t(size));
        Serializer reader(&in, Serializer::HintSceneFile);
        effect->read(reader);
        if (effect->getUID() == 0 || (effect->getUID() >> 63) != 0)
            abort();
        if (effect->relevant(24) || effect->relevant(0xFFFFFFFFu))
            abort();
        MemoryWriteStream first(4096, 4096);
        effectsFuzzWrite(*effect, first);
        SmartReference<Effect> again = allocateEffectByType(code, nullptr);
        MemoryReadStream back(first.data, first.length());
        Serializer rereader(&back, Serializer::HintSceneFile);
        again->read(rereader);
        MemoryWriteStream second(4096, 4096);
        effectsFuzzWrite(*again, second);
        if (first.length() != second.length() || std::memcmp(first.data, second.data, size_t(first.length())) != 0)
            abort();
    }
    return 0;
}
