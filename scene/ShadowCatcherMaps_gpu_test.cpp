/*
 * Checks on a real device that a catcher's map, its on flag and the material slot agree after
 * loading and after a write and read of the scene. The fixture writes a small image to disk and
 * loads it as a texture; the tests then hand that texture to a catcher as a descriptor string, the
 * same form the scene file stores.
 */
#include "scene/ShadowCatcherSceneObject.h"

#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRTransparency.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Map textures are device textures.
struct ShadowCatcherMapTest : rux::test::GpuTest {
    // The ASSERT lines end the setup early, so without HOME or a writable image no texture is
    // loaded.
    void SetUp() override
    {
        GpuTest::SetUp();
        scene = new Scene(nullptr, true);
        const char* home = std::getenv("HOME");
        ASSERT_NE(home, nullptr);
        path = std::string(home) + "/fade.png";
        ASSERT_TRUE(ImageLoader::writeFile(makeImage(4, 4, ImageFormat::BGRA8).get(), path.c_str()));
        SmartReference<Resource> resource = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
        ASSERT_TRUE(resource && resource->getType() == TextureResource::kType);
        texture = static_cast<TextureResource*>(resource.get());
    }
    // The texture and scene references go first, then the two caches, so that no texture outlives
    // the device the base class tears down.
    void TearDown() override
    {
        texture = nullptr;
        scene = nullptr;
        Resource::clearCache(TextureResource::kType);
        Resource::clearCache(TextureResourceSet::kType);
        GpuTest::TearDown();
    }
    // The raw pointer stays valid after the local reference ends because the scene holds the
    // object.
    ShadowCatcherSceneObject* catcher()
    {
        SmartReference<ShadowCatcherSceneObject> object(new ShadowCatcherSceneObject(scene.get()));
        object->name = "Catcher";
        scene->addObject(object);
        return object.get();
    }
    SmartReference<Scene> scene;
    SmartReference<TextureResource> texture;
    std::string path;
};

TEST_F(ShadowCatcherMapTest, AMapSwitchedOffStaysWithTheCatcherButNotInTheMaterial)
{
    ShadowCatcherSceneObject* c = catcher();
    // The descriptor says off while the argument says on; the descriptor wins.
    c->loadFadeMap(texture->toStringDesc(false).c_str(), true);
    // Starts as the opposite of the expected value, so the check proves that getFadeMap wrote it.
    bool on = true;
    SmartReference<TextureResource> fade = c->getFadeMap(on);
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(on);
    EXPECT_EQ(c->getTransparencyData()->alphaMap, nullptr);

    const std::string bytes = writeScene(*scene);
    bool written = false;
    for (const auto& b : blocks(bytes))
        written = written || (b.label == "ShadowSO" && b.has("fadeTex"));
    EXPECT_TRUE(written);

    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* read = static_cast<ShadowCatcherSceneObject*>(copy->findObjectByName("Catcher"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getTransparencyData()->alphaMap, nullptr);
    // Set back to true, since the first getFadeMap call left it false.
    on = true;
    EXPECT_NE(read->getFadeMap(on), nullptr);
    EXPECT_FALSE(on);
}

TEST_F(ShadowCatcherMapTest, AMapSwitchedOnReachesTheMaterialSlot)
{
    ShadowCatcherSceneObject* c = catcher();
    c->loadRoughnessMap(texture->toStringDesc(true).c_str(), true);
    bool on = false;
    EXPECT_NE(c->getRoughnessMap(on), nullptr);
    EXPECT_TRUE(on);
    ASSERT_NE(c->getMicrosurfaceData()->map, nullptr);
    // The slot must hold the very texture of the fixture, not a second load of the same file.
    EXPECT_EQ(c->getMicrosurfaceData()->map->firstValidOrDefault(nullptr), texture.get());

    // A descriptor whose file is gone leaves an empty map: no texture, nothing written.
    QuietLog quiet;
    c->loadSpecularMap("@Tex file \"/nonexistent/spec.png\" @EndTex", true);
    on = false;
    EXPECT_EQ(c->getSpecularMap(on), nullptr);
    for (const auto& b : blocks(writeScene(*scene)))
        if (b.label == "ShadowSO") {
            EXPECT_FALSE(b.has("specTex"));
        }
}

}  // namespace
