// Reads arbitrary bytes as a groom's "HairSO" and "Curve" blocks with their raw
// blocks. Whatever the bytes, the curves kept must lie inside their arrays, and a
// groom written back must read back to the same counts.

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "scene/Event.h"
#include "scene/HairSceneObject.h"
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
    SmartReference<HairSceneObject> groom(new HairSceneObject(nullptr));
    {
        MemoryReadStream in(data, (int64_t)size);
        Serializer serializer(&in);
        groom->read(serializer);
    }
    const CurveDesc& curves = groom->getCurveDesc();
    if (!HairSceneObject::curvesInBounds(curves))
        std::abort();
    MemoryWriteStream out(4096, 1 << 28);
    {
        Serializer writer(&out);
        groom->write(writer);
    }
    SmartReference<HairSceneObject> again(new HairSceneObject(nullptr));
    {
        MemoryReadStream back(out.data, out.length());
        Serializer reader(&back);
        again->read(reader);
    }
    const CurveDesc& read = again->getCurveDesc();
    if (read.controlPoints.size() != curves.controlPoints.size() || read.curves.size() != curves.curves.size() ||
        read.knots.size() != curves.knots.size())
        std::abort();
    EventQueue::clearEvents();
    return 0;
}
