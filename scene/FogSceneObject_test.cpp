/*
 * Checks the fog object through a real Scene: its defaults and place in the fog list, its saved
 * block, unit scaling and its edit panel. Each test gets its fogs from the fixture, edits either
 * the Fog record or a control found in a panel, and reads the result back from the record, which
 * holds the new value as soon as the edit returns. Panel controls are looked up by label and
 * number boxes by position, so renaming a row or changing the row order breaks these lookups.
 */
#include "scene/FogSceneObject.h"

#include "core/SerializerWrite.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/MultiSlider.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct FogTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override { scene = nullptr; }
    // The raw pointer stays valid after the local reference ends because the scene holds the
    // object; it dangles once the object is removed from its parent.
    FogSceneObject* fog(const char* name)
    {
        SmartReference<FogSceneObject> object(new FogSceneObject(scene.get()));
        object->name = name;
        scene->addObject(object);
        return object.get();
    }
    bool listed(const FogSceneObject* f) const
    {
        // Exactly one entry is required, so a record listed twice fails as well as a missing one.
        return std::count(scene->fogs.begin(), scene->fogs.end(), &f->getFog()) == 1;
    }
    SmartReference<Scene> scene;
};

// The number boxes of a panel in placement order.
std::vector<TextBox*> numberBoxes(Control* panel)
{
    // Relies on collectControls visiting the panel in placement order; the tests pick boxes by
    // index from this result.
    std::vector<Control*> all;
    collectControls(panel, all);
    std::vector<TextBox*> boxes;
    for (Control* c : all)
        if (auto* box = dynamic_cast<TextBox*>(c))
            boxes.push_back(box);
    return boxes;
}

TEST_F(FogTest, ANewFogHasTheDefaultsAndIsListedWhileVisible)
{
    FogSceneObject* f = fog("Fog 1");
    const Fog& r = f->getFog();
    EXPECT_EQ(f->getType(), fourCC("FOGO"));
    EXPECT_EQ(r.color[0], 1.0f);
    EXPECT_EQ(r.color[1], 1.0f);
    EXPECT_EQ(r.color[2], 1.0f);
    EXPECT_EQ(r.density, 0.002f);
    EXPECT_EQ(r.opacity, 1.0f);
    EXPECT_EQ(r.volumeType, 0);
    EXPECT_EQ(r.minHeight, 0.0f);
    EXPECT_EQ(r.maxHeight, 1000.0f);
    EXPECT_EQ(r.minFalloff, 0.0f);
    EXPECT_EQ(r.maxFalloff, 1.0f);
    const char* names[] = {"Density", "Opacity", "Red", "Green", "Blue", "Fog Height Min", "Fog Height Max",
                           "Fog Falloff Start", "Fog Falloff End"};
    // After whatever the base object registers.
    const auto& properties = f->animator->properties.properties();
    ASSERT_GE(properties.size(), 9u);
    // Counts back from the end: with 12 properties, i = 0 looks at index 3. The fog's own nine
    // must therefore stay the last ones registered, in this order.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(properties[properties.size() - 9 + i]->name, names[i]);

    EXPECT_TRUE(listed(f));
    f->setHidden(true, true);
    EXPECT_FALSE(listed(f));
    f->setHidden(false, true);
    EXPECT_TRUE(listed(f));

    // The address is taken before the removal and is afterwards compared but never dereferenced,
    // since the record may be gone by then.
    const Fog* record = &f->getFog();
    f->parent->removeChild(f);  // the last reference: the object is gone
    EXPECT_EQ(std::count(scene->fogs.begin(), scene->fogs.end(), record), 0);
}

TEST_F(FogTest, BlockRoundTripsAndTheLegacyDistanceGivesADensity)
{
    FogSceneObject* f = fog("Fog 1");
    Fog& r = f->getFog();
    r.color[0] = 0.25f;
    r.density = 0.125f;
    r.opacity = 0.5f;
    r.volumeType = 1;
    r.minHeight = -3.0f;
    r.maxHeight = 40.0f;
    r.minFalloff = 0.2f;
    r.maxFalloff = 0.7f;
    const std::string bytes = writeScene(*scene);
    // A current fog saves its density, so the older "dist" key must not appear in its block.
    for (const auto& b : blocks(bytes)) {
        if (b.label == "FogSO") {
            EXPECT_FALSE(b.has("dist"));
        }
    }
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    // Writing the copy again and comparing the bytes covers every saved field at once, so a field
    // that is written but not read back shows up here when its value differs from the default.
    EXPECT_EQ(writeScene(*copy), bytes);

    // Each case writes a block with just the keys named by fill; the expected values show which
    // key wins and which defaults survive.
    struct Case {
        const char* name;
        void (*fill)(WriteBlock&);
        float density;
        int32_t volumeType;
    };
    const Case cases[] = {
        {"dist 4 gives 0.5", [](WriteBlock& b) { b.write("dist", 4.0f); }, 0.5f, 0},
        {"denst wins over dist", [](WriteBlock& b) { b.write("denst", 0.01f); b.write("dist", 4.0f); }, 0.01f, 0},
        {"dist 0 is ignored", [](WriteBlock& b) { b.write("dist", 0.0f); }, 0.002f, 0},
        {"negative dist is ignored", [](WriteBlock& b) { b.write("dist", -1.0f); }, 0.002f, 0},
        {"unknown volume type is ignored", [](WriteBlock& b) { b.write("volType", 7u); }, 0.002f, 0},
        {"vertical fade", [](WriteBlock& b) { b.write("volType", 1u); }, 0.002f, 1},
        {"empty block", [](WriteBlock&) {}, 0.002f, 0},
    };
    QuietLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own stream, and the inner scope ends the writing serializer before
        // the bytes are read.
        MemoryWriteStream out(256, 256);
        {
            Serializer s(&out);
            WriteBlock block("FogSO", s);
            c.fill(block);
            block.commit();
        }
        SmartReference<FogSceneObject> object(new FogSceneObject(nullptr));
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in);
        object->read(s);
        EXPECT_FLOAT_EQ(object->getFog().density, c.density);
        EXPECT_EQ(object->getFog().volumeType, c.volumeType);
        // No case writes a height, so the constructor's value has to survive the read.
        EXPECT_EQ(object->getFog().maxHeight, 1000.0f);
    }
}

TEST_F(FogTest, ScalingUnitsScalesDensityAndHeightsButNotTheFractions)
{
    FogSceneObject* f = fog("Fog 1");
    Fog& r = f->getFog();
    r.minHeight = -2.0f;
    r.maxHeight = 5.0f;
    r.minFalloff = 0.25f;
    r.maxFalloff = 0.75f;
    f->scaleUnits(100.0f, false);
    // Density is per unit of length, so it is divided by the factor: 0.002 / 100 = 0.00002. The
    // heights are multiplied by it.
    EXPECT_FLOAT_EQ(r.density, 0.00002f);
    EXPECT_FLOAT_EQ(r.minHeight, -200.0f);
    EXPECT_FLOAT_EQ(r.maxHeight, 500.0f);
    EXPECT_EQ(r.minFalloff, 0.25f);
    EXPECT_EQ(r.maxFalloff, 0.75f);
}

TEST_F(FogTest, PanelShowsDensityAsItsEighthRootAndRebuildsWithTheMode)
{
    FogSceneObject* a = fog("A");
    FogSceneObject* b = fog("B");
    SmartReference<AutoWindow> panel(new AutoWindow());
    a->placeGUIMultiSelect(panel.get(), {a, b});
    auto* density = findControl<Slider>(panel.get(), "Density");
    ASSERT_NE(density, nullptr);
    // The slider works on the eighth root of the density: 0.002 to the power 1/8 is about 0.46. In
    // the other direction, 0.5 to the power 8 is 1/256, and it goes to both selected fogs.
    EXPECT_NEAR(density->getConverter().toFloat(), 0.46f, 0.005f);
    density->getConverter().fromFloat(0.5f);
    EXPECT_FLOAT_EQ(a->getFog().density, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(b->getFog().density, 1.0f / 256.0f);
    EXPECT_EQ(findControl<MultiSlider>(panel.get(), "Range"), nullptr);
    // Without the fade there are two boxes, density and opacity; the fade adds a pair for the
    // heights and a pair for the falloff, which makes six.
    EXPECT_EQ(numberBoxes(panel.get()).size(), 2u);

    auto* mode = findControl<ListBox>(panel.get(), "Volume Mode");
    ASSERT_NE(mode, nullptr);
    // The choice rebuilds the panel, which drops the list: keep it for the call.
    SmartReference<Control> keep(mode);
    ASSERT_TRUE(mode->selectItem(1, true));
    EXPECT_EQ(a->getFog().volumeType, 1);
    EXPECT_EQ(b->getFog().volumeType, 1);
    EXPECT_NE(findControl<MultiSlider>(panel.get(), "Range"), nullptr);
    EXPECT_NE(findControl<MultiSlider>(panel.get(), "Falloff"), nullptr);
    EXPECT_EQ(numberBoxes(panel.get()).size(), 6u);

    // The rebuild replaced the list, so it has to be looked up again; the earlier pointer belongs
    // to a control that is no longer in the panel.
    mode = findControl<ListBox>(panel.get(), "Volume Mode");
    ASSERT_NE(mode, nullptr);
    keep = mode;
    ASSERT_TRUE(mode->selectItem(0, true));
    EXPECT_EQ(findControl<MultiSlider>(panel.get(), "Range"), nullptr);
    EXPECT_EQ(numberBoxes(panel.get()).size(), 2u);
}

TEST_F(FogTest, RangeHandlesAndNumberBoxesKeepTheOwnFogsPairsInOrder)
{
    FogSceneObject* f = fog("Fog 1");
    f->getFog().volumeType = 1;
    f->getFog().maxFalloff = 0.5f;
    SmartReference<AutoWindow> panel(new AutoWindow());
    f->placeGUI(panel.get());
    auto* range = findControl<MultiSlider>(panel.get(), "Range");
    ASSERT_NE(range, nullptr);
    const uint64_t changes = scene->changeCount;
    range->getHandleByName("min")->getConverter().fromFloat(2000.0f);
    // A minimum of 2000 stops at the current maximum, 1000. Both ends are now 1000, so the maximum
    // of -5 below stops at 1000 too.
    EXPECT_EQ(f->getFog().minHeight, 1000.0f);
    EXPECT_GT(scene->changeCount, changes);
    range->getHandleByName("max")->getConverter().fromFloat(-5.0f);
    EXPECT_EQ(f->getFog().maxHeight, 1000.0f);

    // Boxes in order: density, opacity, height min, height max, falloff min, falloff max.
    std::vector<TextBox*> boxes = numberBoxes(panel.get());
    ASSERT_EQ(boxes.size(), 6u);
    boxes[4]->getConverter().fromFloat(0.8f);
    // Setting the value through the converter is followed by an explicit callback call, which
    // stands for the user finishing the entry. The 0.8 is then held at the maximum of 0.5.
    boxes[4]->changeCallback(boxes[4]);
    EXPECT_EQ(f->getFog().minFalloff, 0.5f);
    EXPECT_EQ(f->getFog().maxFalloff, 0.5f);
}

}  // namespace
