/*
 * Checks that the backdrop panel gets its image box only after install(), and that the box edits
 * the images of all selected backdrops. Two backdrops are hung below the scene's camera, one with
 * an image and one without, so the box opens on values that disagree. Setting and clearing a
 * texture must then reach both.
 */
#include "shell/BackdropImageBox.h"

#include "gui/AutoWindow.h"
#include "gui/ValueTracker.h"
#include "image/ui/TextureBox.h"
#include "scene/BackdropSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "shell/TextureBoxPanelTest.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Textures need the device.
class BackdropImageBoxTest : public testing::TextureBoxPanelTest {
protected:
    // The placer is a static pointer. Left set, it would give a later test the box it expects to
    // be missing.
    void clearPlacers() override { BackdropSceneObject::placeImageBox = nullptr; }
    // The camera keeps the object as its child, so the raw pointer outlives the local reference.
    BackdropSceneObject* backdrop(const char* name)
    {
        SmartReference<BackdropSceneObject> object(new BackdropSceneObject(scene.get()));
        object->name = name;
        scene->camera->addChild(object.get(), false);
        return object.get();
    }
    static SmartReference<TextureResource> memoryTexture(uint8_t seed)
    {
        return TextureBoxPanelTest::memoryTexture(rux::TextureDesc(), seed);
    }
};

TEST_F(BackdropImageBoxTest, ThePanelsImageBoxEditsTheImagesOfEverySelectedBackdrop)
{
    BackdropSceneObject* a = backdrop("A");
    BackdropSceneObject* b = backdrop("B");
    SmartReference<TextureResource> first = memoryTexture(1);
    SmartReference<TextureResource> second = memoryTexture(2);
    ASSERT_TRUE(first && second);
    a->backdrop.image = first;

    // The scene library alone places no image box.
    {
        SmartReference<AutoWindow> panel(new AutoWindow());
        a->placeGUIMultiSelect(panel.get(), {a, b});
        EXPECT_EQ(testing::findControl<TextureBox>(panel.get(), nullptr), nullptr);
    }

    BackdropImageBox::install();
    SmartReference<AutoWindow> panel(new AutoWindow());
    // The backdrop without an image leads the selection, which leaves the first slot empty.
    b->placeGUIMultiSelect(panel.get(), {b, a});
    TextureBox* box = testing::findControl<TextureBox>(panel.get(), "Image");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isSet);
    EXPECT_EQ(box->buttons, (uint32_t)TextureBox::ButtonsAll);
    ASSERT_EQ(box->slotCount(), 2u);
    EXPECT_FALSE(box->valuesAgree) << "one backdrop has an image, the other none";
    // With the first slot empty the box keeps the description it loads files with:
    // the one the backdrop reads its image with.
    EXPECT_EQ(box->desc.format, BackdropSceneObject::imageDesc().format);
    EXPECT_TRUE(box->desc.sRGB);
    // The other controls are still there after the box.
    EXPECT_NE(testing::findControl<ValueTracker>(panel.get(), "Use Alpha"), nullptr);

    // Both backdrops now hold the very same texture, not copies of it.
    box->setTexture(second, true);
    EXPECT_EQ(a->backdrop.image, second);
    EXPECT_EQ(b->backdrop.image, second);
    box->clearTexture();
    EXPECT_EQ(a->backdrop.image, nullptr);
    EXPECT_EQ(b->backdrop.image, nullptr);
}

}  // namespace
}  // namespace qorv
