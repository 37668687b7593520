// Input maps a caller gave without a file (a script's texture made from an image, a
// pasted tile): "Inputs" can name no file for them, so a scene file keeps their pixels
// in the project block, the way paint layers keep theirs in the scene, and reading
// makes them the slot's map again.
#include "texproject/LayerProject.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/RenderDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qorv {

namespace {

// What a stored tile needs besides its pixels to be made as it was.
struct SuppliedTileHeader {
    uint32_t udim = 1001;
    uint32_t flags = 0;
    uint8_t sRGB = 0;
    uint8_t filter = 1;
    uint8_t wrap = 0;
    uint8_t anisotropy = 1;
    uint8_t format = 0;  // of the texture; the stored image may hold another the codec takes
    uint8_t reserved[3] = {};
    uint64_t bytes = 0;  // of the QIMG image that follows
};
static_assert(sizeof(SuppliedTileHeader) == 24, "stored as it stands");

constexpr uint32_t kSuppliedVersion = 1;

std::string suppliedFieldLabel(uint32_t id)
{
    char label[9] = {};
    std::snprintf(label, sizeof(label), "SupMp%02u", id % 100u);
    return label;
}

// Level 0 of every tile, read back from the device, each after its header. Empty when
// a tile cannot be read back or encoded (the caller warns).
std::vector<uint8_t> packSuppliedSet(const TextureResourceSet& set)
{
    std::vector<uint8_t> packed(sizeof(uint32_t) * 2);
    uint32_t count = 0;
    for (const SmartReference<TextureResource>& texture : set.getEntries()) {
        if (!texture)
            continue;
        // Rows stay in the device's order: uploaded unflipped they come back the same.
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture.get(), false);
        if (!image)
            return {};
        const uint8_t format = image->getFormat();
        // The container has no RGBA8 code: those pixels go as BGRA8 and come back.
        if (format == ImageFormat::RGBA8)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::BGRA8);
        MemoryWriteStream stream(int64_t(image ? image->getDataSize() : 0) + 1024, 1 << 16);
        if (!image || !ImageLoader::writeStreamQIMG(image.get(), stream) || !stream.valid())
            return {};
        const rux::TextureDesc& desc = texture->getDesc();
        SuppliedTileHeader header;
        header.udim = texture->getTile();
        // Pixels made linear on the CPU at the first upload are read back linear: they
        // must not be made linear again, and the rows are already where the device
        // keeps them.
        header.flags = texture->getFlags() & ~(TextureFlags::SRGB | TextureFlags::FlipVertical | TextureFlags::MipMask);
        header.flags |= texture->hasMips() ? TextureFlags::MipFull : TextureFlags::MipOneLevel;
        header.sRGB = desc.sRGB ? 1 : 0;
        header.filter = desc.sampler.magnifyFilter == 1 ? 1 : 0;
        header.wrap = uint8_t(desc.sampler.wrap[0]);
        header.anisotropy = uint8_t(desc.sampler.maxAnisotropy);
        header.format = format;
        header.bytes = uint64_t(stream.length());
        const size_t at = packed.size();
        packed.resize(at + sizeof(header) + header.bytes);
        std::memcpy(packed.data() + at, &header, sizeof(header));
        std::memcpy(packed.data() + at + sizeof(header), stream.data, header.bytes);
        ++count;
    }
    std::memcpy(packed.data(), &kSuppliedVersion, sizeof(uint32_t));
    std::memcpy(packed.data() + sizeof(uint32_t), &count, sizeof(uint32_t));
    return packed;
}

// The textures of a packed set; empty when the bytes do not hold one whole.
TextureResourceSet::TextureList unpackSuppliedSet(const uint8_t* bytes, uint64_t size)
{
    TextureResourceSet::TextureList textures;
    uint32_t version = 0, count = 0;
    if (size < sizeof(uint32_t) * 2)
        return textures;
    std::memcpy(&version, bytes, sizeof(uint32_t));
    std::memcpy(&count, bytes + sizeof(uint32_t), sizeof(uint32_t));
    if (version != kSuppliedVersion || count > LayerProject::kMaxTiles)
        return textures;
    uint64_t at = sizeof(uint32_t) * 2;
    for (uint32_t i = 0; i < count; ++i) {
        SuppliedTileHeader header;
        if (size - at < sizeof(header))
            return {};
        std::memcpy(&header, bytes + at, sizeof(header));
        at += sizeof(header);
        if (header.bytes > size - at)
            return {};
        MemoryReadStream stream(bytes + at, int64_t(header.bytes));
        at += header.bytes;
        SmartReference<Image> image = ImageLoader::readStreamQIMG(stream);
        if (image && header.format == ImageFormat::RGBA8 && image->getFormat() == ImageFormat::BGRA8)
            image = ImageEditor::convertPixelFormat(image.get(), ImageFormat::RGBA8);
        if (!image)
            return {};
        rux::TextureDesc desc;
        desc.sRGB = header.sRGB != 0;
        desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = header.filter ? 1 : 0;
        desc.sampler.wrap[0] = desc.sampler.wrap[1] = desc.sampler.wrap[2] = header.wrap;
        desc.sampler.maxAnisotropy = header.anisotropy ? header.anisotropy : 1;
        SmartReference<TextureResource> texture = TextureResource::create(desc, image, header.flags, header.udim);
        if (!texture)
            return {};
        textures.push_back(texture);
    }
    return textures;
}

}  // namespace

void LayerProject::writeSuppliedInputMaps(WriteBlock& block) const
{
    std::vector<uint32_t> ids;
    std::vector<const std::vector<uint8_t>*> packs;
    for (uint32_t id = 0; id < kInputMapCount; ++id) {
        const InputMap& slot = inputMaps[id];
        if (slot.supplied == 0 || !slot.textureSet) {
            mSuppliedPixels.erase(id);
            continue;
        }
        const uint64_t stamp = slot.supplied * 0x100000001b3ull ^ slot.textureSet->getHash();
        auto kept = mSuppliedPixels.find(id);
        if (kept == mSuppliedPixels.end() || kept->second.first != stamp) {
            std::vector<uint8_t> fresh = RenderDevice::isBooted() ? packSuppliedSet(*slot.textureSet)
                                                                  : std::vector<uint8_t>();
            kept = fresh.empty() ? mSuppliedPixels.end()
                                 : mSuppliedPixels.insert_or_assign(id, std::make_pair(stamp, std::move(fresh))).first;
        }
        if (kept == mSuppliedPixels.end()) {
            Log::warning("Project %s: the %s map given without a file could not be stored with the scene",
                         name.c_str(), getInputMapName(id));
            continue;
        }
        ids.push_back(id);
        packs.push_back(&kept->second.second);
    }
    if (ids.empty())
        return;
    block.write("SupMaps", ids.data(), uint32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        block.write(suppliedFieldLabel(ids[i]).c_str(), packs[i]->data(), uint32_t(packs[i]->size()));
}

void LayerProject::readSuppliedInputMaps(const ReadBlock& block)
{
    const Serializer::FieldHeader* list = block.findField("SupMaps");
    if (!list)
        return;
    const uint64_t count = list->size / sizeof(uint32_t);
    std::vector<uint32_t> ids(count);
    if (list->size % sizeof(uint32_t) != 0 || count > kInputMapCount ||
        (count && !block.read("SupMaps", ids.data(), uint32_t(count)))) {
        Log::warning("Project %s: a list of stored input maps of %llu bytes was not read", name.c_str(),
                     static_cast<unsigned long long>(list->size));
        return;
    }
    for (uint32_t id : ids) {
        if (id >= kInputMapCount)
            continue;
        const Serializer::FieldHeader* field = block.findField(suppliedFieldLabel(id).c_str());
        if (!field || !RenderDevice::isBooted()) {
            Log::warning("Project %s: the stored %s map could not be read", name.c_str(), getInputMapName(id));
            continue;
        }
        const uint64_t size = std::min<uint64_t>(field->size, block.dataHeld() - field->offset);
        const TextureResourceSet::TextureList textures =
            unpackSuppliedSet(reinterpret_cast<const uint8_t*>(block.data.data + field->offset), size);
        if (textures.empty()) {
            Log::warning("Project %s: the stored %s map could not be read", name.c_str(), getInputMapName(id));
            continue;
        }
        InputMap& slot = inputMaps[id];
        const bool enabled = slot.enabled, shown = slot.shown;
        slot.replaceResourceSet(TextureResourceSet::create(textures), this, false);
        slot.enabled = enabled;
        slot.shown = shown;
    }
}

}  // namespace qorv
