// On the device: the painter surface frames the chunks of the project's stored pixel
// selection, and draws each tile's texture at its place on the canvas.
#include "texproject/LayerPainterSurface.h"

#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "gui/Font.h"
#include "gui/GUIDraw.h"
#include "gui/GUIRect.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Mat.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/GpuTestSupport.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace qorv {
namespace {

class LayerPainterSurfaceGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        releaseSparseImageGpuPrograms();
        // The copy programs live until asked to go, which must be before the device.
        LayerPaintSupport::releasePrograms();
        LayerProject::clearRecompositePile();
        rux::test::GpuTest::TearDown();
    }

    // A window's back buffer (8-bit sRGB) of w x h pixels.
    struct Window {
        SmartReference<TextureResource> texture;
        std::unique_ptr<rux::Output> output;
    };
    static Window makeWindow(uint16_t w, uint16_t h)
    {
        rux::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        desc.sRGB = true;  // as a window's
        desc.renderTarget = true;
        Window window;
        window.texture = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
        window.output = std::make_unique<rux::Output>();
        if (!window.texture || !window.output->create(&window.texture->getTexture(), nullptr))
            window.texture = nullptr;
        return window;
    }
    // The surface drawn over green as a window draws its GUI: the projection in points,
    // the drawing layer ready.
    static void draw(const Window& window, const LayerPainterSurface& surface)
    {
        const rux::TextureDesc& desc = window.texture->getTexture().getDesc();
        rux::Render::setOutput(window.output.get());
        rux::Render::setViewRect(rux::Rect{0, 0, desc.width, desc.height});
        rux::Render::setScissorRect(rux::Rect{0, 0, desc.width, desc.height});
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 1.0f, 0.0f, 1.0f);
        rux::Mat::setMode(rux::Mat::PROJECTION);
        rux::Mat::loadOrtho(0.0f, float(desc.width), 0.0f, float(desc.height), -1.0f, 1.0f, 0.0f);
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Mat::loadIdentity();
        if (!GUIDraw::isInitialized())
            GUIDraw::init(1.0f);
        GUIDraw::beginScene(true);
        surface.drawSelf();
        GUIDraw::endScene();
        rux::Render::setOutput(nullptr);
    }
};

TEST_F(LayerPainterSurfaceGpu, FramingTheSelectionOfTheFirstQuarter)
{
    constexpr uint32_t side = 256;
    LayerProject project;
    project.options.width = project.options.height = side;
    PaintingTileDesc desc;
    desc.width = desc.height = side;
    project.paintingTiles.assign(1, PaintingTile(desc, false, &project));
    SmartReference<Image> image(Image::create(ImageDesc(side, side, ImageFormat::R8), "selection"));
    std::memset(image->getData(), 0, size_t(image->getDataSize()));
    for (uint32_t y = 0; y < side / 2; ++y)
        std::memset(image->getData() + y * side, 255, side / 2);
    const rux::TextureDesc textureDesc = ChannelFormat(1, 8, false).getTextureDesc(side, side, false, false);
    project.setPixelSelection(UDIMTile{}, TextureResource::create(textureDesc, image, 0, 1001));
    // The chunks are taken when the project is stored.
    MemoryWriteStream out(4096, 4096);
    Serializer serializer(&out, Serializer::HintSceneFile);
    project.write(serializer);
    ASSERT_NE(project.getSparsePixelSelection(UDIMTile{}), nullptr);

    SmartReference<LayerPainterSurface> surface(new LayerPainterSurface());
    surface->setBounds(GUIRect(0.0f, 0.0f, 200.0f, 200.0f));
    LayerProject::selected = &project;
    surface->frameSelection();
    float x = 0, y = 0;
    surface->getPanFraction(x, y);
    EXPECT_FLOAT_EQ(surface->getView().zoom, 2.0f);
    EXPECT_FLOAT_EQ(x, -0.25f);
    EXPECT_FLOAT_EQ(y, -0.25f);

    // An emptied selection frames everything.
    project.setPixelSelection(UDIMTile{}, SmartReference<TextureResource>());
    surface->frameSelection();
    EXPECT_EQ(surface->getView().zoom, 1.0f);
}

// Two UDIM tiles side by side fill the middle band of a square surface: the left half
// shows tile 1001's albedo, the right half 1002's, the bands above and below the
// backdrop; the textures are the project's composite, not copies made at every draw;
// with the view's wireframe on, a quad's UV edges lie over its tile; a pixel selection
// dims what it leaves out, as the tile's own rows lie; a data channel shows its values
// as they are stored.
TEST_F(LayerPainterSurfaceGpu, EachTileShowsItsTextureAtItsPlace)
{
    constexpr int32_t kAlbedo = 2, kRoughness = 5;
    LayerProject project;
    project.options.tmode = LayerProject::kTileModeUDIM;
    project.options.width = project.options.height = 32;
    for (UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        PaintingTileDesc d;
        d.tile = tile;
        d.width = d.height = 32;
        project.options.tiles.push_back(d);
    }
    project.buildPaintingTiles();
    project.channels = ChannelBitmask((1u << kAlbedo) | (1u << kRoughness));
    project.getRootLayer()->channels = project.channels;
    project.rebuildProjectBuffers(LayerProject::kUseFinal, 0);
    const TextureResourceSet* channel = project.getChannelSet(kAlbedo);
    ASSERT_NE(channel, nullptr);
    const struct {
        UDIMTile tile;
        float r, g, b;
    } colours[] = {{UDIMTile{0, 0}, 1.0f, 0.0f, 0.0f}, {UDIMTile{1, 0}, 0.0f, 0.0f, 1.0f}};
    for (const auto& colour : colours) {
        TextureResource* texture = channel->at(colour.tile);
        ASSERT_NE(texture, nullptr);
        rux::Output output;
        ASSERT_TRUE(output.create(&texture->getTexture(), nullptr));
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, colour.r, colour.g, colour.b, 1.0f);
        rux::Render::setOutput(nullptr);
        output.destroy();
    }

    constexpr uint16_t side = 64;
    const Window windowed = makeWindow(side, side);
    ASSERT_TRUE(windowed.texture);
    const SmartReference<TextureResource>& window = windowed.texture;
    rux::Output* windowOutput = windowed.output.get();

    SmartReference<LayerPainterSurface> surface(new LayerPainterSurface());
    surface->setBounds(GUIRect(0.0f, 0.0f, float(side), float(side)));
    surface->setShowTileBorder(false);
    surface->setSelectedChannel(kAlbedo);
    LayerProject::selected = &project;
    const auto draw = [&] { LayerPainterSurfaceGpu::draw(windowed, *surface); };
    draw();
    // Asked for inside a drawing scene, as drawSelf asks.
    rux::Render::setOutput(windowOutput);
    GUIDraw::beginScene(true);
    EXPECT_EQ(surface->getDisplayTextures(), channel) << "the composite itself";
    GUIDraw::endScene();
    rux::Render::setOutput(nullptr);
    SmartReference<Image> shot = LayerPaintSupport::downloadTexture(window->getTexture(), false);
    ASSERT_TRUE(shot);
    const auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = shot->getData() + y * shot->getRowSize() + x * 4;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    const std::array<int, 3> backdrop = pixel(32, 4);
    EXPECT_EQ(pixel(32, 60), backdrop) << "above and below the canvas";
    EXPECT_LT(backdrop[1], 200) << "the backdrop covers the surface";
    const std::array<int, 3> left = pixel(16, 32), right = pixel(48, 32);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 40);
    EXPECT_GT(right[2], 200);
    EXPECT_LT(right[0], 40);

    // The wireframe: a quad over tile 1001's UVs, split along its diagonal, drawn white.
    SmartReference<Scene> scene(new Scene(nullptr, true));
    MeshDesc meshDesc;
    meshDesc.vertexCount = 4;
    meshDesc.indexCount = 6;
    meshDesc.wireframeIndexCount = 10;
    SmartReference<Mesh> quad(new Mesh(meshDesc));
    float* position = quad->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = quad->allocAttrib(Mesh::AttribTexCoord, 2);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        position[3 * i] = uv[2 * i] = corners[i][0];
        position[3 * i + 1] = uv[2 * i + 1] = corners[i][1];
        position[3 * i + 2] = 0.0f;
    }
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3}, lines[10] = {0, 1, 1, 2, 2, 3, 3, 0, 0, 2};
    std::copy(indices, indices + 6, quad->indices);
    std::copy(lines, lines + 10, quad->wireframeIndices);
    SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
    scene->addObject(SmartReference<SceneObject>(mesh.get()));
    ASSERT_TRUE(mesh->setMesh(quad, 0));
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene.get()));
    mesh->addChild(part.get(), false);
    part->setSubMesh(scene->materials.create("Quad", nullptr, true), 0, 6, 0, 0);
    surface->meshList = [&] { return std::vector<SubMeshSceneObject*>{part.get()}; };
    surface->getView().wireframe = true;
    surface->getView().wireframeR = surface->getView().wireframeG = surface->getView().wireframeB = 1.0f;
    surface->getView().wireframeStrength = 1.0f;
    draw();
    shot = LayerPaintSupport::downloadTexture(window->getTexture(), false);
    ASSERT_TRUE(shot);
    // The diagonal crosses the tile's centre; a texel off every edge stays red.
    int brightest = 0;
    for (uint32_t y = 31; y <= 33; ++y)
        for (uint32_t x = 15; x <= 17; ++x)
            brightest = std::max(brightest, pixel(x, y)[1]);
    EXPECT_GT(brightest, 150) << "the diagonal over the tile's centre";
    EXPECT_LT(pixel(8, 36)[1], 40) << "off the lines";
    EXPECT_GT(pixel(8, 36)[0], 200);
    EXPECT_LT(pixel(48, 32)[1], 40) << "the other tile has no mesh";

    // The pixel selection: tile 1001 red in its first 16 rows and blue above, the same
    // 16 rows selected. What the selection leaves out (the blue) is dimmed, the red is
    // not, and the border between them is dashed.
    surface->getView().wireframe = false;
    SmartReference<Image> halves(Image::create(ImageDesc(32, 32, ImageFormat::RGBA8), "halves"));
    SmartReference<Image> selected(Image::create(ImageDesc(32, 32, ImageFormat::R8), "selection"));
    ASSERT_TRUE(halves && selected);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = halves->getData() + (y * 32 + x) * 4;
            p[0] = y < 16 ? 255 : 0;
            p[1] = 0;
            p[2] = y < 16 ? 0 : 255;
            p[3] = 255;
            selected->getData()[y * 32 + x] = y < 16 ? 255 : 0;
        }
    rux::TextureDesc halvesDesc;
    halvesDesc.width = halvesDesc.height = 32;
    halvesDesc.format = rux::PIXEL_FORMAT_RGBA8;
    SmartReference<TextureResource> source = TextureResource::create(halvesDesc, halves, 0, 1001);
    ASSERT_TRUE(source);
    LayerPaintSupport::copyTextureToTexture(&source->getTexture(), &channel->at(UDIMTile{0, 0})->getTexture());
    const rux::TextureDesc maskDesc = ChannelFormat(1, 8, false).getTextureDesc(32, 32, false, false);
    project.setPixelSelection(UDIMTile{0, 0}, TextureResource::create(maskDesc, selected, 0, 1001));
    ASSERT_TRUE(project.hasPixelSelection());
    const auto band = [&](bool blueHalf, bool dimmed) {
        // The rows of the left tile (window rows 16 to 47) whose colour is the half's.
        int rows = 0;
        for (uint32_t y = 18; y < 46; ++y) {
            const std::array<int, 3> c = pixel(8, y);
            const int value = blueHalf ? c[2] : c[0];
            const int other = blueHalf ? c[0] : c[2];
            if (other < 40 && (dimmed ? value > 60 && value < 200 : value > 230))
                ++rows;
        }
        return rows;
    };
    surface->selectionMaskOpacity = 0.5f;
    draw();
    shot = LayerPaintSupport::downloadTexture(window->getTexture(), false);
    ASSERT_TRUE(shot);
    EXPECT_GE(band(false, false), 10) << "the selected red at full strength";
    EXPECT_GE(band(true, true), 10) << "the blue left out, dimmed";
    EXPECT_EQ(band(true, false), 0) << "no blue at full strength";
    bool dashed = false;
    for (uint32_t y = 28; y <= 36; ++y)
        for (uint32_t x = 2; x < 30; ++x) {
            const std::array<int, 3> c = pixel(x, y);
            dashed = dashed || (c[0] > 230 && c[1] > 230 && c[2] > 230);
        }
    EXPECT_TRUE(dashed) << "white dashes along the border";

    // Roughness is data: a stored 0.5 shows as 128, not as 0.5 encoded for the screen (188).
    project.setPixelSelection(UDIMTile{0, 0}, SmartReference<TextureResource>());
    const TextureResourceSet* roughness = project.getChannelSet(kRoughness);
    ASSERT_NE(roughness, nullptr);
    for (UDIMTile tile : {UDIMTile{0, 0}, UDIMTile{1, 0}}) {
        ASSERT_NE(roughness->at(tile), nullptr);
        rux::Output output;
        ASSERT_TRUE(output.create(&roughness->at(tile)->getTexture(), nullptr));
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.5f, 0.5f, 0.5f, 1.0f);
        rux::Render::setOutput(nullptr);
        output.destroy();
    }
    surface->setSelectedChannel(kRoughness);
    ASSERT_TRUE(surface->getDisplayLinearGamma());
    draw();
    shot = LayerPaintSupport::downloadTexture(window->getTexture(), false);
    ASSERT_TRUE(shot);
    EXPECT_NEAR(pixel(16, 32)[0], 128, 6);
    EXPECT_NEAR(pixel(16, 32)[1], 128, 6);

    LayerProject::selected = nullptr;
    draw();
    EXPECT_EQ(surface->getDisplayTextures(), nullptr);
    GUIDraw::destroy();
    rux::Render::setShader(nullptr);
    rux::Render::setVertexLayout(nullptr);
}

// While the paint engine's statistics are on, the lower-left corner holds a dark box as
// wide as the widest rate line and as high as its four lines (and its margins), its text
// in white down to the last line; off, the corner shows the backdrop. With
// $LANTRIX_TEST_IMAGES set the box is kept there as canvas_statistics.png.
TEST_F(LayerPainterSurfaceGpu, TheStatisticsBoxShowsInTheCornerWhileTheyAreOn)
{
    constexpr uint16_t kW = 256, kH = 96;
    const Window window = makeWindow(kW, kH);
    ASSERT_TRUE(window.texture);
    LayerProject project;
    project.options.width = project.options.height = 32;
    LayerProject::selected = &project;
    SmartReference<LayerPainterSurface> surface(new LayerPainterSurface());
    surface->setBounds(GUIRect(0.0f, 0.0f, float(kW), float(kH)));
    ASSERT_TRUE(surface->getFont().isLoaded());
    bool shown = false;
    int asked = 0;
    surface->paintStatistics = [&](LayerPainterSurface::PaintStatistics& figures) {
        ++asked;
        figures.splotsPerSecond = 88888.0f;
        figures.strokeSeconds = 0.5f;
        return shown;
    };
    const auto drawn = [&] {
        draw(window, *surface);
        return LayerPaintSupport::downloadTexture(window.texture->getTexture(), false);
    };
    Font font = surface->getFont();
    font.setSize(14.0f);
    const int w = int(font.getStringWidth("Splot Rate:  99999"));
    const int line = int(font.getLineSpacing());
    ASSERT_GT(w, 40);
    ASSERT_LT(w + 8, int(kW));
    // Read-backs hold the top row first: the box's rows are the last ones.
    const uint32_t kRow = kH - 30;
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        shown = on;
        SmartReference<Image> shot = drawn();
        ASSERT_TRUE(shot);
        const auto grey = [&](uint32_t x, uint32_t y) { return int(shot->getData()[y * shot->getRowSize() + x * 4 + 1]); };
        const int backdrop = grey(kW - 4, kRow);
        // Beyond the text's lines, at the box's right margin, and what lies past it.
        const int margin = grey(uint32_t(w + 1), kRow);
        if (!on) {
            EXPECT_EQ(margin, backdrop);
            continue;
        }
        EXPECT_LT(margin, backdrop * 3 / 4) << "the box darkens the backdrop";
        EXPECT_EQ(grey(uint32_t(w + 4), kRow), backdrop);
        int darkRows = 0, bright = 0, lastLine = 0;
        for (uint32_t y = 0; y < kH; ++y)
            darkRows += grey(uint32_t(w + 1), y) < backdrop * 3 / 4 ? 1 : 0;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < uint32_t(w); ++x) {
                bright += grey(x, y) > 200 ? 1 : 0;
                // The last line ("Comp: 0ms") stands on the corner: its letters cross
                // the rows 3 to 7 points up.
                lastLine += grey(x, y) > 200 && y >= uint32_t(kH - 8) && y <= uint32_t(kH - 4) ? 1 : 0;
            }
        EXPECT_NEAR(darkRows, 3 * line + 14 + 2, 1) << "four lines and the margin inside the surface";
        EXPECT_GT(lastLine, 10) << "the last line inside the surface";
        if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES"))
            EXPECT_TRUE(ImageLoader::writeFile(shot.get(), (std::string(folder) + "/canvas_statistics.png").c_str()));
        EXPECT_GT(bright, 20) << "white text";
    }
    EXPECT_EQ(asked, 2) << "asked once a draw";
    surface->paintStatistics = nullptr;
    LayerProject::selected = nullptr;
    GUIDraw::destroy();
    rux::Render::setShader(nullptr);
    rux::Render::setVertexLayout(nullptr);
}

} // namespace
} // namespace qorv
