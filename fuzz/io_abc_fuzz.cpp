// Reads arbitrary bytes as an Alembic archive through the model loader into an
// external-model object, with the full scene and animation, then poses the imported
// animation before, inside and past the archive's range: nothing (null) or a tree of
// safe meshes, never a crash or a hang. The cache opens archives by path, so each
// input is written to one file in a private folder. Seed with the reference archives
// (../shared/fixtures/alembic/ogawa and hdf5 beside the repository).

#include "fuzz_input_file.h"
#include "io_fuzz_support.h"

#include "io/AlembicAnimation.h"
#include "io/AlembicReader.h"
#include "io/ExternalSceneObject.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorv;
    static const std::string path = fuzzing::privateInputPath("io_abc_fuzz", "input.abc");
    static const bool cachesInstalled = (installAlembicCacheDeformers(), true);
    (void)cachesInstalled;
    if (!fuzzing::writeInputFile(path, data, size))
        return 0;
    Scene* scene = fuzzing::fuzzScene();
    SmartReference<ExternalSceneObject> holder(new ExternalSceneObject(scene));
    holder->fullScene = true;
    if (holder->loadModel(path, true)) {
        fuzzing::checkTreeDeep(holder.get());
        if (holder->hasAnimationData())
            for (const float time : {-1.0f, 0.0f, 0.5f, 1.0e6f}) {
                poseAlembicCacheDeformers(holder.get(), holder->importedAnimationSet(), time);
                fuzzing::checkTreeDeep(holder.get());
            }
    }
    holder->clearChildren();
    AlembicCache::closeAlembicFiles();
    return 0;
}
