// The painting tool's brush outline on the 2D canvas, on the device: a plane linked to the
// selected project, the pointer moved over the canvas, the canvas's overlays drawn. The
// view's rows count up from the bottom as the canvas's points do; a read-back's rows
// count down from the top.
#include "viewport/ViewportCanvas.h"

#include "gui/GUIRect.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "paint/Brush.h"
#include "paint/LayerPainter.h"
#include "paint/VPToolPaintBase.h"
#include "render/ToolState.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "texproject/LayerPainterSurface.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "viewport/GpuEditorTestSupport.h"
#include "viewport/VPCast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

constexpr uint16_t kOutlineW = 128, kOutlineH = 64;
constexpr int kOutlineTile = 64;
// The plane over UV 0..1, face-on.
const GBufferTestFace kOutlinePlane = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                       {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

class CanvasBrushOutlineGpu : public test::GpuEditorTest {
protected:
    void SetUp() override
    {
        test::GpuEditorTest::SetUp();
        if (IsSkipped())
            return;
        registerPaintToolCast();
        // In the editor's scene, which the canvas picks in.
        scene = std::make_unique<GBufferTestScene>(std::vector<GBufferTestFace>{kOutlinePlane}, kOutlineTile,
                                                   kOutlineTile, 0, editor->getScene());
        PaintingTileDesc desc;
        desc.width = desc.height = kOutlineTile;
        scene->project.paintingTiles.assign(1, PaintingTile(desc, false, &scene->project));
        LayerProject::selected = &scene->project;
        // As the first press leaves the engine: strokes on the device, the tile's size.
        LayerPainter& engine = VPToolPaintBase::painter();
        engine.setDeviceStrokes(true);
        engine.setOverlayTileSize(kOutlineTile, kOutlineTile);
        engine.setPaintableMeshes({scene->sub.get()}, scene->project);
        tool = new VPToolLayerPainter();
        // A brush in UV projection, the canvas's own space.
        tool->brush().projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        tool->brush().setValue(BrushSlot::Hardness, 1.0f);
        tool->brush().setValue(BrushSlot::Size, 200.0f);
        ToolState::editor().setActiveTool(SmartReference<VPTool>(tool.get()));
        // A wide canvas: the square project fills its middle, x 32 to 96.
        canvas = new ViewportCanvas();
        canvas->setBounds(GUIRect(0.0f, 0.0f, float(kOutlineW), float(kOutlineH)));

        rux::TextureDesc d;
        d.width = kOutlineW;
        d.height = kOutlineH;
        d.format = rux::PIXEL_FORMAT_BGRA8;
        d.renderTarget = true;
        window = TextureResource::create(d, SmartReference<Image>(), 0, 1001);
        ASSERT_TRUE(window);
        output = std::make_unique<rux::Output>();
        ASSERT_TRUE(output->create(&window->getTexture(), nullptr));
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            ToolState::editor().setActiveTool(nullptr);
            LayerPainter& engine = VPToolPaintBase::painter();
            engine.setPaintableMeshes({}, scene->project);
            engine.setOverlayTileSize(0, 0);
            engine.setDeviceStrokes(false);
            engine.releaseDeviceObjects();
            LayerProject::selected = nullptr;
            canvas = nullptr;
            tool = nullptr;
            output.reset();
            window = nullptr;
            scene.reset();
            LayerPaintSupport::releasePrograms();
        }
        test::GpuEditorTest::TearDown();
    }

    // The pointer at a point of the canvas (points from its lower left).
    void moveTo(float x, float y)
    {
        Input input;
        canvas->getSurface()->mouseMove(x, y, 0.0f, 0.0f, input);
    }
    // The canvas's overlays over black, read back (row 0 at the top, as the window shows).
    SmartReference<Image> draw()
    {
        rux::Render::setOutput(output.get());
        rux::Render::setViewRect(rux::Rect{0, 0, kOutlineW, kOutlineH});
        rux::Render::setScissorRect(rux::Rect{0, 0, kOutlineW, kOutlineH});
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 1.0f);
        canvas->drawToolOverlay();
        rux::Render::setOutput(nullptr);
        return LayerPaintSupport::downloadTexture(window->getTexture(), false);
    }
    // The lit pixels' count and centre.
    struct Lit {
        int count = 0;
        float x = 0.0f, y = 0.0f;
        int minX = 1 << 20, maxX = -1;
    };
    static Lit lit(const Image& shot)
    {
        Lit l;
        for (uint32_t y = 0; y < kOutlineH; ++y)
            for (uint32_t x = 0; x < kOutlineW; ++x) {
                const uint8_t* p = shot.getData() + y * shot.getRowSize() + x * 4;
                if (p[1] < 20)
                    continue;
                ++l.count;
                l.x += float(x);
                l.y += float(y);
                l.minX = std::min(l.minX, int(x));
                l.maxX = std::max(l.maxX, int(x));
            }
        if (l.count) {
            l.x /= float(l.count);
            l.y /= float(l.count);
        }
        return l;
    }

    std::unique_ptr<GBufferTestScene> scene;
    SmartReference<VPToolLayerPainter> tool;
    SmartReference<ViewportCanvas> canvas;
    SmartReference<TextureResource> window;
    std::unique_ptr<rux::Output> output;
};

// Over the plane the outline is the overlay colour round the canvas point under the
// pointer, the canvas's own mapping of that point, whatever the brush's projection;
// beside the plane, after the pointer left the canvas and while the adjust key turns the
// stencil there is none. With $LANTRIX_TEST_IMAGES set the outline is kept there as
// canvas_outline.png.
TEST_F(CanvasBrushOutlineGpu, TheOutlineLiesUnderThePointerOnlyOverTheSurface)
{
    LayerPainterSurface* surface = canvas->getSurface();
    float x = 0.0f, y = 0.0f;
    surface->UVToLocal(0.25f, 0.75f, x, y);
    ASSERT_NEAR(x, 48.0f, 1e-3f);
    ASSERT_NEAR(y, 48.0f, 1e-3f);
    // Pixel centres sit half a pixel in; rows count down from the top.
    const float expectedX = x - 0.5f, expectedY = float(kOutlineH) - y - 0.5f;

    moveTo(x, y);
    ASSERT_TRUE(tool->hoverHit());
    SmartReference<Image> shot = draw();
    ASSERT_TRUE(shot);
    const Lit outline = lit(*shot);
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES"))
        EXPECT_TRUE(ImageLoader::writeFile(shot.get(), (std::string(folder) + "/canvas_outline.png").c_str()));
    ASSERT_GT(outline.count, 4);
    EXPECT_NEAR(outline.x, expectedX, 1.5f) << "centred on the pointer";
    EXPECT_NEAR(outline.y, expectedY, 1.5f);
    EXPECT_GE(outline.minX, 32) << "within the project's square";
    EXPECT_LT(outline.count, kOutlineTile * kOutlineTile / 4) << "a dab, not the plane";
    // The overlay's colour: green over red over blue.
    const uint8_t* centre =
        shot->getData() + uint32_t(outline.y + 0.5f) * shot->getRowSize() + uint32_t(outline.x + 0.5f) * 4;
    EXPECT_GT(centre[1], centre[2]);
    EXPECT_GT(centre[2], centre[0]);

    struct Case {
        const char* what;
        float x, y;
        bool leave;
        bool adjustKey;
        BrushProjectionMode mode;
    };
    const Case cases[] = {
        {"beside the plane", 16.0f, 32.0f, false, false, BrushProjectionMode::UV},
        {"the pointer left the canvas", 48.0f, 48.0f, true, false, BrushProjectionMode::UV},
        {"the adjust key held", 48.0f, 48.0f, false, true, BrushProjectionMode::UV},
        {"a brush laid on the surface, beside the plane", 16.0f, 32.0f, false, false, BrushProjectionMode::Tangent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tool->brush().projection.projectionMode = uint8_t(c.mode);
        moveTo(c.x, c.y);
        if (c.leave)
            tool->mouseLeaveViewport(canvas.get());
        // Held without a press of its own: no tap to switch the stencil on its release.
        tool->adjustKeys(c.adjustKey, false, false, false, false, false);
        shot = draw();
        ASSERT_TRUE(shot);
        EXPECT_EQ(lit(*shot).count, 0);
        tool->adjustKeys(false, false, false, false, false, false);
    }
    // Back over the plane it shows again; a brush laid on the surface shows its outline
    // there too, as the canvas paints it there.
    moveTo(x, y);
    const Lit onSurface = lit(*draw());
    EXPECT_GT(onSurface.count, 4);
    EXPECT_NEAR(onSurface.x, expectedX, 1.5f);
    EXPECT_NEAR(onSurface.y, expectedY, 1.5f);
    tool->brush().projection.projectionMode = uint8_t(BrushProjectionMode::UV);
    moveTo(x, y);
    EXPECT_EQ(lit(*draw()).count, outline.count);
    // The outline's buffer goes with the engine's other device objects (before the device).
    LayerPainter& engine = VPToolPaintBase::painter();
    ASSERT_NE(engine.overlayBuffer(), nullptr);
    engine.releaseDeviceObjects();
    EXPECT_EQ(engine.overlayBuffer(), nullptr);
}

// A brush cast onto the meshes paints from the canvas at the mesh point under the UV: the
// canvas's cast gives the plane's world point and its facing there, and nothing beside it.
TEST_F(CanvasBrushOutlineGpu, TheCanvasCastsAUVOntoTheMeshUnderIt)
{
    ASSERT_NE(VPToolPaintBase::CanvasContactAtHook, nullptr);
    CanvasInputParams params;
    params.viewport = canvas.get();
    struct Case {
        float u, v;
        float x, y;  // the plane's world point
    };
    const Case cases[] = {{0.25f, 0.75f, -0.5f, 0.5f}, {0.6f, 0.3f, 0.2f, -0.4f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "UV " << c.u << ", " << c.v);
        SurfaceContact contact;
        ASSERT_TRUE(VPToolPaintBase::CanvasContactAtHook(params, vec2(c.u, c.v), contact));
        EXPECT_EQ(contact.subMesh, scene->sub.get());
        EXPECT_FLOAT_EQ(contact.uv.x, c.u);
        EXPECT_FLOAT_EQ(contact.uv.y, c.v);
        // Within a canvas pixel (a 64th of the plane's 2 units).
        EXPECT_NEAR(contact.hitPos.x, c.x, 0.04f);
        EXPECT_NEAR(contact.hitPos.y, c.y, 0.04f);
        EXPECT_NEAR(contact.hitPos.z, 0.0f, 1e-4f);
        EXPECT_NEAR(contact.frameRow(3).x, contact.hitPos.x, 1e-6f) << "the dab's frame sits on the point";
        EXPECT_NEAR(contact.normal.z, 1.0f, 1e-4f) << "facing the plane's front";
        EXPECT_NEAR(contact.frameRow(2).z, 1.0f, 1e-4f);
        EXPECT_GE(contact.triIndex, 0);
    }
    SurfaceContact beside;
    EXPECT_FALSE(VPToolPaintBase::CanvasContactAtHook(params, vec2(1.4f, 0.5f), beside)) << "beside the plane";
}

}  // namespace
}  // namespace qorv
