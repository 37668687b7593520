/*
 * Drives the map boxes over two selected catchers and checks both what reaches the material and
 * what each catcher keeps. The fixture installs the placing hooks, builds a multi-selection panel
 * and finds its boxes by label; the tests then act on a box and read the catchers back. Material
 * data and the catcher's own getters are checked separately, because a switched-off map is gone
 * from the first but still held by the second.
 */
#include "shell/ShadowCatcherBoxes.h"

#include "gui/AutoWindow.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "image/ui/TextureBox.h"
#include "material/subroutines/SRMicrosurface.h"
#include "material/subroutines/SRReflectivity.h"
#include "material/subroutines/SRTransparency.h"
#include "material/subroutines/SubroutineRecords.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneTestSupport.h"
#include "scene/ShadowCatcherSceneObject.h"
#include "shell/TextureBoxPanelTest.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Maps are device textures.
class ShadowCatcherBoxesTest : public testing::TextureBoxPanelTest {
protected:
    void SetUp() override
    {
        // The base set-up decides whether the test is skipped, so it has to run before the hooks
        // are installed.
        TextureBoxPanelTest::SetUp();
        if (!IsSkipped())
            ShadowCatcherBoxes::install();
    }
    void clearPlacers() override
    {
        // The hooks are static and outlive the fixture; left set, they would place these boxes in
        // later tests of the same process.
        ShadowCatcherSceneObject::placeMapBox = nullptr;
        ShadowCatcherSceneObject::readMapBoxToggle = nullptr;
        // The box callbacks hold references to the catchers, so the panel is let go here, before
        // the base tear-down drops the scene.
        panel = nullptr;
    }
    ShadowCatcherSceneObject* catcher(const char* name)
    {
        SmartReference<ShadowCatcherSceneObject> object(new ShadowCatcherSceneObject(scene.get()));
        object->name = name;
        scene->addObject(object);
        // The local reference ends here, so the returned pointer is good only while the scene
        // holds the object.
        return object.get();
    }
    void place(const std::vector<SceneObject*>& selection)
    {
        // This drops the fixture's hold on the previous panel, so box pointers taken from that one
        // must be looked up again.
        panel = new AutoWindow();
        // The first object places the panel for the whole selection, which therefore must not be
        // empty.
        selection.front()->placeGUIMultiSelect(panel.get(), selection);
    }
    TextureBox* box(const char* label) { return testing::findControl<TextureBox>(panel.get(), label); }
    static SmartReference<TextureResourceSet> memorySet(uint8_t seed)
    {
        SmartReference<TextureResource> texture = memoryTexture(materialTextureDesc(false), seed);
        return texture ? TextureResourceSet::create(texture) : nullptr;
    }
    SmartReference<AutoWindow> panel;
};

TEST_F(ShadowCatcherBoxesTest, TheFadeBoxChoosesAndSwitchesEverySelectedCatchersFadeMap)
{
    ShadowCatcherSceneObject* a = catcher("A");
    ShadowCatcherSceneObject* b = catcher("B");
    SmartReference<TextureResourceSet> parked = memorySet(1);
    ASSERT_TRUE(parked);
    // B gets its map before the panel is built, so placing the box copies it into B's material
    // slot.
    b->setMapSet(ShadowCatcherSceneObject::FadeMap, parked);
    place({a, b});
    for (const char* label : {"Fade Texture", "Roughness Map", "Specular Map"})
        ASSERT_TRUE(box(label)) << label;
    TextureBox* fade = box("Fade Texture");
    // Entries follow the selection order: 0 is A and 1 is B.
    ASSERT_EQ(fade->slotCount(), 2u);
    // A new catcher's maps start switched on, so a first chosen map shows at once.
    EXPECT_EQ(fade->enabled, (std::vector<uint8_t>{1, 1}));
    // Switching B's entry off parks its map and leaves A's state alone.
    fade->setToggle(std::vector<bool>{true, false}, true);
    EXPECT_FALSE(b->getTransparencyData()->alphaMap);
    // The flag starts at the opposite of the expected value, so a getter that left it untouched
    // would fail the check.
    bool on = true;
    EXPECT_EQ(b->getFadeMap(on), parked->getEntries().front());
    EXPECT_FALSE(on);
    EXPECT_TRUE(a->isMapOn(ShadowCatcherSceneObject::FadeMap));

    // A panel built again hands B's switched-off map to the box, which parks it again.
    place({a, b});
    fade = box("Fade Texture");
    EXPECT_EQ(fade->enabled, (std::vector<uint8_t>{1, 0}));
    EXPECT_FALSE(b->getTransparencyData()->alphaMap);
    EXPECT_EQ(fade->getTextures(1), parked);

    SmartReference<TextureResourceSet> chosen = memorySet(2);
    // One set goes to both entries. B's entry was off, so this also shows that choosing a map
    // switches its entry on.
    fade->setTextures(chosen, true);
    for (ShadowCatcherSceneObject* c : {a, b}) {
        EXPECT_EQ(c->getTransparencyData()->alphaMap, chosen) << c->name;
        on = false;
        EXPECT_EQ(c->getFadeMap(on), chosen->getEntries().front()) << c->name;
        EXPECT_TRUE(on) << c->name;
    }

    // Switched off, the map leaves the material but stays the catcher's (and is saved off).
    fade->setToggle(false, true);
    for (ShadowCatcherSceneObject* c : {a, b}) {
        EXPECT_FALSE(c->getTransparencyData()->alphaMap) << c->name;
        on = true;
        EXPECT_EQ(c->getFadeMap(on), chosen->getEntries().front()) << c->name;
        EXPECT_FALSE(on) << c->name;
    }

    // Both entries are off and their material slots already empty, so only the getter can show
    // that the parked maps are dropped too.
    fade->clearTexture();
    for (ShadowCatcherSceneObject* c : {a, b}) {
        on = true;
        EXPECT_FALSE(c->getFadeMap(on)) << c->name;
    }
}

TEST_F(ShadowCatcherBoxesTest, NewRoughnessAndSpecularMapsResetTheirValuesAndTheToggleIsSaved)
{
    ShadowCatcherSceneObject* a = catcher("A");
    ShadowCatcherSceneObject* b = catcher("B");
    for (ShadowCatcherSceneObject* c : {a, b}) {
        // The start values differ from 1, so the reset to 1 on choosing a map can be seen.
        c->getMicrosurfaceData()->roughness = 0.2f;
        c->getReflectivityData()->intensity = 0.1f;
        for (float& channel : c->getReflectivityData()->color)
            channel = 0.5f;
    }
    place({a, b});
    TextureBox* rough = box("Roughness Map");
    TextureBox* spec = box("Specular Map");
    ASSERT_TRUE(rough && spec);

    SmartReference<TextureResourceSet> roughSet = memorySet(3);
    SmartReference<TextureResourceSet> specSet = memorySet(4);
    rough->setTextures(roughSet, true);
    spec->setTextures(specSet, true);
    for (ShadowCatcherSceneObject* c : {a, b}) {
        EXPECT_EQ(c->getMicrosurfaceData()->roughness, 1.0f) << c->name;
        EXPECT_EQ(c->getMicrosurfaceData()->map, roughSet) << c->name;
        EXPECT_EQ(c->getReflectivityData()->intensity, 1.0f) << c->name;
        for (float channel : c->getReflectivityData()->color)
            EXPECT_EQ(channel, 1.0f) << c->name;
        EXPECT_EQ(c->getReflectivityData()->map, specSet) << c->name;
    }

    // A specular map switched off in the box is written switched off.
    spec->setToggle(false, true);
    bool on = true;
    EXPECT_EQ(a->getSpecularMap(on), specSet->getEntries().front());
    EXPECT_FALSE(on);
    EXPECT_FALSE(a->getReflectivityData()->map);
    // Switching the specular map off must not touch the roughness map's toggle.
    on = false;
    EXPECT_TRUE(a->getRoughnessMap(on));
    EXPECT_TRUE(on);

    // A panel built again keeps the switched-off map out of the material.
    place({a, b});
    // Placing the box first writes the map into this slot, so an empty slot shows that applying
    // the toggle took it out again.
    EXPECT_FALSE(a->getReflectivityData()->map);
    EXPECT_EQ(box("Specular Map")->getTextures(0), specSet);
    rough = box("Roughness Map");
    ASSERT_TRUE(rough);

    // This map is switched on when cleared, so both the material's reference and the catcher's own
    // map have to go.
    rough->clearTexture();
    for (ShadowCatcherSceneObject* c : {a, b}) {
        EXPECT_FALSE(c->getMicrosurfaceData()->map) << c->name;
        on = true;
        EXPECT_FALSE(c->getRoughnessMap(on)) << c->name;
    }
}

}  // namespace
}  // namespace qorv
