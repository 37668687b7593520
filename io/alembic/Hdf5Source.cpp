/*
 * Walks an HDF5 archive by numeric handles and decodes its metadata, property descriptions and
 * sample values. A successful open has to come first; readRoot then gives the time samplings and
 * the top handle, readObject turns an object handle into a property handle and children,
 * readCompound turns that property handle into headers, and readSample takes such a header to its
 * bytes. Handles index mNodes, which only grows, so they keep their meaning as long as the object
 * lives. Attribute and dataset values pass through readHdf5Values, which checks type and size
 * before it allocates.
 */
#include "io/alembic/Hdf5Source.h"

#include "io/alembic/AbcArchive.h"

#include <hdf5.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qorv::abc {

namespace {

static_assert(sizeof(hid_t) == sizeof(int64_t), "handles are kept as int64_t");

// Largest ratio of values to stored bytes accepted: deflate at its best, so a forged
// dataspace cannot make us allocate far more than the file holds.
constexpr uint64_t kMaxExpansion = 1032;
// Upper bound, 4 GiB, on the raw buffer of one read, whatever the file claims.
constexpr uint64_t kMaxSampleBytes = uint64_t(1) << 32;

// Closes an identifier with the function of its kind when it leaves scope.
class Id {
public:
    // A negative id, which is how libhdf5 reports a failed call, is held but not closed, so a
    // result can be wrapped first and tested with ok afterwards. Copying is deleted because two
    // owners would close the same identifier twice.
    Id(hid_t id, herr_t (*close)(hid_t)) : mId(id), mClose(close) {}
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    ~Id() {
        if (mId >= 0)
            mClose(mId);
    }
    hid_t get() const { return mId; }
    bool ok() const { return mId >= 0; }

private:
    hid_t mId;
    herr_t (*mClose)(hid_t);
};

void quietErrors() {
    // libhdf5 prints its error stack to stderr by default; errors reach the user
    // through our own messages instead.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

// libhdf5 answers with a positive, zero or negative number; here and in hasLink a failed query
// counts as absent.
bool hasAttribute(hid_t loc, const std::string& name) { return H5Aexists(loc, name.c_str()) > 0; }

bool hasLink(hid_t loc, const std::string& name) { return H5Lexists(loc, name.c_str(), H5P_DEFAULT) > 0; }

// The memory type for a value type; F16 has none and is read as the file stores it.
hid_t memoryType(Pod pod) {
    switch (pod) {
        case Pod::Bool:
        case Pod::U8: return H5T_NATIVE_UINT8;
        case Pod::I8: return H5T_NATIVE_INT8;
        case Pod::U16: return H5T_NATIVE_UINT16;
        case Pod::I16: return H5T_NATIVE_INT16;
        case Pod::U32: return H5T_NATIVE_UINT32;
        case Pod::I32: return H5T_NATIVE_INT32;
        case Pod::U64: return H5T_NATIVE_UINT64;
        case Pod::I64: return H5T_NATIVE_INT64;
        case Pod::F32: return H5T_NATIVE_FLOAT;
        case Pod::F64: return H5T_NATIVE_DOUBLE;
        default: return -1;
    }
}

// Reads the attribute or dataset `name` under loc as values of pod. Strings come out
// zero-terminated one after another.
bool readHdf5Values(hid_t loc, const std::string& name, Pod pod, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    // An attribute takes precedence over a link of the same name; the flag then picks between the
    // H5A and H5D calls below.
    const bool isAttribute = hasAttribute(loc, name);
    if (!isAttribute && !hasLink(loc, name)) {
        error = "\"" + name + "\" is missing";
        return false;
    }
    Id item(isAttribute ? H5Aopen(loc, name.c_str(), H5P_DEFAULT) : H5Dopen2(loc, name.c_str(), H5P_DEFAULT),
            isAttribute ? H5Aclose : H5Dclose);
    if (!item.ok()) {
        error = "\"" + name + "\" cannot be opened";
        return false;
    }
    Id type(isAttribute ? H5Aget_type(item.get()) : H5Dget_type(item.get()), H5Tclose);
    Id space(isAttribute ? H5Aget_space(item.get()) : H5Dget_space(item.get()), H5Sclose);
    if (!type.ok() || !space.ok()) {
        error = "\"" + name + "\" has no readable type";
        return false;
    }
    const hssize_t points = H5Sget_simple_extent_npoints(space.get());
    const size_t fileSize = H5Tget_size(type.get());
    if (points < 0 || fileSize == 0) {
        error = "\"" + name + "\" has a damaged shape";
        return false;
    }
    // An empty value set succeeds with out empty before the type is looked at, so its stored type
    // does not matter.
    if (points == 0)
        return true;
    const H5T_class_t typeClass = H5Tget_class(type.get());
    const bool isString = pod == Pod::String;
    // Both sides must agree: text is refused for a numeric kind, and numbers are refused for
    // String.
    if (isString != (typeClass == H5T_STRING)) {
        error = "\"" + name + "\" does not hold " + podName(pod) + " values";
        return false;
    }
    if (isString && H5Tis_variable_str(type.get()) != 0) {
        error = "\"" + name + "\": variable-length strings are not read";
        return false;
    }
    if (!isString && typeClass != H5T_INTEGER && typeClass != H5T_FLOAT) {
        error = "\"" + name + "\" does not hold numbers";
        return false;
    }
    // A string takes its whole fixed width in the buffer, while a number takes the size of its
    // native type, which may differ from its size in the file.
    const size_t valueSize = isString ? fileSize : pod == Pod::F16 ? 2 : podSize(pod);
    if (pod == Pod::F16 && fileSize != 2) {
        error = "\"" + name + "\" does not hold half floats";
        return false;
    }
    const hsize_t stored = isAttribute ? H5Aget_storage_size(item.get()) : H5Dget_storage_size(item.get());
    const uint64_t need = uint64_t(points) * valueSize;
    // The division catches counts whose product has wrapped around 64 bits. The last test compares
    // the size in the file's own type with the stored bytes, which are the compressed ones for a
    // deflated dataset: one million 4-byte values make 4000000 bytes and need at least 3876 stored
    // bytes, as 3876 * 1032 = 4000032. Values with no stored bytes at all are refused. All of this
    // has to come before raw is allocated.
    if (uint64_t(points) > kMaxSampleBytes / valueSize || need > kMaxSampleBytes ||
        uint64_t(points) * fileSize > uint64_t(stored) * kMaxExpansion) {
        error = "\"" + name + "\" claims more values than the file holds";
        return false;
    }
    std::vector<uint8_t> raw(need);
    // The memory type is borrowed, from type or from the library's predefined ones, so it gets no
    // Id of its own. Numbers are converted by libhdf5 from the file's width and byte order;
    // strings and half floats arrive as stored.
    hid_t mem = isString || pod == Pod::F16 ? type.get() : memoryType(pod);
    const herr_t status = isAttribute ? H5Aread(item.get(), mem, raw.data())
                                      : H5Dread(item.get(), mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data());
    if (status < 0) {
        error = "\"" + name + "\" cannot be read";
        return false;
    }
    if (!isString) {
        out = std::move(raw);
        return true;
    }
    // Fixed-size strings: each up to its first zero or its size.
    for (hssize_t i = 0; i < points; ++i) {
        // With a width of 4, "ab" is stored with two zeros after it and "wxyz" with none; they
        // come out as "ab", a zero, "wxyz", a zero. A string that fills its width has no
        // terminator in the file, hence the bound on length.
        const uint8_t* s = raw.data() + size_t(i) * fileSize;
        size_t length = 0;
        while (length < fileSize && s[length] != 0)
            ++length;
        out.insert(out.end(), s, s + length);
        out.push_back(0);
    }
    return true;
}

bool readText(hid_t loc, const std::string& name, std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    text.clear();
    // The error text is dropped, so callers see a missing or unreadable text as an empty one. The
    // assign below stops at the first zero, which readHdf5Values puts after each string, so only
    // the first of several strings is taken.
    if (!hasAttribute(loc, name) || !readHdf5Values(loc, name, Pod::String, bytes, error) || bytes.empty())
        return false;
    text.assign(reinterpret_cast<const char*>(bytes.data()));
    return true;
}

// T must have the size of one pod value, as int32_t has for I32, because the bytes are copied as
// they are: 12 bytes become three uint32_t. When the read fails, out is left as it was.
template <typename T>
bool readNumbers(hid_t loc, const std::string& name, Pod pod, std::vector<T>& out, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readHdf5Values(loc, name, pod, bytes, error))
        return false;
    out.resize(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return true;
}

// Names of the links (groups == true) or attributes under loc, in creation order when
// the file tracks it, else by name.
herr_t collectLink(hid_t group, const char* name, const H5L_info_t*, void* data) {
    // The query follows the link, so a soft link with no target fails and is skipped, as datasets
    // are. Returning 0 lets the iteration go on.
    H5O_info_t info;
    if (H5Oget_info_by_name2(group, name, &info, H5O_INFO_BASIC, H5P_DEFAULT) >= 0 && info.type == H5O_TYPE_GROUP)
        static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
}

herr_t collectAttribute(hid_t, const char* name, const H5A_info_t*, void* data) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
}

std::vector<std::string> subgroups(hid_t group) {
    std::vector<std::string> names;
    hsize_t index = 0;
    // Iterating by creation order fails when the group does not track it. The second pass starts
    // again with an empty list and index 0, so no name from a partial first pass appears twice. If
    // that fails too, the names gathered so far are returned without an error.
    if (H5Literate(group, H5_INDEX_CRT_ORDER, H5_ITER_INC, &index, collectLink, &names) < 0) {
        names.clear();
        index = 0;
        H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &index, collectLink, &names);
    }
    return names;
}

std::vector<std::string> attributes(hid_t loc) {
    std::vector<std::string> names;
    hsize_t index = 0;
    // Falls back as subgroups does; the order found here becomes the order of the headers in
    // readCompound.
    if (H5Aiterate2(loc, H5_INDEX_CRT_ORDER, H5_ITER_INC, &index, collectAttribute, &names) < 0) {
        names.clear();
        index = 0;
        H5Aiterate2(loc, H5_INDEX_NAME, H5_ITER_INC, &index, collectAttribute, &names);
    }
    return names;
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The root path already ends in a slash: "/" and "ABC" give "/ABC", while "/ABC" and "x" give
// "/ABC/x".
std::string join(const std::string& parent, const std::string& name) {
    return parent == "/" ? "/" + name : parent + "/" + name;
}

}  // namespace

Hdf5Source::~Hdf5Source() {
    if (mFile >= 0)
        H5Fclose(mFile);
}

bool Hdf5Source::open(const std::string& path, std::string& error) {
    // Comes before the first call that can fail, or libhdf5 would print that failure.
    quietErrors();
    Id access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    // Strong: closing the file closes whatever is still open in it.
    if (access.ok())
        H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG);
    mFile = H5Fopen(path.c_str(), H5F_ACC_RDONLY, access.ok() ? access.get() : H5P_DEFAULT);
    if (mFile < 0) {
        error = "Alembic: the HDF5 file cannot be opened (damaged or truncated)";
        return false;
    }
    // When this check fails, mFile stays open and the destructor closes it.
    if (!hasLink(mFile, "ABC")) {
        error = "Alembic: the HDF5 file has no \"ABC\" group";
        return false;
    }
    return true;
}

// Handles are one above the index in mNodes, so 0 can stand for none. The pointer holds only until
// mNodes grows, which groupHandle and propertyHandle can cause.
const Hdf5Source::Node* Hdf5Source::node(uint64_t handle) const {
    return handle >= 1 && handle <= mNodes.size() ? &mNodes[handle - 1] : nullptr;
}

uint64_t Hdf5Source::groupHandle(const std::string& path) {
    H5O_info_t info;
    if (H5Oget_info_by_name2(mFile, path.c_str(), &info, H5O_INFO_BASIC, H5P_DEFAULT) < 0 ||
        info.type != H5O_TYPE_GROUP)
        return 0;
    // The key is the object's address in the file, not its path: if "/ABC/a" and "/ABC/b" lead to
    // one group, both give the handle made for the first one asked for, and the node keeps that
    // first path.
    auto found = mGroupByAddress.find(uint64_t(info.addr));
    if (found != mGroupByAddress.end())
        return found->second;
    mNodes.push_back({path, {}});
    mGroupByAddress[uint64_t(info.addr)] = mNodes.size();
    return mNodes.size();
}

uint64_t Hdf5Source::propertyHandle(uint64_t compound, const std::string& compoundPath, const std::string& name) {
    // The lookup inserts 0 for a new pair, and 0 is not a real handle, so it marks an entry still
    // to be filled. The reference survives the push_back because it points into the map, not into
    // mNodes.
    uint64_t& handle = mPropertyByName[{compound, name}];
    if (handle == 0) {
        mNodes.push_back({compoundPath, name});
        handle = mNodes.size();
    }
    return handle;
}

bool Hdf5Source::readRoot(int32_t& libraryVersion, std::string& archiveMeta, std::vector<TimeSampling>& samplings,
                          uint64_t& top, std::string& error) {
    std::vector<int32_t> release;
    // A missing or unreadable version does not stop the read; libraryVersion then keeps the
    // caller's value.
    if (hasAttribute(mFile, "abc_release_version") &&
        readNumbers(mFile, "abc_release_version", Pod::I32, release, error) && !release.empty())
        libraryVersion = release[0];
    std::vector<int64_t> maxSamples;
    if (hasAttribute(mFile, "abc_max_samples") && !readNumbers(mFile, "abc_max_samples", Pod::I64, maxSamples, error)) {
        error = "Alembic: maximum sample counts unreadable: " + error;
        return false;
    }
    // Entry 0 is a default sampling that is not read from the file. The file's numbering starts at
    // 1 and ends at the first number without a ".time" attribute: with "1.time", "2.time" and
    // "4.time" the list gets three entries and 4 is not reached.
    samplings.assign(1, TimeSampling());
    for (uint32_t i = 1;; ++i) {
        const std::string prefix = std::to_string(i);
        if (!hasAttribute(mFile, prefix + ".time"))
            break;
        std::vector<double> times, perCycle;
        if (!readNumbers(mFile, prefix + ".time", Pod::F64, times, error) ||
            !readNumbers(mFile, prefix + ".ttpc", Pod::F64, perCycle, error) || perCycle.size() != 1) {
            error = "Alembic: time sampling " + prefix + " is damaged";
            return false;
        }
        // Count i belongs to sampling i. A list that is absent or too short gives 0, a negative
        // count becomes 0, and one above 32 bits is clamped to UINT32_MAX.
        const int64_t most = i < maxSamples.size() ? maxSamples[i] : 0;
        TimeSampling sampling;
        if (!sampling.set(perCycle[0], std::move(times), most < 0 ? 0 : uint32_t(std::min<int64_t>(most, UINT32_MAX)))) {
            error = "Alembic: time sampling " + prefix +
                    " has a time per cycle that is not finite and above 0, or a bad time";
            return false;
        }
        samplings.push_back(std::move(sampling));
    }
    top = groupHandle("/ABC");
    if (top == 0) {
        error = "Alembic: the \"ABC\" group cannot be read";
        return false;
    }
    Id group(H5Gopen2(mFile, "/ABC", H5P_DEFAULT), H5Gclose);
    if (group.ok())
        readText(group.get(), ".prop.meta", archiveMeta);
    return true;
}

int64_t Hdf5Source::openGroup(uint64_t handle, const char* kind, std::string& path, std::string& error) {
    const Node* n = node(handle);
    // Property handles are refused here; kind only shapes the message.
    if (!n || !n->property.empty()) {
        error = std::string("not ") + (kind[0] == 'o' ? "an " : "a ") + kind + " group";
        return -1;
    }
    // The path is copied out because callers go on to use groupHandle, which can grow mNodes and
    // move the node n points to.
    path = n->path;
    const hid_t group = H5Gopen2(mFile, path.c_str(), H5P_DEFAULT);
    if (group < 0)
        error = "group cannot be opened";
    return group;
}

bool Hdf5Source::readObject(uint64_t handle, uint64_t& properties, std::string& meta, std::vector<Child>& children,
                            std::string& error) {
    std::string path;
    Id group(openGroup(handle, "object", path, error), H5Gclose);
    if (!group.ok())
        return false;
    readText(group.get(), ".prop.meta", meta);
    // 0 stands for no properties, and readCompound takes it as an empty compound.
    properties = hasLink(group.get(), ".prop") ? groupHandle(join(path, ".prop")) : 0;
    for (const std::string& name : subgroups(group.get())) {
        if (name == ".prop")
            continue;
        Child child;
        child.name = name;
        // The handle may be one given out before, when a link leads back to a known group. The
        // child is listed all the same, so a caller that descends has to watch for repeated
        // handles.
        child.group = groupHandle(join(path, name));
        if (child.group == 0)
            continue;
        Id childGroup(H5Gopen2(group.get(), name.c_str(), H5P_DEFAULT), H5Gclose);
        if (childGroup.ok())
            readText(childGroup.get(), ".prop.meta", child.meta);
        children.push_back(std::move(child));
    }
    return true;
}

bool Hdf5Source::readCompound(uint64_t handle, size_t timeSamplings, std::vector<PropertyHeader>& out,
                              std::string& error) {
    if (handle == 0)
        return true;
    std::string path;
    Id group(openGroup(handle, "compound", path, error), H5Gclose);
    if (!group.ok())
        return false;
    // Each attribute ending in ".info" announces one property, and the name is what remains
    // without those five characters: "P.info" describes P. Other attributes are passed over.
    for (const std::string& attribute : attributes(group.get())) {
        if (!endsWith(attribute, ".info"))
            continue;
        PropertyHeader header;
        header.name = attribute.substr(0, attribute.size() - 5);
        const std::string which = "property \"" + header.name + "\"";
        std::vector<uint32_t> info;
        // One damaged description fails the whole compound; headers appended before it stay in
        // out, which is not cleared here.
        if (!readNumbers(group.get(), attribute, Pod::U32, info, error) || info.empty() || info.size() > 5) {
            error = which + " has a damaged description";
            return false;
        }
        // Bits 0 and 1 hold the kind, 2 to 5 the value type and 8 to 15 the extent. For 0x32A the
        // kind is 2, an array, the value type is 10, F32, and the extent is 3. Kind 3 is read as
        // an array too.
        const uint32_t bits = info[0];
        const uint32_t kind = bits & 3;
        header.type = kind == 3 ? PropertyType::Array : PropertyType(kind);
        std::string meta;
        readText(group.get(), header.name + ".meta", meta);
        header.metaData = MetaData::parse(meta);
        if (header.type == PropertyType::Compound) {
            // An empty compound is written without its group: handle 0 reads as empty.
            if (hasLink(group.get(), header.name)) {
                header.group = groupHandle(join(path, header.name));
                if (header.group == 0) {
                    error = which + " is not a group";
                    return false;
                }
            }
            out.push_back(std::move(header));
            continue;
        }
        const uint32_t pod = (bits >> 2) & 0xF;
        // 14 and 15 fit the four bits but name no value type. The cast below relies on the Pod
        // enumerators keeping the file's numbering, so their order must not change.
        if (pod >= uint32_t(Pod::Unknown)) {
            error = which + " has an unknown value type";
            return false;
        }
        header.pod = Pod(pod);
        header.extent = (bits >> 8) & 0xFF;
        // [bits], [bits, samples], [bits, samples, sampling], [bits, samples, first,
        // last] or [bits, samples, first, last, sampling]; no changed samples: constant.
        header.numSamples = info.size() >= 2 ? info[1] : 1;
        // [bits, 10, 2] names sampling 2, [bits, 10, 3, 7] gives changes from 3 to 7 without a
        // sampling, and [bits, 10, 3, 7, 2] has both, so only lengths 3 and 5 end in a sampling
        // index.
        if (info.size() == 3 || info.size() == 5)
            header.timeSamplingIndex = info.back();
        if (info.size() >= 4) {
            header.firstChanged = info[2];
            header.lastChanged = info[3];
        }
        const bool constant = header.firstChanged == 0 && header.lastChanged == 0;
        // With 10 samples, first 3 and last 7 pass, first 9 and last 7 fail because 9 is above 8,
        // and last 10 fails as there is no such sample. First 8 and last 7 pass as an empty range,
        // which is turned into the constant form 0 and 0 below.
        if (!constant && (header.firstChanged == 0 || header.firstChanged > header.lastChanged + 1 ||
                          header.lastChanged >= header.numSamples)) {
            error = which + " has changed-sample indices outside its samples";
            return false;
        }
        if (header.firstChanged > header.lastChanged)
            header.firstChanged = header.lastChanged = 0;
        if (header.timeSamplingIndex >= timeSamplings) {
            error = which + " names time sampling " + std::to_string(header.timeSamplingIndex) + " of " +
                    std::to_string(timeSamplings);
            return false;
        }
        // The handle stands for this compound's path plus the property name, which is what
        // readSample needs to build the names of the stored values.
        header.group = propertyHandle(handle, path, header.name);
        out.push_back(std::move(header));
    }
    return true;
}

// The stored number is used as given: it is not derived from a sample index here nor compared with
// numSamples, and a number without an entry fails as missing.
bool Hdf5Source::readSample(const PropertyHeader& property, uint32_t stored, std::vector<uint8_t>& bytes,
                            std::string& error) {
    // A compound's handle, or 0, ends here, since only scalar and array properties have a node
    // with a property name.
    const Node* n = node(property.group);
    if (!n || n->property.empty()) {
        error = "property \"" + property.name + "\" has no samples";
        return false;
    }
    Id group(H5Gopen2(mFile, n->path.c_str(), H5P_DEFAULT), H5Gclose);
    if (!group.ok()) {
        error = "property \"" + property.name + "\": its group cannot be opened";
        return false;
    }
    std::string detail;
    bool ok = false;
    if (stored == 0) {
        ok = readHdf5Values(group.get(), n->property + ".smp0", property.pod, bytes, detail);
    } else {
        char name[16];
        // Four digits are a minimum: 12 gives "0012" and 12345 gives "12345". The largest 32-bit
        // number has ten digits, which fits the buffer.
        std::snprintf(name, sizeof(name), "%04u", stored);
        const std::string samples = n->property + ".smpi";
        if (!hasLink(group.get(), samples)) {
            detail = "\"" + samples + "\" is missing";
        } else {
            Id inner(H5Gopen2(group.get(), samples.c_str(), H5P_DEFAULT), H5Gclose);
            ok = inner.ok() && readHdf5Values(inner.get(), name, property.pod, bytes, detail);
            if (!inner.ok())
                detail = "\"" + samples + "\" cannot be opened";
        }
    }
    if (!ok)
        error = "property \"" + property.name + "\" lacks stored sample " + std::to_string(stored) + ": " + detail;
    return ok;
}

}  // namespace qorv::abc
