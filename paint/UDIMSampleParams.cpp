/*
 * Turns a set's textures into two fixed-size tables indexed by tile and hands these, the textures
 * and a sampler to the shader. The binding function gathers the usable textures, lets the table
 * builder place or refuse each one, then sets the parameters. The table builder touches no device,
 * so it can be run without one.
 */
#include "paint/UDIMSampleParams.h"

#include "core/Log.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Sampler.h"
#include "rux/src/TextureDesc.h"
#include "rux/src/ShaderParam.h"

#include <cstring>
#include <memory>

using namespace rux::literals;

namespace qorv::shader {

uint64_t udimSampleSlot(uint32_t tileIndex, int32_t columns)
{
    // Zero or negative columns count as one; a negative value cast to unsigned would become a huge
    // row length.
    const uint64_t perRow = columns > 0 ? uint64_t(columns) : 1u;
    // Tile 12 in 4 columns gives 2 + 1 x 4 = 6. The 64-bit sum keeps a large tile index from
    // wrapping round to a slot inside the tables.
    return uint64_t(tileIndex % 10) + uint64_t(tileIndex / 10) * perRow;
}

UDIMSampleTables makeUDIMSampleTables(const std::vector<UDIMSampleEntry>& entries, int32_t rows, int32_t columns)
{
    UDIMSampleTables tables;
    tables.rows = rows;
    tables.columns = columns;
    for (const UDIMSampleEntry& e : entries) {
        const uint64_t slot = udimSampleSlot(e.tileIndex, columns);
        if (slot >= uint64_t(UDIMSampleTables::kSlots)) {
            ++tables.refused;
            continue;
        }
        // Only the low 32 bits are kept, so a count of 4 reads as 0 in the top bits.
        tables.maps[slot] = uint32_t(uint64_t(e.globalIndex) | (uint64_t(e.channels) << 30));
        // Width and height lie in pairs, so slot 6 fills sizes[12] and sizes[13]. Slots no texture
        // takes keep their zeros.
        tables.sizes[2 * slot] = float(e.width);
        tables.sizes[2 * slot + 1] = float(e.height);
    }
    return tables;
}

namespace {

// The linear and the nearest sampler: made on first use and let go with the device (a
// sampler outliving it is a leak the device's release reports).
struct UDIMSampleSamplers;

const rux::Sampler* keptSampler(bool nearest)
{
    const int i = nearest ? 1 : 0;
    std::unique_ptr<rux::Sampler>& slot = deviceResidentSlot<UDIMSampleSamplers, 2, std::unique_ptr<rux::Sampler>>(i);
    if (!slot) {
        rux::SamplerDesc desc;
        desc.magnifyFilter = nearest ? 0 : 1;
        auto made = std::make_unique<rux::Sampler>();
        if (!made->create(desc))
            return nullptr;
        // The slot is filled only once creation has succeeded, so after a failure the next call
        // tries again.
        slot = std::move(made);
    }
    return slot.get();
}

const rux::Sampler* udimSampler() { return keptSampler(false); }
const rux::Sampler* udimSamplerNearest() { return keptSampler(true); }

}  // namespace

rux::GlobalBindingSet bindUDIMSampleParams(const TextureResourceSet* set, bool nearest)
{
    rux::GlobalBindingSet binding;
    if (!set)
        return binding;
    std::vector<UDIMSampleEntry> entries;
    std::vector<rux::Texture*> textures;
    for (const SmartReference<TextureResource>& texture : set->getEntries()) {
        if (!texture || !texture->getTexture().valid(false))
            continue;
        rux::Texture& t = const_cast<rux::Texture&>(texture->getTexture());
        const int32_t index = t.getGlobalResourceIndex();
        // Cast to unsigned, -1 would become 0xFFFFFFFF and spill into the two channel bits.
        if (index < 0)
            continue;
        const rux::TextureDesc& desc = t.getDesc();
        UDIMSampleEntry e;
        e.tileIndex = texture->getTileIndex();
        e.globalIndex = uint32_t(index);
        e.channels = rux::TextureDesc::getPixelFormatChannelCount(desc.format);
        e.width = desc.width;
        e.height = desc.height;
        entries.push_back(e);
        // This list does not depend on the tables: a texture refused for its tile is still part of
        // the binding.
        textures.push_back(&t);
    }
    const UDIMSampleTables tables = makeUDIMSampleTables(entries, set->getRows(), set->getColumns());
    if (tables.refused > 0)
        Log::warning("UDIM look-up: %d texture(s) lie on tiles beyond the %d slots of the look-up tables and are "
                     "not shown",
                     tables.refused, UDIMSampleTables::kSlots);
    rux::GlobalBindingSetDesc desc;
    desc.textures = textures.data();
    desc.textureCount = uint32_t(textures.size());
    if (!textures.empty())
        binding.create(desc);
    binding.bind();

    int32_t maps[UDIMSampleTables::kSlots];
    // The parameter call takes signed integers, so the bits are copied as they are; three channels
    // set the top bit (3 << 30 is 0xC0000000).
    std::memcpy(maps, tables.maps.data(), sizeof maps);
    const int32_t shape[2] = {tables.rows, tables.columns};
    // Counts are in vectors of four: 256 indices make 64, and the 512 floats of the sizes make
    // 128.
    rux::Render::setParam4i("uMaps"_sp, maps, UDIMSampleTables::kSlots / 4);
    rux::Render::setParam4f("uMapSizes"_sp, tables.sizes.data(), UDIMSampleTables::kSlots / 2);
    rux::Render::setParam2i("uShape"_sp, shape);
    if (const rux::Sampler* sampler = nearest ? udimSamplerNearest() : udimSampler())
        rux::Render::setParamSamp("sUDIMSampler"_sp, sampler);
    return binding;
}

}  // namespace qorv::shader
