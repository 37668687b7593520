/*
 * Reads the binary crate form of a USD layer out of a byte string and fills a Layer with its
 * prims, properties and metadata. Crate::read checks the signature and version, loads the table of
 * contents and then the sections from TOKENS to SPECS in a fixed order, because the later tables
 * hold indices into the earlier ones. The specs drive the rest: a spec names a path and a run of
 * fields, and a field's Rep leads to the value that primField or propertyField stores. Reads share
 * one limit, mEnd, which is the end of a section at first and the end of the file once values are
 * followed. Damage is thrown as CrateError from any depth, and readUsdc turns it into false and a
 * message.
 */
#include "io/usd/UsdcReader.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace qorv::usd {

namespace {

// Thrown by value and caught in readUsdc. It does not derive from std::exception, so a handler for
// that type would not see it.
struct CrateError {
    std::string what;
};

// Because this never returns, the code after a check may rely on the condition it tested:
// decompress reads src[0] only after a size of zero has failed here.
[[noreturn]] void fail(const std::string& what) { throw CrateError{what}; }

// Value types as the crate numbers them.
enum CrateType : uint32_t {
    // The numbers are those stored in the file, and all but the first come from the position in
    // this list: TFloat is 8, TDouble 9, TToken 11. Adding, removing or moving a name in the
    // middle would shift every later type and misread files.
    TBool = 1, TUChar, TInt, TUInt, TInt64, TUInt64, THalf, TFloat, TDouble, TString, TToken, TAsset,
    TMatrix2d, TMatrix3d, TMatrix4d, TQuatd, TQuatf, TQuath, TVec2d, TVec2f, TVec2h, TVec2i, TVec3d,
    TVec3f, TVec3h, TVec3i, TVec4d, TVec4f, TVec4h, TVec4i, TDictionary, TTokenListOp, TStringListOp,
    TPathListOp, TReferenceListOp, TIntListOp, TInt64ListOp, TUIntListOp, TUInt64ListOp, TPathVector,
    TTokenVector, TSpecifier, TPermission, TVariability, TVariantSelectionMap, TTimeSamples, TPayload,
    TDoubleVector, TLayerOffsetVector, TStringVector, TValueBlock, TValue, TUnregisteredValue,
    TUnregisteredValueListOp, TPayloadListOp, TTimeCode,
};

// Only the kinds that readSpecs acts on are named, hence the gaps. A spec with another number
// still has its path and field set checked, and is then passed over.
enum SpecType : uint32_t {
    SpecAttribute = 1, SpecPrim = 6, SpecPseudoRoot = 7, SpecRelationship = 8, SpecVariant = 10, SpecVariantSet = 11,
};

// The 64-bit word that stands for a value: three flags on top, the type in bits 48 to 55 and a
// 48-bit payload. The payload is the value itself when the inlined bit is set, otherwise an offset
// from the start of the file. For example 0x400800003F800000 is inlined, has type 8 (TFloat) and
// the payload 0x3F800000, which is 1.0f.
struct Rep {
    uint64_t bits = 0;
    bool isArray() const { return bits >> 63; }
    bool isInlined() const { return (bits >> 62) & 1; }
    bool isCompressed() const { return (bits >> 61) & 1; }
    uint32_t type() const { return uint32_t((bits >> 48) & 0xff); }
    uint64_t payload() const { return bits & ((uint64_t(1) << 48) - 1); }
};

// Builds the 32-bit pattern by hand: the sign moves to bit 31, the exponent is rebiased from 15 to
// 127 and the 10 mantissa bits go to the top of the 23. Every half has an exact float, so nothing
// is rounded.
float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h >> 15) << 31, exp = (h >> 10) & 0x1f, mant = h & 0x3ff;
    uint32_t bits;
    if (exp == 0) {
        if (mant == 0) {
            // A zero keeps its sign, so 0x8000 becomes -0.0f.
            bits = sign;
        } else {  // subnormal: normalise
            // A subnormal half is a normal float, so the mantissa is shifted until its leading one
            // reaches bit 10 and the exponent drops once per shift. For h = 0x0001 that takes ten
            // shifts: e goes from 113 to 103, the mantissa becomes 0, and the result is 2^-24.
            uint32_t e = 127 - 15 + 1, m = mant;
            while (!(m & 0x400)) {
                m <<= 1;
                --e;
            }
            bits = sign | (e << 23) | ((m & 0x3ff) << 13);
        }
    } else if (exp == 31) {
        // The all-ones exponent stays all ones: a zero mantissa gives an infinity, any other a NaN
        // with its mantissa bits kept.
        bits = sign | 0x7f800000u | (mant << 13);
    } else {
        // 0x3C00 has exponent 15, which becomes 127 with a zero mantissa, that is 1.0f.
        bits = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Dictionary entries read from one file, nested ones included.
constexpr uint64_t kMaxDictionaryEntries = uint64_t(1) << 20;

// State for reading one file. It keeps references to the bytes and to the layer, so both must
// outlive it, and read() appends to the tables, so an object is good for one call.
class Crate {
public:
    Crate(const std::string& bytes, Layer& layer) : mData(bytes), mLayer(layer) {}

    void read()
    {
        // The size test comes first so that the version bytes at 8 to 10 and the table offset at
        // 16 can be read without further checks.
        if (mData.size() < 88 || !looksLikeUsdc(mData.data(), mData.size()))
            fail("not a crate file");
        // Packed as major, minor, patch, one byte each, so versions compare as plain integers:
        // 0.7.0 is 0x000700. The casts through uint8_t keep a byte above 127 from being
        // sign-extended where char is signed.
        mVersion = uint32_t(uint8_t(mData[8])) << 16 | uint32_t(uint8_t(mData[9])) << 8 | uint8_t(mData[10]);
        // 0.4.0 introduced the compressed sections this reader expects; what came after
        // 0.8 is not known here, so it is refused rather than guessed.
        if (mVersion < 0x000400 || mVersion >= 0x000900)
            fail("unsupported crate version " + std::to_string(uint8_t(mData[8])) + "." +
                 std::to_string(uint8_t(mData[9])) + "." + std::to_string(uint8_t(mData[10])));
        // Must be set before the first u64(), since need() measures against mEnd and it starts at
        // zero.
        mEnd = mData.size();
        // The allowance grows with the file but is capped at 2^27 elements. A file of 1 MiB gets
        // 2^24 + 2^26 = 83,886,080; the cap is reached at 1,835,008 bytes.
        mElementBudget = std::min<uint64_t>(uint64_t(1) << 27, (uint64_t(1) << 24) + uint64_t(mData.size()) * 64);
        uint64_t pos = 16;
        const uint64_t tocOffset = u64(pos);
        pos = tocOffset;
        const uint64_t sectionCount = u64(pos);
        // A table entry takes 32 bytes: a 16-byte name, a start and a size. Dividing the bytes
        // left, instead of multiplying the count, keeps a huge count from wrapping, and the min
        // keeps the subtraction from going below zero.
        if (sectionCount > (mData.size() - std::min<uint64_t>(pos, mData.size())) / 32)
            fail("table of contents larger than the file");
        for (uint64_t i = 0; i < sectionCount; ++i) {
            // One byte longer than the stored name, so a name that fills all 16 bytes still ends
            // in a zero.
            char name[17] = {};
            need(pos, 16);
            std::memcpy(name, mData.data() + pos, 16);
            pos += 16;
            const uint64_t start = u64(pos), size = u64(pos);
            // Compared in this order so that start + size is never formed before it is known to
            // fit.
            if (start > mData.size() || size > mData.size() - start)
                fail(std::string("section ") + name + " lies outside the file");
            // Stored as an end offset, ready to become mEnd in section(). If a name occurs twice,
            // the later entry replaces the earlier one.
            mSections[name] = {start, start + size};
        }
        // The order matters: strings, fields and paths look up tokens, field sets are checked
        // against the fields, and specs need paths and field sets.
        readTokens();
        readStrings();
        readFields();
        readFieldSets();
        readPaths();
        readSpecs();
    }

private:
    // Offsets from the start of the file, with end one past the last byte.
    struct Range {
        uint64_t begin = 0, end = 0;
    };
    struct Field {
        uint32_t token;
        Rep rep;
    };

    // Read in place and not copied; value offsets count from its first byte.
    const std::string& mData;
    Layer& mLayer;
    uint32_t mVersion = 0;
    std::map<std::string, Range> mSections;
    std::vector<std::string> mTokens;
    std::vector<uint32_t> mStrings;  // token indices
    std::vector<Field> mFields;
    std::vector<uint32_t> mFieldSets;
    // Full path text by path index, filled in whatever order the tree names the indices.
    std::vector<std::string> mPaths;
    // Set for the indices the path tree reached. The table is sized from the file's own count, so
    // an index may be in range and still have no path; path() refuses those.
    std::vector<bool> mPathKnown;
    // Prims and variant bodies already made, by path. The pointers stay good while sibling lists
    // grow or are sorted, because the specs are held through unique_ptr and only the pointers
    // move.
    std::map<std::string, PrimSpec*> mPrims;
    uint64_t mEnd = 0;  // the end of what the current reads may touch
    // Values may share their data, so a small file could name one large array from
    // many fields or samples: the elements decoded from a file are bounded in total.
    uint64_t mElementBudget = 0;
    uint64_t mDictionaryEntries = 0;  // entries read from all dictionaries of the file

    // Every raw read depends on this check. It is written as a subtraction after pos is known to
    // be within mEnd, so a huge n cannot wrap the sum; n may be zero to test a position alone.
    void need(uint64_t pos, uint64_t n) const
    {
        if (pos > mEnd || n > mEnd - pos)
            fail("data runs past its section");
    }
    // Copies through memcpy because values in the file need not be aligned for T, and moves pos
    // past what was read. The bytes are taken in the host's order.
    template <class T>
    T get(uint64_t& pos) const
    {
        need(pos, sizeof(T));
        T v;
        std::memcpy(&v, mData.data() + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
    uint64_t u64(uint64_t& pos) { return get<uint64_t>(pos); }

    // Besides giving the start, this narrows mEnd to the section, so the reads that follow cannot
    // stray into the next one. A reader must therefore finish with one section before asking for
    // another.
    uint64_t section(const char* name)
    {
        auto it = mSections.find(name);
        if (it == mSections.end())
            fail(std::string("missing section ") + name);
        mEnd = it->second.end;
        return it->second.begin;
    }

    // Called before a count is multiplied by an item size or used to allocate, so that the
    // products stay small and a damaged count fails early.
    static void checkCount(uint64_t n, const char* what)
    {
        if (n > kMaxCrateElements)
            fail(std::string("too many ") + what);
    }

    // Charged per array element, not per component, and never refunded: two fields that point at
    // the same array of 1000 floats cost 2000.
    void spendElements(uint64_t n)
    {
        if (n > mElementBudget)
            fail("values decode to more elements than the file can hold");
        mElementBudget -= n;
    }

    // LZ4 data in chunks (a leading chunk count; zero: one block) into at most `capacity`
    // bytes; returns the bytes produced.
    std::vector<char> decompress(uint64_t pos, uint64_t size, uint64_t capacity, bool exact)
    {
        // The bound also covers the leading chunk-count byte, which is part of size.
        need(pos, size);
        // LZ4 cannot expand a byte into more than 255, so a larger claim is damage.
        if (size == 0 || capacity > size * 255 + 64)
            fail("compressed size does not match the data it claims");
        // Allocated at full capacity up front; the ratio test above keeps this in proportion to
        // the bytes really present.
        std::vector<char> out(capacity);
        const char* src = mData.data() + pos;
        const uint8_t chunks = uint8_t(src[0]);
        // in starts at 1 to step over the chunk count.
        uint64_t in = 1, produced = 0;
        // A count of zero still runs the loop once, with everything after the count byte taken as
        // a single block that has no size prefix.
        for (uint32_t c = 0; c < std::max<uint32_t>(chunks, 1); ++c) {
            uint64_t chunkSize = size - in;
            if (chunks) {
                if (size - in < 4)
                    fail("truncated compressed chunk");
                int32_t s;
                std::memcpy(&s, src + in, 4);
                in += 4;
                // The size is signed in the file, so zero and negative values are rejected before
                // the cast to unsigned.
                if (s <= 0 || uint64_t(s) > size - in)
                    fail("compressed chunk runs past its data");
                chunkSize = uint64_t(s);
            }
            // LZ4 takes its sizes as int, so both the input here and the room below are held
            // within that range.
            if (chunkSize > 0x7FFFFFFF)
                fail("compressed block too large");
            const uint64_t room = std::min<uint64_t>(capacity - produced, 0x7E000000);
            // Each chunk is a block of its own, written right behind the output of the one before.
            // LZ4 returns a negative number when the input is malformed or would not fit in the
            // room given.
            const int got = LZ4_decompress_safe(src + in, out.data() + produced, int(chunkSize), int(room));
            if (got < 0)
                fail("damaged compressed data");
            produced += uint64_t(got);
            in += chunkSize;
        }
        // Callers that know the precise size ask for exact. The integer coding knows only an upper
        // limit and takes what comes.
        if (exact && produced != capacity)
            fail("compressed data does not give its announced size");
        out.resize(produced);
        return out;
    }

    // The crate's integer coding: a common value, two-bit codes, then the deltas that
    // differ from it, each 8, 16 or 32 bits (16, 32 or 64 for 64-bit integers).
    template <class T>
    static std::vector<T> decodeInts(const std::vector<char>& buf, uint64_t count)
    {
        using U = std::make_unsigned_t<T>;
        // Two bits per integer, rounded up to whole bytes: 5 integers need 10 bits, so 2 bytes.
        const uint64_t codeBytes = (count * 2 + 7) / 8;
        if (buf.size() < sizeof(T) + codeBytes)
            fail("integer data shorter than its codes");
        // The layout is the common delta, then the code bytes, then the deltas that differ. With T
        // = int32_t, common 1, a code byte of 0x40 and one more byte 4, the deltas are 1, 1, 1, 4
        // and the values 1, 2, 3, 7.
        T common;
        std::memcpy(&common, buf.data(), sizeof(T));
        const uint8_t* codes = reinterpret_cast<const uint8_t*>(buf.data()) + sizeof(T);
        uint64_t at = sizeof(T) + codeBytes;
        std::vector<T> out(count);
        // Sums run in the unsigned type, where wrapping is defined. A delta of -1 becomes all
        // ones, and adding that takes one away.
        U prev = 0;
        for (uint64_t i = 0; i < count; ++i) {
            // Codes fill a byte from its low bits up, so integer 0 sits in bits 0 and 1.
            const uint32_t code = (codes[i / 4] >> (2 * (i % 4))) & 3;
            U delta = U(common);
            if (code) {
                // Code 1, 2 or 3 gives 1, 2 or 4 bytes for 32-bit integers and 2, 4 or 8 for
                // 64-bit ones.
                const uint64_t width = (sizeof(T) == 4 ? 1u : 2u) << (code - 1);
                // at never passes buf.size(): it starts within it by the first check and grows
                // only after this one, so the subtraction cannot wrap.
                if (buf.size() - at < width)
                    fail("integer data runs past its buffer");
                // The narrow types are signed so that the conversion to U extends the sign.
                if (width == 1) {
                    int8_t v;
                    std::memcpy(&v, buf.data() + at, 1);
                    delta = U(v);
                } else if (width == 2) {
                    int16_t v;
                    std::memcpy(&v, buf.data() + at, 2);
                    delta = U(v);
                } else if (width == 4) {
                    int32_t v;
                    std::memcpy(&v, buf.data() + at, 4);
                    delta = U(v);
                } else {
                    int64_t v;
                    std::memcpy(&v, buf.data() + at, 8);
                    delta = U(v);
                }
                at += width;
            }
            prev = U(prev + delta);
            out[i] = T(prev);
        }
        return out;
    }

    template <class T>
    std::vector<T> compressedInts(uint64_t& pos, uint64_t count)
    {
        // Checked first because the size arithmetic below multiplies by the count.
        checkCount(count, "integers");
        const uint64_t size = u64(pos);
        // An empty list still has a size field, and pos must end after whatever it covers so that
        // the next list is found.
        if (count == 0) {
            need(pos, size);
            pos += size;
            return {};
        }
        // The most the coding can take, with every delta at full width. For 1000 32-bit integers
        // that is 4 + 250 + 4000 = 4254 bytes. If they arrive in 10 compressed bytes, the limit
        // passed on is 10 * 255 + 64 = 2614, which gets past the ratio test in decompress;
        // decodeInts then finds out whether enough came out.
        const uint64_t capacity = sizeof(T) + (count * 2 + 7) / 8 + count * sizeof(T);
        // All-common data codes four integers in a byte, so only bound what is produced.
        if (size > mEnd - std::min(pos, mEnd))
            fail("compressed integers run past their section");
        std::vector<char> buf = decompress(pos, size, std::min(capacity, size * 255 + 64), false);
        pos += size;
        return decodeInts<T>(buf, count);
    }

    // Takes 64 bits so that an index from a payload is compared whole and not cut down first.
    const std::string& token(uint64_t index) const
    {
        if (index >= mTokens.size())
            fail("token index out of range");
        return mTokens[index];
    }
    // Two steps: a string index selects a token index, and that selects the text.
    const std::string& string(uint64_t index) const
    {
        if (index >= mStrings.size())
            fail("string index out of range");
        return token(mStrings[index]);
    }
    const std::string& path(uint64_t index) const
    {
        if (index >= mPaths.size() || !mPathKnown[index])
            fail("path index out of range");
        return mPaths[index];
    }

    void readTokens()
    {
        uint64_t pos = section("TOKENS");
        const uint64_t count = u64(pos), rawSize = u64(pos), size = u64(pos);
        checkCount(count, "tokens");
        // Every token has at least its closing zero byte, so there cannot be more tokens than
        // bytes of text.
        if (count > rawSize)
            fail("token count larger than its text");
        const std::vector<char> text = count ? decompress(pos, size, rawSize, true) : std::vector<char>();
        const char* p = text.data();
        const char* end = p + text.size();
        for (uint64_t i = 0; i < count; ++i) {
            // The search stops at the end of the text, so a last token without its zero byte fails
            // instead of running on.
            const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
            if (!nul)
                fail("token text runs past its section");
            mTokens.emplace_back(p, nul);
            p = nul + 1;
        }
    }

    void readStrings()
    {
        uint64_t pos = section("STRINGS");
        const uint64_t count = u64(pos);
        checkCount(count, "strings");
        need(pos, count * 4);
        for (uint64_t i = 0; i < count; ++i) {
            mStrings.push_back(get<uint32_t>(pos));
            // Called for its range check alone, so that a bad index fails here and not at some
            // later lookup.
            token(mStrings.back());
        }
    }

    void readFields()
    {
        // The section holds the name tokens as coded integers, followed by the reps as one
        // compressed block of 8 bytes each. The two lists run in parallel.
        uint64_t pos = section("FIELDS");
        const uint64_t count = u64(pos);
        const std::vector<uint32_t> tokens = compressedInts<uint32_t>(pos, count);
        if (!count)
            return;
        const uint64_t size = u64(pos);
        const std::vector<char> reps = decompress(pos, size, count * 8, true);
        for (uint64_t i = 0; i < count; ++i) {
            // Again only the check is wanted; the name is looked up when a spec uses the field.
            token(tokens[i]);
            Rep r;
            std::memcpy(&r.bits, reps.data() + i * 8, 8);
            mFields.push_back({tokens[i], r});
        }
    }

    void readFieldSets()
    {
        uint64_t pos = section("FIELDSETS");
        const uint64_t count = u64(pos);
        // Sets lie end to end, each closed by ~0u, and a spec names the position where its set
        // starts. In 0, 1, ~0u, 2, ~0u the set at 0 has fields 0 and 1, and the set at 3 has field
        // 2.
        mFieldSets = compressedInts<uint32_t>(pos, count);
        for (uint32_t f : mFieldSets)
            if (f != ~0u && f >= mFields.size())
                fail("field index out of range");
    }

    // The path tree in preorder: each entry's jump says whether a child follows (-1),
    // a sibling follows (0), both (a positive distance to the sibling) or neither (-2).
    void readPaths()
    {
        uint64_t pos = section("PATHS");
        const uint64_t count = u64(pos), encoded = u64(pos);
        checkCount(count, "paths");
        checkCount(encoded, "paths");
        // Each path has one entry in the tree: a larger count would only size the table
        // (a few bytes claiming millions of empty paths).
        if (count > encoded)
            fail("path count larger than its tree");
        // Three parallel lists, one item per tree entry: the path index it defines, the token of
        // its last part (negative for a property) and the jump.
        const std::vector<uint32_t> index = compressedInts<uint32_t>(pos, encoded);
        const std::vector<int32_t> element = compressedInts<int32_t>(pos, encoded);
        const std::vector<int32_t> jumps = compressedInts<int32_t>(pos, encoded);
        mPaths.assign(count, {});
        mPathKnown.assign(count, false);
        if (!encoded)
            return;
        // A sibling still to be visited, with the parent path and depth it shares with the entry
        // that named it.
        struct Job {
            uint64_t at;
            std::string parent;
            uint32_t depth;
        };
        // Branches wait in this list and not on the call stack, so the shape of the tree cannot
        // exhaust the stack. With jumps -1, 2, -2, -2 and parts A, x, B after the root, entry 1
        // gives /A and queues entry 3; entry 2 gives /A/x and ends the run; entry 3 then gives /B.
        std::vector<Job> jobs{{0, std::string(), 0}};
        uint64_t visits = 0;
        while (!jobs.empty()) {
            Job job = std::move(jobs.back());
            jobs.pop_back();
            for (;;) {
                // A sound tree visits each entry once. Counting visits stops jumps that lead
                // several branches into the same entries.
                if (++visits > encoded || job.at >= encoded)
                    fail("damaged path tree");
                const uint64_t here = job.at++;
                if (index[here] >= count)
                    fail("path index out of range");
                std::string p;
                // Only the root has an empty parent; its element token is not looked at.
                if (job.parent.empty()) {
                    p = "/";
                } else {
                    // Widened to 64 bits so that negating the smallest 32-bit value does not
                    // overflow. With element -7, token 7 being points, and parent /Mesh, the path
                    // is /Mesh.points.
                    const int64_t e = element[here];
                    const std::string& name = token(uint64_t(e < 0 ? -e : e));
                    // Variant selections ("{set=variant}") and the prims inside them
                    // join their parent without a separator.
                    if (e < 0)
                        p = job.parent + "." + name;
                    else if (job.parent == "/" || name.empty() || name[0] == '{' || job.parent.back() == '}')
                        p = job.parent + name;
                    else
                        p = job.parent + "/" + name;
                }
                mPaths[index[here]] = p;
                mPathKnown[index[here]] = true;
                const int32_t jump = jumps[here];
                const bool hasChild = jump > 0 || jump == -1, hasSibling = jump >= 0;
                if (hasChild) {
                    // Queued before depth and parent change below, since the sibling hangs from
                    // the current parent and not from this entry.
                    if (hasSibling)
                        jobs.push_back({here + uint64_t(jump), job.parent, job.depth});
                    if (++job.depth > kMaxNesting)
                        fail("path tree nested too deeply");
                    // p is moved away here, so it has to be stored in mPaths first.
                    job.parent = std::move(p);
                } else if (!hasSibling) {
                    // With only a sibling, the loop simply goes on: job.at already stands on the
                    // next entry and the parent is unchanged.
                    break;
                }
            }
        }
    }

    // --- values ---

    void seekPayload(const Rep& rep, uint64_t& pos)
    {
        // Values may lie anywhere in the file, so the limit widens from the current section to the
        // whole. A section's own lists must be decoded before the first value is followed, as
        // readSpecs does.
        mEnd = mData.size();
        pos = rep.payload();
        need(pos, 0);
    }

    template <class T>
    void readNumbers(uint64_t& pos, uint64_t n, Value& v, bool real)
    {
        // The whole run is checked before the first push, so v cannot grow past what the file
        // really holds.
        need(pos, n * sizeof(T));
        for (uint64_t i = 0; i < n; ++i) {
            const T x = get<T>(pos);
            if (real)
                v.reals.push_back(double(x));
            else
                v.integers.push_back(int64_t(x));
        }
    }

    // Element layout of a numeric crate type: its value type name, components, the
    // scalar width and kind ('i' signed, 'u' unsigned, 'h' half, 'f' float, 'd' double).
    struct Layout {
        const char* name;
        uint32_t components;
        // The letter also fixes what readElements reads: 'b' and 'c' one byte, 'l' and 'L' a
        // signed and an unsigned 64-bit integer. 'h', 'f' and 'd' fill reals, the others fill
        // integers.
        char scalar;
    };
    static bool layoutOf(uint32_t t, Layout& l)
    {
        static const std::map<uint32_t, Layout> kLayouts = {
            {TBool, {"bool", 1, 'b'}},       {TUChar, {"uchar", 1, 'c'}},     {TInt, {"int", 1, 'i'}},
            {TUInt, {"uint", 1, 'u'}},       {TInt64, {"int64", 1, 'l'}},     {TUInt64, {"uint64", 1, 'L'}},
            {THalf, {"half", 1, 'h'}},       {TFloat, {"float", 1, 'f'}},     {TDouble, {"double", 1, 'd'}},
            {TTimeCode, {"timecode", 1, 'd'}}, {TMatrix2d, {"matrix2d", 4, 'd'}}, {TMatrix3d, {"matrix3d", 9, 'd'}},
            {TMatrix4d, {"matrix4d", 16, 'd'}}, {TQuatd, {"quatd", 4, 'd'}},  {TQuatf, {"quatf", 4, 'f'}},
            {TQuath, {"quath", 4, 'h'}},     {TVec2d, {"double2", 2, 'd'}},   {TVec2f, {"float2", 2, 'f'}},
            {TVec2h, {"half2", 2, 'h'}},     {TVec2i, {"int2", 2, 'i'}},      {TVec3d, {"double3", 3, 'd'}},
            {TVec3f, {"float3", 3, 'f'}},    {TVec3h, {"half3", 3, 'h'}},     {TVec3i, {"int3", 3, 'i'}},
            {TVec4d, {"double4", 4, 'd'}},   {TVec4f, {"float4", 4, 'f'}},    {TVec4h, {"half4", 4, 'h'}},
            {TVec4i, {"int4", 4, 'i'}},
        };
        // False means the type is not numeric, which is no error: value() then tries the other
        // kinds.
        auto it = kLayouts.find(t);
        if (it == kLayouts.end())
            return false;
        l = it->second;
        return true;
    }

    static bool isRealScalar(char s) { return s == 'h' || s == 'f' || s == 'd'; }

    // n counts scalars, not tuples: ten float3 values are read with n = 30.
    void readElements(uint64_t& pos, uint64_t n, const Layout& l, Value& v)
    {
        switch (l.scalar) {
        case 'b':
        case 'c': readNumbers<uint8_t>(pos, n, v, false); break;
        case 'i': readNumbers<int32_t>(pos, n, v, false); break;
        case 'u': readNumbers<uint32_t>(pos, n, v, false); break;
        case 'l': readNumbers<int64_t>(pos, n, v, false); break;
        case 'L': readNumbers<uint64_t>(pos, n, v, false); break;
        case 'f': readNumbers<float>(pos, n, v, true); break;
        case 'd': readNumbers<double>(pos, n, v, true); break;
        case 'h':
            need(pos, n * 2);
            for (uint64_t i = 0; i < n; ++i)
                v.reals.push_back(halfToFloat(get<uint16_t>(pos)));
            break;
        }
    }

    // Arrays before 0.5.0 carry a rank (always one) ahead of a 32-bit count; 64-bit
    // counts came with 0.7.0.
    uint64_t arrayCount(uint64_t& pos)
    {
        // The rank is read only to step over it.
        if (mVersion < 0x000500)
            get<uint32_t>(pos);
        const uint64_t count = mVersion < 0x000700 ? get<uint32_t>(pos) : u64(pos);
        checkCount(count, "array elements");
        // Charged before anything is decoded, so an array named too often fails without filling
        // memory first.
        spendElements(count);
        return count;
    }

    // Quaternions are stored imaginary part first; values keep the real part first.
    static void realFirst(Value& v)
    {
        if (v.type.rfind("quat", 0) != 0)
            return;
        // The file's i, j, k, r becomes r, i, j, k in each group of four. It must run once per
        // value, since a second pass would rotate the parts again.
        for (size_t i = 0; i + 4 <= v.reals.size(); i += 4)
            std::rotate(v.reals.begin() + long(i), v.reals.begin() + long(i) + 3, v.reals.begin() + long(i) + 4);
    }

    // A numeric value: inlined scalars in the payload's low bits, small vectors and
    // matrix diagonals inlined as signed bytes, arrays with a count and, when marked,
    // the integer coding or a lookup table.
    bool numeric(const Rep& rep, Value& v)
    {
        Layout l;
        // v is still untouched when this returns false, so the caller can go on to fill it as
        // another kind.
        if (!layoutOf(rep.type(), l))
            return false;
        v.type = l.name;
        v.components = l.components;
        v.array = rep.isArray();
        const bool real = isRealScalar(l.scalar);
        if (rep.isInlined()) {
            if (v.array)
                fail("inlined array");
            const uint32_t low = uint32_t(rep.payload());
            if (l.components == 1) {
                // An inlined double is stored as the bits of a float, so both kinds are read the
                // same way.
                if (l.scalar == 'f' || l.scalar == 'd') {
                    float f;
                    std::memcpy(&f, &low, 4);
                    v.reals.push_back(f);
                } else if (l.scalar == 'h') {
                    v.reals.push_back(halfToFloat(uint16_t(low)));
                } else if (l.scalar == 'i' || l.scalar == 'l') {
                    // Signed kinds go through int32_t so that 0xFFFFFFFF gives -1; the unsigned
                    // ones below give 4294967295.
                    v.integers.push_back(int32_t(low));
                } else {
                    v.integers.push_back(low);
                }
            } else if (v.type.rfind("matrix", 0) == 0) {
                // The matrices are square, so 4, 9 or 16 components mean 2, 3 or 4 rows. For
                // matrix3d a payload of 0x00010101 gives the identity: ones at 0, 4 and 8, and
                // zeros elsewhere.
                const uint32_t n = l.components == 4 ? 2 : l.components == 9 ? 3 : 4;
                v.reals.assign(l.components, 0.0);
                for (uint32_t i = 0; i < n; ++i)
                    v.reals[i * n + i] = double(int8_t(uint8_t(low >> (8 * i))));
            } else {
                for (uint32_t i = 0; i < l.components; ++i) {
                    // One signed byte per component, the lowest first: for float3 a payload of
                    // 0x0000FF00 is (0, -1, 0).
                    const int8_t c = int8_t(uint8_t(low >> (8 * i)));
                    if (real)
                        v.reals.push_back(c);
                    else
                        v.integers.push_back(c);
                }
            }
            realFirst(v);
            return true;
        }
        uint64_t pos;
        seekPayload(rep, pos);
        if (!v.array) {
            readElements(pos, l.components, l, v);
            realFirst(v);
            return true;
        }
        // Must come before arrayCount, because offset zero is the file's signature and not a
        // count.
        if (rep.payload() == 0)
            return true;  // an empty array
        const uint64_t count = arrayCount(pos);
        if (!rep.isCompressed()) {
            readElements(pos, count * l.components, l, v);
            realFirst(v);
            return true;
        }
        if (l.components != 1)
            fail("compressed array of tuples");
        if (l.scalar == 'i' || l.scalar == 'u') {
            // Both kinds are decoded as signed; the cast through uint32_t brings an unsigned value
            // above 2^31 back to its positive number.
            for (int32_t x : compressedInts<int32_t>(pos, count))
                v.integers.push_back(l.scalar == 'i' ? int64_t(x) : int64_t(uint32_t(x)));
        } else if (l.scalar == 'l' || l.scalar == 'L') {
            for (int64_t x : compressedInts<int64_t>(pos, count))
                v.integers.push_back(x);
        } else if (real) {
            // One letter says how the reals were packed: 'i' for values that are all whole
            // numbers, 't' for a table of distinct values with an index per element.
            const char code = get<char>(pos);
            if (code == 'i') {
                for (int32_t x : compressedInts<int32_t>(pos, count))
                    v.reals.push_back(double(x));
            } else if (code == 't') {
                const uint32_t lutSize = get<uint32_t>(pos);
                // The table goes into a scratch value, as only the looked-up elements belong in v.
                // A table of 0.5 and 2 with indices 1, 0, 1 gives 2, 0.5, 2.
                Value lut;
                lut.type = v.type;
                readElements(pos, lutSize, l, lut);
                for (uint32_t x : compressedInts<uint32_t>(pos, count)) {
                    if (x >= lut.reals.size())
                        fail("lookup index out of range");
                    v.reals.push_back(lut.reals[x]);
                }
            } else {
                fail("unknown array compression");
            }
        } else {
            fail("compressed array of an unknown kind");
        }
        return true;
    }

    std::vector<uint32_t> indices(uint64_t& pos)
    {
        const uint64_t n = u64(pos);
        checkCount(n, "list items");
        need(pos, n * 4);
        std::vector<uint32_t> out;
        for (uint64_t i = 0; i < n; ++i)
            out.push_back(get<uint32_t>(pos));
        return out;
    }

    // A list operation: a header of which lists follow, then each list.
    template <class T, class ReadItem>
    ListOp<T> listOp(const Rep& rep, ReadItem readItem)
    {
        uint64_t pos;
        seekPayload(rep, pos);
        const uint8_t header = get<uint8_t>(pos);
        ListOp<T> op;
        // Kept apart from the items: a header of 1 alone is an explicit list with nothing in it,
        // which differs from having no list at all.
        op.isExplicit = header & 1;
        auto readList = [&](std::vector<T>& out) {
            const uint64_t n = u64(pos);
            checkCount(n, "list items");
            need(pos, n * 4);  // every item is at least four bytes
            for (uint64_t i = 0; i < n; ++i)
                out.push_back(readItem(pos));
        };
        // Has no place in ListOp; it is read and dropped.
        std::vector<T> ordered;
        // The lists lie in the file in the order of these tests, which is not the order of the
        // bits. A header of 40 (8 + 32) has the prepended items first and the deleted ones after
        // them.
        if (header & 2)
            readList(op.explicitItems);
        if (header & 4)
            readList(op.added);
        if (header & 32)
            readList(op.prepended);
        if (header & 64)
            readList(op.appended);
        if (header & 8)
            readList(op.deleted);
        if (header & 16)
            readList(ordered);
        return op;
    }

    ListOp<std::string> tokenListOp(const Rep& rep)
    {
        const uint32_t t = rep.type();
        if (t != TTokenListOp && t != TStringListOp && t != TPathListOp)
            fail("list operation of an unexpected type");
        // Items are 32-bit indices in all three cases; the type decides which table they point
        // into.
        return listOp<std::string>(rep, [&](uint64_t& pos) -> std::string {
            const uint32_t i = get<uint32_t>(pos);
            return t == TTokenListOp ? token(i) : t == TStringListOp ? string(i) : path(i);
        });
    }

    Reference reference(uint64_t& pos, bool payload)
    {
        Reference r;
        r.assetPath = string(get<uint32_t>(pos));
        r.primPath = path(get<uint32_t>(pos));
        // The root path stands for no particular prim and is kept as an empty string.
        if (r.primPath == "/")
            r.primPath.clear();
        // A payload has the 16-byte offset only from 0.8.0 on, a reference in every version read
        // here. Getting this wrong would shift all items that follow in the list.
        if (!payload || mVersion >= 0x000800) {
            need(pos, 16);  // layer offset: not kept
            pos += 16;
        }
        if (!payload) {  // custom data: read for its extent, not kept
            // The dictionary has no length field, so walking through it is the only way to find
            // where the next reference begins.
            std::map<std::string, Value> customData;
            dictionary(pos, std::string(), customData, 0);
        }
        return r;
    }

    ListOp<Reference> referenceListOp(const Rep& rep)
    {
        const bool payload = rep.type() == TPayloadListOp;
        if (!payload && rep.type() != TReferenceListOp)
            fail("references of an unexpected type");
        return listOp<Reference>(rep, [&](uint64_t& pos) { return reference(pos, payload); });
    }

    std::string textOf(const Rep& rep)
    {
        const uint32_t t = rep.type();
        if (rep.isArray() || (t != TToken && t != TString && t != TAsset))
            fail("expected a token or string");
        // The index is the payload itself when inlined; otherwise the payload says where the
        // 32-bit index is stored.
        uint64_t index = rep.payload();
        if (!rep.isInlined()) {
            uint64_t pos;
            seekPayload(rep, pos);
            index = get<uint32_t>(pos);
        }
        return t == TToken ? token(index) : string(index);
    }

    // Any value an attribute default holds; false for kinds the layer does not keep.
    bool value(const Rep& rep, Value& v)
    {
        const uint32_t t = rep.type();
        if (numeric(rep, v))
            return true;
        if (t == TToken || t == TString || t == TAsset) {
            v.type = t == TToken ? "token" : t == TString ? "string" : "asset";
            v.array = rep.isArray();
            if (!v.array) {
                v.texts.push_back(textOf(rep));
                return true;
            }
            if (rep.isInlined())
                fail("inlined array");
            if (rep.payload() == 0)
                return true;
            // From here on, an array of texts is a count followed by 32-bit indices, charged to
            // the element budget like a numeric one.
            uint64_t pos;
            seekPayload(rep, pos);
            const uint64_t count = arrayCount(pos);
            need(pos, count * 4);
            for (uint64_t i = 0; i < count; ++i) {
                const uint32_t index = get<uint32_t>(pos);
                v.texts.push_back(t == TToken ? token(index) : string(index));
            }
            return true;
        }
        // Unlike a token array, a token vector has a 64-bit count in every version and sets no
        // array bit, so v.array is set by hand.
        if (t == TTokenVector) {
            v.type = "token";
            v.array = true;
            uint64_t pos;
            seekPayload(rep, pos);
            for (uint32_t i : indices(pos))
                v.texts.push_back(token(i));
            return true;
        }
        return false;
    }

    // A dictionary at `pos`: a count, then per entry a key (a string index) and a jump
    // (from the jump itself) to the entry's value rep; reading goes on after that rep.
    // Nested dictionaries give "outer:inner" keys; values of kinds the layer does not
    // keep are skipped. Entries may share or repeat data, so entries are counted over
    // the whole file as well as nesting.
    void dictionary(uint64_t& pos, const std::string& prefix, std::map<std::string, Value>& out, uint32_t depth)
    {
        if (depth > kMaxNesting)
            fail("dictionaries nested too deeply");
        const uint64_t count = u64(pos);
        checkCount(count, "dictionary entries");
        // 12 bytes are the least an entry takes, 4 for the key and 8 for the jump; the rep and any
        // value data come on top.
        need(pos, count * 12);
        for (uint64_t i = 0; i < count; ++i) {
            if (++mDictionaryEntries > kMaxDictionaryEntries)
                fail("too many dictionary entries");
            const std::string key = prefix + string(get<uint32_t>(pos));
            // With the jump stored at 100 and holding 40, the rep is at 140 and the next entry
            // begins at 148. The bytes between belong to the value.
            uint64_t repPos = jumpFrom(pos);
            Rep rep;
            rep.bits = get<uint64_t>(repPos);
            const uint64_t next = repPos;
            if (rep.type() == TDictionary) {
                if (!rep.isInlined()) {  // an inlined dictionary is the empty one
                    uint64_t at;
                    seekPayload(rep, at);
                    // Uses its own cursor, at, so the outer position is not disturbed. The inner
                    // entries land in the same map: b inside a becomes a:b.
                    dictionary(at, key + ":", out, depth + 1);
                }
            } else {
                Value v;
                if (value(rep, v))
                    out[key] = std::move(v);
            }
            mEnd = mData.size();
            pos = next;
        }
    }

    // A 64-bit jump stored at `pos`, counted from its own position; the position it
    // names, checked against the file.
    uint64_t jumpFrom(uint64_t& pos)
    {
        mEnd = mData.size();
        const uint64_t at = pos;
        const int64_t jump = get<int64_t>(pos);
        // The distance of a backward jump is formed as -(jump + 1) + 1 because the lowest 64-bit
        // value cannot be negated directly. A jump of -20 stored at 100 is allowed and leads to
        // 80.
        if (jump < 0 ? uint64_t(-(jump + 1)) + 1 > at : uint64_t(jump) > mData.size() - at)
            fail("value jump leaves the file");
        // The unsigned sum wraps for a negative jump and so lands below at, as intended.
        const uint64_t target = at + uint64_t(jump);
        need(target, 0);
        return target;
    }

    // Time samples: a jump to the times' rep (a double vector), then from just after
    // that rep a jump to the count of values and their reps.
    void timeSamples(const Rep& rep, std::vector<std::pair<double, Value>>& out)
    {
        if (rep.type() != TTimeSamples || rep.isInlined() || rep.isArray())
            fail("time samples of an unexpected kind");
        uint64_t pos;
        seekPayload(rep, pos);
        // jumpFrom gives the position of the times' rep, and reading that rep leaves timesAt just
        // behind it, where the second jump is stored. The two reads cannot be swapped.
        uint64_t timesAt = jumpFrom(pos);
        Rep timesRep;
        timesRep.bits = get<uint64_t>(timesAt);
        uint64_t valuesAt = jumpFrom(timesAt);
        std::vector<double> times;
        if (timesRep.type() == TDoubleVector && !timesRep.isInlined()) {
            uint64_t at;
            seekPayload(timesRep, at);
            const uint64_t n = u64(at);
            checkCount(n, "time samples");
            need(at, n * 8);
            // Time lists can be shared by many attributes, and each use decodes them again, so
            // they count against the budget.
            spendElements(n);
            for (uint64_t i = 0; i < n; ++i)
                times.push_back(get<double>(at));
        } else {
            Value v;
            if (!value(timesRep, v) || v.type != "double" || !v.array)
                fail("sample times are not doubles");
            times = std::move(v.reals);
        }
        mEnd = mData.size();
        const uint64_t n = u64(valuesAt);
        // Times and values are matched by position, so unequal counts leave no way to pair them.
        if (n != times.size())
            fail("time samples and their values differ in number");
        need(valuesAt, n * 8);
        for (uint64_t i = 0; i < n; ++i) {
            Rep sample;
            sample.bits = get<uint64_t>(valuesAt);
            const uint64_t next = valuesAt;
            Value v;
            // A blocked sample, or one of a kind not kept, is left out together with its time, so
            // out can be shorter than the list of times.
            if (sample.type() != TValueBlock && value(sample, v))
                out.emplace_back(times[i], std::move(v));
            mEnd = mData.size();
            valuesAt = next;
        }
    }

    bool boolOf(const Rep& rep)
    {
        Value v;
        // The type is tested first, which makes sure that the number lands in integers; the size
        // test turns away arrays of any other length than one.
        if (rep.type() != TBool || !value(rep, v) || v.integers.size() != 1)
            fail("expected a bool");
        return v.integers[0] != 0;
    }

    std::vector<std::string> stringsOf(const Rep& rep)
    {
        uint64_t pos;
        seekPayload(rep, pos);
        std::vector<std::string> out;
        // The indices of a token vector go straight to the tokens; for any other type they go
        // through the string table.
        for (uint32_t i : indices(pos))
            out.push_back(rep.type() == TTokenVector ? token(i) : string(i));
        return out;
    }

    // --- specs ---

    // The spec at a prim or variant path ("/A/B", "/A{set=v}B"), made with its parents
    // when absent; a variant set's own path ("/A{set=}") gives its prim.
    PrimSpec& primAt(const std::string& p)
    {
        if (p == "/")
            return mLayer.root;
        auto it = mPrims.find(p);
        if (it != mPrims.end())
            return *it->second;
        PrimSpec* spec;
        // A closing brace marks a variant. For /A{lod=high} the parent is /A, the set lod and the
        // variant high.
        if (p.back() == '}') {
            const size_t brace = p.rfind('{'), equals = p.find('=', brace);
            if (brace == std::string::npos || brace == 0 || equals == std::string::npos)
                fail("damaged variant path " + p);
            // Builds missing ancestors by recursion, so a spec may come before that of its parent.
            PrimSpec& parent = primAt(p.substr(0, brace));
            const std::string setName = p.substr(brace + 1, equals - brace - 1);
            const std::string variant = p.substr(equals + 1, p.size() - equals - 2);
            auto& set = parent.variantSets[setName];
            // The path of the set itself, such as /A{lod=}. The set has been entered in the parent
            // by now, even if no variant follows.
            if (variant.empty())
                return parent;
            auto& body = set[variant];
            if (!body) {
                body = std::make_unique<PrimSpec>();
                // A variant's body bears the name of the prim it varies.
                body->name = parent.name;
            }
            spec = body.get();
        } else {
            // The parent ends at the last slash or closing brace. /A/B is cut at 2 into /A and B;
            // /A{lod=high}B keeps the brace with the parent; for /A the cut is 0 and the parent is
            // the root.
            const size_t cut = p.find_last_of("/}");
            if (cut == std::string::npos)
                fail("damaged prim path " + p);
            PrimSpec& parent = primAt(cut == 0 ? "/" : p.substr(0, p[cut] == '}' ? cut + 1 : cut));
            parent.children.push_back(std::make_unique<PrimSpec>());
            spec = parent.children.back().get();
            spec->name = p.substr(cut + 1);
        }
        mPrims[p] = spec;
        return *spec;
    }

    void readSpecs()
    {
        uint64_t pos = section("SPECS");
        const uint64_t count = u64(pos);
        // All three lists are decoded before any field is looked at, since following a value
        // widens mEnd past this section.
        const std::vector<uint32_t> paths = compressedInts<uint32_t>(pos, count);
        const std::vector<uint32_t> sets = compressedInts<uint32_t>(pos, count);
        const std::vector<uint32_t> types = compressedInts<uint32_t>(pos, count);
        // Collected while the specs are read and applied at the end, when all children and
        // properties exist.
        std::map<PrimSpec*, Order> orders;
        for (uint64_t i = 0; i < count; ++i) {
            const std::string& p = path(paths[i]);
            if (sets[i] >= mFieldSets.size())
                fail("field set index out of range");
            std::vector<const Field*> fields;
            // Collects the run up to its ~0u mark; a run that reaches the end of the table without
            // one is damage.
            for (uint64_t f = sets[i];; ++f) {
                if (f >= mFieldSets.size())
                    fail("field set runs past its table");
                if (mFieldSets[f] == ~0u)
                    break;
                fields.push_back(&mFields[mFieldSets[f]]);
            }
            if (types[i] == SpecPseudoRoot || types[i] == SpecPrim || types[i] == SpecVariant ||
                types[i] == SpecVariantSet) {
                PrimSpec& prim = primAt(p);
                for (const Field* f : fields)
                    primField(prim, types[i] == SpecPseudoRoot, token(f->token), f->rep, orders[&prim]);
            } else if (types[i] == SpecAttribute || types[i] == SpecRelationship) {
                // The last dot must lie behind every slash and brace. In /A{v=1.5} it belongs to
                // the variant name, so that path is refused for a property.
                const size_t dot = p.rfind('.');
                if (dot == std::string::npos || p.find_first_of("/}", dot) != std::string::npos)
                    fail("property spec at a prim path");
                PrimSpec& prim = primAt(dot == 0 ? "/" : p.substr(0, dot));
                prim.properties.emplace_back();
                // Used only until the next property is added, as growing the vector may move its
                // elements.
                PropertySpec& prop = prim.properties.back();
                prop.name = p.substr(dot + 1);
                prop.relationship = types[i] == SpecRelationship;
                for (const Field* f : fields)
                    propertyField(prop, token(f->token), f->rep);
            }
        }
        // Children and properties in the order their prim lists them; unlisted ones after.
        for (auto& entry : orders) {
            PrimSpec* prim = entry.first;
            inListOrder(prim->children, entry.second.children, [](const auto& c) -> const std::string& { return c->name; });
            inListOrder(prim->properties, entry.second.properties, [](const PropertySpec& p) -> const std::string& { return p.name; });
        }
    }

    struct Order {
        std::vector<std::string> children, properties;
    };

    // Sorts by position in the list. With the order B, A the items A, C, B become B, A, C.
    template <class T, class Name>
    static void inListOrder(std::vector<T>& items, const std::vector<std::string>& order, Name name)
    {
        if (order.empty())
            return;
        std::map<std::string, size_t> rank;
        for (size_t i = 0; i < order.size(); ++i)
            rank.emplace(order[i], i);
        auto rankOf = [&](const T& item) {
            auto it = rank.find(name(item));
            return it == rank.end() ? order.size() : it->second;
        };
        // Unlisted items share the rank order.size(), and the stable sort leaves them at the end
        // in the order they were read.
        std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return rankOf(a) < rankOf(b); });
    }

    void primField(PrimSpec& prim, bool root, const std::string& name, const Rep& rep,
                   Order& order)
    {
        // These two come before the root test because the root has children to put in order as
        // well. Names that match no branch are ignored.
        if (name == "primChildren") {
            order.children = stringsOf(rep);
        } else if (name == "properties") {
            order.properties = stringsOf(rep);
        } else if (root) {
            if (name == "defaultPrim") {
                mLayer.defaultPrim = textOf(rep);
            } else if (name == "documentation") {
                mLayer.documentation = textOf(rep);
            } else if (name == "upAxis") {
                mLayer.upAxis = textOf(rep);
            } else if (name == "metersPerUnit") {
                Value v;
                // A value that is not a single real leaves the layer's own default in place.
                if (value(rep, v) && v.reals.size() == 1 && !v.array)
                    mLayer.metersPerUnit = v.reals[0];
            } else if (name == "subLayers") {
                mLayer.subLayers = stringsOf(rep);
            }
        } else if (name == "specifier") {
            // The specifier lives in the payload itself: 0 def, 1 over, 2 class.
            if (rep.type() != TSpecifier || !rep.isInlined() || rep.payload() > 2)
                fail("damaged specifier");
            prim.specifier = rep.payload() == 0 ? Specifier::Def : rep.payload() == 1 ? Specifier::Over : Specifier::Class;
        } else if (name == "typeName") {
            prim.typeName = textOf(rep);
        } else if (name == "active") {
            prim.active = boolOf(rep);
        } else if (name == "instanceable") {
            prim.instanceable = boolOf(rep);
        } else if (name == "customData") {
            if (rep.type() != TDictionary)
                fail("custom data of an unexpected type");
            if (!rep.isInlined()) {
                uint64_t pos;
                seekPayload(rep, pos);
                dictionary(pos, std::string(), prim.customData, 0);
            }
        } else if (name == "apiSchemas") {
            prim.apiSchemas = tokenListOp(rep);
        } else if (name == "inheritPaths") {
            prim.inherits = tokenListOp(rep);
        } else if (name == "specializes") {
            prim.specializes = tokenListOp(rep);
        } else if (name == "variantSetNames") {
            prim.variantSetNames = tokenListOp(rep);
        } else if (name == "variantSelection") {
            if (rep.type() != TVariantSelectionMap)
                fail("variant selections of an unexpected type");
            uint64_t pos;
            seekPayload(rep, pos);
            const uint64_t n = u64(pos);
            checkCount(n, "variant selections");
            need(pos, n * 8);
            for (uint64_t i = 0; i < n; ++i) {
                // Pairs of string indices, set name first; a set that is named twice keeps its
                // last selection.
                const std::string& set = string(get<uint32_t>(pos));
                prim.variantSelections[set] = string(get<uint32_t>(pos));
            }
        } else if (name == "references") {
            prim.references = referenceListOp(rep);
        } else if (name == "payload") {
            // The field is either one payload or a list operation. The single one is stored as an
            // explicit list of one item, so users of the layer see one form.
            if (rep.type() == TPayload) {
                uint64_t pos;
                seekPayload(rep, pos);
                prim.payloads.explicitItems.push_back(reference(pos, true));
                prim.payloads.isExplicit = true;
            } else {
                prim.payloads = referenceListOp(rep);
            }
        }
    }

    void propertyField(PropertySpec& prop, const std::string& name, const Rep& rep)
    {
        if (name == "typeName") {
            prop.typeName = textOf(rep);
        } else if (name == "custom") {
            prop.custom = boolOf(rep);
        } else if (name == "default") {
            Value v;
            if (value(rep, v))
                prop.defaultValue = std::move(v);
        } else if (name == "targetPaths" || name == "connectionPaths") {
            // Relationship targets and attribute connections share one member; prop.relationship
            // tells which they are.
            prop.targets = tokenListOp(rep);
        } else if (name == "timeSamples") {
            prop.timeSamples.clear();
            timeSamples(rep, prop.timeSamples);
        } else if (name == "interpolation" || name == "elementSize" || name == "bindMaterialAs") {
            // The only metadata names kept for a property; others fall through without an error.
            Value v;
            if (value(rep, v))
                prop.metadata[name] = std::move(v);
        }
    }
};

}  // namespace

// Looks at the signature alone, so true does not mean that the version is supported or the content
// sound.
bool looksLikeUsdc(const char* data, size_t size)
{
    return size >= 8 && std::memcmp(data, "PXR-USDC", 8) == 0;
}

// On failure out may already hold part of the layer, since specs are stored as they are read; a
// caller should use it only after true. error is written only on failure.
bool readUsdc(const std::string& bytes, Layer& out, std::string& error)
{
    try {
        Crate(bytes, out).read();
        return true;
    } catch (const CrateError& e) {
        error = e.what;
        return false;
    } catch (const std::bad_alloc&) {
        error = "crate too large to read";
        return false;
    }
}

}  // namespace qorv::usd
