// The material previewer on the device: thumbnails of the preview ball, their
// silhouette and colour, the shape set-ups and the compile hand-back.

#include "material/editor/MaterialPreviewer.h"

#include "core/Resource.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/DragPayloadMaterial.h"
#include "material/Material.h"
#include "material/editor/MaterialEditorHooks.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/SkyBoxResource.h"
#include "material/editor/PreviewerGpuTestSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/Texture.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace qorv {
namespace {

class MaterialPreviewerTest : public test::PreviewerGpuTest {
protected:

    // An unlit material of one albedo colour.
    static SmartReference<Material> unlitPreviewMaterial(float r, float g, float b)
    {
        SmartReference<Material> material(new Material());
        EXPECT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
        material->setSubroutine("Unlit", 3, nullptr, false);
        const float color[3] = {r, g, b};
        EXPECT_TRUE(material->getSubroutine(2)->getLayerData(0)->setValueColor("Color", color));
        material->build();
        return material;
    }
};

// With LANTRIX_TEST_IMAGES set, the thumbnail is kept as <folder>/thumb/<name>.png.
void keepPreviewImage(Image& image, const char* name)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    const std::string dir = std::string(folder) + "/thumb";
    std::filesystem::create_directories(dir);
    // The PNG writer takes BGRA.
    SmartReference<Image> bgra(Image::create(ImageDesc(image.getWidth(), image.getHeight(), ImageFormat::BGRA8)));
    const size_t count = size_t(image.getWidth()) * image.getHeight();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* from = image.getData() + 4 * i;
        uint8_t* to = bgra->getData() + 4 * i;
        to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
    }
    ImageLoader::writeFile(bgra.get(), (dir + "/" + name + ".png").c_str());
}

const uint8_t* previewPixel(const Image& image, int x, int y)
{
    return image.getData() + (size_t(y) * image.getWidth() + size_t(x)) * 4;
}

TEST_F(MaterialPreviewerTest, ThumbnailIsTheBallInItsColourOnNothing)
{
    SmartReference<Material> red = unlitPreviewMaterial(1.0f, 0.0f, 0.0f);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 64}, {64, 0}, {-1, 8}, {16385, 4}})
        EXPECT_FALSE(MaterialPreviewer::renderThumbnail(red, w, h)) << w << " x " << h;

    constexpr int kSide = 64;
    SmartReference<Image> image = MaterialPreviewer::renderThumbnail(red, kSide, kSide);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), uint32_t(kSide));
    keepPreviewImage(*image, "unlit-red");
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {kSide - 1, 0}, {0, kSide - 1}, {kSide - 1, kSide - 1}})
        EXPECT_EQ(previewPixel(*image, x, y)[3], 0) << x << ", " << y;
    const uint8_t* centre = previewPixel(*image, kSide / 2, kSide / 2);
    EXPECT_GT(centre[0], 150);
    EXPECT_LT(centre[1], 40);
    EXPECT_LT(centre[2], 40);
    EXPECT_GT(centre[3], 200);

    // The alpha disc has the radius the camera, the ball and the field of view give:
    // a sphere of radius r at distance d spans tan(asin(r / d)) / tan(fov / 2) of half
    // the view height.
    const double kPi = 3.14159265358979;
    const double expected = std::tan(std::asin(15.9 / 50.51)) / std::tan(22.5 * kPi / 180.0) * (kSide / 2.0);
    double covered = 0.0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            covered += previewPixel(*image, x, y)[3] / 255.0;
    EXPECT_NEAR(std::sqrt(covered / kPi), expected, 1.5);

    // The light stands above, right and in front: the brightest 1 % of the ball (by
    // green, which the red albedo leaves to the highlight) lies above and right of the
    // centre (images hold their bottom row first).
    std::vector<std::pair<int, int>> byBrightness;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            byBrightness.push_back({previewPixel(*image, x, y)[1], y * kSide + x});
    std::sort(byBrightness.rbegin(), byBrightness.rend());
    const size_t top = byBrightness.size() / 100;
    double meanX = 0.0, meanY = 0.0;
    for (size_t i = 0; i < top; ++i) {
        meanX += byBrightness[i].second % kSide;
        meanY += byBrightness[i].second / kSide;
    }
    meanX /= double(top), meanY /= double(top);
    EXPECT_GT(meanX, kSide / 2.0);
    EXPECT_GT(meanY, kSide / 2.0);

    // A later previewer builds its ball on the mesh the first one read: it draws too.
    SmartReference<Image> again = MaterialPreviewer::renderThumbnail(red, kSide, kSide);
    ASSERT_TRUE(again);
    EXPECT_GT(previewPixel(*again, kSide / 2, kSide / 2)[0], 150);
    EXPECT_GT(previewPixel(*again, kSide / 2, kSide / 2)[3], 200);
}

TEST_F(MaterialPreviewerTest, ShapesCameraAndCompileHandBack)
{
    SmartReference<MaterialPreviewer> first(new MaterialPreviewer());
    SmartReference<MaterialPreviewer> second(new MaterialPreviewer());
    ASSERT_TRUE(first->getSubMesh());
    ASSERT_TRUE(second->getSubMesh());
    // One ball mesh for every previewer, each with its own sub-mesh.
    auto meshOf = [](const MaterialPreviewer& p) {
        return static_cast<MeshSceneObject*>(p.getSubMesh()->parent)->getMesh().get();
    };
    EXPECT_EQ(meshOf(*first), meshOf(*second));
    EXPECT_NE(first->getSubMesh(), second->getSubMesh());
    // Its vertices are white.
    const Mesh* ball = meshOf(*first);
    ASSERT_EQ(ball->components(Mesh::AttribColor), 4u);
    for (uint32_t i = 0; i < ball->vertexCount * 4; ++i)
        ASSERT_EQ(ball->attrib(Mesh::AttribColor)[i], 1.0f) << i;
    EXPECT_FLOAT_EQ(first->getCameraDistance(), 50.51f);
    EXPECT_EQ(first->getShadowQuality(), 3);

    first->setShape(MaterialPreviewer::Square);
    EXPECT_FLOAT_EQ(first->getCameraDistance(), 1.2f);
    first->setShape(MaterialPreviewer::SmartMaterial);
    EXPECT_FLOAT_EQ(first->fieldOfView, 27.0f);
    EXPECT_EQ(first->getShadowQuality(), 1);
    first->setShape(MaterialPreviewer::Ball);
    EXPECT_FLOAT_EQ(first->fieldOfView, 27.0f);
    EXPECT_FLOAT_EQ(first->getCameraDistance(), 50.51f);
    EXPECT_EQ(meshOf(*first), meshOf(*second));

    // Without a material nothing happens, the pending id included.
    uint32_t pending = 77;
    first->drawPreview(nullptr, nullptr, false, &pending);
    EXPECT_EQ(pending, 77u);
    EXPECT_TRUE(MaterialPreviewer::checkReady(0));
}

// A draw whose shaders are still compiling hands back its transaction and leaves the
// ball bare; a close-up moves the shape for that draw only.
TEST_F(MaterialPreviewerTest, PendingCompilesAndCloseUp)
{
    SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
    rux::Texture texture;
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    desc.global = false;
    rux::Output output;
    ASSERT_TRUE(texture.create(desc));
    ASSERT_TRUE(output.create(&texture, nullptr));

    // A kind of material no other case draws: its shaders are not compiled yet.
    SmartReference<Material> glowing = unlitPreviewMaterial(0.0f, 1.0f, 0.0f);
    glowing->setSubroutine("Emissive", 11, nullptr, true);
    uint32_t pending = 0;
    previewer->drawPreview(glowing, &output, true, &pending);
    ASSERT_NE(pending, 0u);
    EXPECT_FALSE(previewer->getSubMesh()->getMaterial());
    ShaderCompileJob::waitForTransaction(pending, true);
    EXPECT_TRUE(MaterialPreviewer::checkReady(pending));

    previewer->drawPreview(glowing, &output, true, &pending);
    EXPECT_EQ(pending, 0u);
    EXPECT_FALSE(previewer->getSubMesh()->getMaterial());
    const matrix& close = previewer->getShapeObject()->getLocalTransform();
    EXPECT_FLOAT_EQ(close[12], -0.1f);
    EXPECT_FLOAT_EQ(close[13], -0.45f);
    EXPECT_FLOAT_EQ(close[14], 1.0f);
    previewer->drawPreview(glowing, &output, false, &pending);
    EXPECT_FLOAT_EQ(previewer->getShapeObject()->getLocalTransform()[14], 0.0f);
    EXPECT_FLOAT_EQ(previewer->getCameraDistance(), 50.51f);
}

// The covered part of a preview (alpha above half): its bounding rows and columns.
struct PreviewSilhouette {
    int left = -1, right = -1, bottom = -1, top = -1;
    bool empty() const { return left < 0; }
};

PreviewSilhouette previewSilhouette(const Image& image)
{
    PreviewSilhouette s;
    for (int y = 0; y < int(image.getHeight()); ++y)
        for (int x = 0; x < int(image.getWidth()); ++x) {
            if (previewPixel(image, x, y)[3] < 128)
                continue;
            if (s.empty()) {
                s.left = s.right = x;
                s.bottom = s.top = y;
            }
            s.left = std::min(s.left, x), s.right = std::max(s.right, x);
            s.bottom = std::min(s.bottom, y), s.top = std::max(s.top, y);
        }
    return s;
}

// A box of any shape shows the whole preview shape with room around it: the camera
// frames the shape by the box, so a wide box (the surface editor's 2:1 preview, the
// stroke previews) no longer cuts the ball at top and bottom, and the ball takes the
// share of the box it takes in a square one.
TEST_F(MaterialPreviewerTest, EveryBoxShowsTheWholeShapeWithRoomAround)
{
    const int32_t samples = MaterialPreviewer::setSampleCount(1);
    SmartReference<Material> red = unlitPreviewMaterial(1.0f, 0.0f, 0.0f);
    const struct {
        const char* name;
        MaterialPreviewer::PreviewShape shape;
        float fieldOfView;  // 0: the shape's own
        int width, height;
        int margin;  // at least this many clear pixels on every side
    } boxes[] = {
        {"square ball", MaterialPreviewer::Ball, 45.0f, 64, 64, 4},
        {"wide ball, the surface editor's angle", MaterialPreviewer::Ball, 40.0f, 128, 64, 2},
        {"wide ball, the palette's angle", MaterialPreviewer::Ball, 45.0f, 128, 64, 4},
        {"tall ball", MaterialPreviewer::Ball, 45.0f, 64, 128, 4},
        {"wide stroke-preview shape", MaterialPreviewer::SmartMaterial, 0.0f, 128, 64, 1},
        {"square stroke-preview shape", MaterialPreviewer::SmartMaterial, 0.0f, 64, 64, 1},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
        previewer->setShape(box.shape);
        if (box.fieldOfView > 0.0f)
            previewer->fieldOfView = box.fieldOfView;
        ASSERT_TRUE(previewer->getSubMesh());
        SmartReference<Image> image = previewer->renderImage(red, box.width, box.height);
        ASSERT_TRUE(image);
        keepPreviewImage(*image, (std::string("framing-") + std::to_string(box.width) + "x" +
                                  std::to_string(box.height) + "-" + std::to_string(int(box.shape)) + "-" +
                                  std::to_string(int(box.fieldOfView)))
                                     .c_str());
        const PreviewSilhouette s = previewSilhouette(*image);
        ASSERT_FALSE(s.empty()) << "nothing drawn";
        EXPECT_GE(s.left, box.margin);
        EXPECT_GE(s.bottom, box.margin);
        EXPECT_LE(s.right, box.width - 1 - box.margin);
        EXPECT_LE(s.top, box.height - 1 - box.margin);
        if (box.shape != MaterialPreviewer::Ball)
            continue;
        // Round, and filling most of the box's short side as in a square box (80 % at
        // 45 degrees there): framed, not shrunk to a dot.
        const int across = s.right - s.left + 1, up = s.top - s.bottom + 1;
        EXPECT_NEAR(across, up, 2);
        EXPECT_GE(up, 0.75 * std::min(box.width, box.height));
    }
    MaterialPreviewer::setSampleCount(samples);
}

// Textures a project made for its channels (load flag 0x20) are the linker's to replace
// and never count as the user's inputs; neither do the program's own ".qimg" pictures.
TEST_F(MaterialPreviewerTest, LinkerTellsProjectTexturesFromTheUsers)
{
    auto makeTexture = [](uint32_t flags, const char* name) {
        SmartReference<Image> pixel(Image::create(ImageDesc(1, 1, ImageFormat::BGRA8)));
        std::memset(pixel->getData(), 255, 4);
        SmartReference<TextureResource> texture(new TextureResource());
        rux::TextureDesc desc;
        desc.width = desc.height = 1;
        desc.format = rux::PIXEL_FORMAT_BGRA8;
        EXPECT_TRUE(texture->load(desc, pixel, flags, 1001));
        if (name)
            Resource::store(texture.get(), name);
        return texture;
    };
    SmartReference<TextureResource> project = makeTexture(MaterialLinker::kProjectTextureFlag, nullptr);
    SmartReference<TextureResource> next = makeTexture(MaterialLinker::kProjectTextureFlag, nullptr);
    SmartReference<TextureResource> picture = makeTexture(0, "/tmp/lantrix-linker-picture.qimg");
    ASSERT_TRUE(project->getFlags() & MaterialLinker::kProjectTextureFlag);

    SmartReference<Material> material(new Material());
    ASSERT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
    const MaterialLinker linker(nullptr, 1u << 2, MaterialLinker::kWorkflowMetalness);
    std::vector<SmartReference<TextureResource>> textures(24);
    textures[2] = project;
    EXPECT_EQ(linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), nullptr, false, false), 1u << 2);
    // Shown, but not an input the user brought in.
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), project.get());
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 2, "Albedo Map"), nullptr);
    // Replaced without force.
    textures[2] = next;
    EXPECT_EQ(linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), nullptr, false, false), 1u << 2);
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), next.get());
    // The program's own picture is no input either.
    textures[2] = picture;
    linker.setTexturesForChannels(material.get(), 1u << 2, textures.data(), nullptr, false, false);
    EXPECT_EQ(linker.getMaterialTextureResourceForChannel(material.get(), 2), picture.get());
    EXPECT_EQ(MaterialLinker::getTextureResourceFromSlot(material.get(), 2, "Albedo Map"), nullptr);
    Resource::remove("/tmp/lantrix-linker-picture.qimg");
}

// A material dragged out of the palette renders its image through the previewer once
// the editor's hooks are in.
TEST_F(MaterialPreviewerTest, PaletteDragImageComesFromThePreviewer)
{
    SmartReference<Material> blue = unlitPreviewMaterial(0.0f, 0.0f, 1.0f);
    MaterialPalette palette;
    palette.select(blue.get());
    SmartReference<DragPayload> payload = palette.getDragPayload(0, 0);
    auto* dragged = dynamic_cast<DragPayloadMaterial*>(payload.get());
    ASSERT_TRUE(dragged);
    MaterialEditorHooks::install();
    SmartReference<Image> image = dragged->materialImage(32, 32);
    MaterialEditorHooks::remove();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getWidth(), 32u);
    const uint8_t* centre = previewPixel(*image, 16, 16);
    EXPECT_GT(centre[2], 150);
    EXPECT_LT(centre[0], 40);
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// A palette filling its tiles never waits on a shader compile: every thumbnail is drawn
// without waiting, stays marked while its compiles run, and is drawn once they are done.
TEST_F(MaterialPreviewerTest, FillingAPaletteNeverWaitsOnACompile)
{
    MaterialEditorHooks::install();
    uint32_t waited = 0, drawn = 0, handedBack = 0;
    const auto draw = MaterialPalette::thumbnails.draw;
    MaterialPalette::thumbnails.draw = [&, draw](SmartReferenceObject* previewer, const SmartReference<Material>& m,
                                                 rux::Output* output, bool closeUp, bool immediate) {
        waited += immediate ? 1u : 0u;
        const uint32_t pending = draw(previewer, m, output, closeUp, immediate);
        drawn += pending == 0 ? 1u : 0u;
        handedBack += pending != 0 ? 1u : 0u;
        return pending;
    };
    SmartReference<Scene> scene(new Scene(nullptr, true));
    for (int i = 0; i < 12; ++i) {
        const std::string name = "Tile " + std::to_string(i);
        SmartReference<Material> m = scene->materials.create(name.c_str(), MaterialSet::getDefaultMaterial(), true);
        ASSERT_TRUE(m);
        m->setSubroutine("Unlit", 3, nullptr, false);
        // Kinds no other case draws, so some compiles are still pending at first.
        if (i % 3 == 1)
            m->setSubroutine("Emissive", 11, nullptr, false);
        m->build();
    }
    // The palette's periodic check runs on its clock: each call a step later.
    static double sPaletteNow = 0.0;
    double (*const clock)() = MaterialPalette::clock;
    MaterialPalette::clock = [] { return sPaletteNow += 0.2; };
    SmartReference<MaterialPalette> palette(new MaterialPalette(scene.get()));
    palette->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 600.0f));
    palette->setViewMode(1);
    palette->rebuildList(true);
    const size_t count = palette->getMaterialRefs().size();
    ASSERT_GE(count, 12u);
    // The periodic check retries the marked ones; compiles finish on the job queue.
    const auto dirty = [&palette] {
        size_t n = 0;
        for (const auto& ref : palette->getMaterialRefs())
            n += ref->thumbnailDirty ? 1u : 0u;
        return n;
    };
    for (int round = 0; round < 2000 && dirty() > 0; ++round) {
        for (const auto& ref : palette->getMaterialRefs())
            if (ref->thumbnailTransaction)
                ShaderCompileJob::waitForTransaction(ref->thumbnailTransaction, true);
        palette->animateSelf();
    }
    EXPECT_EQ(dirty(), 0u);
    EXPECT_EQ(waited, 0u) << "no draw waited for its compiles";
    EXPECT_GE(drawn, count);
    EXPECT_GT(handedBack, 0u) << "some draws found their compiles pending";
    MaterialPalette::clock = clock;
    MaterialEditorHooks::remove();
}

}  // namespace
}  // namespace qorv
