/*
 * Works out from a texture's file name which material slot it belongs to, and gathers the images
 * beside it that form one set with it. A name is lower-cased, stripped of folder and extension and
 * cut into tokens; a tile number and the first known keyword become tokens of their own kind. Two
 * files belong together when their token lists match with the keyword and tile left open. A
 * keyword token carries its index in a table built once on first use, and that index leads to the
 * material fields the texture can fill.
 */
#include "material/TextureSetNames.h"

#include "core/FileSystem.h"
#include "core/FileType.h"

#include <cstddef>
#include <cstring>
#include <string_view>

namespace qorv {

namespace {

// The characters between the words of a texture name.
constexpr const char* FILENAME_SEPARATORS = "_ .";

// strchr also finds the terminating zero of the separator list, so a zero character has to be
// ruled out first.
bool isSeparator(char c) { return c && std::strchr(FILENAME_SEPARATORS, c) != nullptr; }

enum TokenKind : uint8_t { EmptyToken = 0, LiteralToken, SeparatorToken, UDIMIdToken, KeywordToken };

// A piece of a file name or of a keyword pattern. The text is a view that owns nothing: it points
// into the parsed name or into a string literal of the table.
struct Token {
    TokenKind kind = EmptyToken;
    std::string_view text;  // literals
    int value = 0;          // the tile of a UDIM token, the entry of a keyword token
};

// Only literals compare their text. Two keywords match whatever they say, and so do two tiles or
// two separators, which is what makes "rock_albedo", "rock_normal" and "rock normal" one set.
bool tokensMatch(const Token& a, const Token& b)
{
    if (a.kind != b.kind)
        return false;
    return a.kind != LiteralToken || a.text == b.text;
}

// A keyword as tokens, with the field it feeds for each channel. The table fills only the alpha
// and whole-texture targets; the rest keep their defaults, and plan skips targets whose slot is
// not below kSlots.
struct KeywordMapping {
    std::vector<Token> pattern;
    MaterialFieldTarget targets[5];  // red, green, blue, alpha, whole texture
};

// The targets shared by all spellings of one kind of map. An empty alpha leaves that target at its
// defaults.
struct Base {
    MaterialFieldTarget whole;
    MaterialFieldTarget alpha;
};

const Base sParallax = {{0, "SRDisplacementParallaxMap", "Height Map", false, false}, {}};
const Base sHeight = {{0, "SRDisplacementParallaxMap", "Height Map", false, false}, {}};
const Base sDiffuse = {{2, "SRAlbedoMap", "Albedo Map", true, false}, {}};
const Base sDiffuseAlpha = {{2, "SRAlbedoMap", "Albedo Map", true, false},
                            {13, "SRTransparencyDither", "Use Albedo Alpha", false, false}};
const Base sGloss = {{6, "SRMicrosurfaceGlossMap", "Gloss Map", false, false}, {}};
const Base sRoughness = {{6, "SRMicrosurfaceRoughnessMap", "Roughness Map", false, false}, {}};
const Base sSpecular = {{7, "SRReflectivitySpecularMap", "Specular Map", true, false},
                        {6, "SRMicrosurfaceGlossMap", "Gloss Map", true, true}};
const Base sMetalness = {{7, "SRReflectivityMetalnessMap", "Metalness Map", true, false},
                         {6, "SRMicrosurfaceGlossMap", "Gloss Map", true, true}};
const Base sNormal = {{1, "SRSurfaceNormalMap", "Normal Map", false, false}, {}};
const Base sDisplacement = {{0, "SRDisplacementHeight", "Displacement Map", false, false}, {}};
const Base sScatter = {{4, "SRTransmissionSubsurfaceScatter", "Scatter Map", true, false}, {}};
const Base sFuzz = {{3, "SRDiffusionMicrofiber", "Fuzz Map", true, false}, {}};
const Base sEmissive = {{11, "SREmissiveMap", "Emissive Map", true, false}, {}};
const Base sAlpha = {{13, "SRTransparencyDither", "Alpha Map", false, false}, {}};
const Base sOcclusion = {{12, "SROcclusionMap", "Occlusion Map", true, false}, {}};
const Base sCavity = {{12, "SROcclusionMap", "Cavity Map", true, false}, {}};

// One kind of map with the spellings that stand for it.
struct Group {
    const Base* base;
    std::vector<const char*> patterns;  // words separated by one space stand for word, separator, word
};

// In priority order; within a group the multi-word patterns come first, longest first.
const std::vector<Group>& groups()
{
    // The albedo-with-alpha group has to precede plain albedo: "alb" alone would otherwise match
    // the start of "alb_a" and the alpha target would be lost. The position of a pattern in the
    // flattened table is its entry number, so inserting one shifts the numbers after it; they are
    // valid only within a run.
    static const std::vector<Group> table = {
        {&sDiffuseAlpha, {"alba", "alb a"}},
        {&sDiffuse, {"albedo", "alb", "al", "a", "base colour map", "base color map", "basecolour map", "basecolor map",
                     "base colour", "base color", "base col", "base map", "basecolourmap", "basecolour", "basecolormap",
                     "basecolor", "basemap", "base", "colour map", "color map", "colourmap", "colormap", "colour",
                     "color", "col", "diffuse map", "diffusemap", "diffuse", "diff", "d"}},
        {&sGloss, {"glossiness map", "glossy map", "gloss map", "glossinessmap", "glossiness", "glossymap", "glossy",
                   "glossmap", "gloss", "glo", "gl", "g"}},
        {&sRoughness, {"rough map", "roughnessmap", "roughness", "roughmap", "rough", "rou", "rgh", "ro", "r"}},
        {&sSpecular, {"specularity map", "specular map", "specularitymap", "specularmap", "specularity", "specular",
                      "spec", "spc", "sp", "s"}},
        {&sMetalness, {"metalness map", "metallic map", "metal map", "metalnessmap", "metallicmap", "metalmap",
                       "metalness", "metallic", "metal", "met", "mtl", "mt", "m"}},
        {&sNormal, {"normals map", "normal map", "normalsmap", "normalmap", "normals", "normal", "norm", "nrml", "nor",
                    "nrm", "nm", "n"}},
        {&sParallax, {"parallax map", "parallaxmap", "parallax", "para", "par", "plx"}},
        {&sHeight, {"height map", "heightmap", "height", "h"}},
        {&sDisplacement, {"displacement map", "displacementmap", "displacement", "displace", "disp", "dsp"}},
        {&sScatter, {"subdermis map", "scatter colour", "scatter color", "scatter map", "skin map", "subdermismap",
                     "scattercolour", "scattercolor", "scattermap", "skinmap", "subdermis", "scatter", "dermis", "derm",
                     "skin"}},
        {&sFuzz, {"fuzz map", "fuzzmap", "fuzz", "fuz", "fz", "f"}},
        {&sEmissive, {"emission map", "emissive map", "emissionmap", "emissivemap", "emission", "emissive", "glow",
                      "emit", "em", "e"}},
        {&sAlpha, {"transmission map", "transparency map", "opacity map", "alpha map", "transmissionmap",
                   "transparencymap", "opacitymap", "alphamap", "transmission", "transparency", "opacity", "alpha"}},
        {&sOcclusion, {"ambientocclusion map", "ambient map", "occlusion map", "ao map", "ambientocclusionmap",
                       "ambientmap", "occlusionmap", "aomap", "ambientocclusion", "ambient", "occlusion", "amb", "ao"}},
        {&sCavity, {"cavity map", "cavitymap", "cavity", "cav", "c"}},
    };
    return table;
}

// Flattens the groups into one list, keeping their order, because parseFilename takes the first
// pattern that fits. It is built on the first call and not changed afterwards, so references and
// entry numbers stay good.
const std::vector<KeywordMapping>& KEYWORD_MAPPINGS()
{
    static const std::vector<KeywordMapping> table = [] {
        std::vector<KeywordMapping> out;
        for (const Group& g : groups()) {
            for (const char* pattern : g.patterns) {
                KeywordMapping m;
                std::string_view rest = pattern;
                // Cuts the pattern at its spaces: "base color map" becomes five tokens, three
                // words with a separator between each pair. The views stay valid because the
                // patterns are string literals.
                for (;;) {
                    const size_t space = rest.find(' ');
                    m.pattern.push_back({LiteralToken, rest.substr(0, space), 0});
                    if (space == std::string_view::npos)
                        break;
                    m.pattern.push_back({SeparatorToken, {}, 0});
                    rest = rest.substr(space + 1);
                }
                // Indexes 3 and 4 are the alpha and whole-texture places of the targets array;
                // plan uses the same numbers as channels.
                m.targets[3] = g.base->alpha;
                m.targets[4] = g.base->whole;
                out.push_back(std::move(m));
            }
        }
        return out;
    }();
    return table;
}

// Changes ASCII letters only, independent of the locale; the bytes of other characters pass
// through unchanged.
std::string lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

// The name without folder and extension, lower-cased.
std::string nameOf(const char* path)
{
    // A null path becomes an empty name, which yields no tokens and so no keyword.
    std::string name = path ? path : "";
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return lowercase(name);
}

// `name` must outlive the tokens (literals view into it).
std::vector<Token> parseFilename(const std::string& name)
{
    std::vector<Token> tokens;
    for (size_t i = 0; i < name.size();) {
        if (isSeparator(name[i])) {
            // Every separator character gives its own token, so "rock__albedo" has two in a row
            // and does not match "rock_albedo".
            tokens.push_back({SeparatorToken, {}, 0});
            ++i;
            continue;
        }
        size_t end = i;
        while (end < name.size() && !isSeparator(name[end]))
            ++end;
        tokens.push_back({LiteralToken, std::string_view(name).substr(i, end - i), 0});
        i = end;
    }
    // Tiles are marked before keywords are searched. A tile is a literal of exactly four digits
    // from 1001 up: "1001" qualifies, "0999" and "10010" stay literals. Only the first one in a
    // name is turned into a tile.
    for (Token& t : tokens) {
        if (t.kind != LiteralToken || t.text.size() != 4)
            continue;
        bool digits = true;
        for (char c : t.text)
            digits = digits && c >= '0' && c <= '9';
        // Four digits cannot overflow an int, and stoi is called only when all four characters are
        // digits, so it does not throw.
        const int value = digits ? std::stoi(std::string(t.text)) : 0;
        if (digits && value >= 1001) {
            t = {UDIMIdToken, {}, value};
            break;
        }
    }
    const std::vector<KeywordMapping>& mappings = KEYWORD_MAPPINGS();
    // The position in the name counts before the order of the table: in "metal_gloss" the token
    // "metal" is taken, although the gloss group stands earlier. The table order decides between
    // patterns that fit at the same position.
    for (size_t at = 0; at < tokens.size(); ++at) {
        for (size_t e = 0; e < mappings.size(); ++e) {
            const std::vector<Token>& pattern = mappings[e].pattern;
            // The pattern would run past the last token; this check keeps the index at + k in
            // range.
            if (pattern.size() > tokens.size() - at)
                continue;
            bool match = true;
            for (size_t k = 0; k < pattern.size() && match; ++k)
                match = tokensMatch(pattern[k], tokens[at + k]);
            if (!match)
                continue;
            // The whole pattern shrinks to one token, so spellings of different length still line
            // up: "rock_base_color" goes from five tokens to three, the same as "rock_normal".
            // Returning here leaves at most one keyword in a name.
            tokens.erase(tokens.begin() + (std::ptrdiff_t)at, tokens.begin() + (std::ptrdiff_t)(at + pattern.size()));
            tokens.insert(tokens.begin() + (std::ptrdiff_t)at, Token{KeywordToken, {}, (int)e});
            return tokens;
        }
    }
    return tokens;
}

}  // namespace

// Gives the table index of the keyword in the name, or -1 when there is none.
int TextureSetNames::keywordEntry(const char* path)
{
    // Held in a variable because the tokens view into it; a temporary passed straight to
    // parseFilename would be gone before the loop reads them.
    const std::string name = nameOf(path);
    for (const Token& t : parseFilename(name))
        if (t.kind == KeywordToken)
            return t.value;
    return -1;
}

// The slot of the whole-texture target, or 16 when the name has no keyword. "rock_normal.png"
// gives 1, "rock.png" gives 16.
uint32_t TextureSetNames::getSubroutineFromPath(const char* path)
{
    const int entry = keywordEntry(path);
    return entry < 0 ? 16u : KEYWORD_MAPPINGS()[(size_t)entry].targets[4].slot;
}

uint32_t getSubroutineFromPath(const char* path) { return TextureSetNames::getSubroutineFromPath(path); }

// Drops everything from the last underscore on and keeps the case: "Rock_Wall_Albedo.png" gives
// "Rock_Wall". Without an underscore the full name stays; a name whose only underscore comes first
// gives an empty string.
std::string TextureSetNames::materialName(const char* path)
{
    std::string name = FileSystem::removeFileExtension(FileSystem::removeDirectory(path ? path : "").c_str());
    const size_t underscore = name.rfind('_');
    if (underscore != std::string::npos)
        name.resize(underscore);
    return name;
}

// Collects records from the folder first and then settles each slot. The dropped file is not added
// on its own account: it enters through the listing like its siblings. If its name has no keyword,
// no file can both match it and carry one, so the slots stay empty.
TextureSetPlan TextureSetNames::plan(const char* path)
{
    TextureSetPlan plan;
    if (!path)
        return plan;
    // Kept for the whole function, since the dropped tokens view into this string.
    const std::string droppedName = nameOf(path);
    const std::vector<Token> dropped = parseFilename(droppedName);
    for (const Token& t : dropped)
        plan.udim = plan.udim || t.kind == UDIMIdToken;

    // Records by (keyword entry, channel): each entry offers its own targets.
    struct Found {
        int entry;
        uint32_t channel;
        TextureSetPlan::Record record;
    };
    std::vector<Found> found[TextureSetPlan::kSlots];
    std::vector<std::string> listing;
    {
        const std::string folder = FileSystem::getDirectoryOf(path);
        // A bare file name has no folder part, so the current directory is listed.
        FileSystem::listDirectory(listing, folder.empty() ? "." : folder.c_str(), FileType::IMAGE_ALL);
    }
    const std::vector<KeywordMapping>& mappings = KEYWORD_MAPPINGS();
    for (const std::string& file : listing) {
        const std::string name = nameOf(file.c_str());
        const std::vector<Token> tokens = parseFilename(name);
        // Equal counts are needed for the comparison by position below, which indexes both lists
        // with the same k.
        if (tokens.size() != dropped.size())
            continue;
        bool member = true;
        int entry = -1;
        for (size_t k = 0; k < tokens.size() && member; ++k) {
            member = tokensMatch(tokens[k], dropped[k]);
            if (tokens[k].kind == KeywordToken)
                entry = tokens[k].value;
        }
        if (!member || entry < 0)
            continue;
        // One file can serve several slots: an "alba" texture is recorded once for its alpha
        // target and once for the whole texture.
        for (uint32_t channel = 0; channel < 5; ++channel) {
            const MaterialFieldTarget& target = mappings[(size_t)entry].targets[channel];
            if (target.slot >= TextureSetPlan::kSlots)
                continue;
            std::vector<Found>& list = found[target.slot];
            Found* record = nullptr;
            // Files with the same keyword spelling share a record, which is how the tiles
            // "rock_albedo_1001" and "rock_albedo_1002" end up as two paths of one record. Another
            // spelling, such as "alb", is a different entry and gets its own.
            for (Found& f : list)
                if (f.entry == entry && f.channel == channel)
                    record = &f;
            if (!record) {
                list.push_back({entry, channel, {target, channel, {}}});
                // The pointer is taken after the push because growing the vector can move its
                // elements.
                record = &list.back();
            }
            record->record.paths.push_back(file);
        }
    }
    for (uint32_t slot = 0; slot < TextureSetPlan::kSlots; ++slot) {
        std::vector<Found>& list = found[slot];
        // Optional targets only fill a gap: as soon as one record in the slot is not optional, the
        // optional ones are dropped.
        bool anyRequired = false;
        for (const Found& f : list)
            anyRequired = anyRequired || !f.record.target.optional;
        const char* subroutine = nullptr;
        for (const Found& f : list) {
            if (anyRequired && f.record.target.optional)
                continue;
            // The first record kept decides the slot's subroutine, and records for another one are
            // left out. Gloss and roughness maps both aim at slot 6 with different subroutines, so
            // the one listed first wins, while occlusion and cavity maps share a subroutine and
            // can both stay.
            if (!subroutine)
                subroutine = f.record.target.subroutine;
            // Compares the text, because equal string literals are not guaranteed to share an
            // address.
            if (std::strcmp(subroutine, f.record.target.subroutine) == 0)
                plan.slots[slot].push_back(f.record);
        }
    }
    return plan;
}

}  // namespace qorv
