/*
 * Reads Alembic scene archives, either Ogawa from a stream or HDF5 from a path, and hands out
 * objects, properties and samples on demand. Opening loads the root state: the top group, the time
 * samplings and, for Ogawa, the indexed metadata. From there top and child go through readObject,
 * which reads an object's properties with readCompound, and readSample fetches the values of one
 * property. A set mHdf5 sends each of these steps to the HDF5 source; otherwise mFile is read.
 * Failures travel as an error text inside the returned object or compound, or as false with a
 * text. Objects and compounds point back to the archive, so it must outlive them.
 */
#include "io/alembic/AbcArchive.h"

#include "io/alembic/Hdf5Source.h"

#include <cstdio>
#include <cstring>

namespace qorv::abc {

namespace {

constexpr size_t kSampleKeySize = 16;
// Size of the trailer that ends an object header block; it is not part of any header.
constexpr size_t kHashesSize = 32;
// The newest archive layout this reader knows.
constexpr int32_t kNewestArchiveVersion = 0;

// Bounds-checked little-endian reads from a data block.
class Cursor {
public:
    // Keeps a reference, so the vector must outlive the cursor and stay unchanged while it is in
    // use. The end may lie before the vector's end to shut out a trailer, but never beyond it.
    explicit Cursor(const std::vector<uint8_t>& bytes, size_t end) : mBytes(bytes), mEnd(end) {}
    bool done() const { return mPos >= mEnd; }
    // Cannot wrap below zero: each read checks its size against this before it moves the position.
    size_t left() const { return mEnd - mPos; }
    template <typename T>
    bool get(T& value) {
        if (left() < sizeof(T))
            return false;
        // Copied rather than cast because fields follow each other without alignment. The bytes
        // are taken as they are, so the host must be little-endian.
        std::memcpy(&value, mBytes.data() + mPos, sizeof(T));
        mPos += sizeof(T);
        return true;
    }
    // A field of 1, 2 or 4 bytes as the property header's size hint says.
    bool sized(uint32_t hint, uint32_t& value) {
        // Hint 0 means 1 byte, 1 means 2 bytes and any other value 4 bytes. The caller therefore
        // has to reject hint 3 beforehand.
        if (hint == 0) {
            uint8_t v;
            if (!get(v))
                return false;
            value = v;
        } else if (hint == 1) {
            uint16_t v;
            if (!get(v))
                return false;
            value = v;
        } else {
            return get(value);
        }
        return true;
    }
    // Compares the size with what is left before adding it, so a huge size from a damaged file
    // cannot overflow the position. Size 0 gives an empty string.
    bool text(uint64_t size, std::string& out) {
        if (size > left())
            return false;
        out.assign(reinterpret_cast<const char*>(mBytes.data() + mPos), size);
        mPos += size;
        return true;
    }

private:
    const std::vector<uint8_t>& mBytes;
    size_t mEnd;
    size_t mPos = 0;
};

// The root's full name is already a slash, so it gets no second one: "/" and "a" give "/a", "/a"
// and "b" give "/a/b".
std::string joinName(const std::string& parent, const std::string& name) {
    return parent == "/" ? "/" + name : parent + "/" + name;
}

// The group repeats one on its path, or the path is too deep: either is an error.
const char* pathProblem(uint64_t group, const std::shared_ptr<const GroupPath>& parent) {
    // Tests the depth the new node would get, which bounds both the recursion and the walk below.
    if (parent && parent->depth + 1 >= kMaxDepth)
        return "nesting too deep";
    // Group 0 may repeat along a path, so only the depth limit applies to it.
    if (group == 0)
        return nullptr;
    for (const GroupPath* p = parent.get(); p; p = p->parent.get())
        if (p->group == group)
            return "group cycle";
    return nullptr;
}

}  // namespace

// Maps a sample number to its place among the stored samples. The file keeps sample 0 and the
// range firstChanged to lastChanged; samples before the range equal sample 0, those after it equal
// the last one stored. With 10 samples and a range of 3 to 6, five are stored: index 2 gives 0, 3
// gives 1, 6 gives 4 and 9 gives 4. An index past the end counts as the last sample.
uint32_t PropertyHeader::storedIndex(uint32_t index) const {
    if (numSamples == 0 || isConstant())
        return 0;
    if (index >= numSamples)
        index = numSamples - 1;
    if (index < firstChanged)
        return 0;
    if (index > lastChanged)
        index = lastChanged;
    return index - firstChanged + 1;
}

// Each zero byte ends one string, so two in a row give an empty string and bytes after the last
// zero are dropped. The number of strings equals the value count that checkSample works out for
// text.
std::vector<std::string> Sample::strings() const {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0) {
            out.emplace_back(reinterpret_cast<const char*>(bytes.data() + start), i - start);
            start = i + 1;
        }
    return out;
}

// ---- Archive root -----------------------------------------------------------------

void Archive::reset() {
    // Runs first in both open functions, so nothing of an earlier archive survives, even when the
    // new one fails to open.
    mOpen = false;
    mError.clear();
    mTimeSamplings.clear();
    mIndexedMetaData.clear();
    mMetaData = MetaData();
    mArchiveVersion = mLibraryVersion = 0;
    mTopGroup = 0;
    // The later reads choose their route by this pointer; if it stayed set, an Ogawa archive would
    // be read through the old HDF5 source.
    mHdf5.reset();
}

bool Archive::openHdf5(const std::string& path) {
    reset();
    auto source = std::make_shared<Hdf5Source>();
    std::string meta;
    if (!source->open(path, mError) ||
        !source->readRoot(mLibraryVersion, meta, mTimeSamplings, mTopGroup, mError)) {
        // readRoot may have filled in some samplings before it failed.
        mTimeSamplings.clear();
        return false;
    }
    mMetaData = MetaData::parse(meta);
    // Set only after the root was read, so a failed open leaves no source behind.
    mHdf5 = std::move(source);
    mOpen = true;
    return true;
}

// The root group holds, in this order: archive version, library version, top object, archive
// metadata, time samplings and, optionally, indexed metadata. mOpen is set at the very end, so
// after any failure top returns an object that carries mError.
bool Archive::open(Stream* stream) {
    reset();
    if (!mFile.open(stream)) {
        mError = mFile.error();
        return false;
    }
    std::vector<uint64_t> root;
    if (!mFile.readGroup(mFile.rootGroup(), root)) {
        mError = mFile.error();
        return false;
    }
    if (root.size() < 5) {
        mError = "Alembic: archive root has too few entries";
        return false;
    }
    std::vector<uint8_t> bytes;
    // Insists on exactly 4 bytes. It shares the bytes buffer with the steps below, so each result
    // is copied out before the next read.
    auto readInt = [&](uint64_t ref, int32_t& value) {
        if (!mFile.readData(ref, bytes) || bytes.size() != 4)
            return false;
        std::memcpy(&value, bytes.data(), 4);
        return true;
    };
    if (!readInt(root[0], mArchiveVersion) || !readInt(root[1], mLibraryVersion)) {
        mError = "Alembic: archive version unreadable";
        return false;
    }
    if (mArchiveVersion < 0 || mArchiveVersion > kNewestArchiveVersion) {
        mError = "Alembic: unsupported archive version " + std::to_string(mArchiveVersion);
        return false;
    }
    // The top reference is later read as a group, so a data block is refused here already.
    if (OgawaFile::isData(root[2])) {
        mError = "Alembic: top object is not a group";
        return false;
    }
    mTopGroup = root[2];
    if (!mFile.readData(root[3], bytes)) {
        mError = "Alembic: archive metadata unreadable";
        return false;
    }
    mMetaData = MetaData::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    // Time samplings: u32 max sample, f64 time per cycle, u32 count, count f64 times.
    if (!mFile.readData(root[4], bytes)) {
        mError = "Alembic: time samplings unreadable";
        return false;
    }
    Cursor cursor(bytes, bytes.size());
    while (!cursor.done()) {
        uint32_t maxSample = 0, count = 0;
        double perCycle = 0;
        // The count is checked against the bytes left before memory is reserved for it, so a
        // damaged count cannot ask for gigabytes. With 24 bytes left, at most 3 times are
        // accepted. It also means that the reads of the single times below cannot fail.
        if (!cursor.get(maxSample) || !cursor.get(perCycle) || !cursor.get(count) || count == 0 ||
            count > cursor.left() / 8) {
            mError = "Alembic: time sampling " + std::to_string(mTimeSamplings.size()) + " is damaged";
            return false;
        }
        std::vector<double> times(count);
        for (double& t : times)
            cursor.get(t);
        TimeSampling sampling;
        if (!sampling.set(perCycle, std::move(times), maxSample)) {
            mError = "Alembic: time sampling " + std::to_string(mTimeSamplings.size()) +
                     " has a time per cycle that is not finite and above 0, or a bad time";
            return false;
        }
        mTimeSamplings.push_back(std::move(sampling));
    }
    // Guarantees that sampling 0 exists, which timeSampling falls back to.
    if (mTimeSamplings.empty())
        mTimeSamplings.emplace_back();

    // Indexed metadata: u8 size and text each; index 0 is the empty metadata.
    mIndexedMetaData.emplace_back();
    if (root.size() > 5) {
        if (!mFile.readData(root[5], bytes)) {
            mError = "Alembic: indexed metadata unreadable";
            return false;
        }
        Cursor meta(bytes, bytes.size());
        // An entry of size 0 still takes a place in the table; skipping it would shift all later
        // indices.
        while (!meta.done()) {
            uint8_t size = 0;
            std::string text;
            if (!meta.get(size) || !meta.text(size, text)) {
                mError = "Alembic: indexed metadata is damaged";
                return false;
            }
            mIndexedMetaData.push_back(std::move(text));
        }
    }
    mOpen = true;
    return true;
}

// An index out of range gives the first sampling, so the list must not be empty. The reference is
// valid until the archive is opened again or destroyed.
const TimeSampling& Archive::timeSampling(uint32_t index) const {
    return index < mTimeSamplings.size() ? mTimeSamplings[index] : mTimeSamplings[0];
}

// Index 0xFF never arrives here: the callers treat it as text stored inline in the header.
bool Archive::resolveMetaData(uint32_t index, std::string& text, std::string& error) const {
    if (index >= mIndexedMetaData.size()) {
        error = "metadata index " + std::to_string(index) + " out of range";
        return false;
    }
    text = mIndexedMetaData[index];
    return true;
}

Object Archive::top() {
    ObjectHeader header;
    // The top object's name is fixed, not read from the file. Its full name "/" is what joinName
    // expects for the root.
    header.name = "ABC";
    header.fullName = "/";
    if (!mOpen) {
        Object object;
        object.mError = mError.empty() ? "Alembic: archive not open" : mError;
        return object;
    }
    return readObject(mTopGroup, std::move(header), nullptr);
}

// ---- Objects ----------------------------------------------------------------------

bool Archive::readObjectHeaders(uint64_t ref, const std::string& parentName, std::vector<ObjectHeader>& out,
                                std::string& error) {
    std::vector<uint8_t> bytes;
    if (!mFile.readData(ref, bytes)) {
        error = mFile.error();
        return false;
    }
    if (bytes.size() < kHashesSize) {
        error = "object headers shorter than their hashes";
        return false;
    }
    // Headers fill the block up to the hashes. Each is a u32 name size, the name and a u8 metadata
    // index, plus a u32 size and text when the index is 0xFF. A 42-byte block leaves 10 bytes,
    // enough for one child with a five-letter name and an indexed metadata.
    Cursor cursor(bytes, bytes.size() - kHashesSize);
    while (!cursor.done()) {
        ObjectHeader header;
        uint32_t nameSize = 0;
        uint8_t metaIndex = 0;
        std::string meta;
        if (!cursor.get(nameSize) || !cursor.text(nameSize, header.name) || !cursor.get(metaIndex)) {
            error = "object header " + std::to_string(out.size()) + " is damaged";
            return false;
        }
        // 0xFF says that the text follows inline; other values point into the table loaded by
        // open.
        if (metaIndex == 0xFF) {
            uint32_t metaSize = 0;
            if (!cursor.get(metaSize) || !cursor.text(metaSize, meta)) {
                error = "object header metadata is damaged";
                return false;
            }
        } else if (!resolveMetaData(metaIndex, meta, error)) {
            return false;
        }
        header.metaData = MetaData::parse(meta);
        header.fullName = joinName(parentName, header.name);
        out.push_back(std::move(header));
    }
    return true;
}

Object Archive::readObject(uint64_t group, ObjectHeader header, const std::shared_ptr<const GroupPath>& parent) {
    Object object;
    object.mArchive = this;
    object.mHeader = std::move(header);
    // Checked before anything is read, so a file whose groups contain each other ends in an error
    // object instead of endless descent. The header was moved in first because the message needs
    // the full name.
    if (const char* problem = pathProblem(group, parent)) {
        object.mError = std::string("Alembic: ") + problem + " at object " + object.mHeader.fullName;
        return object;
    }
    // The node shares ownership of its parents, so an object can still check its children after
    // the objects above it are gone.
    auto path = std::make_shared<GroupPath>();
    path->group = group;
    path->depth = parent ? parent->depth + 1 : 0;
    path->parent = parent;
    object.mPath = path;
    if (mHdf5)
        return readHdf5Object(std::move(object));

    std::vector<uint64_t> children;
    if (!mFile.readGroup(group, children)) {
        object.mError = "Alembic: object " + object.mHeader.fullName + ": " + mFile.error();
        return object;
    }
    if (children.empty()) {
        // An empty group: no properties, no children.
        object.mProperties.mArchive = this;
        return object;
    }
    // The first entry is the property compound, the last the block of child headers, and the child
    // objects lie between them. A failure in the properties stays in their own error text; the
    // object and its children remain readable.
    object.mProperties = readCompound(children[0], MetaData(), path);
    if (children.size() >= 2) {
        std::string error;
        if (!readObjectHeaders(children.back(), object.mHeader.fullName, object.mChildHeaders, error)) {
            object.mError = "Alembic: object " + object.mHeader.fullName + ": " + error;
            // Headers read before the damage are dropped, so they never stand without groups.
            object.mChildHeaders.clear();
            return object;
        }
        // Two entries are not children. With 5 entries there are 3 child groups: a fourth header
        // is cut off, and with only 2 headers the third group is ignored. Afterwards names and
        // groups have equal length, which child relies on.
        const size_t groups = children.size() - 2;
        if (object.mChildHeaders.size() > groups)
            object.mChildHeaders.resize(groups);
        object.mChildGroups.assign(children.begin() + 1, children.begin() + 1 + object.mChildHeaders.size());
    }
    return object;
}

// Continues an object whose archive, header and path readObject has already set, and fills the
// same members as the Ogawa route.
Object Archive::readHdf5Object(Object object) {
    const uint64_t group = object.mPath->group;
    uint64_t properties = 0;
    std::string meta, error;
    std::vector<Hdf5Source::Child> children;
    if (!mHdf5->readObject(group, properties, meta, children, error)) {
        object.mError = "Alembic: object " + object.mHeader.fullName + ": " + error;
        return object;
    }
    // 0 means the object has no property group; its compound is then empty but still tied to the
    // archive.
    if (properties != 0) {
        object.mProperties = readCompound(properties, MetaData(), object.mPath);
    } else {
        object.mProperties.mArchive = this;
    }
    for (Hdf5Source::Child& child : children) {
        ObjectHeader header;
        header.name = std::move(child.name);
        header.fullName = joinName(object.mHeader.fullName, header.name);
        header.metaData = MetaData::parse(child.meta);
        object.mChildHeaders.push_back(std::move(header));
        object.mChildGroups.push_back(child.group);
    }
    return object;
}

// Reads the child from the file on each call; nothing is cached. Passing mPath on is what lets
// readObject find cycles and measure the depth.
Object Object::child(size_t i) const {
    if (!mArchive || i >= mChildHeaders.size()) {
        Object missing;
        missing.mError = "Alembic: no child " + std::to_string(i) + " under " + mHeader.fullName;
        return missing;
    }
    // This test also runs for HDF5 children, so their group numbers must not look like data
    // references.
    if (OgawaFile::isData(mChildGroups[i])) {
        Object damaged;
        damaged.mArchive = mArchive;
        damaged.mHeader = mChildHeaders[i];
        damaged.mError = "Alembic: object " + mChildHeaders[i].fullName + " is not a group";
        return damaged;
    }
    return mArchive->readObject(mChildGroups[i], mChildHeaders[i], mPath);
}

// Searches in file order. With duplicate names the first one wins, and the others can only be
// reached by index.
Object Object::child(std::string_view name) const {
    for (size_t i = 0; i < mChildHeaders.size(); ++i)
        if (mChildHeaders[i].name == name)
            return child(i);
    Object missing;
    missing.mError = "Alembic: no child \"" + std::string(name) + "\" under " + mHeader.fullName;
    return missing;
}

// ---- Properties -------------------------------------------------------------------

bool Archive::readPropertyHeaders(uint64_t ref, std::vector<PropertyHeader>& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!mFile.readData(ref, bytes)) {
        error = mFile.error();
        return false;
    }
    Cursor cursor(bytes, bytes.size());
    while (!cursor.done()) {
        PropertyHeader header;
        uint32_t info = 0;
        const std::string which = "property header " + std::to_string(out.size());
        if (!cursor.get(info)) {
            error = which + " is truncated";
            return false;
        }
        // Bits 0-1 hold the kind, 2-3 the field size, 4-7 the value type, 12-19 the extent and
        // 20-27 the metadata index. Bits 8 to 11 are flags: a time sampling index follows, a
        // changed range follows, homogeneous, constant. So 0x31A6 means kind 2, 2-byte fields,
        // value type 10, a time sampling index and extent 3.
        const uint32_t kind = info & 3;
        const uint32_t hint = (info >> 2) & 3;
        const uint32_t pod = (info >> 4) & 0xF;
        const uint32_t metaIndex = (info >> 20) & 0xFF;
        // Has to come before the first sized read, which would take hint 3 for 4-byte fields.
        if (hint == 3) {
            error = which + " has an unknown field size";
            return false;
        }
        // Kind 3 is an array whose every sample holds one element.
        header.type = kind == 3 ? PropertyType::Array : PropertyType(kind);
        // A compound header has no sample fields; its name follows the info word directly.
        if (header.type != PropertyType::Compound) {
            // Checked before the cast so that no value outside the enum is stored.
            if (pod >= uint32_t(Pod::Unknown)) {
                error = which + " has an unknown value type";
                return false;
            }
            header.pod = Pod(pod);
            header.extent = (info >> 12) & 0xFF;
            header.homogeneous = (info & 0x400) != 0;
            if (!cursor.sized(hint, header.numSamples)) {
                error = which + " is truncated";
                return false;
            }
            // The fields follow each other without tags, so they must be read in file order:
            // sample count, first and last changed, time sampling, name, metadata.
            if (info & 0x200) {
                if (!cursor.sized(hint, header.firstChanged) || !cursor.sized(hint, header.lastChanged)) {
                    error = which + " is truncated";
                    return false;
                }
            } else if ((info & 0x800) == 0 && header.numSamples > 0) {
                // Neither flag is set: every sample is stored. With 5 samples the range is 1 to 4
                // and storedIndex returns the index itself. A single sample gives 1 to 0, which
                // passes the check below and is then turned into a constant.
                header.firstChanged = 1;
                header.lastChanged = header.numSamples - 1;
            }
            // Sample 0 is always stored, so a first change at 0 only means "constant".
            const bool constant = header.firstChanged == 0 && header.lastChanged == 0;
            // A first change exactly one past the last is let through as "no change". Of 10
            // samples, 3 to 6 is accepted, while 3 to 10 is refused because the last index is 9.
            if (!constant && (header.firstChanged == 0 || header.firstChanged > header.lastChanged + 1 ||
                              header.lastChanged >= header.numSamples)) {
                error = which + " has changed-sample indices outside its samples";
                return false;
            }
            if (header.firstChanged > header.lastChanged) {
                // Written for a single sample: nothing changes after sample 0.
                header.firstChanged = header.lastChanged = 0;
            }
            if (info & 0x100) {
                if (!cursor.sized(hint, header.timeSamplingIndex)) {
                    error = which + " is truncated";
                    return false;
                }
                // Refused here because timeSampling would answer such an index with sampling 0 and
                // so give wrong times.
                if (header.timeSamplingIndex >= mTimeSamplings.size()) {
                    error = which + " names time sampling " + std::to_string(header.timeSamplingIndex) +
                            " of " + std::to_string(mTimeSamplings.size());
                    return false;
                }
            }
        }
        uint32_t nameSize = 0;
        if (!cursor.sized(hint, nameSize) || !cursor.text(nameSize, header.name)) {
            error = which + " name is truncated";
            return false;
        }
        std::string meta;
        // Unlike in object headers, the inline size has the width given by the hint, not always 4
        // bytes.
        if (metaIndex == 0xFF) {
            uint32_t metaSize = 0;
            if (!cursor.sized(hint, metaSize) || !cursor.text(metaSize, meta)) {
                error = which + " metadata is truncated";
                return false;
            }
        } else if (!resolveMetaData(metaIndex, meta, error)) {
            error = which + ": " + error;
            return false;
        }
        header.metaData = MetaData::parse(meta);
        out.push_back(std::move(header));
    }
    return true;
}

// Serves both an object's own properties and nested compounds. The parent is the object's path or
// the outer compound's path, so objects and compounds count towards one common depth limit and one
// cycle check.
CompoundProperty Archive::readCompound(uint64_t group, MetaData metaData,
                                       const std::shared_ptr<const GroupPath>& parent) {
    CompoundProperty compound;
    compound.mArchive = this;
    compound.mMetaData = std::move(metaData);
    if (const char* problem = pathProblem(group, parent)) {
        compound.mError = std::string("Alembic: ") + problem + " in properties";
        return compound;
    }
    auto path = std::make_shared<GroupPath>();
    path->group = group;
    path->depth = parent ? parent->depth + 1 : 0;
    path->parent = parent;
    compound.mPath = path;
    // The HDF5 source fills in the complete headers, so the Ogawa reference test and the matching
    // of groups below do not apply to it.
    if (mHdf5) {
        std::string error;
        if (!mHdf5->readCompound(group, mTimeSamplings.size(), compound.mHeaders, error)) {
            compound.mError = "Alembic: properties: " + error;
            compound.mHeaders.clear();
        }
        return compound;
    }
    if (OgawaFile::isData(group)) {
        compound.mError = "Alembic: properties are not a group";
        return compound;
    }
    std::vector<uint64_t> children;
    if (!mFile.readGroup(group, children)) {
        compound.mError = "Alembic: properties: " + mFile.error();
        return compound;
    }
    // An empty group is a valid compound without properties, not an error.
    if (children.empty())
        return compound;
    std::string error;
    if (!readPropertyHeaders(children.back(), compound.mHeaders, error)) {
        compound.mError = "Alembic: properties: " + error;
        compound.mHeaders.clear();
        return compound;
    }
    // The last entry is the header block, so 4 entries can hold at most 3 properties. Headers
    // beyond that have no group to read from and are cut off.
    if (compound.mHeaders.size() > children.size() - 1)
        compound.mHeaders.resize(children.size() - 1);
    // The header block does not name the groups; header i belongs to entry i purely by position.
    for (size_t i = 0; i < compound.mHeaders.size(); ++i)
        compound.mHeaders[i].group = children[i];
    return compound;
}

// The pointer leads into this compound's own list. It must not be used after the compound is gone,
// which includes a temporary returned by compound.
const PropertyHeader* CompoundProperty::find(std::string_view name) const {
    for (const PropertyHeader& header : mHeaders)
        if (header.name == name)
            return &header;
    return nullptr;
}

// Reads the nested compound anew on each call. A missing name and a property of another type give
// the same message.
CompoundProperty CompoundProperty::compound(std::string_view name) const {
    const PropertyHeader* header = find(name);
    if (!mArchive || !header || header->type != PropertyType::Compound) {
        CompoundProperty missing;
        missing.mError = "Alembic: no compound property \"" + std::string(name) + "\"";
        return missing;
    }
    return mArchive->readCompound(header->group, header->metaData, mPath);
}

// ---- Samples ----------------------------------------------------------------------

bool Archive::readSample(const PropertyHeader& property, uint32_t index, Sample& out, std::string& error) {
    // Cleared first so that no values of an earlier sample remain. After a failure the contents
    // may be partial and must not be used.
    out = Sample();
    if (property.type == PropertyType::Compound || property.numSamples == 0) {
        error = "property \"" + property.name + "\" has no samples";
        return false;
    }
    // Stays empty on the HDF5 route, and checkSample then treats an array as one-dimensional.
    std::vector<uint8_t> dims;
    if (mHdf5) {
        if (!mHdf5->readSample(property, property.storedIndex(index), out.bytes, error))
            return false;
    } else if (!readOgawaSample(property, index, out, dims, error)) {
        return false;
    }
    return checkSample(property, out, dims, error);
}

bool Archive::readOgawaSample(const PropertyHeader& property, uint32_t index, Sample& out,
                              std::vector<uint8_t>& dims, std::string& error) {
    if (OgawaFile::isData(property.group)) {
        error = "property \"" + property.name + "\" is not a group";
        return false;
    }
    std::vector<uint64_t> stored;
    if (!mFile.readGroup(property.group, stored)) {
        error = mFile.error();
        return false;
    }
    const bool isArray = property.type == PropertyType::Array;
    // An array sample takes two entries, values and then dimensions; a scalar takes one. Stored
    // sample 4 of an array is in entries 8 and 9, so the group needs at least 10.
    const uint64_t slot = uint64_t(property.storedIndex(index)) * (isArray ? 2 : 1);
    if (slot + (isArray ? 1 : 0) >= stored.size()) {
        error = "property \"" + property.name + "\" lacks stored sample " + std::to_string(slot);
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!mFile.readData(stored[slot], bytes)) {
        error = mFile.error();
        return false;
    }
    // An empty block is an empty array; otherwise the values follow a 16-byte key.
    if (!bytes.empty()) {
        if (bytes.size() < kSampleKeySize) {
            error = "property \"" + property.name + "\" sample shorter than its key";
            return false;
        }
        // The key is skipped without being compared. A block of 28 bytes leaves 12, or three
        // 4-byte values.
        out.bytes.assign(bytes.begin() + kSampleKeySize, bytes.end());
    }
    if (isArray && !mFile.readData(stored[slot + 1], dims)) {
        error = mFile.error();
        return false;
    }
    return true;
}

// Common last step of both routes: works out how many values the bytes hold and checks that
// against the extent and the dimensions, so that readers can rely on count and dims.
bool Archive::checkSample(const PropertyHeader& property, Sample& out, const std::vector<uint8_t>& dims,
                          std::string& error) {
    const bool isArray = property.type == PropertyType::Array;
    const size_t valueSize = podSize(property.pod);
    // podSize gives 0 for the text types. They are counted by their terminators, which also keeps
    // the zero out of the division below.
    const bool isString = valueSize == 0;
    uint64_t values = 0;
    if (isString) {
        for (uint8_t b : out.bytes)
            values += b == 0 ? 1 : 0;
        if (property.pod == Pod::WString) {
            error = "property \"" + property.name + "\": wide strings are not read";
            return false;
        }
    } else {
        if (out.bytes.size() % valueSize != 0) {
            error = "property \"" + property.name + "\" sample is not a whole number of values";
            return false;
        }
        values = out.bytes.size() / valueSize;
    }
    // An extent of 0 in the file counts as 1, so the divisions by it are defined.
    const uint64_t extent = property.extent == 0 ? 1 : property.extent;
    if (!isArray) {
        // A scalar sample holds exactly one element: with extent 16 and 8-byte values it must have
        // 128 bytes.
        if (values != extent) {
            error = "property \"" + property.name + "\" sample holds " + std::to_string(values) + " values, not " +
                    std::to_string(extent);
            return false;
        }
        out.dims = {1};
        // Counts single values, not elements: an array of 100 elements with extent 3 has dims
        // {100} and count 300.
        out.count = values;
        return true;
    }
    // Without stored dimensions the length follows from the data; 300 values of extent 3 give
    // {100}.
    if (dims.empty()) {
        if (values % extent != 0) {
            error = "property \"" + property.name + "\" sample is not a whole number of elements";
            return false;
        }
        out.dims = {values / extent};
    } else {
        // Each dimension is a u64, so the block must be a multiple of 8 bytes.
        if (dims.size() % 8 != 0) {
            error = "property \"" + property.name + "\" dimensions are damaged";
            return false;
        }
        out.dims.resize(dims.size() / 8);
        std::memcpy(out.dims.data(), dims.data(), dims.size());
        // The product, checked against the values held, never overflowing.
        uint64_t product = extent;
        for (uint64_t d : out.dims) {
            // Dividing instead of multiplying finds an excess before it can overflow; values + 1
            // then forces the mismatch below. For 300 values, extent 3 and dimensions 10 x 10, the
            // product goes 3, 30, 300 and matches.
            if (d != 0 && product > values / d) {
                product = values + 1;
                break;
            }
            product *= d;
        }
        if (product != values) {
            error = "property \"" + property.name + "\" dimensions do not match its data";
            return false;
        }
    }
    out.count = values;
    return true;
}

}  // namespace qorv::abc
