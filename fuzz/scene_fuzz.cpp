// Reads arbitrary bytes as a scene file or undo snapshot. A read either fails (0)
// or yields a scene with its document root, render object and camera; such a scene
// must write and read back.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "scene/Event.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdlib>

namespace {
struct Silence {
    Silence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Silence silence;
    using namespace qorv;
    const auto hint = size && (data[0] & 1) ? Serializer::HintUndoHistory : Serializer::HintSceneFile;
    SmartReference<Scene> scene(new Scene());
    MemoryReadStream in(data, (int64_t)size);
    Serializer serializer(&in, hint);
    const int result = scene->read(serializer);
    if (result == 1) {
        if (!scene->document || !scene->render || !scene->camera || scene->root.get() != (SceneObject*)scene->document)
            std::abort();
        MemoryWriteStream out(4096, 4096);
        Serializer writer(&out, hint);
        scene->write(writer);
        SmartReference<Scene> again(new Scene());
        MemoryReadStream back(out.data, out.length());
        Serializer reader(&back, hint);
        if (again->read(reader) != 1)
            std::abort();
    } else if (result != 0) {
        std::abort();
    }
    EventQueue::clearEvents();
    return 0;
}
