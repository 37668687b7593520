/*
 * Implements the albedo classes: each one names its shader entries in build and packs a small
 * parameter record in bindParams from the layer data it created. The data constructors list the
 * editable fields, whose names also serve as lookup keys. The vertex class reuses the map's entry
 * and record and adds switches to word 0. The gradient class also turns its colour table into a
 * one-row texture, cached by the field's hash, and binds that beside the map. Layer data of the
 * wrong type makes bindParams return before it reserves anything.
 */
#include "material/subroutines/SRAlbedo.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/AlbedoRecord.h"
#include "rux/src/Texture.h"

#include "rux/src/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace matrecord;
using namespace srpack;

namespace {

const float kAlbedoWhite[3] = {1.0f, 1.0f, 1.0f};

// Width in the low 16 bits, height in the high 16; halved when the texture's flags
// say it is kept at half size (bit 8).
uint32_t sizeWord(const TextureResource* texture)
{
    // For example, a 2048 x 1024 texture with bit 8 set counts as 1024 x 512 and packs to
    // 0x02000400.
    const rux::TextureDesc& desc = texture->getDesc();
    uint32_t w = desc.width, h = desc.height;
    if (texture->getFlags() & (1u << 8)) {
        w >>= 1;
        h >>= 1;
    }
    return (w & 0xffffu) | (h & 0xffffu) << 16;
}

// The field receives a pointer to color, so the caller must pass a member that lives as long as
// its field list. The clamp flag goes into the map's texture description; the gradient class is
// the one that sets it.
void addMapAndColor(MaterialSubroutineData& data, SmartReference<TextureResourceSet>& map, float* color,
                    bool clamp)
{
    data.addField(new MatFieldTextures("Albedo Map", map, "material_albedo_albedo", materialTextureDesc(true, clamp),
                                       kFieldLoadFlags, false),
                  false, false, true, true, true);
    data.addField(new MatFieldColor("Color", color, "material_albedo_color", 2), true, true, true, false, true);
}

}  // namespace

// ---- SRAlbedoMap

SRAlbedoMapData::SRAlbedoMapData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    addMapAndColor(*this, albedoMap, color, false);
}

MatField* SRAlbedoMapData::getDeprecatedField(const char* name)
{
    // Returning the current field lets the old line load straight into albedoMap. Other names, and
    // a null name, give null.
    if (name && std::strcmp(name, "Color Map") == 0)
        return getField("Albedo Map");
    return nullptr;
}

void SRAlbedoMap::build(MaterialPass, ShaderResourceDesc& desc)
{
    desc.subroutines.push_back({"albedo/albedoMap", {}});
}

void SRAlbedoMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                             const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRAlbedoMapData*>(data);
    if (!d)
        return;
    // The record is 16 bytes: the map word at 0 and three colour floats from 4 to 15.
    writeRecord(binder, *d, reserve(binder, 16));
}

// The caller reserves the bytes, which lets SRAlbedoVertex fill the same record and then add its
// own bits.
void SRAlbedoMap::writeRecord(Binder& binder, const SRAlbedoMapData& d, uint8_t* r)
{
    putWord(r, 0, textureWord(binder, d.albedoMap, -1));
    putColor(r, 4, d.color, kAlbedoWhite, 1.0f);
}

SmartReference<MaterialSubroutineData> SRAlbedoMap::createNewLayerData(bool firstLayer)
{
    return layerData<SRAlbedoMapData>(*this, firstLayer);
}

void SRAlbedoMap::getRenderToTextureShapes(uint32_t layer, std::vector<RenderToTextureShape>& shapes)
{
    // A layer without a map, or with an empty set, adds no shape, so the list can be shorter than
    // the number of layers.
    const auto* d = dynamic_cast<const SRAlbedoMapData*>(getLayerData(layer));
    if (!d || !d->albedoMap || d->albedoMap->getEntries().empty())
        return;
    shapes.push_back({d->albedoMap->getRows(), d->albedoMap->getColumns()});
}

void SRAlbedoMap::getRenderToTextureSizes(uint32_t layer, std::vector<uint32_t>& sizes, int32_t row, int32_t column)
{
    const auto* d = dynamic_cast<const SRAlbedoMapData*>(getLayerData(layer));
    if (!d || !d->albedoMap || d->albedoMap->getEntries().empty())
        return;
    // A negative row or column names no tile, so the first valid texture supplies the size.
    if (row < 0 || column < 0) {
        if (const TextureResource* first = d->albedoMap->firstValidOrDefault(nullptr))
            sizes.push_back(sizeWord(first));
    }
    if (const TextureResource* tile = d->albedoMap->at(row, column))
        sizes.push_back(sizeWord(tile));
}

// ---- SRAlbedoVertex

SRAlbedoVertexData::SRAlbedoVertexData(MaterialSubroutine* owner) : SRAlbedoMapData(owner)
{
    // The base constructor has already added the map and the colour, so these switches follow them
    // in the field list.
    addField(new MatFieldBool("Vertex Color", vertexColor, "material_albedoVertex_vertexOn"), false, false, false,
             false, true);
    addField(new MatFieldBool("sRGB Color", sRGBColor, "material_albedoVertex_sRgbOn"), false, false, false, false,
             true);
    addField(new MatFieldBool("Vertex Alpha", vertexAlpha, "material_albedoVertex_vertexAlphaOn"), true, false, false,
             false, true);
}

void SRAlbedoVertex::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    desc.subroutines.push_back({"albedo/albedoVertex", {}});
    // The map's entry is still needed, since the record keeps the map's layout; it goes in after
    // the vertex entry.
    SRAlbedoMap::build(pass, desc);
}

void SRAlbedoVertex::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRAlbedoVertexData*>(data);
    if (!d)
        return;
    // The map's record with the switches ORed into word 0. One reservation: the binder
    // zeroes what it reserves, so reserving again would drop the map's bytes.
    uint8_t* r = reserve(binder, 16);
    writeRecord(binder, *d, r);
    // This has to follow writeRecord, which stores word 0 whole and would wipe the bits. With the
    // default switches, vertex and sRGB colour on and alpha off, it adds 0x28000000.
    orWord(r, 0, (d->vertexColor ? 1u << 27 : 0u) | (d->vertexAlpha ? 1u << 28 : 0u) | (d->sRGBColor ? 1u << 29 : 0u));
}

SmartReference<MaterialSubroutineData> SRAlbedoVertex::createNewLayerData(bool firstLayer)
{
    return layerData<SRAlbedoVertexData>(*this, firstLayer);
}

// ---- SRAlbedoGradientMap

SRAlbedoGradientMapData::SRAlbedoGradientMapData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    addMapAndColor(*this, albedoMap, color, true);
    addField(new MatFieldGradient("Gradient Slider", gradient, nullptr, "material_albedo_albedo"), true, false, true,
             false, true);
}

// Const because bindParams only has const layer data; the cached texture and its hash are mutable
// for that reason. The result is owned by this object, so callers get a borrowed pointer that a
// later rebuild can replace.
TextureResource* SRAlbedoGradientMapData::rampTexture() const
{
    if (!RenderDevice::isBooted())
        return nullptr;
    const MatField* field = getField("Gradient Slider");
    const uint64_t hash = field ? field->getHash() : 0;
    // Testing mRamp first matters on the first call, when mRampHash is still 0 and could equal the
    // hash of a missing field.
    if (mRamp && hash == mRampHash)
        return mRamp.get();
    // Brings the gradient up to date before its table is read.
    gradient.validateCurrentTexture();
    const std::vector<vec4>& table = gradient.getSRGBTable();
    if (table.empty())
        return nullptr;
    std::vector<uint8_t> texels(table.size() * 4);
    // NaN is replaced before the clamp, which would pass it on to lround with an unspecified
    // result. A value of 0.5 gives 127.5 and rounds to 128.
    auto byte = [](float v) { return uint8_t(std::lround(std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < table.size(); ++i) {
        texels[4 * i + 0] = byte(table[i].z);  // BGRA
        texels[4 * i + 1] = byte(table[i].y);
        texels[4 * i + 2] = byte(table[i].x);
        texels[4 * i + 3] = byte(table[i].w);
    }
    rux::TextureDesc desc = materialTextureDesc(true, true);
    desc.width = uint16_t(table.size());
    desc.height = 1;
    // Only mip 0 is supplied, and the ramp is a lookup table, so mip filtering and anisotropy are
    // turned down.
    desc.sampler.mipFilter = 0;
    desc.sampler.maxAnisotropy = 1;
    rux::TextureData data;
    data.mips[0] = texels.data();
    // With a single row the row pitch and the slice pitch are both the whole buffer: 256 colours
    // would make 1024 bytes.
    data.rowPitch[0] = uint32_t(texels.size());
    data.slicePitch[0] = uint32_t(texels.size());
    mRamp = TextureResource::createFromData(desc, Slice<const rux::TextureData>(&data, 1), 0, 0);
    // Stored only after the texture is made, so an early return above leaves the old hash with the
    // old ramp.
    mRampHash = hash;
    return mRamp.get();
}

void SRAlbedoGradientMap::build(MaterialPass, ShaderResourceDesc& desc)
{
    desc.subroutines.push_back({"albedo/albedoGradientMap", {}});
}

void SRAlbedoGradientMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                     const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRAlbedoGradientMapData*>(data);
    if (!d)
        return;
    // The layout is the map word at 0, the ramp word at 4, the packed texel size at 8 and the
    // colour from 12 to 23.
    uint8_t* r = reserve(binder, 24);
    putWord(r, 0, textureWord(binder, d->albedoMap, -1));
    // Without a ramp (no device) the word is 0 and the texel size 1 x 1; the shader then
    // shows the default gradient, the map's luminance.
    TextureResource* ramp = d->rampTexture();
    const uint32_t rampWord = ramp ? binder.bindResource(&ramp->getTexture(), -1) : 0;
    putWord(r, 4, rampWord);
    if (rampWord) {
        const rux::TextureDesc& desc = ramp->getDesc();
        // A ramp 256 texels wide gives (1/256, 1). The max keeps a zero dimension from dividing by
        // zero.
        putWord(r, 8, Binder::packedVec2(1.0f / float(std::max<uint16_t>(desc.width, 1)),
                                         1.0f / float(std::max<uint16_t>(desc.height, 1))));
    } else {
        putWord(r, 8, Binder::packedVec2(1.0f, 1.0f));
    }
    putColor(r, 12, d->color, kAlbedoWhite, 1.0f);
}

SmartReference<MaterialSubroutineData> SRAlbedoGradientMap::createNewLayerData(bool firstLayer)
{
    return layerData<SRAlbedoGradientMapData>(*this, firstLayer);
}

}  // namespace qorv
