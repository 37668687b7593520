// The stored form of a destination's masks: the entries in its "DBakeSO" block, then
// one raw block a stored image, its bytes a DDS stream.

#include "bake/BakerSceneObjects.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "core/Stream.h"
#include "image/codecs/ImageLoader.h"

#include <string>

namespace qorv {

namespace {

// A stored mask is at most a 16384^2 image of four 32-bit floats with its header; more
// claimed bytes are no mask.
constexpr uint64_t kBakerMaskMaxBytes = 148ull + 16384ull * 16384ull * 16ull;

std::string bakerMaskLabel(const char* stem, size_t index) { return stem + std::to_string(index); }

bool bakerMaskFlag(const ReadBlock& block, const std::string& label, bool& value) {
    uint8_t byte = 0;
    if (!block.read(label.c_str(), &byte))
        return false;
    value = byte != 0;
    return true;
}

void bakerMaskWriteImage(Serializer& serializer, const std::string& label, const BakerMask::Mask& mask) {
    if (!mask.image || !mask.image->image)
        return;
    WriteRawBlock block(label.c_str(), serializer);
    if (!ImageLoader::writeStreamDDS(mask.image->image.get(), *serializer.stream))
        Log::error("A bake mask could not be stored (%s)", label.c_str());
    block.commit();
}

// The image of the raw block `label`, or null (logged); the stream ends up past the
// block. Only the very next block is taken: a search further on would swallow the
// blocks of the objects that follow.
SmartReference<Image> bakerMaskReadImage(Serializer& serializer, const std::string& label, const std::string& owner) {
    const int64_t start = serializer.stream->getPosition();
    ReadRawBlock block(label.c_str(), serializer);
    const std::string what = "\"" + owner + "\" " + label;
    if (!block.found || serializer.stream->getPosition() != start + (int64_t)sizeof(Serializer::BlockHeader)) {
        Log::error("Bake mask %s: the stored image is missing", what.c_str());
        serializer.stream->setPosition(start);
        return nullptr;
    }
    const int64_t end = serializer.stream->getPosition() + (int64_t)block.size;
    SmartReference<Image> image;
    if (block.size > kBakerMaskMaxBytes) {
        Log::error("Bake mask %s: %llu bytes are no mask", what.c_str(), (unsigned long long)block.size);
    } else {
        std::vector<uint8_t> bytes(block.size);
        if (serializer.stream->read(bytes.data(), (int64_t)bytes.size()) != (int64_t)bytes.size())
            Log::error("Bake mask %s: the stored image is cut short", what.c_str());
        else
            image = BakerDestinationSceneObject::readMaskImage(bytes, what.c_str());
    }
    serializer.stream->setPosition(end);
    return image;
}

}  // namespace

void BakerDestinationSceneObject::writeMasks(WriteBlock& block) const {
    const size_t count = std::min<size_t>(masks.size(), kMaxStoredMasks);
    block.write("maskcoun", (uint32_t)count);
    for (size_t i = 0; i < count; ++i) {
        const BakerMask& entry = masks[i];
        block.write(bakerMaskLabel("mkname", i).c_str(), entry.name);
        block.write(bakerMaskLabel("mkTx", i).c_str(), (int32_t)entry.tile.u);
        block.write(bakerMaskLabel("mkTy", i).c_str(), (int32_t)entry.tile.v);
        block.write(bakerMaskLabel("offmsk", i).c_str(), (uint8_t)(entry.offset.image && entry.offset.image->image));
        block.write(bakerMaskLabel("dirmsk", i).c_str(),
                    (uint8_t)(entry.direction.image && entry.direction.image->image));
        // No mask paint window yet: nothing is being edited.
        block.write(bakerMaskLabel("offmkE", i).c_str(), (uint8_t)0);
        block.write(bakerMaskLabel("dirmkE", i).c_str(), (uint8_t)0);
    }
}

void BakerDestinationSceneObject::writeMaskImages(Serializer& serializer) const {
    const size_t count = std::min<size_t>(masks.size(), kMaxStoredMasks);
    for (size_t i = 0; i < count; ++i) {
        bakerMaskWriteImage(serializer, bakerMaskLabel("BDSOom", i), masks[i].offset);
        bakerMaskWriteImage(serializer, bakerMaskLabel("BDSOdm", i), masks[i].direction);
    }
}

void BakerDestinationSceneObject::readMasks(const ReadBlock& block, Serializer& serializer) {
    // Pasted properties never carry masks.
    if (serializer.hint == Serializer::HintCopyPaste)
        return;
    bool legacyOffset = false, legacyDirection = false, legacyEdit = false;
    // Every flag is read, whichever came first.
    const bool offsetFlag = bakerMaskFlag(block, "offmsk", legacyOffset);
    const bool directionFlag = bakerMaskFlag(block, "dirmsk", legacyDirection);
    const bool offsetEditFlag = bakerMaskFlag(block, "offmskE", legacyEdit);
    const bool directionEditFlag = bakerMaskFlag(block, "dirmskE", legacyEdit);
    const bool legacy = offsetFlag || directionFlag || offsetEditFlag || directionEditFlag;
    uint32_t count = 0;
    block.read("maskcoun", &count);
    if (legacy)
        count = 1;
    if (count > kMaxStoredMasks) {
        Log::error("Bake destination \"%s\": %u stored masks claimed; reading the first %u", name.c_str(), count,
                   kMaxStoredMasks);
        count = kMaxStoredMasks;
    }
    // Indexed entries stop at the first one without its name.
    if (!legacy)
        for (uint32_t i = 0; i < count; ++i)
            if (!block.findField(bakerMaskLabel("mkname", i).c_str())) {
                Log::error("Bake destination \"%s\": stored mask %u is incomplete; %u masks read", name.c_str(), i, i);
                count = i;
                break;
            }
    masks.resize(count);
    const BakerSceneObject* project = nullptr;
    for (const SceneObject* up = parent; up; up = up->parent)
        if (up->getType() == BakerSceneObject::kType)
            project = static_cast<const BakerSceneObject*>(up);
    for (uint32_t i = 0; i < count; ++i) {
        BakerMask& entry = masks[i];
        block.read(bakerMaskLabel("mkname", i).c_str(), &entry.name);
        int32_t u = 0, v = 0;
        if (!block.read(bakerMaskLabel("mkTx", i).c_str(), &u) && i < 10)
            block.read(bakerMaskLabel("mktilex", i).c_str(), &u);
        if (!block.read(bakerMaskLabel("mkTy", i).c_str(), &v) && i < 10)
            block.read(bakerMaskLabel("mktiley", i).c_str(), &v);
        if (u < 0 || u > 9 || v < 0 || v > 999) {
            Log::error("Bake destination \"%s\": mask %u names tile (%d, %d), outside the UDIM range; tile 1001 used",
                       name.c_str(), i, u, v);
            u = v = 0;
        }
        entry.tile = UDIMTile{u, v};
        bool hasOffset = legacyOffset, hasDirection = legacyDirection;
        if (!legacy) {
            bakerMaskFlag(block, bakerMaskLabel("offmsk", i), hasOffset);
            bakerMaskFlag(block, bakerMaskLabel("dirmsk", i), hasDirection);
        }
        const std::string offsetLabel = legacy ? std::string("BDSO_om") : bakerMaskLabel("BDSOom", i);
        const std::string directionLabel = legacy ? std::string("BDSO_dm") : bakerMaskLabel("BDSOdm", i);
        if (hasOffset)
            if (SmartReference<Image> image = bakerMaskReadImage(serializer, offsetLabel, name)) {
                entry.offset.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef(entry.tile, image));
                entry.offset.texture = nullptr;
            }
        if (hasDirection)
            if (SmartReference<Image> image = bakerMaskReadImage(serializer, directionLabel, name)) {
                entry.direction.image = SmartReference<BakerPaintImageRef>(new BakerPaintImageRef(entry.tile, image));
                entry.direction.texture = nullptr;
            }
    }
    if (project && project->tileMode == 2) {
        auto* owner = const_cast<BakerSceneObject*>(project);
        for (const BakerMask& entry : masks) {
            if (entry.offset.image)
                owner->setUDIMOffsetImage(entry.tile, entry.offset.image->image);
            if (entry.direction.image)
                owner->setUDIMDirectionImage(entry.tile, entry.direction.image->image);
        }
    }
}

}  // namespace qorv
