// Materials from suffix-named texture sets, with images ImageMagick writes into each
// test's own folder; textures are uploaded, so this runs on the device.

#include "app/WindowSystem_testutil.h"
#include "core/FileSystem.h"
#include "core/FileSystem_testutil.h"
#include "io/MaterialImportTestSupport.h"
#include "material/MaterialSet.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Fixture that writes the images, imports them and reads back slots by class name and file name.
// The field classes are registered before a test body runs and stay so until after TearDown, since
// they are a member.
class TextureSetImport : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The caches outlive a single test, so textures and sets are dropped here, before the base
        // class tears down its part of the GPU test.
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(TextureResourceSet::kType);
        GpuTest::TearDown();
    }
    // 4x4 images of the given names (with an alpha channel).
    void images(std::initializer_list<const char*> names)
    {
        const std::string convert = findProgram("convert");
        ASSERT_FALSE(convert.empty()) << "ImageMagick is not installed: run scripts/install-deps.sh";
        for (const char* name : names) {
            Child child;
            SpawnOptions options;
            options.quietErrors = true;
            // The name is joined to the scratch folder, so a name with a space, such as "wall_base
            // color.png", stays one argument of the list.
            ASSERT_TRUE(spawn({convert, "-size", "4x4", "xc:rgba(200,100,50,0.5)", folder / name}, options, child));
            ASSERT_EQ(waitExit(child.pid, 20000), 0) << name;
        }
    }
    // The file names of the textures in a slot's field ("" for an empty field).
    static std::vector<std::string> files(Material* material, uint32_t slot, const char* field)
    {
        // A missing subroutine, layer or field gives the same empty list as a field without
        // textures. A test that expects emptiness therefore learns nothing about the class in the
        // slot, which className tells.
        MaterialSubroutine* sub = material->getSubroutine(slot);
        MaterialSubroutineData* data = sub ? sub->getLayerData(0) : nullptr;
        auto* maps = data ? data->fields.getAs<MatFieldTextures>(field, MatField::kTextures) : nullptr;
        std::vector<std::string> out;
        if (maps && maps->getTextures())
            for (const auto& texture : maps->getTextures()->getEntries())
                if (texture)
                    out.push_back(FileSystem::removeDirectory(texture->getName()));
        return out;
    }
    static std::string className(Material* material, uint32_t slot)
    {
        MaterialSubroutine* sub = material->getSubroutine(slot);
        // A slot without a subroutine gives an empty string, so a comparison fails with a readable
        // message instead of a crash.
        return sub ? sub->getClassName() : std::string();
    }
    using Names = std::vector<std::string>;
    ImportFieldClasses classes;
    ScratchFolder folder;
};

// "Rock" and "rock" count as one stem whatever the case, while "stone" shares only the suffix and
// must stay out of the result.
TEST_F(TextureSetImport, SiblingsFillTheirSlotsWhicheverIsDropped)
{
    images({"Rock_Albedo.png", "rock_NRM.png", "stone_albedo.png"});
    for (const char* dropped : {"Rock_Albedo.png", "rock_NRM.png"}) {
        // A new set for each pass keeps the material of the first drop from being found by the
        // second.
        MaterialSet set;
        SmartReference<Material> m = set.createFromTextures(nullptr, (folder / dropped).c_str(), true);
        ASSERT_TRUE(m) << dropped;
        // The material must be stored in the set under its own name, not just returned.
        EXPECT_EQ(set.get(m->name.c_str()), m.get());
        EXPECT_EQ(className(m.get(), 2), "SRAlbedoMap");
        EXPECT_EQ(files(m.get(), 2, "Albedo Map"), Names{"Rock_Albedo.png"}) << dropped;
        EXPECT_EQ(className(m.get(), 1), "SRSurfaceNormalMap");
        EXPECT_EQ(files(m.get(), 1, "Normal Map"), Names{"rock_NRM.png"}) << dropped;
    }
    MaterialSet set;
    // The name is the file name without its keyword suffix and extension: "Rock_Albedo.png" gives
    // "Rock".
    EXPECT_EQ(set.createFromTextures(nullptr, (folder / "Rock_Albedo.png").c_str(), true)->name, "Rock");
    // A given name that the set holds is used as it is.
    SmartReference<Material> mine = set.create("Mine", nullptr, true);
    EXPECT_EQ(set.createFromTextures("Mine", (folder / "rock_NRM.png").c_str(), true).get(), mine.get());
    EXPECT_EQ(files(mine.get(), 1, "Normal Map"), Names{"rock_NRM.png"});
}

// Dropping tile 1002, which is not the first, must still gather 1001 to 1004 into the one albedo
// field and switch the material to UDIM mode.
TEST_F(TextureSetImport, UdimTilesGoIntoOneSet)
{
    images({"rock_albedo.1001.png", "rock_albedo.1002.png", "rock_albedo.1003.png", "rock_albedo.1004.png"});
    MaterialSet set;
    SmartReference<Material> m = set.createFromTextures(nullptr, (folder / "rock_albedo.1002.png").c_str(), true);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->getTextureMode(), TextureModeUDIM);
    EXPECT_EQ(files(m.get(), 2, "Albedo Map").size(), 4u);
}

TEST_F(TextureSetImport, KeywordsPickTheTarget)
{
    // The wall images cover a keyword with a space in it; the plate's name holds two keywords.
    images({"wall_base color.png", "wall_normal.png", "metal_plate_albedo.png"});
    MaterialSet set;
    SmartReference<Material> wall = set.createFromTextures(nullptr, (folder / "wall_base color.png").c_str(), true);
    ASSERT_TRUE(wall);
    EXPECT_EQ(files(wall.get(), 2, "Albedo Map"), Names{"wall_base color.png"});
    EXPECT_EQ(files(wall.get(), 1, "Normal Map"), Names{"wall_normal.png"});
    // Without tile numbers in the names the material stays in plain UV mode.
    EXPECT_EQ(wall->getTextureMode(), TextureModeUV);

    // The leftmost keyword wins: "metal" before "albedo".
    SmartReference<Material> plate = set.createFromTextures(nullptr, (folder / "metal_plate_albedo.png").c_str(), true);
    ASSERT_TRUE(plate);
    EXPECT_EQ(className(plate.get(), 7), "SRReflectivityMetalnessMap");
    EXPECT_EQ(files(plate.get(), 7, "Metalness Map"), Names{"metal_plate_albedo.png"});
    // The losing keyword must not place the same image a second time.
    EXPECT_TRUE(files(plate.get(), 2, "Albedo Map").empty());
}

TEST_F(TextureSetImport, GlossAgainstSpecular)
{
    images({"rock_specular.png", "rock_gloss.png", "lone_specular.png"});
    MaterialSet set;
    // A gloss map of its own wins over the specular map's alpha.
    SmartReference<Material> both = set.createFromTextures(nullptr, (folder / "rock_specular.png").c_str(), true);
    ASSERT_TRUE(both);
    EXPECT_EQ(files(both.get(), 7, "Specular Map"), Names{"rock_specular.png"});
    EXPECT_EQ(className(both.get(), 6), "SRMicrosurfaceGlossMap");
    EXPECT_EQ(files(both.get(), 6, "Gloss Map"), Names{"rock_gloss.png"});
    // Index 0 is the R channel in the list of ImportFieldsData: a separate gloss map is read from
    // red.
    EXPECT_EQ(importFields(both.get(), 6)->channel, 0);

    // Alone, the specular map's alpha feeds the gloss.
    SmartReference<Material> lone = set.createFromTextures(nullptr, (folder / "lone_specular.png").c_str(), true);
    ASSERT_TRUE(lone);
    EXPECT_EQ(className(lone.get(), 6), "SRMicrosurfaceGlossMap");
    EXPECT_EQ(files(lone.get(), 6, "Gloss Map"), Names{"lone_specular.png"});
    // Index 3 is A, so the one file serves both the specular and the gloss field.
    EXPECT_EQ(importFields(lone.get(), 6)->channel, 3);

    // Dropped onto a material whose gloss field holds a texture, that texture stays;
    // without replacement a filled specular field stays too.
    MaterialSet::importSuffixedTextures(both.get(), (folder / "lone_specular.png").c_str(), false);
    // The last argument was false, so both filled fields keep their rock images.
    EXPECT_EQ(files(both.get(), 6, "Gloss Map"), Names{"rock_gloss.png"});
    EXPECT_EQ(files(both.get(), 7, "Specular Map"), Names{"rock_specular.png"});
    MaterialSet::importSuffixedTextures(both.get(), (folder / "lone_specular.png").c_str(), true);
    // With replacement on, the specular map changes, but the alpha of the new one still does not
    // push out the gloss map already there.
    EXPECT_EQ(files(both.get(), 6, "Gloss Map"), Names{"rock_gloss.png"});
    EXPECT_EQ(files(both.get(), 7, "Specular Map"), Names{"lone_specular.png"});
}

// The whole base name becomes the material's name, the image does not land in the albedo field,
// and slot 6 has the roughness class where the gloss tests find the gloss class.
TEST_F(TextureSetImport, NoKeywordGivesThePlainTemplate)
{
    images({"wood.png"});
    MaterialSet set;
    SmartReference<Material> m = set.createFromTextures(nullptr, (folder / "wood.png").c_str(), true);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "wood");
    EXPECT_TRUE(files(m.get(), 2, "Albedo Map").empty());
    EXPECT_EQ(className(m.get(), 6), "SRMicrosurfaceRoughnessMap");
    // A null path gives no material.
    EXPECT_FALSE(set.createFromTextures(nullptr, nullptr, true));
}

}  // namespace
