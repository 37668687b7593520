/*
 * Drives the light object from the outside and checks the record it owns: defaults, scene file,
 * panel, unit scaling, listing and picking. The tests share one pattern, in which a fixture builds
 * a fresh scene, lights are added to it, an edit is made through a control, a file block or a
 * direct call, and the result is read from the record or from the scene's list. Scene file tests
 * go through bytes, either a whole scene written and read into a second one or a hand-made block
 * that carries only the fields under test. Gel tests have their own fixture because textures need
 * the device, and their teardown has a fixed order.
 */
#include "scene/LightSceneObject.h"

#include "anim/AnimatedProperty.h"
#include "anim/AnimatedPropertySet.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "scene/DocumentSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Reads a "LightSO" block made by `fill` into the light, after an empty "SObject".
template <class Fill>
void readLightBlock(LightSceneObject& object, Fill fill)
{
    MemoryWriteStream out(256, 1 << 16);
    {
        // The inner scope ends the writing serializer and both blocks before the bytes are read,
        // so the reader below sees finished output only.
        Serializer s(&out);
        WriteBlock base("SObject", s);
        base.commit();
        WriteBlock block("LightSO", s);
        // The fields go in between the opening of the block and its commit. Whatever `fill` leaves
        // out is absent from the block, which is how the cases test what a missing field does.
        fill(block);
        block.commit();
    }
    MemoryReadStream in(out.data, out.length());
    Serializer s(&in);
    object.read(s);
}

// Holds one scene and at most one panel per test. Lights belong to the scene, so the raw pointers
// the helpers hand out are good only while the scene keeps them.
struct LightTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        // The panel was built over lights of this scene, so it is released first, while they still
        // exist.
        panel = nullptr;
        scene = nullptr;
    }
    // The type goes straight into the record before the light joins the scene, so no brightness
    // conversion runs as it would through the panel's Type list. The local reference ends on
    // return; the scene's own reference then keeps the object alive.
    LightSceneObject* light(const char* name, uint32_t type = Light::Omni)
    {
        SmartReference<LightSceneObject> object(new LightSceneObject(scene.get()));
        object->name = name;
        object->getLight().type = type;
        scene->addObject(object);
        return object.get();
    }
    // The selection must not be empty, since its first object lays out the panel for all of it. A
    // second call replaces the panel, so control pointers found in the earlier one must not be
    // used afterwards.
    AutoWindow* place(const std::vector<SceneObject*>& selection)
    {
        panel = new AutoWindow();
        selection.front()->placeGUIMultiSelect(panel.get(), selection);
        return panel.get();
    }
    // Compares addresses, not contents: the list must hold this object's own record, as edits
    // write there without telling the renderers.
    bool listed(const LightSceneObject* object) const
    {
        return std::find(scene->lights.begin(), scene->lights.end(), &object->getLight()) != scene->lights.end();
    }
    SmartReference<Scene> scene;
    SmartReference<AutoWindow> panel;
};

TEST_F(LightTest, ANewLightIsAListedWhiteOmniWithItsPropertiesRegistered)
{
    LightSceneObject* object = light("Light");
    const Light& l = object->getLight();
    EXPECT_EQ(object->getType(), fourCC("LITO"));
    EXPECT_TRUE(listed(object));
    EXPECT_EQ(l.type, (uint32_t)Light::Omni);
    EXPECT_EQ(l.color[0], 1.0f);
    EXPECT_EQ(l.color[1], 1.0f);
    EXPECT_EQ(l.color[2], 1.0f);
    EXPECT_EQ(l.brightness, 2.0f);
    EXPECT_FALSE(l.useTemperature);
    EXPECT_EQ(l.temperature, 5000.0f);
    EXPECT_EQ(l.shape, (uint32_t)Light::Sphere);
    EXPECT_EQ(l.sphereDiameter, 0.0f);
    EXPECT_TRUE(l.castShadows && l.twoSided && l.normalize && l.gelOn);
    EXPECT_FALSE(l.visibleShape || l.flare);
    EXPECT_EQ(l.flareStrength, 1.0f);
    EXPECT_EQ(l.spotAngle, 45.0f);
    EXPECT_EQ(l.spotSharpness, 4.0f);
    EXPECT_EQ(l.spotVignette, 1.0f);
    EXPECT_EQ(l.gelTile, 1.0f);
    EXPECT_FALSE(l.gel || l.gelSecondary);

    const AnimatedPropertySet& set = object->animator->properties;
    // The light's groups follow those of every transform object.
    std::vector<std::string> groups;
    for (const PropertyGroup* g : set.root()->children)
        groups.push_back(g->name);
    // Stops the test here if there are fewer than four groups, because `groups.end() - 4` below
    // would otherwise step before the start of the vector.
    ASSERT_GE(groups.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(groups.end() - 4, groups.end()),
              (std::vector<std::string>{"Color", "Range", "Spot", "Flare"}));
    // The lookup key and the caption are different strings: "Spot spotVignette" finds the property
    // and "Spot Vignette" is what it displays. Changing the caption alone leaves the lookup
    // working.
    const AnimatedPropertySet::Property* vignette = set.findAnimatedProperty("Spot spotVignette");
    ASSERT_TRUE(vignette);
    EXPECT_EQ(vignette->displayName, "Spot Vignette");
    // Pointer equality shows that the property is bound to the field in the record itself, so an
    // animated value lands where the renderers read it, with no copy to keep in step.
    EXPECT_EQ(vignette->boundValue<float>(), &l.spotVignette);
    const AnimatedPropertySet::Property* flare = set.findAnimatedProperty("Cast Lens flare");
    ASSERT_TRUE(flare);
    EXPECT_EQ(flare->boundValue<bool>(), &l.flare);
    EXPECT_EQ(set.findAnimatedProperty("LengthY")->boundValue<float>(), &l.rectLength[1]);

    // Moving the object moves the record, without the object's scale.
    object->setPosition(vec4(1.0f, 2.0f, 3.0f, 1.0f));
    // A scale of 2 would show up as 2 on the diagonal of the record's matrix if it were carried
    // over; entries 0 and 5 are expected to stay 1.
    object->setScale(vec4(2.0f, 2.0f, 2.0f, 0.0f));
    EXPECT_EQ(l.getPosition().x, 1.0f);
    EXPECT_EQ(l.getPosition().z, 3.0f);
    EXPECT_NEAR(l.transform[0], 1.0f, 1e-6f);
    EXPECT_NEAR(l.transform[5], 1.0f, 1e-6f);
}

TEST_F(LightTest, EverySettingTravelsThroughTheSceneFile)
{
    LightSceneObject* object = light("Key", Light::Spot);
    Light& l = object->getLight();
    // The values below differ from the defaults, so a field that was dropped on writing or skipped
    // on reading cannot pass by falling back to its initial value.
    l.color[0] = 0.25f;
    l.useTemperature = true;
    l.temperature = 3200.0f;
    l.brightness = 40.0f;
    l.shape = Light::Rectangle;
    l.sphereDiameter = 3.0f;
    l.rectLength[0] = 5.0f;
    l.rectLength[1] = 7.0f;
    l.visibleShape = true;
    l.spotAngle = 30.0f;
    l.spotVignette = 0.5f;
    l.spotSharpness = 9.0f;
    l.castShadows = false;
    l.normalize = false;
    l.twoSided = false;
    l.flare = true;
    l.flareStrength = 1.5f;
    l.gelOn = false;
    l.gelTile = 2.5f;
    const std::string bytes = writeScene(*scene);
    std::vector<std::string> fields;
    for (const auto& b : blocks(bytes))
        if (b.label == "LightSO")
            for (const auto& f : b.fields)
                fields.push_back(f.first);
    // Pins both the names and the order of the stored fields. "geltex" is missing because this
    // light has no gel, and the legacy "radius" is not written at all.
    EXPECT_EQ(fields, (std::vector<std::string>{"type", "color", "useTemp", "tempK", "bright", "shape", "size", "len",
                                                "vshape", "spota", "spotv", "spotvs", "shadow", "norm", "2sided",
                                                "flare", "lfstrh", "geltexOn", "geltile"}));

    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* read = static_cast<LightSceneObject*>(copy->findObjectByName("Key"));
    // Checks the type before the record is used, because the static cast above does not verify it.
    ASSERT_TRUE(read && read->getType() == LightSceneObject::kType);
    const Light& r = read->getLight();
    EXPECT_EQ(r.type, (uint32_t)Light::Spot);
    EXPECT_EQ(r.color[0], 0.25f);
    EXPECT_EQ(r.brightness, 40.0f);
    EXPECT_EQ(r.rectLength[1], 7.0f);
    EXPECT_EQ(r.spotSharpness, 9.0f);
    EXPECT_FALSE(r.castShadows || r.normalize || r.twoSided || r.gelOn);
    EXPECT_EQ(std::find(copy->lights.begin(), copy->lights.end(), &r) != copy->lights.end(), true);
    // Writing the copy again must give the same bytes, which also covers the stored fields that
    // are not compared one by one above, such as the temperature and the flare strength.
    EXPECT_EQ(writeScene(*copy), bytes);
}

TEST_F(LightTest, ReadingInfersTheShapeAndConvertsLegacyRadii)
{
    struct Case {
        const char* name;
        uint32_t type;
        void (*fill)(WriteBlock&);
        uint32_t shape;
        float brightness;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The fill functions are plain function pointers, so their lambdas cannot capture a local. A
    // static needs no capture, which is why the NaN is passed through one.
    static float sNan;
    sNan = nan;
    const Case cases[] = {
        {"empty block keeps everything", Light::Omni, [](WriteBlock&) {}, Light::Sphere, 2.0f},
        {"len 2 by 0 without shape", Light::Omni,
         [](WriteBlock& b) {
             const float len[2] = {2.0f, 0.0f};
             b.write("len", len, 2);
         },
         Light::Rectangle, 2.0f},
        {"len 0 by 0 without shape", Light::Omni,
         [](WriteBlock& b) {
             const float len[2] = {0.0f, 0.0f};
             b.write("len", len, 2);
         },
         Light::Sphere, 2.0f},
        {"NaN length counts as set", Light::Omni,
         [](WriteBlock& b) {
             // NaN compares unequal to zero, so this length counts as set and gives a rectangle. A
             // test for "greater than 0" would be false for NaN and would give a sphere instead.
             const float len[2] = {sNan, 0.0f};
             b.write("len", len, 2);
         },
         Light::Rectangle, 2.0f},
        {"stored shape wins", Light::Omni,
         [](WriteBlock& b) {
             // Both lengths are set, which alone would infer a rectangle; the explicit shape 0
             // overrides that and the light stays a sphere.
             const float len[2] = {2.0f, 2.0f};
             b.write("len", len, 2);
             b.write("shape", 0u);
         },
         Light::Sphere, 2.0f},
        {"radius 2, brightness 8, metres", Light::Omni,
         [](WriteBlock& b) {
             // The legacy radius is folded into the brightness on reading: with a radius of 2
             // metres, 8 becomes 4.
             b.write("bright", 8.0f);
             b.write("radius", 2.0f);
         },
         Light::Sphere, 4.0f},
        {"radius on a directional light", Light::Directional,
         [](WriteBlock& b) {
             // The same numbers as in the case before, but a directional light ignores the radius
             // and keeps its brightness of 8.
             b.write("type", 0u);
             b.write("bright", 8.0f);
             b.write("radius", 2.0f);
         },
         Light::Sphere, 8.0f},
        {"a colour of the wrong size is refused", Light::Omni,
         [](WriteBlock& b) {
             // Two floats where the colour has three. The field must be refused whole: a partial
             // copy would set the first channel to 0, and the check in the loop expects it to be 1
             // still.
             const float rg[2] = {0.0f, 0.0f};
             b.write("color", rg, 2);
         },
         Light::Sphere, 2.0f},
    };
    QuietLog quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The object is never added to the scene, so it has no parent chain leading to a document
        // and its lengths count as metres. That is what makes the radius of 2 in the cases mean 2
        // metres.
        SmartReference<LightSceneObject> object(new LightSceneObject(scene.get()));
        object->getLight().type = c.type;
        readLightBlock(*object, c.fill);
        EXPECT_EQ(object->getLight().shape, c.shape);
        EXPECT_FLOAT_EQ(object->getLight().brightness, c.brightness);
        EXPECT_EQ(object->getLight().color[0], 1.0f);
    }
}

TEST_F(LightTest, LegacyRadiiAreInTheDocumentsUnits)
{
    // The default document is in centimetres: a 200 cm radius is the 2 m one.
    ASSERT_TRUE(scene->document);
    ASSERT_EQ(scene->document->sceneUnits, 1u);
    // Here the light does join the scene, so the unit comes from the document: 200 × 0.01 = 2
    // metres, and the brightness goes from 8 to 4 as in the metre case.
    LightSceneObject* object = light("Old");
    readLightBlock(*object, [](WriteBlock& b) {
        b.write("bright", 8.0f);
        b.write("radius", 200.0f);
    });
    EXPECT_FLOAT_EQ(object->getLight().brightness, 4.0f);
}

TEST_F(LightTest, ShownBrightnessIsLogarithmicAndCappedAbove20)
{
    struct Case {
        float shown;
        float stored;
    };
    for (const Case& c : {Case{25.0f, 1e14f}, Case{20.5f, 1e14f}, Case{6.0f, 1.0f}, Case{0.0f, 1e-6f}, Case{15.0f, 1e9f}}) {
        SCOPED_TRACE(c.shown);
        // Compares the ratio because the stored values run from 1e-6 to 1e14, where one absolute
        // tolerance could not fit them all. The stored value is 10^(shown - 6), so 15 gives 1e9,
        // while 20.5 would give about 3e14 and is held at 1e14.
        EXPECT_NEAR(LightSceneObject::brightnessFromShown(c.shown) / c.stored, 1.0f, 1e-5f);
    }
    // Stored to shown: a brightness of 0 or less (or NaN) from a file or a script shows 0,
    // never minus infinity or NaN.
    for (const Case& c : {Case{6.30103f, 2.0f}, Case{0.0f, 1e-6f}, Case{20.0f, 1e14f}, Case{0.0f, 0.0f},
                          Case{0.0f, -0.0f}, Case{0.0f, -3.0f}, Case{0.0f, std::nanf("")}}) {
        SCOPED_TRACE(c.stored);
        // The shown range is about 0 to 20, so an absolute tolerance works here. A brightness of 2
        // shows log10(2) + 6 = 6.30103, and 1e-6 shows 0 by the formula itself, the same value the
        // fallback gives for 0, negatives and NaN.
        EXPECT_NEAR(LightSceneObject::brightnessToShown(c.stored), c.shown, 1e-4f);
    }

    // Through the panel's number box, into both selected lights.
    LightSceneObject* a = light("A");
    LightSceneObject* b = light("B");
    place({a, b});
    auto* slider = findControl<Slider>(panel.get(), "Brightness");
    ASSERT_TRUE(slider);
    EXPECT_STREQ(slider->getUndoTag(), "Light Brightness");
    std::vector<Control*> all;
    collectControls(panel.get(), all);
    TextBox* box = nullptr;
    // The number box has no caption to search for, so it is taken as the control right after the
    // slider in collection order. Placing another control between the two would leave `box` null
    // and fail the assertion below.
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i] == slider)
            box = dynamic_cast<TextBox*>(all[i + 1]);
    ASSERT_TRUE(box);
    // Goes through the converter, the path typed text takes, so parsing, the cap and the write to
    // both lights are tested together. 25 is above 20 and stores 1e14.
    ASSERT_TRUE(box->getConverter().fromString("25"));
    EXPECT_EQ(a->getLight().brightness, 1e14f);
    EXPECT_EQ(b->getLight().brightness, 1e14f);
    ASSERT_TRUE(box->getConverter().fromString("6"));
    EXPECT_NEAR(a->getLight().brightness, 1.0f, 1e-6f);
}

TEST_F(LightTest, SwitchingToDirectionalTakesTheLogOfBrightnessesAbove2)
{
    struct Case {
        const char* name;
        uint32_t firstType;
        float before[2];
        float after[2];
    };
    const Case cases[] = {
        {"two omni lights", Light::Omni, {1000.0f, 1.5f}, {3.0f, 1.5f}},
        {"first already directional", Light::Directional, {1000.0f, 1.5f}, {1000.0f, 1.5f}},
        {"exactly 2 stays", Light::Spot, {2.0f, 100.0f}, {2.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first light's type varies, because it decides whether brightnesses are
        // converted. From an omni light 1000 becomes log10(1000) = 3 and 1.5 stays; if the first
        // is directional already, 1000 stays as well. The limit is strict: 2 is kept while 100
        // becomes 2.
        LightSceneObject* a = light("A", c.firstType);
        LightSceneObject* b = light("B", Light::Omni);
        a->getLight().brightness = c.before[0];
        b->getLight().brightness = c.before[1];
        place({a, b});
        auto* type = findControl<ListBox>(panel.get(), "Type");
        ASSERT_TRUE(type);
        type->getConverter().fromInt(Light::Directional);
        EXPECT_NEAR(a->getLight().brightness, c.after[0], 1e-5f);
        EXPECT_NEAR(b->getLight().brightness, c.after[1], 1e-5f);
        EXPECT_EQ(a->getLight().type, (uint32_t)Light::Directional);
        EXPECT_EQ(b->getLight().type, (uint32_t)Light::Directional);
    }
}

TEST_F(LightTest, PanelRowsFollowTypeAndShape)
{
    LightSceneObject* omni = light("Omni");
    omni->getLight().shape = Light::Rectangle;
    place({omni});
    // Looks the control up in the current panel on each call, so it keeps working after `place`
    // builds a new one. A missing control fails the expectation and is reported as not hidden,
    // without a null access.
    auto hidden = [&](const char* caption) {
        Control* c = findControl<Control>(panel.get(), caption);
        EXPECT_TRUE(c) << caption;
        return c && c->getHidden();
    };
    EXPECT_FALSE(hidden("Two Sided"));
    EXPECT_TRUE(hidden("Diameter"));
    EXPECT_FALSE(hidden("Width (X)"));
    EXPECT_TRUE(hidden("Spot Vignette"));
    // Unlike the vignette row, the angle stays in view for an omni light and is only disabled.
    EXPECT_FALSE(findControl<Slider>(panel.get(), "Spot Angle")->getEnabled());

    // Switching to Spot shows the spot rows and takes "Two Sided" away.
    findControl<ListBox>(panel.get(), "Type")->getConverter().fromInt(Light::Spot);
    EXPECT_TRUE(hidden("Two Sided"));
    EXPECT_FALSE(hidden("Spot Vignette"));
    EXPECT_TRUE(findControl<Slider>(panel.get(), "Spot Angle")->getEnabled());
    // No light has a gel: its settings are off.
    EXPECT_FALSE(findControl<Slider>(panel.get(), "Gel Tiling")->getEnabled());

    // Mixed shapes keep only the Shape list of that drawer.
    LightSceneObject* sphere = light("Sphere");
    place({omni, sphere});
    EXPECT_TRUE(hidden("Diameter"));
    EXPECT_TRUE(hidden("Width (X)"));
    EXPECT_TRUE(hidden("Visible Shape"));
    EXPECT_FALSE(hidden("Shape"));
    // Choosing a shape writes it to both lights, so the selection is no longer mixed and the rows
    // for that shape return in the same panel, without placing it again.
    findControl<ListBox>(panel.get(), "Shape")->getConverter().fromInt(Light::Sphere);
    EXPECT_EQ(omni->getLight().shape, (uint32_t)Light::Sphere);
    EXPECT_FALSE(hidden("Diameter"));
    EXPECT_TRUE(hidden("Width (X)"));

    // A temperature preset sets the kelvins, not the switch.
    std::vector<Control*> all;
    collectControls(panel.get(), all);
    ListBox* presets = nullptr;
    // The preset list is recognised by its empty caption: `!*c->getText()` is true when the first
    // character is the terminator. If several lists had no caption, the last one would be taken.
    for (Control* c : all)
        if (auto* list = dynamic_cast<ListBox*>(c); list && !*c->getText())
            presets = list;
    ASSERT_TRUE(presets);
    // Entry 0 is the 1900 K preset. It reaches both selected lights, yet `useTemperature` stays
    // off, so picking a preset does not by itself make a light use its temperature.
    presets->getConverter().fromInt(0);
    EXPECT_EQ(omni->getLight().temperature, 1900.0f);
    EXPECT_EQ(sphere->getLight().temperature, 1900.0f);
    EXPECT_FALSE(omni->getLight().useTemperature);
}

TEST_F(LightTest, ScalingUnitsShrinksPositionalLightsOnly)
{
    struct Case {
        uint32_t type;
        bool scaleBrightness;
        float size;
        float brightness;
    };
    for (const Case& c : {Case{Light::Omni, true, 1.0f, 0.01f}, Case{Light::Omni, false, 1.0f, 100.0f},
                          Case{Light::Spot, true, 1.0f, 0.01f}, Case{Light::Directional, true, 100.0f, 100.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.scaleBrightness);
        LightSceneObject* object = light("L", c.type);
        Light& l = object->getLight();
        l.sphereDiameter = l.rectLength[0] = l.rectLength[1] = 100.0f;
        l.brightness = 100.0f;
        // Keyed sizes follow the sizes (the next pose reads them).
        KeyFrame key;
        // The keys start at the same 100 as the sizes, so one expected value serves both. If only
        // the record were scaled, the next pose would put the old size back from the keys.
        key.value = 100.0;
        for (const char* name : {"Width", "LengthX", "LengthY"})
            ASSERT_TRUE(object->animator->properties.findAnimatedProperty(name, nullptr, true)->sequence.addKeyframe(key));
        // Lengths scale by the factor and brightness by its square: 100 × 0.01 = 1 and 100 × 0.01
        // × 0.01 = 0.01. Without `scaleBrightness` only the lengths change, and a directional
        // light keeps both at 100.
        object->scaleUnits(0.01f, c.scaleBrightness);
        for (const char* name : {"Width", "LengthX", "LengthY"})
            EXPECT_NEAR(object->animator->properties.findAnimatedProperty(name, nullptr, true)->sequence.getKeyFrame(0).value,
                        c.size, 1e-5) << name;
        EXPECT_NEAR(l.sphereDiameter, c.size, 1e-5f);
        EXPECT_NEAR(l.rectLength[0], c.size, 1e-5f);
        EXPECT_NEAR(l.rectLength[1], c.size, 1e-5f);
        EXPECT_NEAR(l.brightness, c.brightness, 1e-5f);
    }
}

TEST_F(LightTest, The65thLightExistsButLightsOnlyOnceShownWithRoom)
{
    std::vector<LightSceneObject*> lights;
    // Starts from the current list size, so lights the new scene may already hold are counted and
    // the list ends up exactly full.
    for (uint32_t i = scene->lights.size(); i < Light::kMaxLights; ++i)
        lights.push_back(light("L"));
    ASSERT_EQ(scene->lights.size(), Light::kMaxLights);
    LightSceneObject* extra = light("Extra");
    // Being in the scene and being listed are separate: the extra light is a normal object that
    // can be found and edited, but the renderers do not see it.
    EXPECT_TRUE(scene->findObject(extra));
    EXPECT_FALSE(listed(extra));

    // Deleting another light leaves room that the extra does not take by itself.
    SmartReference<SceneObject> gone(lights.back());
    // `gone` keeps the light alive while it is taken from its parent, and clearing it afterwards
    // drops this last local reference. From here on `lights.back()` must not be used; the rest of
    // the test touches only the front.
    gone->parent->removeChild(gone.get());
    gone = nullptr;
    EXPECT_EQ(scene->lights.size(), Light::kMaxLights - 1);
    EXPECT_FALSE(listed(extra));
    // Hiding and showing again is what makes the light try for a place; the free one was not
    // offered to it when the other light went.
    extra->setHidden(true, true);
    EXPECT_FALSE(listed(extra));
    extra->setHidden(false, true);
    EXPECT_TRUE(listed(extra));

    // Hidden lights leave the list, shown ones come back.
    lights.front()->setHidden(true, true);
    // With the extra light listed the list is full again, so hiding this one frees the very place
    // it needs when it is shown again.
    EXPECT_FALSE(listed(lights.front()));
    lights.front()->setHidden(false, true);
    EXPECT_TRUE(listed(lights.front()));
}

TEST_F(LightTest, ALightHiddenInTheFileStaysOutOfTheListWhenRead)
{
    LightSceneObject* object = light("Hidden");
    object->setHidden(true, true);
    // A second, shown light proves that reading does list lights, so the hidden one's absence
    // comes from its stored flag.
    light("Shown");
    const std::string bytes = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* hidden = static_cast<LightSceneObject*>(copy->findObjectByName("Hidden"));
    auto* shown = static_cast<LightSceneObject*>(copy->findObjectByName("Shown"));
    ASSERT_TRUE(hidden && shown);
    EXPECT_TRUE(hidden->hidden);
    const auto& list = copy->lights;
    EXPECT_EQ(std::find(list.begin(), list.end(), &hidden->getLight()), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), &shown->getLight()), list.end());
}

TEST_F(LightTest, PickingByIconOrByVisibleShape)
{
    // Rays in the light's frame: from z = 10 straight down the z axis, or offset sideways.
    const vec4 down(0.0f, 0.0f, -1.0f, 0.0f);
    // `distance` means two things. For an icon hit it is the sideways offset of the ray from the
    // light, so 0.2 for a ray at x = 0.2; for a shape hit it is the length along the ray, so 10 -
    // 1 = 9 for a sphere of radius 1.
    struct Case {
        const char* name;
        uint32_t shape;
        bool visibleShape;
        bool selected;
        bool excludeIcons;
        vec4 origin;
        bool hit;
        float distance;
    };
    // Perspective view of 45°: the icon radius at distance 10 is 0.28.
    const Case cases[] = {
        {"icon on the axis misses (no distance)", Light::Sphere, false, false, false, vec4(0, 0, 10, 1), false, 0},
        {"icon near the axis", Light::Sphere, false, false, false, vec4(0.2f, 0, 10, 1), true, 0.2f},
        {"icon too far", Light::Sphere, false, false, false, vec4(0.5f, 0, 10, 1), false, 0},
        {"unselected shape is not pickable", Light::Sphere, false, false, false, vec4(0.9f, 0, 10, 1), false, 0},
        {"selected light's shape", Light::Sphere, false, true, false, vec4(0, 0, 10, 1), true, 9.0f},
        {"icons excluded, shape hidden", Light::Sphere, false, true, true, vec4(0, 0, 10, 1), false, 0},
        {"visible shape with icons excluded", Light::Sphere, true, false, true, vec4(0.9f, 0, 10, 1), true, 9.5641f},
        {"visible rectangle", Light::Rectangle, true, false, true, vec4(1.5f, 0.5f, 10, 1), true, 10.0f},
        {"outside the rectangle", Light::Rectangle, true, false, true, vec4(2.5f, 0, 10, 1), false, 0},
        {"behind the ray", Light::Sphere, false, false, false, vec4(0.2f, 0, -10, 1), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LightSceneObject* object = light("Pick");
        Light& l = object->getLight();
        l.shape = c.shape;
        // Diameter 2 gives radius 1: a ray offset by 0.9 meets the sphere at 10 - sqrt(1 - 0.81) =
        // 9.5641. The 4 by 2 rectangle reaches 2 and 1 from its centre, so (1.5, 0.5) hits in its
        // plane at distance 10 and x = 2.5 misses.
        l.sphereDiameter = 2.0f;
        l.rectLength[0] = 4.0f;
        l.rectLength[1] = 2.0f;
        l.visibleShape = c.visibleShape;
        // Selection changes the result: a shape that is not visible can be picked only on a
        // selected light, and not even then when icons are excluded. Each case therefore starts
        // with an empty selection.
        scene->selection.clear();
        if (c.selected)
            scene->selection.emplace_back(object);
        float distance = -1.0f;
        EXPECT_EQ(object->rayIntersect(c.origin, down, distance, c.excludeIcons, 45.0f, true), c.hit);
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-3f);
        }
    }
    // Orthographic: 0.028 of the view size.
    LightSceneObject* object = light("Ortho");
    float distance = 0.0f;
    EXPECT_TRUE(object->rayIntersect(vec4(0.25f, 0, 10, 1), down, distance, false, 10.0f, false));
    EXPECT_FALSE(object->rayIntersect(vec4(0.3f, 0, 10, 1), down, distance, false, 10.0f, false));
    scene->selection.clear();
}

// Gels are textures: they need the device.
struct LightGelTest : rux::test::GpuTest {
    // The base fixture comes first, so the device is there before a scene or a gel is made.
    void SetUp() override
    {
        GpuTest::SetUp();
        scene = new Scene(nullptr, true);
    }
    // The order matters: the scene goes first and gives up its lights' gels, then the cache drops
    // the textures, and only then does the base fixture take down the device they were made on.
    void TearDown() override
    {
        scene = nullptr;
        Resource::clearCache(TextureResource::kType);
        GpuTest::TearDown();
    }
    // Writes a small real image and loads it through the resource path with the light's own gel
    // description, so the gel has a file name that the scene file can store and load again.
    SmartReference<TextureResource> gel(const char* file)
    {
        const char* home = std::getenv("HOME");
        EXPECT_NE(home, nullptr);
        const std::string path = std::string(home ? home : ".") + "/" + file;
        EXPECT_TRUE(ImageLoader::writeFile(makeImage(4, 4, ImageFormat::BGRA8).get(), path.c_str()));
        SmartReference<Resource> texture = TextureResource::create(path.c_str(), LightSceneObject::gelDesc(), 0, true);
        EXPECT_TRUE(texture && texture->getType() == TextureResource::kType);
        return SmartReference<TextureResource>(static_cast<TextureResource*>(texture.get()));
    }
    SmartReference<Scene> scene;
};

TEST_F(LightGelTest, AGelSwitchedOffIsStillSavedAndComesBackInactive)
{
    SmartReference<LightSceneObject> object(new LightSceneObject(scene.get()));
    object->name = "Gelled";
    scene->addObject(object);
    object->setStoredGel(gel("gel.png"));
    ASSERT_TRUE(object->getLight().hasGel());
    // Switching off empties only the active gel. The stored one stays, and it is what the file
    // below must contain.
    LightSceneObject::onGelToggled({object.get()}, {false});
    EXPECT_FALSE(object->getLight().gel);
    EXPECT_TRUE(object->getLight().gelSecondary);

    const std::string bytes = writeScene(*scene);
    std::string stored, on;
    for (const auto& b : blocks(bytes))
        if (b.label == "LightSO")
            stored = b.field("geltex"), on = b.field("geltexOn");
    EXPECT_NE(stored.find("gel.png"), std::string::npos) << stored;

    // The second scene is local, so it and its gel are released when the test body ends, before
    // the teardown clears the texture cache.
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, bytes), 1);
    auto* read = static_cast<LightSceneObject*>(copy->findObjectByName("Gelled"));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->getLight().gelOn);
    EXPECT_FALSE(read->getLight().gel);
    ASSERT_TRUE(read->getLight().gelSecondary);
    EXPECT_STREQ(read->getLight().gelSecondary->getName(), object->getLight().gelSecondary->getName());
    EXPECT_EQ(writeScene(*copy), bytes);

    // Switching it on again makes the stored gel active; clearing drops both.
    LightSceneObject::onGelToggled({read}, {true});
    EXPECT_TRUE(read->getLight().hasGel());
    LightSceneObject::onGelCleared({read});
    EXPECT_FALSE(read->getLight().gel || read->getLight().gelSecondary);
}

TEST_F(LightGelTest, AChosenGelIsStoredAndAnUnreadableOneLeavesNone)
{
    SmartReference<LightSceneObject> object(new LightSceneObject(scene.get()));
    // Stands in for the gel box, which writes the active gel directly and then calls the handler;
    // the handler's part is to copy that gel into the stored one.
    object->getLight().gel = gel("chosen.png");
    LightSceneObject::onGelChosen({object.get()});
    EXPECT_EQ(object->getLight().gelSecondary, object->getLight().gel);

    QuietLog quiet;
    SmartReference<LightSceneObject> other(new LightSceneObject(scene.get()));
    // Starts with an active gel on purpose. The file's gel cannot be loaded, so the read must
    // clear this one too instead of leaving it lit with no stored counterpart.
    other->getLight().gel = object->getLight().gel;
    readLightBlock(*other, [](WriteBlock& b) { b.write("geltex", "@Tex file \"/nonexistent/gel.png\" @EndTex"); });
    EXPECT_FALSE(other->getLight().gelSecondary);
    // An enabled gel follows the stored one: there is none.
    EXPECT_FALSE(other->getLight().gel);
}

}  // namespace
