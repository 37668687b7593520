/*
 * Packs one layer's occlusion and cavity settings into a 16-byte record and names the shader entry
 * that goes with it. The data class declares the fields, bindParams turns both maps into texture
 * words, and the static packRecord lays those out with the scalars. Occlusion can use a vertex
 * colour channel, which the record marks with a flag bit and a channel number.
 */
#include "material/subroutines/SROcclusionMap.h"

#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "rux/src/RenderDevice.h"

namespace qorv {


SROcclusionMapData::SROcclusionMapData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    // Static, so the tables outlive the constructor should the fields keep the pointers. The
    // vertex list starts with a none entry, which shifts its channels by one: R is 0 in the first
    // list and 1 in the second.
    static const char* const channels[] = {"R", "G", "B", "A", nullptr};
    static const char* const vertexChannels[] = {"-", "R", "G", "B", "A", nullptr};
    addField(new MatFieldTextures("Occlusion Map", occlusionMap, "material_occlusionMap_occlusionMap",
                                  materialTextureDesc(true), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;occlusion", occlusionChannel, channels,
                              "material_occlusionMap_channelOcclusion"),
             true, false, true, false, true);
    addField(new MatFieldFloat("Occlusion", occlusion, "material_occlusionMap_occlusion", 0.0f, 1.0f, 1.0f), true,
             false, true, false, true);
    addField(new MatFieldEnum("Vertex Channel", vertexChannel, vertexChannels, "material_occlusionMap_channelVertex"),
             true, false, true, false, true);
    addField(new MatFieldTextures("Cavity Map", cavityMap, "material_occlusionMap_cavityMap",
                                  materialTextureDesc(true), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;cavity", cavityChannel, channels, "material_occlusionMap_channelCavity"), true,
             false, true, false, true);
    addField(new MatFieldFloat("Diffuse Cavity", diffuseCavity, "material_occlusionMap_diffuseCavity", 0.0f, 1.0f,
                               1.0f),
             true, false, true, false, true);
    addField(new MatFieldFloat("Specular Cavity", specularCavity, "material_occlusionMap_specularCavity", 0.0f, 1.0f,
                               1.0f),
             true, false, true, false, true);
    // The suffixes after the semicolon keep the two Channel names apart, so each map is linked to
    // its own channel.
    LinkChannelFieldToTextureField(fields, "Occlusion Map", "Channel;occlusion");
    LinkChannelFieldToTextureField(fields, "Cavity Map", "Channel;cavity");
}

SROcclusionMap::SROcclusionMap(const Init& init) : MaterialSubroutine(init)
{
    // Without a booted device no texture is created and mWhite stays null; the other methods here
    // do not read it.
    if (RenderDevice::isBooted()) {
        SmartReference<Resource> white =
            TextureResource::create("data/texture/white.tga", materialTextureDesc(false), 0, true);
        // The cast gives null for a resource of another type. The local reference holds the
        // resource until mWhite has taken it.
        mWhite = dynamic_cast<TextureResource*>(white.get());
    }
}

SmartReference<MaterialSubroutineData> SROcclusionMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SROcclusionMapData(this));
}

void SROcclusionMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == 18)
        return;
    ShaderResourceDesc::Subroutine entry;
    entry.name = "occlusion/occlusionMap";
    desc.subroutines.push_back(entry);
}

void SROcclusionMap::packRecord(const SROcclusionMapData& data, uint32_t occlusionWord, uint32_t cavityWord,
                                uint8_t* out)
{
    const int v = srpack::index(data.vertexChannel, 5);
    const bool vertex = v >= 1;
    // The flag shares the word with the texture bits, so it needs bit 28 free in occlusionWord.
    srpack::putWord(out, 0, occlusionWord | (vertex ? 0x10000000u : 0u));
    // The half float fills the low 16 bits and the zero-based vertex channel sits above it.
    // Occlusion 1 with vertexChannel 3 (B) gives 0x3c00 and 2 << 16, so the word is 0x00023c00.
    srpack::putWord(out, 4, uint32_t(Binder::halfTruncated(srpack::sane(data.occlusion, 0.0f, 1.0f, 1.0f))) |
                    (vertex ? uint32_t(v - 1) << 16 : 0u));
    srpack::putWord(out, 8, cavityWord);
    srpack::putWord(out, 12, Binder::packedVec2(srpack::sane(data.diffuseCavity, 0.0f, 1.0f, 1.0f),
                                    srpack::sane(data.specularCavity, 0.0f, 1.0f, 1.0f)));
}

void SROcclusionMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SROcclusionMapData*>(data);
    if (!d)
        return;
    uint8_t* out = srpack::reserve(binder, kRecordBytes);
    // Both maps are turned into words even when a vertex channel is selected.
    packRecord(*d, binder.textures(d->occlusionMap.get(), srpack::index(d->occlusionChannel, 4)),
               binder.textures(d->cavityMap.get(), srpack::index(d->cavityChannel, 4)), out);
}

}  // namespace qorv
