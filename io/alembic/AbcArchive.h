#pragma once

// Reading an archive's objects and properties, from either back end: an Ogawa stream
// or an HDF5 file (io/alembic/Hdf5Source.h). Both give the same objects, properties and
// samples; the layout below is Ogawa's.
//
// Archive root group: [0] archive version, [1] library version, [2] top object,
// [3] archive metadata, [4] time samplings, [5] indexed metadata (optional).
// Object group: [0] properties, [1 … n−2] children, [n−1] child headers (then 32 bytes
// of hashes). Compound property group: [0 … n−2] properties, [n−1] packed headers.
// Scalar property group: one data block per stored sample (16-byte key, then values);
// array property group: pairs of (data, dimensions) blocks.
//
// Every index and count read from the file is range-checked; an object or property
// that fails is invalid with an error text, its siblings stay readable. A group met
// twice on one path from the top is a cycle: that object is invalid. Nesting is
// capped at kMaxDepth. The Archive must outlive every Object and CompoundProperty
// taken from it; all of it is main-thread only.

#include "io/alembic/AbcTimeSampling.h"
#include "io/alembic/AbcTypes.h"
#include "io/alembic/OgawaFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorv {
class Stream;
}

namespace qorv::abc {

class Archive;
class Hdf5Source;

// Deepest object or compound nesting read; deeper ones are invalid.
constexpr uint32_t kMaxDepth = 2048;

struct ObjectHeader {
    std::string name;
    std::string fullName;  // "/a/b"; "/" for the top object
    MetaData metaData;
};

struct PropertyHeader {
    std::string name;
    PropertyType type = PropertyType::Compound;
    Pod pod = Pod::Unknown;
    uint32_t extent = 0;
    MetaData metaData;
    uint32_t timeSamplingIndex = 0;
    uint32_t numSamples = 0;
    // Samples before firstChanged equal sample 0, after lastChanged equal lastChanged;
    // both 0 when every sample equals sample 0.
    uint32_t firstChanged = 0;
    uint32_t lastChanged = 0;
    bool homogeneous = false;
    uint64_t group = 0;  // the property's group in the file

    bool isConstant() const { return firstChanged == 0 && lastChanged == 0; }
    // Position of a sample among the stored ones (index clamped to the samples).
    uint32_t storedIndex(uint32_t index) const;
};

// Shared chain of the groups from the top object down, for cycle and depth checks.
struct GroupPath {
    uint64_t group = 0;
    uint32_t depth = 0;
    std::shared_ptr<const GroupPath> parent;
};

// One sample's values: bytes without the key, dims the array's dimensions (one entry
// for scalars: the extent), count the number of values (extent × dims product; for
// strings the number of zero-terminated strings).
struct Sample {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> dims;
    uint64_t count = 0;
    // The zero-terminated strings of a string sample.
    std::vector<std::string> strings() const;
};

class CompoundProperty {
public:
    CompoundProperty() = default;
    bool valid() const { return mArchive != nullptr && mError.empty(); }
    const std::string& error() const { return mError; }
    const std::vector<PropertyHeader>& headers() const { return mHeaders; }
    const PropertyHeader* find(std::string_view name) const;
    // The child compound of that name; invalid (with an error) when absent or not one.
    CompoundProperty compound(std::string_view name) const;
    const MetaData& metaData() const { return mMetaData; }

private:
    friend class Archive;
    friend class Object;
    Archive* mArchive = nullptr;
    std::vector<PropertyHeader> mHeaders;
    MetaData mMetaData;
    std::shared_ptr<const GroupPath> mPath;
    std::string mError;
};

class Object {
public:
    Object() = default;
    // Valid: read without error (the archive's "valid object, empty error text").
    bool valid() const { return mArchive != nullptr && mError.empty(); }
    const std::string& error() const { return mError; }
    const ObjectHeader& header() const { return mHeader; }
    const std::string& name() const { return mHeader.name; }
    Archive* archive() const { return mArchive; }

    size_t childCount() const { return mChildHeaders.size(); }
    const ObjectHeader& childHeader(size_t i) const { return mChildHeaders[i]; }
    // An invalid object with an error when i is out of range, the child is damaged,
    // nests too deep or repeats a group on its path.
    Object child(size_t i) const;
    Object child(std::string_view name) const;
    const CompoundProperty& properties() const { return mProperties; }

private:
    friend class Archive;
    Archive* mArchive = nullptr;
    ObjectHeader mHeader;
    std::vector<uint64_t> mChildGroups;
    std::vector<ObjectHeader> mChildHeaders;
    CompoundProperty mProperties;
    std::shared_ptr<const GroupPath> mPath;
    std::string mError;
};

class Archive {
public:
    // Reads the archive's root from an Ogawa stream; the stream is not owned and must
    // stay open while this archive is read. False with error() set on failure.
    bool open(Stream* stream);
    // Reads the root of an archive in the HDF5 layout, which libhdf5 opens by path; the
    // file stays open until this archive is replaced or destroyed. False with error()
    // set when the file is not such an archive or is damaged.
    bool openHdf5(const std::string& path);
    bool valid() const { return mOpen && mError.empty(); }
    const std::string& error() const { return mError; }

    int32_t archiveVersion() const { return mArchiveVersion; }
    int32_t libraryVersion() const { return mLibraryVersion; }
    const MetaData& metaData() const { return mMetaData; }
    // Index 0 is always the identity sampling (1 s per sample from 0).
    const std::vector<TimeSampling>& timeSamplings() const { return mTimeSamplings; }
    const TimeSampling& timeSampling(uint32_t index) const;
    Object top();

    // One sample of a scalar or array property; the index is clamped to its samples.
    // False with error set when the property has no samples or its data is damaged.
    bool readSample(const PropertyHeader& property, uint32_t index, Sample& out, std::string& error);

    OgawaFile& file() { return mFile; }

private:
    friend class Object;
    friend class CompoundProperty;
    void reset();
    Object readHdf5Object(Object object);
    Object readObject(uint64_t group, ObjectHeader header, const std::shared_ptr<const GroupPath>& parent);
    CompoundProperty readCompound(uint64_t group, MetaData metaData, const std::shared_ptr<const GroupPath>& parent);
    bool readObjectHeaders(uint64_t ref, const std::string& parentName, std::vector<ObjectHeader>& out, std::string& error);
    bool readPropertyHeaders(uint64_t ref, std::vector<PropertyHeader>& out, std::string& error);
    bool readOgawaSample(const PropertyHeader& property, uint32_t index, Sample& out, std::vector<uint8_t>& dims,
                         std::string& error);
    // Counts the values and checks them against the extent and the dimensions.
    bool checkSample(const PropertyHeader& property, Sample& out, const std::vector<uint8_t>& dims,
                     std::string& error);
    bool resolveMetaData(uint32_t index, std::string& text, std::string& error) const;

    OgawaFile mFile;
    bool mOpen = false;
    std::string mError;
    int32_t mArchiveVersion = 0;
    int32_t mLibraryVersion = 0;
    MetaData mMetaData;
    std::vector<TimeSampling> mTimeSamplings;
    std::vector<std::string> mIndexedMetaData;
    uint64_t mTopGroup = 0;
    std::shared_ptr<Hdf5Source> mHdf5;  // set while an HDF5 archive is open
};

}  // namespace qorv::abc
