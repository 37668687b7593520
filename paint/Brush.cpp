/*
 * Clamps, hashes and edits a brush, and carries it to and from two stored forms: tagged binary
 * blocks and preset JSON. The binary form depends on order: write and read walk the same parameter
 * table, and flags in the first block tell the reader which later blocks to expect. JSON goes by
 * key instead, with a manifest selecting the parts that are written. Both readers finish with
 * checkBounds, so stored values meet the same limits as edited ones.
 */
#include "paint/Brush.h"

#include "core/FileStream.h"
#include "core/Hash.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

// The block order of the parameters (the slot order is another).
constexpr BrushParameter BrushPreset::*kBrushBlockOrder[] = {
    &BrushPreset::hardness, &BrushPreset::spacing, &BrushPreset::size,  &BrushPreset::positionJitter,
    &BrushPreset::opacity,  &BrushPreset::flow,    &BrushPreset::angle, &BrushPreset::squish,
    &BrushPreset::warp,     &BrushPreset::tightness,
};

// The JSON order of the parameters and their keys.
struct BrushJsonParam {
    // Looked up as an object that holds one whole parameter. The member pointer beside it lets
    // toJSON and fromJSON share this table for whichever brush they run on.
    const char* key;
    BrushParameter BrushPreset::*member;
};
constexpr BrushJsonParam kBrushJsonOrder[] = {
    {"size", &BrushPreset::size},       {"opacity", &BrushPreset::opacity},
    {"hardness", &BrushPreset::hardness}, {"tightness", &BrushPreset::tightness},
    {"flow", &BrushPreset::flow},       {"positionJitter", &BrushPreset::positionJitter},
    {"spacing", &BrushPreset::spacing}, {"angle", &BrushPreset::angle},
    {"squish", &BrushPreset::squish},   {"warp", &BrushPreset::warp},
};

// A part counts as selected unless the manifest turns it off: the result starts as true and
// changes only when a valid manifest supplies a value for the key.
bool brushManifestPart(const JSONObject& manifest, const char* key)
{
    bool on = true;
    if (manifest.isValid())
        manifest.get(key, on);
    return on;
}

SmartReference<TextureResource> brushTextureFromDesc(const std::string& descriptor)
{
    return TextureResource::createFromDesc(descriptor.c_str(), rux::TextureDesc(), kBrushTextureLoadFlags, nullptr,
                                           true);
}

}  // namespace

// Call it after writing fields directly. Code that adds a step to a value can leave the limits to
// this instead of testing them itself.
void Brush::checkBounds()
{
    projection.checkBounds();
    BrushPreset::checkBounds();
    symmetry.checkBounds(BrushSymmetrySettings::kMaxBrushCount);
    stencil.checkBounds();
}

uint64_t Brush::getHash() const
{
    // The projection's hash starts the chain, symmetry and stencil are mixed in, and the result
    // seeds the preset's own hash. A field added to this class rather than to one of those parts
    // has to be mixed in here before it can tell two brushes apart.
    Hash h(projection.getHash());
    h.mix(symmetry.getHash()).mix(stencil.getHash());
    return BrushPreset::getHash(h.value);
}

uint64_t Brush::getHash(uint64_t seed) const
{
    // The brush enters the seed's chain as one finished value, so the composite does not depend on
    // how the parts are combined inside.
    return Hash(seed).mix(getHash()).value;
}

bool Brush::requiresPrepass() const
{
    const BrushProjectionMode m = projection.mode();
    // UV and Sticker answer false whatever the two flags say. Screen with only distortion
    // compensation on gives true; Sticker with both flags on gives false.
    return m != BrushProjectionMode::UV && m != BrushProjectionMode::Sticker &&
           (projection.occlusion || projection.distortionCompensation);
}

bool Brush::paintSingleSubMesh() const
{
    const BrushProjectionMode m = projection.mode();
    // Sticker ignores the singleMesh flag and gives true; UV ignores it and gives false. In the
    // other alignments the flag decides.
    return m == BrushProjectionMode::Sticker || (m != BrushProjectionMode::UV && projection.singleMesh);
}

void Brush::applyDelta(const Brush& before, const Brush& after)
{
    for (int i = 0; i < kSlotCount; ++i) {
        // The cast relies on the slots being numbered from 0 without gaps.
        const BrushSlot slot = static_cast<BrushSlot>(i);
        parameter(slot).applyDelta(before.parameter(slot), after.parameter(slot));
    }
    // Textures are compared by pointer, so one image held as two resources counts as a change.
    if (after.texture.get() != before.texture.get())
        texture = after.texture;
    // Copied only when the edit itself changed it. If before and after are both false while this
    // brush has true, it stays true.
    if (after.adaptiveFlow != before.adaptiveFlow)
        adaptiveFlow = after.adaptiveFlow;
    projection.applyDelta(before.projection, after.projection);
}

JSONObject Brush::presetManifest()
{
    JSONObject manifest;
    // A new object has no storage, so it is made before the first key is set.
    manifest.initStorage();
    manifest.set("Brush Tip", true);
    manifest.set("Brush Projection", true);
    return manifest;
}

JSONObject Brush::toJSON(const JSONObject& manifest) const
{
    const bool tip = brushManifestPart(manifest, "Brush Tip");
    const bool proj = brushManifestPart(manifest, "Brush Projection");
    const bool sym = brushManifestPart(manifest, "Brush Symmetry");
    const bool sten = brushManifestPart(manifest, "Brush Stencil");
    JSONObject json;
    // Symmetry and stencil do not count here: with tip and projection both off they are dropped
    // even when the manifest selects them. A manifest from presetManifest names neither, so by the
    // rule for absent keys it writes all four parts.
    if (!tip && !proj)
        return json;
    json.initStorage();
    json.set("name", name);
    if (tip) {
        json.set("directional", directional);
        json.set("adaptiveFlow", adaptiveFlow);
        // Without a tip the "texture" key is left out, which fromJSON takes as an order to clear
        // the tip.
        if (texture.get()) {
            JSONObject tex = json.createObject("texture");
            texture->toJSON(&tex);
            json.set("texContrast", texContrast);
        }
        json.set("texFrames", int(texFrames));
        for (const BrushJsonParam& p : kBrushJsonOrder)
            (this->*p.member).toJSON(json.createObject(p.key));
    }
    if (proj)
        json.addObjectByCopy(projection.toJSON(), "projection");
    if (sym)
        json.addObjectByCopy(symmetry.toJSON(), "symmetry");
    if (sten)
        json.addObjectByCopy(stencil.toJSON(), "stencil");
    // Belongs to no manifest part, so it is written whenever there is an object at all.
    json.set("laziness", int(smoothing.laziness));
    return json;
}

void Brush::fromJSON(const JSONObject& object)
{
    if (!object.isValid())
        return;
    // Without this reset, a preset that has no "warp" would keep the warp of the brush it is
    // loaded over.
    warp = BrushPreset().warp;
    object.get("name", name);
    object.get("directional", directional);
    object.get("adaptiveFlow", adaptiveFlow);
    JSONObject tex = object.getObject("texture");
    // An array under this key is treated like a missing texture and clears the tip.
    if (tex.isValid() && !tex.isArray()) {
        // Tips are always mipmapped and never wrapped.
        tex.set("mipmaps", true);
        tex.set("wrap", 0);
        texture = TextureResource::createFromJSON(&tex, kBrushTextureLoadFlags);
        // Set before the lookup, so a preset without a contrast does not inherit the previous
        // tip's.
        texContrast = 1.0f;
        object.get("texContrast", texContrast);
    } else {
        texture = nullptr;
    }
    texFrames = 1;
    object.get("texFrames", texFrames);
    projection.fromJSON(object.getObject("projection"));
    for (const BrushJsonParam& p : kBrushJsonOrder)
        (this->*p.member).fromJSON(object.getObject(p.key));
    symmetry.fromJSON(object.getObject("symmetry"));
    stencil.fromJSON(object.getObject("stencil"));
    object.get("laziness", smoothing.laziness);
    // Comes last, when every field has its loaded value.
    checkBounds();
}

void Brush::write(Serializer& serializer) const
{
    WriteBlock block("BRSH", serializer);
    block.write("name", name);
    // Stored as one byte; read takes the same width.
    block.write("shape", uint8_t(shape));
    block.write("dir", directional);
    block.write("adaptFlo", adaptiveFlow);
    block.write("pixel", pixel);
    // These two flags announce that the warp and tightness blocks follow. Both are constant
    // because the loop at the end writes all ten parameters.
    block.write("haswarp", true);
    block.write("hastight", true);
    // Written even when false, so the reader can tell a brush without a tip from a block that
    // lacks the field.
    const bool hasTex = texture.get() != nullptr;
    block.write("hasTex", hasTex);
    if (hasTex) {
        block.write("tex", texture->toStringDesc(true));
        block.write("texCtrst", texContrast);
        block.write("texSeq", texSequential);
    }
    block.write("texFrms", texFrames);
    block.write("projMode", projection.projectionMode);
    block.write("sizeMode", projection.sizeMode);
    block.write("falloff", projection.falloffAmount);
    block.write("maxAngle", projection.maxAngle);
    block.write("distComp", projection.distortionCompensation);
    block.write("occl", projection.occlusion);
    block.write("refnorm", projection.refNormal);
    block.write("testnorm", projection.normalMode);
    block.write("onemesh", projection.singleMesh);
    block.write("laziness", smoothing.laziness);
    block.write("symEnabl", symmetry.enabled);
    block.write("symType", symmetry.type);
    block.write("symCount", symmetry.radialCount);
    // Tells the reader to look for "moresym" after this block.
    block.write("twoSyms", true);
    // The first attachment puts its fields straight into this block. The second uses the same
    // field names, which is why it gets a block of its own.
    symmetry.attachment[0].write(block);
    block.write("axisprst", symmetry.axisPreset[0]);
    block.write("objectID", symmetry.objectId);
    block.write("flip", symmetry.flip);
    const bool hasStencil = stencil.texture.get() != nullptr;
    block.write("hasStncl", hasStencil);
    if (hasStencil)
        block.write("stntex", stencil.texture->toStringDesc(true));
    block.write("stenTU", stencil.tileU);
    block.write("stenTV", stencil.tileV);
    block.write("stenOX", stencil.offsetX);
    block.write("stenOY", stencil.offsetY);
    block.write("stenRot", stencil.rotation);
    block.write("stenRep", stencil.repeat);
    block.write("stenInv", stencil.invert);
    block.write("stenFade", stencil.fade);
    block.write("stenable", stencil.enabled);
    block.write("stenBlur", stencil.blur);
    block.write("stenBrit", stencil.brightness);
    block.write("stenCont", stencil.contrast);
    // Closes this block before the next one begins on the same serializer.
    block.commit();

    WriteBlock more("moresym", serializer);
    symmetry.attachment[1].write(more);
    more.write("axisprst", symmetry.axisPreset[1]);
    more.commit();

    // The table's order is part of the stored format. The blocks share one tag, so read can tell
    // them apart only by position.
    for (BrushParameter BrushPreset::*p : kBrushBlockOrder)
        (this->*p).write(serializer);
}

void Brush::read(Serializer& serializer)
{
    // These stay false when the block or the field is absent. The parameter loop then tries eight
    // blocks instead of ten, and no second symmetry block is looked for.
    bool hasWarp = false, hasTight = false, twoSyms = false;
    // Only the brush's own block: a forward search would take a later brush's.
    if (serializer.nextBlockIs("BRSH")) {
        ReadBlock block("BRSH", serializer);
        block.read("name", &name);
        // Starts at 0, and a missing field also gives 0 rather than the shape the brush had.
        uint8_t shapeByte = 0;
        shape = block.read("shape", &shapeByte) ? shapeByte : 0;
        block.read("dir", &directional);
        block.read("adaptFlo", &adaptiveFlow);
        block.read("pixel", &pixel);
        block.read("haswarp", &hasWarp);
        block.read("hastight", &hasTight);
        bool hasTex = false;
        // With no "hasTex" field the current tip stays. False clears it, and true loads the stored
        // descriptor, first passed through correctTipDescriptor when the stream has the scene-file
        // hint. A clipboard stream has another hint, so its descriptor is used as written.
        if (block.read("hasTex", &hasTex)) {
            std::string descriptor;
            if (!hasTex)
                texture = nullptr;  // a brush stored without a tip has none
            else if (block.read("tex", &descriptor))
                texture = brushTextureFromDesc(serializer.hint == Serializer::HintSceneFile
                                                   ? correctTipDescriptor(descriptor)
                                                   : descriptor);
        }
        texContrast = 1.0f;
        block.read("texCtrst", &texContrast);
        block.read("texSeq", &texSequential);
        texFrames = 1;
        block.read("texFrms", &texFrames);
        // Starting from a fresh value gives each absent projection field its default instead of
        // the old brush's setting. Smoothing and stencil below are reset for the same reason,
        // while symmetry is not, so its absent fields keep their values.
        projection = BrushProjectionSettings();
        block.read("projMode", &projection.projectionMode);
        block.read("sizeMode", &projection.sizeMode);
        block.read("falloff", &projection.falloffAmount);
        block.read("maxAngle", &projection.maxAngle);
        block.read("distComp", &projection.distortionCompensation);
        block.read("occl", &projection.occlusion);
        block.read("refnorm", &projection.refNormal);
        block.read("testnorm", &projection.normalMode);
        block.read("onemesh", &projection.singleMesh);
        smoothing = InputSmoothingParams();
        block.read("laziness", &smoothing.laziness);
        block.read("symEnabl", &symmetry.enabled);
        int32_t symType = 0;
        // Any other number, such as 7, leaves the type as it was.
        if (block.read("symType", &symType) && (symType == 0 || symType == 1))
            symmetry.type = symType;
        block.read("symCount", &symmetry.radialCount);
        block.read("twoSyms", &twoSyms);
        symmetry.attachment[0].read(block);
        block.read("axisprst", &symmetry.axisPreset[0]);
        block.read("objectID", &symmetry.objectId);
        block.read("flip", &symmetry.flip);
        stencil = BrushStencilSettings();
        bool hasStencil = false;
        std::string stencilDescriptor;
        // The reset above has already dropped the old stencil texture, so nothing needs clearing
        // when the flag is false or the descriptor is missing.
        if (block.read("hasStncl", &hasStencil) && hasStencil && block.read("stntex", &stencilDescriptor))
            stencil.texture = brushTextureFromDesc(stencilDescriptor);
        block.read("stenTU", &stencil.tileU);
        block.read("stenTV", &stencil.tileV);
        block.read("stenOX", &stencil.offsetX);
        block.read("stenOY", &stencil.offsetY);
        block.read("stenRot", &stencil.rotation);
        block.read("stenRep", &stencil.repeat);
        block.read("stenInv", &stencil.invert);
        block.read("stenFade", &stencil.fade);
        block.read("stenable", &stencil.enabled);
        block.read("stenBlur", &stencil.blur);
        block.read("stenBrit", &stencil.brightness);
        block.read("stenCont", &stencil.contrast);
    }
    // The flag is tested first. If it is set but another block comes next, the second attachment
    // is left alone and the stream is not advanced here.
    if (twoSyms && serializer.nextBlockIs("moresym")) {
        ReadBlock more("moresym", serializer);
        symmetry.attachment[1].read(more);
        more.read("axisprst", &symmetry.axisPreset[1]);
    }
    for (BrushParameter BrushPreset::*p : kBrushBlockOrder) {
        // Skipping matters because the parameter blocks share a tag. With tightness stored but not
        // warp, reading warp anyway would take the tightness block.
        if (p == &BrushPreset::warp && !hasWarp)
            continue;
        if (p == &BrushPreset::tightness && !hasTight)
            continue;
        (this->*p).read(serializer);
    }
    checkBounds();
}

void Brush::saveFile(const char* path) const
{
    FileStream stream(path, FileStream::Write);
    // The same hint as in readFile; on reading it turns on the tip descriptor correction.
    Serializer serializer(&stream, Serializer::HintSceneFile);
    write(serializer);
}

bool Brush::readFile(const char* path)
{
    FileStream stream;
    if (!stream.open(path, FileStream::Read))
        return false;
    Serializer serializer(&stream, Serializer::HintSceneFile);
    read(serializer);
    // Reports that the file opened, not what was found in it.
    return true;
}

// For "tips/leaf_12x.png" the folder and extension are cut to leave "leaf_12x", and the number
// after the last underscore gives 12. The value is not limited here; each caller applies its own
// range.
int Brush::pullFrameCountFromFilename(const char* path)
{
    std::string base = path ? path : "";
    const size_t slash = base.find_last_of('/');
    if (slash != std::string::npos)
        base.erase(0, slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.erase(dot);
    // A null path, or a name such as ".png", ends up empty, and back() must not be called on an
    // empty string.
    if (base.empty())
        return -1;
    if (base.back() == 'X')
        base.back() = 'x';
    const size_t underscore = base.find_last_of('_');
    // The scan below succeeds once it has a number, whatever follows it, so the closing x has to
    // be tested here.
    if (base.back() != 'x' || underscore == std::string::npos)
        return -1;
    int frames = 0;
    if (std::sscanf(base.c_str() + underscore + 1, "%ix", &frames) != 1)
        return -1;
    return frames;
}

std::string Brush::correctTipDescriptor(std::string descriptor)
{
    // Replaces single characters, so the length never changes: "mip 0 wrap 1" becomes "mip 1 wrap
    // 0". The digit sits four characters after the start of the match.
    const size_t mip = descriptor.find("mip 0");
    if (mip != std::string::npos)
        descriptor[mip + 4] = '1';
    const size_t wrap = descriptor.find("wrap ");
    // The length test covers a descriptor that ends right after "wrap ", where there is no digit
    // to replace.
    if (wrap != std::string::npos && wrap + 5 < descriptor.size())
        descriptor[wrap + 5] = '0';
    return descriptor;
}

}  // namespace qorv
