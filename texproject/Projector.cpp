/*
 * Keeps the settings that say how a texture is laid onto a surface, and turns them into matrices,
 * stored fields and a hash. The mode steers much of it: tile strip and decal values matter only in
 * their own modes, so both readers settle the mode before they decide which fields to look for.
 * Angles are held in degrees. The tiling ratio uvAspect is derived from uvScale and is what the
 * linked tiling setters use to move one axis with the other; the binary form does not store it but
 * works it out again on reading.
 */
#include "texproject/Projector.h"

#include "core/Hash.h"
#include "core/JSONObject.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// Feeds into Projector::getHash, so a change to any of the four settings also changes the
// projector's hash input.
uint64_t Projector::TileStripSettings::getHash() const
{
    return Hash().mix(variations).mix(features).mix(loopEnds).mix(randomize).value;
}

// The mode, the tile strip settings and skipUVTransform are set here because resetValues leaves
// them alone: a later reset keeps all three as they are.
Projector::Projector(Mode m) : mode(m)
{
    tileStrip = TileStripSettings();
    skipUVTransform = false;
    resetValues();
}

void Projector::resetValues()
{
    triplanarFade = 0.5f;
    triplanarFragNormal = 0.5f;
    clampPlanar = false;
    useSpriteSheet = true;
    decalDepth = 0.1f;
    decalDepthFalloff = 0.3f;
    decalOffset = -0.1f;
    decalBackfaceAngle = 80.0f;
    decalBackfaceFalloff = 0.7f;
    scaleFactor = 0.0f;
    decalUseOcclusion = false;
    decalNormalMapForCulling = false;
    translation = vec3(0.0f, 0.0f, 0.0f);
    rotation = vec3(0.0f, 0.0f, 0.0f);
    scale = vec3(1.0f, 1.0f, 1.0f);
    linkScale = true;
    uvOffset = vec2(0.0f, 0.0f);
    uvScale = vec2(1.0f, 1.0f);
    // Matches computeUVAspect for the unit scale set above, 1 / 1.
    uvAspect = 1.0f;
    uvRotation = 0.0f;
}

// Builds a frame from a position, the stored rotation and a size; the w parts are not used. The
// angles go in as Y, X, Z, and setTransform takes them out in that order, so the two must change
// together.
matrix Projector::getOrientation(const vec4& position, const vec4& size) const
{
    matrix m;
    m.translate(position.x, position.y, position.z);
    m.rotate(rotation.y, 1);
    m.rotate(rotation.x, 0);
    m.rotate(rotation.z, 2);
    m.scale(vec3(size.x, size.y, size.z));
    return m;
}

matrix Projector::getTransform() const
{
    return getOrientation(vec4(translation.x, translation.y, translation.z, 1.0f),
                          vec4(scale.x, scale.y, scale.z, 0.0f));
}

// Takes a matrix apart into translation, rotation and scale, the reverse of getTransform. If any
// element is NaN or infinite it returns before writing anything, so the projector keeps its old
// placement.
void Projector::setTransform(const matrix& m)
{
    for (float v : m.m)
        if (!std::isfinite(v))
            return;
    // Only the three axis columns are copied, and they are then made unit length and
    // perpendicular, so that neither scale nor position disturbs the angles.
    matrix frame;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            frame.m[4 * column + row] = m.m[4 * column + row];
    frame.orthoNormalize();
    float angles[3] = {0.0f, 0.0f, 0.0f};
    frame.getEulerAnglesYXZ(angles[0], angles[1], angles[2]);
    float* stored[3] = {&rotation.x, &rotation.y, &rotation.z};
    for (int a = 0; a < 3; ++a) {
        float radians = angles[a];
        // Brings negative angles into the 0 to 360 range: -1.5707964 becomes 4.712389, which is
        // stored as 270 degrees.
        if (radians < 0.0f)
            radians += 6.2831855f;
        // A negative zero would be stored and shown as "-0".
        radians += 0.0f;
        *stored[a] = radians * 57.295776f;
    }
    translation = vec3(m.m[12], m.m[13], m.m[14]);
    // Each scale is the length of a column of the matrix passed in, not of frame, whose columns
    // have been normalized. A column (3, 0, 4) gives 5. A length is never negative.
    float* sizes[3] = {&scale.x, &scale.y, &scale.z};
    for (int column = 0; column < 3; ++column) {
        const float* c = m.m + 4 * column;
        *sizes[column] = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
}

// The rotation stands between moves of 0.5 and -0.5, so it turns about the middle of the unit
// square and not about its corner.
matrix Projector::getUVTransform() const
{
    matrix m;
    m.scale(vec3(uvScale.x, uvScale.y, 1.0f));
    m.translate(0.5f, 0.5f, 0.0f);
    m.rotate(uvRotation, 2);
    m.translate(-0.5f, -0.5f, 0.0f);
    m.translate(uvOffset.x, uvOffset.y, 0.0f);
    return m;
}

// Stores the angle wrapped into 0 to 360, both ends allowed. 725 becomes 5 and -90 becomes 270.
// Whole turns keep to their side: 720 ends at 360, while -720 ends at 0. NaN and infinities become
// 0.
void Projector::setUVRotation(float degrees)
{
    // Stepping by 360 never ends for 1e30 or an infinity from a file or a script.
    if (!std::isfinite(degrees)) {
        uvRotation = 0.0f;
        return;
    }
    if (degrees > 360.0f) {
        degrees = std::fmod(degrees, 360.0f);
        // fmod gives 0 for a multiple of 360, and from above such a value is kept as a full turn.
        if (degrees == 0.0f)
            degrees = 360.0f;
    } else if (degrees < 0.0f) {
        degrees = std::fmod(degrees, 360.0f);
        if (degrees < 0.0f)
            degrees += 360.0f;
        // -360 steps up to exactly 0; fmod gives -0.
        degrees += 0.0f;
    }
    uvRotation = degrees;
}

// V tiling per U tiling: a scale of (4, 2) gives 0.5. The floor of 0.001 avoids a division by
// zero, so (0, 2) gives 2000.
float Projector::computeUVAspect() const { return uvScale.y / std::max(0.001f, uvScale.x); }

void Projector::setUVTransform(float scaleU, float scaleV, float offsetU, float offsetV, float rotationDegrees)
{
    uvScale = vec2(scaleU, scaleV);
    uvOffset = vec2(offsetU, offsetV);
    uvRotation = rotationDegrees;
    // The ratio is refreshed with the scale; otherwise the next linked edit would bring back the
    // old proportion.
    uvAspect = computeUVAspect();
}

void Projector::UVTranslate(float u, float v)
{
    uvOffset.x += u;
    uvOffset.y += v;
}

// Hands out the cosine in x and the sine in y, with degrees turned into radians first: 90 gives
// about (0, 1). The last two parts are always 0.
vec4 Projector::getUVRotationFunctions() const
{
    const float r = uvRotation * 0.017453292f;
    return vec4(std::cos(r), std::sin(r), 0.0f, 0.0f);
}

matrix Projector::getUVOrientation() const
{
    matrix m;
    m.rotate(uvRotation, 2);
    return m;
}

// A pure rotation is undone by the opposite angle, so no general matrix inverse is needed.
matrix Projector::getUVOrientationInv() const
{
    matrix m;
    m.rotate(-uvRotation, 2);
    return m;
}

// Multiplies the position only: with a factor of 100, a translation of 0.5 becomes 50, while scale
// and rotation stay.
void Projector::scaleSceneUnits(float factor)
{
    translation.x *= factor;
    translation.y *= factor;
    translation.z *= factor;
}

// The names are the stored format, and read must use the same ones. Vectors go out as consecutive
// floats starting at x, so their members must stay next to each other and in order.
void Projector::write(WriteBlock& block) const
{
    block.write("3dT", &translation.x, 3);
    block.write("3dR", &rotation.x, 3);
    block.write("3dS", &scale.x, 3);
    block.write("uvS", &uvScale.x, 2);
    block.write("uvO", &uvOffset.x, 2);
    block.write("uvRO", uvRotation);
    block.write("lnkS", linkScale);
    // The mode is stored as its low byte and as a full word. Modes are single bits in a mask, and
    // one above the eighth bit leaves a byte of 0, so only the word can carry it.
    block.write("surfMode", uint8_t(uint32_t(mode) & 0xFF));
    block.write("surfModX", uint32_t(mode));
    block.write("triFade", triplanarFade);
    block.write("triFnrm", triplanarFragNormal);
    block.write("clampPl", clampPlanar);
    block.write("sprtsht", useSpriteSheet);
    block.write("TSVars", tileStrip.variations);
    block.write("TSFeats", tileStrip.features);
    block.write("TSLoop", tileStrip.loopEnds);
    block.write("TSRand", tileStrip.randomize);
    if (!isDecal())
        return;
    block.write("declDpt", decalDepth);
    block.write("declDF", decalDepthFalloff);
    block.write("declOff", decalOffset);
    block.write("declBA", decalBackfaceAngle);
    block.write("declBF", decalBackfaceFalloff);
    block.write("declOccl", decalUseOcclusion);
    block.write("declNorm", decalNormalMapForCulling);
}

void Projector::read(const ReadBlock& block)
{
    block.read("3dT", &translation.x, 3);
    block.read("3dR", &rotation.x, 3);
    block.read("3dS", &scale.x, 3);
    // The ratio is not stored, so it is recomputed as soon as a tiling has been read.
    if (block.read("uvS", &uvScale.x, 2))
        uvAspect = computeUVAspect();
    block.read("uvO", &uvOffset.x, 2);
    block.read("uvRO", &uvRotation);
    block.read("lnkS", &linkScale);
    uint8_t modeByte = 0;
    const bool hasByte = block.read("surfMode", &modeByte);
    uint32_t modeWord = 0;
    // A word that is present and not 0 wins, and otherwise the byte is used. With neither, the
    // projector keeps the mode it had.
    if (block.read("surfModX", &modeWord) && modeWord != 0)
        mode = Mode(modeWord);
    else if (hasByte)
        mode = Mode(modeByte);
    block.read("triFade", &triplanarFade);
    block.read("triFnrm", &triplanarFragNormal);
    block.read("clampPl", &clampPlanar);
    block.read("sprtsht", &useSpriteSheet);
    block.read("TSVars", &tileStrip.variations);
    block.read("TSFeats", &tileStrip.features);
    block.read("TSLoop", &tileStrip.loopEnds);
    block.read("TSRand", &tileStrip.randomize);
    // Asks about the mode just read, so the mode has to be read before this point. It mirrors the
    // early return in write.
    if (!isDecal())
        return;
    block.read("declDpt", &decalDepth);
    block.read("declDF", &decalDepthFalloff);
    block.read("declOff", &decalOffset);
    block.read("declBA", &decalBackfaceAngle);
    block.read("declBF", &decalBackfaceFalloff);
    block.read("declOccl", &decalUseOcclusion);
    block.read("declNorm", &decalNormalMapForCulling);
}

// Fills the given object, creating its storage if it has none, and returns the same object so that
// calls can be chained. Unlike the binary form, it writes tile strip values only in that mode.
JSONObject& Projector::toJSON(JSONObject& object) const
{
    if (!object.isValid())
        object.initStorage();
    object.setVec3("translation", &translation.x);
    object.setVec3("rotation", &rotation.x);
    object.setVec3("scale", &scale.x);
    object.setVec2("UVScale", &uvScale.x);
    object.setVec2("UVOffset", &uvOffset.x);
    object.set("UVRotation", uvRotation);
    object.set("linkScale", linkScale);
    object.set("surfaceMode", int(mode));
    object.set("triplanarFade", triplanarFade);
    object.set("triplanarFragNormal", triplanarFragNormal);
    object.set("useSpriteSheet", useSpriteSheet);
    if (mode == TileStrip) {
        object.set("tilestripVariations", int(tileStrip.variations));
        object.set("tilestripFeatures", int(tileStrip.features));
        object.set("tileStripLoopEnds", tileStrip.loopEnds);
        object.set("tileStripRandomize", tileStrip.randomize);
    }
    if (isDecal()) {
        object.set("decalDepth", decalDepth);
        object.set("decalDepthFalloff", decalDepthFalloff);
        object.set("decalOffset", decalOffset);
        object.set("decalBackfaceAngle", decalBackfaceAngle);
        object.set("decalNormalMapForCulling", decalNormalMapForCulling);
        object.set("decalUseOcclusion", decalUseOcclusion);
        object.set("decalBackfaceFalloff", decalBackfaceFalloff);
    }
    return object;
}

void Projector::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    object.getVec3("translation", &translation.x);
    object.getVec3("rotation", &rotation.x);
    object.getVec3("scale", &scale.x);
    object.getVec2("UVScale", &uvScale.x);
    object.getVec2("UVOffset", &uvOffset.x);
    object.get("UVRotation", uvRotation);
    object.get("linkScale", linkScale);
    // The mode comes before the tile strip and decal blocks because both test it. Without the key,
    // the present mode decides which of them are read.
    int storedMode = 0;
    if (object.get("surfaceMode", storedMode))
        mode = Mode(uint32_t(storedMode));
    object.get("triplanarFade", triplanarFade);
    object.get("triplanarFragNormal", triplanarFragNormal);
    // Set first so that an object without this key ends up with true, whatever the projector held
    // before.
    useSpriteSheet = true;
    object.get("useSpriteSheet", useSpriteSheet);
    if (mode == TileStrip) {
        int value = 0;
        if (object.get("tilestripVariations", value))
            tileStrip.variations = value;
        if (object.get("tilestripFeatures", value))
            tileStrip.features = value;
        object.get("tileStripLoopEnds", tileStrip.loopEnds);
        object.get("tileStripRandomize", tileStrip.randomize);
    }
    if (isDecal()) {
        object.get("decalDepth", decalDepth);
        object.get("decalDepthFalloff", decalDepthFalloff);
        object.get("decalOffset", decalOffset);
        object.get("decalBackfaceAngle", decalBackfaceAngle);
        object.get("decalNormalMapForCulling", decalNormalMapForCulling);
        object.get("decalUseOcclusion", decalUseOcclusion);
        object.get("decalBackfaceFalloff", decalBackfaceFalloff);
    }
}

// Lists the entries whose mode bit is set in the mask, in table order: a mask of UV and TriPlanar
// gives "UV", then "Tri-Planar". A mask with none of the bits gives an empty list.
std::vector<Projector::MethodEntry> Projector::methodsForMask(uint32_t allowedModes)
{
    // "Planar" appears twice, once for the surface mode and once for the decal mode, so an entry
    // must be told apart by its mode and not by its name.
    static const MethodEntry kMethods[] = {
        {"3D", Positional},         {"UV", UV},          {"Tri-Planar", TriPlanar},   {"Fit To Brush", FitToBrush},
        {"Planar", Planar},         {"Fit To Spline", FitToSpline}, {"Tile Strip", TileStrip},
        {"Planar", DecalPlanar},    {"Sticker", DecalSticker},      {"SPLINE", DecalSpline},
    };
    std::vector<MethodEntry> offered;
    for (const MethodEntry& entry : kMethods)
        if (allowedModes & uint32_t(entry.mode))
            offered.push_back(entry);
    return offered;
}

// When linked, V follows by the ratio: with uvAspect 0.5, a U of 8 sets V to 4. When not linked, V
// stays and the ratio is taken anew, so linking later holds the proportion reached by then.
void Projector::setLinkedUTiling(float u)
{
    uvScale.x = u;
    if (linkScale)
        uvScale.y = uvAspect * u;
    else
        uvAspect = computeUVAspect();
}

// The same link seen from V: with uvAspect 0.5, a V of 4 sets U to 8. The floor keeps a ratio of 0
// from dividing by zero.
void Projector::setLinkedVTiling(float v)
{
    uvScale.y = v;
    if (linkScale)
        uvScale.x = v / std::max(0.001f, uvAspect);
    else
        uvAspect = computeUVAspect();
}

// Size and tiling are reciprocals: 0.25 gives 4. Anything below 0.0001, negative values included,
// gives 10000, which is also 1 / 0.0001, so there is no jump at the limit.
float Projector::decalSizeToTiling(float size) { return size < 0.0001f ? 10000.0f : 1.0f / size; }

float Projector::tilingToDecalSize(float tiling) { return tiling < 0.0001f ? 10000.0f : 1.0f / tiling; }

// Raises values that are too low and leaves the rest: at least one variation, and no negative
// feature count.
void Projector::sanitizeTileStrip()
{
    tileStrip.variations = std::max(tileStrip.variations, 1);
    tileStrip.features = std::max(tileStrip.features, 0);
}

// The seed lets a caller fold this into a larger hash. uvAspect and linkScale are left out: they
// steer how tiling edits behave, and projectors that differ only in them hash alike.
uint64_t Projector::getHash(uint64_t seed) const
{
    Hash h(seed);
    for (float v : {translation.x, translation.y, translation.z, rotation.x, rotation.y, rotation.z, scale.x, scale.y,
                    scale.z, uvScale.x, uvScale.y, uvOffset.x, uvOffset.y, uvRotation})
        h.mix(v);
    h.mix(uint32_t(mode));
    // Decal values are mixed in for every mode, so changing one alters the hash input even when
    // the present mode is not a decal.
    for (float v : {decalDepth, decalDepthFalloff, decalOffset, decalBackfaceAngle, decalBackfaceFalloff, scaleFactor})
        h.mix(v);
    h.mix(decalUseOcclusion).mix(decalNormalMapForCulling).mix(triplanarFade).mix(triplanarFragNormal);
    h.mix(clampPlanar).mix(useSpriteSheet).mix(tileStrip.getHash());
    return h.value;
}

}  // namespace qorv
