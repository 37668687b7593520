// Every shading class, in every slot it is offered in, names for every pass only
// subroutine entries the shader layer finds a file for. The shader layer skips a missing
// entry file without a word, so a misspelt entry would silently drop a slot's code.

#include "core/Resource.h"
#include "material/Material.h"
#include "material/MaterialShader.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "rux/src/ShaderResource.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace qorv;
using namespace qorv::testing;

namespace {

// The stages a pass compiles, as the material gives them; a pass without a material
// shader of its own (render to texture) is judged against the raster stages.
struct PassStages {
    const char* paths[rux::kShaderStageCount] = {};
    bool computeUsesFragmentSubroutines = false;
};

PassStages stagesOf(Material* m, MaterialPass pass)
{
    PassStages stages;
    ShaderResourceDesc desc;
    if (!m->getShaderSources(pass, desc, stages.paths)) {
        stages.paths[rux::SHADER_VERTEX] = "data/shader/mat/mat.vert";
        stages.paths[rux::SHADER_PIXEL] = "data/shader/mat/mat.frag";
    }
    stages.computeUsesFragmentSubroutines = desc.computeUsesFragmentSubroutines;
    return stages;
}

TEST(AllClasses, EveryEntryOfEveryPassResolvesToAFile)
{
    size_t classesSeen = 0, entriesSeen = 0;
    for (uint32_t slot = 0; slot < 16; ++slot)
        for (const char* className : MaterialSubroutine::ClassNames[slot]) {
            if (!className)
                break;
            SmartReference<Material> m = materialWith(slot, className);
            MaterialSubroutine* sub = m->getSubroutine(slot);
            ASSERT_TRUE(sub) << className << " in slot " << slot;
            ++classesSeen;
            for (MaterialPass pass = 0; pass < kMaterialPassCount; ++pass) {
                ShaderResourceDesc desc;
                MaterialRayTracingFeatures features;
                sub->build(pass, desc, features);
                const PassStages stages = stagesOf(m.get(), pass);
                for (const ShaderResourceDesc::Subroutine& entry : desc.subroutines) {
                    EXPECT_FALSE(entry.name.empty()) << className << " slot " << slot << " pass " << pass;
                    if (entry.name.empty())
                        continue;
                    ++entriesSeen;
                    bool found = false;
                    for (uint32_t s = 0; s < rux::kShaderStageCount && !found; ++s)
                        found = stages.paths[s] &&
                                ShaderResource::findSubroutineFile(stages.paths[s], s,
                                                                   stages.computeUsesFragmentSubroutines, entry.name);
                    EXPECT_TRUE(found) << className << " in slot " << slot << ", pass " << pass << " ("
                                       << kMaterialPassDefines[pass] << "): no file for \"" << entry.name << "\"";
                }
            }
        }
    // The registry's forty classes, eight of them offered in a primary and a clearcoat
    // slot; and they do name entries.
    EXPECT_EQ(classesSeen, 48u);
    EXPECT_GT(entriesSeen, 0u);
}

// The lookup itself, on a small folder of entry files: the stage's extension first,
// ".sh" next, ".frag" for compute stages that take pixel-stage variants, nothing for a
// name without a file.
TEST(AllClasses, LookupPrefersTheStageExtensionThenShared)
{
    char folderTemplate[] = "/tmp/allclasses-XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    ASSERT_TRUE(made);
    const std::string folder = made;
    const char* const files[] = {"both.frag", "both.sh", "shared.sh", "vertexOnly.vert"};
    for (const char* f : files)
        std::ofstream(folder + "/" + f) << "// " << f << "\n";
    const std::string vertex = folder + "/entry.vert", pixel = folder + "/entry.frag", compute = folder + "/entry.comp";
    struct Case {
        const std::string& stagePath;
        uint32_t stage;
        bool fragmentVariants;
        const char* name;
        const char* expected;  // file name, or null: not found
    };
    const Case cases[] = {
        {pixel, rux::SHADER_PIXEL, false, "both", "both.frag"},
        {vertex, rux::SHADER_VERTEX, false, "both", "both.sh"},
        {compute, rux::SHADER_COMPUTE, true, "both", "both.frag"},
        {compute, rux::SHADER_COMPUTE, false, "both", "both.sh"},
        {pixel, rux::SHADER_PIXEL, false, "shared", "shared.sh"},
        {vertex, rux::SHADER_VERTEX, false, "vertexOnly", "vertexOnly.vert"},
        {pixel, rux::SHADER_PIXEL, false, "vertexOnly", nullptr},
        {pixel, rux::SHADER_PIXEL, false, "missing", nullptr},
        {pixel, rux::SHADER_PIXEL, false, "", nullptr},
    };
    for (const Case& c : cases) {
        std::string path;
        SmartReference<CodeResource> file =
            ShaderResource::findSubroutineFile(c.stagePath.c_str(), c.stage, c.fragmentVariants, c.name, &path);
        if (!c.expected) {
            EXPECT_FALSE(file) << c.stagePath << " " << c.name;
            continue;
        }
        ASSERT_TRUE(file) << c.stagePath << " " << c.name;
        // Paths come back normalized (relative to the working folder): judge by content.
        EXPECT_EQ(file->getSource(), std::string("// ") + c.expected + "\n") << path;
    }
    Resource::clearCache(CodeResource::kType);
    for (const char* f : files)
        std::remove((folder + "/" + f).c_str());
    rmdir(folder.c_str());
}

}  // namespace
