#include "scene/sky/SkyBoxLightEditor.h"

#include "core/FileSystem_testutil.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/History.h"
#include "scene/LightSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qorv;
using namespace qorv::testing;

namespace {

// A 400 x 300 panorama (y up: the top edge is y = 300); icons are 16 points square.
struct SkyEditorTest : ::testing::Test {
    void SetUp() override
    {
        GUIDraw::setTextureSize("lighticon.tga", 16, 16, false);
        scene = new Scene(nullptr, true);
        ASSERT_TRUE(scene->sky);
        // A constant sky whose colour the tests set.
        scene->sky->setSkyBox(SkyBoxResource::createConstant("sky-editor-test"), false);
        editor = new SkyBoxLightEditor();
        editor->setObject(scene->sky);
        editor->setBounds(GUIRect(0.0f, 0.0f, 400.0f, 1000.0f));
    }
    void TearDown() override
    {
        editor = nullptr;
        scene = nullptr;
        History::getAndClearHint();
    }
    void click(Input::MouseButton button, float x, float y)
    {
        editor->mouseDown(button, x, y, input);
        editor->mouseUp(button, x, y, input);
    }
    std::vector<LightSceneObject*> skyLights(SceneObject* sky) const
    {
        std::vector<LightSceneObject*> out;
        for (const auto& child : sky->children)
            if (child->getType() == LightSceneObject::kType)
                out.push_back(static_cast<LightSceneObject*>(child.get()));
        return out;
    }
    SmartReference<Scene> scene;
    SmartReference<SkyBoxLightEditor> editor;
    Input input;
};

TEST_F(SkyEditorTest, TheHeightFollowsTheWidthAndPointsMapToThePanorama)
{
    EXPECT_EQ(editor->getBounds().getHeight(), 300.0f);
    float u = 0.0f, v = 0.0f;
    editor->toUV(100.0f, 300.0f, u, v);
    EXPECT_FLOAT_EQ(u, 0.25f);
    EXPECT_FLOAT_EQ(v, 0.0f);

    // Placing a light at (u, v) and reading its place back gives (u, v) over the panorama.
    SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
    for (float pu : {0.05f, 0.25f, 0.5f, 0.75f, 0.95f})
        for (float pv : {0.1f, 0.3f, 0.5f, 0.9f}) {
            light->setLocalTransform(SkyBoxLightEditor::transformFromUV(pu, pv));
            float ru = 0.0f, rv = 0.0f;
            SkyBoxLightEditor::findLatLongCoords(*light, ru, rv);
            EXPECT_NEAR(ru, pu, 1e-4f) << pu << " " << pv;
            EXPECT_NEAR(rv, pv, 1e-4f) << pu << " " << pv;
        }
}

TEST_F(SkyEditorTest, ACentreClickAddsSkyLight1FacingYawMinus270)
{
    scene->sky->getSkyBox()->setColor(1.0f, 1.0f, 1.0f);
    click(Input::LMB, 200.0f, 150.0f);
    std::vector<LightSceneObject*> lights = skyLights(scene->sky);
    ASSERT_EQ(lights.size(), 1u);
    LightSceneObject* light = lights[0];
    EXPECT_EQ(light->name, "Sky Light 1");
    EXPECT_EQ(light->getLight().type, (uint32_t)Light::Directional);
    EXPECT_TRUE(light->getLight().castShadows);
    EXPECT_EQ(editor->draggedLight, nullptr);
    EXPECT_EQ(History::getAndClearHint(), "Add Sky Light");
    // Yaw -270 about Y, pitch 0: the light's z axis is world +x.
    matrix expected;
    expected.rotate(-270.0f, 1);
    const matrix world = light->getWorldTransform();
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(world[e], expected[e], 1e-5f) << e;
    EXPECT_NEAR(world[8], 1.0f, 1e-5f);
    EXPECT_NEAR(light->getLight().transform[8], 1.0f, 1e-5f) << "the render light follows";

    // A click on the icon picks the light instead of adding one; elsewhere the next free
    // number is taken.
    click(Input::LMB, 201.0f, 151.0f);
    EXPECT_EQ(skyLights(scene->sky).size(), 1u);
    click(Input::LMB, 50.0f, 150.0f);
    ASSERT_EQ(skyLights(scene->sky).size(), 2u);
    EXPECT_EQ(skyLights(scene->sky)[1]->name, "Sky Light 2");
    scene->sky->removeChild(light);
    click(Input::LMB, 350.0f, 150.0f);
    EXPECT_EQ(skyLights(scene->sky).back()->name, "Sky Light 1");
}

TEST_F(SkyEditorTest, DragsMoveTheLightAndClampToTheEdges)
{
    click(Input::LMB, 200.0f, 150.0f);
    LightSceneObject* light = skyLights(scene->sky).at(0);
    History::getAndClearHint();
    struct Case {
        float x, y;
        float u, v;
    };
    // Right of the control, above it, then inside again.
    for (const Case& c : {Case{900.0f, 150.0f, 1.0f, 0.5f}, Case{100.0f, 700.0f, 0.25f, 0.0f},
                          Case{-40.0f, 75.0f, 0.0f, 0.75f}, Case{300.0f, 75.0f, 0.75f, 0.75f}}) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        editor->mouseDown(Input::LMB, 200.0f, 150.0f, input);
        ASSERT_EQ(editor->draggedLight, light);
        editor->mouseDrag(Input::LMB, c.x, c.y, 0.0f, 0.0f, input);
        editor->mouseUp(Input::LMB, c.x, c.y, input);
        EXPECT_EQ(History::getAndClearHint(), "Move Sky Light");
        const matrix expected = SkyBoxLightEditor::transformFromUV(c.u, c.v);
        for (int e = 0; e < 12; ++e)
            EXPECT_NEAR(light->getWorldTransform()[e], expected[e], 1e-5f) << e;
        // Put it back in the middle for the next press.
        light->setLocalTransform(SkyBoxLightEditor::transformFromUV(0.5f, 0.5f));
    }
}

TEST_F(SkyEditorTest, PointerEventsAreReadWhereverTheEditorSitsInItsWindow)
{
    // The GUI hands controls world points. Here the editor sits at (40, 40) inside a
    // panel at (30, 20): its centre is the world point (270, 210).
    SmartReference<Control> panel(new Control());
    panel->setBounds(GUIRect(30.0f, 20.0f, 530.0f, 420.0f));
    ASSERT_TRUE(panel->add(SmartReference<Control>(editor.get())));
    editor->setBounds(GUIRect(40.0f, 40.0f, 440.0f, 1000.0f));
    ASSERT_EQ(editor->getWorldBounds().getX0(), 70.0f);

    click(Input::LMB, 270.0f, 210.0f);
    ASSERT_EQ(skyLights(scene->sky).size(), 1u);
    LightSceneObject* light = skyLights(scene->sky)[0];
    float u = 0.0f, v = 0.0f;
    SkyBoxLightEditor::findLatLongCoords(*light, u, v);
    EXPECT_NEAR(u, 0.5f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);

    struct Case {
        float x, y;  // world
        float u, v;
    };
    // A quarter in from the left and top; past the right edge; below the bottom edge.
    for (const Case& c : {Case{170.0f, 285.0f, 0.25f, 0.25f}, Case{1000.0f, 210.0f, 1.0f, 0.5f},
                          Case{270.0f, -500.0f, 0.5f, 1.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        light->setLocalTransform(SkyBoxLightEditor::transformFromUV(0.5f, 0.5f));
        editor->mouseDown(Input::LMB, 270.0f, 210.0f, input);
        ASSERT_EQ(editor->draggedLight, light) << "a press on the icon picks the light";
        editor->mouseDrag(Input::LMB, c.x, c.y, 0.0f, 0.0f, input);
        editor->mouseUp(Input::LMB, c.x, c.y, input);
        const matrix expected = SkyBoxLightEditor::transformFromUV(c.u, c.v);
        for (int e = 0; e < 12; ++e)
            EXPECT_NEAR(light->getWorldTransform()[e], expected[e], 1e-5f) << e;
    }

    // A right click where the icon shows removes it.
    light->setLocalTransform(SkyBoxLightEditor::transformFromUV(0.25f, 0.25f));
    click(Input::RMB, 170.0f, 285.0f);
    EXPECT_TRUE(skyLights(scene->sky).empty());
    panel->clear();
}

TEST_F(SkyEditorTest, LightsSitWhereThePanoramaShowsTheirDirection)
{
    // The GUI's latitude-longitude fill shows at texture (s, t) the direction
    // (cos a cos b, sin b, sin a cos b), a = 2 pi s - pi, b = pi t - pi / 2, with t = 1 at
    // the top edge. A light's z axis points toward the light.
    const float pi = 3.14159265f;
    SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
    for (float u : {0.1f, 0.5f, 0.8f})
        for (float v : {0.05f, 0.3f, 0.5f, 0.7f, 0.95f}) {
            SCOPED_TRACE(::testing::Message() << u << ", " << v);
            light->setLocalTransform(SkyBoxLightEditor::transformFromUV(u, v));
            const float a = 2.0f * pi * u - pi, b = pi * (1.0f - v) - 0.5f * pi;
            const matrix world = light->getWorldTransform();
            EXPECT_NEAR(world[8], std::cos(a) * std::cos(b), 1e-5f);
            EXPECT_NEAR(world[9], std::sin(b), 1e-5f);
            EXPECT_NEAR(world[10], std::sin(a) * std::cos(b), 1e-5f);
        }
    // A sun 53 degrees up, as the procedural sky sets its light, shows in the upper half.
    matrix sun;
    const float rows[12] = {0.0f, 0.0f, 1.0f, 0.0f, 0.8f, -0.6f, 0.0f, 0.0f, 0.6f, 0.8f, 0.0f, 0.0f};
    std::copy_n(rows, 12, sun.m);
    light->setLocalTransform(sun);
    float u = 0.0f, v = 0.0f;
    SkyBoxLightEditor::findLatLongCoords(*light, u, v);
    EXPECT_NEAR(v, 0.5f - std::asin(0.8f) / pi, 1e-5f);

    // A sky blue above the horizon and brown below: a light placed on each half takes its colour.
    qorv::testing::ScratchFolder dir;
    const std::string image = dir / "halves.pfm";
    SmartReference<Image> panorama(Image::create(ImageDesc(16, 8, ImageFormat::RGBA_FLOAT32)));
    auto* texels = reinterpret_cast<float*>(panorama->getData());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const float above[4] = {0.25f, 0.5f, 1.0f, 1.0f}, below[4] = {0.5f, 0.25f, 0.125f, 1.0f};
            std::copy_n(y >= 4 ? above : below, 4, texels + (y * 16 + x) * 4);  // rows run bottom-up
        }
    ASSERT_TRUE(ImageLoader::writeFile(panorama.get(), image.c_str()));
    ASSERT_TRUE(scene->sky->importImage(image.c_str()));
    ASSERT_TRUE(scene->sky->getSkyBox()->reflectionImage);
    click(Input::LMB, 200.0f, 270.0f);  // a fifth of the way down
    click(Input::LMB, 200.0f, 30.0f);   // a fifth of the way up
    const std::vector<LightSceneObject*> placed = skyLights(scene->sky);
    ASSERT_EQ(placed.size(), 2u);
    const float* high = placed[0]->getLight().color;
    const float* low = placed[1]->getLight().color;
    EXPECT_GT(placed[0]->getWorldTransform()[9], 0.0f) << "the upper light comes from above";
    EXPECT_TRUE(high[2] > high[1] && high[1] > high[0]) << high[0] << " " << high[1] << " " << high[2];
    EXPECT_TRUE(low[0] > low[1] && low[1] > low[2]) << low[0] << " " << low[1] << " " << low[2];
}

TEST(SkyEditorIcon, KeepsAnOpaqueBlackPartThatNoTintChanges)
{
    // Icons are tinted with their light's colour times its brightness, which for a light
    // placed on the sky is the sky's colour under it: only untinted black keeps it in view.
    for (const char* path : {"data/gui/control/lighticon.tga", "data/gui/control/lighticon_2x.tga"}) {
        SCOPED_TRACE(path);
        SmartReference<Image> icon = ImageLoader::readFile(path);
        ASSERT_TRUE(icon);
        const uint8_t format = icon->getDesc().format;
        ASSERT_TRUE(format == ImageFormat::BGRA8 || format == ImageFormat::RGBA8) << ImageFormat::name(format);
        const auto* p = static_cast<const uint8_t*>(icon->getData());
        size_t dark = 0, light = 0;
        for (size_t i = 0; i < size_t(icon->getWidth()) * icon->getHeight(); ++i, p += 4) {
            const int maxColour = std::max({p[0], p[1], p[2]});
            dark += p[3] > 240 && maxColour < 16;
            light += p[3] > 240 && maxColour > 240;
        }
        EXPECT_GT(dark, 8u);
        EXPECT_GT(light, 8u) << "and a white part the tint colours";
    }
}

TEST_F(SkyEditorTest, TheSkyColourSetsTheLightsColourAndBrightness)
{
    struct Case {
        float rgb[3];
        float child;
        float color[3];
        float brightness;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 3.0f, {0.0f, 0.0f, 0.0f}, 3.0f},
        {{16.0f, 8.0f, 4.0f}, 3.0f, {1.0f, 0.5f, 0.25f}, 6.0f},
        {{0.5f, 0.25f, 0.0f}, 3.0f, {1.0f, 0.5f, 0.0f}, 1.5f},
    };
    for (const Case& c : cases) {
        SmartReference<LightSceneObject> light(new LightSceneObject(scene.get()));
        SkyBoxLightEditor::applySkyColor(*light, c.rgb, c.child);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(light->getLight().color[k], c.color[k]) << k;
        EXPECT_FLOAT_EQ(light->getLight().brightness, c.brightness);
    }

    // Placing samples the sky in the light's direction.
    scene->sky->getSkyBox()->setColor(0.5f, 0.25f, 0.0f);
    click(Input::LMB, 200.0f, 150.0f);
    const Light& placed = skyLights(scene->sky).at(0)->getLight();
    EXPECT_FLOAT_EQ(placed.color[1], 0.5f);
    EXPECT_FLOAT_EQ(placed.brightness, 0.5f);
    scene->sky->getSkyBox()->setColor(1.0f, 1.0f, 1.0f);
}

TEST_F(SkyEditorTest, RightClicksRemoveLightsAndOnlyDirectionalChildrenShow)
{
    click(Input::LMB, 100.0f, 150.0f);
    click(Input::LMB, 300.0f, 150.0f);
    ASSERT_EQ(skyLights(scene->sky).size(), 2u);
    click(Input::RMB, 200.0f, 150.0f);  // empty sky
    EXPECT_EQ(skyLights(scene->sky).size(), 2u);
    History::getAndClearHint();
    click(Input::RMB, 100.0f, 150.0f);
    ASSERT_EQ(skyLights(scene->sky).size(), 1u);
    EXPECT_EQ(History::getAndClearHint(), "Remove Sky Light");

    // An omni child at a light's place is not the editor's.
    LightSceneObject* kept = skyLights(scene->sky)[0];
    kept->getLight().type = Light::Omni;
    EXPECT_EQ(editor->selectXY(300.0f, 150.0f), nullptr);
    kept->getLight().type = Light::Directional;
    // Within 0.4 icon widths (6.4 points) it is found; beyond that it is not.
    EXPECT_EQ(editor->selectXY(306.0f, 150.0f), kept);
    EXPECT_EQ(editor->selectXY(307.0f, 150.0f), nullptr);
}

TEST_F(SkyEditorTest, SeveralSkiesActOnTheFirstOnlyWhileTheyAgree)
{
    SmartReference<SkyBoxSceneObject> other(new SkyBoxSceneObject(scene.get()));
    other->name = "Other Sky";
    scene->root->addChild(other.get(), false);
    other->setSkyBox(scene->sky->getSkyBox(), false);
    editor->setObjects({scene->sky, other.get()});
    EXPECT_EQ(editor->getTitle(), "Light Editor (multiple selections)");
    EXPECT_TRUE(editor->skyboxValuesAgree());
    click(Input::LMB, 200.0f, 150.0f);
    EXPECT_EQ(skyLights(scene->sky).size(), 1u);
    EXPECT_EQ(skyLights(other.get()).size(), 0u);

    other->setSkyBox(SkyBoxResource::createConstant("another"), false);
    EXPECT_FALSE(editor->skyboxValuesAgree());
    click(Input::LMB, 50.0f, 150.0f);
    click(Input::RMB, 200.0f, 150.0f);
    EXPECT_EQ(skyLights(scene->sky).size(), 1u);

    // Generated skies own their resources: they agree while their settings do.
    scene->sky->setSkyBox(SkyBoxResource::createConstant("generated 1"), true);
    other->setSkyBox(SkyBoxResource::createConstant("generated 2"), true);
    EXPECT_TRUE(editor->skyboxValuesAgree());
    *other->animator->properties.findAnimatedProperty("Haze")->boundValue<float>() += 0.25f;
    EXPECT_FALSE(editor->skyboxValuesAgree());

    editor->setObject(scene->sky);
    EXPECT_EQ(editor->getTitle(), "Light Editor");
}

TEST_F(SkyEditorTest, DropsOfSkiesAreTakenAndOtherFilesRefused)
{
    EXPECT_FALSE(editor->dragDropped(0.0f, 0.0f, nullptr));
    SmartReference<DragPayloadFiles> files(new DragPayloadFiles());
    files->paths = {"notes.txt", "sky.lqsky"};
    EXPECT_FALSE(editor->dragDropped(0.0f, 0.0f, files));
    // The built-in skies the build makes beside the program.
    files->paths = {"data/sky/blank.lqsky"};
    EXPECT_TRUE(editor->dragDropped(0.0f, 0.0f, files));
    EXPECT_EQ(scene->sky->getSkyBox(), SkyBoxResource::create("data/sky/blank.lqsky"));

    SmartReference<DragPayloadLibrary> material(new DragPayloadLibrary());
    material->nodeKind = 2;
    material->path = "data/sky/preview.lqsky";
    EXPECT_FALSE(editor->dragDropped(0.0f, 0.0f, material));
    SmartReference<DragPayloadLibrary> sky(new DragPayloadLibrary());
    sky->nodeKind = 3;
    sky->path = "data/sky/preview.lqsky";
    EXPECT_TRUE(editor->dragDropped(0.0f, 0.0f, sky));
    EXPECT_EQ(scene->sky->getSkyBox(), SkyBoxResource::create("data/sky/preview.lqsky"));

    // An image becomes the sky of every sky the editor shows; its lights go with the old sky.
    click(Input::LMB, 200.0f, 150.0f);
    ASSERT_EQ(skyLights(scene->sky).size(), 1u);
    qorv::testing::ScratchFolder dir;
    const std::string image = dir / "dusk.pfm";
    SmartReference<Image> panorama(Image::create(ImageDesc(16, 8, ImageFormat::RGBA_FLOAT32)));
    std::fill_n(reinterpret_cast<float*>(panorama->getData()), 16 * 8 * 4, 0.5f);
    ASSERT_TRUE(ImageLoader::writeFile(panorama.get(), image.c_str()));
    files->paths = {image};
    EXPECT_TRUE(editor->dragDropped(0.0f, 0.0f, files));
    EXPECT_EQ(scene->sky->getImageReference(), image);
    EXPECT_TRUE(skyLights(scene->sky).empty());
    // An image that cannot be read leaves the sky as it was, but the drop was an image's.
    files->paths = {dir / "missing.png"};
    const SkyBoxResource* before = scene->sky->getSkyBox();
    EXPECT_TRUE(editor->dragDropped(0.0f, 0.0f, files));
    EXPECT_EQ(scene->sky->getSkyBox(), before);
}

// Draws through a recorder; the panorama (drawn only where a device made the sky's
// texture) is left out of what is compared: the icons and the veil are.
struct SkyEditorDrawTest : SkyEditorTest {
    void SetUp() override
    {
        auto recorder = std::make_unique<GUIDrawRecorder>(rux::Rect{0, 0, 400, 300});
        rec = recorder.get();
        GUIDraw::setBackend(std::move(recorder));
        GUIDraw::init(1.0f);
        SkyEditorTest::SetUp();
    }
    void TearDown() override
    {
        SkyEditorTest::TearDown();
        GUIDraw::destroy();
        GUIDraw::setBackend(nullptr);
    }
    // The colour of the first corner of every rectangle drawn but the panorama, in order.
    std::vector<vec4> drawnColors() const
    {
        std::vector<vec4> out;
        for (const auto& draw : rec->draws)
            for (const GUIRect& r : draw.rects) {
                if (draw.mode == GUIDraw::FillLatLong)
                    continue;
                vec4 c;
                r.getColorCorner(0, c.x, c.y, c.z, c.w);
                out.push_back(c);
            }
        return out;
    }
    GUIDrawRecorder* rec = nullptr;
};

TEST_F(SkyEditorDrawTest, IconsCarryTheLightsColourAndSeveralSkiesAVeil)
{
    click(Input::LMB, 100.0f, 150.0f);
    Light& l = skyLights(scene->sky).at(0)->getLight();
    l.color[0] = 0.5f, l.color[1] = 0.25f, l.color[2] = 1.0f;
    l.brightness = 2.0f;
    GUIDraw::beginScene(false);
    editor->drawSelf();
    GUIDraw::endScene();
    std::vector<vec4> colors = drawnColors();
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_FLOAT_EQ(colors[0].x, 1.0f);
    EXPECT_FLOAT_EQ(colors[0].y, 0.5f);
    EXPECT_FLOAT_EQ(colors[0].z, 2.0f);
    EXPECT_FLOAT_EQ(colors[0].w, 1.0f);

    SmartReference<SkyBoxSceneObject> other(new SkyBoxSceneObject(scene.get()));
    scene->root->addChild(other.get(), false);
    editor->setObjects({scene->sky, other.get()});
    for (bool agree : {true, false}) {
        other->setSkyBox(agree ? scene->sky->getSkyBox() : SkyBoxResource::createConstant("other"), false);
        rec->draws.clear();
        GUIDraw::beginScene(false);
        editor->drawSelf();
        GUIDraw::endScene();
        colors = drawnColors();
        ASSERT_EQ(colors.size(), 1u) << agree;
        EXPECT_FLOAT_EQ(colors[0].w, agree ? 0.5f : 1.0f);
    }
}

}  // namespace
