/*
 * Runs the light panel's gel box over two selected lights and checks the lights themselves after
 * each action. Each light has two references: gel, the one in use, and gelSecondary, which keeps
 * the chosen texture while the gel is switched off. The tests build the panel through the normal
 * multi-selection path, so the installed placer is exercised too.
 */
#include "shell/LightGelBox.h"

#include "gui/AutoWindow.h"
#include "gui/Slider.h"
#include "image/ui/TextureBox.h"
#include "scene/LightSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "shell/TextureBoxPanelTest.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Gels are textures: they need the device.
class LightGelBoxTest : public testing::TextureBoxPanelTest {
protected:
    void SetUp() override
    {
        TextureBoxPanelTest::SetUp();
        // A skipped setup has no device, so the placer is not installed.
        if (!IsSkipped())
            LightGelBox::install();
    }
    void clearPlacers() override
    {
        // The placer is a static pointer and would outlast the test if it were not reset.
        LightSceneObject::placeGelBox = nullptr;
        panel = nullptr;
    }
    LightSceneObject* light(const char* name)
    {
        SmartReference<LightSceneObject> object(new LightSceneObject(scene.get()));
        object->name = name;
        scene->addObject(object);
        return object.get();
    }
    TextureBox* place(const std::vector<SceneObject*>& selection)
    {
        panel = new AutoWindow();
        // The first selected object builds the panel for the whole selection.
        selection.front()->placeGUIMultiSelect(panel.get(), selection);
        return testing::findControl<TextureBox>(panel.get(), "Image");
    }
    static SmartReference<TextureResource> memoryTexture(uint8_t seed)
    {
        return TextureBoxPanelTest::memoryTexture(LightSceneObject::gelDesc(), seed);
    }
    SmartReference<AutoWindow> panel;
};

TEST_F(LightGelBoxTest, TheBoxChoosesTogglesAndClearsTheGelsOfEverySelectedLight)
{
    LightSceneObject* a = light("A");
    LightSceneObject* b = light("B");
    SmartReference<TextureResource> stored = memoryTexture(1);
    ASSERT_TRUE(stored);
    // B's gel is chosen but switched off: the box parks it and B stays without one.
    b->getLight().gelOn = false;
    b->getLight().gelSecondary = stored;
    TextureBox* box = place({a, b});
    ASSERT_TRUE(box);
    ASSERT_EQ(box->slotCount(), 2u);
    EXPECT_EQ(box->enabled, (std::vector<uint8_t>{1, 0}));
    EXPECT_FALSE(b->getLight().gel);
    // A has no gel and B's is off, so no light has one in use and the tiling slider is disabled.
    EXPECT_FALSE(testing::findControl<Slider>(panel.get(), "Gel Tiling")->getEnabled());

    // A new image lands in both; B's stays parked until it is switched on.
    SmartReference<TextureResource> chosen = memoryTexture(2);
    box->setTexture(chosen, true);
    // A is switched on, so the new image goes into both of its references.
    EXPECT_EQ(a->getLight().gel, chosen);
    EXPECT_EQ(a->getLight().gelSecondary, chosen);
    EXPECT_TRUE(testing::findControl<Slider>(panel.get(), "Gel Tiling")->getEnabled());

    box->setToggle(std::vector<bool>{false, true}, true);
    // Entry 0 switches A off and entry 1 switches B on, which swaps the roles the two lights had.
    EXPECT_FALSE(a->getLight().gelOn);
    EXPECT_FALSE(a->getLight().gel);
    EXPECT_EQ(a->getLight().gelSecondary, chosen) << "a gel switched off is still the one saved";
    EXPECT_TRUE(b->getLight().gelOn);
    EXPECT_TRUE(b->getLight().hasGel());

    box->clearTexture();
    EXPECT_FALSE(b->getLight().gel || b->getLight().gelSecondary);
    // Clearing also drops the texture kept aside for A, although A's slot is off.
    EXPECT_FALSE(a->getLight().gelSecondary);
    EXPECT_FALSE(testing::findControl<Slider>(panel.get(), "Gel Tiling")->getEnabled());
}

}  // namespace
}  // namespace qorv
