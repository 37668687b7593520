/*
 * Checks the writer by building trees in memory and writing them out. One test reads the bytes
 * back with the tokenizer and compares the result node by node, the other expects a refusal. The
 * comparison recurses through the children and carries the path along, so a failure names the node
 * that differs.
 */
#include "io/fbx/FBXWriter.h"

#include "io/fbx/FBXTokenizer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

bool sameProperty(const FBXProperty& a, const FBXProperty& b)
{
    // Reals are compared exactly, which works because the builders store them as full doubles and
    // nothing is rounded to float.
    return a.type == b.type && a.i == b.i && a.d == b.d && a.s == b.s && a.ints == b.ints && a.reals == b.reals;
}

void expectSameNode(const FBXNode& a, const FBXNode& b, const std::string& where)
{
    EXPECT_EQ(a.name, b.name) << where;
    // ASSERT_EQ leaves this call when the counts differ, so the loop below cannot index past the
    // shorter list. It ends this call alone: the caller goes on to the next sibling.
    ASSERT_EQ(a.properties.size(), b.properties.size()) << where << "/" << a.name;
    for (size_t i = 0; i < a.properties.size(); ++i)
        EXPECT_TRUE(sameProperty(a.properties[i], b.properties[i])) << where << "/" << a.name << " property " << i;
    ASSERT_EQ(a.children.size(), b.children.size()) << where << "/" << a.name;
    for (size_t i = 0; i < a.children.size(); ++i)
        expectSameNode(a.children[i], b.children[i], where + "/" + a.name);
}

// Every property kind, small and large (compressed) arrays, nesting and empty records
// read back through the tokenizer as they were built.
TEST(FBXWriter, TreesReadBackThroughTheTokenizer)
{
    FBXTree tree;
    FBXNode objects{"Objects", {}, {}};
    // The number needs more than 32 bits, so an id cut to an int on the way would show.
    FBXNode model{"Model", {FBXWriter::longInt(1234567890123), FBXWriter::objectName("Box", "Model"),
                            FBXWriter::string("Mesh")}, {}};
    model.children.push_back({"Version", {FBXWriter::integer(232)}, {}});
    model.children.push_back({"Flags", {FBXWriter::boolean(true), FBXWriter::real(-2.5)}, {}});
    std::vector<double> many(1000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = 0.25 * (double)i;
    std::vector<int32_t> indices(600);
    // Runs from -300 to 299, so signs must survive the packing as well.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = (int32_t)i - 300;
    model.children.push_back({"Vertices", {FBXWriter::reals(many)}, {}});
    model.children.push_back({"Few", {FBXWriter::reals({1.0, 2.0})}, {}});
    model.children.push_back({"PolygonVertexIndex", {FBXWriter::ints(indices)}, {}});
    model.children.push_back({"Content", {FBXWriter::raw({0, 1, 2, 255})}, {}});
    model.children.push_back({"Empty", {}, {}});
    objects.children.push_back(model);
    tree.root.children.push_back({"FBXHeaderExtension", {}, {{"FBXVersion", {FBXWriter::integer(7400)}, {}}}});
    tree.root.children.push_back(objects);

    std::vector<uint8_t> bytes;
    std::string reason;
    ASSERT_TRUE(FBXWriter::writeBinary(tree, bytes, &reason)) << reason;
    // The 1000 doubles alone take 8000 bytes when stored plain, so a smaller file means they were
    // packed.
    EXPECT_LT(bytes.size(), 8000u) << "large arrays are compressed";
    EXPECT_EQ(std::memcmp(bytes.data(), "Kaydara FBX Binary  \0\x1a\0", 23), 0);

    FBXTree back;
    std::string error;
    ASSERT_TRUE(FBXTokenizer::read(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_TRUE(back.binary);
    EXPECT_EQ(back.version, 7400u);
    expectSameNode(tree.root, back.root, "");
}

TEST(FBXWriter, RefusesNamesTheRecordCannotHold)
{
    FBXTree tree;
    // 256 is the first length that a single byte cannot hold; 255 would still be written.
    tree.root.children.push_back({std::string(256, 'n'), {}, {}});
    std::vector<uint8_t> bytes;
    std::string reason;
    EXPECT_FALSE(FBXWriter::writeBinary(tree, bytes, &reason));
    EXPECT_NE(reason.find("255"), std::string::npos);
    // The file header was already in the vector when the name was refused, so this checks that it
    // was cleared again.
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace qorv
