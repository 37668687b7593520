#pragma once

// Shader parameters by name. Every program owns one ShaderParamList: one record per
// (name, stage) that reflection found, and a hash index from the 64-bit hash of a
// name to the IDs of the up to four stages that declare it.
//
// Callers set parameters either by ShaderParamName (hash the literal once, at build
// time: "uColor"_sp or RUX_PARAM("uColor")) or by a short ID looked up once with
// Shader::getParameter. An ID set packs four signed 16-bit IDs, slot 1 in the low
// bits; the first 0xFFFF ends it and an ID with bit 15 set is skipped.
//
// Threads: a list is filled on the thread that creates its program (a job thread for
// background compiles) and read on the main thread only after that job was waited for.
// No locking.

#include <cstddef>
#include <cstdint>

namespace rux {

// The stage of a piece of shader code. 16-bit in descriptors, 32-bit in records.
enum ShaderType : uint16_t {
    SHADER_VERTEX = 0,
    SHADER_HULL = 1, // tessellation control
    SHADER_DOMAIN = 2, // tessellation evaluation
    SHADER_GEOMETRY = 3,
    SHADER_PIXEL = 4,
    SHADER_COMPUTE = 5,
    SHADER_NONE = 6, // an empty code object or a default record
};
constexpr uint32_t kShaderStageCount = 6;

enum ShaderParamType : uint16_t {
    PARAM_NONE = 0, // default record, or one emptied by detachAndRetain
    PARAM_FLOAT = 1, // float constant: scalar, vector, matrix or array
    PARAM_INT = 2, // signed or unsigned integer constant
    PARAM_BOOL = 3,
    PARAM_TEXTURE = 4, // texture (not a typed buffer), or the sampler of a texture
    PARAM_BUFFER = 5, // typed, structured or raw buffer
};

// The reflected kind of a texture, sampler or buffer parameter (the fourth field of
// its storage). The numbers follow the usual HLSL resource-kind codes so that stored
// and logged values read the same on every backend.
enum ShaderInputKind : uint16_t {
    INPUT_CONSTANT_BUFFER = 0,
    INPUT_TEXTURE = 2, // also typed (texel) buffers
    INPUT_SAMPLER = 3,
    INPUT_LOADSTORE_TYPED = 4, // RWTexture*, RWBuffer
    INPUT_STRUCTURED = 5,
    INPUT_LOADSTORE_STRUCTURED = 6,
    INPUT_RAW = 7, // ByteAddressBuffer
    INPUT_LOADSTORE_RAW = 8,
    INPUT_ACCELERATION_STRUCTURE = 12,
};

// 64-bit FNV-1a over the name's bytes, each byte sign-extended to 64 bits before it is
// mixed in (so bytes 0x80 to 0xFF differ from the published algorithm; 7-bit names
// agree with it). The empty name gives the start value.
using ShaderParamName = uint64_t;

constexpr ShaderParamName hashShaderParamName(const char* name)
{
    uint64_t hash = 14695981039346656037ull;
    if (!name)
        return hash;
    for (; *name; ++name) {
        const int64_t extended = static_cast<signed char>(*name);
        hash ^= static_cast<uint64_t>(extended);
        hash *= 1099511628211ull;
    }
    return hash;
}

constexpr ShaderParamName hashShaderParamName(const char* name, size_t length)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) {
        const int64_t extended = static_cast<signed char>(name[i]);
        hash ^= static_cast<uint64_t>(extended);
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace detail {
consteval ShaderParamName shaderParamNameAtCompileTime(ShaderParamName hash) { return hash; }
} // namespace detail

// Hashes a literal while the calling code is compiled, never at run time.
#define RUX_PARAM(literal) (::rux::detail::shaderParamNameAtCompileTime(::rux::hashShaderParamName(literal)))

namespace literals {
consteval ShaderParamName operator""_sp(const char* text, size_t length)
{
    return hashShaderParamName(text, length);
}
} // namespace literals

// One record per (name, stage). Movable, not copyable; a moved-from record is a
// default record.
struct ShaderParam {
    // Owned copy of the name; a default record points at one shared empty text.
    char* name;
    uint32_t stage = SHADER_NONE;
    uint16_t type = PARAM_NONE;
    // Constants: byte size in the stage's constant buffer; 0 for resources.
    uint16_t size = 0;
    // Constants: pointer to the variable's bytes in the stage's CPU copy of its
    // constant buffer. Resources: four 16-bit fields (ParamSlots.h): sampler register
    // + 1, resource register + 1, stage, ShaderInputKind. 0 in a field means none.
    uint64_t storage = 0;

    ShaderParam();
    ~ShaderParam();
    ShaderParam(ShaderParam&& other) noexcept;
    ShaderParam& operator=(ShaderParam&& other) noexcept;
    ShaderParam(const ShaderParam&) = delete;
    ShaderParam& operator=(const ShaderParam&) = delete;

    // Copies all five fields and takes the name, leaving the source the shared empty name.
    void copyFrom(ShaderParam& source);
    // A copy of text, or the shared empty name for null.
    void setName(const char* text);
    void clearName();
    // The pointer a constant's storage holds.
    void* constantData() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(storage)); }

    static const char* emptyName();
};

// The view of a constant's storage slot.
struct ShaderConstantParam {
    uint64_t* slot = nullptr;

    // Writes count 4x4 matrices given row by row so that the shader receives them
    // column by column: output element 4c + r is input element 4r + c.
    void setRowMajor44f(const float* matrices, uint32_t count) const;
};

class ShaderParamList {
public:
    static constexpr uint32_t kGrowStep = 16;
    static constexpr uint32_t kMaxRecords = 65520;
    static constexpr uint64_t kNoIDs = ~0ull;

    // The hash index. Entries are grouped by bucket (the low 6 bits of the hash) in
    // bucket order, and within a bucket in order of insertion.
    struct IndexImpl {
        static constexpr uint32_t kBuckets = 64;
        struct Bucket {
            uint16_t first = 0;
            uint16_t count = 0;
        };
        struct Entry {
            uint64_t hash;
            int16_t ids[4];
        };
        Bucket buckets[kBuckets];
        Entry* entries = nullptr;
        uint32_t entryCapacity = 0;

        IndexImpl() = default;
        ~IndexImpl();
        IndexImpl(const IndexImpl&) = delete;
        IndexImpl& operator=(const IndexImpl&) = delete;

        // Adds the ID to the entry of the hash (at most four), or makes a new entry.
        void add(uint64_t hash, int16_t id);
        // The packed four IDs of the hash's entry, or kNoIDs.
        uint64_t find(uint64_t hash) const;
        uint32_t entryCount() const;
    };

    ShaderParamList() = default;
    ~ShaderParamList() { clear(); }
    ShaderParamList(ShaderParamList&& other) noexcept;
    ShaderParamList& operator=(ShaderParamList&& other) noexcept;
    ShaderParamList(const ShaderParamList&) = delete;
    ShaderParamList& operator=(const ShaderParamList&) = delete;

    uint64_t getIDs(const char* name);
    // Creates the empty index when the list has none.
    uint64_t getIDs(ShaderParamName name);
    // Adds the record of (name, stage) or updates its type and size; returns its
    // storage slot. Null when the list is full (reported).
    uint64_t* setParameter(const char* name, uint32_t stage, ShaderParamType type, uint32_t size);
    void clear();
    // Keeps names, stages, IDs and the index; zeroes type, size and storage.
    void detachAndRetain();

    uint16_t getCount() const { return count; }
    uint16_t getCapacity() const { return capacity; }
    ShaderParam* getParams() const { return params; }
    const IndexImpl* getIndex() const { return index; }

    // Public for the render front end, which walks the records on every parameter set.
    IndexImpl* index = nullptr;
    ShaderParam* params = nullptr;
    uint16_t count = 0;
    uint16_t capacity = 0;
};

// The first ID of a packed set, and iteration over it in the callers' way.
inline int16_t shaderParamID(uint64_t ids, uint32_t slot)
{
    return static_cast<int16_t>(static_cast<uint16_t>(ids >> (16 * slot)));
}

} // namespace rux
