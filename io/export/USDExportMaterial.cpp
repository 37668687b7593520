/*
 * Writes a material into a USD layer as a UsdPreviewSurface shader network and stores the
 * material's own text form on the same prim. The entry point skips a path that already has a prim,
 * builds the network, then makes the text. That order matters: building resolves the textures and
 * records renamed copies, which the text form looks up. Each slot handled here is reduced to a
 * texture, a channel, a scale and a bias, which become a texture node or a constant on the
 * surface. Library assets exported with copied files also get a refs.txt naming the library files
 * used.
 */
#include "io/export/USDExportScene.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/PixelFormat.h"
#include "io/usd/UsdAuthoring.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"

#include <algorithm>
#include <map>

namespace qorv {

namespace {

// Searched for anywhere in a texture name; a hit marks the texture as a library file.
constexpr const char* kUsdMaterialLibraryToken = "%ZARUDIDEDIZ%";

// One preview-surface input: the texture that drives it (none for a constant), the
// texture node's output that feeds it, and the node's scale and bias. Its constant is
// scale + bias, what the node gives for a white texel.
struct UsdMaterialSettings {
    SmartReference<TextureResource> texture;
    // Also selects the type: "rgb" makes the node's output a color3f, any other value a float.
    std::string channels = "rgb";
    // Code that sets only the first three components leaves the fourth at scale 1 and bias 0.
    float scale[4] = {1, 1, 1, 1};
    float bias[4] = {0, 0, 0, 0};

    void setScale(float s) { std::fill(scale, scale + 4, s); }
    void setBias(float b) { std::fill(bias, bias + 4, b); }
    // For example, scale -0.8 and bias 1 give 0.2.
    float constant(int c) const { return scale[c] + bias[c]; }
};

// Tests presence only, not type or value. A null subroutine counts as lacking the field, so
// callers can pass optional ones unchecked.
bool usdMaterialHas(const MaterialSubroutine* s, const char* field)
{
    return s && s->getField(field, 0) != nullptr;
}

// Gives the fallback when the subroutine is null or the read fails. The reset after a failed read
// is there because v is passed by reference and may have been written to.
float usdMaterialFloat(const MaterialSubroutine* s, const char* field, float fallback)
{
    float v = fallback;
    if (s && !s->getValueFloat(field, v, 0))
        v = fallback;
    return v;
}

bool usdMaterialBool(const MaterialSubroutine* s, const char* field, bool fallback)
{
    bool v = fallback;
    if (s && !s->getValueBool(field, v, 0))
        v = fallback;
    return v;
}

// The number is not range-checked, so callers must handle values outside the choices they know.
int usdMaterialEnum(const MaterialSubroutine* s, const char* field, int fallback)
{
    int v = fallback;
    if (s && !s->getValueEnum(field, v, 0))
        v = fallback;
    return v;
}

// Null stands for both a missing subroutine and a failed read; callers treat it as having no map.
SmartReference<TextureResource> usdMaterialTexture(const MaterialSubroutine* s, const char* field)
{
    SmartReference<TextureResource> t;
    if (s && !s->getValueTexture(field, t, 0))
        t = nullptr;
    return t;
}

// A caller that ignores the result must fill out beforehand, since a null subroutine leaves it
// untouched.
bool usdMaterialColor(const MaterialSubroutine* s, const char* field, float out[3])
{
    return s && s->getValueColor(field, out, 0);
}

// Splits at '/' only: "a/b/wood.png" gives "wood.png", and a path without a slash comes back
// whole.
std::string usdMaterialFileName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The enumeration "Channel" as the texture node output that feeds an input.
std::string getSubroutineChannels(const MaterialSubroutine* subroutine)
{
    if (!usdMaterialHas(subroutine, "Channel"))
        return "rgb";
    // Value 0 and anything outside 1 to 4 select the red channel.
    switch (usdMaterialEnum(subroutine, "Channel", 0)) {
    case 1: return "g";
    case 2: return "b";
    case 3: return "a";
    case 4: return "rgb";
    default: return "r";
    }
}

namespace {

// Serves one material: build sets mSurface and mWrap, which the node helpers need, and fills
// mRenames, which textForm reads. The context and its options are held by reference, so they must
// outlive this object.
class UsdPreviewNetwork {
public:
    UsdPreviewNetwork(const SceneObject* object, const std::string& path, USDExportContext& context)
        : mObject(object), mPath(path), mContext(context), mOptions(context.options)
    {
    }

    void build(const Material& material);
    std::string textForm(const Material& material) const;
    const std::map<std::string, std::string>& renames() const { return mRenames; }

private:
    // Such textures are not resolved, so they get no file input and no rename entry. This applies
    // only to library assets.
    bool keptByReference(const SmartReference<TextureResource>& t) const
    {
        return mOptions.libraryAsset && t && std::string(t->getName()).find(kUsdMaterialLibraryToken) != std::string::npos;
    }
    // The path written for a texture: resolved through the resources folder, pointing
    // at the copy with "Include Copy".
    std::string resolve(const SmartReference<TextureResource>& texture, const SmartReference<Image>& image);
    void textureNode(const std::string& input, const UsdMaterialSettings& s, const SmartReference<Image>& image = nullptr);
    void copyOnly(const SmartReference<TextureResource>& texture);
    void constant(const std::string& input, const char* typeName, usd::Value value)
    {
        usd::setAttribute(*mSurface, "inputs:" + input, typeName, std::move(value));
    }

    const SceneObject* mObject;
    std::string mPath;
    USDExportContext& mContext;
    const USDExport::Options& mOptions;
    // Set at the start of build and used after many more prims are defined, so it relies on the
    // layer keeping prim addresses stable.
    usd::PrimSpec* mSurface = nullptr;
    // Read by each texture node, so build must set it before making the first one.
    std::string mWrap = "clamp";
    // Maps a texture's name to the path of its copy, only where the two file names differ.
    std::map<std::string, std::string> mRenames;
};

std::string UsdPreviewNetwork::resolve(const SmartReference<TextureResource>& texture, const SmartReference<Image>& image)
{
    std::string path = getTexturePath(texture, mContext.resourcesFolder, mObject, image, mOptions.existingTextures, "png");
    // Only the file name is kept and put below the resources folder: "maps/wood.png" with the
    // folder "out/Resources" gives "out/Resources/wood.png".
    if (mOptions.fileReferences == 1 && !path.empty()) {
        path = mContext.resourcesFolder + "/" + usdMaterialFileName(path);
        // Recorded only when the copy's file name differs, as with "wood.tga" copied as
        // "wood.png"; textForm works out the others from the name alone. emplace keeps the first
        // entry if the texture is resolved again.
        if (usdMaterialFileName(texture->getName()) != usdMaterialFileName(path))
            mRenames.emplace(texture->getName(), path);
    }
    return path;
}

void UsdPreviewNetwork::copyOnly(const SmartReference<TextureResource>& texture)
{
    // For maps that no surface input uses. The returned path is dropped; the call is made for what
    // resolving does on the way, including the rename that textForm needs.
    if (texture && !keptByReference(texture))
        resolve(texture, nullptr);
}

void UsdPreviewNetwork::textureNode(const std::string& input, const UsdMaterialSettings& s,
                                    const SmartReference<Image>& image)
{
    const bool rgb = s.channels == "rgb";
    const char* type = rgb ? "color3f" : "float";
    usd::declareAttribute(*mSurface, "inputs:" + input, type);
    // The node is named after its input, such as "roughnessTex", so two inputs that share a
    // texture still get separate nodes with their own scale and bias.
    const std::string nodePath = mPath + "/" + input + "Tex";
    usd::PrimSpec* node = usd::definePrim(mContext.layer, nodePath, "Shader");
    usd::setAttribute(*node, "info:id", "token", usd::tokenValue("UsdUVTexture"), false, true);
    if (s.texture && !keptByReference(s.texture)) {
        const std::string path = resolve(s.texture, image);
        if (!path.empty())
            usd::setAttribute(*node, "inputs:file", "asset", usd::assetValue(path));
    } else {
        // With no file to read, the white fallback makes the node give scale + bias: scale 0.5 and
        // bias 0 come out as 0.5.
        const float white[4] = {1, 1, 1, 1};
        usd::setAttribute(*node, "inputs:fallback", "float4", usd::floatsValue("float4", white, 4));
    }
    usd::declareAttribute(*node, "outputs:" + s.channels, type);
    if (rgb)
        usd::declareAttribute(*node, "outputs:a", "float");
    usd::connectAttribute(*node, "inputs:st", "float2", mPath + "/UsdTransform2d.outputs:result");
    usd::setAttribute(*node, "inputs:wrapS", "token", usd::tokenValue(mWrap));
    usd::setAttribute(*node, "inputs:wrapT", "token", usd::tokenValue(mWrap));
    // The colour space follows the texture's own flag, not the input it feeds.
    if (s.texture)
        usd::setAttribute(*node, "inputs:sourceColorSpace", "token", usd::tokenValue(s.texture->issRGB() ? "sRGB" : "raw"));
    else
        usd::declareAttribute(*node, "inputs:sourceColorSpace", "token");
    // The node outputs texel * scale + bias, so tinting, inversion and normal unpacking all travel
    // in these two values.
    usd::setAttribute(*node, "inputs:scale", "float4", usd::floatsValue("float4", s.scale, 4));
    usd::setAttribute(*node, "inputs:bias", "float4", usd::floatsValue("float4", s.bias, 4));
    usd::connectAttribute(*mSurface, "inputs:" + input, type, nodePath + ".outputs:" + s.channels);
}

// Normal maps that keep X and Y only.
bool usdMaterialTwoChannel(uint8_t format)
{
    // These formats have no blue channel, so build has Z reconstructed before the map is written.
    return format == rux::PIXEL_FORMAT_RG8 || format == rux::PIXEL_FORMAT_RG16 ||
           format == rux::PIXEL_FORMAT_RG_FLOAT16 || format == rux::PIXEL_FORMAT_RG_FLOAT32 ||
           format == rux::PIXEL_FORMAT_BC5;
}

// Gloss, roughness or the advanced kind: the settings and the constant.
float usdMaterialMicrosurface(const MaterialSubroutine* s, UsdMaterialSettings& out, float constant)
{
    out.channels = getSubroutineChannels(s);
    // The form is chosen by which field exists, tested in the order Gloss, Roughness, Maximum.
    if (usdMaterialHas(s, "Gloss")) {
        const float g = usdMaterialFloat(s, "Gloss", 1.0f);
        out.texture = usdMaterialTexture(s, "Gloss Map");
        if (usdMaterialBool(s, "Invert", false)) {
            out.setScale(g);
            out.setBias(0);
        } else {
            // Roughness is 1 - gloss: with gloss 0.8 a texel of 0.5 gives -0.8 * 0.5 + 1 = 0.6,
            // and a white one gives 0.2, the constant returned below.
            out.setScale(-g);
            out.setBias(1);
        }
        return 1.0f - g;
    }
    if (usdMaterialHas(s, "Roughness")) {
        const float r = usdMaterialFloat(s, "Roughness", 0.0f);
        out.texture = usdMaterialTexture(s, "Roughness Map");
        if (usdMaterialBool(s, "Invert;roughness", false)) {
            // With roughness 1, a texel of 0.25 gives -0.25 + 1 = 0.75.
            out.setScale(-r);
            out.setBias(1);
        } else {
            out.setScale(r);
            out.setBias(0);
        }
        return r;
    }
    if (usdMaterialHas(s, "Maximum")) {
        // Both modes carry smoothness: the roughness is its complement.
        const float x = usdMaterialFloat(s, "Maximum", 1.0f);
        out.texture = usdMaterialTexture(s, "Microsurface Map");
        if (usdMaterialEnum(s, "Mode", 0) > 0) {
            out.setScale(x);
            out.setBias(0);
        } else {
            out.setScale(-x);
            out.setBias(1);
        }
        return 1.0f - x;
    }
    // No known field was found: only the channels have been set, and the caller's constant comes
    // back.
    return constant;
}

// Metalness ("Metalness" with its map and "Invert") or specular ("Color" x
// "Intensity" with its map); true for the specular form.
bool usdMaterialReflectivity(const MaterialSubroutine* s, UsdMaterialSettings& out, bool& metalnessField)
{
    out.channels = getSubroutineChannels(s);
    metalnessField = usdMaterialHas(s, "Metalness");
    if (metalnessField) {
        const float m = usdMaterialFloat(s, "Metalness", 1.0f);
        out.texture = usdMaterialTexture(s, "Metalness Map");
        if (usdMaterialBool(s, "Invert", false)) {
            // The node does the inversion: metalness 0.3 gives 0.7 for a white texel and 1 for a
            // black one.
            out.setScale(-m);
            out.setBias(1);
        } else {
            out.setScale(m);
            out.setBias(0);
        }
        return false;
    }
    float c[3];
    if (usdMaterialColor(s, "Color", c)) {
        const float k = usdMaterialFloat(s, "Intensity", 1.0f);
        // Only the colour parts are scaled: colour 0.5 with intensity 2 gives 1. The bias stays 0,
        // so the scale alone is the constant.
        for (int i = 0; i < 3; ++i)
            out.scale[i] = c[i] * k;
        out.texture = usdMaterialTexture(s, "Specular Map");
        return true;
    }
    return false;
}

// A slot's block runs only if the material has that subroutine. The surface, wrap mode and
// transform come first because the texture nodes refer to them, and albedo must come before
// opacity, which may borrow its map.
void UsdPreviewNetwork::build(const Material& material)
{
    usd::PrimSpec* prim = usd::definePrim(mContext.layer, mPath, "Material");
    mSurface = usd::definePrim(mContext.layer, mPath + "/PreviewSurfaceTexture", "Shader");
    usd::setAttribute(*mSurface, "info:id", "token", usd::tokenValue("UsdPreviewSurface"), false, true);
    usd::declareAttribute(*mSurface, "outputs:surface", "token");
    usd::connectAttribute(*prim, "outputs:surface", "token", mPath + "/PreviewSurfaceTexture.outputs:surface");

    const MaterialSubroutine* texture = material.getSubroutine(SlotTexture);
    const float tiling = usdMaterialFloat(texture, "Texture Tiling", 1.0f);
    // The overall tiling multiplies both axes: tiling 2 with Tile U 3 and Tile V 1 gives 6 by 2.
    // Without a texture subroutine the defaults give 1 by 1.
    const float scale[2] = {tiling * usdMaterialFloat(texture, "Tile U", 1.0f),
                            tiling * usdMaterialFloat(texture, "Tile V", 1.0f)};
    const float offset[2] = {usdMaterialFloat(texture, "Offset U", 0.0f), usdMaterialFloat(texture, "Offset V", 0.0f)};
    const int wrap = usdMaterialEnum(texture, "Wrap", 0);
    // A missing subroutine, or any value other than 1 and 2, gives clamp.
    mWrap = wrap == 1 ? "repeat" : wrap == 2 ? "mirror" : "clamp";

    usd::setAttribute(*prim, "inputs:stPrimvarName", "token", usd::tokenValue("st"));
    // Texture coordinates flow from this reader through the transform into the st input of each
    // texture node. The reader takes its primvar name from the material's input; "st" is the name
    // the mesh export gives the first UV set.
    usd::PrimSpec* reader = usd::definePrim(mContext.layer, mPath + "/stReader", "Shader");
    usd::setAttribute(*reader, "info:id", "token", usd::tokenValue("UsdPrimvarReader_float2"), false, true);
    usd::connectAttribute(*reader, "inputs:varname", "token", mPath + ".inputs:stPrimvarName");
    usd::declareAttribute(*reader, "outputs:result", "float2");
    usd::PrimSpec* transform = usd::definePrim(mContext.layer, mPath + "/UsdTransform2d", "Shader");
    usd::setAttribute(*transform, "info:id", "token", usd::tokenValue("UsdTransform2d"), false, true);
    usd::setAttribute(*transform, "inputs:scale", "float2", usd::floatsValue("float2", scale, 2));
    usd::setAttribute(*transform, "inputs:translation", "float2", usd::floatsValue("float2", offset, 2));
    usd::setAttribute(*transform, "inputs:rotation", "float", usd::floatValue(usdMaterialFloat(texture, "Rotation", 0.0f)));
    usd::connectAttribute(*transform, "inputs:in", "float2", mPath + "/stReader.outputs:result");
    usd::declareAttribute(*transform, "outputs:result", "float2");

    // Albedo.
    SmartReference<TextureResource> albedoMap;
    if (const MaterialSubroutine* s = material.getSubroutine(SlotAlbedo)) {
        UsdMaterialSettings set;
        set.channels = getSubroutineChannels(s);
        float c[3] = {1, 1, 1};
        // The map is used only if the colour can be read; otherwise the input becomes constant
        // white. albedoMap keeps the map for the opacity block.
        if (usdMaterialColor(s, "Color", c)) {
            std::copy(c, c + 3, set.scale);
            set.texture = albedoMap = usdMaterialTexture(s, "Albedo Map");
        }
        if (set.texture)
            textureNode("diffuseColor", set);
        else
            constant("diffuseColor", "color3f", usd::floatsValue("float3", set.scale, 3));
    }
    // Displacement.
    if (const MaterialSubroutine* s = material.getSubroutine(SlotDisplacement)) {
        UsdMaterialSettings set;
        set.channels = getSubroutineChannels(s);
        if (usdMaterialHas(s, "Scale")) {
            set.texture = usdMaterialTexture(s, "Displacement Map");
            set.setScale(usdMaterialFloat(s, "Scale", 1.0f));
        }
        // The node is written with or without a map; without one, its white fallback carries the
        // scale.
        textureNode("displacement", set);
    }
    // Normals.
    if (const MaterialSubroutine* s = material.getSubroutine(SlotSurface)) {
        UsdMaterialSettings set;
        set.texture = usdMaterialTexture(s, "Normal Map");
        const bool scaleBias = usdMaterialBool(s, "Scale & Bias", true);
        const char* flips[3] = {"Flip X", "Flip Y", "Flip Z"};
        for (int i = 0; i < 3; ++i) {
            const bool flip = usdMaterialBool(s, flips[i], false);
            // Unpacks texels from 0..1 to -1..1: 0.75 gives 2 * 0.75 - 1 = 0.5, and flipped -2 *
            // 0.75 + 1 = -0.5. Without "Scale & Bias" only the sign can change.
            set.scale[i] = scaleBias ? (flip ? -2.0f : 2.0f) : (flip ? -1.0f : 1.0f);
            set.bias[i] = scaleBias ? (flip ? 1.0f : -1.0f) : 0.0f;
        }
        // Without a map the input is left out, so the surface uses the geometry's own normals.
        if (set.texture) {
            // USD readers take three-channel normals: a two-channel map is rebuilt.
            SmartReference<Image> rebuilt;
            if (usdMaterialTwoChannel(set.texture->getDesc().format))
                rebuilt = reconstructNormalZ(set.texture);
            textureNode("normal", set, rebuilt);
        }
        copyOnly(usdMaterialTexture(s, "Detail Normal Map"));
        copyOnly(usdMaterialTexture(s, "Height Map"));
    }
    // Reflectivity: metalness or specular workflow.
    const MaterialSubroutine* reflectivity = material.getSubroutine(SlotReflectivity);
    // The index of refraction can also sit in the reflectivity subroutine; the transmission block
    // below needs to know.
    const bool reflectivityIndex = usdMaterialHas(reflectivity, "Refractive Index");
    if (reflectivity) {
        UsdMaterialSettings set;
        bool metalness = false;
        const bool specular = usdMaterialReflectivity(reflectivity, set, metalness);
        constant("useSpecularWorkflow", "int", usd::intValue(specular ? 1 : 0));
        if (specular) {
            textureNode("specularColor", set);
        } else {
            // The constant is authored even when a map follows. The map's node is then connected
            // to the same input, and in USD a connection takes precedence over the value.
            constant("metallic", "float", usd::floatValue(set.constant(0)));
            if (set.texture)
                textureNode("metallic", set);
        }
    }
    // Transmission: subsurface colour and index of refraction.
    const MaterialSubroutine* transmission = material.getSubroutine(SlotTransmission);
    // Also runs without a transmission subroutine when reflectivity carries the index, so
    // transmission may be null in here; the field helpers accept that.
    if (transmission || reflectivityIndex) {
        UsdMaterialSettings set;
        set.channels = transmission ? getSubroutineChannels(transmission) : "rgb";
        // iorPending holds the index back until reflectivity has been looked at, so the ior node
        // is written once, with the final values.
        bool iorPending = false, derive = false;
        if (usdMaterialHas(transmission, "Refractive Index")) {
            set.texture = usdMaterialTexture(transmission, "Refractive Index Map");
            set.setScale(usdMaterialFloat(transmission, "Refractive Index", 1.0f));
            derive = usdMaterialBool(transmission, "Derive Refractive Index from Reflectivity", false);
            iorPending = true;
        } else if (usdMaterialHas(transmission, "Scatter Depth (mm)")) {
            const float d = usdMaterialFloat(transmission, "Scatter Depth (mm)", 1.0f);
            float c[3] = {1, 1, 1};
            usdMaterialColor(transmission, "Color", c);
            // The depth scales the tint: colour 0.5 with depth 3 gives 1.5.
            for (int i = 0; i < 3; ++i)
                set.scale[i] = c[i] * d;
            set.texture = usdMaterialTexture(transmission, "Scatter Map");
            textureNode("subsurface", set);
        }
        // Reflectivity's index and map replace those of transmission; with "Derive", a field that
        // reflectivity lacks keeps the transmission value already in set.
        if (reflectivityIndex || derive) {
            if (usdMaterialHas(reflectivity, "Refractive Index"))
                set.setScale(usdMaterialFloat(reflectivity, "Refractive Index", 1.0f));
            if (usdMaterialHas(reflectivity, "Refractive Index Map"))
                set.texture = usdMaterialTexture(reflectivity, "Refractive Index Map");
            textureNode("ior", set);
        } else if (iorPending) {
            textureNode("ior", set);
        }
        if (transmission)
            copyOnly(usdMaterialTexture(transmission, "Fuzz Map"));
    }
    // Roughness.
    if (const MaterialSubroutine* s = material.getSubroutine(SlotMicrosurface)) {
        UsdMaterialSettings set;
        const float c = usdMaterialMicrosurface(s, set, 0.0f);
        if (set.texture)
            textureNode("roughness", set);
        else
            constant("roughness", "float", usd::floatValue(c));
    }
    if (const MaterialSubroutine* s = material.getSubroutine(SlotClearcoatMicrosurface)) {
        UsdMaterialSettings set;
        usdMaterialMicrosurface(s, set, 0.0f);
        if (set.texture)
            textureNode("clearcoatRoughness", set);
        else
            constant("clearcoatRoughness", "float", usd::floatValue(set.constant(0)));
    }
    if (const MaterialSubroutine* s = material.getSubroutine(SlotClearcoatReflectivity)) {
        UsdMaterialSettings set;
        bool metalness = false;
        // The result is ignored because both forms end the same way here, as a texture or as scale
        // + bias.
        usdMaterialReflectivity(s, set, metalness);
        if (set.texture) {
            textureNode("clearcoat", set);
        } else {
            // The bias counts here: an inverted metalness of 0.3 has scale -0.3 and bias 1, which
            // gives 0.7.
            const float c[3] = {set.constant(0), set.constant(1), set.constant(2)};
            constant("clearcoat", "float3", usd::floatsValue("float3", c, 3));
        }
    }
    // Emission.
    if (const MaterialSubroutine* s = material.getSubroutine(SlotEmission)) {
        UsdMaterialSettings set;
        set.channels = getSubroutineChannels(s);
        float c[3];
        // Multiplies into the present scale, so the colour must be copied in first. Colour 0.5
        // with intensity 4 gives 2; nothing is clamped to 1. A missing field changes nothing.
        auto intensity = [&](const char* field) {
            if (usdMaterialHas(s, field))
                for (float& v : set.scale)
                    v *= usdMaterialFloat(s, field, 1.0f);
        };
        if (usdMaterialColor(s, "Color", c)) {
            std::copy(c, c + 3, set.scale);
            set.texture = usdMaterialTexture(s, "Emissive Map");
            intensity("Intensity");
        } else if (usdMaterialHas(s, "Heat Map")) {
            set.texture = usdMaterialTexture(s, "Heat Map");
            intensity("Intensity");
        } else if (usdMaterialHas(s, "Fluorescence Map")) {
            set.texture = usdMaterialTexture(s, "Fluorescence Map");
            if (usdMaterialColor(s, "Color", c))
                std::copy(c, c + 3, set.scale);
            intensity("Strength");
        }
        if (set.texture)
            textureNode("emissiveColor", set);
        else
            constant("emissiveColor", "color3f", usd::floatsValue("float3", set.scale, 3));
    }
    // Occlusion.
    if (const MaterialSubroutine* s = material.getSubroutine(SlotOcclusion)) {
        UsdMaterialSettings set;
        set.channels = getSubroutineChannels(s);
        if (usdMaterialHas(s, "Occlusion")) {
            set.texture = usdMaterialTexture(s, "Occlusion Map");
            // Without a map, the white fallback turns a strength of 0.8 into an occlusion of 0.8.
            for (float& v : set.scale)
                v *= usdMaterialFloat(s, "Occlusion", 1.0f);
        }
        textureNode("occlusion", set);
        copyOnly(usdMaterialTexture(s, "Cavity Map"));
    }
    // Opacity.
    if (const MaterialSubroutine* s = material.getSubroutine(SlotTransparency)) {
        UsdMaterialSettings set;
        set.channels = getSubroutineChannels(s);
        // Negative means no threshold; 0 is a real value and is written.
        float threshold = -1.0f;
        bool useAlbedoAlpha = false;
        if (usdMaterialHas(s, "Alpha")) {
            set.texture = usdMaterialTexture(s, "Alpha Map");
            set.setScale(usdMaterialFloat(s, "Alpha", 1.0f));
            threshold = usdMaterialFloat(s, "Threshold", threshold);
            useAlbedoAlpha = usdMaterialBool(s, "Use Albedo Alpha", false);
        }
        // The alpha map stays in use if the albedo block found no map.
        if (useAlbedoAlpha && albedoMap)
            set.texture = albedoMap;
        if (threshold >= 0.0f)
            constant("opacityThreshold", "float", usd::floatValue(threshold));
        textureNode("opacity", set);
        // The alpha map may have been replaced above and so not resolved by the node; the text
        // form can still name it.
        if (useAlbedoAlpha)
            copyOnly(usdMaterialTexture(s, "Alpha Map"));
    }
}

// The material's text form with its texture paths relative to the project folder
// "./"; with "Include Copy" every texture names its copy, "./Resources/<file>" when
// the resources folder is the one beside the file.
std::string UsdPreviewNetwork::textForm(const Material& material) const
{
    const std::string previous = FileSystem::getProjectDirectory();
    // This directory is state shared outside this class, so it is put back as soon as the text has
    // been made.
    FileSystem::setProjectDirectory("./");
    std::string text = material.toString();
    FileSystem::setProjectDirectory(previous.c_str());
    if (mOptions.fileReferences != 1)
        return text;
    // The key ends at the opening quote, so start is the first character of the path and end its
    // closing quote. An unclosed quote stops the loop.
    const std::string key = "@Tex file \"";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        const size_t start = at + key.size();
        const size_t end = text.find('"', start);
        if (end == std::string::npos)
            break;
        const std::string source = text.substr(start, end - start);
        std::string replacement = source;
        if (source.find(kUsdMaterialLibraryToken) == std::string::npos || !mOptions.libraryAsset) {
            std::string expanded = source;
            FileSystem::expandPathVariables(expanded);
            // Renames are keyed by texture name, while the text may spell the path with variables,
            // so both spellings are tried. With no entry, the copy is taken to have the source's
            // own file name.
            auto renamed = mRenames.find(source);
            if (renamed == mRenames.end())
                renamed = mRenames.find(expanded);
            const std::string copy = renamed != mRenames.end()
                                         ? renamed->second
                                         : mContext.resourcesFolder + "/" + usdMaterialFileName(expanded);
            // The path changes only if the copy is on disk, so the text does not point at a copy
            // that was never made.
            if (FileSystem::fileExists(copy.c_str())) {
                replacement = copy;
                // "out/Resources/wood.png" becomes "./Resources/wood.png"; a folder without that
                // part keeps its full path.
                const size_t resources = replacement.find("/Resources");
                if (resources != std::string::npos)
                    replacement = "." + replacement.substr(resources);
            }
        }
        text.replace(start, end - start, replacement);
        // Resuming after the inserted text allows for its new length and keeps it from being
        // scanned again.
        at = start + replacement.size();
    }
    return text;
}

// The library files a material names, for a content-library asset: each path up to
// its "contents" folder, once.
void usdMaterialCollectLibraryRefs(const Material& material)
{
    // This is a reference to a shared list, so entries added here are still there for the next
    // material.
    std::vector<std::string>& refs = USDExport::getLibraryRefs();
    for (uint32_t slot = SlotDisplacement; slot <= SlotMerge; ++slot) {
        const MaterialSubroutine* s = material.getSubroutine(slot);
        if (!s)
            continue;
        for (size_t f = 0; f < s->getFieldCount(0); ++f) {
            const MatField* field = s->getField(f, 0);
            if (!field || field->getType() != MatField::kTextures)
                continue;
            SmartReference<TextureResource> t;
            if (!s->getValueTexture(field->name.c_str(), t, 0) || !t)
                continue;
            const std::string name = t->getName();
            if (name.find(kUsdMaterialLibraryToken) == std::string::npos)
                continue;
            // "lib/wood/contents/a.png" gives "lib/wood/". A name without "contents" is kept
            // whole, since find then returns npos.
            const std::string ref = name.substr(0, name.find("contents"));
            if (std::find(refs.begin(), refs.end(), ref) == refs.end())
                refs.push_back(ref);
        }
    }
}

}  // namespace

void configureMaterialUSDPreviewSurface(const SceneObject* object, const SmartReference<Material>& material,
                                        const std::string& path, USDExportContext& context)
{
    // Leaving an existing prim alone means a material used by several meshes is written once.
    if (!material || context.primExists(path))
        return;
    UsdPreviewNetwork network(object, path, context);
    network.build(*material);
    const std::string text = network.textForm(*material);
    if (context.options.libraryAsset && context.options.fileReferences == 1) {
        usdMaterialCollectLibraryRefs(*material);
        const std::vector<std::string>& refs = USDExport::getLibraryRefs();
        if (!refs.empty()) {
            std::string folder = FileSystem::getDirectoryOf(context.options.exporter.outputPath.c_str());
            // refs.txt goes beside the "contents" folder: "lib/wood/contents/scene/" is cut to
            // "lib/wood/". Without such a folder it goes into the output's own directory.
            const size_t contents = folder.find("contents/");
            if (contents != std::string::npos)
                folder.resize(contents);
            std::string list;
            for (const std::string& ref : refs)
                list += ref + "\n";
            // The whole list is written each time, not just the new entries. A failed open, short
            // write or failed commit only logs a warning, and the export goes on.
            AtomicFileStream file((folder + "refs.txt").c_str());
            if (!file.valid() || file.write(list.data(), (int64_t)list.size()) != (int64_t)list.size() || !file.commit())
                Log::warning("USD export - unable to write \"%srefs.txt\"", folder.c_str());
        }
    }
    // build has defined a prim at this path, which is what makes the dereference valid.
    usd::setAttribute(*usd::findPrim(context.layer, path), "qorvMaterial", "string", usd::stringValue(text), true);
}

}  // namespace qorv
