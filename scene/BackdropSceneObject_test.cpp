/*
 * Checks that backdrop settings survive a scene file, that partial or bad data keeps the present
 * values, that a deleted backdrop leaves the scene's list and that the panel edits a whole
 * selection. Settings are written to memory and read into a second scene or over known values, so
 * a lost field shows up as a wrong value. The image test has a fixture of its own that brings up a
 * device; the others work on a bare scene.
 */
#include "scene/BackdropSceneObject.h"

#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct BackdropTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override { scene = nullptr; }
    BackdropSceneObject* backdrop(const char* name)
    {
        // The local reference ends on return, so the camera's child list is what keeps the object
        // alive. The raw pointer is good until the object is removed from the camera or the scene
        // goes.
        SmartReference<BackdropSceneObject> object(new BackdropSceneObject(scene.get()));
        object->name = name;
        scene->camera->addChild(object.get(), false);
        return object.get();
    }
    BackdropSceneObject* readBack(Scene& into, const std::string& bytes, const char* name)
    {
        // EXPECT is used since gtest's fatal ASSERT macros need a void function. A missing object
        // comes back as null, and the caller has to check for that before use.
        EXPECT_EQ(readScene(into, bytes), 1);
        SceneObject* object = into.findObjectByName(name);
        EXPECT_TRUE(object && object->getType() == BackdropSceneObject::kType);
        return static_cast<BackdropSceneObject*>(object);
    }
    SmartReference<Scene> scene;
};

TEST_F(BackdropTest, SettingsRoundTripAndAMissingImageStaysMissing)
{
    BackdropSceneObject* object = backdrop("Backdrop 1");
    // All three values differ from their defaults (Stretch, 1.0, true), so a field lost on the way
    // shows up.
    object->backdrop.mode = Backdrop::Center;
    object->backdrop.alpha = 0.25f;
    object->backdrop.alphaEnabled = false;
    const std::string bytes = writeScene(*scene);
    for (const auto& b : blocks(bytes))
        if (b.label == "BDropSO") {
            EXPECT_FALSE(b.has("image"));
        }

    SmartReference<Scene> copy(new Scene(nullptr, true));
    BackdropSceneObject* read = readBack(*copy, bytes, "Backdrop 1");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->parent, copy->camera);
    EXPECT_EQ(read->backdrop.mode, (uint32_t)Backdrop::Center);
    EXPECT_EQ(read->backdrop.alpha, 0.25f);
    EXPECT_FALSE(read->backdrop.alphaEnabled);
    EXPECT_EQ(read->backdrop.image, nullptr);
    // Writing the copy again compares the whole scene, including fields that have no check of
    // their own above.
    EXPECT_EQ(writeScene(*copy), bytes);
}

TEST_F(BackdropTest, FieldsMissingOrOutOfRangeKeepTheirValues)
{
    struct Case {
        const char* name;
        void (*fill)(WriteBlock&);
        uint32_t mode;
        float alpha;
        bool alphaEnabled;
    };
    // Each case is read over mode 2, alpha 0.5 and a switch that is off. In the unknown mode case
    // the 9 is refused and 2 stays, yet the alpha after it is still read as 0.75: one bad field
    // does not end the reading.
    const Case cases[] = {
        {"empty block", [](WriteBlock&) {}, 2, 0.5f, false},
        {"mode only", [](WriteBlock& b) { b.write("mode", 1u); }, 1, 0.5f, false},
        {"unknown mode", [](WriteBlock& b) { b.write("mode", 9u); b.write("alpha", 0.75f); }, 2, 0.75f, false},
        {"alpha switch only", [](WriteBlock& b) { b.write("alphaEn", true); }, 2, 0.5f, true},
    };
    QuietLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<BackdropSceneObject> object(new BackdropSceneObject(scene.get()));
        object->backdrop.mode = 2;
        object->backdrop.alpha = 0.5f;
        object->backdrop.alphaEnabled = false;
        MemoryWriteStream out(256, 256);
        {
            // The inner scope ends the block and its serializer before the buffer is read. The
            // stream holds this block alone, with no base object data in front of it.
            Serializer s(&out);
            WriteBlock block("BDropSO", s);
            c.fill(block);
            block.commit();
        }
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in);
        object->read(s);
        EXPECT_EQ(object->backdrop.mode, c.mode);
        EXPECT_EQ(object->backdrop.alpha, c.alpha);
        EXPECT_EQ(object->backdrop.alphaEnabled, c.alphaEnabled);
    }
}

// The image needs the device.
struct BackdropImageTest : rux::test::GpuTest {
    void SetUp() override
    {
        GpuTest::SetUp();
        scene = new Scene(nullptr, true);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the scene lets go of its textures, then the texture cache is
        // cleared, and the device fixture is torn down last.
        scene = nullptr;
        Resource::clearCache(TextureResource::kType);
        GpuTest::TearDown();
    }
    SmartReference<Scene> scene;
};

TEST_F(BackdropImageTest, TheImageTravelsAsItsDescriptorAndAnUnreadableOneClearsIt)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::string path = std::string(home) + "/backdrop.png";
    ASSERT_TRUE(ImageLoader::writeFile(makeImage(4, 4, ImageFormat::BGRA8).get(), path.c_str()));
    SmartReference<Resource> texture = TextureResource::create(path.c_str(), rux::TextureDesc(), 0, true);
    // The reference is to a plain Resource, so the type is checked before the casts to
    // TextureResource below.
    ASSERT_TRUE(texture && texture->getType() == TextureResource::kType);

    SmartReference<BackdropSceneObject> object(new BackdropSceneObject(scene.get()));
    object->name = "Picture";
    scene->camera->addChild(object.get(), false);
    object->backdrop.image = static_cast<TextureResource*>(texture.get());
    std::string bytes = writeScene(*scene);
    std::string stored;
    for (const auto& b : blocks(bytes))
        if (b.label == "BDropSO")
            stored = b.field("image");
    EXPECT_NE(stored.find("@Tex"), std::string::npos) << stored;
    EXPECT_NE(stored.find("backdrop.png"), std::string::npos) << stored;

    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* read = static_cast<BackdropSceneObject*>(copy->findObjectByName("Picture"));
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->backdrop.image, nullptr);
    // Keys are compared rather than pointers, so the test does not depend on both scenes sharing
    // one texture object.
    EXPECT_EQ(std::string(read->backdrop.image->getKey()), std::string(static_cast<TextureResource*>(texture.get())->getKey()));

    // A descriptor naming a file that is gone leaves no image, even over one held.
    QuietLog quiet;
    const size_t at = bytes.find("backdrop.png");
    ASSERT_NE(at, std::string::npos);
    // One letter is swapped for another, giving Xackdrop.png, so the length of the stream and of
    // the descriptor stays the same.
    bytes[at] = 'X';
    read->backdrop.image = static_cast<TextureResource*>(texture.get());
    // This lets go of the earlier copy, so read must be looked up again before it is used.
    copy = new Scene(nullptr, true);
    ASSERT_EQ(readScene(*copy, bytes), 1);
    read = static_cast<BackdropSceneObject*>(copy->findObjectByName("Picture"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->backdrop.image, nullptr);
}

TEST_F(BackdropTest, DeletingABackdropTakesItOutOfTheScenesList)
{
    BackdropSceneObject* a = backdrop("A");
    BackdropSceneObject* b = backdrop("B");
    // Filled by hand, as no camera renders here to collect the records.
    scene->backdrops = {&a->backdrop, &b->backdrop};
    const Backdrop* kept = &b->backdrop;
    // The camera held the last reference, so this deletes the object and a must not be used
    // afterwards; kept points into b, which lives on.
    scene->camera->removeChild(a);
    EXPECT_EQ(scene->backdrops, std::vector<const Backdrop*>{kept});
}

TEST_F(BackdropTest, ThePanelEditsEverySelectedBackdrop)
{
    BackdropSceneObject* a = backdrop("A");
    BackdropSceneObject* b = backdrop("B");
    // The modes must differ at the start, or the valuesAgree check below would find nothing to
    // disagree about.
    a->backdrop.mode = Backdrop::Stretch;
    b->backdrop.mode = Backdrop::Center;
    SmartReference<AutoWindow> panel(new AutoWindow());
    a->placeGUIMultiSelect(panel.get(), {a, b});

    ListBox* mode = findControl<ListBox>(panel.get(), "Mode");
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->getItemCount(), 4u);
    EXPECT_FALSE(mode->getConverter().valuesAgree());
    // Row 2 is Fit, and picking it must run the setter on both objects.
    mode->selectItem(2, true);
    EXPECT_EQ(a->backdrop.mode, (uint32_t)Backdrop::Fit);
    EXPECT_EQ(b->backdrop.mode, (uint32_t)Backdrop::Fit);

    ValueTracker* opacity = findControl<ValueTracker>(panel.get(), "Opacity");
    ASSERT_NE(opacity, nullptr);
    opacity->getConverter().fromFloat(0.5f);
    EXPECT_EQ(a->backdrop.alpha, 0.5f);
    EXPECT_EQ(b->backdrop.alpha, 0.5f);
    ValueTracker* useAlpha = findControl<ValueTracker>(panel.get(), "Use Alpha");
    ASSERT_NE(useAlpha, nullptr);
    useAlpha->getConverter().fromBool(false);
    EXPECT_FALSE(a->backdrop.alphaEnabled || b->backdrop.alphaEnabled);
}

}  // namespace
