// Area selection on the device: three grids seen through a 256 x 192 viewport, selected
// by rectangles drawn around where they project, with the hit buffer read back.
#include "viewport/VPToolAreaSelect.h"

#include "app/UserKeys.h"
#include "render/FrameBacking.h"
#include "render/Light.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneTestSupport.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/VPInputParams.h"
#include "viewport/ViewportScene.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace qorv {
namespace {

constexpr float kAreaW = 256.0f, kAreaH = 192.0f;

// Exposes the modifier states the tools otherwise take from the keyboard.
class AreaSelectProbe : public VPToolAreaSelectMarquee {
public:
    void setModifiers(bool shift, bool ctrl)
    {
        mShiftDown = shift;
        mCtrlDown = ctrl;
    }
};

class AreaSelectGpuTest : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        // Two 2 x 2 grids at z = 0, the left one low and the right one high (so that areas
        // turned upside down would miss), and a 1 x 1 grid hidden behind the left one.
        left = addGrid(scene, "Left", 2, 2, vec4(-2.5f, -2.5f, 0.0f, 0));
        right = addGrid(scene, "Right", 2, 1, vec4(0.5f, 0.5f, 0.0f, 0));
        back = addGrid(scene, "Back", 1, 1, vec4(-2.0f, -2.1f, -2.0f, 0));
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, kAreaW, kAreaH));
        CameraSceneObject* camera = view->getCurrentCamera();
        ASSERT_NE(camera, nullptr);
        matrix m;
        m.m[12] = 0.0f, m.m[13] = 0.0f, m.m[14] = 8.0f;
        camera->setWorldTransform(m);
        outline = editor->getWindow<SceneWindow>("scene")->getOutline();
        ASSERT_NE(outline, nullptr);
        tool = new AreaSelectProbe();
        tool->loadSettings();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            tool = nullptr;
            view = nullptr;
            left = right = back = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    MeshSceneObject* addGrid(Scene* scene, const char* name, uint32_t size, uint32_t parts, const vec4& at)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        object->name = name;
        scene->addObject(SmartReference<SceneObject>(object.get()));
        EXPECT_TRUE(object->setMesh(testing::gridMesh(size), 0));
        object->setPosition(at);
        const uint32_t part = object->getMesh()->indexCount / parts;
        for (uint32_t i = 0; i < parts; ++i) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
            object->addChild(sub.get(), false);
            sub->setSubMesh(nullptr, i * part, part, 0, object->getMesh()->wireframeIndexCount);
        }
        return object.get();
    }

    // The viewport rectangle (tool coordinates) around a 2 x 2 grid.
    void gridArea(const MeshSceneObject* grid, vec4& a, vec4& b) const
    {
        const matrix world = grid->getWorldTransform();
        a = vec4(1e9f, 1e9f, 0, 0);
        b = vec4(-1e9f, -1e9f, 0, 0);
        for (float u : {0.0f, 2.0f})
            for (float v : {0.0f, 2.0f}) {
                const vec4 p = view->worldPosToVPPixelCoords(world.mulPoint(vec4(u, v, 0.0f, 1.0f)));
                a = vec4(std::min(a.x, p.x), std::min(a.y, p.y), 0, 0);
                b = vec4(std::max(b.x, p.x), std::max(b.y, p.y), 0, 0);
            }
        // A margin, so that the area is never a hair short of the grid's edge.
        a = vec4(a.x - 4.0f, a.y - 4.0f, 0, 0);
        b = vec4(b.x + 4.0f, b.y + 4.0f, 0, 0);
    }

    void selectAround(const std::vector<const MeshSceneObject*>& grids)
    {
        AreaSelectMask mask{int(kAreaW), int(kAreaH)};
        for (const MeshSceneObject* grid : grids) {
            vec4 a, b;
            gridArea(grid, a, b);
            mask.fillRectangle(a, b);
        }
        tool->selectFromBuffer(&mask, view.get());
    }

    // One tick as the program runs it for the viewport: animate, update, render.
    void tick()
    {
        ++frame;
        view->animateSelf();
        view->update(frame);
        view->renderScene();
    }

    // The frame backing's record of its depth when current for the viewport as it is.
    const FrameBacking::SceneDepth* currentFrameDepth() const
    {
        FrameBacking* backing = view->getFrameBacking();
        return backing ? backing->currentSceneDepth(view->getProjectionMatrix(), view->getViewMatrix(),
                                                    editor->getScene()->changeCount, unsigned(kAreaW), unsigned(kAreaH))
                       : nullptr;
    }

    std::string selectedNames() const
    {
        std::set<std::string> names;
        for (const SmartReference<SceneObject>& o : editor->getScene()->selection)
            if (o)
                names.insert(o->name);
        std::string joined;
        for (const std::string& n : names)
            joined += (joined.empty() ? "" : ",") + n;
        return joined;
    }

    SmartReference<ViewportScene> view;
    SmartReference<AreaSelectProbe> tool;
    SceneOutline* outline = nullptr;
    MeshSceneObject* left = nullptr;
    MeshSceneObject* right = nullptr;
    MeshSceneObject* back = nullptr;
    uint64_t frame = 0;
};

TEST_F(AreaSelectGpuTest, AreasReplaceAddAndRemove)
{
    struct Step {
        const char* what;
        std::vector<int> grids;  // 0 left, 1 right
        bool shift, ctrl;
        const char* expected;
    };
    const Step steps[] = {
        {"right alone replaces", {1}, false, false, "Right"},
        {"left replaces, its sub-meshes stand for it", {0}, false, false, "Left"},
        {"Shift adds", {1}, true, false, "Left,Right"},
        {"Ctrl removes what it covers", {0}, false, true, "Right"},
        {"Ctrl over nothing selected changes nothing", {0}, false, true, "Right"},
        {"both replace", {0, 1}, false, false, "Left,Right"},
        {"an empty area with Ctrl changes nothing", {}, false, true, "Left,Right"},
        {"an empty area clears", {}, false, false, ""},
    };
    for (const Step& step : steps) {
        std::vector<const MeshSceneObject*> grids;
        for (int g : step.grids)
            grids.push_back(g == 0 ? left : right);
        tool->setModifiers(step.shift, step.ctrl);
        selectAround(grids);
        EXPECT_EQ(selectedNames(), step.expected) << step.what;
    }
}

TEST_F(AreaSelectGpuTest, ShadowingKeepsOccludedObjectsOut)
{
    static_cast<VPToolAreaSelect::AreaSelectSettings*>(VPTool::Prefs[VPToolAreaSelectMarquee::kType].get())
        ->shadowing = true;
    selectAround({left});
    EXPECT_EQ(selectedNames(), "Left");
    static_cast<VPToolAreaSelect::AreaSelectSettings*>(VPTool::Prefs[VPToolAreaSelectMarquee::kType].get())
        ->shadowing = false;
    selectAround({left});
    EXPECT_EQ(selectedNames(), "Back,Left");
    static_cast<VPToolAreaSelect::AreaSelectSettings*>(VPTool::Prefs[VPToolAreaSelectMarquee::kType].get())
        ->shadowing = true;
}

TEST_F(AreaSelectGpuTest, HiddenAndLockedObjectsStayOutAndALockedFirstStillReplaces)
{
    outline->select(back, false, false);
    left->flags |= SceneObject::FlagLocked;
    for (const SmartReference<SceneObject>& sub : left->children)
        sub->flags |= SceneObject::FlagLocked;
    selectAround({left, right});
    // The locked left grid comes first; the right one must still replace the back one.
    EXPECT_EQ(selectedNames(), "Right");
    left->flags &= ~uint32_t(SceneObject::FlagLocked);
    for (const SmartReference<SceneObject>& sub : left->children)
        sub->flags &= ~uint32_t(SceneObject::FlagLocked);

    right->setHidden(true, true);
    selectAround({left, right});
    EXPECT_EQ(selectedNames(), "Left");
}

TEST_F(AreaSelectGpuTest, IdsAMultipleOfTheSlotCountApartDoNotSelectTogether)
{
    // Sub-mesh ids that would share a slot if slots came from ids.
    SceneObject* leftSub = left->children[0].get();
    SceneObject* rightSub = right->children[0].get();
    const uint64_t base = 0x7000000000ull;
    leftSub->setID(base);
    rightSub->setID(base + VPToolAreaSelect::kHitSlots);
    selectAround({left});
    EXPECT_EQ(selectedNames(), "Left");
}

TEST_F(AreaSelectGpuTest, AClickClearsUnlessAModifierIsHeld)
{
    outline->select(right, false, false);
    tool->setModifiers(true, false);
    tool->selectFromBuffer(nullptr, view.get());
    EXPECT_EQ(selectedNames(), "Right");
    tool->setModifiers(false, false);
    tool->selectFromBuffer(nullptr, view.get());
    EXPECT_EQ(selectedNames(), "");
}

TEST_F(AreaSelectGpuTest, LightsAndCamerasCountByTheirIconWhileGuidesShow)
{
    Scene* scene = editor->getScene();
    SmartReference<LightSceneObject> lamp(new LightSceneObject(scene));
    lamp->name = "Lamp";
    scene->addObject(SmartReference<SceneObject>(lamp.get()));
    lamp->setPosition(vec4(-1.5f, 1.5f, 0.0f, 0));  // open space above the left grid
    SmartReference<CameraSceneObject> shot(new CameraSceneObject(scene));
    shot->name = "Shot";
    scene->addObject(SmartReference<SceneObject>(shot.get()));
    shot->setPosition(vec4(-1.5f, -1.5f, -1.0f, 0));  // behind the left grid

    const vec4 at = view->worldPosToVPPixelCoords(vec4(-1.5f, 1.5f, 0.0f, 1.0f));
    const auto selectNearLamp = [&](float reach) {
        AreaSelectMask mask{int(kAreaW), int(kAreaH)};
        mask.fillRectangle(vec4(at.x - reach, at.y - reach, 0, 0), vec4(at.x + reach, at.y + reach, 0, 0));
        tool->selectFromBuffer(&mask, view.get());
    };
    struct Case {
        const char* what;
        bool guides;
        float reach;  // half the area's side; the icon reaches 16 pixels from the centre
        const char* expected;
    };
    const Case cases[] = {
        {"an area on the icon", true, 4.0f, "Lamp"},
        {"an area beside the icon's edge", true, 0.0f, ""},
        {"guides hidden", false, 4.0f, ""},
    };
    for (const Case& c : cases) {
        if (view->areGuidesDisplayed() != c.guides)
            view->toggleGuidesDisplay();
        if (c.reach > 0.0f) {
            selectNearLamp(c.reach);
        } else {
            AreaSelectMask mask{int(kAreaW), int(kAreaH)};
            mask.fillRectangle(vec4(at.x + 20.0f, at.y - 4.0f, 0, 0), vec4(at.x + 28.0f, at.y + 4.0f, 0, 0));
            tool->selectFromBuffer(&mask, view.get());
        }
        EXPECT_EQ(selectedNames(), c.expected) << c.what;
    }
    if (!view->areGuidesDisplayed())
        view->toggleGuidesDisplay();
    // The camera's icon lies behind the left grid: only shadowing keeps it out.
    selectAround({left});
    EXPECT_EQ(selectedNames(), "Left");
}

TEST_F(AreaSelectGpuTest, AVisibleLightShapeCountsBeyondItsIcon)
{
    Scene* scene = editor->getScene();
    SmartReference<LightSceneObject> lamp(new LightSceneObject(scene));
    lamp->name = "Lamp";
    scene->addObject(SmartReference<SceneObject>(lamp.get()));
    lamp->setPosition(vec4(1.5f, -1.5f, 0.0f, 0));  // open space below the right grid
    // A small area 0.8 units right of the light: within a shape 2 wide, off the icon.
    const vec4 centre = view->worldPosToVPPixelCoords(vec4(1.5f, -1.5f, 0.0f, 1.0f));
    const vec4 side = view->worldPosToVPPixelCoords(vec4(2.3f, -1.5f, 0.0f, 1.0f));
    ASSERT_GT(side.x - centre.x, 20.0f) << "the area must lie beyond the 16-pixel reach of the icon";
    struct Case {
        const char* what;
        uint32_t shape;
        bool visible;
        float lengthX;
        const char* expected;
    };
    const Case cases[] = {
        {"a visible sphere", Light::Sphere, true, 2.0f, "Lamp"},
        {"a sphere whose shape is not shown", Light::Sphere, false, 2.0f, ""},
        {"a visible rectangle", Light::Rectangle, true, 2.0f, "Lamp"},
        {"a rectangle too narrow to reach", Light::Rectangle, true, 1.0f, ""},
    };
    for (const Case& c : cases) {
        Light& light = lamp->getLight();
        light.shape = c.shape;
        light.visibleShape = c.visible;
        light.sphereDiameter = c.lengthX;
        light.rectLength[0] = c.lengthX;
        light.rectLength[1] = 1.0f;
        AreaSelectMask mask{int(kAreaW), int(kAreaH)};
        mask.fillRectangle(vec4(side.x - 2.0f, side.y - 2.0f, 0, 0), vec4(side.x + 2.0f, side.y + 2.0f, 0, 0));
        tool->selectFromBuffer(&mask, view.get());
        EXPECT_EQ(selectedNames(), c.expected) << c.what;
    }
}

TEST_F(AreaSelectGpuTest, AMarqueeDragSelectsWhatItsRectangleCovers)
{
    UserKeys::loadDefaultHotkeys();  // the selection click's binding
    vec4 a, b;
    gridArea(right, a, b);
    VPInputParams params;
    params.viewport = view.get();
    params.input.mouse.left.down = true;
    params.button = 1;
    params.x = a.x;
    params.y = a.y;
    ASSERT_TRUE(tool->mouseDown(params)) << "a press with the selection click counts";
    EXPECT_TRUE(tool->isDragging());
    params.x = b.x;
    params.y = b.y;
    tool->mouseDrag(params);
    tool->mouseUp(params);
    EXPECT_FALSE(tool->isDragging());
    EXPECT_EQ(selectedNames(), "Right");

    // A click that does not move clears the selection.
    ASSERT_TRUE(tool->mouseDown(params));
    tool->mouseUp(params);
    EXPECT_EQ(selectedNames(), "");

    // Without the click held the press is not taken.
    params.input.mouse.left.down = false;
    EXPECT_FALSE(tool->mouseDown(params));
    EXPECT_FALSE(tool->isDragging());
    UserKeys::clear();
}

// After a frame the selection tests against that frame's depth, drawn with its jitter:
// seen from a tilted camera, with two grids turned steeply either way (a jitter moves one
// of them nearer, and an unjittered draw then misses it inside), the same areas select
// the same objects as with the selection's own depth, and the grid behind the left one
// stays out. A stale frame falls back to the selection's own depth.
TEST_F(AreaSelectGpuTest, AfterAFrameTiltedSurfacesSelectAgainstThatFramesDepthUnlessItIsStale)
{
    // Turned both ways: a jitter moves one of the two surfaces nearer in the frame's depth,
    // so that it fails an unjittered test everywhere.
    MeshSceneObject* mirror = addGrid(editor->getScene(), "Mirror", 2, 1, vec4(2.0f, -2.5f, 0.0f, 0));
    for (MeshSceneObject* grid : {right, mirror}) {
        matrix turned;
        const float a = grid == right ? 1.2f : -1.2f;
        turned.m[0] = std::cos(a), turned.m[2] = -std::sin(a);
        turned.m[8] = std::sin(a), turned.m[10] = std::cos(a);
        turned.m[12] = grid == right ? 0.5f : 2.0f, turned.m[13] = grid == right ? 0.5f : -2.5f;
        grid->setWorldTransform(turned);
    }
    matrix eye;  // at (0, -3, 7.5) looking at the origin
    const float len = std::sqrt(9.0f + 56.25f);
    eye.m[5] = 7.5f / len, eye.m[6] = 3.0f / len;
    eye.m[9] = -3.0f / len, eye.m[10] = 7.5f / len;
    eye.m[12] = 0.0f, eye.m[13] = -3.0f, eye.m[14] = 7.5f;
    view->getCurrentCamera()->setWorldTransform(eye);
    ++editor->getScene()->changeCount;

    // Around whole grids, and small areas inside them, away from their edges (at an edge
    // an unjittered fragment may find the background in the jittered depth and pass).
    struct Step {
        std::vector<const MeshSceneObject*> grids;
        bool inside;
        const char* expected;
    };
    const Step steps[] = {{{left}, false, "Left"},
                          {{right}, false, "Right"},
                          {{mirror}, false, "Mirror"},
                          {{left, right, mirror}, false, "Left,Mirror,Right"},
                          {{left, right, mirror}, true, "Left,Mirror,Right"}};
    const auto select = [&](const Step& step) {
        if (!step.inside)
            return selectAround(step.grids);
        AreaSelectMask mask{int(kAreaW), int(kAreaH)};
        for (const MeshSceneObject* grid : step.grids) {
            const vec4 c = view->worldPosToVPPixelCoords(grid->getWorldTransform().mulPoint(vec4(1, 1, 0, 1)));
            mask.fillRectangle(vec4(c.x - 3.0f, c.y - 3.0f, 0, 0), vec4(c.x + 3.0f, c.y + 3.0f, 0, 0));
        }
        tool->selectFromBuffer(&mask, view.get());
    };
    for (const Step& step : steps) {
        select(step);
        EXPECT_FALSE(VPToolAreaSelect::lastPassUsedFrameDepth()) << "no frame yet";
        EXPECT_EQ(selectedNames(), step.expected) << "own depth";
    }
    for (int i = 0; i < 3; ++i)
        tick();
    const FrameBacking::SceneDepth* depth = currentFrameDepth();
    ASSERT_NE(depth, nullptr) << "the raster frame records its depth";
    EXPECT_TRUE(depth->jitter.x != 0.0f && depth->jitter.y != 0.0f) << "an anti-aliased frame is jittered";
    for (const Step& step : steps) {
        select(step);
        EXPECT_TRUE(VPToolAreaSelect::lastPassUsedFrameDepth());
        EXPECT_EQ(selectedNames(), step.expected) << "frame depth";
    }

    // The frame's depth serves only while it shows what the selection draws; otherwise
    // the selection draws its own depth, and selects as before.
    Scene* scene = editor->getScene();
    enum Change { None, SceneChanged, CameraMoved, DepthRedrawn, LightShape };
    struct Case {
        const char* what;
        Change change;
        bool frameDepth;
    };
    const Case cases[] = {
        {"a current frame", None, true},
        {"the scene changed since", SceneChanged, false},
        {"the camera moved since", CameraMoved, false},
        {"the interfaces redrew the depth", DepthRedrawn, false},
        // The frame drew the light's shape as the renderer does; the selection's own shape
        // need not meet that depth exactly.
        {"a light shows its shape", LightShape, false},
    };
    SmartReference<LightSceneObject> lamp;
    for (const Case& c : cases) {
        view->getCurrentCamera()->setWorldTransform(eye);
        ++scene->changeCount;
        tick();
        if (c.change == SceneChanged)
            ++scene->changeCount;
        if (c.change == CameraMoved) {
            matrix moved = eye;
            moved.m[12] = 0.01f;
            view->getCurrentCamera()->setWorldTransform(moved);
        }
        if (c.change == DepthRedrawn)
            view->getFrameBacking()->forgetSceneDepth();
        if (c.change == LightShape) {
            lamp = new LightSceneObject(scene);
            lamp->name = "Lamp";
            scene->addObject(SmartReference<SceneObject>(lamp.get()));
            lamp->setPosition(vec4(1.5f, -1.5f, 0.0f, 0));
            lamp->getLight().shape = Light::Sphere;
            lamp->getLight().visibleShape = true;
            tick();
            ASSERT_NE(currentFrameDepth(), nullptr) << "the frame itself is current";
        }
        selectAround({left});
        EXPECT_EQ(VPToolAreaSelect::lastPassUsedFrameDepth(), c.frameDepth) << c.what;
        EXPECT_EQ(selectedNames(), "Left") << c.what;
    }
    // A mask of another size than the frame.
    AreaSelectMask small{int(kAreaW) / 2, int(kAreaH) / 2};
    small.fillRectangle(vec4(0, 0, 0, 0), vec4(kAreaW / 2, kAreaH / 2, 0, 0));
    tool->selectFromBuffer(&small, view.get());
    EXPECT_FALSE(VPToolAreaSelect::lastPassUsedFrameDepth()) << "another size";
    // Without shadowing nothing is tested against a depth.
    auto* settings =
        static_cast<VPToolAreaSelect::AreaSelectSettings*>(VPTool::Prefs[VPToolAreaSelectMarquee::kType].get());
    settings->shadowing = false;
    selectAround({left});
    EXPECT_FALSE(VPToolAreaSelect::lastPassUsedFrameDepth()) << "no shadowing";
    EXPECT_EQ(selectedNames(), "Back,Left");
    settings->shadowing = true;
}

}  // namespace
}  // namespace qorv
