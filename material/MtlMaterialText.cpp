/*
 * Turns Wavefront material library text into definitions in the material text form and has
 * materials made from them. The library is first scanned word by word into one plain record per
 * newmtl, with map names resolved against the library's folder; after that the illum number of
 * each record picks which blocks are written. The import reads the file, switches the project
 * folder, parses, settles name clashes with the set and hands each text on. The helpers share no
 * state: records and output strings go by reference, and a map that was not found travels as an
 * empty path, which the writers treat as no map.
 */
#include "material/MtlMaterialText.h"

#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/PrintfFormat.h"
#include "core/StringFormat.h"
#include "material/MaterialSet.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qorv {

namespace {

// Libraries are text of a few kilobytes; anything this large is not one.
constexpr int64_t kMaxLibraryBytes = 64ll << 20;

// The file and options of one map statement. The defaults stand for options that the line does not
// give.
struct MtlTex {
    std::string path;  // relative to the library's folder; empty: no map
    bool clamp = false;
    float offset[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    // 0 to 5, as chosen by -imfchan; the gloss and alpha writers cap it at 3.
    int channel = 0;
    float bumpMultiplier = 1.0f;
};

// One newmtl block as read. A field whose statement is absent keeps its default, so a bare newmtl
// still yields a complete definition: white albedo with Lambertian diffusion.
struct MtlMat {
    std::string name;
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {1, 1, 1};
    float specular[3] = {1, 1, 1};
    // Negative means that no Ns was given; specularBlocks writes a Gloss line only for a value
    // above zero.
    float specularExponent = -1.0f;
    float sharpness = 60.0f;
    float opticalDensity = 1.0f;
    float filter[3] = {1, 1, 1};
    // Fully opaque. definition compares with exactly 1, so at this value only a dissolve map
    // brings in a transparency block.
    float dissolve = 1.0f;
    MtlTex ambientMap, diffuseMap, specularMap, exponentMap, dissolveMap, bumpMap, displacementMap;
    int illum = 1;
};

// Accepts every char value. Bytes of UTF-8 names can be negative where char is signed, and
// std::isspace must not be given those. '\r' counts as space, so lines ending in "\r\n" leave no
// stray character on their last word.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            ++i;
        // Trailing spaces end the skip above at the end of the text with nothing left to take;
        // without this test they would add an empty word, and readMap looks at the first character
        // of words.
        if (i > start)
            words.emplace_back(text, start, i - start);
    }
    return words;
}

float number(const std::string& word) { return (float)StringFormat::scanFloat(word.c_str()); }

// Accepts three numbers, one number for grey, or the xyz and spectral forms. An empty line leaves
// the colour as it was. With two numbers only the first counts, so "0.2 0.4" gives 0.2 for all
// three.
void readColor(const std::string& line, float* rgb)
{
    const std::vector<std::string> w = splitWords(line);
    if (w.empty())
        return;
    if (w[0] == "xyz") {
        // These ones stay when "xyz" is followed by no number or by just two.
        float x = 1, y = 1, z = 1;
        if (w.size() >= 4)
            x = number(w[1]), y = number(w[2]), z = number(w[3]);
        else if (w.size() == 2)
            x = y = z = number(w[1]);
        // A linear change from CIE XYZ to RGB. The factors of each row add up to about 1, so equal
        // inputs stay grey: "xyz 0.5" gives very nearly 0.5 0.5 0.5. Results are not clamped, and
        // saturated inputs can fall below 0 or rise above 1.
        rgb[0] = 2.3706744f * x - 0.9000405f * y - 0.4706338f * z;
        rgb[1] = -0.513885f * x + 1.4253036f * y + 0.0885814f * z;
        rgb[2] = 0.0052982f * x - 0.0146949f * y + 1.0093968f * z;
    } else if (w[0] == "spectral") {
        // The spectrum file is not read; only its factor counts.
        rgb[0] = rgb[1] = rgb[2] = w.size() >= 3 ? number(w[2]) : 1.0f;
    } else if (w.size() >= 3) {
        rgb[0] = number(w[0]), rgb[1] = number(w[1]), rgb[2] = number(w[2]);
    } else {
        rgb[0] = rgb[1] = rgb[2] = number(w[0]);
    }
}

bool isRegularFileIn(const std::string& folder, const std::string& name)
{
    FileSystem::LiteralPathScope literal;
    return FileSystem::fileExists(FileSystem::joinPath(folder.c_str(), name.c_str()).c_str());
}

// The name as the folder holds it: as written, with "\" read as "/", then by a
// case-insensitive match of its last part in its own folder. Empty when absent.
std::string findFile(const std::string& folder, std::string name)
{
    // Absolute names are refused, because what is returned must be relative to the library's
    // folder.
    if (name.empty() || FileSystem::isAbsolutePath(name.c_str()))
        return {};
    // The unchanged name goes first, since "\" is an ordinary file name character on POSIX systems
    // and such a file must win over the reading as a folder separator.
    if (isRegularFileIn(folder, name))
        return name;
    FileSystem::fixSlashes(name);
    if (isRegularFileIn(folder, name))
        return name;
    // The folder part keeps its slash so that it can be put straight in front of an entry:
    // "maps/Rock.PNG" splits into "maps/" and "Rock.PNG". Only the second part is matched without
    // regard to case; the folder part must be spelled as on disk.
    const size_t slash = name.rfind('/');
    const std::string sub = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    std::vector<std::string> entries;
    const std::string listed = FileSystem::joinPath(folder.c_str(), sub.c_str());
    {
        FileSystem::LiteralPathScope literal;
        FileSystem::listDirectory(entries, listed.c_str(), FileType::ANY);
    }
    for (const std::string& entry : entries) {
        const std::string entryLeaf = FileSystem::removeDirectory(entry.c_str());
        // The regular file test keeps a folder of the same name from being taken. If several
        // entries differ only in case, the first one listed wins.
        if (strcasecmp(entryLeaf.c_str(), leaf.c_str()) == 0 && isRegularFileIn(folder, sub + entryLeaf))
            return sub + entryLeaf;
    }
    return {};
}

// Reads options from the left, then looks for the file name from the right, testing candidates on
// disk because the syntax does not mark where the options end and a name with spaces begins.
void readMap(const std::string& line, const std::string& folder, MtlTex& tex)
{
    const std::vector<std::string> w = splitWords(line);
    if (w.empty())
        return;
    // The last word is taken to belong to the file name, so no option may consume it; each read of
    // a value below checks against this index first.
    const size_t last = w.size() - 1;
    // An option's value counts only when it is not another option and not the file name.
    auto isValue = [&](size_t i) { return i < last && w[i][0] != '-'; };
    for (size_t i = 0; i < last; ++i) {
        const std::string& option = w[i];
        if (option == "-o" || option == "-s") {
            float* target = option == "-o" ? tex.offset : tex.scale;
            if (isValue(i + 1)) {
                // A single value fills all three components, then a second and third replace
                // theirs: "-s 2" gives 2 2 2, "-s 2 3" gives 2 3 2. Each ++i also moves the outer
                // loop past the value.
                target[0] = target[1] = target[2] = number(w[++i]);
                if (isValue(i + 1))
                    target[1] = number(w[++i]);
                if (isValue(i + 1))
                    target[2] = number(w[++i]);
            }
        } else if (option == "-bm") {
            if (i + 1 < last)
                tex.bumpMultiplier = number(w[++i]);
        } else if (option == "-clamp") {
            if (i + 1 < last)
                tex.clamp = w[++i] == "on";
        } else if (option == "-imfchan") {
            if (i + 1 < last) {
                switch (w[++i][0]) {
                case 'g': tex.channel = 1; break;
                case 'b': tex.channel = 2; break;
                case 'm': tex.channel = 3; break;
                case 'l': tex.channel = 4; break;
                case 'z': tex.channel = 5; break;
                default: tex.channel = 0; break;
                }
            }
        }
    }
    // File names may hold spaces: grow the name backwards, then forwards. The longest
    // name found wins, so "my rock.png" is not taken for a "rock.png" beside it.
    std::string name, grown = w[last];
    // For "-bm 2 my rock.png" this tries "rock.png", "my rock.png", "2 my rock.png" and then the
    // whole line. Words are joined by one space. The exit test sits inside the loop because j is
    // unsigned and cannot go below 0.
    for (size_t j = last;; --j) {
        if (!findFile(folder, grown).empty())
            name = grown;
        if (j == 0)
            break;
        grown = w[j - 1] + " " + grown;
    }
    // No ending of the line is a file, so try beginnings, which finds a name followed by extra
    // words: "rock.png extra" stops at "rock.png". If nothing matches, name ends up as the whole
    // line, and that is what the warning shows.
    if (name.empty()) {
        name = w[0];
        for (size_t k = 1; k <= last && findFile(folder, name).empty(); ++k)
            name += " " + w[k];
    }
    // Looked up once more to store the spelling found on disk instead of the one in the library.
    tex.path = findFile(folder, name);
    // The material still comes in, only without this map: say which file is missing
    // so the user can put it beside the library.
    if (tex.path.empty())
        Log::warning("MTL map file '%s' was not found in %s; the map is left out", name.c_str(), folder.c_str());
}

void appendf(std::string& out, const char* format, ...) QORV_PRINTF_FORMAT(2, 3);
// Formats one short piece of the definition. Output past 255 characters is cut off, so text of
// unbounded length, such as file paths, is appended directly by textureLine.
void appendf(std::string& out, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out.append(line, std::min<size_t>((size_t)n, sizeof line - 1));
}

// Writes nothing for a map without a file, so callers need not test for one. The wrap flag is the
// reverse of clamp: "-clamp on" becomes wrap 0.
void textureLine(std::string& out, const char* field, const MtlTex& tex)
{
    if (tex.path.empty())
        return;
    out += field;
    out += " = @Tex file \"";
    out += tex.path;
    out += "\" wrap ";
    out += tex.clamp ? "0" : "1";
    out += "  @EndTex\n";
}

void albedoBlocks(std::string& out, const MtlMat& m, const char* diffusion)
{
    appendf(out, "@Sub SRDiffusion = %s\n@End\n@Sub SRAlbedo = SRAlbedoMap\n", diffusion);
    textureLine(out, "Albedo Map", m.diffuseMap);
    appendf(out, "Color = %f %f %f\n@End\n", m.diffuse[0], m.diffuse[1], m.diffuse[2]);
}

void specularBlocks(std::string& out, const MtlMat& m)
{
    out += "@Sub SRReflection = SRReflectionGGX\n@End\n@Sub SRReflectivity = SRReflectivitySpecularMap\n";
    textureLine(out, "Specular Map", m.specularMap);
    // A grey specular colour goes into Intensity alone: 0.5 0.5 0.5 gives "Intensity = 0.5". A
    // tinted one keeps Intensity at 1 and puts the full strength in Color, so the value is not
    // applied twice.
    if (m.specular[0] == m.specular[1] && m.specular[1] == m.specular[2]) {
        appendf(out, "Intensity = %f\n", m.specular[0]);
    } else {
        appendf(out, "Intensity = %f\n", 1.0);
        appendf(out, "Color = %f %f %f\n", m.specular[0], m.specular[1], m.specular[2]);
    }
    out += "@End\n@Sub SRMicrosurface = SRMicrosurfaceGlossMap\n";
    textureLine(out, "Gloss Map", m.exponentMap);
    appendf(out, "Channel = %i\n", std::min(m.exponentMap.channel, 3));
    if (m.specularExponent > 0.0f) {
        // Maps the open-ended exponent to a gloss value that rises with it. For Ns 100 the root is
        // 10, 2 to the power -1 is 0.5, and (0.5 - 0.03) / 0.968 gives about 0.486.
        const double gloss = (std::pow(2.0, -10.0 / std::sqrt((double)m.specularExponent)) - 0.03) / 0.968;
        appendf(out, "Gloss = %f\n", gloss);
    }
    out += "Invert = 0\n@End\n";
}

// Blocks are written in a fixed order: the shading blocks chosen by illum, then normal and
// displacement blocks if their maps were found, then the texture and merge blocks that end every
// definition.
std::string definition(const MtlMat& m)
{
    std::string out;
    switch (m.illum) {
    case 0: albedoBlocks(out, m, "SRDiffusionUnlit"); break;
    case 1: albedoBlocks(out, m, "SRDiffusionLambertian"); break;
    case 2:
    case 3:
    case 5:
    case 8:
        albedoBlocks(out, m, "SRDiffusionLambertian");
        specularBlocks(out, m);
        break;
    // These models are the ones where dissolve has an effect; for the others a d or map_d
    // statement does not reach the text.
    case 4:
    case 6:
    case 7:
    case 9:
        albedoBlocks(out, m, "SRDiffusionLambertian");
        specularBlocks(out, m);
        if (!m.dissolveMap.path.empty() || m.dissolve != 1.0f) {
            out += "@Sub SRTransparency = SRTransparencyDither\nUse Albedo Alpha = 0\n";
            textureLine(out, "Alpha Map", m.dissolveMap);
            appendf(out, "Channel = %i\n", std::min(m.dissolveMap.channel, 3));
            appendf(out, "Alpha = %f\n@End\n", m.dissolve);
        }
        break;
    // A fixed shadow catcher: the colours and the albedo, specular, gloss and dissolve maps of the
    // record are ignored.
    case 10:
        out += "@Sub SRAlbedo = SRAlbedoMap\nAlbedo Map = nil\nColor = 1 1 1\n@End\n\n"
               "@Sub SRDiffusion = SRDiffusionShadowCatcher\nFadeout = 0\n@End\n\n";
        break;
    // An unknown illum gets no shading blocks but still receives the common blocks below.
    default: break;
    }
    if (!m.bumpMap.path.empty()) {
        out += "@Sub SRSurface = SRSurfaceNormalMap\n";
        textureLine(out, "Normal Map", m.bumpMap);
        appendf(out, "Scale & Bias = %i\n", (int)m.bumpMap.bumpMultiplier);
        out += "Flip X = 0\nFlip Y = 0\nFlip Z = 0\nObject Space = 0\n@End\n";
    }
    if (!m.displacementMap.path.empty()) {
        out += "@Sub SRDisplacement = SRDisplacementHeight\n";
        textureLine(out, "Displacement Map", m.displacementMap);
        appendf(out, "Scale = %f\n@End\n", m.displacementMap.bumpMultiplier);
    }
    out += "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
    return out;
}

}  // namespace

std::vector<MtlMaterialText::Entry> MtlMaterialText::parse(const std::string& library, const std::string& folder)
{
    std::vector<MtlMat> materials;
    size_t i = 0;
    const size_t n = library.size();
    // Takes the text from the current position up to the line break and leaves the position on it,
    // so the main loop skips the break as space. At the end of the library it returns what is
    // left, possibly nothing.
    auto restOfLine = [&]() {
        size_t start = i;
        while (i < n && library[i] != '\n')
            ++i;
        return library.substr(start, i - start);
    };
    while (i < n) {
        while (i < n && isSpace(library[i]))
            ++i;
        if (i >= n)
            break;
        const size_t start = i;
        while (i < n && !isSpace(library[i]))
            ++i;
        const std::string word = library.substr(start, i - start);
        // word holds at least one character, because the scan above stopped on a non-space.
        if (word[0] == '#') {
            restOfLine();
            continue;
        }
        if (word == "newmtl") {
            materials.emplace_back();
            // Skips blanks but not line breaks: a newmtl without a name gets an empty name instead
            // of swallowing the next line's first word. The name itself ends at the first space.
            while (i < n && (library[i] == ' ' || library[i] == '\t'))
                ++i;
            const size_t nameStart = i;
            while (i < n && !isSpace(library[i]))
                ++i;
            materials.back().name = library.substr(nameStart, i - nameStart);
            continue;
        }
        // A statement ahead of the first newmtl has no material to belong to.
        if (materials.empty())
            continue;
        MtlMat& m = materials.back();
        if (word == "Ka")
            readColor(restOfLine(), m.ambient);
        else if (word == "Kd")
            readColor(restOfLine(), m.diffuse);
        else if (word == "Ks")
            readColor(restOfLine(), m.specular);
        else if (word == "Tf")
            readColor(restOfLine(), m.filter);
        else if (word == "Ns")
            m.specularExponent = (float)StringFormat::scanFloat(restOfLine().c_str());
        else if (word == "Ni")
            m.opticalDensity = (float)StringFormat::scanFloat(restOfLine().c_str());
        else if (word == "sharpness")
            m.sharpness = (float)StringFormat::scanFloat(restOfLine().c_str());
        else if (word == "d")
            m.dissolve = (float)StringFormat::scanFloat(restOfLine().c_str());
        else if (word == "illum")
            m.illum = StringFormat::scanInt(restOfLine().c_str());
        else if (word == "map_Ka")
            readMap(restOfLine(), folder, m.ambientMap);
        else if (word == "map_Kd")
            readMap(restOfLine(), folder, m.diffuseMap);
        else if (word == "map_Ks")
            readMap(restOfLine(), folder, m.specularMap);
        else if (word == "map_Ns")
            readMap(restOfLine(), folder, m.exponentMap);
        else if (word == "map_d")
            readMap(restOfLine(), folder, m.dissolveMap);
        else if (word == "map_Bump" || word == "bump")
            readMap(restOfLine(), folder, m.bumpMap);
        else if (word == "map_Disp" || word == "disp")
            readMap(restOfLine(), folder, m.displacementMap);
    }
    // Texts are written only after the whole library is read, because the blocks depend on illum,
    // which may come after the colours and maps. Repeated names are not merged; each newmtl gives
    // its own entry.
    std::vector<Entry> out;
    out.reserve(materials.size());
    for (const MtlMat& m : materials)
        out.push_back({m.name, definition(m)});
    return out;
}

std::vector<SmartReference<Material>> MtlMaterialText::createFromMtl(MaterialSet& set, const char* path,
                                                                      bool uniqueNames, bool store)
{
    std::vector<SmartReference<Material>> result;
    std::string library;
    if (!path || FileSystem::readUserFile(path, library, kMaxLibraryBytes) != FileSystem::ReadStatus::Read)
        return result;
    const std::string folder = FileSystem::getDirectoryOf(path);
    // The texts name their maps relative to the library's folder, so the switch has to last while
    // the materials are made, until this function returns.
    FileSystem::ProjDirectoryScope projectFolder(folder.c_str());
    for (const Entry& entry : parse(library, folder)) {
        // This also applies within one library: when a name is defined twice and the first was
        // stored, the second entry yields that same material again, and the result lists it twice.
        if (store && !uniqueNames) {
            if (Material* existing = set.get(entry.name.c_str())) {
                result.emplace_back(existing);
                continue;
            }
        }
        std::string name = entry.name;
        // Each try is built from the entry's own name, so the suffixes do not pile up: "rock" is
        // followed by "rock2" and "rock3", not "rock23". Without store the set is not asked and
        // the name stays as it is.
        if (store && uniqueNames)
            for (int k = 2; set.get(name.c_str()); ++k)
                name = entry.name + std::to_string(k);
        SmartReference<Material> material = materialFromText(set, name, entry.text, store);
        if (material)
            result.push_back(material);
    }
    return result;
}

SmartReference<Material> MtlMaterialText::materialFromText(MaterialSet& set, const std::string& name,
                                                           const std::string& text, bool store)
{
    return set.create(name.c_str(), text.c_str(), store, false);
}

}  // namespace qorv
