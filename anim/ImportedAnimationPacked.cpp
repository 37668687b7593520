// The packed form of an imported animation set: one little-endian buffer that an undo
// state holds whole, so that an unchanged set is stored once across history states, and
// the payload that parks a set's contents across one undo step.
//
// Our records carry what the three level headers have no field for: the node kind
// follows the part name (its length in the object header's last u32), and the matrix
// conventions of the two transforms sit in the header bytes after "exjnt". Deformers
// keep their block form after a 16-byte header (version, object index, size).

#include "anim/ImportedAnimationSet.h"

#include "anim/ImportedAnimationStoreBlocks.h"
#include "core/Log.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"

#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// The offsets written and read below are tied to these sizes. In the object header six vectors of
// 16 bytes start at 76 and end at 172, and one last u32 fills it to 176. A new field has to fit
// inside its header, or the size and both directions change together.
constexpr uint64_t kPackedSetHeaderSize = 32, kPackedTakeHeaderSize = 40, kPackedObjectHeaderSize = 176,
                   kPackedDeformerHeaderSize = 16, kPackedPropertyEntrySize = 12;
// The least a property entry takes: its three u32, two empty names (their zeros), the
// selection byte and an empty key count.
constexpr uint64_t kPackedPropertyLeast = kPackedPropertyEntrySize + 1 + 1 + 1 + 4;

// Copies the bytes because the target is often unaligned: names of any length precede later
// fields. T sets how many bytes are written, so callers spell it out.
template <class T>
void packedAnimPut(uint8_t* out, uint64_t at, T value)
{
    std::memcpy(out + at, &value, sizeof(T));
}

// The counterpart of packedAnimPut, with the same need for an explicit T. It does no bounds check;
// callers make sure that the bytes are there.
template <class T>
T packedAnimGet(const uint8_t* in, uint64_t at)
{
    T value;
    std::memcpy(&value, in + at, sizeof(T));
    return value;
}

// A zero-terminated string of `length` bytes (the zero included) at `offset`, when it
// fits before `size` and ends in its zero.
bool packedAnimString(const uint8_t* in, uint64_t offset, uint64_t size, uint32_t length, std::string& out)
{
    // The order matters: offset is compared with size first, so that size - offset cannot wrap,
    // and length is known to be at least 1 before the last byte is looked at. An empty string has
    // length 1, its zero.
    if (length == 0 || offset > size || length > size - offset || in[offset + length - 1] != 0)
        return false;
    out.assign(reinterpret_cast<const char*>(in + offset), length - 1);
    return true;
}

// The keys are borrowed from the record, so a list of these is usable only while that record stays
// unchanged.
struct PackedAnimProperty {
    std::string name;
    const KeyFrameSequence* keys;
};

// The record's channels as named properties, in stored order: the transform's nine, the
// extra transform's nine, the custom ones.
std::vector<PackedAnimProperty> packedAnimProperties(const ImportedObjectAnimation& r)
{
    // Sizing and packing both walk this list, which keeps their count and order the same.
    std::vector<PackedAnimProperty> list;
    for (int c = 0; c < AnimatedTransform::ChannelCount; ++c)
        list.push_back({importedStoreChannelName(c), &r.transform.channels[c]});
    // The extra channels use the names that follow the first set, so the reader can tell the two
    // transforms apart by name. Empty channels are listed too, so an extra transform without keys
    // is still written.
    if (r.extraTransform)
        for (int c = 0; c < AnimatedTransform::ChannelCount; ++c)
            list.push_back({importedStoreChannelName(AnimatedTransform::ChannelCount + c),
                            &r.extraTransform->channels[c]});
    for (uint32_t i = 0; i < r.numCustomProperties(); ++i)
        list.push_back({r.customProperty(i)->name, &r.customProperty(i)->sequence});
    return list;
}

uint64_t packedAnimPropertySize(const PackedAnimProperty& p)
{
    // The name is counted twice, each time with its zero, and the 1 is the selection byte. For a
    // name of three letters that is 12 + 8 + 1 = 21 bytes before the keys.
    return kPackedPropertyEntrySize + 2 * (p.name.size() + 1) + 1 + p.keys->totalDataSize();
}

uint64_t packedAnimObjectSize(const ImportedObjectAnimation& r)
{
    // Both texts count their zero: a real name of three letters and an empty kind give 176 + 4 + 1
    // = 181 bytes before the properties.
    uint64_t size = kPackedObjectHeaderSize + r.realName.size() + 1 + r.kind.size() + 1;
    for (const PackedAnimProperty& p : packedAnimProperties(r))
        size += packedAnimPropertySize(p);
    return size;
}

uint64_t packedAnimTakeSize(const ImportedAnimation& take)
{
    uint64_t size = kPackedTakeHeaderSize + take.name.size() + 1;
    for (const ImportedObjectAnimation& r : take.objects)
        size += packedAnimObjectSize(r);
    return size;
}

// Writes a part only if it still fits in `expected`, then compares the bytes written with
// `expected` at the end. A wrong size, too small or too large, thus ends in false without a write
// past it. `out` must have room for `expected` bytes.
bool packedAnimPackObject(const ImportedObjectAnimation& r, uint8_t* out, uint64_t expected)
{
    const std::vector<PackedAnimProperty> properties = packedAnimProperties(r);
    uint64_t offset = 0;
    if (expected >= kPackedObjectHeaderSize) {
        // Zeroing sets the version at offset 0, which the reader requires to be 0, and leaves no
        // stray bytes in the gaps. Equal records therefore give equal header bytes.
        std::memset(out, 0, kPackedObjectHeaderSize);
        packedAnimPut<uint64_t>(out, 8, packedAnimObjectSize(r));
        // Times are stored as floats, so precision beyond a float does not survive packing and
        // unpacking.
        packedAnimPut<float>(out, 16, float(r.length));
        packedAnimPut<float>(out, 20, float(r.start));
        packedAnimPut<float>(out, 24, float(r.end));
        packedAnimPut<float>(out, 28, r.fps);
        packedAnimPut<float>(out, 32, r.radius);
        packedAnimPut<uint32_t>(out, 36, r.frameCount);
        packedAnimPut<uint32_t>(out, 40, r.parentIndex);
        packedAnimPut<uint32_t>(out, 44, r.nodeIndex);
        packedAnimPut<int32_t>(out, 48, r.inheritType);
        packedAnimPut<int32_t>(out, 52, r.deformer);
        // Lengths include the terminating zero, so an empty name is stored as 1. The reader
        // rejects 0.
        packedAnimPut<uint32_t>(out, 56, uint32_t(r.realName.size() + 1));
        packedAnimPut<uint32_t>(out, 60, uint32_t(properties.size()));
        packedAnimPut<uint32_t>(out, 64, r.targetIndex);
        packedAnimPut<int32_t>(out, 68, r.rotationOrder);
        out[72] = r.complexJoint ? 1 : 0;
        out[73] = r.transform.ownMatrixConvention ? 1 : 0;
        // Without an extra transform the test stops at the null pointer and the byte is 0.
        out[74] = r.extraTransform && r.extraTransform->ownMatrixConvention ? 1 : 0;
        // The reader fills the same six vectors in the same order; swapping two here would swap
        // them silently in every unpacked record.
        const float* vectors[6] = {r.preRotation,  r.postRotation,   r.scalingOffset,
                                   r.scalingPivot, r.rotationOffset, r.rotationPivot};
        for (int k = 0; k < 6; ++k)
            std::memcpy(out + 76 + 16 * k, vectors[k], 16);
        packedAnimPut<uint32_t>(out, 172, uint32_t(r.kind.size() + 1));
        offset = kPackedObjectHeaderSize;
    }
    for (const std::string* text : {&r.realName, &r.kind})
        if (offset + text->size() + 1 <= expected) {
            std::memcpy(out + offset, text->c_str(), text->size() + 1);
            offset += text->size() + 1;
        }
    for (const PackedAnimProperty& p : properties) {
        const uint64_t size = packedAnimPropertySize(p);
        // A part that does not fit is skipped without moving the offset. A smaller one after it
        // may still be written, but the check at the end then fails.
        if (offset + size > expected)
            continue;
        const uint32_t length = uint32_t(p.name.size() + 1);
        // One name serves as both the real and the displayed name, hence the equal lengths and the
        // two copies.
        packedAnimPut<uint32_t>(out, offset, length);
        packedAnimPut<uint32_t>(out, offset + 4, length);
        // The reader steps over this third value.
        packedAnimPut<uint32_t>(out, offset + 8, uint32_t(KeyFrameInterpolationStyle::Spline));
        std::memcpy(out + offset + 12, p.name.c_str(), length);
        std::memcpy(out + offset + 12 + length, p.name.c_str(), length);
        out[offset + 12 + 2 * length] = 0;  // not selected
        // The keys follow the 12 byte entry, the two names and the selection byte. With a length
        // of 4 the names start at 12 and 16, the selection byte is at 20 and the keys begin at 21.
        if (!p.keys->packData(out + offset + 13 + 2 * length, p.keys->totalDataSize())) {
            Log::warn("ImportedObjectAnimation::packData - !AnimatedProperty->packData");
            return false;
        }
        offset += size;
    }
    if (offset != expected) {
        Log::warn("ImportedObjectAnimation::packData - offset %i expectedSize %i", int(offset), int(expected));
        return false;
    }
    return true;
}

// Works like packedAnimPackObject: parts that do not fit are skipped, and the final comparison of
// offset and size decides the result.
bool packedAnimPackTake(const ImportedAnimation& take, uint8_t* out, uint64_t expected)
{
    uint64_t offset = 0;
    if (expected >= kPackedTakeHeaderSize) {
        std::memset(out, 0, kPackedTakeHeaderSize);
        packedAnimPut<uint64_t>(out, 8, packedAnimTakeSize(take));
        // Stays 0, and the reader passes 0.0 as the first argument of setPlaybackTiming without
        // looking here.
        packedAnimPut<float>(out, 16, 0.0f);
        packedAnimPut<float>(out, 20, float(take.length));
        packedAnimPut<float>(out, 24, take.fps);
        packedAnimPut<uint32_t>(out, 28, uint32_t(take.objects.size()));
        packedAnimPut<uint32_t>(out, 32, uint32_t(take.name.size() + 1));
        offset = kPackedTakeHeaderSize;
    }
    if (offset + take.name.size() + 1 <= expected) {
        std::memcpy(out + offset, take.name.c_str(), take.name.size() + 1);
        offset += take.name.size() + 1;
    }
    for (const ImportedObjectAnimation& r : take.objects) {
        // The record receives exactly the size computed for it, so its own final check covers any
        // difference between sizing and packing.
        const uint64_t size = packedAnimObjectSize(r);
        if (offset + size > expected)
            continue;
        if (!packedAnimPackObject(r, out + offset, size)) {
            Log::warn("ImportedAnimation::packData - !ImportedObjectAnimation->packData");
            return false;
        }
        offset += size;
    }
    if (offset != expected) {
        Log::warn("ImportedAnimation::packData - offset %i expectedSize %i", int(offset), int(expected));
        return false;
    }
    return true;
}

// Unpacks one record from `in` (maxSize bytes); `used` becomes its size.
bool packedAnimUnpackObject(ImportedObjectAnimation& r, const uint8_t* in, uint64_t maxSize, uint64_t& used)
{
    if (maxSize < kPackedObjectHeaderSize) {
        Log::warn("ImportedObjectAnimation::unPackData - maxSize %i < sizeof(ImportedObjectAnimationDataBlockHeader) %i",
                  int(maxSize), int(kPackedObjectHeaderSize));
        return false;
    }
    // Size and version are tested before the record is touched, so a refused header leaves it as
    // it was.
    if (packedAnimGet<uint32_t>(in, 0) != 0) {
        Log::warn("ImportedObjectAnimation::unPackData - header.dataVersion != 0");
        return false;
    }
    // Starts from a fresh record, so that no extra transform or custom property from earlier
    // contents remains.
    r = ImportedObjectAnimation();
    r.length = packedAnimGet<float>(in, 16);
    r.start = packedAnimGet<float>(in, 20);
    r.end = packedAnimGet<float>(in, 24);
    r.fps = packedAnimGet<float>(in, 28);
    // NaN, infinity and negative rates all become 0.
    if (!std::isfinite(r.fps) || r.fps < 0)
        r.fps = 0;
    r.radius = packedAnimGet<float>(in, 32);
    r.frameCount = packedAnimGet<uint32_t>(in, 36);
    r.parentIndex = packedAnimGet<uint32_t>(in, 40);
    r.nodeIndex = packedAnimGet<uint32_t>(in, 44);
    r.inheritType = packedAnimGet<int32_t>(in, 48);
    r.deformer = packedAnimGet<int32_t>(in, 52);
    const uint32_t nameLength = packedAnimGet<uint32_t>(in, 56);
    const uint32_t properties = packedAnimGet<uint32_t>(in, 60);
    r.targetIndex = packedAnimGet<uint32_t>(in, 64);
    r.rotationOrder = packedAnimGet<int32_t>(in, 68);
    r.complexJoint = in[72] != 0;
    r.transform.ownMatrixConvention = in[73] != 0;
    // Held back for now, because the extra transform does not exist until its first channel turns
    // up in the property loop.
    const bool extraOwnConvention = in[74] != 0;
    float* vectors[6] = {r.preRotation, r.postRotation, r.scalingOffset, r.scalingPivot, r.rotationOffset,
                         r.rotationPivot};
    for (int k = 0; k < 6; ++k)
        std::memcpy(vectors[k], in + 76 + 16 * k, 16);
    const uint32_t kindLength = packedAnimGet<uint32_t>(in, 172);

    uint64_t offset = kPackedObjectHeaderSize;
    // The kind is looked at only if the name fitted, since its offset depends on the name's
    // length.
    if (!packedAnimString(in, offset, maxSize, nameLength, r.realName) ||
        !packedAnimString(in, offset + nameLength, maxSize, kindLength, r.kind)) {
        Log::warn("ImportedObjectAnimation::unPackData - offset %i > maxSize %i", int(offset), int(maxSize));
        return false;
    }
    // Widened to 64 bits before adding, as the sum of two u32 lengths could wrap. From here on
    // offset stays within maxSize, which keeps each maxSize - offset below from wrapping.
    offset += uint64_t(nameLength) + kindLength;
    // Bounded by the bytes left before a single property is made.
    if (properties > (maxSize - offset) / kPackedPropertyLeast) {
        Log::warn("ImportedObjectAnimation::unPackData - %u properties cannot fit in %i bytes", unsigned(properties),
                  int(maxSize - offset));
        return false;
    }
    for (uint32_t p = 0; p < properties; ++p) {
        if (maxSize - offset < kPackedPropertyEntrySize) {
            Log::warn("ImportedObjectAnimation::unPackData - offset %i > maxSize %i", int(offset), int(maxSize));
            return false;
        }
        const uint32_t realLength = packedAnimGet<uint32_t>(in, offset);
        const uint32_t displayLength = packedAnimGet<uint32_t>(in, offset + 4);
        std::string name, display;
        const uint64_t names = offset + kPackedPropertyEntrySize;
        // The displayed name has to be well formed, but it is not kept; its length is needed to
        // find the keys.
        if (!packedAnimString(in, names, maxSize, realLength, name) ||
            !packedAnimString(in, names + realLength, maxSize, displayLength, display)) {
            Log::warn("ImportedObjectAnimation::unPackData - offset %i > maxSize %i", int(names), int(maxSize));
            return false;
        }
        const uint64_t keysAt = names + realLength + displayLength + 1;  // after the selection byte
        // Makes sure that the key count itself can be read before it is used for the size.
        if (keysAt + 4 > maxSize) {
            Log::warn("ImportedObjectAnimation::unPackData - !AnimatedProperty->unPackData");
            return false;
        }
        // Four bytes of count and 32 for each key, so three keys take 100 bytes. The 64-bit factor
        // keeps a huge count from wrapping to a small size that would pass the next check.
        const uint64_t keysSize = 4 + 32ull * packedAnimGet<uint32_t>(in, keysAt);
        KeyFrameSequence keys;
        if (keysSize > maxSize - keysAt || !keys.unPackData(in + keysAt, keysSize)) {
            Log::warn("ImportedObjectAnimation::unPackData - !AnimatedProperty->unPackData");
            return false;
        }
        // The sequence's own rule, as the block form keeps it: no key holds a NaN.
        for (const KeyFrame& key : keys.keys())
            if (std::isnan(key.value) || std::isnan(key.weighIn) || std::isnan(key.weighOut)) {
                Log::warn("ImportedObjectAnimation::unPackData - property %s holds a key that is not a number",
                          name.c_str());
                return false;
            }
        // A name ends at its first zero, as every later use of it reads it.
        name.resize(std::strlen(name.c_str()));
        // The name alone decides where the keys go: indices below ChannelCount are the
        // transform's, those from ChannelCount on are the extra transform's, and a negative one
        // means a custom property.
        const int channel = importedStoreChannelOf(name);
        KeyFrameSequence* target = nullptr;
        if (channel >= AnimatedTransform::ChannelCount) {
            // Made once, by the first extra channel found, and given the convention read from the
            // header at that moment. Later channels reuse it.
            if (!r.extraTransform) {
                r.extraTransform = std::make_unique<AnimatedTransform>();
                r.extraTransform->ownMatrixConvention = extraOwnConvention;
            }
            // Shifted back by ChannelCount, so the first extra channel lands at index 0.
            target = &r.extraTransform->channels[channel - AnimatedTransform::ChannelCount];
        } else if (channel >= 0) {
            target = &r.transform.channels[channel];
        } else {
            r.addCustomProperty(name.c_str());
            target = r.findCustomProperty(name.c_str());
        }
        *target = std::move(keys);
        // The next entry starts right after the keys. If two entries name the same channel, the
        // later one has replaced the keys of the earlier.
        offset = keysAt + keysSize;
    }
    // Set only on success, from the bytes walked through. The take's loop uses it to find the next
    // record.
    used = offset;
    return true;
}

bool packedAnimUnpackTake(ImportedAnimation& take, const uint8_t* in, uint64_t maxSize, uint64_t& used)
{
    if (maxSize < kPackedTakeHeaderSize) {
        Log::warn("ImportedAnimation::unPackData - maxSize %i < sizeof(ImportedAnimationDataBlockHeader) %i",
                  int(maxSize), int(kPackedTakeHeaderSize));
        return false;
    }
    if (packedAnimGet<uint32_t>(in, 0) != 0) {
        Log::warn("ImportedAnimation::unPackData - header.dataVersion != 0");
        return false;
    }
    const float length = packedAnimGet<float>(in, 20), fps = packedAnimGet<float>(in, 24);
    // A length or rate that is not finite, or is zero or negative, becomes 0.
    take.setPlaybackTiming(0.0, std::isfinite(length) && length > 0 ? length : 0.0,
                           std::isfinite(fps) && fps > 0 ? fps : 0.0f);
    const uint32_t count = packedAnimGet<uint32_t>(in, 28);
    const uint32_t nameLength = packedAnimGet<uint32_t>(in, 32);
    uint64_t offset = kPackedTakeHeaderSize;
    if (!packedAnimString(in, offset, maxSize, nameLength, take.name)) {
        Log::warn("ImportedAnimation::unPackData - offset %i > maxSize %i", int(offset), int(maxSize));
        return false;
    }
    offset += nameLength;
    // Checked before the resize, so a false count cannot ask for a huge allocation. Each record
    // needs at least its 176 byte header: 1000 bytes left allow five records.
    if (count > (maxSize - offset) / kPackedObjectHeaderSize) {
        Log::warn("ImportedAnimation::unPackData - %u objects cannot fit in %i bytes", unsigned(count),
                  int(maxSize - offset));
        return false;
    }
    take.objects.clear();
    take.objects.resize(count);
    // If a record fails, those after it stay in the list in their default state. They are dealt
    // with by the settling step that callers run after a failure too.
    for (ImportedObjectAnimation& r : take.objects) {
        uint64_t size = 0;
        // Passing the bytes left, not the whole size, makes the record's own checks relative to
        // its start.
        if (!packedAnimUnpackObject(r, in + offset, maxSize - offset, size)) {
            Log::warn("ImportedAnimation::unPackData - !ImportedObjectAnimation->unPackData");
            return false;
        }
        offset += size;
    }
    used = offset;
    return true;
}

// Each deformer's header and blocks, packed once for both sizing and packing.
std::vector<std::string> packedAnimDeformerBlobs(const ImportedAnimationSet& set)
{
    std::vector<std::string> blobs;
    // Blob d belongs to deformer d. packedAnimPackSet relies on that when it looks up the type.
    for (uint32_t d = 0; d < set.numDeformers(); ++d) {
        const AnimationDeformer& deformer = *set.deformer(d);
        MemoryWriteStream stream(1 << 10, 1 << 20);
        Serializer serializer(&stream);
        // Written to a memory stream first because the header needs the length of the blocks.
        importedStoreWriteDeformerBlocks(serializer, deformer);
        std::string blob(kPackedDeformerHeaderSize, '\0');
        uint8_t* header = reinterpret_cast<uint8_t*>(blob.data());
        // The header is complete before the append below, which may move the string's storage and
        // leave this pointer dangling. The version at offset 0 stays 0 from the fill.
        packedAnimPut<uint32_t>(header, 4, deformer.objectIndex);
        // This size includes the 16 byte header but not the type byte that stands before it in the
        // set.
        packedAnimPut<uint64_t>(header, 8, kPackedDeformerHeaderSize + uint64_t(stream.length()));
        blob.append(reinterpret_cast<const char*>(stream.data), size_t(stream.length()));
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

// A set with two matrices and nothing else takes 32 + 128 = 160 bytes. The extra 1 for each
// deformer is its type byte.
uint64_t packedAnimSetSize(const ImportedAnimationSet& set, const std::vector<std::string>& blobs)
{
    uint64_t size = kPackedSetHeaderSize + 64ull * set.matrixTable().size();
    for (const ImportedAnimation& take : set.animations)
        size += packedAnimTakeSize(take);
    for (const std::string& blob : blobs)
        size += 1 + blob.size();
    return size;
}

// After the header come the takes, the deformers and the matrix table. The reader walks them in
// that order, with no index to jump by. The blobs must be those of this same set.
bool packedAnimPackSet(const ImportedAnimationSet& set, const std::vector<std::string>& blobs, uint8_t* out,
                       uint64_t expected)
{
    uint64_t offset = 0;
    if (expected >= kPackedSetHeaderSize) {
        std::memset(out, 0, kPackedSetHeaderSize);
        packedAnimPut<uint64_t>(out, 8, packedAnimSetSize(set, blobs));
        packedAnimPut<uint32_t>(out, 16, set.numDeformers());
        packedAnimPut<uint32_t>(out, 20, uint32_t(set.matrixTable().size()));
        packedAnimPut<uint32_t>(out, 24, set.getNumAnimations());
        packedAnimPut<float>(out, 28, set.scale);
        offset = kPackedSetHeaderSize;
    }
    for (const ImportedAnimation& take : set.animations) {
        const uint64_t size = packedAnimTakeSize(take);
        if (offset + size > expected)
            continue;
        if (!packedAnimPackTake(take, out + offset, size)) {
            Log::warn("ImportedAnimationSet::packData - !ImportedAnimation->packData");
            return false;
        }
        offset += size;
    }
    for (uint32_t d = 0; d < blobs.size(); ++d) {
        if (offset + 1 + blobs[d].size() > expected)
            continue;
        // Type 0 means that this kind has no stored form, so the whole packing fails instead of
        // leaving the deformer out.
        const uint8_t type = importedStoreDeformerType(set.deformer(d)->kind);
        if (type == 0) {
            Log::warn("ImportedAnimationSet::packData - !AnimationDeformer->packData");
            return false;
        }
        out[offset] = type;
        std::memcpy(out + offset + 1, blobs[d].data(), blobs[d].size());
        offset += 1 + blobs[d].size();
    }
    const uint64_t tableSize = 64ull * set.matrixTable().size();
    if (offset + tableSize <= expected) {
        // The table is copied as raw bytes and sized at 64 for each matrix, so another size of
        // matrix must stop the build.
        static_assert(sizeof(matrix) == 64);
        // An empty table may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (tableSize)
            std::memcpy(out + offset, set.matrixTable().data(), tableSize);
        offset += tableSize;
    }
    if (offset != expected) {
        Log::warn("ImportedAnimationSet::packData - offset %i expectedSize %i", int(offset), int(expected));
        return false;
    }
    return true;
}

}  // namespace

// Finding the size packs every deformer. A caller that asks for the size and then calls packData
// does that work twice; packInto does it once.
uint64_t ImportedAnimationSet::totalDataSize() const { return packedAnimSetSize(*this, packedAnimDeformerBlobs(*this)); }

// The buffer must hold expectedSize bytes, and expectedSize must equal totalDataSize(), or the
// result is false.
bool ImportedAnimationSet::packData(void* buffer, uint64_t expectedSize) const
{
    return packedAnimPackSet(*this, packedAnimDeformerBlobs(*this), static_cast<uint8_t*>(buffer), expectedSize);
}

bool ImportedAnimationSet::packInto(std::vector<uint8_t>& out) const
{
    const std::vector<std::string> blobs = packedAnimDeformerBlobs(*this);
    out.resize(size_t(packedAnimSetSize(*this, blobs)));
    if (!packedAnimPackSet(*this, blobs, out.data(), out.size())) {
        // Emptied on failure, so that a caller which ignores the result does not keep a half
        // written buffer.
        out.clear();
        return false;
    }
    return true;
}

bool ImportedAnimationSet::unPackData(const void* buffer, uint64_t maxSize)
{
    // Also after a failure: what was built before it is kept, and must be as safe to pose
    // and store as a whole set.
    const bool complete = unPackContents(buffer, maxSize);
    // Runs after the contents are read, whether or not the read was complete.
    settleAfterLoad();
    return complete;
}

// Reads the contents but leaves settleAfterLoad to the caller, because testPackedData has to put
// the axes back between the two steps.
bool ImportedAnimationSet::unPackContents(const void* buffer, uint64_t maxSize)
{
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (maxSize < kPackedSetHeaderSize) {
        Log::warn("ImportedAnimationSet::unPackData - maxSize %i < sizeof(ImportedAnimatedDataBlockHeader) %i",
                  int(maxSize), int(kPackedSetHeaderSize));
        return false;
    }
    if (packedAnimGet<uint32_t>(in, 0) != 0) {
        Log::warn("ImportedAnimationSet::unPackData - header.dataVersion != 0");
        return false;
    }
    // Comes after the size and version checks, so a buffer refused there leaves the set unchanged.
    // A later failure leaves what was read up to that point.
    clear();
    const uint32_t deformers = packedAnimGet<uint32_t>(in, 16);
    const uint32_t matrices = packedAnimGet<uint32_t>(in, 20);
    const uint32_t takes = packedAnimGet<uint32_t>(in, 24);
    const float storedScale = packedAnimGet<float>(in, 28);
    // A scale that is not finite is ignored, and the set keeps the one it has after clear().
    if (std::isfinite(storedScale))
        scale = storedScale;
    uint64_t offset = kPackedSetHeaderSize;
    // Each count is tested against the bytes left before anything is made. A take needs at least
    // its 40 byte header, a deformer its type byte and 16 more.
    if (takes > (maxSize - offset) / kPackedTakeHeaderSize ||
        deformers > (maxSize - offset) / (1 + kPackedDeformerHeaderSize)) {
        Log::warn("ImportedAnimationSet::unPackData - %u takes and %u deformers cannot fit in %i bytes",
                  unsigned(takes), unsigned(deformers), int(maxSize - offset));
        return false;
    }
    for (uint32_t t = 0; t < takes; ++t) {
        // Added before it is read, so a take that fails halfway stays in the set with what it has.
        animations.emplace_back();
        uint64_t size = 0;
        if (!packedAnimUnpackTake(animations.back(), in + offset, maxSize - offset, size)) {
            Log::warn("ImportedAnimationSet::unPackData - !ImportedAnimation->unPackData");
            return false;
        }
        offset += size;
    }
    for (uint32_t d = 0; d < deformers; ++d) {
        if (maxSize - offset < 1 + kPackedDeformerHeaderSize) {
            Log::warn("ImportedAnimationSet::unPackData - offset %i > maxSize %i", int(offset), int(maxSize));
            return false;
        }
        const uint8_t type = in[offset];
        if (type < kImportedStoreSkeleton || type > kImportedStoreGroomCache) {
            Log::warn("ImportedAnimationSet::unPackData - !AnimationDeformer");
            return false;
        }
        const uint8_t* header = in + offset + 1;
        const uint64_t size = packedAnimGet<uint64_t>(header, 8);
        // The lower limit keeps the subtraction for the stream's length from wrapping; the upper
        // one, less the type byte, keeps the deformer inside the buffer.
        if (packedAnimGet<uint32_t>(header, 0) != 0 || size < kPackedDeformerHeaderSize ||
            size > maxSize - offset - 1) {
            Log::warn("ImportedAnimationSet::unPackData - !AnimationDeformer->unPackData");
            return false;
        }
        // The stream covers this deformer's blocks alone, so reading them cannot run into the next
        // part.
        MemoryReadStream stream(header + kPackedDeformerHeaderSize, int64_t(size - kPackedDeformerHeaderSize));
        Serializer serializer(&stream);
        std::unique_ptr<AnimationDeformer> made =
            importedStoreReadDeformerBlocks(serializer, type, packedAnimGet<uint32_t>(header, 4));
        if (!made) {
            Log::warn("ImportedAnimationSet::unPackData - !AnimationDeformer->unPackData");
            return false;
        }
        addAnimationDeformer(std::move(made));
        // Moves on by the stored size, not by what the block reader consumed, so the next part is
        // found either way.
        offset += 1 + size;
    }
    // Exactly the stored table: one of another size would shift every index.
    if (matrices > (maxSize - offset) / 64) {
        Log::warn("ImportedAnimationSet::unPackData - offset %i > maxSize %i", int(offset + 64ull * matrices),
                  int(maxSize));
        return false;
    }
    if (matrices > 0) {
        // Sized to the stored count first, so that the raw copy below has matrices to fill.
        mMatrices.resize(matrices);
        std::memcpy(static_cast<void*>(mMatrices.data()), in + offset, 64ull * matrices);
        offset += 64ull * matrices;
    }
    return true;
}

// Works on the set itself: its contents are replaced by what comes back from the packed bytes. If
// packing fails, the set has not been touched yet.
bool ImportedAnimationSet::testPackedData()
{
    Log::info("ImportedAnimationSet::testPackedData");
    const uint64_t size = totalDataSize();
    if (size == 0) {
        Log::warn("ImportedAnimationSet::testPackedData - !dataSize?");
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!packData(bytes.data(), size)) {
        Log::warn("ImportedAnimationSet::testPackedData - !packData");
        return false;
    }
    Log::info("ImportedAnimationSet::testPackedData - pack data ok");
    // The packed form leaves the takes' axes out, and they turn complex joints below the
    // root: they are put back before the caches are rebuilt, as a history read does.
    std::vector<int32_t> axes;
    // Six numbers for each take, its three axes and then their three signs, so take t starts at t
    // * 6. They must be saved before unpacking clears the takes.
    for (const ImportedAnimation& take : animations) {
        axes.insert(axes.end(), take.axis, take.axis + 3);
        axes.insert(axes.end(), take.axisSign, take.axisSign + 3);
    }
    const bool complete = unPackContents(bytes.data(), size);
    // The counts differ if reading stopped before all takes were made; no axes are put back then.
    if (axes.size() == animations.size() * 6)
        for (size_t t = 0; t < animations.size(); ++t)
            animations[t].setSceneAxes(&axes[t * 6], &axes[t * 6 + 3]);
    // Has to follow the axes, because the caches rebuilt here depend on them.
    settleAfterLoad();
    if (!complete) {
        Log::warn("ImportedAnimationSet::testPackedData - !unPackData");
        return false;
    }
    Log::info("ImportedAnimationSet::testPackedData - pack and unpack data ok");
    return true;
}

SmartReference<ImportedAnimationsStasisPayload> ImportedAnimationSet::takeForStasis()
{
    SmartReference<ImportedAnimationsStasisPayload> payload(new ImportedAnimationsStasisPayload());
    // Packed afresh: the records may have changed since the last read.
    if (!packInto(payload->packedData))
        Log::warn("ImportedAnimationSet::pushToStasis - !packData");
    // Packing must be done by now, as these moves empty the set. If it failed, the payload still
    // gets the live contents, just with no packed bytes.
    payload->animations = std::move(animations);
    payload->deformers = std::move(mDeformers);
    payload->matrixTable = std::move(mMatrices);
    // The source, the size and the scale are assigned, not moved, so the set keeps its own.
    payload->alembicReader = alembicSource;
    payload->serializedSize = serializedSize;
    payload->scale = scale;
    // A vector that was moved from is valid but need not be empty; clearing makes sure that it is.
    // The packed bytes go too, since they describe contents the set no longer has.
    animations.clear();
    mDeformers.clear();
    mMatrices.clear();
    packedData.clear();
    return payload;
}

// Swaps the contents, so the payload afterwards holds what the set had and a second call swaps
// them back.
bool ImportedAnimationSet::exchangeWithStasis(ImportedAnimationsStasisPayload& payload)
{
    std::swap(animations, payload.animations);
    std::swap(mDeformers, payload.deformers);
    std::swap(mMatrices, payload.matrixTable);
    std::swap(packedData, payload.packedData);
    // These three go one way: the set takes the payload's values, and the payload keeps them.
    alembicSource = payload.alembicReader;
    serializedSize = payload.serializedSize;
    scale = payload.scale;
    // Tells whether the set has a serialized size, not whether the exchange worked.
    return serializedSize != 0;
}

}  // namespace qorv
