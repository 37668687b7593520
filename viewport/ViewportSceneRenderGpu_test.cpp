// The 3D viewport's ticks on the device: the scene is rendered again only when something
// it depends on changed or its accumulation is still refining, while the interfaces drawn
// over it are drawn every tick over the same picture.
#include "viewport/ViewportScene.h"

#include "gui/UIFrame.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSubroutine.h"
#include "render/FrameBacking.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/VPGuides.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/TopDownSceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/QuickDraw.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qorv {
namespace {

// An interface drawn over the scene on every other call: a grey square in the middle of
// the view. Left over from an earlier tick it would show on a tick that does not draw it.
class BlinkingSquare : public VPGuide {
public:
    void drawInterface(const VPDrawParams&) override
    {
        if (++draws % 2 == 0)
            return;
        QuickDraw q(QuickDraw::Aspect);
        q.depthMode = 0;
        q.color = vec4(0.2f, 0.2f, 0.2f, 1.0f);
        q.begin(QuickDraw::Triangles);
        const float a = -0.4f, b = 0.4f;
        const float corners[6][2] = {{a, a}, {b, a}, {b, b}, {a, a}, {b, b}, {a, b}};
        for (const auto& p : corners)
            q.vertex(p[0], p[1], 0.0f);
        q.end();
    }
    int draws = 0;
};

class ViewportSceneRender : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        Scene* scene = editor->getScene();
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(object.get()));
        ASSERT_TRUE(object->setMesh(testing::gridMesh(4), 0));
        grid = object.get();
        view = new ViewportScene();
        view->setBounds(GUIRect(0.0f, 0.0f, 96.0f, 64.0f));
        // One sample a picture: the accumulation is done after the first render.
        view->getSettings().antiAliasing = 0;
        camera = view->getCurrentCamera();
        ASSERT_NE(camera, nullptr);
        matrix m;
        m.m[12] = 1.0f, m.m[13] = 1.0f, m.m[14] = 5.0f;
        camera->setWorldTransform(m);
        guide = new BlinkingSquare();
        VPGuide::sceneGuides().push_back(SmartReference<VPGuide>(guide.get()));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            auto& guides = VPGuide::sceneGuides();
            guides.erase(std::remove(guides.begin(), guides.end(), guide), guides.end());
            guide = nullptr;
            view = nullptr;
        }
        test::GpuEditorTest::TearDown();
    }

    // One tick as the program runs it for a viewport: animate, update, render.
    void tick()
    {
        ++frame;
        view->animateSelf();
        view->update(frame);
        view->renderScene();
    }

    // The presented picture: the backing's main colour as bytes, rows packed.
    std::vector<uint8_t> picture()
    {
        FrameBacking* backing = view->getFrameBacking();
        EXPECT_NE(backing, nullptr);
        if (!backing)
            return {};
        rux::Texture& color = backing->mainColor;
        const rux::TextureDesc& d = color.getDesc();
        const size_t row = size_t(d.width) * rux::TextureDesc::getPixelFormatBitSize(d.format) / 8;
        std::vector<uint8_t> bytes(row * d.height);
        const rux::MappedTexture m = color.map(rux::BUFFER_MAP_READ);
        EXPECT_NE(m.data, nullptr);
        if (!m.data)
            return {};
        for (uint32_t y = 0; y < d.height; ++y)
            std::memcpy(&bytes[row * y], static_cast<const uint8_t*>(m.data) + size_t(m.rowPitch) * y, row);
        color.unmap();
        return bytes;
    }

    SmartReference<ViewportScene> view;
    MeshSceneObject* grid = nullptr;
    CameraSceneObject* camera = nullptr;
    SmartReference<BlinkingSquare> guide;
    uint64_t frame = 0;
};

TEST_F(ViewportSceneRender, StillTicksDrawTheInterfacesOverTheSceneAloneWithoutRenderingIt)
{
    tick();
    ASSERT_EQ(view->getSceneRenderCount(), 1u);
    const std::vector<uint8_t> withSquare = picture();
    ASSERT_FALSE(withSquare.empty());
    // The square is not drawn this tick: nothing of the last tick's may remain.
    tick();
    const std::vector<uint8_t> withoutSquare = picture();
    EXPECT_FALSE(withoutSquare == withSquare) << "an interface drawn on an earlier tick is still in the picture";
    tick();
    EXPECT_TRUE(picture() == withSquare) << "the picture changed on a tick where nothing did";
    tick();
    EXPECT_TRUE(picture() == withoutSquare) << "the picture changed on a tick where nothing did";
    EXPECT_EQ(guide->draws, 4);
    EXPECT_EQ(view->getSceneRenderCount(), 1u);
}

TEST_F(ViewportSceneRender, EachKindOfChangeRendersTheSceneOnce)
{
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"camera moved",
         [this] {
             matrix m = camera->getWorldTransform();
             m.m[12] += 0.25f;
             camera->setWorldTransform(m);
         }},
        {"scene changed", [this] { ++editor->getScene()->changeCount; }},
        {"sky turned", [this] { view->applySkyBoxRotation(20.0f); }},
        {"viewport resized", [this] { view->setBounds(GUIRect(0.0f, 0.0f, 80.0f, 60.0f)); }},
        {"wireframe shown",
         [this] { view->getSettings().wireframe = !view->getSettings().wireframe; }},
        {"view mode", [this] { view->setViewportMode(4); }},
    };
    tick();
    ASSERT_EQ(view->getSceneRenderCount(), 1u);
    uint64_t expected = 1;
    ASSERT_NE(editor->getScene()->sky, nullptr);
    for (const auto& c : changes) {
        c.change();
        tick();
        EXPECT_EQ(view->getSceneRenderCount(), ++expected) << c.name;
        expected = view->getSceneRenderCount();
        tick();
        EXPECT_EQ(view->getSceneRenderCount(), expected) << "a still tick after: " << c.name;
    }
}

// A texture project's composite writes into the textures of the materials linked to it
// and says so with a thumbnail-only change, followed by no history step when no pointer
// made it (a script's recomposite, a composite settling after the release). The finished
// picture must not stay: the grid is drawn in the material's new look.
TEST_F(ViewportSceneRender, AMaterialsNewLookWithoutAHistoryStepIsDrawn)
{
    SmartReference<Material> material = testing::topDownLambert(0.5f);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(editor->getScene()));
    grid->addChild(sub.get(), false);
    sub->setSubMesh(material, 0, grid->getMesh()->indexCount, 0, grid->getMesh()->wireframeIndexCount);
    MaterialSubroutine* albedo = material->getSubroutine(SlotAlbedo);
    ASSERT_NE(albedo, nullptr);
    // Two ticks a picture: the square over the scene is drawn on every other one.
    auto settledPicture = [this] {
        tick();
        tick();
        return picture();
    };
    const std::vector<uint8_t> before = settledPicture();
    ASSERT_FALSE(before.empty());
    const float red[3] = {1.0f, 0.0f, 0.0f};
    ASSERT_TRUE(albedo->setValueColor("Color", red, 0));
    SmartReference<EventMaterialChange> look(new EventMaterialChange());
    look->material = material.get();
    look->thumbnailOnly = true;
    EventQueue::pushEvent(SmartReference<Event>(look.get()), "test composite");
    editor->processEvents();
    const uint64_t renders = view->getSceneRenderCount();
    EXPECT_FALSE(settledPicture() == before) << "the viewport kept the picture of the old look";
    EXPECT_EQ(view->getSceneRenderCount(), renders + 1);
}

TEST_F(ViewportSceneRender, WhileAButtonIsHeldEveryTickRenders)
{
    // A held button may be painting textures or dragging a colour, which the scene's
    // change counter learns of only at the release.
    ASSERT_FALSE(UIFrame::getFrames().empty());
    UIFrame* frame = UIFrame::getFrames().front();
    tick();
    const uint64_t before = view->getSceneRenderCount();
    frame->getInput().mouse.left.down = true;
    tick();
    tick();
    frame->getInput().mouse.left.down = false;
    EXPECT_EQ(view->getSceneRenderCount(), before + 2);
    tick();
    EXPECT_EQ(view->getSceneRenderCount(), before + 2);
}

TEST_F(ViewportSceneRender, AnAccumulatingPictureRendersEveryTickUntilItIsDone)
{
    view->getSettings().antiAliasing = 1;
    tick();
    const SceneRenderer* renderer = view->getSceneRenderer();
    ASSERT_NE(renderer, nullptr);
    const int32_t target = view->getRenderOptions().getSampleTarget();
    ASSERT_GT(target, 1);
    // Bounded by ticks, not time: each tick while refining renders once.
    for (int32_t i = 0; i < 2 * target && renderer->getAccumulationProgress(view->getRenderOptions()) < 1.0f; ++i) {
        const uint64_t before = view->getSceneRenderCount();
        tick();
        ASSERT_EQ(view->getSceneRenderCount(), before + 1) << "tick " << i << " of a refining picture";
    }
    ASSERT_GE(renderer->getAccumulationProgress(view->getRenderOptions()), 1.0f);
    const uint64_t done = view->getSceneRenderCount();
    EXPECT_GE(done, uint64_t(target - 1));
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(view->getSceneRenderCount(), done);
}

}  // namespace
}  // namespace qorv
