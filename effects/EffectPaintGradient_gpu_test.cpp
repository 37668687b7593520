// On the device: the gradient tool's gradients laid onto the edited paint layer.
#include "effects/EffectPaintGradient.h"

#include "effects/EffectGpuTestSupport.h"
#include "effects/EffectPaint.h"
#include "effects/EffectPaintTestSupport.h"
#include "image/Image.h"
#include "paint/GradientEditor.h"
#include "paint/ToolPalette.h"
#include "paint/VPToolPaintGradient.h"
#include "scene/Editor.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintSurfaceData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace qorv::testing {
namespace {

// A paint layer over blue on the fixture's 64 x 64 tile, painted over a 2 x 2 grid whose
// positions are twice its UV (z 0), the whole tile.
class EffectPaintGradientGpu : public EffectPaintLayerGpu {
protected:
    void SetUp() override
    {
        EffectPaintLayerGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        registerPaintLayerGradient();
        before = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer;

        scene = SmartReference<Scene>(new Scene(nullptr, true));
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = gridMesh(2);
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        project->linkedMeshes.setMeshes({sub.get()}, {{UDIMTile{0, 0}, {sub.get()}}});

        LayerProject::selected = project.get();
        ASSERT_TRUE(project->select(paintLayer));
        // The tool is bound to the shared settings: they start from defaults.
        VPTool::Prefs.erase(VPToolPaintGradient::kType);
        tool = std::make_unique<VPToolPaintGradient>();
        History::getAndClearHint();
    }
    void TearDown() override
    {
        if (tool)
            finishPaintLayerGradient(*tool);
        tool.reset();
        VPToolPaintGradient::RenderHook = nullptr;
        VPToolPaintGradient::ChannelsHook = nullptr;
        VPToolPaintGradient::FinishHook = nullptr;
        VPTool::Prefs.erase(VPToolPaintGradient::kType);
        LayerProject::selected = nullptr;
        LayerProject::clearRecompositePile();
        History::getAndClearHint();
        before = nullptr;
        EffectPaintLayerGpu::TearDown();
        scene = nullptr;
    }
    // RGBA bytes of the layer's texel (x, y); `texture` null: the layer's.
    std::array<int, 4> layerTexel(int x, int y, TextureResource* texture = nullptr)
    {
        if (!texture)
            texture = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get();
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture, false);
        if (!image)
            return {-1, -1, -1, -1};
        const uint8_t* p = image->getData() + size_t(y) * image->getRowSize() + size_t(x) * 4;
        return {p[2], p[1], p[0], p[3]};
    }
    // The byte the layer's Albedo ramp gives texel column x for a gradient over [from, to]
    // in u (the ramp blends over sRGB values and eases, so it is asked, not assumed).
    int rampByte(int x, float from, float to) const
    {
        const float u = (float(x) + 0.5f) / float(kEffectGpuTileSide);
        const float t = std::clamp((u - from) / (to - from), 0.0f, 1.0f);
        const vec4 colour = paint->colorGradients.gradients[kEffectGpuAlbedo].evaluate(t, true);
        return int(std::lround(std::clamp(colour.x, 0.0f, 1.0f) * 255.0f));
    }
    VPToolPaintGradient::GradientCanvas canvasAt(float u, float v)
    {
        VPToolPaintGradient::GradientCanvas c;
        c.button = 1;
        c.uv = vec2(u, v);
        return c;
    }

    SmartReference<Scene> scene;
    SmartReference<TextureResource> before;
    std::unique_ptr<VPToolPaintGradient> tool;
};

TEST_F(EffectPaintGradientGpu, ACanvasDragLaysTheRampInUVAndTheReleaseKeepsTheLast)
{
    // The default ramps: black to white, fully opaque.
    const uint64_t lays = paintLayerGradientDeviceLays();
    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    EXPECT_TRUE(paintLayerGradientOpen());
    EXPECT_GT(paintLayerGradientDeviceLays(), lays) << "laid by the device pass";
    EXPECT_EQ(layerTexel(10, 10)[3], 255) << "a click lays the start's colour everywhere past it";

    tool->drag2D(canvasAt(1.0f, 0.5f));
    for (int x : {0, 16, 31, 47, 63}) {
        SCOPED_TRACE(x);
        const std::array<int, 4> texel = layerTexel(x, 20);
        EXPECT_NEAR(texel[0], rampByte(x, 0.0f, 1.0f), 2);
        EXPECT_NEAR(texel[1], texel[0], 1) << "grey";
        EXPECT_EQ(texel[3], 255);
    }
    EXPECT_EQ(layerTexel(16, 3), layerTexel(16, 60)) << "a gradient along u is the same in every row";
    EXPECT_TRUE(LayerProject::findRequest(project.get())) << "every step is composited";

    // A shorter drag lays over what the tile held before the press, not over the last step.
    tool->drag2D(canvasAt(0.5f, 0.5f));
    EXPECT_NEAR(layerTexel(16, 20)[0], rampByte(16, 0.0f, 0.5f), 2);
    EXPECT_EQ(layerTexel(48, 20)[0], 255);

    tool->release2D(canvasAt(0.5f, 0.5f));
    EXPECT_FALSE(paintLayerGradientOpen());
    EXPECT_EQ(History::getAndClearHint(), "Paint Gradient");
    EXPECT_NEAR(layerTexel(16, 20)[0], rampByte(16, 0.0f, 0.5f), 2) << "the release keeps the last step";
    EXPECT_EQ(layerTexel(16, 20, before.get())[3], 0) << "the pre-gradient texture, shared with undo, is untouched";
    // Composited over the blue below: the layer is opaque, so its grey shows.
    const std::array<int, 4> shown = compositeAlbedoTexel();
    EXPECT_NEAR(shown[0], rampByte(5, 0.0f, 0.5f), 2);
    EXPECT_NEAR(shown[2], shown[0], 2);
}

// While the viewport undersamples by two the painting tiles are half the layer's size;
// the gradient lays the layer at its own size (before, the tiles' size was refused:
// nothing was painted).
TEST_F(EffectPaintGradientGpu, WhileTheViewportUndersamplesTheRampIsLaidAtTheLayersSize)
{
    undersampleViewport();
    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    tool->drag2D(canvasAt(1.0f, 0.5f));
    tool->release2D(canvasAt(1.0f, 0.5f));
    EXPECT_EQ(History::getAndClearHint(), "Paint Gradient");
    EXPECT_EQ(paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->getTextureDesc().width, kEffectGpuTileSide);
    for (int x : {0, 16, 31, 47, 63}) {
        SCOPED_TRACE(x);
        const std::array<int, 4> texel = layerTexel(x, 20);
        EXPECT_NEAR(texel[0], rampByte(x, 0.0f, 1.0f), 2);
        EXPECT_EQ(texel[3], 255);
    }
}

// A grey layer keeps (value, alpha): the black-to-white ramp lays opaque values, the
// dark end as well (its alpha once followed the laid value, so dark texels let the
// layers below through).
TEST_F(EffectPaintGradientGpu, AGreyLayerTakesTheRampOpaque)
{
    project->options.finalFormats[kEffectGpuAlbedo] = LayerProject::kGray8Linear;
    const ChannelFormat format = project->getPaintChannelFormat(kEffectGpuAlbedo);
    ASSERT_EQ(format.components, 2);
    rux::TextureDesc desc = format.getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    desc.loadStore = false;
    SmartReference<Image> bare = Image::create(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, desc.format), "bare");
    ASSERT_TRUE(bare);
    std::memset(bare->getData(), 0, size_t(bare->getDataSize()));
    PaintSurfaceData* surface = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0});
    surface->buffer = TextureResource::create(desc, bare, 0, 1001);
    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    tool->drag2D(canvasAt(1.0f, 0.5f));
    tool->release2D(canvasAt(1.0f, 0.5f));
    SmartReference<Image> laid = LayerPaintSupport::downloadTexture(surface->buffer.get(), false);
    ASSERT_TRUE(laid);
    for (int x : {2, 31, 61}) {
        SCOPED_TRACE(x);
        const uint8_t* p = laid->getData() + 20 * laid->getRowSize() + size_t(x) * 2;
        EXPECT_NEAR(p[0], rampByte(x, 0.0f, 1.0f), 2) << "value";
        EXPECT_EQ(p[1], 255) << "alpha";
    }
}

TEST_F(EffectPaintGradientGpu, APixelSelectionLetsTheGradientThroughByItsCoverage)
{
    // Selected: the left half fully, the columns 32..47 half, the rest not at all.
    SmartReference<Image> mask =
        Image::create(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8), "selection");
    for (uint32_t y = 0; y < kEffectGpuTileSide; ++y)
        for (uint32_t x = 0; x < kEffectGpuTileSide; ++x) {
            uint8_t* p = mask->getData() + size_t(y) * mask->getRowSize() + size_t(x) * 4;
            const uint8_t k = x < 32 ? 255 : x < 48 ? 128 : 0;
            p[0] = p[1] = p[2] = p[3] = k;
        }
    rux::TextureDesc desc =
        ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide, false, true);
    desc.loadStore = false;
    project->setPixelSelection(UDIMTile{0, 0}, TextureResource::create(desc, mask, 0, 1001));

    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    tool->drag2D(canvasAt(1.0f, 0.5f));
    tool->release2D(canvasAt(1.0f, 0.5f));
    EXPECT_EQ(layerTexel(20, 8)[3], 255);
    EXPECT_NEAR(layerTexel(20, 8)[0], rampByte(20, 0.0f, 1.0f), 2);
    EXPECT_NEAR(layerTexel(40, 8)[3], 128, 2) << "half selected, half laid";
    EXPECT_NEAR(layerTexel(40, 8)[0], rampByte(40, 0.0f, 1.0f), 2) << "straight colour over transparency";
    EXPECT_EQ(layerTexel(56, 8)[3], 0) << "not selected";
}

TEST_F(EffectPaintGradientGpu, AViewportGradientIsLaidOutByTheViewsRays)
{
    // Looking straight down at the grid (world x = 2 u): the rays through world x 0.5 and
    // 1.5 make the ramp run over u 0.25 .. 0.75, orthographic and in perspective alike.
    struct Case {
        const char* what;
        int32_t projection;
        vec4 startOrigin, startDir, endOrigin, endDir;
    };
    const Case cases[] = {
        {"orthographic", 1, {0.5f, 1, 5, 1}, {0, 0, -1, 0}, {1.5f, 1, 5, 1}, {0, 0, -1, 0}},
        {"perspective", 0, {1, 1, 5, 1}, {-0.5f, 0, -5, 0}, {1, 1, 5, 1}, {0.5f, 0, -5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t lays = paintLayerGradientDeviceLays();
        VPToolPaintGradient::GradientView view;
        view.button = 1;
        view.projectionMode = c.projection;
        view.rayOrigin = c.startOrigin;
        view.rayDirection = c.startDir;
        tool->clickBlock = 0;
        ASSERT_TRUE(tool->press3D(view));
        view.rayOrigin = c.endOrigin;
        view.rayDirection = c.endDir;
        tool->drag3D(view);
        tool->release3D(view);
        EXPECT_GT(paintLayerGradientDeviceLays(), lays) << "laid by the device pass";
        for (int x : {4, 16, 24, 32, 40, 47, 60}) {
            SCOPED_TRACE(x);
            EXPECT_NEAR(layerTexel(x, 30)[0], rampByte(x, 0.25f, 0.75f), 2);
        }
    }
}

TEST_F(EffectPaintGradientGpu, TheGradientIsLaidThroughTheGradientToolsStencil)
{
    // A canvas whose view shows UV 0..1 across -1..1, and a stencil whose left half is
    // black: the gradient reaches only the right half of the layer.
    SmartReference<Image> pixels = Image::create(ImageDesc(16, 16, ImageFormat::BGRA8), "stencil");
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = pixels->getData() + size_t(y) * pixels->getRowSize() + size_t(x) * 4;
            p[0] = p[1] = p[2] = x < 8 ? 0 : 255;
            p[3] = 255;
        }
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.mipLevels = 1;
    desc.format = rux::PIXEL_FORMAT_BGRA8;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    BrushStencilSettings& stencil = paint->getToolPalette().getSettings(PaintToolGradient).brush.stencil;
    stencil.enabled = true;
    stencil.repeat = false;
    stencil.texture = TextureResource::create(desc, pixels, 0, 1001);
    ASSERT_TRUE(stencil.texture.get());
    VPToolPaintGradient::GradientCanvas c = canvasAt(0.0f, 0.5f);
    c.viewProjection.m[0] = 2.0f;
    c.viewProjection.m[5] = 2.0f;
    c.viewProjection.m[12] = -1.0f;
    c.viewProjection.m[13] = -1.0f;
    ASSERT_TRUE(tool->press2D(c));
    c.uv = vec2(1.0f, 0.5f);
    tool->drag2D(c);
    tool->release2D(c);
    for (int x : {4, 20, 28}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(layerTexel(x, 20)[3], 0) << "held back by the stencil";
    }
    for (int x : {36, 44, 60}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(layerTexel(x, 20)[3], 255);
        EXPECT_NEAR(layerTexel(x, 20)[0], rampByte(x, 0.0f, 1.0f), 2);
    }
    stencil = BrushStencilSettings();
}

TEST_F(EffectPaintGradientGpu, AUDIMGradientRunsAcrossTheTilesInTheLayoutsUV)
{
    // Two UDIM tiles side by side, one grid over both (u 0..2): a canvas drag from u 0 to
    // u 2 lays the first half of the ramp in tile (0, 0) and the second in tile (1, 0).
    project->options.tmode = LayerProject::kTileModeUDIM;
    project->paintingTiles.clear();
    for (int u = 0; u < 2; ++u) {
        PaintingTileDesc desc;
        desc.width = desc.height = kEffectGpuTileSide;
        desc.tile = UDIMTile{u, 0};
        project->paintingTiles.push_back(PaintingTile(desc, true, project.get()));
    }
    SmartReference<TextureResource> second;
    {
        SmartReference<Image> pixels =
            Image::create(ImageDesc(kEffectGpuTileSide, kEffectGpuTileSide, ImageFormat::BGRA8), "clear");
        std::memset(pixels->getData(), 0, size_t(pixels->getDataSize()));
        rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kEffectGpuTileSide, kEffectGpuTileSide,
                                                                           false, true);
        desc.loadStore = false;
        second = TextureResource::create(desc, pixels, 0, 1002);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{1, 0})->buffer = second;
    }
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = gridMesh(2);
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
        uv[2 * i] *= 2.0f;
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> wide(new SubMeshSceneObject(scene.get()));
    object->addChild(wide.get(), false);
    wide->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    project->linkedMeshes.setMeshes({wide.get()}, {{UDIMTile{0, 0}, {wide.get()}}, {UDIMTile{1, 0}, {wide.get()}}});

    const uint64_t lays = paintLayerGradientDeviceLays();
    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    VPToolPaintGradient::GradientCanvas end = canvasAt(2.0f, 0.5f);
    tool->drag2D(end);
    tool->release2D(end);
    EXPECT_GE(paintLayerGradientDeviceLays(), lays + 2) << "each tile laid by the device pass";
    TextureResource* tile1 = paint->getSurface(kEffectGpuAlbedo, UDIMTile{1, 0})->buffer.get();
    for (int x : {4, 20, 40, 60}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(layerTexel(x, 20)[3], 255);
        EXPECT_NEAR(layerTexel(x, 20)[0], rampByte(x, 0.0f, 2.0f), 2) << "tile (0, 0): the first half";
        EXPECT_EQ(layerTexel(x, 20, tile1)[3], 255);
        EXPECT_NEAR(layerTexel(x, 20, tile1)[0], rampByte(x, -1.0f, 1.0f), 2) << "tile (1, 0): the second half";
    }
}

TEST_F(EffectPaintGradientGpu, OnlyTexelsTheMeshesCoverAndOnlyOnAPaintLayer)
{
    // A mesh over the lower half of UV only.
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = gridMesh(1);
    float* uv = mesh->attrib(Mesh::AttribTexCoord);
    for (uint32_t i = 0; i < mesh->vertexCount; ++i)
        uv[2 * i + 1] *= 0.5f;
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> half(new SubMeshSceneObject(scene.get()));
    object->addChild(half.get(), false);
    half->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    project->linkedMeshes.setMeshes({half.get()}, {{UDIMTile{0, 0}, {half.get()}}});

    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    tool->release2D(canvasAt(0.0f, 0.5f));
    EXPECT_EQ(layerTexel(20, 10)[3], 255) << "row 10 lies at v 0.16, on the mesh";
    EXPECT_EQ(layerTexel(20, 50)[3], 0) << "row 50 lies at v 0.79, off every triangle";

    // With a layer under edit that is not a paint layer nothing is laid.
    project->clearSelection();
    ASSERT_TRUE(project->select(project->getRootLayer()->colorChildren.front().get()));
    TextureResource* kept = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get();
    ASSERT_TRUE(tool->press2D(canvasAt(0.0f, 0.5f)));
    EXPECT_FALSE(paintLayerGradientOpen());
    tool->release2D(canvasAt(0.0f, 0.5f));
    EXPECT_EQ(paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer.get(), kept);
}

// A gradient editor window of the main editor, for the symmetry and culling it gives 3D
// gradients; the grid moved to x = 2 u - 1 so a mirror across x = 0 maps it onto itself.
class EffectPaintGradientViewGpu : public EffectPaintGradientGpu {
protected:
    void SetUp() override
    {
        EffectPaintGradientGpu::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        editor = std::make_unique<Editor>();
        Editor::Main = editor.get();
        gradientEditor = SmartReference<GradientEditor>(new GradientEditor());
        editor->registerWindow(GradientEditor::kWindowId, SmartReference<Window>(gradientEditor.get()));
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        SmartReference<Mesh> mesh = gridMesh(2);
        float* p = mesh->attrib(Mesh::AttribPosition);
        for (uint32_t i = 0; i < mesh->vertexCount; ++i)
            p[3 * i] -= 1.0f;
        object->setMesh(mesh, 0);
        centred = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        object->addChild(centred.get(), false);
        centred->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        project->linkedMeshes.setMeshes({centred.get()}, {{UDIMTile{0, 0}, {centred.get()}}});
    }
    void TearDown() override
    {
        if (editor)
            editor->unregisterWindow(GradientEditor::kWindowId);
        Editor::Main = nullptr;
        gradientEditor = nullptr;
        EffectPaintGradientGpu::TearDown();
        editor.reset();
        centred = nullptr;
    }
    // An orthographic gradient straight down from world x 0.2 to 0.8 (u 0.6 .. 0.9),
    // seen along `axis`, then released.
    void dragDown(const vec4& axis)
    {
        VPToolPaintGradient::GradientView view;
        view.button = 1;
        view.projectionMode = 1;
        view.viewAxis = axis;
        view.rayOrigin = vec4(0.2f, 0.5f, 5.0f, 1.0f);
        view.rayDirection = vec4(0, 0, -1, 0);
        tool->clickBlock = 0;
        ASSERT_TRUE(tool->press3D(view));
        view.rayOrigin = vec4(0.8f, 0.5f, 5.0f, 1.0f);
        tool->drag3D(view);
        tool->release3D(view);
    }

    std::unique_ptr<Editor> editor;
    SmartReference<GradientEditor> gradientEditor;
    SmartReference<SubMeshSceneObject> centred;
};

TEST_F(EffectPaintGradientViewGpu, AMirrorGivesEachSideItsOwnCopy)
{
    dragDown(vec4(0, 0, 1, 0));
    for (int x : {2, 20, 30}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(layerTexel(x, 30)[0], rampByte(x, 0.6f, 0.9f), 2) << "without symmetry the left is the start";
    }
    before = paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer;
    BrushSymmetrySettings& symmetry = gradientEditor->mSymmetrySettings;
    symmetry.enabled = true;
    symmetry.type = BrushSymmetrySettings::Mirror;
    symmetry.axisPreset[0] = BrushSymmetrySettings::AxisX;
    ASSERT_EQ(symmetry.getCount(), 2);
    dragDown(vec4(0, 0, 1, 0));
    for (int x : {2, 8, 20, 26, 30, 31}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(layerTexel(x, 30)[0], layerTexel(63 - x, 30)[0], 1) << "the left mirrors the right";
        EXPECT_NEAR(layerTexel(63 - x, 30)[0], rampByte(63 - x, 0.6f, 0.9f), 2) << "the right is the drag's own";
    }
}

TEST_F(EffectPaintGradientViewGpu, CullingLeavesSurfacesTurnedAwayFromTheView)
{
    // The grid faces +z. Alpha ramps are opaque, so the laid alpha is the copy's weight.
    struct Case {
        const char* what;
        float angle, falloff;
        vec4 axis;
        int alpha;
    };
    const Case cases[] = {
        {"facing, 90 degrees", 90.0f, 0.0f, {0, 0, 1, 0}, 255},
        {"seen from behind, 90 degrees", 90.0f, 0.0f, {0, 0, -1, 0}, 0},
        {"edge on, 180 degrees without falloff", 180.0f, 0.0f, {1, 0, 0, 0}, 255},
        {"edge on, 180 degrees, full falloff: half", 180.0f, 1.0f, {1, 0, 0, 0}, 128},
        {"NaN angle: no culling", std::nanf(""), 0.0f, {0, 0, -1, 0}, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the transparent layer.
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = before;
        gradientEditor->mCullAngle = c.angle;
        gradientEditor->mFalloff = c.falloff;
        dragDown(c.axis);
        EXPECT_NEAR(layerTexel(50, 30)[3], c.alpha, 2);
    }
}

TEST_F(EffectPaintGradientViewGpu, CullingCanReadTheProjectsNormalMap)
{
    // A tangent-space normal map turning the grid's +z normal round (to -z) or keeping it.
    const auto normalMap = [](uint8_t z) {
        SmartReference<Image> pixels = Image::create(ImageDesc(4, 4, ImageFormat::BGRA8), "normals");
        for (int i = 0; i < 16; ++i) {
            uint8_t* p = pixels->getData() + size_t(i) * 4;
            p[0] = z;
            p[1] = 128;
            p[2] = 128;
            p[3] = 255;
        }
        rux::TextureDesc desc;
        desc.width = desc.height = 4;
        desc.mipLevels = 1;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        return TextureResource::create(desc, pixels, 0, 1001);
    };
    struct Case {
        const char* what;
        uint8_t z;
        bool useMap;
        int alpha;
    };
    const Case cases[] = {
        {"a map turning the surface away, used", 0, true, 0},
        {"the same map, not used", 0, false, 255},
        {"a map keeping the surface facing", 255, true, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint->getSurface(kEffectGpuAlbedo, UDIMTile{0, 0})->buffer = before;
        project->setInputMap(2, normalMap(c.z), UDIMTile{0, 0});
        project->setInputMapEnabled(2, true);
        ASSERT_TRUE(project->getEnabledInputMapPtrPlease(2));
        gradientEditor->mCullAngle = 90.0f;
        gradientEditor->mFalloff = 0.0f;
        gradientEditor->mUseNormalMapForCulling = c.useMap;
        dragDown(vec4(0, 0, 1, 0));
        EXPECT_NEAR(layerTexel(50, 30)[3], c.alpha, 2);
    }
    project->clearInputMap(2);
}

}  // namespace
}  // namespace qorv::testing
