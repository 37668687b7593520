#pragma once

// The HDF5 layout of an archive, read through libhdf5 (read-only, its error printing
// off). The file root holds the versions ("abc_release_version") and the time samplings
// ("N.time", "N.ttpc", "abc_max_samples"); the top object is the group "ABC". An object
// is a group: its properties in the subgroup ".prop", its metadata in the attribute
// ".prop.meta", its children in its other subgroups. In a compound group each property
// has the attributes "<name>.info" (u32: packed kind, value type and extent, then the
// sample count, changed samples and time sampling) and "<name>.meta"; a compound's own
// properties are the subgroup "<name>"; sample 0 is "<name>.smp0" and sample k the
// entry "<name>.smpi/NNNN", each an attribute or a dataset. Children and properties
// come in creation order when the file keeps it, else in name order.
//
// Handles are small numbers standing for groups and properties; a group reached
// through two links has one handle, so a link loop shows as a repeated group. Every
// value count is checked against the bytes the file holds for it. Main thread only.

#include "io/alembic/AbcTimeSampling.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qorv::abc {

struct PropertyHeader;

class Hdf5Source {
public:
    Hdf5Source() = default;
    Hdf5Source(const Hdf5Source&) = delete;
    Hdf5Source& operator=(const Hdf5Source&) = delete;
    ~Hdf5Source();

    // False with error set when the file cannot be opened as HDF5 or lacks "ABC".
    bool open(const std::string& path, std::string& error);

    bool readRoot(int32_t& libraryVersion, std::string& archiveMeta, std::vector<TimeSampling>& samplings,
                  uint64_t& top, std::string& error);
    // An object group's properties, metadata text, and children (name, metadata, handle).
    struct Child {
        std::string name;
        std::string meta;
        uint64_t group = 0;
    };
    bool readObject(uint64_t group, uint64_t& properties, std::string& meta, std::vector<Child>& children,
                    std::string& error);
    // A compound group's property headers; each header's group is that property's handle
    // (0 for a compound written empty, without a group: it reads as no properties).
    bool readCompound(uint64_t group, size_t timeSamplings, std::vector<PropertyHeader>& out, std::string& error);
    // The values of a scalar or array property's stored sample, in the value type's
    // native form (strings zero-terminated one after another).
    bool readSample(const PropertyHeader& property, uint32_t stored, std::vector<uint8_t>& bytes,
                    std::string& error);

private:
    struct Node {
        std::string path;      // the group: the object or compound, or the property's compound
        std::string property;  // empty for groups
    };
    // The handle of the group at path (one per group in the file), 0 when it cannot be read.
    uint64_t groupHandle(const std::string& path);
    // One handle per property, however often its compound is read.
    uint64_t propertyHandle(uint64_t compound, const std::string& compoundPath, const std::string& name);
    const Node* node(uint64_t handle) const;
    // Opens the group a handle names (the caller closes it) and gives its path; below 0,
    // error set, when the handle names no group of that kind ("object", "compound") or
    // libhdf5 cannot open it.
    int64_t openGroup(uint64_t handle, const char* kind, std::string& path, std::string& error);

    int64_t mFile = -1;
    std::vector<Node> mNodes;
    std::map<uint64_t, uint64_t> mGroupByAddress;
    std::map<std::pair<uint64_t, std::string>, uint64_t> mPropertyByName;
};

}  // namespace qorv::abc
