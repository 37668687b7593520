// Reads arbitrary bytes as the render object's blocks ("SObject", "RenSO"), under the
// scene-file hint or, when the first byte is odd, the undo-track hint. Whatever the
// bytes, no list grows beyond the trusted count or what the bytes hold, and the object
// written back reads back to the same lists.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "scene/Event.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {
struct RenderObjectFuzzSilence {
    RenderObjectFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RenderObjectFuzzSilence silence;
    using namespace qorv;
    if (size == 0)
        return 0;
    const Serializer::Hint hint = (data[0] & 1) ? Serializer::HintSecondaryHistoryA : Serializer::HintSceneFile;
    SmartReference<RenderSceneObject> render(new RenderSceneObject(nullptr));
    {
        MemoryReadStream in(data + 1, (int64_t)size - 1);
        Serializer serializer(&in, hint);
        render->read(serializer);
    }
    // Up to the trusted count missing entries read as 0; beyond it each entry takes at
    // least four bytes of the input.
    const size_t limit = std::max<size_t>(RenderSceneObject::kTrustedListCount, size / 4 + 1);
    if (render->passOptions.cameras.size() > limit || render->passOptions.passes.size() > limit)
        std::abort();
    MemoryWriteStream out(4096, 1 << 26);
    {
        Serializer writer(&out, hint);
        render->write(writer);
    }
    SmartReference<RenderSceneObject> again(new RenderSceneObject(nullptr));
    {
        MemoryReadStream in(out.data, out.length());
        Serializer serializer(&in, hint);
        again->read(serializer);
    }
    if (again->passOptions.cameras.size() != render->passOptions.cameras.size() ||
        again->passOptions.passes.size() != render->passOptions.passes.size())
        std::abort();
    EventQueue::clearEvents();
    return 0;
}
