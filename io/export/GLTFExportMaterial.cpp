// The material half of the GLB writer: a material's shading subroutines as one glTF
// metallic-roughness material, its textures read from their files, repacked and
// embedded as PNG or JPEG images.

#include "io/export/GLTFScene.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// What one texture quality setting means: the longest side a texture may keep, in pixels, and the
// quality handed to the JPEG encoder.
struct GltfQuality {
    uint32_t largest;
    float jpegQuality;
};
// Indexed directly by options.textureQuality, which the GLTFScene constructor clamps to 0 to 3.
// Adding a row means changing that clamp as well.
constexpr GltfQuality kGltfQualities[4] = {{512, 0.7f}, {1024, 0.85f}, {2048, 0.95f}, {16384, 1.0f}};

// Byte of each channel choice (0 red, 1 green, 2 blue, 3 alpha) in a BGRA8 pixel.
constexpr uint32_t kGltfChannelByte[4] = {2, 1, 0, 3};

// A choice outside the table takes its nearest end: negative values read red and those above 3
// read alpha.
uint32_t gltfChannelByte(int channel) { return kGltfChannelByte[std::clamp(channel, 0, 3)]; }

// The loops in this code step 4 bytes per pixel without a row stride, so they need a BGRA8 image.
// convertTexture and gltfBlank both deliver that format.
uint8_t* gltfPixels(Image* image) { return image->getLevel(0).data; }
// Widened before multiplying, since 65536 by 65536 would wrap to 0 in 32 bits.
uint64_t gltfPixelCount(const Image* image) { return (uint64_t)image->getDesc().width * image->getDesc().height; }

// Sets all four bytes of each pixel to fill, alpha included, so 255 is opaque white and 0 is
// transparent black. The result is null if the image cannot be created.
SmartReference<Image> gltfBlank(uint32_t width, uint32_t height, uint8_t fill)
{
    SmartReference<Image> image(Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "GLTFScene"));
    if (image)
        std::fill_n(gltfPixels(image.get()), 4ull * width * height, fill);
    return image;
}

SmartReference<Image> gltfResized(Image* image, uint32_t width, uint32_t height)
{
    // At a matching size the caller gets the same image and not a copy, so writing to the result
    // would change the source too.
    if (image->getDesc().width == width && image->getDesc().height == height)
        return SmartReference<Image>(image);
    return ImageEditor::resize(image, width, height, false);
}

// The one of the two with fewer pixels takes the other's size (equal counts: none).
void gltfMatchSizes(SmartReference<Image>& a, SmartReference<Image>& b)
{
    // Both references must be set on entry. With 512x512 and 1024x1024 the first is enlarged, so
    // no detail is lost. A failed resize leaves that reference null, which is why the callers test
    // again afterwards.
    if (gltfPixelCount(a.get()) < gltfPixelCount(b.get()))
        a = gltfResized(a.get(), b->getDesc().width, b->getDesc().height);
    else if (gltfPixelCount(b.get()) < gltfPixelCount(a.get()))
        b = gltfResized(b.get(), a->getDesc().width, a->getDesc().height);
}

// The fallback stands when there is no subroutine, and also when the getter leaves v alone. The
// getter's result is ignored, so a caller that must tell a missing parameter from a present one
// uses gltfHasFloat.
float gltfFloat(const MaterialSubroutine* s, const char* name, float fallback)
{
    float v = fallback;
    if (s)
        s->getValueFloat(name, v, 0);
    return v;
}
bool gltfBool(const MaterialSubroutine* s, const char* name, bool fallback)
{
    bool v = fallback;
    if (s)
        s->getValueBool(name, v, 0);
    return v;
}
int gltfEnum(const MaterialSubroutine* s, const char* name, int fallback)
{
    int v = fallback;
    if (s)
        s->getValueEnum(name, v, 0);
    return v;
}
// Tells which variant of a subroutine is present by whether it has the parameter; the value itself
// is discarded. convertMaterial uses it to tell gloss from roughness, for example.
bool gltfHasFloat(const MaterialSubroutine* s, const char* name)
{
    float v = 0.0f;
    return s && s->getValueFloat(name, v, 0);
}
// The reference stays empty when nothing is found. convertTexture accepts that and returns null,
// so the two calls can be nested without a test between them.
SmartReference<TextureResource> gltfTexture(const MaterialSubroutine* s, const char* name)
{
    SmartReference<TextureResource> texture;
    if (s)
        s->getValueTexture(name, texture, 0);
    return texture;
}

}  // namespace

// Reads the texture's file again and returns it as BGRA8 with power-of-two sides within the
// quality limit. A missing texture, an empty name and a failed read or conversion all give null,
// which the callers treat as having no map.
SmartReference<Image> GLTFScene::convertTexture(const SmartReference<TextureResource>& texture) const
{
    if (!texture || !*texture->getName())
        return nullptr;
    const std::string path = FileSystem::makeAbsolutePath(texture->getName());
    SmartReference<Image> image = ImageLoader::readFile(path.c_str());
    if (!image)
        return nullptr;
    if (image->getDesc().format != ImageFormat::BGRA8) {
        image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
        if (!image)
            return nullptr;
    }
    const uint32_t largest = kGltfQualities[options.textureQuality].largest;
    // Caps the side, then clears the lowest set bit until one is left: 1500 under a limit of 2048
    // becomes 1024, and 3000 becomes 2048. A side of 0 becomes 1. Width and height are handled
    // separately, so 1920x1080 turns into 1024x1024; UVs are relative to the image and still fit.
    auto target = [largest](uint32_t size) {
        uint32_t d = std::min(size, largest);
        if (d == 0)
            return 1u;
        while (d & (d - 1))
            d &= d - 1;  // the largest power of two below
        return d;
    };
    const uint32_t width = target(image->getDesc().width), height = target(image->getDesc().height);
    if (width != image->getDesc().width || height != image->getDesc().height)
        image = ImageEditor::resize(image.get(), width, height, false);
    return image;
}

// Encodes the image and returns the index of a glTF texture for it, reusing one with identical
// bytes. A null image gives -1, which printJSON takes as "no texture", so callers can pass a
// failed conversion straight in.
int32_t GLTFScene::processImage(Image* image, bool png)
{
    if (!image)
        return -1;
    MemoryWriteStream encoded(int64_t(1) << 20, int64_t(1) << 23);
    if (png)
        ImageLoader::writeStreamPNG(image, encoded, false);
    else
        ImageLoader::writeStreamJPG(image, encoded, kGltfQualities[options.textureQuality].jpegQuality);
    const char* mimeType = png ? "image/png" : "image/jpeg";
    const uint32_t n = (uint32_t)encoded.length();
    // Materials that share a texture file repack it alike: the file then needs one image,
    // which every such material references, not one copy per material.
    for (size_t t = 0; t < textures.size(); ++t) {
        // Follows the chain from texture to image to buffer view. Views hold offsets and not
        // pointers, so they stay valid when bin grows.
        const GLTFImage& known = images[textures[t].source];
        const GLTFBufferView& view = bufferViews[known.bufferView];
        // The cheap tests of length and type come first, so the bytes are compared just for likely
        // matches. The n == 0 test keeps memcmp from being handed the data pointer of an empty
        // stream.
        if (view.byteLength == n && known.mimeType == mimeType &&
            (n == 0 || std::memcmp(bin.data + view.byteOffset, encoded.data, n) == 0))
            return (int32_t)t;
    }
    const uint32_t view = appendView(encoded.data, n);
    images.push_back(GLTFImage{mimeType, view});
    // Images and textures are added in pairs, each texture naming the image just pushed. The
    // search above relies on those indices being valid.
    textures.push_back(GLTFTexture{(uint32_t)images.size() - 1});
    return (int32_t)textures.size() - 1;
}

// Fills out from the material's slots; a field whose slot is absent keeps its default. The order
// matters. Albedo is encoded last, because transparency writes its alpha and a specular map may
// replace its colour. Roughness and metalness come from separate slots but share one glTF texture,
// so they are packed after both have been read.
void GLTFScene::convertMaterial(const Material& source, GLTFMaterial& out)
{
    out.name = source.name;

    if (const MaterialSubroutine* texture = source.getSubroutine(SlotTexture)) {
        // The common tiling multiplies both axes: a tiling of 2 with Tile U 3 repeats the texture
        // 6 times along U.
        const float tiling = gltfFloat(texture, "Texture Tiling", 1.0f);
        out.transformScale[0] = gltfFloat(texture, "Tile U", 1.0f) * tiling;
        out.transformScale[1] = gltfFloat(texture, "Tile V", 1.0f) * tiling;
        out.transformOffset[0] = gltfFloat(texture, "Offset U", 0.0f);
        out.transformOffset[1] = gltfFloat(texture, "Offset V", 0.0f);
        out.transformRotation = gltfFloat(texture, "Rotation", 0.0f) * 0.017453292f;
    }

    SmartReference<Image> albedo;
    if (const MaterialSubroutine* s = source.getSubroutine(SlotAlbedo)) {
        SmartReference<TextureResource> map;
        // The map can go by either of two names. The second is asked for when the first is not
        // found.
        if (!s->getValueTexture("Albedo Map", map, 0))
            s->getValueTexture("Color Map", map, 0);
        albedo = convertTexture(map);
        // White is the neutral colour: glTF multiplies the texture by this factor, so a missing
        // "Color" leaves the map unchanged.
        float color[3] = {1, 1, 1};
        s->getValueColor("Color", color, 0);
        std::copy_n(color, 3, out.baseColorFactor);
    }

    if (const MaterialSubroutine* s = source.getSubroutine(SlotTransparency)) {
        // A threshold parameter means a hard cutout, alpha mode 1. Otherwise the dithering class
        // is written as blended, mode 2. The mode also decides at the end whether albedo is stored
        // as PNG.
        if (gltfHasFloat(s, "Threshold")) {
            out.alphaMode = 1;
            out.alphaCutoff = gltfFloat(s, "Threshold", 0.5f);
        } else if (s->getClassName() == "SRTransparencyDither") {
            out.alphaMode = 2;
        }
        const uint32_t channel = gltfChannelByte(gltfEnum(s, "Channel", 0));
        const bool useAlbedoAlpha = gltfBool(s, "Use Albedo Alpha", true);
        const float alphaValue = gltfFloat(s, "Alpha", 1.0f) * 255.0f;
        // Converting a non-finite or huge float to an integer is undefined, so those values become
        // 255 first. After the next test a lies between 0 and 255; an alpha of 0.5 gives 127.
        int64_t a = std::isfinite(alphaValue) && std::fabs(alphaValue) < 1e9f ? (int64_t)alphaValue : 255;
        if (a >= 255 || a < 0)
            a = 255;
        SmartReference<Image> alpha = convertTexture(gltfTexture(s, "Alpha Map"));
        if (alpha) {
            // Without an albedo map, a white opaque image is made to carry the alpha. White leaves
            // the base colour factor in charge of the colour.
            if (albedo)
                gltfMatchSizes(albedo, alpha);
            else
                albedo = gltfBlank(alpha->getDesc().width, alpha->getDesc().height, 255);
            // Tested again because a failed resize or allocation leaves a null reference, and the
            // loop indexes both images with one counter.
            if (albedo && alpha && gltfPixelCount(albedo.get()) == gltfPixelCount(alpha.get())) {
                uint8_t* dst = gltfPixels(albedo.get());
                const uint8_t* src = gltfPixels(alpha.get());
                for (uint64_t p = 0, n = gltfPixelCount(albedo.get()); p < n; ++p) {
                    // A map value of 200 over an albedo alpha of 255 stays 200; with a = 127 the
                    // stored alpha is 200 * 127 / 255 = 99. When albedo alpha is not used, the map
                    // replaces it instead of being multiplied by it.
                    uint32_t value = src[4 * p + channel];
                    if (useAlbedoAlpha)
                        value = dst[4 * p + 3] * value / 255;
                    dst[4 * p + 3] = (uint8_t)(value * (uint32_t)a / 255);
                }
            }
        }
    }

    SmartReference<Image> roughness, metal;
    if (const MaterialSubroutine* s = source.getSubroutine(SlotMicrosurface)) {
        bool invert = gltfBool(s, "Invert", false);
        // The more specific name wins if it is present; otherwise the plain "Invert" value is kept
        // as the fallback.
        invert = gltfBool(s, "Invert;roughness", invert);
        float value = 1.0f;
        const char* mapName = nullptr;
        if (gltfHasFloat(s, "Gloss")) {
            value = gltfFloat(s, "Gloss", 1.0f);
            // Gloss is the opposite of roughness, so the flag is flipped and the code below can
            // produce roughness in both cases. A gloss map already marked as inverted ends up not
            // being inverted.
            invert = !invert;
            mapName = "Gloss Map";
        } else if (gltfHasFloat(s, "Roughness")) {
            value = gltfFloat(s, "Roughness", 1.0f);
            mapName = "Roughness Map";
        }
        // The range 0 to 1 keeps the multiplier below at 256 or less, so a scaled byte still fits
        // in a byte.
        value = std::clamp(std::isfinite(value) ? value : 1.0f, 0.0f, 1.0f);
        if (mapName)
            roughness = convertTexture(gltfTexture(s, mapName));
        if (roughness) {
            const uint32_t channel = gltfChannelByte(gltfEnum(s, "Channel", 0));
            // Fixed point with 256 as 1.0. At 0.5, k is 128 and a texel of 200 becomes 100, or 155
            // when inverted. A scale of 255 would turn full white into 254.
            const uint32_t k = (uint32_t)(value * 256.0f);
            uint8_t* px = gltfPixels(roughness.get());
            for (uint64_t p = 0, n = gltfPixelCount(roughness.get()); p < n; ++p) {
                uint32_t r = (px[4 * p + channel] * k) >> 8;
                if (invert)
                    r = 255 - std::min(r, 255u);
                // The result is copied to all four bytes, so the packing step can read byte 0
                // whichever channel it came from.
                std::fill_n(px + 4 * p, 4, (uint8_t)r);
            }
        } else {
            // With no usable map the value goes out as the factor. With a map it has already been
            // multiplied into the pixels and must not be applied twice.
            out.roughnessFactor = invert ? 1.0f - value : value;
        }
    }

    if (const MaterialSubroutine* s = source.getSubroutine(SlotReflectivity)) {
        SmartReference<TextureResource> metalMap = gltfTexture(s, "Metalness Map");
        SmartReference<TextureResource> specularMap = gltfTexture(s, "Specular Map");
        // One source is chosen in order: metalness map, specular map, plain value. The choice
        // depends on the map being assigned, so a map that fails to load does not fall through to
        // the next source.
        if (metalMap) {
            metal = convertTexture(metalMap);
            if (metal) {
                const uint32_t channel = gltfChannelByte(gltfEnum(s, "Channel", 0));
                const float scaled = gltfFloat(s, "Metalness", 1.0f) * 256.0f;
                const int64_t k = std::isfinite(scaled) && std::fabs(scaled) < 1e9f ? (int64_t)scaled : 256;
                const bool invert = gltfBool(s, "Invert", false);
                uint8_t* px = gltfPixels(metal.get());
                for (uint64_t p = 0, n = gltfPixelCount(metal.get()); p < n; ++p) {
                    int64_t v = (px[4 * p + channel] * k) >> 8;
                    if (invert)
                        v = 255 - v;
                    std::fill_n(px + 4 * p, 4, (uint8_t)(v & 0xFF));
                }
                // The metalness value is already in the pixels, so the factor is neutral.
                out.metallicFactor = 1.0f;
            }
        } else if (specularMap) {
            SmartReference<Image> specular = convertTexture(specularMap);
            // The specular colour of metal texels moves into the base colour, so this conversion
            // needs an albedo image to write to.
            if (specular && albedo) {
                const int choice = gltfEnum(s, "Channel;specular", 0);
                // Choices above 3 mean the full colour and not a single channel. Metal is then
                // judged by the strongest of the three.
                const bool rgb = choice > 3;
                const uint32_t channel = gltfChannelByte(choice);
                // The default threshold of 0.8 gives 204: a texel whose strongest channel is 210
                // counts as metal, one at 203 does not.
                const float threshold = options.metalnessThreshold * 255.0f;
                const int64_t t = std::isfinite(threshold) ? (int64_t)threshold : 255;
                const uint32_t width = specular->getDesc().width, height = specular->getDesc().height;
                // The colour copy needs the specular map at albedo's size, while the metal mask
                // below is built from the map at its own size. If the resize fails, the colours
                // stay as they are and the mask is still made.
                SmartReference<Image> sized = gltfResized(specular.get(), albedo->getDesc().width,
                                                          albedo->getDesc().height);
                auto strongest = [&](const uint8_t* px) -> int64_t {
                    return rgb ? std::max({px[0], px[1], px[2]}) : px[channel];
                };
                if (sized) {
                    uint8_t* dst = gltfPixels(albedo.get());
                    const uint8_t* src = gltfPixels(sized.get());
                    // In the metallic model a metal's reflection colour is its base colour, so it
                    // replaces the albedo there. Three bytes are written, which keeps the alpha
                    // set by the transparency slot.
                    for (uint64_t p = 0, n = gltfPixelCount(albedo.get()); p < n; ++p)
                        if (strongest(src + 4 * p) >= t)
                            for (int c = 0; c < 3; ++c)
                                dst[4 * p + c] = rgb ? src[4 * p + c] : src[4 * p + channel];
                }
                // Starts out as non-metal everywhere; texels that reach the threshold are set to
                // 255.
                metal = gltfBlank(width, height, 0);
                if (metal) {
                    const uint8_t* src = gltfPixels(specular.get());
                    uint8_t* dst = gltfPixels(metal.get());
                    for (uint64_t p = 0, n = gltfPixelCount(metal.get()); p < n; ++p)
                        if (strongest(src + 4 * p) >= t)
                            std::fill_n(dst + 4 * p, 4, (uint8_t)255);
                    out.metallicFactor = 1.0f;
                }
            }
        } else if (gltfHasFloat(s, "Metalness")) {
            const float value = gltfFloat(s, "Metalness", 0.0f);
            out.metallicFactor = gltfBool(s, "Invert", false) ? 1.0f - value : value;
        }
    }

    if (roughness || metal) {
        if (roughness && metal)
            gltfMatchSizes(roughness, metal);
        // Read after the sizes are matched, since a failed resize can leave one of the two null.
        // The remaining map then sets the size alone.
        const Image* size = roughness ? roughness.get() : metal.get();
        SmartReference<Image> packed = gltfBlank(size->getDesc().width, size->getDesc().height, 0);
        if (packed && (!roughness || gltfPixelCount(roughness.get()) == gltfPixelCount(packed.get())) &&
            (!metal || gltfPixelCount(metal.get()) == gltfPixelCount(packed.get()))) {
            uint8_t* px = gltfPixels(packed.get());
            for (uint64_t p = 0, n = gltfPixelCount(packed.get()); p < n; ++p) {
                // glTF reads roughness from green and metalness from blue, and multiplies each by
                // its factor. A missing map is filled with 255, so the factor alone decides.
                px[4 * p + 1] = roughness ? gltfPixels(roughness.get())[4 * p] : 255;  // green
                px[4 * p + 0] = metal ? gltfPixels(metal.get())[4 * p] : 255;          // blue
            }
            out.metallicRoughnessTexture = processImage(packed.get(), false);
        }
    }

    if (const MaterialSubroutine* s = source.getSubroutine(SlotSurface)) {
        SmartReference<Image> normal = convertTexture(gltfTexture(s, "Normal Map"));
        if (normal) {
            const bool flipX = gltfBool(s, "Flip X", false), flipY = gltfBool(s, "Flip Y", false),
                       flipZ = gltfBool(s, "Flip Z", false);
            uint8_t* px = gltfPixels(normal.get());
            for (uint64_t p = 0, n = gltfPixelCount(normal.get()); p < n; ++p) {
                // X, Y and Z are stored in red, green and blue, bytes 2, 1 and 0. Flipping mirrors
                // a value around the middle: 200 becomes 55. The green test is the reverse of the
                // others, so green is inverted unless "Flip Y" is set.
                if (flipX)
                    px[4 * p + 2] = 255 - px[4 * p + 2];
                if (!flipY)
                    px[4 * p + 1] = 255 - px[4 * p + 1];
                if (flipZ)
                    px[4 * p + 0] = 255 - px[4 * p + 0];
            }
            out.normalTexture = processImage(normal.get(), false);
        }
    }

    if (const MaterialSubroutine* s = source.getSubroutine(SlotOcclusion)) {
        SmartReference<Image> occlusion = convertTexture(gltfTexture(s, "Occlusion Map"));
        if (occlusion) {
            out.occlusionStrength = gltfFloat(s, "Occlusion", 1.0f);
            // The second UV set is used for the value 1; other values select the first.
            out.occlusionTexCoord = gltfEnum(s, "UV Set", 0) == 1 ? 1 : 0;
            const uint32_t channel = gltfChannelByte(gltfEnum(s, "Channel;occlusion", 0));
            uint8_t* px = gltfPixels(occlusion.get());
            // glTF reads occlusion from red. Writing the chosen channel to all three colour bytes
            // puts it there and makes the image grey.
            for (uint64_t p = 0, n = gltfPixelCount(occlusion.get()); p < n; ++p)
                std::fill_n(px + 4 * p, 3, px[4 * p + channel]);
            out.occlusionTexture = processImage(occlusion.get(), false);
        }
    }

    if (const MaterialSubroutine* s = source.getSubroutine(SlotEmission)) {
        SmartReference<TextureResource> map = gltfTexture(s, "Emissive Map");
        SmartReference<Image> emissive = convertTexture(map);
        out.emissiveTexture = processImage(emissive.get(), false);
        const float intensity = gltfFloat(s, "Intensity", 1.0f);
        float color[3] = {0, 0, 0};
        // The colour has a different name depending on whether a map is assigned. The test is on
        // the assignment, so a map that fails to load still selects "Color".
        s->getValueColor(map ? "Color" : "Glow", color, 0);
        // glTF limits the emissive factor to 0 to 1, so intensity 2 with a colour of 0.7 is
        // written as 1. A non-finite product becomes 0.
        for (int c = 0; c < 3; ++c)
            out.emissiveFactor[c] = std::clamp(std::isfinite(intensity * color[c]) ? intensity * color[c] : 0.0f,
                                               0.0f, 1.0f);
    }

    // Done last, when alpha and metal colours are in place. JPEG has no alpha channel, so a
    // material that is masked or blended needs PNG.
    out.baseColorTexture = processImage(albedo.get(), out.alphaMode != 0);
}

}  // namespace qorv
