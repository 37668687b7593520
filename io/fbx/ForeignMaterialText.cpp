/*
 * Translates materials from other formats into this program's material text, a series of "@Sub ...
 * @End" blocks with one "field = value" line per setting. Valve text is read word by word, matched
 * against a key table and gathered in a ValveMaterial, and the blocks are written once the input
 * is used up. FBX materials are read property by property, with a table of defaults behind them,
 * and their texture references are resolved to paths on disk. That step can write a file: an image
 * embedded in the model is copied to the user's directory when no file is found for it. Plain
 * surfaces take the shortest way, from a filled struct straight to text.
 */
#include "io/fbx/ForeignMaterialText.h"

#include "core/AtomicFile.h"
#include "core/FileSystem.h"
#include "core/Hash.h"
#include "core/Log.h"
#include "core/StringEncoding.h"
#include "core/StringParse.h"
#include "io/fbx/FBXDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qorv {

namespace {

// Material files are small; anything larger is not one.
constexpr int64_t kMaxValveBytes = 16 << 20;
// Marks a setting the input did not give, so that 0 remains an ordinary value. Infinity equals
// itself, unlike NaN, so a plain == finds it.
constexpr float kUnset = std::numeric_limits<float>::infinity();

// %f writes six decimals: a field "Depth" with 0.5 becomes "Depth = 0.500000".
std::string numberLine(const char* field, double v) {
    char buffer[128];
    snprintf(buffer, sizeof buffer, "%s = %f\n", field, v);
    return buffer;
}

std::string colorLine(const char* field, const float c[3]) {
    char buffer[192];
    snprintf(buffer, sizeof buffer, "%s = %f %f %f\n", field, c[0], c[1], c[2]);
    return buffer;
}

// An empty path gives an empty string and not an empty field, so callers can append the result
// without testing whether a texture is set.
std::string valveTextureLine(const char* field, const std::string& path) {
    return path.empty() ? std::string() : std::string(field) + " = @Tex file \"" + path + "\" @EndTex\n";
}

std::string fbxTextureLine(const char* field, const std::string& path, bool repeat) {
    return path.empty() ? std::string()
                        : std::string(field) + " = @Tex file \"" + path + "\" wrap " + (repeat ? "1" : "0") + "  @EndTex\n";
}

// Takes at most one quote from each end, and each end on its own, so an unpaired quote goes too.
// The second emptiness test matters for a string that is a single quote: the first step has
// already emptied it.
void stripQuotes(std::string& s) {
    if (!s.empty() && s.front() == '"')
        s.erase(0, 1);
    if (!s.empty() && s.back() == '"')
        s.pop_back();
}

// ---- Valve ----

enum class ValveKind { Texture, Number, Switch, Color, Ignored };

// The texture slots come first because they index ValveMaterial::textures, and kTextureSlots is
// that array's size. A new texture slot must go before kTextureSlots. The settings after it start
// at the same number, so they must not be used as an index into the array.
enum ValveSlot {
    kColorMap, kNormalMap, kMask1, kMask2, kDetailMap, kDiffuseWarp, kFresnelWarp, kFresnelColorWarp,
    kDetailMask, kDiffuseFresnelMask, kMetalnessMask, kSelfIllumMask, kSpecularMask, kRimMask, kTintMask,
    kSpecularExponentMap, kAlphaMap, kTextureSlots,
    kAlphaTest = kTextureSlots, kSpecularExponent, kSpecularScale, kSpecularTint, kRimLightScale, kRimLightTint,
    kAmbientScale, kDetailStrength,
};

struct ValveKey {
    const char* vmt;   // lower case; null when VMT has no such key
    const char* vmat;  // case-sensitive; null when VMAT has no such key
    ValveKind kind;
    int slot;
    const char* extension;  // appended to VMT texture names
};

// Searched from the top, and the first row whose name matches wins. A row with null in one column
// is skipped for that format. The extension is used for VMT alone, where texture names are
// completed with it; VMAT values are kept as they are.
const ValveKey kValveKeys[] = {
    {"$basetexture", "TextureColor", ValveKind::Texture, kColorMap, ".tga"},
    {"$normalmap", "TextureNormal", ValveKind::Texture, kNormalMap, ".tga"},
    {"$maskmap1", nullptr, ValveKind::Texture, kMask1, ".tga"},
    {"$maskmap2", nullptr, ValveKind::Texture, kMask2, ".tga"},
    {"$detail1", "TextureDetail", ValveKind::Texture, kDetailMap, ".tga"},
    {"$diffusewarp", nullptr, ValveKind::Texture, kDiffuseWarp, ".tga"},
    {"$fresnelwarp", nullptr, ValveKind::Texture, kFresnelWarp, ".tga"},
    {"$fresnelcolorwarp", nullptr, ValveKind::Texture, kFresnelColorWarp, ".dds"},
    {nullptr, "TextureDetailMask", ValveKind::Texture, kDetailMask, ""},
    {nullptr, "TextureDiffuseWarpMask", ValveKind::Texture, kDiffuseFresnelMask, ""},
    {nullptr, "TextureMetalnessMask", ValveKind::Texture, kMetalnessMask, ""},
    {nullptr, "TextureSelfIllumMask", ValveKind::Texture, kSelfIllumMask, ""},
    {nullptr, "TextureSpecularMask", ValveKind::Texture, kSpecularMask, ""},
    {nullptr, "TextureRimMask", ValveKind::Texture, kRimMask, ""},
    {nullptr, "TextureTintByBaseMask", ValveKind::Texture, kTintMask, ""},
    {nullptr, "TextureSpecularExponent", ValveKind::Texture, kSpecularExponentMap, ""},
    {nullptr, "TextureTranslucency", ValveKind::Texture, kAlphaMap, ""},
    {"$alphatest", "F_ALPHA_TEST", ValveKind::Switch, kAlphaTest, ""},
    {"$specularexponent", "g_flSpecularExponent", ValveKind::Number, kSpecularExponent, ""},
    {"$specularscale", "g_flSpecularScale", ValveKind::Number, kSpecularScale, ""},
    {"$specularcolor", "g_vSpecularColor", ValveKind::Color, kSpecularTint, ""},
    {"$rimlightscale", "g_flRimLightScale", ValveKind::Number, kRimLightScale, ""},
    {"$rimlightcolor", "g_vRimLightColor", ValveKind::Color, kRimLightTint, ""},
    {"$ambientscale", "g_flAmbientScale", ValveKind::Ignored, kAmbientScale, ""},
    {"$detail1scale", "F_DETAIL", ValveKind::Number, kDetailStrength, ""},
};

// Collects what the file says, in whatever order it says it. Settings that were not given keep
// kUnset or an empty path and then produce no line in the output.
struct ValveMaterial {
    std::string textures[kTextureSlots];
    bool alphaTest = false;
    float specularExponent = kUnset, specularScale = kUnset, rimLightScale = kUnset, detailStrength = kUnset;
    // The first component alone tells whether a tint is set; the zeros after it carry no meaning
    // until then.
    float specularTint[3] = {kUnset, 0, 0}, rimLightTint[3] = {kUnset, 0, 0};

    // Maps a slot to its field. Null means the value has nowhere to go, which is how an ignored
    // key such as $ambientscale is read and dropped.
    float* number(int slot) {
        switch (slot) {
            case kSpecularExponent: return &specularExponent;
            case kSpecularScale: return &specularScale;
            case kRimLightScale: return &rimLightScale;
            case kDetailStrength: return &detailStrength;
            default: return nullptr;
        }
    }
};

// A bright tint is brought to at most 1 with its scale raised to match.
void foldTint(float& scale, float tint[3]) {
    // Without both parts there is nothing to balance, and scaling the infinite marker would not
    // help, so a lone tint stays as bright as it was given.
    if (scale == kUnset || tint[0] == kUnset)
        return;
    // Example: tint 2 1 0.5 with scale 3 becomes tint 1 0.5 0.25 with scale 6. The product of the
    // two is unchanged in each channel. A tint whose largest part is 1 or less is left alone,
    // which also keeps zero out of the division.
    float m = std::max({tint[0], tint[1], tint[2]});
    if (m > 1.0f) {
        for (int k = 0; k < 3; ++k)
            tint[k] /= m;
        scale *= m;
    }
}

// Valid after foldTint too, since that leaves unset values untouched.
std::string optionalNumber(const char* field, float v) { return v == kUnset ? std::string() : numberLine(field, v); }
std::string optionalColor(const char* field, const float c[3]) { return c[0] == kUnset ? std::string() : colorLine(field, c); }

// ---- FBX ----

struct Value {
    int count = 0;  // numbers read: 0 unreadable, 1 a number, 2 double2, 3+ a colour
    double v[3] = {0, 0, 0};
};

// The object's own value comes first and the table of defaults second. A property that is present
// but holds no number returns a count of 0 and does not fall back to the default.
Value propertyValue(const FBXObject& o, const char* name) {
    Value out;
    const FBXNode* p = FBXProperties::find(o, name);
    if (p) {
        // In an FBX property record the first four entries are name, type, label and flags, so the
        // values start at index 4. Reading stops at the first entry that is not a number, or after
        // three.
        for (size_t k = 4; k < p->properties.size() && out.count < 3; ++k) {
            if (!p->properties[k].isNumber())
                break;
            out.v[out.count++] = p->properties[k].asDouble();
        }
        return out;
    }
    double d[3];
    // The table gives three doubles either way, so the kind must be inferred. A black default of 0
    // 0 0 looks just like the number 0; the word "Color" in the name is what keeps it a colour.
    if (FBXProperties::defaultValue(name, d)) {
        // The table holds colours as three values and numbers as one.
        out.count = (d[1] != 0 || d[2] != 0 || std::string(name).find("Color") != std::string::npos) ? 3 : 1;
        std::copy(d, d + 3, out.v);
    }
    return out;
}

// A single number is spread over the three channels as a grey: 0.5 gives 0.5 0.5 0.5. With two
// numbers the third channel is 0. On failure out is left untouched.
bool readColor(const FBXObject& o, const char* name, float out[3]) {
    Value v = propertyValue(o, name);
    if (v.count == 0)
        return false;
    if (v.count == 1)
        out[0] = out[1] = out[2] = float(v.v[0]);
    else
        for (int k = 0; k < 3; ++k)
            out[k] = k < v.count ? float(v.v[k]) : 0.0f;
    return true;
}

// Accepts exactly one number, so a colour is not mistaken for a factor. On failure out keeps its
// earlier value, which callers use as their fallback.
bool readNumber(const FBXObject& o, const char* name, double& out) {
    Value v = propertyValue(o, name);
    if (v.count != 1)
        return false;
    out = v.v[0];
    return true;
}

// The first texture on the property; only file textures (with a file name) count.
const FBXObject* textureOf(const FBXObject& material, const char* property) {
    const FBXObject* texture = FBXDocument::firstSource(material, nullptr, property);
    // The test is on the class of this one source. If it is something else, the property counts as
    // having no texture, and later sources are not tried.
    if (!texture || texture->className != "Texture")
        return nullptr;
    return texture;
}

std::string textureLine(const FBXObject& material, const char* property, const char* field, const std::string& folder) {
    const FBXObject* texture = textureOf(material, property);
    if (!texture)
        return {};
    // WrapModeU alone decides the wrap flag: 0, also assumed when the property is missing, writes
    // "wrap 1". Resolving the path may copy an embedded image to disk.
    return fbxTextureLine(field, ForeignMaterialText::texturePath(*texture, folder),
                          FBXProperties::getInt(*texture, "WrapModeU", 0) == 0);
}

// Gives the first value of the named child record. A missing node, child or value, or one that is
// not a string, comes back as an empty string, so callers have one case to test.
std::string materialChildString(const FBXObject& o, const char* name) {
    const FBXNode* c = o.node ? o.node->child(name) : nullptr;
    const FBXProperty* p = c ? c->property(0) : nullptr;
    return p && p->isString() ? p->s : std::string();
}

}  // namespace

std::string ForeignMaterialText::fromValve(const std::string& content, const std::string& folder, bool vmat) {
    StringParse parse(content);
    ValveMaterial m;
    std::string key;
    while (parse.readWord(key) > 0) {
        // A prefix test, made before the quotes are removed, so a quoted word that begins with two
        // slashes is not taken for a comment.
        if (key.rfind("//", 0) == 0) {
            parse.skipLine();
            continue;
        }
        // Keys may be quoted or bare. VMT keys are then lowered, ASCII letters only, to match the
        // table's lower case; VMAT keys must match exactly.
        stripQuotes(key);
        if (!vmat)
            for (char& c : key)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
        const ValveKey* found = nullptr;
        for (const ValveKey& k : kValveKeys) {
            const char* name = vmat ? k.vmat : k.vmt;
            if (name && key == name) {
                found = &k;
                break;
            }
        }
        if (!found)
            continue;  // an unlisted key: the words after it are read as keys in turn
        std::string value;
        switch (found->kind) {
            case ValveKind::Texture: {
                // The whole rest of the line is the value, so a file name may contain spaces.
                parse.readLine(value);
                stripQuotes(value);
                // A value that starts with a bracket is a constant and not a file name; the slot
                // keeps what it had.
                if (value.empty() || value[0] == '[')
                    break;
                std::replace(value.begin(), value.end(), '\\', '/');
                size_t slash = value.rfind('/');
                if (slash != std::string::npos)
                    value.erase(0, slash + 1);
                // Just the file name is kept, and the texture is expected beside the material. For
                // a VMT in folder "tex/", "models\heroes\axe_color" becomes "tex/axe_color.tga".
                // If a key occurs twice, the later value replaces the earlier one.
                m.textures[found->slot] = folder + value + (vmat ? "" : found->extension);
                break;
            }
            case ValveKind::Number:
            case ValveKind::Ignored: {
                // An ignored key reads its value like a number does; otherwise that word would be
                // taken for the next key.
                parse.readWord(value);
                stripQuotes(value);
                float v = 1.0f;
                // A value that is no number counts as 1, so the key still takes effect.
                if (sscanf(value.c_str(), "%f", &v) != 1)
                    v = 1.0f;
                if (float* target = m.number(found->slot))
                    *target = v;
                break;
            }
            case ValveKind::Switch: {
                parse.readWord(value);
                stripQuotes(value);
                int v = 0;
                // %i also accepts hexadecimal and octal forms. Anything unreadable counts as off.
                if (sscanf(value.c_str(), "%i", &v) != 1)
                    v = 0;
                // Writes the one switch in the table directly, without looking at the slot. A
                // second Switch row would need a choice here.
                m.alphaTest = v != 0;
                break;
            }
            case ValveKind::Color: {
                parse.readLine(value);
                // The quotes stand outside the brackets, so they have to go first: "[1 0.5 0.25]"
                // is reduced to 1 0.5 0.25 in two steps.
                stripQuotes(value);
                if (!value.empty() && value.front() == '[')
                    value.erase(0, 1);
                if (!value.empty() && value.back() == ']')
                    value.pop_back();
                float c[3];
                // Read into a local array so that a value with fewer than three numbers leaves the
                // tint as it was, not half replaced.
                if (sscanf(value.c_str(), "%f %f %f", &c[0], &c[1], &c[2]) == 3) {
                    // There are two Color rows in the table, and whatever is not the specular tint
                    // goes to the rim light.
                    float* target = found->slot == kSpecularTint ? m.specularTint : m.rimLightTint;
                    std::copy(c, c + 3, target);
                }
                break;
            }
        }
    }
    // Done after the loop because scale and tint may come in either order in the file.
    foldTint(m.specularScale, m.specularTint);
    foldTint(m.rimLightScale, m.rimLightTint);

    std::string t;
    t += "@Sub SRSurface = SRSurfaceNormalMap\n" + valveTextureLine("Normal Map", m.textures[kNormalMap]) + "@End\n\n";
    t += "@Sub SRAlbedo = SRAlbedoDota\n" + valveTextureLine("Color Map", m.textures[kColorMap]);
    // The two formats carry masks differently: VMAT names a texture for each mask, while VMT has
    // two mask maps, the second of which goes to the reflectivity block below.
    if (vmat) {
        t += valveTextureLine("Detail Mask", m.textures[kDetailMask]);
        t += valveTextureLine("Diffuse/Fresnel Mask", m.textures[kDiffuseFresnelMask]);
        t += valveTextureLine("Metalness Mask", m.textures[kMetalnessMask]);
        t += valveTextureLine("Self-Illumination Mask", m.textures[kSelfIllumMask]);
    } else {
        t += valveTextureLine("Mask 1", m.textures[kMask1]);
    }
    t += valveTextureLine("Detail Map", m.textures[kDetailMap]) + valveTextureLine("Fresnel Warp", m.textures[kFresnelWarp]) +
         valveTextureLine("Fresnel Color Warp", m.textures[kFresnelColorWarp]) +
         optionalNumber("Detail Strength", m.detailStrength) + "@End\n\n";
    t += "@Sub SRDiffusion = SRDiffusionDota\n" + valveTextureLine("Diffuse Warp", m.textures[kDiffuseWarp]) + "@End\n\n";
    t += "@Sub SRReflectivity = SRReflectivityDota\n";
    if (vmat) {
        t += valveTextureLine("Specular Mask", m.textures[kSpecularMask]);
        t += valveTextureLine("Rimlight Mask", m.textures[kRimMask]);
        t += valveTextureLine("Tint Mask", m.textures[kTintMask]);
        t += valveTextureLine("Specular Exponent;map", m.textures[kSpecularExponentMap]);
    } else {
        t += valveTextureLine("Mask 2", m.textures[kMask2]);
    }
    t += optionalNumber("Specular Exponent", m.specularExponent) + optionalNumber("Specular Scale", m.specularScale) +
         optionalColor("Specular Tint", m.specularTint) + optionalNumber("Rim Light Scale", m.rimLightScale) +
         optionalColor("Rim Light Tint", m.rimLightTint) + "@End\n\n";
    t += "@Sub SRReflection = SRReflectionBlinnPhong\n@End\n\n";
    // The alpha map is written for alpha-tested materials alone. A VMT cannot name one, as its
    // column in the table is null for that slot, so its block stays without settings.
    if (m.alphaTest) {
        t += "@Sub SRTransparency = SRTransparencyAlphaTest\n";
        if (!m.textures[kAlphaMap].empty())
            t += valveTextureLine("Alpha Map", m.textures[kAlphaMap]) + "Use Albedo Alpha = 0\n";
        t += "@End\n\n";
    }
    t += "@Sub SRTexture = SRTextureUv\n@Sub SRMerge = SRMerge\n@End\n\n";
    return t;
}

// Returns false if the file cannot be read, and then leaves text unchanged. A file that reads but
// holds no known key still succeeds and gives blocks without settings.
bool ForeignMaterialText::fromValveFile(const char* path, std::string& text) {
    std::string content;
    if (FileSystem::readUserFile(path, content, kMaxValveBytes) != FileSystem::ReadStatus::Read)
        return false;
    std::string p = path;
    size_t slash = p.find_last_of('/');
    // Keeps the trailing slash, since fromValve puts the folder directly before the file name.
    // "mat/box.vmt" gives "mat/"; a path with no slash gives an empty folder.
    std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    size_t dot = p.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : p.substr(dot);
    // These two spellings select VMAT, and any other extension is read as VMT.
    text = fromValve(content, folder, extension == ".vmat" || extension == ".VMAT");
    return true;
}

// Tries the places from most to least exact: the stored absolute path, the relative path from the
// FBX folder, the bare file name in that folder, and last an image embedded in the file. fbxFolder
// is joined by plain concatenation, so it must end with a slash or be empty.
std::string ForeignMaterialText::texturePath(const FBXObject& texture, const std::string& fbxFolder) {
    std::string absolute = materialChildString(texture, "FileName");
    if (absolute.empty())
        absolute = FBXProperties::getString(texture, "Path");
    std::string relative = materialChildString(texture, "RelativeFilename");
    std::replace(relative.begin(), relative.end(), '\\', '/');
    if (!absolute.empty() && FileSystem::fileExists(absolute.c_str()))
        return absolute;
    if (!relative.empty() && FileSystem::fileExists((fbxFolder + relative).c_str()))
        return fbxFolder + relative;
    // Neither stored path exists here, as is common when the file was made on another machine, so
    // the folders are dropped. "C:\art\wood.png" with the folder "/proj/" becomes
    // "/proj/wood.png".
    std::string name = !absolute.empty() ? absolute : relative;
    std::replace(name.begin(), name.end(), '\\', '/');
    size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.empty())
        return {};
    // A file on disk comes before the embedded copy, so a texture edited beside the model is the
    // one used.
    if (!FileSystem::fileExists((fbxFolder + name).c_str())) {
        const std::string embedded = embeddedTexturePath(texture, name);
        if (!embedded.empty())
            return embedded;
    }
    // Reached also when nothing was found. The returned path may therefore name a file that does
    // not exist, and the material text still records which texture was wanted.
    return fbxFolder + name;
}

// Finds the first usable image among the texture's Video sources, stores it below the user's
// directory and returns its path. An empty result means there was no usable image or it could not
// be stored.
std::string ForeignMaterialText::embeddedTexturePath(const FBXObject& texture, const std::string& fileName) {
    const std::string* content = nullptr;
    // Declared outside the loop because content may point to it after the loop has ended. In the
    // binary case content points into the document's own property instead, and nothing is copied.
    std::string decoded;
    for (const FBXObject* clip : FBXDocument::sourcesOf(texture, "Video")) {
        const FBXNode* node = clip->node ? clip->node->child("Content") : nullptr;
        if (!node)
            continue;
        const FBXProperty* bytes = node->property(0);
        if (bytes && bytes->type == 'R' && !bytes->s.empty()) {
            content = &bytes->s;
            break;
        }
        // An ASCII file writes the bytes as base64 text, in one or more strings.
        std::string text;
        for (const FBXProperty& part : node->properties)
            if (part.type == 'S')
                text += part.s;
        if (text.empty())
            continue;
        // A clip that fails to decode is reported and the next one is tried, so one damaged clip
        // does not hide a good one. Text that decodes to no bytes counts as a failure too.
        if (StringEncoding::base64Decode(text, decoded) && !decoded.empty()) {
            content = &decoded;
            break;
        }
        Log::warn("the texture %s that the model embeds is not valid base64; it is not used", fileName.c_str());
    }
    if (!content)
        return {};
    // Named by the content's hash, so files that embed different images under one name
    // never share a copy, and a second import finds the first one's.
    std::string safe = FileSystem::sanitize(fileName.c_str(), '_');
    // Leading dots are removed so that the name can be neither "." nor ".." and the copy is not a
    // hidden file. "..wood.png" becomes "wood.png", and a name made of dots alone falls back to
    // "texture".
    while (!safe.empty() && safe[0] == '.')
        safe.erase(0, 1);
    if (safe.empty())
        safe = "texture";
    char hash[20];
    // Sixteen hexadecimal digits and the terminator need 17 of the 20 characters. Leading zeros
    // are kept, so folder names have one length.
    snprintf(hash, sizeof hash, "%016llx", (unsigned long long)Hash().bytes(content->data(), content->size()).value);
    std::string folder;
    if (!FileSystem::getUserDirectory(folder, FileSystem::AppDirectoryName))
        return {};
    folder = FileSystem::joinPath(folder.c_str(), "Embedded Textures");
    const std::string path = FileSystem::joinPath(FileSystem::joinPath(folder.c_str(), hash).c_str(), safe.c_str());
    // The name comes from the file: no path variable inside it may redirect the write.
    FileSystem::LiteralPathScope literal;
    // The folder name already stands for the content, so an equal size is enough to reuse the
    // copy. A file of another size, or none, leads to a new write.
    if (FileSystem::fileSize(path.c_str()) == int64_t(content->size()))
        return path;
    // The hash folder is new for each new image, so it has to be made before the file can be
    // written.
    FileSystem::createFolder(FileSystem::getDirectoryOf(path.c_str()).c_str());
    if (!writeFileAtomic(path.c_str(), content->data(), content->size())) {
        Log::warn("cannot keep the texture %s that the model embeds", fileName.c_str());
        return {};
    }
    return path;
}

// Writes the blocks in a fixed order. The diffuse, reflection and surface blocks always appear,
// while bump, displacement, emission and transparency appear when the material changes those
// properties. color and number are shared scratch variables, valid only directly after a read that
// returned true.
std::string ForeignMaterialText::fromFBX(const FBXObject& m, const std::string& folder) {
    std::string t;
    float color[3];
    double number = 0.0;

    t += "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n@Sub SRAlbedo = SRAlbedoMap\n";
    t += textureLine(m, "DiffuseColor", "Albedo Map", folder);
    if (readColor(m, "DiffuseColor", color))
        t += colorLine("Color", color);
    t += "@End\n";

    t += "@Sub SRReflection = SRReflectionGGX\n@End\n@Sub SRReflectivity = SRReflectivitySpecularMap\n";
    t += textureLine(m, "SpecularColor", "Specular Map", folder);
    if (readColor(m, "SpecularColor", color))
        t += colorLine("Color", color);
    if (readNumber(m, "SpecularFactor", number))
        t += numberLine("Intensity", number);
    t += "@End\n";

    t += "@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n";

    if (FBXProperties::isModified(m, "Bump")) {
        t += "@Sub SRDisplacement = SRDisplacementParallaxMap\n" + textureLine(m, "Bump", "Height Map", folder);
        if (readNumber(m, "BumpFactor", number))
            t += numberLine("Depth", number);
        t += "@End\n";
    }

    t += "@Sub SRSurface = SRSurfaceNormalMap\n" + textureLine(m, "NormalMap", "Normal Map", folder) + "@End\n";

    // At most one of the two displacement kinds is written, and the plain one wins if both are
    // modified.
    const char* displacement = FBXProperties::isModified(m, "DisplacementColor")         ? "DisplacementColor"
                               : FBXProperties::isModified(m, "VectorDisplacementColor") ? "VectorDisplacementColor"
                                                                                         : nullptr;
    if (displacement) {
        // The two names differ in their first letter, which is enough to choose the block and the
        // matching factor.
        bool vector = displacement[0] == 'V';
        t += std::string("@Sub SRDisplacement = ") + (vector ? "SRDisplacementVector" : "SRDisplacementHeight") + "\n";
        t += textureLine(m, displacement, "Displacement Map", folder);
        if (readNumber(m, vector ? "VectorDisplacementFactor" : "DisplacementFactor", number))
            t += numberLine("Scale", number);
        t += "@End\n";
    }

    if (FBXProperties::isModified(m, "EmissiveColor")) {
        // Starts at zero, like factor below, so a failed read adds nothing to the sum that decides
        // whether the block is written.
        float emissive[3] = {0, 0, 0};
        bool hasColor = readColor(m, "EmissiveColor", emissive);
        double factor = 0.0;
        bool hasFactor = readNumber(m, "EmissiveFactor", factor);
        bool hasTexture = textureOf(m, "EmissiveColor") != nullptr;
        // With factor and colour at zero and no texture there is nothing to emit, so the block is
        // left out even though the property is modified.
        if (factor + emissive[0] + emissive[1] + emissive[2] > 0.0 || hasTexture) {
            t += "@Sub SREmissive = SREmissiveMap\n" + textureLine(m, "EmissiveColor", "Emissive Map", folder);
            if (hasColor)
                t += colorLine("Color", emissive);
            if (hasFactor)
                t += numberLine("Intensity", factor);
            t += "@End\n";
        }
    }

    if (FBXProperties::isModified(m, "TransparentColor")) {
        // Kept apart from the value, because the Alpha line is written if the file set the factor,
        // even at 1, but not for the assumed 1.
        bool factorSet = FBXProperties::isModified(m, "TransparencyFactor");
        double factor = 1.0;
        if (factorSet && !readNumber(m, "TransparencyFactor", factor))
            factor = 1.0;
        bool hasTexture = textureOf(m, "TransparentColor") != nullptr;
        // Fully opaque and without a texture means no block at all. A factor of 0.4 gives a block
        // with "Alpha = 0.400000".
        if (hasTexture || factor < 1.0) {
            t += "@Sub SRTransparency = SRTransparencyDither\n" + textureLine(m, "TransparentColor", "Alpha Map", folder);
            if (factorSet)
                t += numberLine("Alpha", factor);
            t += "@End\n";
        }
    }

    t += "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    return t;
}

// Gives the same kinds of block as fromFBX, without displacement. Map paths are written just as
// the caller supplies them, with wrap on, and the has flags tell a colour that was given from one
// that was not.
std::string ForeignMaterialText::fromPlain(const PlainSurface& m) {
    std::string t = "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n@Sub SRAlbedo = SRAlbedoMap\n";
    t += fbxTextureLine("Albedo Map", m.diffuseMap, true);
    if (m.hasDiffuse)
        t += colorLine("Color", m.diffuse);
    t += "@End\n@Sub SRReflection = SRReflectionGGX\n@End\n@Sub SRReflectivity = SRReflectivitySpecularMap\n";
    t += fbxTextureLine("Specular Map", m.specularMap, true);
    if (m.hasSpecular)
        t += colorLine("Color", m.specular);
    t += "@End\n@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n@End\n";
    t += "@Sub SRSurface = SRSurfaceNormalMap\n" + fbxTextureLine("Normal Map", m.normalMap, true) + "@End\n";
    // A black emissive colour does not count as glowing, but an emissive map alone is enough for
    // the block.
    const bool glows = m.hasEmissive && m.emissive[0] + m.emissive[1] + m.emissive[2] > 0.0f;
    if (glows || !m.emissiveMap.empty()) {
        t += "@Sub SREmissive = SREmissiveMap\n" + fbxTextureLine("Emissive Map", m.emissiveMap, true);
        if (m.hasEmissive)
            t += colorLine("Color", m.emissive);
        t += "@End\n";
    }
    // An opacity of 1 with no map leaves the surface opaque and writes nothing. With a map the
    // block appears at any opacity, and the Alpha line is added if a value was given.
    if ((m.hasOpacity && m.opacity < 1.0f) || !m.opacityMap.empty()) {
        t += "@Sub SRTransparency = SRTransparencyDither\n" + fbxTextureLine("Alpha Map", m.opacityMap, true);
        if (m.hasOpacity)
            t += numberLine("Alpha", m.opacity);
        t += "@End\n";
    }
    t += "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    return t;
}

}  // namespace qorv
