/*
 * Builds Ogawa files in a growing byte vector and encodes the Alembic records they hold. The
 * encoding functions return plain byte vectors; the caller stores them with OgawaWriter::data and
 * puts the returned references into a group, so children are written before their parents.
 * finishArchive comes last, because it writes the root group and enters its offset in the file
 * header. Values are copied in host byte order and without padding.
 */
#pragma once

// Tests only: writes small Ogawa archives, including damaged shapes the reference
// library never writes. Property headers use 32-bit fields (size hint 2) throughout.

#include "io/alembic/AbcTypes.h"
#include "io/alembic/OgawaFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorv::abc::test {

// A reference is the offset of a block's or group's first byte, with kDataBit set for data. The
// empty block is kDataBit alone and the empty group is 0; neither can be mistaken for a stored
// one, since the header occupies the first 16 bytes.
class OgawaWriter {
public:
    // The root offset in bytes 8 to 15 stays zero until setRoot.
    OgawaWriter() : mBytes(16, 0) { std::memcpy(mBytes.data(), "Ogawa\xff\x00\x01", 8); }

    // In a new writer "hello" puts its size at 16 and its text at 24, returns 16 with kDataBit,
    // and the next block starts at 29. `bytes` must not point into this writer's own vector, which
    // may move when the size is appended.
    uint64_t data(const void* bytes, uint64_t size) {
        if (size == 0)
            return OgawaFile::kDataBit;
        const uint64_t at = mBytes.size();
        put(size);
        const auto* p = static_cast<const uint8_t*>(bytes);
        mBytes.insert(mBytes.end(), p, p + size);
        return at | OgawaFile::kDataBit;
    }
    uint64_t data(const std::vector<uint8_t>& bytes) { return data(bytes.data(), bytes.size()); }
    // Stores a count, then the references exactly as given, without checking them, so a test can
    // list any value as a child. Two children take 8 + 16 = 24 bytes.
    uint64_t group(const std::vector<uint64_t>& children) {
        if (children.empty())
            return 0;
        const uint64_t at = mBytes.size();
        put(uint64_t(children.size()));
        for (uint64_t c : children)
            put(c);
        return at;
    }
    void setRoot(uint64_t group) { std::memcpy(mBytes.data() + 8, &group, 8); }
    // Adding a block or group may move the storage, so pointers taken from here hold only until
    // the next one.
    std::vector<uint8_t>& bytes() { return mBytes; }

    // Copies the object's raw bytes, so T must be trivially copyable and its width becomes the
    // field's width in the file. That is why callers cast sizes to uint32_t first.
    template <typename T>
    static void append(std::vector<uint8_t>& out, const T& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), p, p + sizeof(T));
    }
    static void appendText(std::vector<uint8_t>& out, const std::string& text) {
        out.insert(out.end(), text.begin(), text.end());
    }

private:
    template <typename T>
    void put(const T& value) { append(mBytes, value); }
    std::vector<uint8_t> mBytes;
};

struct TestTimeSampling {
    double timePerCycle = 1.0;
    std::vector<double> times{0.0};
    uint32_t maxSample = 0;
};

// Each sampling takes 4 + 8 + 4 bytes and 8 per time, so a default one is 24 bytes.
inline std::vector<uint8_t> timeSamplingBytes(const std::vector<TestTimeSampling>& samplings) {
    std::vector<uint8_t> out;
    for (const TestTimeSampling& s : samplings) {
        OgawaWriter::append(out, s.maxSample);
        OgawaWriter::append(out, s.timePerCycle);
        OgawaWriter::append(out, uint32_t(s.times.size()));
        for (double t : s.times)
            OgawaWriter::append(out, t);
    }
    return out;
}

// Child object headers: names with inline metadata (index 0xFF), or an index.
struct TestObjectHeader {
    std::string name;
    std::string metaData;
    uint8_t metaIndex = 0xFF;
};

// The trailing 32 bytes are there even for an empty list. `metaData` is written only under index
// 0xFF; with another index it is ignored.
inline std::vector<uint8_t> objectHeaderBytes(const std::vector<TestObjectHeader>& headers) {
    std::vector<uint8_t> out;
    for (const TestObjectHeader& h : headers) {
        OgawaWriter::append(out, uint32_t(h.name.size()));
        OgawaWriter::appendText(out, h.name);
        OgawaWriter::append(out, h.metaIndex);
        if (h.metaIndex == 0xFF) {
            OgawaWriter::append(out, uint32_t(h.metaData.size()));
            OgawaWriter::appendText(out, h.metaData);
        }
    }
    out.resize(out.size() + 32, 0);  // the hashes
    return out;
}

struct TestPropertyHeader {
    std::string name;
    PropertyType type = PropertyType::Compound;
    Pod pod = Pod::F32;
    uint32_t extent = 1;
    uint32_t numSamples = 1;
    uint32_t firstChanged = 0;
    uint32_t lastChanged = 0;
    uint32_t timeSampling = 0;
    std::string metaData;
    uint8_t metaIndex = 0xFF;
};

inline TestPropertyHeader property(std::string name, PropertyType type, Pod pod = Pod::F32, uint32_t extent = 1) {
    TestPropertyHeader h;
    h.name = std::move(name);
    h.type = type;
    h.pod = pod;
    h.extent = extent;
    return h;
}

inline std::vector<uint8_t> propertyHeaderBytes(const std::vector<TestPropertyHeader>& headers) {
    std::vector<uint8_t> out;
    for (const TestPropertyHeader& h : headers) {
        // Type sits in bits 0-1, the size hint in 2-3, the pod from 4, the extent from 12 and the
        // metadata index from 20. An extent must stay below 256: 256 << 12 is already 1 << 20 and
        // would change the index.
        uint32_t info = uint32_t(h.type) | (2u << 2) | (uint32_t(h.metaIndex) << 20);
        if (h.type != PropertyType::Compound)
            info |= (uint32_t(h.pod) << 4) | (h.extent << 12) | 0x200 | (h.timeSampling ? 0x100 : 0);
        OgawaWriter::append(out, info);
        if (h.type != PropertyType::Compound) {
            OgawaWriter::append(out, h.numSamples);
            OgawaWriter::append(out, h.firstChanged);
            OgawaWriter::append(out, h.lastChanged);
            // The word is present exactly when flag 0x100 is set; sampling 0 is expressed by
            // leaving out both.
            if (h.timeSampling)
                OgawaWriter::append(out, h.timeSampling);
        }
        OgawaWriter::append(out, uint32_t(h.name.size()));
        OgawaWriter::appendText(out, h.name);
        if (h.metaIndex == 0xFF) {
            OgawaWriter::append(out, uint32_t(h.metaData.size()));
            OgawaWriter::appendText(out, h.metaData);
        }
    }
    return out;
}

// A sample block: 16 key bytes, then the values.
inline std::vector<uint8_t> sampleBytes(const void* values, size_t size) {
    std::vector<uint8_t> out(16, 0);
    const auto* p = static_cast<const uint8_t*>(values);
    out.insert(out.end(), p, p + size);
    return out;
}

// Writes the archive root with the usual entries and makes it the file's root.
inline void finishArchive(OgawaWriter& w, uint64_t topObject, const std::vector<TestTimeSampling>& samplings = {{}},
                          const std::vector<std::string>& indexedMetaData = {}, int32_t archiveVersion = 0) {
    const int32_t library = 10801;
    std::vector<uint8_t> meta;
    // One byte holds the length, so a text may have at most 255 characters; 300 would be stored as
    // 44.
    for (const std::string& m : indexedMetaData) {
        meta.push_back(uint8_t(m.size()));
        OgawaWriter::appendText(meta, m);
    }
    const std::string archiveMeta = "_ai_Application=lantrix tests";
    const std::vector<uint8_t> times = timeSamplingBytes(samplings);
    // Position gives each of the six children its meaning, so an empty one still takes its slot as
    // kDataBit.
    const uint64_t root = w.group({w.data(&archiveVersion, 4), w.data(&library, 4), topObject,
                                   w.data(archiveMeta.data(), archiveMeta.size()), w.data(times), w.data(meta)});
    w.setRoot(root);
}

// One array property of 2 samples (the second written only when given): its group,
// with its header appended to `headers`.
inline uint64_t arrayProperty(OgawaWriter& w, const std::string& name, Pod pod, uint32_t extent, const void* v0,
                              size_t size0, const void* v1, size_t size1, std::vector<TestPropertyHeader>& headers,
                              const std::string& meta = "") {
    TestPropertyHeader h = property(name, PropertyType::Array, pod, extent);
    h.metaData = meta;
    // Each stored sample takes two slots, the values and an empty block. Without `v1` both change
    // indices stay 0 and one pair is stored for two samples; with it they are 1 and two pairs are
    // stored.
    std::vector<uint64_t> stored{w.data(sampleBytes(v0, size0)), OgawaFile::kDataBit};
    h.numSamples = 2;
    if (v1) {
        h.firstChanged = h.lastChanged = 1;
        stored.push_back(w.data(sampleBytes(v1, size1)));
        stored.push_back(OgawaFile::kDataBit);
    }
    headers.push_back(h);
    return w.group(stored);
}

// An empty second vector is turned into a null pointer explicitly, since data() of an empty vector
// need not be null. Sizes are passed on in bytes.
template <typename T>
uint64_t arrayProperty(OgawaWriter& w, const std::string& name, Pod pod, uint32_t extent, const std::vector<T> (&v)[2],
                       std::vector<TestPropertyHeader>& headers) {
    return arrayProperty(w, name, pod, extent, v[0].data(), v[0].size() * sizeof(T),
                         v[1].empty() ? nullptr : v[1].data(), v[1].size() * sizeof(T), headers);
}

}  // namespace qorv::abc::test
