/*
 * Checks how materials and their textures become glTF materials, without writing a GLB file. Each
 * material case plugs subroutines into a fresh material, runs GLTFScene::convertMaterial on it,
 * and then looks at the factors and at the first pixel of the embedded picture. Test pictures are
 * first written to disk and registered under their path, because the exporter reads a texture from
 * the file it is named after. The size test calls convertTexture directly and inspects the image
 * it returns.
 */
#include "io/export/GLTFScene.h"

#include "io/export/ExportTestSupport.h"

#include "core/MemoryStream.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"

#include <array>
#include <cmath>
#include <functional>

namespace qorv {
namespace {

using testing::ExportSceneTest;

class GltfMaterialTest : public ExportSceneTest {
public:
    // A 4 x 4 BGRA8 file of one colour, as a texture that names it.
    SmartReference<TextureResource> textureFile(const char* name, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                                                uint32_t size = 4)
    {
        // Pixels are filled back to back, four bytes each, which relies on rows without padding.
        // One flat colour keeps JPEG loss small, so a single pixel can stand for the whole
        // picture.
        SmartReference<Image> image(new Image(ImageDesc(size, size, ImageFormat::BGRA8)));
        for (uint64_t p = 0; p < (uint64_t)size * size; ++p) {
            const uint8_t bgra[4] = {b, g, r, a};
            std::copy_n(bgra, 4, image->getData() + 4 * p);
        }
        const std::string path = folder / name;
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        SmartReference<TextureResource> texture(new TextureResource());
        // The path becomes the resource's name, which leads the exporter to the file. The texture
        // object itself is given no pixels.
        Resource::rename(texture.get(), path.c_str());
        return texture;
    }
    // The name must be one the slot accepts: callers use the returned pointer at once, without a
    // null check.
    static MaterialSubroutine* plug(Material& m, uint32_t slot, const char* displayName)
    {
        bool changed = false;
        m.setSubroutine(displayName, slot, &changed, false);
        return m.getSubroutine(slot);
    }
    // The first pixel of an embedded texture, as (red, green, blue, alpha).
    static std::array<int, 4> firstPixel(const GLTFScene& document, int32_t texture)
    {
        // The texture index must be valid, so callers first assert that it is not -1. From there
        // the chain is texture, image, buffer view, then a byte range in the document's payload.
        const GLTFImage& image = document.images[document.textures[(size_t)texture].source];
        const GLTFBufferView& view = document.bufferViews[image.bufferView];
        MemoryReadStream stream(document.bin.data + view.byteOffset, view.byteLength);
        SmartReference<Image> decoded =
            image.mimeType == "image/png" ? ImageLoader::readStreamPNG(stream) : ImageLoader::readStreamJPG(stream);
        // No expected channel value lies within 3 of -1, so a picture that cannot be decoded fails
        // the comparison.
        if (!decoded)
            return {-1, -1, -1, -1};
        // The byte offsets used below hold for BGRA8 only, and a decoder may hand back another
        // layout.
        if (decoded->getDesc().format != ImageFormat::BGRA8)
            decoded = ImageEditor::convertPixelFormat(decoded.get(), ImageFormat::BGRA8);
        const uint8_t* px = decoded->getData();
        return {px[2], px[1], px[0], px[3]};
    }
    GLTFExport::Options options()
    {
        GLTFExport::Options o;
        o.scene = scene.get();
        o.textureQuality = 3;
        return o;
    }
};

TEST_F(GltfMaterialTest, SubroutinesBecomeMetallicRoughnessMaterials)
{
    struct Case {
        const char* name;
        std::function<void(Material&)> setup;
        std::function<void(const GLTFScene&, const GLTFMaterial&)> check;
    };
    // For a wanted value of 55 this accepts 52 to 58.
    const auto near = [](int got, int want) { return std::abs(got - want) <= 3; };  // JPEG
    const Case cases[] = {
        {"gloss map, not inverted: roughness is the gloss turned over",
         [&](Material& m) {
             MaterialSubroutine* s = plug(m, SlotMicrosurface, "Gloss");
             s->setValueFloat("Gloss", 1.0f, 0);
             s->setValueTexture("Gloss Map", textureFile("gloss.png", 200, 200, 200, 255), 0);
         },
         [&](const GLTFScene& d, const GLTFMaterial& m) {
             ASSERT_GE(m.metallicRoughnessTexture, 0);
             const std::array<int, 4> px = firstPixel(d, m.metallicRoughnessTexture);
             // glTF keeps roughness in green and metalness in blue. The gloss of 200 turned over
             // is 255 - 200 = 55.
             EXPECT_TRUE(near(px[1], 55)) << px[1];
             EXPECT_TRUE(near(px[2], 255)) << "no metal map: blue is full, " << px[2];
             // Readers multiply the factor by the texel, so it must stay 1 once the texture
             // carries the roughness.
             EXPECT_EQ(m.roughnessFactor, 1.0f);
         }},
        {"scalars only: factors, no packed texture",
         [&](Material& m) {
             plug(m, SlotMicrosurface, "Roughness")->setValueFloat("Roughness", 0.3f, 0);
             plug(m, SlotReflectivity, "Metalness")->setValueFloat("Metalness", 0.7f, 0);
         },
         [&](const GLTFScene&, const GLTFMaterial& m) {
             // -1 is the index for "no texture".
             EXPECT_EQ(m.metallicRoughnessTexture, -1);
             EXPECT_FLOAT_EQ(m.roughnessFactor, 0.3f);
             EXPECT_FLOAT_EQ(m.metallicFactor, 0.7f);
         }},
        {"metalness map only",
         [&](Material& m) {
             plug(m, SlotMicrosurface, "Roughness")->setValueFloat("Roughness", 0.25f, 0);
             MaterialSubroutine* s = plug(m, SlotReflectivity, "Metalness");
             s->setValueFloat("Metalness", 1.0f, 0);
             s->setValueTexture("Metalness Map", textureFile("metal.png", 100, 100, 100, 255), 0);
         },
         [&](const GLTFScene& d, const GLTFMaterial& m) {
             ASSERT_GE(m.metallicRoughnessTexture, 0);
             const std::array<int, 4> px = firstPixel(d, m.metallicRoughnessTexture);
             // The roughness stays in the factor here, so green has to be full: 255 / 255 * 0.25
             // gives back 0.25. A smaller green would scale the roughness a second time.
             EXPECT_TRUE(near(px[1], 255)) << px[1];
             EXPECT_TRUE(near(px[2], 100)) << px[2];
             EXPECT_FLOAT_EQ(m.roughnessFactor, 0.25f);
             EXPECT_EQ(m.metallicFactor, 1.0f);
         }},
        {"specular map without an albedo map: no metal",
         [&](Material& m) {
             plug(m, SlotReflectivity, "Specular")
                 ->setValueTexture("Specular Map", textureFile("spec.png", 250, 250, 250, 255), 0);
         },
         [&](const GLTFScene&, const GLTFMaterial& m) {
             // The zero has to be explicit, since glTF takes a missing metallicFactor as 1, fully
             // metal.
             EXPECT_EQ(m.metallicFactor, 0.0f);
             EXPECT_EQ(m.metallicRoughnessTexture, -1);
         }},
        {"tiling makes a transform; cutout masks with a PNG base colour",
         [&](Material& m) {
             MaterialSubroutine* t = m.getSubroutine(SlotTexture);
             // A failed ASSERT returns from this lambda only; the conversion and the check still
             // run afterwards.
             ASSERT_TRUE(t);
             t->setValueFloat("Texture Tiling", 2.0f, 0);
             t->setValueFloat("Tile U", 3.0f, 0);
             t->setValueFloat("Tile V", 1.0f, 0);
             m.getSubroutine(SlotAlbedo)->setValueTexture("Albedo Map", textureFile("albedo.png", 10, 20, 30, 255), 0);
             plug(m, SlotTransparency, "Cutout")->setValueFloat("Threshold", 0.25f, 0);
         },
         [&](const GLTFScene& d, const GLTFMaterial& m) {
             // The overall tiling multiplies each axis: 2 * 3 = 6 for U and 2 * 1 = 2 for V.
             EXPECT_FLOAT_EQ(m.transformScale[0], 6.0f);
             EXPECT_FLOAT_EQ(m.transformScale[1], 2.0f);
             EXPECT_EQ(m.alphaMode, 1);
             EXPECT_FLOAT_EQ(m.alphaCutoff, 0.25f);
             ASSERT_GE(m.baseColorTexture, 0);
             EXPECT_EQ(d.images[d.textures[(size_t)m.baseColorTexture].source].mimeType, "image/png");
             // PNG is lossless, so this compares exactly, where the JPEG cases need a tolerance.
             EXPECT_EQ(firstPixel(d, m.baseColorTexture), (std::array<int, 4>{10, 20, 30, 255}));
         }},
        {"normal map: green turned over unless Flip Y",
         [&](Material& m) {
             MaterialSubroutine* s = m.getSubroutine(SlotSurface);
             s->setValueTexture("Normal Map", textureFile("normal.png", 128, 40, 255, 255), 0);
             EXPECT_TRUE(s->setValueBool("Flip Y", false, 0));
         },
         [&](const GLTFScene& d, const GLTFMaterial& m) {
             ASSERT_GE(m.normalTexture, 0);
             const std::array<int, 4> px = firstPixel(d, m.normalTexture);
             // Green is mirrored, 255 - 40 = 215, while red keeps its 128.
             EXPECT_TRUE(near(px[1], 215)) << px[1];
             EXPECT_TRUE(near(px[0], 128)) << px[0];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmartReference<Material> m = material("Case", 0.5f, 0.5f, 0.5f);
        c.setup(*m);
        // A new document for each case keeps images and textures of an earlier case out of the
        // indices being checked.
        GLTFScene document(options());
        GLTFMaterial converted;
        document.convertMaterial(*m, converted);
        c.check(document, converted);
    }
}

// Each side is cut to the quality's largest size, then down to a power of two.
TEST_F(GltfMaterialTest, TexturesShrinkToTheQualitySize)
{
    struct Case {
        int32_t quality;
        uint32_t width, height, wantWidth, wantHeight;
    };
    // The sides are treated separately, so the aspect ratio may change. With quality 2, 3000 is
    // cut to 2048, and 700 drops to 512, the next power of two below it. With quality 0, 4096 is
    // cut to 512 and 300 drops to 256.
    for (const Case c : {Case{2, 3000, 700, 2048, 512}, Case{0, 4096, 300, 512, 256}, Case{3, 1000, 3000, 512, 2048}}) {
        // The pixels are left unset because only size and format are compared.
        SmartReference<Image> image(new Image(ImageDesc(c.width, c.height, ImageFormat::BGRA8)));
        const std::string path = folder / "big.png";
        ASSERT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        SmartReference<TextureResource> texture(new TextureResource());
        Resource::rename(texture.get(), path.c_str());
        GLTFExport::Options o = options();
        o.textureQuality = c.quality;
        GLTFScene document(o);
        SmartReference<Image> converted = document.convertTexture(texture);
        ASSERT_TRUE(converted) << c.width;
        EXPECT_EQ(converted->getDesc().width, c.wantWidth) << c.width << " at " << c.quality;
        EXPECT_EQ(converted->getDesc().height, c.wantHeight) << c.height << " at " << c.quality;
        EXPECT_EQ(converted->getDesc().format, ImageFormat::BGRA8);
        // Every round registers a new texture under the same path, so the old one is taken out of
        // the registry first.
        Resource::remove(texture.get());
    }
    GLTFScene document(options());
    // A null texture gives a null image, and a null image gives the index -1, so an unset map can
    // pass through both calls and end as "no texture".
    EXPECT_FALSE(document.convertTexture(nullptr));
    EXPECT_EQ(document.processImage(nullptr, true), -1);
}

}  // namespace
}  // namespace qorv
