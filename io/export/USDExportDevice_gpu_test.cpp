// The USD export's pictures drawn on the device: textures without a readable file,
// two-channel normal maps with their Z rebuilt, and procedural skies as panoramas.

#include "io/export/ExportTestSupport.h"
#include "io/export/USDExportScene.h"

#include "geometry/MeshTestShapes.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "io/USDExport.h"
#include "io/usd/UsdaReader.h"
#include "render/SkyBoxResource.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qorv {
namespace {

// Fixture for tests that need a real device. It gives each test a new scene and a scratch folder,
// and offers helpers to upload a texture from memory, export the scene and look up an asset path
// in the result.
class USDExportDeviceGpuTest : public rux::test::GpuTest {
public:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The base SetUp may skip the test; a return here leaves only this function, so the scene
        // is not built for a skipped test.
        if (IsSkipped())
            return;
        scene = new Scene(nullptr, true);
        // Set before any test calls USDExport::write through exportLayer.
        USDExport::writeHook = writeUSDScene;
    }
    void TearDown() override
    {
        // The scene is let go before the base teardown, so that what it holds on the device is
        // released first.
        scene = nullptr;
        rux::test::GpuTest::TearDown();
    }
    // A texture without a file, uploaded from the image as it is.
    static SmartReference<TextureResource> uploaded(const SmartReference<Image>& image, bool sRGB)
    {
        rux::TextureDesc desc;
        desc.width = (uint16_t)image->getWidth();
        desc.height = (uint16_t)image->getHeight();
        desc.format = image->getFormat();
        desc.sRGB = sRGB;
        // No filtering between texels, so a drawn picture can be compared with its source byte by
        // byte.
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
        // The flags are 0, so the half-size flag is not set and a rebuilt normal map keeps the
        // uploaded size.
        return TextureResource::create(desc, image, 0, 0);
    }
    // Exports the scene as text and reads the layer back.
    bool exportLayer(const std::string& name, usd::Layer& layer)
    {
        USDExport::Options o;
        o.scene = scene.get();
        o.exporter.outputPath = folder / name;
        // A failed write returns before the file is read, and callers wrap this function in
        // ASSERT_TRUE so that no later check runs on an empty layer.
        if (!USDExport::write(o))
            return false;
        std::ifstream in(o.exporter.outputPath);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        const bool read = usd::readUsda(text.str(), layer, error);
        EXPECT_TRUE(read) << error;
        return read;
    }
    static std::string asset(const usd::Layer& layer, const std::string& prim, const char* attribute)
    {
        // A missing prim, property or default value yields an empty string, so the caller's
        // comparison with the expected path fails instead of the test crashing.
        const usd::PrimSpec* spec = layer.find(prim);
        const usd::PropertySpec* p = spec ? spec->property(attribute) : nullptr;
        std::string out;
        if (p && p->defaultValue)
            p->defaultValue->getAsset(out);
        return out;
    }

    SmartReference<Scene> scene;
    testing::ScratchFolder folder;
};

// Four quadrants of distinct colours, each texel's bytes B, G, R, A.
SmartReference<Image> usdDeviceQuadrants(uint8_t format)
{
    const uint32_t size = 4;
    SmartReference<Image> image(new Image(ImageDesc(size, size, format)));
    // With one channel just the first byte of each colour is copied, so the R8 quadrants hold 200,
    // 10, 10 and 90.
    const uint32_t channels = format == ImageFormat::R8 ? 1 : 4;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Quadrants count from the top left: texel (3, 0) is in 1, (0, 2) in 2 and (3, 3) in
            // 3. Top and bottom differ in both the colour and the grey version, so a picture read
            // back upside down fails.
            const uint32_t quadrant = (y >= size / 2 ? 2 : 0) + (x >= size / 2 ? 1 : 0);
            // The last colour has an alpha of 128, which shows whether alpha survives the draw and
            // the file.
            const uint8_t colours[4][4] = {{200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 255}, {90, 160, 30, 128}};
            std::memcpy(image->getData() + (size_t(y) * size + x) * channels, colours[quadrant], channels);
        }
    return image;
}

TEST_F(USDExportDeviceGpuTest, TexturesWithoutAFileAreDrawnUprightIntoTheResources)
{
    GroupSceneObject* crate = nullptr;
    {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene.get()));
        g->name = "Crate";
        scene->root->addChild(g.get(), false);
        // The raw pointer outlives g, which relies on the scene's root keeping the group.
        crate = g.get();
    }
    const std::string resources = folder / "Resources";
    struct Case {
        const char* name;
        uint8_t format;
        bool sRGB;
        int tolerance;
    };
    // The sRGB case is decoded when sampled and encoded again when stored, and that rounding may
    // move a byte by one. The other two cases must match exactly.
    const Case cases[] = {
        {"plain", ImageFormat::BGRA8, false, 0},
        {"sRGB stays encoded", ImageFormat::BGRA8, true, 1},
        {"one channel becomes grey", ImageFormat::R8, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes the same Crate.png, so the folder is emptied to keep an earlier picture
        // from passing for this one.
        std::filesystem::remove_all(resources);
        SmartReference<Image> source = usdDeviceQuadrants(c.format);
        SmartReference<TextureResource> texture = uploaded(source, c.sRGB);
        ASSERT_TRUE(texture);
        // The texture has no file of its own, so the picture is named after the object that uses
        // it, here the group Crate.
        const std::string path =
            getTexturePath(texture, resources, crate, nullptr, USDExport::Options::Overwrite, "png");
        ASSERT_EQ(path, resources + "/Crate.png");
        SmartReference<Image> back = ImageLoader::readFile(path.c_str());
        ASSERT_TRUE(back);
        ASSERT_EQ(back->getWidth(), 4u);
        ASSERT_EQ(back->getHeight(), 4u);
        const uint32_t backChannels = back->getFormat() == ImageFormat::BGRA8 || back->getFormat() == ImageFormat::RGBA8 ? 4 : 0;
        ASSERT_EQ(backChannels, 4u) << int(back->getFormat());
        const bool rgba = back->getFormat() == ImageFormat::RGBA8;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t* got = back->getData() + 4 * i;
            // The loader may return either channel order, so red and blue are swapped where needed
            // to match the B, G, R, A layout of the source.
            const uint8_t bgra[4] = {rgba ? got[2] : got[0], got[1], rgba ? got[0] : got[2], got[3]};
            if (c.format == ImageFormat::R8) {
                // The source has one byte per texel, hence the index i and not 4 * i. That byte
                // must appear in all three colours, with alpha opaque.
                const uint8_t grey = source->getData()[i];
                EXPECT_EQ(bgra[0], grey) << "texel " << i;
                EXPECT_EQ(bgra[1], grey) << "texel " << i;
                EXPECT_EQ(bgra[2], grey) << "texel " << i;
                EXPECT_EQ(bgra[3], 255) << "texel " << i;
            } else {
                for (int k = 0; k < 4; ++k)
                    EXPECT_NEAR(bgra[k], source->getData()[4 * i + k], c.tolerance) << "texel " << i << " byte " << k;
            }
        }
    }
}

TEST_F(USDExportDeviceGpuTest, TwoChannelNormalMapsAreWrittenWithTheirZ)
{
    // X and Y of (0, 0), (1, 0), (0, -1) and (0.6, 0.8): Z 1, 0, 0, 0.
    SmartReference<Image> rg(new Image(ImageDesc(2, 2, ImageFormat::RG8)));
    // A byte b stands for b / 255 * 2 - 1, so 128 is nearly 0, 204 is 0.6 and 230 about 0.804.
    // Rounding makes the squares of the last three texels add up to slightly more than 1 (0.36 +
    // 0.646 for the last), so they also check that Z comes out as 0 when the value under the root
    // is negative.
    const uint8_t texels[8] = {128, 128, 255, 128, 128, 0, 204, 230};
    std::memcpy(rg->getData(), texels, sizeof texels);
    SmartReference<TextureResource> twoChannel = uploaded(rg, false);
    ASSERT_TRUE(twoChannel);
    // It came from a file USD readers cannot take three channels from.
    Resource::rename(twoChannel.get(), (folder / "maps/flat.dds").c_str());
    SmartReference<Image> bgra(new Image(ImageDesc(2, 2, ImageFormat::BGRA8)));
    std::memset(bgra->getData(), 0x80, 16);
    SmartReference<TextureResource> fourChannel = uploaded(bgra, false);
    std::filesystem::create_directories(folder / "maps");
    // This map exists on disk as a PNG, so the export can point at it. The .dds above is only a
    // name, and no such file is written.
    ASSERT_TRUE(ImageLoader::writeFile(bgra.get(), (folder / "maps/full.png").c_str()));
    Resource::rename(fourChannel.get(), (folder / "maps/full.png").c_str());

    std::vector<SmartReference<Material>> materials;
    for (const auto& [name, map] : {std::pair<const char*, SmartReference<TextureResource>>{"Rebuilt", twoChannel},
                                    {"AsItIs", fourChannel}}) {
        SmartReference<Material> m(new Material());
        ASSERT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
        m->name = name;
        ASSERT_TRUE(m->getSubroutine(SlotSurface));
        ASSERT_TRUE(m->getSubroutine(SlotSurface)->setValueTexture("Normal Map", map, 0));
        materials.push_back(m);
    }
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<MeshSceneObject> box(new MeshSceneObject(scene.get()));
    box->name = "Box";
    box->setMesh(cube, 0);
    scene->root->addChild(box.get(), false);
    // Each half of the cube's indices becomes a submesh with its own material, so both materials
    // are in use in the exported scene.
    const uint32_t half = cube->indexCount / 2;
    for (uint32_t i = 0; i < 2; ++i) {
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        sub->setSubMesh(materials[i], i * half, half, 0, 0);
        sub->name = materials[i]->name;
        box->addChild(sub.get(), false);
    }

    usd::Layer layer;
    ASSERT_TRUE(exportLayer("normals.usda", layer));
    const std::string rebuilt = asset(layer, "/World/Materials/Rebuilt/normalTex", "inputs:file");
    // The rebuilt map is a new file in Resources that takes the base name of flat.dds, while the
    // four-channel map is referenced where it lies.
    EXPECT_EQ(rebuilt, folder / "Resources/flat.png");
    EXPECT_EQ(asset(layer, "/World/Materials/AsItIs/normalTex", "inputs:file"), folder / "maps/full.png");
    SmartReference<Image> back = ImageLoader::readFile(rebuilt.c_str());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->getWidth(), 2u);
    const bool rgba = back->getFormat() == ImageFormat::RGBA8;
    ASSERT_TRUE(rgba || back->getFormat() == ImageFormat::BGRA8);
    // Expected R, G, B of each texel: Z in the 0 to 1 encoding beside X and Y.
    const int expected[4][3] = {{128, 128, 255}, {255, 128, 128}, {128, 0, 128}, {204, 230, 128}};
    for (int i = 0; i < 4; ++i) {
        const uint8_t* got = back->getData() + 4 * i;
        const int r = rgba ? got[0] : got[2], g = got[1], b = rgba ? got[2] : got[0];
        EXPECT_NEAR(r, expected[i][0], 1) << "texel " << i;
        EXPECT_NEAR(g, expected[i][1], 1) << "texel " << i;
        EXPECT_NEAR(b, expected[i][2], 3) << "texel " << i;
        EXPECT_EQ(got[3], 255) << "texel " << i;
    }
}

// A normal map loaded at half size is rebuilt at the size it stands for, never below
// one texel.
TEST_F(USDExportDeviceGpuTest, HalfSizeNormalMapsAreRebuiltAtTheirLogicalSize)
{
    struct Case {
        uint32_t size, flags, expected;
    };
    // Size 4 stays 4 without the flag and becomes 4 >> 1 = 2 with it. Size 1 would shift to 0 and
    // is held at 1.
    const Case cases[] = {{4, 0, 4}, {4, 256, 2}, {1, 256, 1}};
    for (const Case& c : cases) {
        SmartReference<Image> rg(new Image(ImageDesc(c.size, c.size, ImageFormat::RG8)));
        std::memset(rg->getData(), 128, size_t(c.size) * c.size * 2);
        rux::TextureDesc desc;
        desc.width = desc.height = (uint16_t)c.size;
        desc.format = ImageFormat::RG8;
        SmartReference<TextureResource> texture = TextureResource::create(desc, rg, c.flags, 0);
        ASSERT_TRUE(texture);
        // reconstructNormalZ reads the flag from the texture, so the size checks below mean
        // something only if it survives creation.
        ASSERT_EQ(texture->getFlags() & 256u, c.flags) << "the load keeps the half-size flag";
        SmartReference<Image> rebuilt = reconstructNormalZ(texture);
        ASSERT_TRUE(rebuilt) << c.size << " flags " << c.flags;
        EXPECT_EQ(rebuilt->getWidth(), c.expected) << c.size << " flags " << c.flags;
        EXPECT_EQ(rebuilt->getHeight(), c.expected) << c.size << " flags " << c.flags;
        // A flat normal (0, 0) gets Z 1: blue at full.
        const uint8_t* texel = rebuilt->getData();
        // The image comes straight from the device as BGRA8 without passing through a file, so
        // byte 0 is blue.
        EXPECT_NEAR(texel[0], 255, 3) << c.size << " flags " << c.flags;
    }
}

TEST_F(USDExportDeviceGpuTest, ProceduralSkiesGetAPanoramaLookingUpFirst)
{
    // Up red, down blue, the sides green.
    rux::TextureDesc desc;
    desc.width = desc.height = 1;
    desc.depth = 6;
    desc.type = rux::TEXTURE_CUBE;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    // Nearest texels: each direction reads its own face alone.
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = 0;
    const float up[4] = {1, 0, 0, 1}, down[4] = {0, 0, 1, 1}, side[4] = {0, 1, 0, 1};
    rux::TextureData faces[6];
    for (int f = 0; f < 6; ++f) {
        // Faces 2 and 3 are the cube's +Y and -Y, so they take the up and down colours.
        faces[f].mips[0] = f == 2 ? up : f == 3 ? down : side;
        // A face is a single texel of four 32-bit floats, 16 bytes, so its row and its slice are
        // the same size.
        faces[f].rowPitch[0] = faces[f].slicePitch[0] = 16;
    }
    rux::Texture cube;
    ASSERT_TRUE(cube.create(desc, faces, 6));
    SmartReference<Image> panorama = skyboxToTexture(cube, 16, 8);
    ASSERT_TRUE(panorama);
    ASSERT_EQ(panorama->getFormat(), ImageFormat::RGBA_FLOAT32);
    const float* texels = reinterpret_cast<const float*>(panorama->getData());
    auto at = [&](uint32_t x, uint32_t y) { return texels + 4 * (size_t(y) * 16 + x); };
    // Each of the 8 rows covers 22.5 degrees. Row 0 looks almost straight up and must be red, row
    // 7 almost straight down and must be blue. Rows 3 and 4 lie on either side of the horizon,
    // where the green sides are.
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_GT(at(x, 0)[0], 0.99f) << x;
        EXPECT_GT(at(x, 7)[2], 0.99f) << x;
        EXPECT_GT(at(x, 3)[1] + at(x, 4)[1], 0.99f) << x;
    }
    // The width alone causes the refusal, since 4096 itself is still allowed.
    EXPECT_FALSE(skyboxToTexture(cube, 8192, 4096)) << "sizes above 4096 are refused";
    // A cube has no single picture to write as a texture file.
    SmartReference<TextureResource> cubeTexture = TextureResource::createFromData(desc, Slice<const rux::TextureData>(faces, 6), 0, 0);
    ASSERT_TRUE(cubeTexture);
    EXPECT_FALSE(renderTextureForUSD(*cubeTexture));
    EXPECT_FALSE(reconstructNormalZ(cubeTexture));
    // The width is four times the environment's, capped at 4096: 1 gives 4, and 2048 would give
    // 8192 but stops at the cap.
    EXPECT_EQ(usdPanoramaWidthFor(1), 4u);
    EXPECT_EQ(usdPanoramaWidthFor(2048), 4096u);

    // The export: a one-colour sky without an image file becomes <resources>/defaultsky.exr.
    ASSERT_TRUE(scene->sky);
    SmartReference<SkyBoxResource> colour(SkyBoxResource::createConstant(""));
    ASSERT_TRUE(colour);
    colour->setColor(0.25f, 0.5f, 1.0f);
    scene->sky->setSkyBox(colour.get(), true);
    usd::Layer layer;
    ASSERT_TRUE(exportLayer("sky.usda", layer));
    const std::string file = asset(layer, "/World/Sky/SkyBox", "inputs:texture:file");
    EXPECT_EQ(file, folder / "Resources/defaultsky.exr");
    SmartReference<Image> back = ImageLoader::readFile(file.c_str());
    ASSERT_TRUE(back);
    // A panorama spans 360 degrees across and 180 down, so it is twice as wide as high.
    EXPECT_EQ(back->getWidth(), 2 * back->getHeight());
    std::vector<float> rgba(4);
    ASSERT_TRUE(back->getFormat() == ImageFormat::RGBA_FLOAT32 || back->getFormat() == ImageFormat::RGBA_FLOAT16)
        << int(back->getFormat());
    // The data can be read as float only in the 32-bit format. The sky has one colour, so its
    // first texel stands for the whole picture.
    if (back->getFormat() == ImageFormat::RGBA_FLOAT32) {
        const float* first = reinterpret_cast<const float*>(back->getData());
        EXPECT_NEAR(first[0], 0.25f, 1e-3f);
        EXPECT_NEAR(first[1], 0.5f, 1e-3f);
        EXPECT_NEAR(first[2], 1.0f, 1e-3f);
    }
}

}  // namespace
}  // namespace qorv
