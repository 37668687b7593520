// Writes seed inputs for bake_objects_fuzz and bake_pass_read_fuzz into a folder: a
// stored bake project and a bake destination under each history hint (the first byte
// picks kind and hint as the target reads it), and a pass's settings block. Without
// seeds the fuzzers rarely get past the block headers.
//   build-fuzz/fuzz/bake_fuzz_seeds <folder>

#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "scene/Scene.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace qorv;

class BakeFuzzSeedPass : public BakerPass {
public:
    BakeFuzzSeedPass() { configureMap("Ambient Occlusion", "Lighting", "baker_lighting_aomap", "ao", "ao", nullptr, false); }
    void process(BakerState&) override {}
};

bool bakeFuzzSeedWrite(const std::string& path, const uint8_t* prefix, size_t prefixSize, const MemoryWriteStream& out) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(prefix, 1, prefixSize, file) == prefixSize &&
                         std::fwrite(out.data, 1, (size_t)out.length(), file) == (size_t)out.length();
    return std::fclose(file) == 0 && written;
}

template <class Object>
bool bakeFuzzSeedObject(const Object& object, Serializer::Hint hint, uint8_t first, const std::string& path) {
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, hint);
    object.write(writer);
    return bakeFuzzSeedWrite(path, &first, 1, out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const char* logArgs[] = {"seeds", "-log-error"};
    Log::boot(2, logArgs);
    const std::string folder = argv[1];

    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    project->name = "Rocks";
    scene->addObject(project);
    project->outputPath = "/tmp/out/rock.png";
    project->tileMode = 2;
    project->udimTiles.resize(2);
    project->udimTiles[1].tile = UDIMTile{1, 0};
    BakerSceneObject::TextureSet set;
    set.name = "Stone";
    project->textureSets.push_back(set);
    SmartReference<BakerDestinationSceneObject> destination(new BakerDestinationSceneObject(scene.get()));
    destination->name = "Rock_low";

    // The first byte as the target reads it: bit 0 the kind, bits 1-2 the hint.
    const Serializer::Hint hints[] = {Serializer::HintSceneFile, Serializer::HintUndoHistory,
                                      Serializer::HintSecondaryHistoryA, Serializer::HintCopyPaste};
    bool ok = true;
    for (uint8_t h = 0; h < 4; ++h) {
        ok &= bakeFuzzSeedObject(*project, hints[h], uint8_t(h << 1), folder + "/project" + std::to_string(h));
        ok &= bakeFuzzSeedObject(*destination, hints[h], uint8_t(h << 1 | 1),
                                 folder + "/destination" + std::to_string(h));
    }

    BakeFuzzSeedPass pass;
    pass.map.suffix = "occlusion";
    pass.overrideSoften = true;
    pass.softenStrength = 0.25f;
    MemoryWriteStream out(256, 4096);
    Serializer writer(&out);
    {
        WriteBlock block("bakemaps", writer);
        pass.write(block);
        ok &= block.commit();
    }
    ok &= bakeFuzzSeedWrite(folder + "/pass", nullptr, 0, out);
    if (!ok)
        std::fprintf(stderr, "could not write the seeds into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
