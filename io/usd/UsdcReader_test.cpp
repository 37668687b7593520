/*
 * Builds crate files in memory, feeds them to readUsdc and checks either the resulting Layer or
 * the text of the refusal. CrateWriter collects tokens, fields, specs, path entries and value
 * bytes, and bytes() lays them out as one file. Offsets and indexes are handed out as things are
 * added, so a value must be placed before the rep, field or spec that names it. The accepting
 * tests compare names, order, values and arcs, and two of them also open the crate through Stage.
 * The refusing tests bend one count, offset, index or jump and look for a fragment of the expected
 * reason.
 */
#include "io/usd/UsdcReader.h"

#include "io/usd/UsdStage.h"
#include "io/usd/UsdaReader.h"
#include "io/usd/UsdTestFiles.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstring>
#include <functional>
#include <map>

namespace qorv::usd {
namespace {

// A small crate writer: tables, the path tree and values laid out as crate files
// lay them out, LZ4 in one block and the integer coding with the narrowest width per
// delta, so the reader's decoding is exercised at every width.
class CrateWriter {
public:
    // Value type codes, placed by rep() in the bits from 48 up. The order here is free, as each
    // enumerator carries its explicit number.
    enum Type : uint32_t {
        Bool = 1, Int = 3, Int64 = 5, Half = 7, Double = 9, String = 10, Token = 11, Vec3f = 24, TokenListOp = 32,
        PathListOp = 34, ReferenceListOp = 35, StringListOp = 33, TokenVector = 41, Specifier = 42,
        VariantSelectionMap = 45, Float = 8, Quatf = 17, Dictionary = 31, TimeSamples = 46, DoubleVector = 48,
        ValueBlock = 51,
    };
    // Spec kinds, written as the third column of the SPECS section.
    enum Spec : uint32_t { Attribute = 1, Prim = 6, PseudoRoot = 7, Relationship = 8, Variant = 10, VariantSet = 11 };
    // One step of the path tree in depth-first order. A jump of -2 means neither child nor
    // sibling, -1 means only a child follows, 0 means only a sibling follows, and a positive jump
    // means a child follows and the next sibling sits that many entries further on. The position
    // of an entry in the list is independent of its path index.
    struct PathEntry {
        uint32_t index;
        // Token index of the last path element, negated when the element is a property. Zero has
        // no negative, so a property name must not be token 0.
        int32_t element;
        int32_t jump;
    };

    // Goes into header bytes 8 to 10, so byte 9 is the minor version that the version tests patch.
    uint8_t version[3] = {0, 8, 0};
    uint64_t tokenRawSizeExtra = 0;  // added to the announced token text size

    // Interns the text: the same text gives the same index, and new texts are numbered from 0 in
    // order of first use. Tests rely on that order to keep token 0 away from property names.
    uint32_t token(const std::string& t)
    {
        auto it = mTokenIndex.find(t);
        if (it != mTokenIndex.end())
            return it->second;
        mTokens.push_back(t);
        return mTokenIndex[t] = uint32_t(mTokens.size() - 1);
    }
    // A string is an entry of its own table that holds a token index, so the number returned is
    // not a token index and the two must not be mixed. The text is interned but the entry is not:
    // asking twice for "look" gives two string indexes that share one token.
    uint32_t string(const std::string& s)
    {
        mStrings.push_back(token(s));
        return uint32_t(mStrings.size() - 1);
    }
    // Packs a value description into 64 bits: array in bit 63, inlined in 62, compressed in 61,
    // the type from bit 48 and the payload below it. The payload is the value itself when inlined,
    // otherwise a file offset. It is or-ed in without a mask, so it must stay below 2^48. An
    // inlined Token with index 5 gives 0x400B000000000005.
    static uint64_t rep(uint32_t type, bool inlined, uint64_t payload, bool array = false, bool compressed = false)
    {
        return (uint64_t(array) << 63) | (uint64_t(inlined) << 62) | (uint64_t(compressed) << 61) |
               (uint64_t(type) << 48) | payload;
    }
    // Bytes placed in the value area; their offset in the file.
    uint64_t blob(const std::string& bytes)
    {
        // The value area starts right after the 88 header bytes that bytes() writes (8 + 3 + 5 +
        // 72), so the first blob lies at 88 and a second one behind eight bytes at 96. Blobs are
        // only appended, which keeps the offsets already handed out valid.
        const uint64_t at = 88 + mBlob.size();
        mBlob += bytes;
        return at;
    }
    // The object's bytes in the host's order, for trivially copyable types. The width follows the
    // argument's type, which is why callers spell out uint64_t, int64_t or uint32_t: a plain
    // literal would write four bytes where the layout needs eight.
    template <class T>
    static std::string raw(const T& v)
    {
        return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
    }
    // Adds a new entry on each call, even for a name and rep used before, and returns the index
    // that spec() puts in a field set.
    uint32_t field(const std::string& name, uint64_t r)
    {
        mFields.push_back({token(name), r});
        return uint32_t(mFields.size() - 1);
    }
    // A spec with its fields; the field set is written for it.
    void spec(uint32_t pathIndex, Spec type, const std::vector<uint32_t>& fields)
    {
        // The start of the field set is the list's size before the fields go in, so this line must
        // come before the insert. With four fields on the first spec, the set takes slots 0 to 3,
        // the terminator slot 4, and the next spec starts at 5.
        mSpecs.push_back({pathIndex, uint32_t(mFieldSets.size()), type});
        mFieldSets.insert(mFieldSets.end(), fields.begin(), fields.end());
        // Ends the run. A spec without fields still gets one, so its start index points at a
        // terminator and not at the next spec's fields.
        mFieldSets.push_back(~0u);
    }
    // The count is announced apart from the entries, which lets a test claim more or fewer paths
    // than the tree holds. A second call replaces the first.
    void paths(uint32_t count, std::vector<PathEntry> entries)
    {
        mPathCount = count;
        mPathEntries = std::move(entries);
    }

    static std::string lz4(const std::string& in)
    {
        // A buffer of LZ4_compressBound bytes has room for the worst case, so the compression
        // cannot fail for lack of space. The unused tail is cut off below.
        std::string out(size_t(LZ4_compressBound(int(in.size()))), '\0');
        const int n = LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
        // The leading zero byte tells the reader that a single block follows, without a list of
        // chunks.
        return std::string(1, '\0') + out.substr(0, size_t(n));
    }
    // Deltas coded 8, 16 or 32 bits wide (16, 32 or 64 for 64-bit integers).
    template <class T = int32_t>
    static std::string ints(const std::vector<T>& values)
    {
        using U = std::make_unsigned_t<T>;
        // Counts how often each delta occurs, since the most frequent one is stored once and then
        // costs only its two code bits.
        std::map<T, int> counts;
        T prev = 0;
        std::vector<T> deltas;
        for (T v : values) {
            // Subtracts as unsigned so that a large step wraps instead of overflowing a signed
            // integer. From -2000000000 to 2000000000 the 32-bit delta becomes -294967296, and
            // adding it back modulo 2^32 gives the value again.
            deltas.push_back(T(U(v) - U(prev)));
            prev = v;
            ++counts[deltas.back()];
        }
        T common = 0;
        int best = 0;
        // The map runs in ascending order and only a strictly higher count replaces the choice, so
        // the smallest delta wins a tie and the output is repeatable. An empty list leaves 0 as
        // the common delta.
        for (auto [d, n] : counts)
            if (n > best)
                best = n, common = d;
        const int64_t narrow = sizeof(T) == 4 ? 127 : 32767, middle = sizeof(T) == 4 ? 32767 : 2147483647;
        // Two bits per value, rounded up to whole bytes: 20 values take 5 bytes and 3 values take
        // 1.
        std::string codes((deltas.size() * 2 + 7) / 8, '\0'), data;
        for (size_t i = 0; i < deltas.size(); ++i) {
            const int64_t d = deltas[i];
            int code = 3;
            // Tested before the widths, because a common delta that also fits a narrow width must
            // not add bytes to the data.
            if (d == common)
                code = 0;
            else if (d >= -narrow - 1 && d <= narrow)
                code = 1, data += sizeof(T) == 4 ? raw(int8_t(d)) : raw(int16_t(d));
            else if (d >= -middle - 1 && d <= middle)
                code = 2, data += sizeof(T) == 4 ? raw(int16_t(d)) : raw(int32_t(d));
            else
                data += raw(T(d));
            // Four codes share a byte, the first in the lowest bits. Codes 1, 2, 3, 0 give 1 + 8 +
            // 48 + 0 = 0x39.
            codes[i / 4] = char(codes[i / 4] | (code << (2 * (i % 4))));
        }
        // The common delta, the codes and the variable-width data are compressed together as one
        // block. The packed size in front lets the reader find the next column, since sections
        // place several of these back to back.
        const std::string packed = lz4(raw(common) + codes + data);
        return raw(uint64_t(packed.size())) + packed;
    }
    template <class T>
    static std::string intsOf(const std::vector<T>& v)
    {
        // Narrows unsigned columns to int32_t, which turns the ~0u terminator of a field set into
        // -1. In a set 0, 1, 2, 3, ~0u the last delta is therefore just -4.
        return ints<int32_t>(std::vector<int32_t>(v.begin(), v.end()));
    }

    // Assembles header, value area, sections and table of contents. It only reads the members, so
    // it can be called again after more has been added.
    std::string bytes()
    {
        // Keyed by name, so the sections land in the file in alphabetical order: FIELDS,
        // FIELDSETS, PATHS, SPECS, STRINGS, TOKENS. A test that patches the first entry of the
        // table of contents depends on FIELDS being there.
        std::map<std::string, std::string> sections;
        std::string text;
        for (const std::string& t : mTokens)
            text += t + '\0';
        const std::string packedText = lz4(text);
        // Count, unpacked size, packed size, then the text, in which each token ends with a zero
        // byte. Only the announced unpacked size takes the extra, so the packed text still decodes
        // to its true length.
        sections["TOKENS"] = raw(uint64_t(mTokens.size())) + raw(uint64_t(text.size() + tokenRawSizeExtra)) +
                             raw(uint64_t(packedText.size())) + packedText;
        // This table is stored plain: a count and four bytes per token index.
        sections["STRINGS"] = raw(uint64_t(mStrings.size()));
        for (uint32_t s : mStrings)
            sections["STRINGS"] += raw(s);
        std::vector<uint32_t> fieldTokens;
        std::string reps;
        for (auto& [t, r] : mFields) {
            fieldTokens.push_back(t);
            reps += raw(r);
        }
        const std::string packedReps = lz4(reps);
        // The token column uses the integer coding, while the 64-bit reps are only LZ4-packed and
        // need their own size in front.
        sections["FIELDS"] = raw(uint64_t(mFields.size())) + intsOf(fieldTokens) + raw(uint64_t(packedReps.size())) + packedReps;
        sections["FIELDSETS"] = raw(uint64_t(mFieldSets.size())) + intsOf(mFieldSets);
        std::vector<int32_t> pi, el, ju;
        for (const PathEntry& e : mPathEntries)
            pi.push_back(int32_t(e.index)), el.push_back(e.element), ju.push_back(e.jump);
        // Two counts open the section: the announced number of paths, then the number of tree
        // entries. The three columns follow one after the other, all with the same length.
        sections["PATHS"] = raw(uint64_t(mPathCount)) + raw(uint64_t(pi.size())) + ints(pi) + ints(el) + ints(ju);
        std::vector<int32_t> sp, sf, st;
        for (auto& [p, f, t] : mSpecs)
            sp.push_back(int32_t(p)), sf.push_back(int32_t(f)), st.push_back(int32_t(t));
        sections["SPECS"] = raw(uint64_t(sp.size())) + ints(sp) + ints(sf) + ints(st);

        std::string file = std::string("PXR-USDC", 8) + std::string(reinterpret_cast<char*>(version), 3) + std::string(5, '\0');
        // Bytes 16 to 87, zero for now. The first eight receive the offset of the table of
        // contents once it is known.
        file += std::string(72, '\0');
        file += mBlob;
        std::string toc = raw(uint64_t(sections.size()));
        for (auto& [name, body] : sections) {
            // Names are padded with zeros to 16 bytes. The longest, FIELDSETS, has nine
            // characters, so the copy stays inside the label.
            char label[16] = {};
            std::memcpy(label, name.data(), name.size());
            // The file size is read before the body is appended, so it is the section's start.
            // Swapping this line with the append would make each entry point behind its section.
            toc += std::string(label, 16) + raw(uint64_t(file.size())) + raw(uint64_t(body.size()));
            file += body;
        }
        const uint64_t tocOffset = file.size();
        file += toc;
        // The table of contents comes last, so its offset can only be filled in here.
        std::memcpy(file.data() + 16, &tocOffset, 8);
        return file;
    }

private:
    // A token's position is its index. mTokenIndex is the reverse lookup, and token() keeps the
    // two in step.
    std::vector<std::string> mTokens;
    std::map<std::string, uint32_t> mTokenIndex;
    std::vector<uint32_t> mStrings;
    // Name token and rep of each field.
    std::vector<std::pair<uint32_t, uint64_t>> mFields;
    // All field sets in one list, each run ended by ~0u. Specs refer to a run by its first slot.
    std::vector<uint32_t> mFieldSets;
    // Path index, first slot in mFieldSets, spec kind.
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> mSpecs;
    uint32_t mPathCount = 0;
    std::vector<PathEntry> mPathEntries;
    std::string mBlob;
};

using W = CrateWriter;

// Paths: 0 "/", 1 "/World", 2 "/World/Cube", 3 ".points", 4 ".faceVertexCounts",
// 5 ".material:binding", 6 "/Looks", 7 "/World/Ball" (listed before Cube by World).
std::string sampleCrate(W& w)
{
    // The names are interned in a fixed order, so World is token 0 and the three properties get 2,
    // 3 and 4, which can be negated.
    const int32_t world = int32_t(w.token("World")), cube = int32_t(w.token("Cube")),
                  points = int32_t(w.token("points")), counts = int32_t(w.token("faceVertexCounts")),
                  binding = int32_t(w.token("material:binding")), looks = int32_t(w.token("Looks")),
                  ball = int32_t(w.token("Ball"));
    // World's sibling Looks is six entries on; Cube's is Ball, after its properties.
    w.paths(8, {{0, 0, -1},
                {1, world, 6},
                {2, cube, 4},
                {3, -points, 0},
                {4, -counts, 0},
                {5, -binding, -2},
                {7, ball, -2},
                {6, looks, -2}});

    // The first blob of the file, so its offset is 88, and the child list after it starts at 96.
    const uint64_t mpu = w.blob(W::raw(2.5));
    const uint64_t rootKids = w.blob(W::raw(uint64_t(2)) + W::raw(w.token("World")) + W::raw(w.token("Looks")));
    w.spec(0, W::PseudoRoot,
           {w.field("defaultPrim", W::rep(W::Token, true, w.token("World"))),
            w.field("upAxis", W::rep(W::Token, true, w.token("Z"))),
            w.field("metersPerUnit", W::rep(W::Double, false, mpu)),
            w.field("primChildren", W::rep(W::TokenVector, false, rootKids))});
    // Lists Ball before Cube although the path tree has them the other way round, so the test can
    // tell that child order follows this field. The properties of Cube are reversed against the
    // tree for the same reason.
    const uint64_t worldKids = w.blob(W::raw(uint64_t(2)) + W::raw(w.token("Ball")) + W::raw(w.token("Cube")));
    // apiSchemas: prepend ["MaterialBindingAPI"] (header: has prepended items).
    const uint64_t api = w.blob(std::string(1, char(32)) + W::raw(uint64_t(1)) + W::raw(w.token("MaterialBindingAPI")));
    w.spec(1, W::Prim,
           {w.field("specifier", W::rep(W::Specifier, true, 0)),
            w.field("typeName", W::rep(W::Token, true, w.token("Xform"))),
            w.field("primChildren", W::rep(W::TokenVector, false, worldKids)),
            w.field("apiSchemas", W::rep(W::TokenListOp, false, api)),
            w.field("active", W::rep(W::Bool, true, 1))});
    // References: explicit [@./asset.usda@</Thing>], layer offset and empty custom data.
    const uint64_t refs = w.blob(std::string(1, char(1 | 2)) + W::raw(uint64_t(1)) + W::raw(w.string("./asset.usda")) +
                                 W::raw(uint32_t(1)) + W::raw(0.0) + W::raw(1.0) + W::raw(uint64_t(0)));
    const uint64_t cubeProperties = w.blob(W::raw(uint64_t(3)) + W::raw(w.token("material:binding")) +
                                           W::raw(w.token("faceVertexCounts")) + W::raw(w.token("points")));
    w.spec(2, W::Prim,
           {w.field("specifier", W::rep(W::Specifier, true, 0)),
            w.field("typeName", W::rep(W::Token, true, w.token("Mesh"))),
            w.field("references", W::rep(W::ReferenceListOp, false, refs)),
            w.field("properties", W::rep(W::TokenVector, false, cubeProperties))});
    // Specifier 2 reads back as Class and 1 as Over. Path 7 is written before 6, as specs need not
    // follow the order of path indexes.
    w.spec(7, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 2))});
    w.spec(6, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 1))});
    // points: two float3 elements, uncompressed.
    std::string pts = W::raw(uint64_t(2));
    // The count in front is in elements, not floats: 2 elements of three floats make 24 bytes.
    for (float f : {1.0f, 2.0f, 3.0f, -4.0f, 0.5f, 6.0f})
        pts += W::raw(f);
    w.spec(3, W::Attribute,
           {w.field("typeName", W::rep(W::Token, true, w.token("point3f[]"))),
            w.field("default", W::rep(W::Vec3f, false, w.blob(pts), true)),
            w.field("interpolation", W::rep(W::Token, true, w.token("vertex")))});
    // faceVertexCounts: twenty integers with deltas of every width, compressed.
    std::vector<int32_t> values;
    // The deltas are 4 once, then -104, 30100, 1999970000 and -1999999996 in turn. Of the three
    // that occur five times, -104 is the smallest and becomes the common one (code 0). The leading
    // 4 takes one byte, 30100 two bytes and the two large ones four bytes, so all four codes
    // occur.
    for (int i = 0; i < 20; ++i)
        values.push_back(i % 4 == 0 ? 4 : i % 4 == 1 ? -100 : i % 4 == 2 ? 30000 : 2000000000);
    w.spec(4, W::Attribute,
           {w.field("typeName", W::rep(W::Token, true, w.token("int[]"))),
            w.field("default", W::rep(W::Int, false, w.blob(W::raw(uint64_t(20)) + W::ints(values)), true, true))});
    // material:binding = </Looks>
    const uint64_t targets = w.blob(std::string(1, char(1 | 2)) + W::raw(uint64_t(1)) + W::raw(uint32_t(6)));
    w.spec(5, W::Relationship, {w.field("targetPaths", W::rep(W::PathListOp, false, targets))});
    return w.bytes();
}

// Names in the order of the children, so comparing with a list checks the order too.
std::vector<std::string> crateChildNames(const PrimSpec& p)
{
    std::vector<std::string> out;
    for (const auto& c : p.children)
        out.push_back(c->name);
    return out;
}

TEST(UsdcReader, ReadsLayerMetadataPrimsPropertiesAndArcs)
{
    W w;
    const std::string bytes = sampleCrate(w);
    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsdc(bytes, layer, error)) << error;
    EXPECT_EQ(layer.defaultPrim, "World");
    EXPECT_EQ(layer.upAxis.value_or(""), "Z");
    EXPECT_EQ(layer.metersPerUnit.value_or(0), 2.5);
    EXPECT_EQ(crateChildNames(layer.root), (std::vector<std::string>{"World", "Looks"}));
    const PrimSpec* world = layer.find("/World");
    ASSERT_TRUE(world);
    EXPECT_EQ(world->specifier, Specifier::Def);
    EXPECT_EQ(world->typeName, "Xform");
    EXPECT_EQ(world->active, std::optional<bool>(true));
    EXPECT_EQ(world->apiSchemas.prepended, (std::vector<std::string>{"MaterialBindingAPI"}));
    // The order of the primChildren field, not that of the path tree.
    EXPECT_EQ(crateChildNames(*world), (std::vector<std::string>{"Ball", "Cube"}));
    EXPECT_EQ(layer.find("/World/Ball")->specifier, Specifier::Class);
    EXPECT_EQ(layer.find("/Looks")->specifier, Specifier::Over);

    const PrimSpec* cube = layer.find("/World/Cube");
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->typeName, "Mesh");
    ASSERT_TRUE(cube->references.isExplicit);
    EXPECT_EQ(cube->references.explicitItems, (std::vector<Reference>{{"./asset.usda", "/World"}}));

    std::vector<std::string> properties;
    for (const PropertySpec& p : cube->properties)
        properties.push_back(p.name);
    EXPECT_EQ(properties, (std::vector<std::string>{"material:binding", "faceVertexCounts", "points"}));
    const PropertySpec* points = cube->property("points");
    ASSERT_TRUE(points && points->defaultValue);
    EXPECT_EQ(points->typeName, "point3f[]");
    std::vector<float> p;
    // Asked for as float3, the type named in the rep, while the attribute's declared type is still
    // point3f[].
    ASSERT_TRUE(points->defaultValue->getFloatArray("float3", p));
    EXPECT_EQ(p, (std::vector<float>{1, 2, 3, -4, 0.5f, 6}));
    std::string interpolation;
    ASSERT_TRUE(points->metadata.count("interpolation"));
    EXPECT_TRUE(points->metadata.at("interpolation").getToken(interpolation));
    EXPECT_EQ(interpolation, "vertex");

    std::vector<int32_t> counts;
    ASSERT_TRUE(cube->property("faceVertexCounts")->defaultValue->getIntArray(counts));
    ASSERT_EQ(counts.size(), 20u);
    for (size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(counts[i], i % 4 == 0 ? 4 : i % 4 == 1 ? -100 : i % 4 == 2 ? 30000 : 2000000000) << i;

    const PropertySpec* binding = cube->property("material:binding");
    ASSERT_TRUE(binding);
    EXPECT_TRUE(binding->relationship);
    EXPECT_EQ(binding->targets.explicitItems, (std::vector<std::string>{"/Looks"}));
}

TEST(UsdcReader, StageOpensCrateFilesWhateverTheirName)
{
    W w;
    // Cube references ./asset.usda at /World, so a layer with that name and prim is written before
    // the stage opens.
    test::writeFile("asset.usda", "#usda 1.0\ndef \"World\" {}\n");
    const std::string path = test::writeFile("scene.usd", sampleCrate(w));
    std::string error;
    std::unique_ptr<Stage> stage = Stage::open(path, error);
    ASSERT_TRUE(stage) << error;
    EXPECT_EQ(stage->upAxis(), "Z");
    EXPECT_TRUE(stage->primAtPath("/World/Cube"));
}

// Inlined scalars and vectors, out-of-line scalars, half and lookup-table arrays.
TEST(UsdcReader, ReadsInlinedAndOutOfLineValues)
{
    W w;
    // Interned first so that A takes token 0. The names f, v and q then get 1, 2 and 3 and can be
    // negated as properties.
    const int32_t a = int32_t(w.token("A"));
    w.paths(5, {{0, 0, -1}, {1, a, -1}, {2, -int32_t(w.token("f")), 0}, {3, -int32_t(w.token("v")), 0},
                {4, -int32_t(w.token("q")), -2}});
    w.spec(0, W::PseudoRoot, {});
    w.spec(1, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 0))});
    float half = 0.25f;
    uint32_t bits;
    // The payload of an inlined float is its bit pattern: 0.25f becomes 0x3E800000.
    std::memcpy(&bits, &half, 4);
    w.spec(2, W::Attribute, {w.field("default", W::rep(W::Float, true, bits))});
    // float3 (1, -2, 3) inlined as signed bytes.
    w.spec(3, W::Attribute, {w.field("default", W::rep(W::Vec3f, true, 0x03FE01))});
    // quatf stored imaginary first: (x, y, z, w) = (0, 0, 1, 0.5).
    w.spec(4, W::Attribute,
           {w.field("default", W::rep(W::Quatf, false, w.blob(W::raw(0.0f) + W::raw(0.0f) + W::raw(1.0f) + W::raw(0.5f))))});
    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsdc(w.bytes(), layer, error)) << error;
    const PrimSpec* prim = layer.find("/A");
    ASSERT_TRUE(prim);
    float f = 0;
    EXPECT_TRUE(prim->property("f")->defaultValue->getFloat(f));
    EXPECT_EQ(f, 0.25f);
    float v[3] = {};
    EXPECT_TRUE(prim->property("v")->defaultValue->getFloats("float3", v, 3));
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{1, -2, 3}));
    // The reader hands quaternions out real part first, so (0, 0, 1, 0.5) in the file becomes
    // (0.5, 0, 0, 1).
    EXPECT_EQ(prim->property("q")->defaultValue->reals, (std::vector<double>{0.5, 0, 0, 1}));
}

// A dictionary in the value area: a count, then per entry a key and a jump of 8 to the
// rep right after the jump.
uint64_t crateDictionary(W& w, const std::vector<std::pair<std::string, uint64_t>>& entries)
{
    // Each entry takes 20 bytes: a string index of 4, a jump of 8 and a rep of 8. The jump counts
    // from its own first byte, so 8 steps just over itself. Values stored out of line must already
    // be in the value area, since their reps carry offsets.
    std::string body = W::raw(uint64_t(entries.size()));
    for (const auto& [key, rep] : entries)
        body += W::raw(w.string(key)) + W::raw(int64_t(8)) + W::raw(rep);
    // The whole dictionary is one blob. The test with a dictionary naming itself depends on that
    // to know the offset beforehand.
    return w.blob(body);
}

// Time samples as crates lay them out: a jump to the times' rep, a jump from after it to
// the count and the value reps.
uint64_t crateTimeSamples(W& w, const std::vector<double>& times, const std::vector<uint64_t>& values)
{
    // Times and values each carry their own count, so a caller can make them differ.
    std::string timeData = W::raw(uint64_t(times.size()));
    for (double t : times)
        timeData += W::raw(t);
    // The times go in first because the body stores their offset. The vector type says by itself
    // that this is a list, so the array bit stays clear.
    const uint64_t timesRep = W::rep(W::DoubleVector, false, w.blob(timeData));
    std::string body = W::raw(int64_t(8)) + W::raw(timesRep) + W::raw(int64_t(8)) + W::raw(uint64_t(values.size()));
    for (uint64_t v : values)
        body += W::raw(v);
    return w.blob(body);
}

// Bit pattern for an inlined float rep: 2.0f gives 0x40000000 and 4.5f gives 0x40900000.
uint64_t crateFloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Custom data (nested too), a reference carrying custom data and time samples with a
// blocked one read from a crate as from the same layer written as text.
TEST(UsdcReader, ReadsDictionariesAndTimeSamplesAsTheTextDoes)
{
    // The text form of the layer built below. Both must be changed together, because one set of
    // checks runs on the two.
    const char* text = R"(#usda 1.0
def "A" (
    customData = {
        string note = "hi"
        dictionary inner = {
            int n = 3
        }
    }
    references = @./other.usda@</B> (customData = { double weight = 2 })
)
{
    float f = 1
    float f.timeSamples = {
        1: 2,
        2: None,
        3: 4.5,
    }
}
)";
    Layer fromText;
    std::string error;
    ASSERT_TRUE(readUsda(text, fromText, error)) << error;

    W w;
    const int32_t a = int32_t(w.token("A"));
    // Paths: 0 "/", 1 "/A", 2 "/A.f", 3 "/B" (the reference's target, no spec here).
    w.paths(4, {{0, 0, -1}, {1, a, 2}, {2, -int32_t(w.token("f")), -2}, {3, int32_t(w.token("B")), -2}});
    w.spec(0, W::PseudoRoot, {});
    // Built before the outer dictionary, which needs its offset.
    const uint64_t inner = crateDictionary(w, {{"n", W::rep(W::Int, true, 3)}});
    const uint64_t custom = crateDictionary(w, {{"note", W::rep(W::String, true, w.string("hi"))},
                                                {"inner", W::rep(W::Dictionary, false, inner)}});
    // The custom data count is 1 here, so the reader has to step over a key, a jump and a rep to
    // finish the item. The blob for the weight is added while this string is being put together,
    // and the string itself becomes a blob only afterwards, so both offsets hold.
    std::string refData = std::string(1, char(1 | 2)) + W::raw(uint64_t(1)) + W::raw(w.string("./other.usda")) +
                          W::raw(uint32_t(3)) + W::raw(0.0) + W::raw(1.0) + W::raw(uint64_t(1)) +
                          W::raw(w.string("weight")) + W::raw(int64_t(8)) + W::raw(W::rep(W::Double, false, w.blob(W::raw(2.0))));
    w.spec(1, W::Prim,
           {w.field("specifier", W::rep(W::Specifier, true, 0)),
            w.field("customData", W::rep(W::Dictionary, false, custom)),
            w.field("references", W::rep(W::ReferenceListOp, false, w.blob(refData)))});
    // The middle sample is a blocked value, the crate's form of None.
    const uint64_t samples = crateTimeSamples(
        w, {1, 2, 3},
        {W::rep(W::Float, true, crateFloatBits(2)), W::rep(W::ValueBlock, true, 0), W::rep(W::Float, true, crateFloatBits(4.5f))});
    w.spec(2, W::Attribute,
           {w.field("typeName", W::rep(W::Token, true, w.token("float"))),
            w.field("default", W::rep(W::Float, true, crateFloatBits(1))),
            w.field("timeSamples", W::rep(W::TimeSamples, false, samples))});
    Layer fromCrate;
    ASSERT_TRUE(readUsdc(w.bytes(), fromCrate, error)) << error;

    for (const Layer* layer : {&fromText, &fromCrate}) {
        SCOPED_TRACE(layer == &fromText ? "text" : "crate");
        const PrimSpec* prim = layer->find("/A");
        ASSERT_TRUE(prim);
        std::vector<std::string> keys;
        for (const auto& entry : prim->customData)
            keys.push_back(entry.first);
        // A nested dictionary appears as keys joined with a colon, with no entry for "inner"
        // itself.
        EXPECT_EQ(keys, (std::vector<std::string>{"inner:n", "note"}));
        std::string note;
        int32_t n = 0;
        EXPECT_TRUE(prim->customData.at("note").getString(note));
        EXPECT_TRUE(prim->customData.at("inner:n").getInt(n));
        EXPECT_EQ(note, "hi");
        EXPECT_EQ(n, 3);
        ASSERT_EQ(prim->references.explicitItems.size(), 1u);
        EXPECT_EQ(prim->references.explicitItems[0], (Reference{"./other.usda", "/B"}));

        const PropertySpec* f = prim->property("f");
        ASSERT_TRUE(f && f->defaultValue);
        float value = 0;
        EXPECT_TRUE(f->defaultValue->getFloat(value));
        EXPECT_EQ(value, 1.0f);
        // Three samples were written, but the blocked one at time 2 leaves no entry.
        ASSERT_EQ(f->timeSamples.size(), 2u);
        std::vector<std::pair<double, float>> got;
        for (const auto& [time, sample] : f->timeSamples) {
            float x = 0;
            EXPECT_TRUE(sample.getFloat(x));
            got.emplace_back(time, x);
        }
        EXPECT_EQ(got, (std::vector<std::pair<double, float>>{{1, 2.0f}, {3, 4.5f}}));
    }
}

// Dictionaries and samples may point anywhere in the file: one naming itself, jumps out
// of the file and many samples sharing one large array all end in a clean refusal.
TEST(UsdcReader, RefusesHostileDictionariesAndSamples)
{
    // Makes the smallest layer that carries the given field: customData goes on prim /A, anything
    // else on its attribute f. The rep's data is already in the writer when this runs, because
    // arguments are evaluated before the call.
    auto primWith = [](W& w, const std::string& field, uint64_t rep) {
        const int32_t a = int32_t(w.token("A"));
        w.paths(3, {{0, 0, -1}, {1, a, -1}, {2, -int32_t(w.token("f")), -2}});
        w.spec(0, W::PseudoRoot, {});
        if (field == "customData") {
            w.spec(1, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 0)), w.field(field, rep)});
        } else {
            w.spec(1, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 0))});
            w.spec(2, W::Attribute, {w.field("typeName", W::rep(W::Token, true, w.token("float[]"))), w.field(field, rep)});
        }
        return w.bytes();
    };
    const struct {
        const char* name;
        std::function<std::string()> make;
        const char* reason;
    } cases[] = {
        {"dictionary holding itself twice",
         [&] {
             W w;
             // An empty blob adds nothing and returns the current end of the value area. The
             // dictionary added next lands exactly there, provided no other blob comes between.
             // With two entries naming the dictionary itself the visits double per level, so a
             // depth limit of n alone would still allow about 2^n of them.
             const uint64_t at = w.blob("");  // where the dictionary is about to go
             crateDictionary(w, {{"a", W::rep(W::Dictionary, false, at)}, {"b", W::rep(W::Dictionary, false, at)}});
             return primWith(w, "customData", W::rep(W::Dictionary, false, at));
         },
         "dictionar"},
        {"dictionary jump out of the file",
         [&] {
             W w;
             const uint64_t at = w.blob(W::raw(uint64_t(1)) + W::raw(w.string("k")) + W::raw(int64_t(1) << 40) + W::raw(uint64_t(0)));
             return primWith(w, "customData", W::rep(W::Dictionary, false, at));
         },
         "jump leaves the file"},
        {"dictionary jump before the file",
         [&] {
             W w;
             // The most negative jump, whose negation does not fit in 64 bits either, so the
             // bounds check has to cope with the extreme of the range.
             const uint64_t at = w.blob(W::raw(uint64_t(1)) + W::raw(w.string("k")) + W::raw(INT64_MIN) + W::raw(uint64_t(0)));
             return primWith(w, "customData", W::rep(W::Dictionary, false, at));
         },
         "jump leaves the file"},
        {"huge dictionary count",
         [&] {
             W w;
             // The blob holds nothing but the count, so the refusal has to come from the number
             // alone.
             return primWith(w, "customData", W::rep(W::Dictionary, false, w.blob(W::raw(uint64_t(1) << 40))));
         },
         "too many dictionary entries"},
        {"samples and times of different counts",
         [&] {
             W w;
             return primWith(w, "timeSamples", W::rep(W::TimeSamples, false, crateTimeSamples(w, {1, 2}, {W::rep(W::Float, true, 0)})));
         },
         "differ in number"},
        {"sample count past the file",
         [&] {
             W w;
             // Announces 2^30 times, above kMaxCrateElements (2^26), with none behind it. The body
             // below also ends before its value count, so the times must be what is refused.
             std::string times = W::raw(uint64_t(1) << 30);
             const uint64_t timesRep = W::rep(W::DoubleVector, false, w.blob(times));
             return primWith(w, "timeSamples",
                             W::rep(W::TimeSamples, false, w.blob(W::raw(int64_t(8)) + W::raw(timesRep) + W::raw(int64_t(8)))));
         },
         "too many time samples"},
        {"many samples sharing one large array",
         [&] {
             W w;
             // One array of 8192 floats takes 32 KiB, but 4000 samples naming it would expand to
             // 32768000 elements, about 131 MB. That total is still below kMaxCrateElements, so
             // neither the single array nor the plain limit explains the refusal: the sum has to
             // be held against the file's size.
             std::string big = W::raw(uint64_t(8192)) + std::string(8192 * 4, '\0');
             const uint64_t array = W::rep(W::Float, false, w.blob(big), true);
             std::vector<double> times(4000);
             for (size_t i = 0; i < times.size(); ++i)
                 times[i] = double(i);
             return primWith(w, "timeSamples",
                             W::rep(W::TimeSamples, false, crateTimeSamples(w, times, std::vector<uint64_t>(times.size(), array))));
         },
         "more elements than the file can hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer;
        std::string error;
        EXPECT_FALSE(readUsdc(c.make(), layer, error));
        // Looks for a fragment only, which pins down the check that refused while leaving the rest
        // of the message free.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// Variant sets: the bodies, their children and properties land in the prim's variant
// sets, and the stage composes the selected one.
TEST(UsdcReader, ReadsVariantSetsAndSelections)
{
    W w;
    auto t = [&](const char* name) { return int32_t(w.token(name)); };
    // Takes token 0, so the names used in the tree all have indexes above zero.
    w.token("unused");
    // The set and both variants are children of /A. {look=} has jump 0, so red follows as its
    // sibling. Red's jump of 2 leads from entry 3 to entry 5, which is blue, and its child prim
    // Red lies between. The property x belongs to blue.
    w.paths(7, {{0, 0, -1}, {1, t("A"), -1}, {2, t("{look=}"), 0}, {3, t("{look=red}"), 2}, {4, t("Red"), -2},
                {5, t("{look=blue}"), -1}, {6, -t("x"), -2}});
    w.spec(0, W::PseudoRoot, {});
    const uint64_t names = w.blob(std::string(1, char(1 | 2)) + W::raw(uint64_t(1)) + W::raw(w.string("look")));
    // A count, then pairs of string indexes for set and variant: here look is set to red.
    const uint64_t selection = w.blob(W::raw(uint64_t(1)) + W::raw(w.string("look")) + W::raw(w.string("red")));
    w.spec(1, W::Prim,
           {w.field("specifier", W::rep(W::Specifier, true, 0)),
            w.field("variantSetNames", W::rep(W::StringListOp, false, names)),
            w.field("variantSelection", W::rep(W::VariantSelectionMap, false, selection))});
    w.spec(2, W::VariantSet, {});
    w.spec(3, W::Variant, {});
    w.spec(4, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 0))});
    w.spec(5, W::Variant, {});
    w.spec(6, W::Attribute, {w.field("default", W::rep(W::Int, true, 7))});
    const std::string bytes = w.bytes();

    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsdc(bytes, layer, error)) << error;
    const PrimSpec* a = layer.find("/A");
    ASSERT_TRUE(a);
    // The prim Red belongs to the variant's body and must not show up among A's own children.
    EXPECT_TRUE(a->children.empty());
    EXPECT_EQ(a->variantSetNames.explicitItems, (std::vector<std::string>{"look"}));
    EXPECT_EQ(a->variantSelections.at("look"), "red");
    ASSERT_EQ(a->variantSets.count("look"), 1u);
    const auto& look = a->variantSets.at("look");
    ASSERT_EQ(look.size(), 2u);
    EXPECT_EQ(crateChildNames(*look.at("red")), (std::vector<std::string>{"Red"}));
    // A variant's body carries the name of the prim it belongs to, not that of the variant.
    EXPECT_EQ(look.at("red")->name, "A");
    ASSERT_TRUE(look.at("blue")->property("x"));

    std::unique_ptr<Stage> stage = Stage::open(test::writeFile("variants.usdc", bytes), error);
    ASSERT_TRUE(stage) << error;
    EXPECT_TRUE(stage->primAtPath("/A/Red"));
    ASSERT_TRUE(stage->primAtPath("/A"));
    // The selection is red, so the property from blue does not reach the composed prim.
    EXPECT_FALSE(stage->primAtPath("/A").hasAttribute("x"));
}

// Compressed arrays: reals coded as integers or through a lookup table, and 64-bit
// integers at every delta width.
TEST(UsdcReader, ReadsCompressedArrays)
{
    // In whole every delta but the first is 3. In wide the common delta is -20005, the leading 5
    // takes two bytes, 2000020000 takes four, and the steps to and from 2^50 take eight.
    std::vector<int32_t> whole;
    std::vector<uint32_t> lookup;
    std::vector<int64_t> wide;
    for (int i = 0; i < 20; ++i) {
        whole.push_back(i * 3 - 7);
        lookup.push_back(uint32_t(i % 3));
        wide.push_back(i % 4 == 0 ? 5 : i % 4 == 1 ? -20000 : i % 4 == 2 ? 2000000000 : int64_t(1) << 50);
    }
    const std::vector<double> table{0.5, -1.25, 8.0};
    W w;
    const int32_t a = int32_t(w.token("A"));
    w.paths(5, {{0, 0, -1}, {1, a, -1}, {2, -int32_t(w.token("f")), 0}, {3, -int32_t(w.token("d")), 0},
                {4, -int32_t(w.token("l")), -2}});
    w.spec(0, W::PseudoRoot, {});
    w.spec(1, W::Prim, {w.field("specifier", W::rep(W::Specifier, true, 0))});
    // The byte after the count names the coding. With "i" the reals are whole numbers stored
    // through the integer coding.
    w.spec(2, W::Attribute,
           {w.field("default", W::rep(W::Float, false, w.blob(W::raw(uint64_t(20)) + "i" + W::ints(whole)), true, true))});
    // With "t" a table follows, with its size and its entries in the array's element type, and
    // then coded indexes into it. Indexes 0, 1, 2, 0 stand for 0.5, -1.25, 8, 0.5.
    std::string lut = W::raw(uint64_t(20)) + "t" + W::raw(uint32_t(3));
    for (double d : table)
        lut += W::raw(d);
    w.spec(3, W::Attribute,
           {w.field("default", W::rep(W::Double, false, w.blob(lut + W::intsOf(lookup)), true, true))});
    w.spec(4, W::Attribute,
           {w.field("default", W::rep(W::Int64, false, w.blob(W::raw(uint64_t(20)) + W::ints<int64_t>(wide)), true, true))});
    Layer layer;
    std::string error;
    ASSERT_TRUE(readUsdc(w.bytes(), layer, error)) << error;
    const PrimSpec* prim = layer.find("/A");
    ASSERT_TRUE(prim);
    std::vector<double> floats, doubles;
    for (int32_t x : whole)
        floats.push_back(x);
    for (uint32_t i : lookup)
        doubles.push_back(table[i]);
    // Float arrays come out as doubles too, so f and d are compared in the same way.
    EXPECT_EQ(prim->property("f")->defaultValue->reals, floats);
    EXPECT_EQ(prim->property("d")->defaultValue->reals, doubles);
    EXPECT_EQ(prim->property("l")->defaultValue->integers, wide);
    EXPECT_EQ(prim->property("l")->defaultValue->type, "int64");
}

// Damaged and hostile crates fail with a reason; none crashes or allocates what the
// file cannot hold.
TEST(UsdcReader, RefusesDamagedCrates)
{
    // Overwrites in place without changing the length, so all other offsets of the sample stay
    // correct.
    auto patch = [](std::string bytes, size_t at, const std::string& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    W good;
    const std::string sample = sampleCrate(good);
    uint64_t toc;
    // The patches aim from this offset: the section count is at toc, and the first entry's start
    // lies 8 bytes of count and 16 bytes of label further on. A start close to 2^64 makes start
    // plus size wrap, so a check on the plain sum would let it through.
    std::memcpy(&toc, sample.data() + 16, 8);
    const struct {
        const char* name;
        std::function<std::string()> make;
        const char* reason;
    } cases[] = {
        {"newer version", [&] { return patch(sample, 9, std::string(1, char(9))); }, "unsupported crate version"},
        {"path count beyond the tree",
         [&] {
             W w;
             // 2^25 is below kMaxCrateElements, so the general limit does not catch it. Only the
             // comparison with the single tree entry does.
             w.paths(uint32_t(1) << 25, {{0, 0, -2}});
             w.spec(0, W::PseudoRoot, {});
             return w.bytes();
         },
         "path count larger than its tree"},
        {"older version", [&] { return patch(sample, 9, std::string(1, char(3))); }, "unsupported crate version"},
        {"toc past the end", [&] { return patch(sample, 16, W::raw(uint64_t(1) << 40)); }, "runs past"},
        {"huge section count", [&] { return patch(sample, size_t(toc), W::raw(~uint64_t(0) / 2)); }, "table of contents"},
        {"section past the end", [&] { return patch(sample, size_t(toc) + 8 + 16, W::raw(~uint64_t(0) - 4)); }, "outside the file"},
        {"inflated token size",
         [&] {
             W w;
             // An LZ4 block expands at most about 255 times, so this size can be refused from the
             // packed size before a buffer is allocated.
             w.tokenRawSizeExtra = uint64_t(1) << 40;
             return sampleCrate(w);
         },
         "compressed size"},
        {"token size one too large",
         [&] {
             W w;
             // One byte more is plausible beforehand, so it shows only when the decoded length is
             // compared.
             w.tokenRawSizeExtra = 1;
             return sampleCrate(w);
         },
         "announced size"},
        {"path index out of range",
         [&] {
             W w;
             w.paths(1, {{0, 0, -1}, {5, int32_t(w.token("A")), -2}});
             return w.bytes();
         },
         "path index out of range"},
        {"token index out of range",
         [&] {
             W w;
             // No token was added, so the table is empty and any index is out of range.
             w.paths(2, {{0, 0, -1}, {1, 1000, -2}});
             return w.bytes();
         },
         "token index out of range"},
        {"path tree loop",
         [&] {
             W w;
             // Jump 0 promises a sibling right behind, but this is the last entry.
             w.paths(2, {{0, 0, -1}, {1, int32_t(w.token("A")), 0}});
             return w.bytes();
         },
         "damaged path tree"},
        {"spec at an unknown path",
         [&] {
             W w;
             w.paths(1, {{0, 0, -2}});
             w.spec(3, W::Prim, {});
             return w.bytes();
         },
         "path index out of range"},
        {"field index out of range",
         [&] {
             W w;
             w.paths(1, {{0, 0, -2}});
             // Field 7 is named although no field was added.
             w.spec(0, W::PseudoRoot, {7});
             return w.bytes();
         },
         "field index out of range"},
        {"value offset past the end",
         [&] {
             W w;
             w.paths(1, {{0, 0, -2}});
             w.spec(0, W::PseudoRoot, {w.field("metersPerUnit", W::rep(W::Double, false, 1 << 30))});
             return w.bytes();
         },
         "runs past"},
        {"huge array count",
         [&] {
             W w;
             w.token("A");  // token 0 cannot name a property: its negation is itself
             w.paths(2, {{0, 0, -1}, {1, -int32_t(w.token("x")), -2}});
             // The count is 2^61 - 1, refused by the element limit before any size in bytes
             // matters.
             w.spec(1, W::Attribute, {w.field("default", W::rep(W::Int, false, w.blob(W::raw(~uint64_t(0) / 8)), true))});
             return w.bytes();
         },
         "too many"},
        {"array longer than the file",
         [&] {
             W w;
             w.token("A");  // token 0 cannot name a property: its negation is itself
             w.paths(2, {{0, 0, -1}, {1, -int32_t(w.token("x")), -2}});
             // 1000 passes the element limit, but its 4000 bytes are more than this small file
             // holds.
             w.spec(1, W::Attribute, {w.field("default", W::rep(W::Int, false, w.blob(W::raw(uint64_t(1000))), true))});
             return w.bytes();
         },
         "runs past"},
    };
    for (const auto& c : cases) {
        Layer layer;
        std::string error;
        EXPECT_FALSE(readUsdc(c.make(), layer, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(UsdcReader, CapsThePathTreeDepth)
{
    // Checks both sides of the limit: exactly kMaxNesting levels are accepted and one more is
    // refused.
    for (uint32_t depth : {kMaxNesting, kMaxNesting + 1}) {
        W w;
        std::vector<W::PathEntry> entries{{0, 0, -1}};
        // A single chain /P/P/P and so on, in which each entry's only child follows it and the
        // last has none. The name can repeat because each path differs by its parent.
        for (uint32_t i = 1; i <= depth; ++i)
            entries.push_back({i, int32_t(w.token("P")), i == depth ? -2 : -1});
        w.paths(depth + 1, entries);
        Layer layer;
        std::string error;
        EXPECT_EQ(readUsdc(w.bytes(), layer, error), depth == kMaxNesting) << depth << ": " << error;
    }
}

// Every prefix and every single-byte corruption of a valid crate gives either a
// layer or a reason, never a crash.
TEST(UsdcReader, SurvivesTruncationAndCorruption)
{
    W w;
    const std::string sample = sampleCrate(w);
    // The table of contents is the last thing in the file, so each shorter prefix cuts into it and
    // has to be refused.
    for (size_t n = 0; n < sample.size(); ++n) {
        Layer layer;
        std::string error;
        EXPECT_FALSE(readUsdc(sample.substr(0, n), layer, error)) << n;
        EXPECT_FALSE(error.empty()) << n;
    }
    for (size_t i = 0; i < sample.size(); ++i) {
        std::string bytes = sample;
        // The mask is not zero, so the byte really changes.
        bytes[i] = char(bytes[i] ^ 0x5a);
        Layer layer;
        std::string error;
        // A changed byte may fall into plain value data or padding and still leave a readable
        // crate, so success is allowed here. Only a refusal is required to give a reason.
        if (!readUsdc(bytes, layer, error)) {
            EXPECT_FALSE(error.empty()) << i;
        }
    }
}

}  // namespace
}  // namespace qorv::usd
