// Reads arbitrary bytes as a stored bake project ("BakeSO" and its map list) or a bake
// destination ("DBakeSO" with its masks and their DDS blocks), under the hint of the
// first byte. Nothing may crash or allocate by a count or length the bytes cannot back;
// what was read must write and read back to the same bytes (the baker's blocks).

#include "bake/BakerSceneObjects.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "scene/Event.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct BakeObjectsFuzzSilence {
    BakeObjectsFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

// The baker's own bytes: what the object writes after the scene object's base blocks
// (whose transform the scene model may re-derive from what it read).
template <class Object>
std::vector<uint8_t> bakeObjectsFuzzBytes(const Object& object, qorv::Serializer::Hint hint)
{
    qorv::MemoryWriteStream base(4096, 4096);
    qorv::Serializer baseWriter(&base, hint);
    object.qorv::SceneObject::write(baseWriter);
    qorv::MemoryWriteStream out(4096, 4096);
    qorv::Serializer writer(&out, hint);
    object.write(writer);
    const size_t skip = std::min<size_t>((size_t)base.length(), (size_t)out.length());
    return std::vector<uint8_t>(out.data + skip, out.data + out.length());
}

template <class Object>
std::vector<uint8_t> bakeObjectsFuzzWhole(const Object& object, qorv::Serializer::Hint hint)
{
    qorv::MemoryWriteStream out(4096, 4096);
    qorv::Serializer writer(&out, hint);
    object.write(writer);
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

template <class Object>
void bakeObjectsFuzzRead(qorv::Scene& scene, const uint8_t* data, size_t size, qorv::Serializer::Hint hint)
{
    qorv::SmartReference<Object> object(new Object(&scene));
    qorv::MemoryReadStream in(data, (int64_t)size);
    qorv::Serializer reader(&in, hint);
    object->read(reader);
    const std::vector<uint8_t> first = bakeObjectsFuzzBytes(*object, hint);
    const std::vector<uint8_t> whole = bakeObjectsFuzzWhole(*object, hint);
    qorv::SmartReference<Object> again(new Object(&scene));
    qorv::MemoryReadStream back(whole.data(), (int64_t)whole.size());
    qorv::Serializer rereader(&back, hint);
    again->read(rereader);
    if (hint != qorv::Serializer::HintCopyPaste && bakeObjectsFuzzBytes(*again, hint) != first)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BakeObjectsFuzzSilence silence;
    using namespace qorv;
    if (size < 1)
        return 0;
    static const Serializer::Hint kHints[] = {Serializer::HintSceneFile, Serializer::HintUndoHistory,
                                              Serializer::HintSecondaryHistoryA, Serializer::HintCopyPaste};
    const Serializer::Hint hint = kHints[(data[0] >> 1) & 3];
    SmartReference<Scene> scene(new Scene());
    if (data[0] & 1)
        bakeObjectsFuzzRead<BakerDestinationSceneObject>(*scene, data + 1, size - 1, hint);
    else
        bakeObjectsFuzzRead<BakerSceneObject>(*scene, data + 1, size - 1, hint);
    EventQueue::clearEvents();
    return 0;
}
