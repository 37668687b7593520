#pragma once
// The data of one USD layer as authored: prim specs with their properties,
// metadata, composition arcs and variant sets, apart from any file format. The
// readers fill it; the stage composes layers.

#include "io/usd/UsdValue.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorv::usd {

// A list operation as authored: an explicit list replaces what weaker layers say;
// otherwise items are deleted, prepended, appended or added.
template <class T>
struct ListOp {
    bool isExplicit = false;
    std::vector<T> explicitItems, prepended, appended, added, deleted;
    bool empty() const
    {
        return !isExplicit && prepended.empty() && appended.empty() && added.empty() && deleted.empty();
    }
};

// A reference or payload: an asset path (empty: this layer) and a prim path (empty:
// the target layer's default prim).
struct Reference {
    std::string assetPath;
    std::string primPath;
    bool operator==(const Reference& o) const { return assetPath == o.assetPath && primPath == o.primPath; }
};

enum class Specifier { Def, Over, Class };

struct PropertySpec {
    std::string name;            // with its namespaces: "primvars:st"
    std::string typeName;        // as written ("point3f[]"); empty for relationships
    bool relationship = false;
    bool custom = false;
    bool uniform = false;        // written by the writers; the readers do not keep it
    std::optional<Value> defaultValue;
    ListOp<std::string> targets;   // relationship targets or attribute connections
    std::map<std::string, Value> metadata;  // "interpolation", "elementSize"...
    // Authored samples in the order written; values are read at the default time, so
    // the importers do not consult them. Blocked samples are left out.
    std::vector<std::pair<double, Value>> timeSamples;
};

struct PrimSpec {
    std::string name;
    Specifier specifier = Specifier::Over;
    std::string typeName;
    std::optional<bool> active;
    std::optional<bool> instanceable;
    ListOp<std::string> apiSchemas;
    ListOp<Reference> references, payloads;
    ListOp<std::string> inherits, specializes;
    ListOp<std::string> variantSetNames;
    std::map<std::string, std::string> variantSelections;
    // Variant set name → variant name → the variant's body (its properties, children,
    // arcs and nested variant sets).
    std::map<std::string, std::map<std::string, std::unique_ptr<PrimSpec>>> variantSets;
    std::vector<PropertySpec> properties;
    std::vector<std::unique_ptr<PrimSpec>> children;
    // The prim's "customData"; nested dictionaries flattened to "outer:inner" keys.
    std::map<std::string, Value> customData;

    const PrimSpec* child(const std::string& childName) const;
    PrimSpec* child(const std::string& childName);
    const PropertySpec* property(const std::string& propertyName) const;
};

struct Layer {
    std::string path;            // the file it came from; assets anchor to its folder
    // The package member it was read from ("geo/part.usda"), empty outside packages;
    // its assets then anchor inside the package, at the member's folder.
    std::string packageMember;
    std::string defaultPrim;
    std::string documentation;   // the layer's "doc", empty when it has none
    std::optional<std::string> upAxis;
    std::optional<double> metersPerUnit;
    std::vector<std::string> subLayers;
    PrimSpec root;               // the pseudo-root: its children are the top-level prims

    // The spec at an absolute prim path ("/World/Cube"), or null.
    const PrimSpec* find(const std::string& primPath) const;
};

// Limits that keep hostile files from exhausting the stack or memory.
constexpr uint32_t kMaxNesting = 512;  // prim, value and dictionary nesting in one layer

}  // namespace qorv::usd
