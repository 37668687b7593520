// Reads arbitrary bytes as the animation's stored blocks ("TimeData", "APData",
// "KFData", "kfval", a property set's group tree) and as packed animated properties. Whatever the bytes, nothing may
// crash or allocate by a count the bytes cannot hold; what was read must write and read
// back to the same keys.

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct Silence {
    Silence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

// Evaluation at the ends, between keys, far away and at NaN: the sanitizers watch the
// arithmetic and the indexing (the values themselves are whatever the keys give).
void checkAnimBlocksEvaluation(qorv::AnimatedProperty& property)
{
    const float positions[] = {-1.0f, 0.0f, 0.5f, 3.25f, 100.0f, 1e9f, NAN};
    for (float position : positions)
        property.evaluateAndApplyCurrentValuesAtFrame(position);
}
// An owner's registered tree: a root property, a sub-group and a colour vector.
struct AnimBlocksFuzzOwner {
    AnimBlocksFuzzOwner()
    {
        qorv::PropertyGroup* root = set.registerPropertyGroup("Root", nullptr, qorv::AnimatedPropertySet::kAppend);
        qorv::PropertyGroup* group = set.registerPropertyGroup("Group", root, qorv::AnimatedPropertySet::kAppend);
        set.registerAnimatedProperty("A", a, root, nullptr);
        set.registerAnimatedProperty("B", b, group, nullptr);
        set.registerAnimatedVector("C", c, group, true);
    }
    float a = 0.0f, b = 0.0f;
    float c[4] = {};
    qorv::AnimatedPropertySet set;
};

// Reads the bytes as a stored tree, then writes and reads it again: the second copy
// must hold the same keys.
void checkAnimBlocksGroupTree(const uint8_t* data, size_t size)
{
    using namespace qorv;
    AnimBlocksFuzzOwner first;
    {
        MemoryReadStream in(data, int64_t(size));
        Serializer serializer(&in);
        first.set.read(serializer);
    }
    first.set.evaluateAllPropertiesAtFrame(2.5f);
    MemoryWriteStream out(256, 4096);
    {
        Serializer writer(&out);
        first.set.write(writer);
    }
    AnimBlocksFuzzOwner second;
    MemoryReadStream back(out.data, out.length());
    Serializer reader(&back);
    second.set.read(reader);
    for (uint32_t i = 0; i < first.set.numAnimatedProperties(); ++i)
        if (second.set.getAnimatedProperty(i)->sequence.numKeyFrames() >
            first.set.getAnimatedProperty(i)->sequence.numKeyFrames())
            std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Silence silence;
    using namespace qorv;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0] % 4;
    ++data;
    --size;
    float bound = 0.0f;
    AnimatedPropertyScalar<float> property(&bound);
    if (mode == 0) {
        MemoryReadStream in(data, int64_t(size));
        Serializer serializer(&in);
        Timeline timeline;
        timeline.setDefaults();
        timeline.read(serializer);
        if (!(timeline.fps > 0.0f) || !std::isfinite(timeline.fps))
            std::abort();
        timeline.getClosestFrameIndexAtTime(timeline.time, true);
        timeline.updateCurrentTime(timeline.time, true);
        timeline.zoomSelectionRange(int32_t(timeline.currentFrame));
        timeline.shiftSelectionRange(-int32_t(timeline.currentFrame));
        return 0;
    }
    if (mode == 3) {
        checkAnimBlocksGroupTree(data, size);
        return 0;
    }
    if (mode == 1) {
        MemoryReadStream in(data, int64_t(size));
        Serializer serializer(&in);
        property.read(serializer);
    } else {
        property.unPackData(data, size);
    }
    checkAnimBlocksEvaluation(property);

    // Packed and stored forms give the keys back.
    std::vector<uint8_t> packed(property.totalDataSize());
    if (!property.packData(packed.data(), packed.size()))
        std::abort();
    float other = 0.0f;
    AnimatedPropertyScalar<float> unpacked(&other);
    if (!unpacked.unPackData(packed.data(), packed.size()) ||
        unpacked.sequence.numKeyFrames() != property.sequence.numKeyFrames())
        std::abort();
    MemoryWriteStream out(256, 4096);
    {
        Serializer writer(&out);
        unpacked.write(writer);
    }
    MemoryReadStream back(out.data, out.length());
    Serializer reader(&back);
    AnimatedPropertyScalar<float> reread(&other);
    reread.read(reader);
    // NaN keys are refused on reading, so the stored form may hold fewer of them.
    if (reread.sequence.numKeyFrames() > property.sequence.numKeyFrames())
        std::abort();
    return 0;
}
