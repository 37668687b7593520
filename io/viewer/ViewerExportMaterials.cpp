/*
 * Writes the "materials" array of the scene JSON and, beside it, the image entries those materials
 * name. For each material a renderer function fills a set of target images; these are split and
 * packed into seven texture slots, encoded to the output stream, and only then is the JSON object
 * written, because the slot step decides which files exist and may zero the fresnel colour. The
 * small helpers read subroutine fields with defaults, so an absent subroutine yields the default
 * value. One hash table lives across the whole loop, so equal images are stored once for all
 * materials. A failed render or write sets the state's failed flag and ends the loop before that
 * material's object is opened, which keeps the JSON nesting balanced.
 */
#include "io/viewer/ViewerExport.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/StringEncoding.h"
#include "core/Units.h"
#include "geometry/TangentGenerator.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "io/viewer/ImageTiler.h"
#include "io/viewer/ViewerMaterialMaps.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "render/SceneRenderTypes.h"
#include "scene/Scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace qorv {

namespace {

// Field values of the base layer, with the writer's default when the slot or field is
// missing.
float viewerMatFloat(const MaterialSubroutine* s, const char* name, float fallback)
{
    float v = fallback;
    // The default is put back after a failed read, so the result does not depend on what the
    // getter left in v.
    if (s && !s->getValueFloat(name, v, 0))
        v = fallback;
    return v;
}

bool viewerMatBool(const MaterialSubroutine* s, const char* name, bool fallback)
{
    bool v = fallback;
    if (s && !s->getValueBool(name, v, 0))
        v = fallback;
    return v;
}

int viewerMatEnum(const MaterialSubroutine* s, const char* name, int fallback)
{
    int v = fallback;
    // A field that cannot be read as an enum is tried as a float and truncated toward zero, so 2.0
    // gives 2. The default applies only when both reads fail.
    if (s && !s->getValueEnum(name, v, 0)) {
        float f = 0.0f;
        v = s->getValueFloat(name, f, 0) ? int(f) : fallback;
    }
    return v;
}

void viewerMatColor(const MaterialSubroutine* s, const char* name, float out[3], float r, float g, float b)
{
    // The defaults go straight into out, and a successful read overwrites them. The getter works
    // on a four-float buffer of its own, of which the fourth value is dropped.
    out[0] = r;
    out[1] = g;
    out[2] = b;
    float v[4] = {r, g, b, 1.0f};
    if (s && s->getValueColor(name, v, 0))
        std::memcpy(out, v, 3 * sizeof(float));
}

bool viewerMatHasTexture(const MaterialSubroutine* s, const char* name)
{
    SmartReference<TextureResource> texture;
    // True only when the field yields a texture that is really set; an empty texture field counts
    // as no texture. Compare viewerMatHasField, which asks only whether the field exists.
    return s && s->getValueTexture(name, texture, 0) && texture;
}

bool viewerMatHasField(const MaterialSubroutine* s, const char* name)
{
    return s && s->getField(name, 0) != nullptr;
}

bool viewerMatIsClass(const MaterialSubroutine* s, const char* className)
{
    // The whole name must match, so a class whose name merely starts with className is not
    // accepted.
    return s && s->getClassName() == className;
}

// A side limited to the largest one, then the nearest power of two (ties go up).
uint32_t viewerMapSide(uint32_t side, uint32_t largest)
{
    // Raising 0 to 1 keeps the loop below valid, as below starts at 1. With largest a power of two
    // the result cannot exceed it. For example, 90 lies 26 above 64 and 38 below 128 and gives 64,
    // while 96 is 32 from both and gives 128.
    side = std::min(std::max(side, 1u), largest);
    uint32_t below = 1;
    while (below * 2 <= side)
        below *= 2;
    return side - below < below * 2 - side ? below : below * 2;
}

// In every pixel, the source alpha in B, G and R, and 255 as alpha.
SmartReference<Image> viewerGreyFromAlpha(const Image& source)
{
    // The result is a new image, so the source alpha may be overwritten afterwards without
    // changing the grey copy.
    SmartReference<Image> grey = Image::create(ImageDesc(source.getWidth(), source.getHeight(), ImageFormat::BGRA8),
                                               "viewer grey map");
    if (!grey)
        return nullptr;
    const size_t pixels = size_t(source.getWidth()) * source.getHeight();
    const uint8_t* in = source.getData();
    uint8_t* out = grey->getData();
    for (size_t p = 0; p < pixels; ++p) {
        out[4 * p] = out[4 * p + 1] = out[4 * p + 2] = in[4 * p + 3];
        out[4 * p + 3] = 255;
    }
    return grey;
}

void viewerSetAlphaOpaque(Image& image)
{
    const size_t pixels = size_t(image.getWidth()) * image.getHeight();
    uint8_t* data = image.getData();
    for (size_t p = 0; p < pixels; ++p)
        data[4 * p + 3] = 255;
}

bool viewerAllAlphaOpaque(const Image& image)
{
    const size_t pixels = size_t(image.getWidth()) * image.getHeight();
    const uint8_t* data = image.getData();
    for (size_t p = 0; p < pixels; ++p)
        if (data[4 * p + 3] != 255)
            return false;
    return true;
}

// Alpha is ignored: an image that is black with any alpha counts as zero.
bool viewerColourAllZero(const Image& image)
{
    const size_t pixels = size_t(image.getWidth()) * image.getHeight();
    const uint8_t* data = image.getData();
    for (size_t p = 0; p < pixels; ++p)
        if (data[4 * p] || data[4 * p + 1] || data[4 * p + 2])
            return false;
    return true;
}

SmartReference<Image> viewerSinglePixel(const uint8_t bgra[4])
{
    SmartReference<Image> one = Image::create(ImageDesc(1, 1, ImageFormat::BGRA8), "viewer constant map");
    if (one)
        std::memcpy(one->getData(), bgra, 4);
    return one;
}

// The image itself, or one pixel of its value when all its pixels are equal.
SmartReference<Image> viewerShrinkConstant(const SmartReference<Image>& image)
{
    const size_t pixels = size_t(image->getWidth()) * image->getHeight();
    const uint8_t* data = image->getData();
    // Alpha takes part in the comparison, and one differing pixel is enough to keep the full
    // image. An image of one pixel or none is returned as it is.
    for (size_t p = 1; p < pixels; ++p)
        if (std::memcmp(data + 4 * p, data, 4) != 0)
            return image;
    return pixels > 1 ? viewerSinglePixel(data) : image;
}

// 64-bit FNV-1: multiply, then exclusive or with the byte.
uint64_t viewerTextureHash(const uint8_t* bytes, size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash *= 0x100000001b3ull;
        hash ^= bytes[i];
    }
    return hash;
}

// How one slot is named and encoded: the JSON key, the letter that ends the entry's base name, and
// the JPG quality for texture quality settings 0, 1 and 2.
struct ViewerTextureSlot {
    const char* key;
    char letter;
    float quality[3];
};

// The order is fixed by the slot numbers used elsewhere: writeMaterials fills images[0] to
// images[6] in this order, and writeViewerTextureSlots treats slots 1, 2 and 3 specially by
// number.
constexpr ViewerTextureSlot kViewerTextureSlots[7] = {
    {"albedoTex", 'c', {0.7f, 0.87f, 0.95f}},   {"reflectivityTex", 'r', {0.75f, 0.87f, 0.97f}},
    {"normalTex", 'n', {0.85f, 0.95f, 0.97f}},  {"alphaTex", 'a', {0.85f, 0.95f, 0.97f}},
    {"glossTex", 'g', {0.85f, 0.95f, 0.97f}},   {"extrasTex", 's', {0.7f, 0.9f, 0.95f}},
    {"extrasTexA", 't', {0.7f, 0.9f, 0.95f}},
};

// What one material's texture slots wrote, for its keys.
struct ViewerMaterialTextures {
    // Indexed by slot. An empty string means that the slot has no file, and writeMaterials then
    // leaves its key out.
    std::string files[7];
};

// The slots' images become entries (or name an earlier identical entry). False when an
// entry cannot be written.
bool writeViewerTextureSlots(ViewerExport::ExportState& state, uint32_t materialIndex, SmartReference<Image> images[7],
                             bool hasReflection, bool hasTransparency, float fresnel[3],
                             std::unordered_map<uint64_t, std::string>& written, ViewerMaterialTextures& out)
{
    // The setting indexes the three-value quality arrays, so anything outside 0 to 2 falls back to
    // 1, the middle value.
    const uint32_t quality = state.options.textureQuality >= 0 && state.options.textureQuality <= 2
                                 ? uint32_t(state.options.textureQuality)
                                 : 1u;
    for (uint32_t slot = 0; slot < 7; ++slot) {
        SmartReference<Image> image = images[slot];
        if (!image)
            continue;
        // Without a reflection subroutine the reflectivity map becomes one black pixel and the
        // caller's fresnel is zeroed in place. The caller must therefore write its "fresnel" key
        // after this call.
        if (slot == 1 && !hasReflection) {
            const uint8_t black[4] = {0, 0, 0, 0};
            image = viewerSinglePixel(black);
            fresnel[0] = fresnel[1] = fresnel[2] = 0.0f;
        } else {
            image = viewerShrinkConstant(image);
        }
        if (!image)
            continue;
        // The alpha map is dropped when nothing uses transparency or when it is opaque throughout.
        // The single-pixel test relies on the shrinking above: a 1024 by 1024 map filled with 255
        // has become one pixel of 255 by now.
        if (slot == 3 && (!hasTransparency || (image->getWidth() * image->getHeight() == 1 && image->getData()[0] == 255)))
            continue;
        const bool png = slot == 2 && state.options.losslessNormals;
        char base[32];
        std::snprintf(base, sizeof(base), "mat%u_%c", materialIndex, kViewerTextureSlots[slot].letter);
        // The hash covers the raw pixels after shrinking, before encoding, so a duplicate costs no
        // encoding work.
        const uint64_t hash = viewerTextureHash(image->getData(), size_t(image->getWidth()) * image->getHeight() * 4);
        // The entry found may come from an earlier material or from another slot of this one, so a
        // key can name a file with a different number or letter, such as "mat0_c.jpg" for a slot
        // of material 3.
        if (auto found = written.find(hash); found != written.end()) {
            Log::info("omitting texture '%s' (duplicate of '%s')", base, found->second.c_str());
            out.files[slot] = found->second;
            continue;
        }
        MemoryWriteStream encoded(int64_t(1) << 16, int64_t(1) << 16);
        const bool ok = png ? ImageLoader::writeStreamPNG(image.get(), encoded, true)
                            : ImageLoader::writeStreamJPG(image.get(), encoded, kViewerTextureSlots[slot].quality[quality]);
        if (!ok) {
            Log::error("ViewerExport - texture '%s' could not be encoded", base);
            return false;
        }
        const std::string file = std::string(base) + (png ? ".png" : ".jpg");
        ViewerExport::ExportFile entry{file, png ? "image/png" : "image/jpeg", 0};
        if (!entry.write(state.stream, encoded.data, uint64_t(encoded.length()), false, false))
            return false;
        // Recorded only after the write succeeded, so later slots cannot refer to an entry that
        // was never stored.
        written.emplace(hash, file);
        out.files[slot] = file;
    }
    return true;
}

// The refractive index of a refraction material.
float viewerRefractiveIndex(const MaterialSubroutine* transmission, const MaterialSubroutine* reflectivity)
{
    // With derivation on, which is the default, an index stored in the reflectivity subroutine
    // wins over one computed from its intensity; 1.5 is the last resort.
    if (!viewerMatBool(transmission, "Derive Refractive Index from Reflectivity", true))
        return viewerMatFloat(transmission, "Refractive Index", 1.5f);
    if (viewerMatHasField(reflectivity, "Refractive Index"))
        return viewerMatFloat(reflectivity, "Refractive Index", 1.5f);
    if (viewerMatHasField(reflectivity, "Intensity")) {
        const float f = viewerMatFloat(reflectivity, "Intensity", 0.0f);
        // The negated test also catches a value that is not a number. An intensity of 1 must be
        // kept out because it would make the divisor below zero.
        if (!(f >= 0.0f && f < 1.0f))
            return 1.0f;
        const float s = std::sqrt(f);
        // Inverts the reflectance at normal incidence, f = ((n - 1) / (n + 1))^2. With f = 0.04, s
        // is 0.2 and the index is 1.2 / 0.8 = 1.5.
        return (1.0f + s) / (1.0f - s);
    }
    return 1.5f;
}

void writeViewerFloat3(JSONWrite& json, const char* name, const float v[3]) { json.arrayWithValues(name, v, 3); }

}  // namespace

// The function writeMaterials calls to fill the target images. It can be pointed elsewhere;
// shaders are requested ahead only while it holds this default, and a null pointer makes the
// export fail at the first material present.
ViewerExport::MaterialMapRenderer ViewerExport::sMaterialMapRenderer = &ViewerMaterialMaps::render;

uint32_t ViewerExport::materialMapSide(uint32_t side, int32_t textureQuality)
{
    // Settings other than 0 and 2 use the middle limit, matching the fallback to quality 1 in
    // writeViewerTextureSlots. A side of 3000 becomes 2048 at setting 1; at setting 2 it is also
    // 2048, being nearer to that than to 4096.
    const uint32_t largest = textureQuality == 0 ? 1024u : textureQuality == 2 ? 4096u : 2048u;
    return viewerMapSide(side, largest);
}

void ViewerExport::writeMaterials(ExportState& state)
{
    JSONWrite& json = state.json;
    json.beginArray("materials", true);
    // Every material's shader is asked for before the first draw.
    if (sMaterialMapRenderer == &ViewerMaterialMaps::render)
        for (auto& [name, material] : state.materials)
            if (material)
                ViewerMaterialMaps::requestShader(*material);

    std::unordered_map<uint64_t, std::string> written;
    uint32_t index = 0;
    for (auto& [name, materialRef] : state.materials) {
        // Counted before the null check, so the number in a texture's name is the material's
        // position in state.materials, including empty entries.
        const uint32_t materialIndex = index++;
        if (!materialRef)
            continue;
        Material& material = *materialRef;
        const MaterialSubroutine* albedo = material.getSubroutine(SlotAlbedo);
        const MaterialSubroutine* diffusion = material.getSubroutine(SlotDiffusion);
        const MaterialSubroutine* transmission = material.getSubroutine(SlotTransmission);
        const MaterialSubroutine* reflection = material.getSubroutine(SlotReflection);
        const MaterialSubroutine* microsurface = material.getSubroutine(SlotMicrosurface);
        const MaterialSubroutine* reflectivity = material.getSubroutine(SlotReflectivity);
        const MaterialSubroutine* emission = material.getSubroutine(SlotEmission);
        const MaterialSubroutine* occlusion = material.getSubroutine(SlotOcclusion);
        const MaterialSubroutine* transparency = material.getSubroutine(SlotTransparency);
        const MaterialSubroutine* texture = material.getSubroutine(SlotTexture);
        const MaterialSubroutine* surface = material.getSubroutine(SlotSurface);

        // A prefix test, unlike the exact match of viewerMatIsClass: every class whose name begins
        // this way is exported as skin. Skin also rules out microfiber below.
        const bool skin = transmission && transmission->getClassName().rfind("SRTransmissionSubsurface", 0) == 0;
        const bool microfiber = !skin && viewerMatIsClass(diffusion, "SRDiffusionMicrofiber");
        const bool anisotropic = viewerMatIsClass(reflection, "SRReflectionAnisotropic");
        const bool hair = viewerMatIsClass(reflection, "SRReflectionHair");
        const bool refraction = viewerMatIsClass(transmission, "SRTransmissionRefraction");

        uint32_t width = 64, height = 64;
        // Width and height are rounded separately, so the maps need not be square. The else branch
        // assigns 64 again because the call may have changed both values before returning false.
        if (material.recommendExportResolution(width, height)) {
            width = materialMapSide(width, state.options.textureQuality);
            height = materialMapSide(height, state.options.textureQuality);
        } else {
            width = height = 64;
        }

        SmartReference<Image> targets[ViewerMaterialMaps::kTargetCount];
        if (!sMaterialMapRenderer || !sMaterialMapRenderer(material, width, height, targets)) {
            state.failed = true;
            break;
        }
        SmartReference<Image> images[7];
        images[0] = targets[0];
        images[1] = targets[1];
        images[2] = targets[2];
        // Colour and alpha of one target hold different maps, so both grey copies must be taken
        // before the alpha of images[0] and images[1] is set to 255 below. images[0] shares its
        // pixels with targets[0]; it is not a copy.
        images[3] = viewerGreyFromAlpha(*targets[0]);
        images[4] = viewerGreyFromAlpha(*targets[1]);
        if (hair) {
            uint8_t* g = images[4]->getData();
            // Hair gloss is divided by 1.5, so 255 becomes 170. The three channels are equal
            // beforehand, so reading the first is enough.
            for (size_t p = 0; p < size_t(width) * height; ++p)
                g[4 * p] = g[4 * p + 1] = g[4 * p + 2] = uint8_t(float(g[4 * p]) / 255.0f / 1.5f * 255.0f);
        }
        SmartReference<Image> ao;
        // Occlusion sits in the alpha of the normal target, and is lifted out before that alpha is
        // made opaque a few lines down.
        if (occlusion)
            ao = viewerGreyFromAlpha(*targets[2]);
        viewerSetAlphaOpaque(*images[0]);
        viewerSetAlphaOpaque(*images[1]);
        if (occlusion)
            viewerSetAlphaOpaque(*images[2]);
        // A map without any colour is treated as no emission: it takes no room in the atlas and
        // the emissive keys are left out later.
        SmartReference<Image> emissive = viewerColourAllZero(*targets[3]) ? nullptr : targets[3];

        SmartReference<Image> scatter, translucency, fuzz, refractionMask, anisoMap;
        if (skin && (viewerMatHasTexture(transmission, "Scatter Map") || viewerMatHasTexture(transmission, "Mask Map")))
            scatter = targets[4];
        if (skin && viewerMatHasTexture(transmission, "Mask Map"))
            translucency = targets[5];
        if (skin || microfiber) {
            // If the diffusion subroutine has a "Sheen Map" field, that field alone decides, even
            // when it is empty. The transmission's "Fuzz Map" is asked only when the field does
            // not exist.
            const bool fuzzMap = viewerMatHasField(diffusion, "Sheen Map") ? viewerMatHasTexture(diffusion, "Sheen Map")
                                                                            : viewerMatHasTexture(transmission, "Fuzz Map");
            if (fuzzMap) {
                // Copied rather than shared, because the alpha of targets[6] may still be needed:
                // a microfiber material can also be refractive, and the refraction mask below is
                // read from that alpha.
                fuzz = Image::create(ImageDesc(width, height, ImageFormat::BGRA8), "viewer fuzz map");
                if (fuzz) {
                    std::memcpy(fuzz->getData(), targets[6]->getData(), size_t(width) * height * 4);
                    viewerSetAlphaOpaque(*fuzz);
                }
            }
        }
        // A mask is exported only when something can make it differ from full: a mask texture, the
        // albedo alpha, or a constant below 1.
        if (refraction && (viewerMatHasTexture(transmission, "Mask Map") || viewerMatBool(transmission, "Use Albedo Alpha", false) ||
                           viewerMatFloat(transmission, "Mask", 1.0f) < 1.0f))
            refractionMask = viewerGreyFromAlpha(*targets[6]);
        if (anisotropic && viewerMatHasTexture(reflection, "Direction Map"))
            anisoMap = targets[7];

        // Optional maps share one atlas instead of taking a slot each. The unused ones are null
        // here.
        ImageTiler tiler;
        tiler.addImage(scatter, "subdermisTex");
        tiler.addImage(translucency, "translucencyTex");
        tiler.addImage(emissive, "emissiveTex");
        tiler.addImage(fuzz, "fuzzTex");
        tiler.addImage(anisoMap, "anisoTex");
        tiler.addImage(ao, "aoTex");
        tiler.addImage(refractionMask, "refractionMaskTex");
        SmartReference<Image> atlas = tiler.compute(width);
        if (atlas) {
            // The atlas alpha travels as a grey image in slot 6, since slot 5 is written as JPG,
            // which has no alpha. It must be extracted before the alpha is overwritten; a fully
            // opaque atlas needs no slot 6.
            if (!viewerAllAlphaOpaque(*atlas))
                images[6] = viewerGreyFromAlpha(*atlas);
            viewerSetAlphaOpaque(*atlas);
            images[5] = atlas;
        }

        float fresnel[3];
        viewerMatColor(reflectivity, "Fresnel Color", fresnel, 1.0f, 1.0f, 1.0f);
        const float fresnelStrength = viewerMatFloat(reflectivity, "Fresnel", 1.0f);
        for (float& f : fresnel)
            f *= fresnelStrength;

        ViewerMaterialTextures textures;
        // Runs before the material's JSON object is begun: its result decides the texture keys,
        // and it may set fresnel to zero.
        if (!writeViewerTextureSlots(state, materialIndex, images, reflection != nullptr, transparency != nullptr, fresnel,
                                     written, textures)) {
            state.failed = true;
            break;
        }

        std::string displayName = material.name;
        StringEncoding::sanitize(displayName);
        json.beginObject(nullptr, true);
        json.value("name", displayName);
        for (uint32_t slot = 0; slot < 7; ++slot)
            if (!textures.files[slot].empty())
                json.value(kViewerTextureSlots[slot].key, textures.files[slot]);
        json.value("ggxSpecular", true);
        const bool additive = viewerMatIsClass(transparency, "SRTransparencyAdd");
        if (additive) {
            float tint[3];
            viewerMatColor(transparency, "Tint", tint, 1.0f, 1.0f, 1.0f);
            writeViewerFloat3(json, "blendTint", tint);
        }
        // Alpha-test and refraction transparency classes are written as "none" here and take
        // effect through the alphaTest value that follows.
        json.value("blend", additive ? "add" : viewerMatIsClass(transparency, "SRTransparencyDither") ? "alpha" : "none");
        float alphaTest = 0.0f;
        if (viewerMatIsClass(transparency, "SRTransparencyAlphaTest"))
            alphaTest = viewerMatFloat(transparency, "Threshold", 0.0f);
        else if (viewerMatIsClass(transparency, "SRTransparencyRefraction"))
            alphaTest = 0.5f;
        json.value("alphaTest", alphaTest);
        writeViewerFloat3(json, "fresnel", fresnel);
        json.value("horizonOcclude", viewerMatFloat(reflection, "Horizon Occlusion", 0.0f));
        json.value("horizonSmoothing", viewerMatFloat(microsurface, "Horizon Smoothing", 0.0f));
        if (viewerMatBool(albedo, "Vertex Color", false)) {
            json.value("vertexColor", true);
            json.value("vertexColorsRGB", viewerMatBool(albedo, "sRGB Color", false));
            json.value("vertexColorAlpha", viewerMatBool(albedo, "Vertex Alpha", false));
        }
        if (occlusion)
            json.value("aoSecondaryUV", viewerMatEnum(occlusion, "UV Set", 0) == 1);
        if (viewerMatIsClass(diffusion, "SRDiffusionUnlit"))
            json.value("unlitDiffuse", 1);
        if (surface) {
            // The tangent frame the viewer rebuilds, as the first mesh drawn with this
            // material shades it.
            bool orthogonalize = false, normalizeFrame = false, generateBitangent = false;
            if (state.scene)
                for (const SubMeshRenderable* r : state.scene->meshRenderables)
                    if (r && r->meshRenderable && r->material.get() == &material) {
                        TangentGenerator::getShadingFlags(r->meshRenderable->tangentMode,
                                                          r->meshRenderable->tangentInterpolation, orthogonalize,
                                                          normalizeFrame, generateBitangent);
                        break;
                    }
            json.value("tangentOrthogonalize", orthogonalize);
            json.value("tangentNormalize", normalizeFrame);
            json.value("tangentGenerateBitangent", generateBitangent);
        }
        json.value("useSkin", skin);
        if (skin) {
            // Without a scene or document the unit setting defaults to 1. The resulting mm factor
            // scales each depth-based value below.
            const uint32_t units = state.scene && state.scene->document ? state.scene->document->sceneUnits : 1u;
            const float mm = state.sceneScale * Units::getConversionFactor(0, units);
            const float depth = viewerMatFloat(transmission, "Scatter Depth (mm)", 0.0f);
            float scatterColor[3], fuzzColor[3];
            viewerMatColor(transmission, "Scatter Color", scatterColor, 0.0f, 0.0f, 0.0f);
            viewerMatColor(transmission, "Fuzz Color", fuzzColor, 0.0f, 0.0f, 0.0f);
            const float fuzzAmount = viewerMatFloat(transmission, "Fuzz", 0.0f);
            const bool translucent = viewerMatBool(transmission, "Use Translucency", true);
            json.beginObject("skinParams", true);
            json.value("version", 2);
            json.value("millimeterScale", mm);
            writeViewerFloat3(json, "subdermisColor", scatterColor);
            // Translucency has no switch of its own in the output; turning it off writes four
            // zeros, while the other skin values stay.
            const float trans[4] = {translucent ? scatterColor[0] : 0.0f, translucent ? scatterColor[1] : 0.0f,
                                    translucent ? scatterColor[2] : 0.0f, translucent ? 1.0f : 0.0f};
            json.arrayWithValues("transColor", trans, 4);
            json.value("transScatter", 0.1f);
            json.value("transDepth", depth * 3.7f * mm);
            const float fuzzFresnel[4] = {fuzzAmount * 3.0f * fuzzColor[0], fuzzAmount * 3.0f * fuzzColor[1],
                                          fuzzAmount * 3.0f * fuzzColor[2], 0.25f};
            json.arrayWithValues("fresnelColor", fuzzFresnel, 4);
            // A negative depth would make the logarithm no number to the viewer.
            const float smooth = std::log2(depth * 20.0f * mm + 1.0f);
            if (!std::isfinite(smooth))
                Log::warning("ViewerExport - material \"%s\": scatter depth %g written as no smoothing",
                             material.name.c_str(), static_cast<double>(depth));
            // Only results that are not finite are replaced, which happens once the product
            // reaches -1 or less; a slightly negative depth still gives a finite negative value.
            json.value("normalSmooth", std::isfinite(smooth) ? smooth : 0.0f);
            json.value("fresnelOcc", 1);
            json.value("fresnelGlossMask", viewerMatBool(transmission, "Mask Fuzz with Gloss", false) ? 1.0 : 0.0);
            json.value("transSky", 0);
            json.value("shadowBlur", depth * 20.0f * mm);
            json.value("scaleAdjust", 0.15f);
            json.end();
        }
        // Tests the rendered map, not the subroutine, so an emission subroutine that renders black
        // writes neither key.
        if (emissive) {
            json.value("emissiveIntensity", viewerMatFloat(emission, "Intensity", 1.0f));
            json.value("emissiveSecondaryUV", viewerMatEnum(emission, "UV Set", 0) == 1);
        }
        json.value("aniso", anisotropic || hair);
        if (anisotropic) {
            // Converts degrees to radians. An angle of 0 gives the tangent (0, 1, 0), and with the
            // swap (1, 0, 0).
            const float a = viewerMatFloat(reflection, "Anisotropy Direction", 0.0f) * 0.0174533f;
            const float strength = viewerMatFloat(reflection, "Anisotropy", 1.0f);
            float tangent[3] = {-std::sin(a), std::cos(a), 0.0f};
            if (viewerMatBool(reflection, "Swap X/Y Direction", false)) {
                tangent[0] = std::cos(a);
                tangent[1] = -std::sin(a);
            }
            json.beginObject("anisoParams");
            writeViewerFloat3(json, "tangent", tangent);
            // The clamp keeps a negative strength from producing a square root that is not a
            // number. A strength of 0.25 gives 0.5 here and an integral of 0.875.
            json.value("strength", std::sqrt(std::max(strength, 0.0f)));
            json.value("integral", 1.0f - 0.5f * strength);
            json.end();
        } else if (hair) {
            // Hair uses fixed values equal to those of an anisotropic material with angle 0,
            // strength 1 and swapped directions.
            const float tangent[3] = {1.0f, -0.0f, 0.0f};
            json.beginObject("anisoParams");
            writeViewerFloat3(json, "tangent", tangent);
            json.value("strength", 1.0f);
            json.value("integral", 0.5f);
            json.end();
        }
        json.value("microfiber", microfiber);
        if (microfiber) {
            float sheen[3];
            viewerMatColor(diffusion, "Sheen Color", sheen, 1.0f, 1.0f, 1.0f);
            const float amount = viewerMatFloat(diffusion, "Sheen", 1.0f);
            const float params[4] = {sheen[0] * amount, sheen[1] * amount, sheen[2] * amount,
                                     viewerMatFloat(diffusion, "Sheen Tint", 0.5f)};
            json.beginObject("microfiberParams");
            json.arrayWithValues("fresnelColor", params, 4);
            json.value("fresnelOcc", 0.5f);
            json.value("fresnelGlossMask", 0);
            json.end();
        }
        json.value("refraction", refraction);
        if (refraction) {
            float tint[3];
            viewerMatColor(transmission, "Tint", tint, 1.0f, 1.0f, 1.0f);
            for (float& t : tint)
                t = std::sqrt(std::max(t, 0.0f));
            const float n = viewerRefractiveIndex(transmission, reflectivity);
            const float d = viewerMatFloat(transmission, "Distortion Limit", 1.0f);
            // Blends 1 and 1 / n by the distortion limit d, and its inverse is written as IOR. At
            // d = 1 that is n itself and at d = 0 it is 1; with d = 0.5 and n = 1.5 the
            // denominator is about 0.833 and IOR about 1.2.
            const float denominator = d / n + 1.0f - d;
            json.beginObject("refractionParams");
            json.value("distantBackground", false);
            json.value("useAlbedoTint", viewerMatBool(transmission, "Use Albedo", false));
            writeViewerFloat3(json, "tint", tint);
            json.value("IORActual", n);
            // A zero denominator would be no number to the viewer.
            json.value("IOR", std::isfinite(1.0f / denominator) ? 1.0f / denominator : n);
            json.value("newRefraction", true);
            json.end();
        }
        // Without these ranges a packed map could not be found in the atlas: each entry gives,
        // under the tile's name, the scale and bias of its area.
        if (atlas && !tiler.tiles.empty()) {
            json.beginObject("extrasTexCoordRanges");
            for (const ImageTiler::ImageTile& tile : tiler.tiles) {
                json.beginObject(tile.name.c_str());
                json.arrayWithValues("scaleBias", tile.scaleBias, 4);
                json.end();
            }
            json.end();
        }
        if (!viewerMatBool(texture, "Filter", true))
            json.value("textureFilterNearest", true);
        // Only 0 and 2 write a key. The default of 1, like any other value, leaves both wrap keys
        // out.
        const int wrap = viewerMatEnum(texture, "Wrap", 1);
        if (wrap == 0)
            json.value("textureWrapClamp", true);
        else if (wrap == 2)
            json.value("textureWrapMirror", true);
        json.end();
    }
    // Reached after a failure as well, so the array is closed on every path.
    json.end();
}

}  // namespace qorv
