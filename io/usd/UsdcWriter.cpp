/*
 * Turns a Layer into the bytes of a binary USD crate file and saves them to disk. One walk over
 * the prims numbers the paths; a second appends value data to the output buffer while filling
 * tables of tokens, strings, fields, field sets and specs. The path tree is then flattened, the
 * tables are written as sections, and the offset of the table of contents is patched into the
 * header. Tables refer to each other by index and to values by file offset, so whatever adds
 * tokens or value data has to run before the sections are written.
 */
#include "io/usd/UsdcWriter.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <lz4.h>

#include <cmath>
#include <cstring>
#include <map>

namespace qorv::usd {

namespace {

// Value types and spec kinds as the crate numbers them (UsdcReader.cpp has the table).
enum CrateWriteType : uint32_t {
    // These numbers go into the file through rep(), so they are part of the format and cannot be
    // renumbered.
    CwBool = 1, CwUChar = 2, CwInt = 3, CwUInt = 4, CwInt64 = 5, CwUInt64 = 6, CwHalf = 7, CwFloat = 8,
    CwDouble = 9, CwString = 10, CwToken = 11, CwAsset = 12, CwMatrix2d = 13, CwMatrix3d = 14, CwMatrix4d = 15,
    CwQuatd = 16, CwQuatf = 17, CwQuath = 18, CwVec2d = 19, CwVec2f = 20, CwVec2h = 21, CwVec2i = 22, CwVec3d = 23,
    CwVec3f = 24, CwVec3h = 25, CwVec3i = 26, CwVec4d = 27, CwVec4f = 28, CwVec4h = 29, CwVec4i = 30,
    CwPathListOp = 34, CwTokenListOp = 32, CwTokenVector = 41, CwSpecifier = 42, CwVariability = 44,
    CwTimeSamples = 46, CwDoubleVector = 48, CwTimeCode = 56,
};

enum CrateWriteSpec : uint32_t { CwSpecAttribute = 1, CwSpecPrim = 6, CwSpecPseudoRoot = 7, CwSpecRelationship = 8 };

// Ties a Value::type name to its crate number and to the scalar it is built from. The scalar code
// picks both the byte width and the source, Value::reals or Value::integers; the number of
// components comes from the Value.
struct CrateWriteLayout {
    const char* name;
    uint32_t type;
    char scalar;  // 'b' bool, 'c' uchar, 'i' int, 'u' uint, 'l' int64, 'L' uint64, 'h' half, 'f' float, 'd' double
};

// Text types have no row because valueRep handles them before it looks here. A numeric type needs
// a row as well as an enum value, or its values end up as an inlined int 0.
const CrateWriteLayout kCrateWriteLayouts[] = {
    {"bool", CwBool, 'b'},       {"uchar", CwUChar, 'c'},      {"int", CwInt, 'i'},        {"uint", CwUInt, 'u'},
    {"int64", CwInt64, 'l'},     {"uint64", CwUInt64, 'L'},    {"half", CwHalf, 'h'},      {"float", CwFloat, 'f'},
    {"double", CwDouble, 'd'},   {"timecode", CwTimeCode, 'd'}, {"matrix2d", CwMatrix2d, 'd'},
    {"matrix3d", CwMatrix3d, 'd'}, {"matrix4d", CwMatrix4d, 'd'}, {"quatd", CwQuatd, 'd'},  {"quatf", CwQuatf, 'f'},
    {"quath", CwQuath, 'h'},     {"double2", CwVec2d, 'd'},    {"float2", CwVec2f, 'f'},   {"half2", CwVec2h, 'h'},
    {"int2", CwVec2i, 'i'},      {"double3", CwVec3d, 'd'},    {"float3", CwVec3f, 'f'},   {"half3", CwVec3h, 'h'},
    {"int3", CwVec3i, 'i'},      {"double4", CwVec4d, 'd'},    {"float4", CwVec4f, 'f'},   {"half4", CwVec4h, 'h'},
    {"int4", CwVec4i, 'i'},
};

// Matches the whole name exactly; null means the type has no row, and callers have to test for it.
const CrateWriteLayout* crateWriteLayoutOf(const std::string& type)
{
    for (const CrateWriteLayout& l : kCrateWriteLayouts)
        if (type == l.name)
            return &l;
    return nullptr;
}

// Moves the exponent from bias 127 to bias 15 and drops the low 13 mantissa bits, so it truncates
// instead of rounding. 1.0f is 0x3f800000: the exponent becomes 127 - 127 + 15 = 15 and the result
// is 0x3c00. Magnitudes below 2^-14 become a signed zero, and those from 65536 up become 65504
// with their sign.
uint16_t crateWriteHalf(float f)
{
    uint32_t x;
    // Copying the bytes reads the bit pattern without the aliasing violation a pointer cast would
    // cause.
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const int32_t exp = int32_t((x >> 23) & 0xff) - 127 + 15;
    const uint32_t mant = x & 0x7fffff;
    if (exp <= 0)
        return uint16_t(sign);  // too small for a half: zero
    if (exp >= 31)
        return uint16_t(sign | 0x7bff);  // the largest finite half
    return uint16_t(sign | uint32_t(exp) << 10 | mant >> 13);
}

// Reps hold positions in mOut, so bytes already appended must keep their place: data may be added
// at the end, and only the header's offset slot is overwritten later.
class CrateWriter {
public:
    explicit CrateWriter(const Layer& layer) : mLayer(layer) {}

    // Meant for one call per writer, since it resets mOut but none of the tables; a second call
    // would add every spec again.
    std::string write();

private:
    // A name and value pair. The rep either carries the value itself or says where in the file it
    // lies.
    struct Field {
        uint32_t token;
        uint64_t rep;
    };
    struct Spec {
        uint32_t path;
        // Position in mFieldSets where this spec's run of field indices starts; the run goes on
        // until the ~0u terminator.
        uint32_t fieldSet;
        uint32_t type;
    };
    // One node of the path tree: a prim or property name below its parent.
    struct PathNode {
        // Held without the dot for a property; the dot appears only in the parent's childByName
        // key.
        std::string name;
        bool property = false;
        // Number by which specs and path lists refer to this path. It equals the node's position
        // in mNodes, as both grow together.
        uint32_t index = 0;
        std::map<std::string, size_t> childByName;
        // Positions in mNodes, in order of creation. writeTree follows this list, so siblings keep
        // that order rather than the map's alphabetical one.
        std::vector<size_t> children;
    };

    // Held by reference, so the layer has to outlive the writer.
    const Layer& mLayer;
    std::string mOut;
    std::vector<std::string> mTokens;
    std::map<std::string, uint32_t> mTokenIndex;
    // Each entry is a token index: strings have their own numbering but share the text stored in
    // the token table.
    std::vector<uint32_t> mStrings;
    std::map<std::string, uint32_t> mStringIndex;
    std::vector<Field> mFields;
    // The runs of all specs end to end. Two specs with three and two fields give 0, 1, 2, ~0u, 3,
    // 4, ~0u, and the second spec's fieldSet is 4.
    std::vector<uint32_t> mFieldSets;
    std::vector<Spec> mSpecs;
    // Nodes refer to each other by position, not by pointer, because the vector moves them when it
    // grows. Node 0 is the root.
    std::vector<PathNode> mNodes;
    uint32_t mPathCount = 0;

    template <class T>
    void put(const T& v)
    {
        // Copies the value's memory as it stands, in the host's byte order, with no padding. The
        // argument's type sets the width written, which is why callers cast: a plain 1 would take
        // four bytes instead of eight.
        mOut.append(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    uint32_t token(const std::string& text)
    {
        // Token text is NUL-separated: anything after a NUL cannot be kept.
        const std::string t = text.substr(0, text.find('\0'));
        // Equal texts share one index. Indices are handed out in order of first use and do not
        // change afterwards, so they can be stored at once.
        auto it = mTokenIndex.find(t);
        if (it != mTokenIndex.end())
            return it->second;
        mTokens.push_back(t);
        return mTokenIndex[t] = uint32_t(mTokens.size() - 1);
    }
    uint32_t string(const std::string& text)
    {
        const uint32_t t = token(text);
        // Looks up the text as token() stored it, cut at any NUL, so two strings that differ only
        // after a NUL share an entry.
        auto it = mStringIndex.find(mTokens[t]);
        if (it != mStringIndex.end())
            return it->second;
        mStrings.push_back(t);
        return mStringIndex[mTokens[t]] = uint32_t(mStrings.size() - 1);
    }
    // Packs a value into 64 bits: bit 63 marks an array, bit 62 an inlined payload, the type
    // starts at bit 48, and the low 48 bits hold the payload or a file offset. An inlined bool
    // true gives 0x4001000000000001.
    static uint64_t rep(uint32_t type, uint64_t payload, bool inlined, bool array = false)
    {
        return (array ? uint64_t(1) << 63 : 0) | (inlined ? uint64_t(1) << 62 : 0) | uint64_t(type) << 48 |
               (payload & ((uint64_t(1) << 48) - 1));
    }
    // Value data goes where the file is now; 8-byte aligned, as readers map it.
    uint64_t here()
    {
        // A buffer of 13 bytes gets three zeros and 16 is returned. Call this right before the
        // first put() of a block; anything appended in between would make the returned offset
        // point at the wrong data.
        while (mOut.size() % 8)
            mOut += '\0';
        return mOut.size();
    }

    size_t pathNode(const std::string& path);
    uint32_t pathIndex(const std::string& path) { return mNodes[pathNode(path)].index; }
    void addField(std::vector<uint32_t>& set, const char* name, uint64_t r)
    {
        // The rep arrives finished, so value data it points to is already in mOut.
        mFields.push_back({token(name), r});
        set.push_back(uint32_t(mFields.size() - 1));
    }
    void addSpec(const std::string& path, uint32_t type, const std::vector<uint32_t>& fields)
    {
        // The start of the run is taken before the fields are appended, and the terminator follows
        // even when there are none, so an empty set still has a valid start.
        mSpecs.push_back({pathIndex(path), uint32_t(mFieldSets.size()), type});
        mFieldSets.insert(mFieldSets.end(), fields.begin(), fields.end());
        mFieldSets.push_back(~0u);
    }

    void writeElements(const Value& v, const CrateWriteLayout& l, size_t first, size_t count);
    uint64_t valueRep(const Value& v);
    uint64_t tokenVector(const std::vector<std::string>& items);
    uint64_t pathListOp(const std::vector<std::string>& items);
    uint64_t tokenListOp(const ListOp<std::string>& op);
    uint64_t timeSamples(const std::vector<std::pair<double, Value>>& samples);

    void prim(const PrimSpec& spec, const std::string& path);
    void property(const PropertySpec& p, const std::string& primPath);
    void collectPaths(const PrimSpec& spec, const std::string& path);

    void writeTree(size_t node, bool last, std::vector<uint32_t>& index, std::vector<int32_t>& element,
                   std::vector<int32_t>& jumps);
    std::string compress(const char* data, size_t size);
    template <class T>
    void compressedInts(const std::vector<T>& values);
};

// Finds the node of an absolute path, creating it and any missing ancestors. A path may therefore
// be asked for before its prim is visited, or when no prim has it, and repeated requests return
// the same node.
size_t CrateWriter::pathNode(const std::string& path)
{
    if (mNodes.empty()) {
        mNodes.emplace_back();
        mNodes[0].index = mPathCount++;
    }
    if (path == "/")
        return 0;
    // "/A/B.prop" → A, B, then the property.
    size_t node = 0, start = 1;
    // The search starts at the last slash, so only a dot in the final element separates a
    // property. In "/A/B.prop" that slash is at 2 and the dot at 4, which leaves "/A/B" as the
    // prim part.
    const size_t dot = path.find('.', path.rfind('/'));
    const std::string prims = path.substr(0, dot);
    while (start <= prims.size()) {
        const size_t slash = prims.find('/', start);
        const std::string name = prims.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        auto it = mNodes[node].childByName.find(name);
        if (it == mNodes[node].childByName.end()) {
            PathNode n;
            n.name = name;
            n.index = mPathCount++;
            // push_back may move the nodes, so the parent is looked up again by position
            // afterwards instead of through a reference.
            mNodes.push_back(std::move(n));
            mNodes[node].childByName[name] = mNodes.size() - 1;
            mNodes[node].children.push_back(mNodes.size() - 1);
            node = mNodes.size() - 1;
        } else {
            node = it->second;
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (dot != std::string::npos) {
        // The dot in the key keeps a property apart from a child prim of the same name under the
        // same parent.
        const std::string name = "." + path.substr(dot + 1);
        auto it = mNodes[node].childByName.find(name);
        if (it != mNodes[node].childByName.end())
            return it->second;
        PathNode n;
        n.name = path.substr(dot + 1);
        n.property = true;
        n.index = mPathCount++;
        mNodes.push_back(std::move(n));
        mNodes[node].childByName[name] = mNodes.size() - 1;
        mNodes[node].children.push_back(mNodes.size() - 1);
        node = mNodes.size() - 1;
    }
    return node;
}

// Appends scalars first to first + count - 1, counted in components rather than elements. Entries
// missing from the value are written as zero, so the block has the promised length, and non-finite
// reals become zero too.
void CrateWriter::writeElements(const Value& v, const CrateWriteLayout& l, size_t first, size_t count)
{
    const bool quat = v.type.rfind("quat", 0) == 0;
    for (size_t i = first; i < first + count; ++i) {
        // Quaternions are stored imaginary part first; values keep the real part first.
        size_t k = i;
        if (quat) {
            // Each group of four is rotated by one: outputs 0, 1, 2, 3 read inputs 1, 2, 3, 0, and
            // output 7 reads input 4. This relies on quaternions starting at multiples of four.
            const size_t base = i - i % 4, c = i % 4;
            k = base + (c + 1) % 4;
        }
        double d = k < v.reals.size() ? v.reals[k] : 0.0;
        if (!std::isfinite(d))
            d = 0.0;
        const int64_t n = k < v.integers.size() ? v.integers[k] : 0;
        switch (l.scalar) {
        case 'b':
        case 'c': put(uint8_t(n)); break;
        case 'i': put(int32_t(n)); break;
        case 'u': put(uint32_t(n)); break;
        case 'l': put(int64_t(n)); break;
        case 'L': put(uint64_t(n)); break;
        case 'h': put(crateWriteHalf(float(d))); break;
        case 'f': put(float(d)); break;
        default: put(d); break;
        }
    }
}

// Returns the rep for a value, first appending its data to mOut if it does not fit in the rep.
// Since it may write, call it before starting another block with here().
uint64_t CrateWriter::valueRep(const Value& v)
{
    if (v.isText()) {
        const uint32_t type = v.type == "token" ? CwToken : v.type == "asset" ? CwAsset : CwString;
        auto index = [&](const std::string& t) { return type == CwToken ? token(t) : string(t); };
        if (!v.array)
            return rep(type, v.texts.empty() ? index("") : index(v.texts[0]), true);
        // An empty array needs no data: the array bit with a zero payload stands for it.
        if (v.texts.empty())
            return rep(type, 0, false, true);
        std::vector<uint32_t> indices;
        for (const std::string& t : v.texts)
            indices.push_back(index(t));
        const uint64_t at = here();
        put(uint64_t(indices.size()));
        for (uint32_t i : indices)
            put(i);
        return rep(type, at, false, true);
    }
    const CrateWriteLayout* l = crateWriteLayoutOf(v.type);
    if (!l)
        return rep(CwInt, 0, true);  // a type this writer does not know: none of the layer's
    // A component count of zero is taken as one, so such a value is still written as a scalar.
    const size_t components = v.components ? v.components : 1;
    if (!v.array && components == 1) {
        // Scalars that fit 32 bits travel in the rep itself.
        const double d = v.reals.empty() ? 0.0 : (std::isfinite(v.reals[0]) ? v.reals[0] : 0.0);
        const int64_t n = v.integers.empty() ? 0 : v.integers[0];
        uint32_t low = 0;
        switch (l->scalar) {
        case 'f': {
            const float f = float(d);
            std::memcpy(&low, &f, 4);
            return rep(l->type, low, true);
        }
        case 'd': {
            const float f = float(d);
            // A double is inlined as a float only if nothing is lost: 0.5 survives the round trip
            // and is inlined, while 0.1 does not and gets eight bytes in the file.
            if (double(f) == d) {
                std::memcpy(&low, &f, 4);
                return rep(l->type, low, true);
            }
            break;
        }
        case 'h': return rep(l->type, crateWriteHalf(float(d)), true);
        case 'l':
        case 'L':
            break;
        // The cast to 32 bits keeps a negative int from spreading into the upper payload bits: -1
        // is stored as 0xffffffff.
        default: return rep(l->type, uint32_t(n), true);
        }
        const uint64_t at = here();
        writeElements(v, *l, 0, 1);
        return rep(l->type, at, false);
    }
    if (!v.array) {
        const uint64_t at = here();
        writeElements(v, *l, 0, components);
        return rep(l->type, at, false);
    }
    const size_t count = v.elementCount();
    if (count == 0)
        return rep(l->type, 0, false, true);
    const uint64_t at = here();
    // The count is in elements, while the scalars that follow are count times components: two
    // float3 give a count of 2 and six floats.
    put(uint64_t(count));
    writeElements(v, *l, 0, count * components);
    return rep(l->type, at, false, true);
}

// Eight bytes of count, then one 32-bit token index per item, in the order given.
uint64_t CrateWriter::tokenVector(const std::vector<std::string>& items)
{
    std::vector<uint32_t> indices;
    for (const std::string& t : items)
        indices.push_back(token(t));
    const uint64_t at = here();
    put(uint64_t(indices.size()));
    for (uint32_t i : indices)
        put(i);
    return rep(CwTokenVector, at, false);
}

// Takes paths in text form and stores their path indices. The list is marked explicit, so it
// replaces weaker opinions instead of editing them.
uint64_t CrateWriter::pathListOp(const std::vector<std::string>& items)
{
    std::vector<uint32_t> indices;
    for (const std::string& p : items)
        indices.push_back(pathIndex(p));
    const uint64_t at = here();
    put(uint8_t(1 | 2));  // explicit, with its items
    put(uint64_t(indices.size()));
    for (uint32_t i : indices)
        put(i);
    return rep(CwPathListOp, at, false);
}

// Writes a header byte whose bits tell which lists follow, then each list as a count and token
// indices. One prepended item gives header 32, count 1 and one index.
uint64_t CrateWriter::tokenListOp(const ListOp<std::string>& op)
{
    std::vector<std::pair<uint8_t, const std::vector<std::string>*>> lists;
    uint8_t header = op.isExplicit ? 1 : 0;
    // An explicit op writes its list even when it is empty, because an explicit empty list means
    // "no items". The other lists are left out when empty, along with their bits.
    if (op.isExplicit) {
        header |= 2;
        lists.push_back({2, &op.explicitItems});
    } else {
        // The lists carry no labels in the file, so they have to follow in this order: added,
        // prepended, appended, deleted.
        if (!op.added.empty())
            header |= 4, lists.push_back({4, &op.added});
        if (!op.prepended.empty())
            header |= 32, lists.push_back({32, &op.prepended});
        if (!op.appended.empty())
            header |= 64, lists.push_back({64, &op.appended});
        if (!op.deleted.empty())
            header |= 8, lists.push_back({8, &op.deleted});
    }
    std::vector<std::vector<uint32_t>> indices;
    for (const auto& list : lists) {
        indices.emplace_back();
        for (const std::string& t : *list.second)
            indices.back().push_back(token(t));
    }
    const uint64_t at = here();
    put(header);
    for (const std::vector<uint32_t>& list : indices) {
        put(uint64_t(list.size()));
        for (uint32_t i : list)
            put(i);
    }
    return rep(CwTokenListOp, at, false);
}

// Writes the sample values, then the array of times, then the block that links them, and returns a
// rep to that block. Times and values are paired by position.
uint64_t CrateWriter::timeSamples(const std::vector<std::pair<double, Value>>& samples)
{
    // valueRep may append data of its own, so the values come first; doing this after a here()
    // below would put their bytes in the middle of a block.
    std::vector<uint64_t> reps;
    for (const auto& s : samples)
        reps.push_back(valueRep(s.second));
    const uint64_t timesAt = here();
    put(uint64_t(samples.size()));
    for (const auto& s : samples)
        put(std::isfinite(s.first) ? s.first : 0.0);
    // A jump to the times' rep, then from after that rep a jump to the values.
    const uint64_t at = here();
    put(int64_t(8));
    put(rep(CwDoubleVector, timesAt, false));
    put(int64_t(8));
    put(uint64_t(reps.size()));
    for (uint64_t r : reps)
        put(r);
    return rep(CwTimeSamples, at, false);
}

// Numbers the paths before any spec is written: a prim, its properties with their targets, then
// its children. Targets that lie outside the layer get a node as well, since a path list can only
// refer to numbered paths.
void CrateWriter::collectPaths(const PrimSpec& spec, const std::string& path)
{
    pathNode(path);
    const std::string base = path == "/" ? std::string() : path;
    for (const PropertySpec& p : spec.properties) {
        pathNode(base + "." + p.name);
        for (const std::string& target : p.targets.explicitItems)
            pathNode(target);
    }
    for (const auto& child : spec.children)
        collectPaths(*child, base + "/" + child->name);
}

// Adds the fields of one attribute or relationship, then its spec. A relationship gets no type
// name, default or time samples, even if the PropertySpec has them.
void CrateWriter::property(const PropertySpec& p, const std::string& primPath)
{
    std::vector<uint32_t> fields;
    if (!p.relationship)
        addField(fields, "typeName", rep(CwToken, token(p.typeName), true));
    addField(fields, "custom", rep(CwBool, p.custom ? 1 : 0, true));
    addField(fields, "variability", rep(CwVariability, p.uniform ? 1 : 0, true));
    if (p.defaultValue && !p.relationship)
        addField(fields, "default", valueRep(*p.defaultValue));
    if (!p.targets.explicitItems.empty())
        addField(fields, p.relationship ? "targetPaths" : "connectionPaths", pathListOp(p.targets.explicitItems));
    if (!p.timeSamples.empty() && !p.relationship)
        addField(fields, "timeSamples", timeSamples(p.timeSamples));
    // Only these three metadata keys are written; other entries are dropped.
    for (const auto& [key, value] : p.metadata)
        if (key == "interpolation" || key == "elementSize" || key == "bindMaterialAs")
            addField(fields, key.c_str(), valueRep(value));
    addSpec(primPath + "." + p.name, p.relationship ? CwSpecRelationship : CwSpecAttribute, fields);
}

// Adds the spec of a prim, or of the layer's root, then those of its properties and children.
// Layer-wide settings become fields of the root, and optional settings that are unset get no
// field.
void CrateWriter::prim(const PrimSpec& spec, const std::string& path)
{
    const bool root = path == "/";
    std::vector<uint32_t> fields;
    if (root) {
        if (!mLayer.defaultPrim.empty())
            addField(fields, "defaultPrim", rep(CwToken, token(mLayer.defaultPrim), true));
        if (!mLayer.documentation.empty())
            addField(fields, "documentation", rep(CwString, string(mLayer.documentation), true));
        if (mLayer.upAxis)
            addField(fields, "upAxis", rep(CwToken, token(*mLayer.upAxis), true));
        if (mLayer.metersPerUnit) {
            Value v;
            v.type = "double";
            v.reals.push_back(*mLayer.metersPerUnit);
            addField(fields, "metersPerUnit", valueRep(v));
        }
    } else {
        const uint32_t specifier = spec.specifier == Specifier::Def ? 0 : spec.specifier == Specifier::Over ? 1 : 2;
        addField(fields, "specifier", rep(CwSpecifier, specifier, true));
        if (!spec.typeName.empty())
            addField(fields, "typeName", rep(CwToken, token(spec.typeName), true));
        if (!spec.apiSchemas.empty())
            addField(fields, "apiSchemas", tokenListOp(spec.apiSchemas));
        if (spec.active)
            addField(fields, "active", rep(CwBool, *spec.active ? 1 : 0, true));
        if (spec.instanceable)
            addField(fields, "instanceable", rep(CwBool, *spec.instanceable ? 1 : 0, true));
    }
    // The names are stored in layer order, which is how the order of the children is kept.
    if (!spec.children.empty()) {
        std::vector<std::string> names;
        for (const auto& child : spec.children)
            names.push_back(child->name);
        addField(fields, "primChildren", tokenVector(names));
    }
    if (!spec.properties.empty() && !root) {
        std::vector<std::string> names;
        for (const PropertySpec& p : spec.properties)
            names.push_back(p.name);
        addField(fields, "properties", tokenVector(names));
    }
    addSpec(path, root ? CwSpecPseudoRoot : CwSpecPrim, fields);
    // The root contributes an empty base, so its children are "/A" rather than "//A".
    const std::string base = root ? std::string() : path;
    if (!root)
        for (const PropertySpec& p : spec.properties)
            property(p, path);
    for (const auto& child : spec.children)
        prim(*child, base + "/" + child->name);
}

// Preorder: each entry's jump says whether a child follows (-1), a sibling follows (0),
// both (the distance to the sibling) or neither (-2).
void CrateWriter::writeTree(size_t node, bool last, std::vector<uint32_t>& index, std::vector<int32_t>& element,
                            std::vector<int32_t>& jumps)
{
    const size_t here = index.size();
    // The recursion may add tokens but no nodes, so this reference stays valid.
    const PathNode& n = mNodes[node];
    index.push_back(n.index);
    const int32_t t = int32_t(token(n.name));
    // The sign marks a property. Zero has no sign to flip, which is why write() gives token 0 to
    // the empty text.
    element.push_back(n.property ? -t : t);
    jumps.push_back(0);
    for (size_t i = 0; i < n.children.size(); ++i)
        writeTree(n.children[i], i + 1 == n.children.size(), index, element, jumps);
    const bool child = !n.children.empty();
    // Filled in last because the distance is known only once the whole subtree is listed. For a
    // root with children A and B, where A has a child C, the order is root, A, C, B and the jumps
    // are -1, 2, -2, -2.
    jumps[here] = child ? (last ? -1 : int32_t(index.size() - here)) : (last ? -2 : 0);
}

std::string CrateWriter::compress(const char* data, size_t size)
{
    // One block after a zero chunk count; sections here stay far below LZ4's limit.
    std::string out(1, '\0');
    const int bound = LZ4_compressBound(int(size));
    // Room for LZ4's worst case plus the leading zero byte; the buffer is cut to the real length
    // afterwards.
    out.resize(1 + size_t(bound));
    const int n = LZ4_compress_default(data, out.data() + 1, int(size), bound);
    out.resize(1 + size_t(n > 0 ? n : 0));
    return out;
}

// The crate's integer coding: the most common delta, two-bit codes, then each other
// delta in the fewest bytes that hold it; compressed, after its size.
template <class T>
void CrateWriter::compressedInts(const std::vector<T>& values)
{
    using U = std::make_unsigned_t<T>;
    using S = std::make_signed_t<T>;
    std::vector<S> deltas;
    U prev = 0;
    std::map<S, size_t> frequency;
    for (T v : values) {
        // Unsigned subtraction wraps, so the ~0u terminators cost little: going from 3 to ~0u
        // gives -4, and from there to 4 gives 5, each of which fits one byte.
        const S d = S(U(U(v) - prev));
        deltas.push_back(d);
        ++frequency[d];
        prev = U(v);
    }
    S common = 0;
    size_t best = 0;
    // The map is in ascending order and the test is strict, so the smallest delta wins a tie and
    // the output is the same for the same input.
    for (const auto& [d, n] : frequency)
        if (n > best)
            best = n, common = d;
    std::string raw;
    raw.append(reinterpret_cast<const char*>(&common), sizeof(T));
    // Two bits per value, rounded up to whole bytes: five values take two bytes.
    std::string codes((values.size() * 2 + 7) / 8, '\0');
    std::string tail;
    for (size_t i = 0; i < deltas.size(); ++i) {
        const S d = deltas[i];
        // Code 0 is the common delta and adds nothing to the tail. Codes 1, 2 and 3 stand for 1, 2
        // and 4 bytes with 32-bit values, and for 2, 4 and 8 bytes with 64-bit ones. The values 0,
        // 1, 2, 3 have deltas 0, 1, 1, 1: the common one is 1, the code byte is 0x01 and the tail
        // is a single zero byte.
        uint32_t code = 0;
        if (d != common) {
            const int64_t w = int64_t(d);
            const bool wide = sizeof(T) == 8;
            if (!wide && w >= INT8_MIN && w <= INT8_MAX) {
                code = 1;
                const int8_t x = int8_t(w);
                tail.append(reinterpret_cast<const char*>(&x), 1);
            } else if (w >= INT16_MIN && w <= INT16_MAX) {
                code = wide ? 1 : 2;
                const int16_t x = int16_t(w);
                tail.append(reinterpret_cast<const char*>(&x), 2);
            } else if (w >= INT32_MIN && w <= INT32_MAX) {
                code = wide ? 2 : 3;
                const int32_t x = int32_t(w);
                tail.append(reinterpret_cast<const char*>(&x), 4);
            } else {
                code = 3;
                const int64_t x = w;
                tail.append(reinterpret_cast<const char*>(&x), 8);
            }
        }
        // The first value of each four takes the lowest two bits.
        codes[i / 4] = char(uint8_t(codes[i / 4]) | uint8_t(code << (2 * (i % 4))));
    }
    raw += codes;
    raw += tail;
    const std::string packed = values.empty() ? std::string() : compress(raw.data(), raw.size());
    // Only the packed size is written here. The number of values is not, so the caller has to put
    // it in the section beforehand. An empty list is just a size of zero.
    put(uint64_t(packed.size()));
    mOut += packed;
}

std::string CrateWriter::write()
{
    // Bootstrap: magic, version 0.8.0, the table of contents' offset, reserved bytes.
    mOut.assign("PXR-USDC", 8);
    const char version[8] = {0, 8, 0, 0, 0, 0, 0, 0};
    mOut.append(version, 8);
    // Placeholder at byte 16, filled in at the very end when the offset is known.
    put(uint64_t(0));
    mOut.append(64, '\0');

    // Token 0 is never a property name, whose element is stored negated.
    token("");
    collectPaths(mLayer.root, "/");
    prim(mLayer.root, "/");

    struct Section {
        const char* name;
        uint64_t start, size;
    };
    std::vector<Section> sections;
    auto begin = [&](const char* name) {
        sections.push_back({name, here(), 0});
    };
    // The size is taken before the next begin() pads the buffer, so padding does not count as part
    // of a section.
    auto end = [&] { sections.back().size = mOut.size() - sections.back().start; };

    // Path elements name tokens: make them before the token table is written.
    std::vector<uint32_t> pathIndex;
    std::vector<int32_t> element, jumps;
    // Targets outside the layer may bring names that no earlier step has turned into tokens. From
    // here on no token may be added.
    writeTree(0, true, pathIndex, element, jumps);

    begin("TOKENS");
    std::string text;
    for (const std::string& t : mTokens)
        text.append(t).push_back('\0');
    const std::string packedText = compress(text.data(), text.size());
    // Number of tokens, then the text's length before and after compression.
    put(uint64_t(mTokens.size()));
    put(uint64_t(text.size()));
    put(uint64_t(packedText.size()));
    mOut += packedText;
    end();

    begin("STRINGS");
    put(uint64_t(mStrings.size()));
    for (uint32_t s : mStrings)
        put(s);
    end();

    begin("FIELDS");
    put(uint64_t(mFields.size()));
    std::vector<uint32_t> fieldTokens;
    std::string reps;
    // Fields are stored by column: the name tokens go through the integer coding, the reps are
    // only compressed as raw 8-byte values.
    for (const Field& f : mFields) {
        fieldTokens.push_back(f.token);
        reps.append(reinterpret_cast<const char*>(&f.rep), 8);
    }
    compressedInts(fieldTokens);
    if (!mFields.empty()) {
        const std::string packed = compress(reps.data(), reps.size());
        put(uint64_t(packed.size()));
        mOut += packed;
    }
    end();

    begin("FIELDSETS");
    put(uint64_t(mFieldSets.size()));
    compressedInts(mFieldSets);
    end();

    begin("PATHS");
    // Both counts are the same here, because writeTree visits each node once.
    put(uint64_t(mPathCount));
    put(uint64_t(pathIndex.size()));
    compressedInts(pathIndex);
    compressedInts(element);
    compressedInts(jumps);
    end();

    begin("SPECS");
    put(uint64_t(mSpecs.size()));
    std::vector<uint32_t> paths, sets, types;
    for (const Spec& s : mSpecs) {
        paths.push_back(s.path);
        sets.push_back(s.fieldSet);
        types.push_back(s.type);
    }
    compressedInts(paths);
    compressedInts(sets);
    compressedInts(types);
    end();

    const uint64_t toc = here();
    put(uint64_t(sections.size()));
    for (const Section& s : sections) {
        // Each entry takes 32 bytes: a 16-byte name padded with zeros, the start and the size.
        // Copying at most 15 characters keeps a final NUL.
        char name[16] = {};
        std::strncpy(name, s.name, 15);
        mOut.append(name, 16);
        put(s.start);
        put(s.size);
    }
    // Overwrites the placeholder in place, so no offset already stored is shifted.
    std::memcpy(mOut.data() + 16, &toc, 8);
    return mOut;
}

}  // namespace

std::string writeUsdcBytes(const Layer& layer)
{
    return CrateWriter(layer).write();
}

// Builds the complete file in memory before opening the stream. The checks run in order, so
// commit() is reached only when all bytes were accepted; any failure is logged and returns false.
bool writeUsdcFile(const Layer& layer, const std::string& path)
{
    const std::string bytes = writeUsdcBytes(layer);
    AtomicFileStream file(path.c_str());
    if (!file.valid() || file.write(bytes.data(), (int64_t)bytes.size()) != (int64_t)bytes.size() || !file.commit()) {
        Log::error("Unable to write USD file \"%s\"", path.c_str());
        return false;
    }
    return true;
}

}  // namespace qorv::usd
