// Reads arbitrary bytes as an external model's stored animation: the animation set's
// "AnimSet" with its clips, the imported set's blocks (takes, records, skeleton and
// blend-shape deformers, matrix table), its undo form, or its packed bytes. Whatever the bytes, nothing may crash, hang on a
// count or allocate by a count the bytes cannot hold; posing what was read must stay in
// bounds; and what was read must write, read and write again to the same bytes.

#include "anim/AnimationSet.h"
#include "anim/ImportedAnimationSet.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
struct ImportedFuzzSilence {
    ImportedFuzzSilence()
    {
        const char* argv[] = {"fuzz", "-log-none"};
        qorv::Log::boot(2, argv);
    }
};

std::string importedFuzzWrite(const qorv::AnimationSet& set,
                              qorv::Serializer::Hint hint = qorv::Serializer::HintSceneFile)
{
    qorv::MemoryWriteStream out(1 << 16, 1 << 16);
    qorv::Serializer writer(&out, hint);
    set.write(writer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

// Poses every take, record and deformer at a few times, as the scene's tick would.
void importedFuzzPose(const qorv::AnimationSet& set)
{
    using namespace qorv;
    const ImportedAnimationSet& imported = set.importedAnimation;
    const double times[] = {-1.0, 0.0, 0.5, 3.25, 1e6, NAN};
    for (uint32_t t = 0; t < imported.getNumAnimations() && t < 4; ++t)
        for (uint32_t o = 0; o < imported.animations[t].objects.size() && o < 16; ++o)
            for (const double time : times) {
                matrix m;
                imported.getAnimatedTransform(t, o, time, m, true, false);
                imported.getAnimatedTransform(t, o, time, m, false, false);
                imported.isVisibleAtTime(t, o, time);
            }
    for (const float time : {0.0f, 0.75f, 1e5f, float(NAN)}) {
        int take = 0;
        float takeTime = 0;
        const int entries = int(imported.getNumAnimations() + set.customClips.size()) + 2;
        for (int index = -1; index < entries && index < 8; ++index)
            set.queryAnimationState(nullptr, 30.0f, time, take, takeTime, index);
    }
    for (uint32_t d = 0; d < imported.numDeformers(); ++d) {
        AnimationDeformer* deformer = imported.deformer(d);
        if (deformer->kind == kSkeletonDeformer) {
            auto* skeleton = static_cast<AnimationDeformerSkeleton*>(deformer);
            skeleton->poseClusters(imported, 0, skeleton->objectIndex, 0.5, true);
            const size_t floats = size_t(skeleton->linkedVertexCount()) * 3;
            if (floats > (size_t(1) << 24))
                continue;
            std::vector<float> positions(floats), normals(floats), tangents(floats), bitangents(floats);
            skeleton->skin(nullptr, imported.scale, positions.data(), normals.data(), tangents.data(),
                           bitangents.data());
        } else if (deformer->kind == kBlendShapeDeformer) {
            auto* shapes = static_cast<AnimationDeformerBlendShapes*>(deformer);
            if (shapes->restPositions.size() != size_t(shapes->vertexCount) * 3)
                continue;
            std::vector<float> shaped(shapes->restPositions.size());
            for (uint32_t take = 0; take < 2; ++take)
                shapes->shapePositions(take, 7.5, shapes->restPositions.data(), shaped.data(), shapes->vertexCount);
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ImportedFuzzSilence silence;
    using namespace qorv;
    if (size < 1)
        return 0;
    // The first byte picks the entry: the imported set's blocks, the whole "AnimSet", the
    // packed bytes, or the imported set's undo form.
    const uint8_t entry = data[0] % 4;
    ++data;
    --size;
    AnimationSet first;
    if (entry == 2) {
        first.importedAnimation.unPackData(data, size);
    } else {
        MemoryReadStream in(data, int64_t(size));
        Serializer reader(&in, entry == 3 ? Serializer::HintUndoHistory : Serializer::HintSceneFile);
        if (entry == 1)
            first.read(reader);
        else
            first.importedAnimation.read(reader);
    }
    importedFuzzPose(first);
    const std::string once = importedFuzzWrite(first);
    AnimationSet second;
    {
        MemoryReadStream in(once.data(), int64_t(once.size()));
        Serializer reader(&in);
        second.read(reader);
    }
    if (importedFuzzWrite(second) != once)
        std::abort();
    // The undo form of what was read reads back to the same undo form.
    const std::string undo = importedFuzzWrite(first, Serializer::HintUndoHistory);
    AnimationSet third;
    {
        MemoryReadStream in(undo.data(), int64_t(undo.size()));
        Serializer reader(&in, Serializer::HintUndoHistory);
        third.read(reader);
    }
    if (importedFuzzWrite(third, Serializer::HintUndoHistory) != undo)
        std::abort();
    return 0;
}
