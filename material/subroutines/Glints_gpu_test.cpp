// The glint dictionary on the device: built once from its two files, shared through
// the registry, each layer holding its slice of the files.

#include "core/FileStream.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/texture/TextureTestSupport_test.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"
#include "material/subroutines/SubroutineTestSupport.h"
#include "material/subroutines/SRReflectionGlints.h"
#include "rux/src/Buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

class GlintsGpuTest : public TextureProjectTest {
protected:
    // Materials hold the compositor's shared white texture: it goes before the device.
    void TearDown() override
    {
        MaterialLayerCompositor::releaseRenderToTextureShader();
        TextureProjectTest::TearDown();
    }
};

// Reads a whole file into memory. A file that cannot be opened gives an empty vector, so callers
// have to check the size before they compare contents.
std::vector<uint8_t> fileBytes(const char* path)
{
    FileStream file;
    std::vector<uint8_t> bytes;
    if (!file.open(path, 1))
        return bytes;
    bytes.resize(size_t(file.length()));
    file.read(bytes.data(), int64_t(bytes.size()));
    return bytes;
}

TEST_F(GlintsGpuTest, DictionaryIsBuiltOnceAndShared)
{
    SmartReference<Material> first = materialFromText(subBlock(SlotReflection, "SRReflectionGlints"));
    auto* a = static_cast<SRReflectionGlints*>(first->getSubroutine(SlotReflection));
    // Both tables must exist before their descriptions and contents are read below.
    ASSERT_TRUE(a->getDensityTable() && a->getCumulativeTable());
    // Compares pointers: the registry must hold the very object the subroutine uses, not an equal
    // copy.
    EXPECT_EQ(Resource::get("glintsPDF"), a->getDensityTable());
    EXPECT_EQ(Resource::get("glintsCDF"), a->getCumulativeTable());
    const rux::TextureDesc& pdf = a->getDensityTable()->getDesc();
    EXPECT_EQ(pdf.width, 64u);
    // One layer per 256-byte slice of the cumulative file: 1024 * 256 = 262144 bytes, the size
    // expected below.
    EXPECT_EQ(pdf.depth, 1024u);
    EXPECT_EQ(pdf.format, 21);
    EXPECT_EQ(a->getCumulativeTable()->getDesc().format, 9);

    // The first material is still alive and the second uses another slot, so sharing has to work
    // across slots and not just within one.
    SmartReference<Material> second = materialFromText(subBlock(SlotClearcoatReflection, "SRReflectionGlints"));
    auto* b = static_cast<SRReflectionGlints*>(second->getSubroutine(SlotClearcoatReflection));
    EXPECT_EQ(b->getDensityTable(), a->getDensityTable());
    EXPECT_EQ(b->getCumulativeTable(), a->getCumulativeTable());

    // Layer L holds bytes 256 L .. 256 L + 255 of the cumulative file.
    const std::vector<uint8_t> cdf = fileBytes("data/texture/glints/glintsCDF8.bin");
    // Keeps the comparison inside the buffer: layer 1023 starts at byte 261888 and its 256 bytes
    // end exactly at 262144.
    ASSERT_EQ(cdf.size(), 262144u);
    // The first layer, one in between and the last, so that a wrong stride or offset shows up.
    // Layer 17, for example, must start at byte 4352.
    for (uint32_t layer : {0u, 17u, 1023u}) {
        rux::MappedTexture mapped = a->getCumulativeTable()->getTexture().map(rux::BUFFER_MAP_READ, 0, layer);
        ASSERT_TRUE(mapped.data) << layer;
        EXPECT_EQ(std::memcmp(mapped.data, cdf.data() + 256u * layer, 256), 0) << layer;
        a->getCumulativeTable()->getTexture().unmap(0, layer);
    }
}

// A newly chosen glint or roughness map sets its strength back to 1, once.
TEST_F(GlintsGpuTest, NewMapsResetTheirStrength)
{
    SmartReference<Material> m = materialFromText(
        subBlock(SlotReflection, "SRReflectionGlints", "    Glint Intensity = 0.25\n    Glint Roughness = 0.2\n"));
    MaterialSubroutine* sub = m->getSubroutine(SlotReflection);
    // Points at the live layer data, so what the change handlers write can be read here directly.
    auto* d = static_cast<SRReflectionGlintsData*>(sub->getLayerData(0));
    rux::TextureDesc desc;
    desc.width = desc.height = 4;
    SmartReference<TextureResource> t = TextureResource::create(desc, SmartReference<Image>(), 0, 0);
    ASSERT_TRUE(t);
    // Runs a field's change handler by hand, which keeps assigning a map and reporting the change
    // as two separate steps.
    auto changed = [&](const char* field) { sub->getField(field, 0)->onChange(nullptr); };
    changed("Glint Map");  // a change without a map leaves both
    EXPECT_EQ(d->intensity, 0.25f);
    auto assign = [&](const char* field) {
        static_cast<MatFieldTextures*>(sub->getField(field, 0))->setTextures(TextureResourceSet::create(t), false);
    };
    // Assigning alone must not touch the strength; the reset waits until this field's own handler
    // runs.
    assign("Glint Map");
    changed("Glint Scale");  // another field's change is no new map
    EXPECT_EQ(d->intensity, 0.25f);
    changed("Glint Map");
    EXPECT_EQ(d->intensity, 1.0f);
    // The roughness map has not changed, so its strength keeps the value from the text.
    EXPECT_EQ(d->roughness, 0.2f);
    // Stands for a strength set after the map was chosen, which a repeated change report must not
    // overwrite.
    d->intensity = 0.5f;
    changed("Glint Map");  // the same map again: no reset
    EXPECT_EQ(d->intensity, 0.5f);
    // Uses the same texture as the glint map, yet it counts as new here because each map is
    // tracked on its own.
    assign("Roughness Map");
    changed("Roughness Map");
    EXPECT_EQ(d->roughness, 1.0f);
    EXPECT_EQ(d->intensity, 0.5f);
}

// Without the dictionary files the tables are zero, the error names the file and
// nothing is registered; the next glints subroutine tries again and, finding the
// files, registers its tables.
TEST_F(GlintsGpuTest, MissingFilesLeaveZeroTablesAndTryAgain)
{
    // The dictionary paths are relative, so moving to an empty folder hides the files. The old
    // folder is kept for the way back.
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // A writable array, because mkdtemp replaces the X characters in place with the name it made.
    char folder[] = "/tmp/lantrix_glints_gpu_XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    ASSERT_EQ(chdir(folder), 0);
    // Declared outside the block so that the material outlives the log capture; its tables are
    // read afterwards and compared with the second material's.
    SmartReference<Material> first;
    {
        LogLines log;
        first = materialFromText(subBlock(SlotReflection, "SRReflectionGlints"));
        // The density file is the one named, and it must be reported exactly once.
        EXPECT_EQ(log.count("SRReflectionGlints::buildDictionaryTexture - Error opening file "
                            "data/texture/glints/glintsPDF16f.bin"),
                  1u);
    }
    auto* a = static_cast<SRReflectionGlints*>(first->getSubroutine(SlotReflection));
    EXPECT_EQ(Resource::get("glintsPDF"), nullptr);
    EXPECT_EQ(Resource::get("glintsCDF"), nullptr);
    // A failed load still leaves a table to bind, filled with zeros, so the subroutine does not
    // end up with a null texture.
    ASSERT_TRUE(a->getCumulativeTable());
    rux::MappedTexture mapped = a->getCumulativeTable()->getTexture().map(rux::BUFFER_MAP_READ, 0, 3);
    ASSERT_TRUE(mapped.data);
    const std::vector<uint8_t> zeros(256, 0);
    EXPECT_EQ(std::memcmp(mapped.data, zeros.data(), 256), 0);
    a->getCumulativeTable()->getTexture().unmap(0, 3);

    // Files of a recognisable pattern: byte i of the cumulative file is i / 256 (its layer).
    FileSystem::createFolder("data/texture/glints");
    std::vector<uint8_t> pdf(SRReflectionGlints::kDensityBytes, 0), cdf(SRReflectionGlints::kCumulativeBytes);
    // The value wraps at 256 layers, so layer 200 holds 200 throughout, and so does layer 456.
    for (size_t i = 0; i < cdf.size(); ++i)
        cdf[i] = uint8_t(i / 256);
    for (const auto& [path, bytes] : {std::pair{"data/texture/glints/glintsPDF16f.bin", &pdf},
                                      std::pair{"data/texture/glints/glintsCDF8.bin", &cdf}}) {
        FILE* f = std::fopen(path, "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes->data(), 1, bytes->size(), f);
        std::fclose(f);
    }
    // The first material still holds its zero tables, but they were not registered, so this one
    // finds nothing to share and reads the files.
    SmartReference<Material> second = materialFromText(subBlock(SlotReflection, "SRReflectionGlints"));
    auto* b = static_cast<SRReflectionGlints*>(second->getSubroutine(SlotReflection));
    EXPECT_EQ(Resource::get("glintsCDF"), b->getCumulativeTable());
    // The first subroutine keeps its own tables; a later success does not replace them.
    EXPECT_NE(b->getCumulativeTable(), a->getCumulativeTable());
    mapped = b->getCumulativeTable()->getTexture().map(rux::BUFFER_MAP_READ, 0, 200);
    ASSERT_TRUE(mapped.data);
    // The first and last byte of the slice together show that it neither starts early nor runs
    // into layer 201.
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.data)[0], 200);
    EXPECT_EQ(static_cast<const uint8_t*>(mapped.data)[255], 200);
    b->getCumulativeTable()->getTexture().unmap(0, 200);

    // Must be restored, because other tests in the same process open their data by relative path.
    EXPECT_EQ(chdir(cwd), 0);
    std::remove((std::string(folder) + "/data/texture/glints/glintsPDF16f.bin").c_str());
    std::remove((std::string(folder) + "/data/texture/glints/glintsCDF8.bin").c_str());
    // Deepest folder first, since rmdir removes only empty folders.
    for (const char* sub : {"/data/texture/glints", "/data/texture", "/data"})
        rmdir((std::string(folder) + sub).c_str());
    rmdir(folder);
}

}  // namespace
