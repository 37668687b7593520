/*
 * Exercises the FBX reader through its public entry point and judges it by the finished tree or
 * the error text. Well-formed input comes from fixture files. Damaged binary input is built record
 * by record with a small writer whose offsets a test can overwrite afterwards, and ASCII input is
 * written inline. The writer is driven as a stack: open a record, add its properties, end the
 * property list, write any children, then close, innermost first. Failure tests look for a piece
 * of the message, so that an input refused for some other reason does not pass.
 */
#include "io/fbx/FBXTokenizer.h"

#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace qorv {
namespace {

using fbxtest::loadFixture;

// Goes through read() with the vector's exact size, so the magic picks the encoding and a
// sanitizer can see a read past the last byte. An empty vector is passed too, in which case data()
// may be null with size 0.
bool parse(const std::vector<uint8_t>& bytes, FBXTree& tree, std::string& error) {
    return FBXTokenizer::read(bytes.data(), bytes.size(), tree, error);
}

bool parseText(const std::string& text, FBXTree& tree, std::string& error) {
    return FBXTokenizer::read(reinterpret_cast<const uint8_t*>(text.data()), text.size(), tree, error);
}

// Writes binary records by hand, for the damaged shapes the fixture script never makes.
class RecordWriter {
public:
    // The version fixes the width of every record field written later: 4 bytes below 7500, 8 bytes
    // from 7500 on.
    explicit RecordWriter(uint32_t version = 7400) : mWide(version >= 7500) {
        // The literal spells out 22 bytes; its implicit terminating zero is the 23rd byte of the
        // magic, which is why 23 bytes are copied.
        static const char kMagic[] = "Kaydara FBX Binary  \0\x1a";
        bytes.resize(27);
        memcpy(bytes.data(), kMagic, 23);
        // Copied in host byte order, as are all numbers in this writer, so the output is valid FBX
        // on little-endian machines only.
        memcpy(bytes.data() + 23, &version, 4);
    }
    // Opens a record; close() patches its end offset and property count/length.
    size_t open(const std::string& name) {
        // The returned offset is the record's first field, its end offset. Tests keep it to damage
        // fields later: in a 7400 file the property count is at head + 4 and the property byte
        // length at head + 8.
        size_t head = bytes.size();
        // Reserves the three fields as zeros, to be patched once known. With the name length byte
        // this makes the 13-byte header, or 25 bytes in the wide format.
        bytes.resize(head + 3 * width(), 0);
        // One length byte, so names must stay within 255 characters.
        bytes.push_back(uint8_t(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        // Must come after the name is appended, because bytes.size() is now where the property
        // list starts.
        mProps.push_back({head, bytes.size(), 0});
        return head;
    }
    // Appends the type letter and the value bytes as given, and counts the property for the
    // innermost open record. A record must be open, and its children must not have been started.
    void prop(char type, const void* data, size_t n) {
        bytes.push_back(uint8_t(type));
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        ++mProps.back().count;
    }
    void propInt(int32_t v) { prop('I', &v, 4); }
    // Stores a u32 length and then the characters. The length comes from size(), so embedded zero
    // bytes survive.
    void propString(const std::string& s) {
        std::vector<uint8_t> data(4 + s.size());
        uint32_t n = uint32_t(s.size());
        memcpy(data.data(), &n, 4);
        memcpy(data.data() + 4, s.data(), s.size());
        prop('S', data.data(), data.size());
    }
    // Only the stored byte length is taken from the payload. Count and encoding are written
    // unchecked, which lets a test claim more or fewer elements than the payload holds.
    void propArray(char type, uint32_t count, uint32_t encoding, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> data(12);
        uint32_t stored = uint32_t(payload.size());
        memcpy(data.data(), &count, 4);
        memcpy(data.data() + 4, &encoding, 4);
        memcpy(data.data() + 8, &stored, 4);
        data.insert(data.end(), payload.begin(), payload.end());
        prop(type, data.data(), data.size());
    }
    // Ends the property list; children may follow.
    void endProperties() {
        // Call this before opening a child: the byte length runs from propsStart to the current
        // end of the buffer, so later bytes would be counted as properties. After a single
        // propInt() the count is 1 and the length 5, one type byte plus four value bytes.
        Open& o = mProps.back();
        putAt(o.head + width(), o.count);
        putAt(o.head + 2 * width(), bytes.size() - o.propsStart);
    }
    // Closes the innermost open record. The null record belongs to the record it ends, so it is
    // appended before the end offset is taken from the buffer size. The pop then makes the parent
    // the next one to close.
    void close(bool nullRecord = true) {
        if (nullRecord)
            bytes.resize(bytes.size() + 3 * width() + 1, 0);
        putAt(mProps.back().head, bytes.size());
        mProps.pop_back();
    }
    // Ends the top-level list with a null record and adds 160 zero bytes in the footer's place.
    // Call it after the last close().
    void finish() { bytes.resize(bytes.size() + 3 * width() + 1 + 160, 0); }
    // Overwrites width() bytes in place and never grows the buffer, so the field must already
    // exist. In the narrow format only the low 32 bits of v are kept.
    void putAt(size_t at, uint64_t v) { memcpy(bytes.data() + at, &v, width()); }
    size_t width() const { return mWide ? 8 : 4; }

    std::vector<uint8_t> bytes;

private:
    // Holds offsets, not pointers, since the buffer moves as it grows.
    struct Open {
        size_t head, propsStart;
        uint64_t count;
    };
    bool mWide;
    // Stack of records still open, innermost at the back.
    std::vector<Open> mProps;
};

std::vector<uint8_t> doubles(std::initializer_list<double> values) {
    std::vector<uint8_t> out(values.size() * 8);
    memcpy(out.data(), values.begin(), out.size());
    return out;
}

// ---- fixtures in every encoding ----

TEST(FBXTokenizer, EveryEncodingOfTheCubeGivesTheSameTree) {
    struct Case { const char* file; uint32_t version; bool binary; };
    const Case cases[] = {
        {"cube7400.fbx", 7400, true},          // compressed arrays, 32-bit records
        {"cube7400raw.fbx", 7400, true},       // raw arrays
        {"cube7500.fbx", 7500, true},          // 64-bit records
        {"cube7500nonull.fbx", 7500, true},    // no null records at all
        {"cube7400ascii.fbx", 7400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        FBXTree tree;
        std::string error;
        ASSERT_TRUE(parse(loadFixture(c.file), tree, error)) << error;
        EXPECT_EQ(tree.version, c.version);
        EXPECT_EQ(tree.binary, c.binary);
        std::vector<std::string> top;
        for (const FBXNode& n : tree.root.children)
            top.push_back(n.name);
        // Compares the order as well as the names.
        EXPECT_EQ(top, (std::vector<std::string>{"FBXHeaderExtension", "GlobalSettings", "Definitions", "Objects", "Connections"}));

        const FBXNode* objects = tree.root.child("Objects");
        ASSERT_NE(objects, nullptr);
        ASSERT_EQ(objects->children.size(), 6u);
        const FBXNode& geometry = objects->children[0];
        EXPECT_EQ(geometry.name, "Geometry");
        ASSERT_EQ(geometry.properties.size(), 3u);
        EXPECT_EQ(geometry.properties[0].asInt(), 1000);
        // The binary form is name, bytes 0 and 1, then class: 4 + 2 + 8 = 14 bytes. The explicit
        // length is needed because a plain C string would stop at the zero. ASCII files put the
        // class first, and the tree keeps each form as it was stored.
        std::string expectedName = c.binary ? std::string("Cube\0\1Geometry", 14) : "Geometry::Cube";
        EXPECT_EQ(geometry.properties[1].s, expectedName);

        const FBXProperty* vertices = geometry.child("Vertices")->property(0);
        ASSERT_NE(vertices, nullptr);
        EXPECT_EQ(vertices->type, 'd');
        std::vector<double> points = vertices->arrayAsDoubles();
        // 8 cube corners with 3 coordinates each; index 3 is the x of the second point and index
        // 23 the z of the last.
        ASSERT_EQ(points.size(), 24u);
        EXPECT_EQ(points[3], 1.0);
        EXPECT_EQ(points[23], 1.0);
        std::vector<int64_t> corners = geometry.child("PolygonVertexIndex")->property(0)->arrayAsInts();
        // 6 faces with 4 corners each.
        ASSERT_EQ(corners.size(), 24u);
        EXPECT_EQ(corners[3], -2);   // (0, 3, 2, 1): the last corner stored as -1 - 1
        // The last corner of the last face is point 7, stored as -1 - 7.
        EXPECT_EQ(corners[23], -8);
        std::vector<double> normals =
            geometry.child("LayerElementNormal")->child("Normals")->property(0)->arrayAsDoubles();
        // One normal of 3 components for each of the 24 polygon corners.
        EXPECT_EQ(normals.size(), 72u);

        const FBXNode& model = objects->children[1];
        // Takes the second property entry by position, so the fixtures must keep the scaling entry
        // there.
        const FBXNode* scaling = model.child("Properties70")->children.data() + 1;
        ASSERT_EQ(scaling->properties.size(), 7u);
        EXPECT_EQ(scaling->properties[0].s, "Lcl Scaling");
        // Index 4 is the first of the three scale values, after four descriptive fields.
        EXPECT_EQ(scaling->properties[4].asDouble(), 100.0);
        EXPECT_EQ(tree.root.child("Connections")->children.size(), 6u);
    }
}

TEST(FBXTokenizer, OldVersionsAreRefusedByNumber) {
    FBXTree tree;
    std::string error;
    EXPECT_FALSE(parse(loadFixture("cube6100ascii.fbx"), tree, error));
    EXPECT_EQ(error, "unsupported FBX version 6100");

    // This file has no records either, so the expected text also shows that the version is judged
    // before the record list.
    RecordWriter old(7000);
    old.finish();
    EXPECT_FALSE(parse(old.bytes, tree, error));
    EXPECT_EQ(error, "unsupported FBX version 7000");

    EXPECT_FALSE(parseText("Objects: {\n}\n", tree, error));
    EXPECT_EQ(error, "not an FBX file (no version)");
}

// A file that stops after its header holds no scene: an error, not an empty tree.
TEST(FBXTokenizer, HeaderWithoutRecordsIsAnError) {
    std::vector<uint8_t> cube = loadFixture("cube7400.fbx");
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* error; };
    const Case cases[] = {
        {"magic and version", std::vector<uint8_t>(cube.begin(), cube.begin() + 27), "no records after the header"},
        {"and three bytes", std::vector<uint8_t>(cube.begin(), cube.begin() + 30), "no records after the header"},
        {"and a null record", [&] {
             std::vector<uint8_t> b(cube.begin(), cube.begin() + 27);
             // 13 zero bytes are a complete null record in the 32-bit format: the list is properly
             // ended, yet empty.
             b.resize(27 + 13, 0);
             return b;
         }(),
         "no records after the header"},
    };
    for (const Case& c : cases) {
        FBXTree tree;
        std::string error;
        EXPECT_FALSE(parse(c.bytes, tree, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
    FBXTree tree;
    std::string error;
    // The version is found in the comment, so the error must come from the absence of nodes.
    EXPECT_FALSE(parseText("; FBX 7.4.0 project file\n", tree, error));
    EXPECT_EQ(error, "no nodes after the header");
}

// ---- damaged binary files ----

TEST(FBXTokenizer, EveryTruncationInsideARecordFails) {
    std::vector<uint8_t> bytes = loadFixture("cube7400.fbx");
    // The Objects record: its name follows the 13-byte header.
    auto it = std::search(bytes.begin(), bytes.end(), std::begin("\x07Objects"), std::end("\x07Objects") - 1);
    ASSERT_NE(it, bytes.end());
    // The match begins at the name length byte, the last of the 13 header bytes, so the record
    // starts 12 bytes before it.
    size_t start = size_t(it - bytes.begin()) - 12;
    uint32_t end;
    // End offsets count from the start of the file, so this one can be compared with cut directly.
    memcpy(&end, bytes.data() + start, 4);
    ASSERT_LT(end, bytes.size());
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        FBXTree tree;
        std::string error;
        bool ok = parse(part, tree, error);
        // A cut inside the header or name may pass for the footer; from the name on it cannot.
        if (cut >= start + 13 + 7 && cut < end) {
            EXPECT_FALSE(ok) << "cut at " << cut;
        }
        // Other cuts may go either way, but a failure must come with a text, even for the empty
        // file at cut 0.
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(FBXTokenizer, FlippedBytesGiveAnErrorOrATree) {
    // Every byte of the file flipped in turn: the tokenizer must neither crash nor read
    // outside the buffer (run under the sanitizers this is the check that matters).
    std::vector<uint8_t> bytes = loadFixture("cube7500.fbx");
    int failures = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        std::vector<uint8_t> damaged = bytes;
        // The mask is not zero, so the byte really changes. Flips within the magic send the file
        // to the ASCII reader.
        damaged[k] ^= 0xA5;
        FBXTree tree;
        std::string error;
        failures += !parse(damaged, tree, error);
    }
    // Only some failures are required, because a flip inside a value, such as a coordinate, still
    // gives a readable file.
    EXPECT_GT(failures, 0);
}

TEST(FBXTokenizer, RecordBoundsAreChecked) {
    // Each damage function gets the offsets that open() returned and overwrites a single field of
    // a finished file. The offsets child + 4 and child + 8 hold for the 4-byte fields of the
    // default version.
    struct Case { const char* what; void (*damage)(RecordWriter&, size_t parent, size_t child); const char* error; };
    const Case cases[] = {
        {"child ends before it starts", [](RecordWriter& w, size_t, size_t child) { w.putAt(child, child); },
         "ends outside its parent"},
        {"child ends inside its own header", [](RecordWriter& w, size_t, size_t child) { w.putAt(child, child + 5); },
         "ends outside its parent"},
        {"child ends past its parent", [](RecordWriter& w, size_t parent, size_t child) {
             uint32_t parentEnd;
             memcpy(&parentEnd, w.bytes.data() + parent, 4);
             w.putAt(child, parentEnd + 1);
         }, "ends outside its parent"},
        {"property bytes past the record", [](RecordWriter& w, size_t, size_t child) { w.putAt(child + 8, 1000); },
         "run past the record"},
        {"more properties than bytes", [](RecordWriter& w, size_t, size_t child) { w.putAt(child + 4, 1u << 31); },
         "end before property"},
    };
    for (const Case& c : cases) {
        RecordWriter w;
        size_t parent = w.open("Objects");
        w.endProperties();
        size_t child = w.open("Model");
        w.propInt(7);
        w.endProperties();
        w.close();
        w.close();
        w.finish();
        FBXTree tree;
        std::string error;
        // The undamaged file must read first, which ties the later failure to the one changed
        // field.
        ASSERT_TRUE(parse(w.bytes, tree, error)) << error;
        c.damage(w, parent, child);
        EXPECT_FALSE(parse(w.bytes, tree, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(FBXTokenizer, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // 257 is the first refused depth; 100000 would overflow the stack of a recursive reader that
    // applied its cap too late.
    for (int depth : {FBXTokenizer::kMaxDepth + 1, 100000}) {
        RecordWriter w;
        for (int k = 0; k < depth; ++k) {
            w.open("N");
            w.endProperties();
        }
        for (int k = 0; k < depth; ++k)
            w.close();
        w.finish();
        FBXTree tree;
        std::string error;
        EXPECT_FALSE(parse(w.bytes, tree, error));
        EXPECT_NE(error.find("nesting deeper than 256"), std::string::npos) << error;
    }
    // Exactly 256 levels must still read, so the cap is inclusive.
    RecordWriter fits;
    for (int k = 0; k < FBXTokenizer::kMaxDepth; ++k) {
        fits.open("N");
        fits.endProperties();
    }
    for (int k = 0; k < FBXTokenizer::kMaxDepth; ++k)
        fits.close();
    fits.finish();
    FBXTree tree;
    std::string error;
    EXPECT_TRUE(parse(fits.bytes, tree, error)) << error;

    // None of these blocks is closed, so the depth error has to be raised on the way down, before
    // the end of the text is reached.
    std::string text = "; FBX 7.4.0 project file\n";
    for (int k = 0; k < 100000; ++k)
        text += "N: {\n";
    EXPECT_FALSE(parseText(text, tree, error));
    EXPECT_NE(error.find("nesting deeper than 256"), std::string::npos) << error;
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& plain) {
    // compressBound() gives the worst-case size; compress() then replaces it with the real one, to
    // which the buffer is cut.
    uLongf size = compressBound(plain.size());
    std::vector<uint8_t> out(size);
    compress(out.data(), &size, plain.data(), plain.size());
    out.resize(size);
    return out;
}

TEST(FBXTokenizer, ArraysAreSizedFromTheirBytes) {
    const std::vector<uint8_t> three = doubles({1.5, -2.0, 4.25});
    // 800000 equal bytes deflate at close to the greatest possible ratio, so this array guards
    // against a ratio check that is too strict.
    const std::vector<uint8_t> zeros(8 * 100000, 0);
    struct Case {
        const char* what;
        char type;
        uint32_t count, encoding;
        std::vector<uint8_t> payload;
        const char* error;  // null: reads
    };
    // Three doubles are 24 bytes. Claiming 2 or 4 elements asks for 16 or 32, so inflating must
    // fail both when data is left over and when it runs short. The two huge counts have to be
    // refused by arithmetic on the stored size, before anything is allocated for them.
    const Case cases[] = {
        {"raw doubles", 'd', 3, 0, three, nullptr},
        {"compressed doubles", 'd', 3, 1, compressed(three), nullptr},
        {"compressed bomb of the size it claims", 'd', 100000, 1, compressed(zeros), nullptr},
        {"raw count larger than its bytes", 'd', 0x7fffffff, 0, three, "holds 24 bytes"},
        {"compressed count beyond deflate's ratio", 'd', 0xffffffff, 1, compressed(three), "more than deflate"},
        {"compressed data inflating to more", 'd', 2, 1, compressed(three), "does not inflate"},
        {"compressed data inflating to less", 'd', 4, 1, compressed(three), "does not inflate"},
        {"unknown encoding", 'd', 3, 2, three, "unknown encoding 2"},
    };
    for (const Case& c : cases) {
        RecordWriter w;
        w.open("A");
        w.propArray(c.type, c.count, c.encoding, c.payload);
        w.endProperties();
        w.close();
        w.finish();
        FBXTree tree;
        std::string error;
        bool ok = parse(w.bytes, tree, error);
        if (!c.error) {
            ASSERT_TRUE(ok) << c.what << ": " << error;
            const FBXProperty& p = tree.root.children[0].properties[0];
            ASSERT_EQ(p.reals.size(), c.count) << c.what;
            // Values are compared for the three-element cases; for the large array the element
            // count is enough.
            if (c.count == 3) {
                EXPECT_EQ(p.reals, (std::vector<double>{1.5, -2.0, 4.25})) << c.what;
            }
        } else {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(FBXTokenizer, ScalarAndArrayTypesDecode) {
    RecordWriter w(7500);
    w.open("T");
    int16_t y = -3;
    w.prop('Y', &y, 2);
    uint8_t c = 1;
    w.prop('C', &c, 1);
    float f = 0.5f;
    w.prop('F', &f, 4);
    // Lies outside the 32-bit range, so a reader that takes only four bytes gets it wrong.
    int64_t l = -(int64_t(1) << 40);
    w.prop('L', &l, 8);
    w.propString(std::string("raw\0bytes", 9));
    // Two little-endian 32-bit values, 1 and -1; the second checks sign extension to 64 bits.
    std::vector<uint8_t> ints = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    w.propArray('i', 2, 0, ints);
    // Booleans are normalised: the stored 2 must come back as 1.
    w.propArray('b', 3, 0, {0, 2, 1});
    // Bytes are unsigned: 200 must not turn into -56.
    w.propArray('c', 1, 0, {200});
    std::vector<uint8_t> fl(8);
    // Both values are exact in binary, so they can be compared for equality after widening to
    // double.
    float fv[2] = {0.25f, -8.0f};
    memcpy(fl.data(), fv, 8);
    w.propArray('f', 2, 0, fl);
    w.endProperties();
    w.close();
    w.finish();
    FBXTree tree;
    std::string error;
    ASSERT_TRUE(parse(w.bytes, tree, error)) << error;
    // Refers into the tree, so it must not be used once the tree is handed to the next parse
    // below.
    const std::vector<FBXProperty>& p = tree.root.children[0].properties;
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[0].asInt(), -3);
    EXPECT_EQ(p[1].asInt(), 1);
    EXPECT_EQ(p[2].asDouble(), 0.5);
    EXPECT_EQ(p[3].asInt(), l);
    EXPECT_EQ(p[4].s, std::string("raw\0bytes", 9));
    EXPECT_EQ(p[5].ints, (std::vector<int64_t>{1, -1}));
    EXPECT_EQ(p[6].ints, (std::vector<int64_t>{0, 1, 1}));
    EXPECT_EQ(p[7].ints, (std::vector<int64_t>{200}));
    EXPECT_EQ(p[8].reals, (std::vector<double>{0.25, -8.0}));

    RecordWriter bad;
    bad.open("T");
    bad.prop('Q', "\0\0\0\0", 4);
    bad.endProperties();
    bad.close();
    bad.finish();
    EXPECT_FALSE(parse(bad.bytes, tree, error));
    EXPECT_NE(error.find("unknown property type 0x51"), std::string::npos) << error;

    RecordWriter longString;
    longString.open("T");
    // The property consists of this length alone, with none of the 1000 bytes it promises.
    uint32_t length = 1000;
    longString.prop('S', &length, 4);
    longString.endProperties();
    longString.close();
    longString.finish();
    EXPECT_FALSE(parse(longString.bytes, tree, error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

// ---- ASCII ----

TEST(FBXTokenizer, AsciiSyntax) {
    const std::string text =
        "; FBX 7.5.0 project file\n"
        "; a comment\n"
        "Objects:  {\n"
        "\tModel: 12, \"Model::Say &quot;hi&quot;\", \"Mesh\" {\n"
        "\t\tShading: T\n"
        "\t\tVertices: *5 {\n"
        "\t\t\ta: 1,2,\n"
        "3.5,  -4e2 ,5\n"
        "\t\t} \n"
        "\t\tPolygonVertexIndex: *3 {\n"
        "\t\t\ta: 0,1,-3\n"
        "\t\t}\n"
        "\t\tEmpty:\n"
        "\t}\n"
        "}\n"
        "Connections:  {\n"
        "\t;Model::Cube, Model::RootNode\n"
        "\tC: \"OO\",12,0\n"
        "}\n";
    FBXTree tree;
    std::string error;
    ASSERT_TRUE(parseText(text, tree, error)) << error;
    // There is no FBXVersion node here, so 7.5.0 in the leading comment supplies the number.
    EXPECT_EQ(tree.version, 7500u);
    EXPECT_FALSE(tree.binary);
    const FBXNode& model = tree.root.child("Objects")->children[0];
    ASSERT_EQ(model.properties.size(), 3u);
    EXPECT_EQ(model.properties[0].type, 'L');
    EXPECT_EQ(model.properties[1].s, "Model::Say \"hi\"");
    EXPECT_EQ(model.child("Shading")->properties[0].s, "T");
    EXPECT_EQ(model.child("Vertices")->properties[0].type, 'd');
    // The values run over a line break with uneven spacing. The fraction and the exponent make the
    // whole array real, including the elements written as 1, 2 and 5.
    EXPECT_EQ(model.child("Vertices")->properties[0].reals, (std::vector<double>{1, 2, 3.5, -400, 5}));
    // With whole numbers throughout, the elements land in ints instead.
    EXPECT_EQ(model.child("PolygonVertexIndex")->properties[0].ints, (std::vector<int64_t>{0, 1, -3}));
    // A node with nothing after its colon ends with its line and must not swallow the closing
    // brace below it.
    EXPECT_TRUE(model.child("Empty")->properties.empty());
    const FBXNode& c = tree.root.child("Connections")->children[0];
    ASSERT_EQ(c.properties.size(), 3u);
    EXPECT_EQ(c.properties[2].asInt(), 0);
}

TEST(FBXTokenizer, AsciiErrorsNameTheirLine) {
    const std::string head = "; FBX 7.4.0 project file\n";
    struct Case { const char* body; const char* error; };
    const Case cases[] = {
        {"A: {\n B: 1\n", "missing \"}\""},
        {"A: 1\n}\n", "unexpected \"}\" on line 3"},
        {"A: \"open\n", "unterminated string"},
        {"A: *3 {\n a: 1,2\n}\n", "claims 3 elements and holds 2"},
        {"A: *2 {\n a: 1,x\n}\n", "non-numeric element"},
        {"A: *-1 {\n}\n", "bad array count"},
        {"A: 1.2.3.4e\n", "bad number"},
        {"A: 1 # 2\n", "unexpected character '#'"},
        {"= 3\n", "expected a node name"},
    };
    for (const Case& c : cases) {
        FBXTree tree;
        std::string error;
        EXPECT_FALSE(parseText(head + c.body, tree, error)) << c.body;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.body << " gave: " << error;
    }
}

TEST(FBXTokenizer, TruncatedAsciiNeverReadsPastItsEnd) {
    std::vector<uint8_t> bytes = loadFixture("cube7400ascii.fbx");
    // A step of 7 keeps the number of parses down while the cuts still fall at varied places
    // within tokens.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        // A copy of exactly cut bytes, so the sanitizers see any read past it.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + cut);
        FBXTree tree;
        std::string error;
        // The result is ignored on purpose: a cut between two top-level nodes can leave a valid
        // file.
        parse(part, tree, error);
    }
}

}  // namespace
}  // namespace qorv
