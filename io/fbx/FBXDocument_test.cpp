/*
 * Checks the object graph and property look-up on fixture files and on small scenes written
 * inline. The fixture tests repeat the same expectations for binary and ASCII files, so both
 * encodings must lead to equal graphs. The other tests cover parent loops, long chains, name
 * splitting and damaged records, with expected warning counts worked out by hand. Object pointers
 * come from the parsed document, which each test keeps in a local for as long as it uses them.
 */
#include "io/fbx/FBXDocument.h"

#include "io/fbx/FBXTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qorv {
namespace {

using fbxtest::parseFixture;
using fbxtest::parseScene;

// Keeps the stored child order, so comparing the result checks file order as well as membership.
std::vector<std::string> childNames(const FBXObject& o) {
    std::vector<std::string> names;
    for (const FBXObject* c : o.children)
        names.push_back(c->name);
    return names;
}

TEST(FBXDocument, ObjectsHierarchyAndAttributesInEveryEncoding) {
    for (const char* file : {"cube7400.fbx", "cube7500nonull.fbx", "cube7400ascii.fbx"}) {
        // Adds the file name to failure messages, since the same checks run for each fixture.
        SCOPED_TRACE(file);
        auto p = parseFixture(file);
        ASSERT_TRUE(p);
        const FBXDocument& d = *p->document;
        EXPECT_TRUE(d.warnings().empty());
        EXPECT_EQ(d.objects().size(), 6u);
        EXPECT_EQ(childNames(d.root()), (std::vector<std::string>{"Cube", "Light", "Camera"}));
        const FBXObject* cube = d.object(2000);
        // An assert and not an expect, because the pointer is dereferenced next. A failure here
        // also ends the loop over the remaining files.
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->name, "Cube");
        EXPECT_EQ(cube->className, "Model");
        EXPECT_EQ(cube->subClass, "Mesh");
        EXPECT_EQ(cube->parent, &d.root());
        // The cube's attribute is its geometry, while the light's below is a node attribute;
        // attributeOf accepts both.
        const FBXObject* geometry = FBXDocument::attributeOf(*cube);
        ASSERT_NE(geometry, nullptr);
        EXPECT_EQ(geometry->id, 1000);
        EXPECT_EQ(geometry->name, "Cube");
        const FBXObject* light = FBXDocument::attributeOf(*d.object(3000));
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->subClass, "Light");
        // An unknown id gives null and not the root.
        EXPECT_EQ(d.object(12345), nullptr);
    }
}

TEST(FBXDocument, PropertiesComeFromObjectThenTemplateThenDefaults) {
    for (const char* file : {"cube7400.fbx", "cube7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        auto p = parseFixture(file);
        ASSERT_TRUE(p);
        const FBXDocument& d = *p->document;
        const FBXObject& cube = *d.object(2000);
        const FBXObject& lightModel = *d.object(3000);
        const FBXObject& light = *d.object(3001);
        const FBXObject& camera = *d.object(4001);
        double v[3];
        FBXProperties::getVector(cube, "Lcl Scaling", v);
        // The default is 1, so 100 can only come from a record, and isModified confirms that it is
        // the object's own.
        EXPECT_EQ(v[0], 100.0);
        EXPECT_TRUE(FBXProperties::isModified(cube, "Lcl Scaling"));
        // Template level: RotationOrder 4 is the template's, not the default 0.
        EXPECT_EQ(FBXProperties::getInt(lightModel, "RotationOrder"), 4);
        // A value found in the template doesn't count as modified.
        EXPECT_FALSE(FBXProperties::isModified(lightModel, "RotationOrder"));
        // Default table level.
        FBXProperties::getVector(lightModel, "GeometricScaling", v);
        EXPECT_EQ(v[2], 1.0);
        EXPECT_TRUE(FBXProperties::getBool(lightModel, "Show"));
        // Neither: the caller's fallback.
        EXPECT_EQ(FBXProperties::getDouble(lightModel, "NoSuchProperty", -3.0), -3.0);
        // One class, two templates: each attribute gets its subclass's.
        EXPECT_EQ(FBXProperties::getDouble(light, "DecayStart"), 7.0);
        // The light's 7 must not leak into the camera, which has the same class: it gets the
        // table's 0. FilmWidth below checks the opposite direction, with 0.816 coming from the
        // table for the light.
        EXPECT_EQ(FBXProperties::getDouble(camera, "DecayStart"), 0.0);
        EXPECT_EQ(FBXProperties::getDouble(camera, "FilmWidth"), 1.5);
        EXPECT_DOUBLE_EQ(FBXProperties::getDouble(light, "FilmWidth"), 0.816);
        EXPECT_EQ(FBXProperties::getDouble(light, "Intensity"), 100.0);
        // The table says 1 for Visibility, so 0 shows that a record in the file was used.
        EXPECT_EQ(FBXProperties::getDouble(*d.object(4000), "Visibility"), 0.0);
        // Global settings are looked up the same way.
        ASSERT_NE(d.globalSettings(), nullptr);
        EXPECT_EQ(FBXProperties::getInt(*d.globalSettings(), "UpAxis"), 1);
    }
}

TEST(FBXDocument, ParentLoopsAreBrokenAndEveryModelStaysReachable) {
    for (const char* file : {"cycle7400.fbx", "cycle7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        auto p = parseFixture(file);
        ASSERT_TRUE(p);
        const FBXDocument& d = *p->document;
        // Walk from the root with a step budget: a loop left in place would exhaust it.
        int visited = 0, budget = 100;
        // A std::function, because the lambda has to call itself by name.
        std::function<void(const FBXObject&)> walk = [&](const FBXObject& o) {
            for (const FBXObject* c : o.children)
                if (budget-- > 0) {
                    ++visited;
                    walk(*c);
                }
        };
        walk(d.root());
        // Four visits mean that B, A, C and D are each reached from the root.
        EXPECT_EQ(visited, 4);
        for (const FBXObject* o : d.objects())
            for (const FBXObject* a = o->parent; a; a = a->parent)
                ASSERT_NE(a, o) << o->name;
        const std::vector<std::string>& w = d.warnings();
        // Each cut moves one model to the root, so two loops match the two root children, B and D,
        // checked below.
        EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.find("parent loop") != std::string::npos; }), 2);
        EXPECT_EQ(std::count_if(w.begin(), w.end(), [](const std::string& s) { return s.find("unknown object") != std::string::npos; }), 1);
        // A -> B -> A: walking from A (first in the file) cuts B's link, so B hangs under the root.
        EXPECT_EQ(childNames(d.root()), (std::vector<std::string>{"B", "D"}));
        // C's own link is no part of a loop, so it keeps its parent even though B was moved.
        EXPECT_EQ(p->model("C")->parent, p->model("B"));
    }
}

TEST(FBXDocument, LongParentChainsAreCheckedInLinearTime) {
    // 20000 models in one chain closed into a loop by the last link.
    std::string objects, connections;
    const int n = 20000;
    // Model k is linked under k % n + 1, so 1 goes under 2 and 20000 goes back under 1.
    for (int k = 1; k <= n; ++k) {
        objects += "Model: " + std::to_string(k) + ", \"Model::m" + std::to_string(k) + "\", \"Null\" {\n}\n";
        connections += "C: \"OO\"," + std::to_string(k) + "," + std::to_string(k % n + 1) + "\n";
    }
    auto p = parseScene(objects, connections);
    ASSERT_TRUE(p);
    // The walk from model 1 covers the whole chain and cuts the link of model 20000, which becomes
    // the root's only child. The other models are already done by then, so there is a single
    // warning. Walking every chain in full instead would take about n * n / 2 steps, or 200
    // million.
    EXPECT_EQ(p->document->root().children.size(), 1u);
    EXPECT_EQ(p->document->warnings().size(), 1u);
}

TEST(FBXDocument, ObjectNamesOfBothEncodings) {
    struct Case { std::string stored, name; };
    // The first case passes its length, 4 + 2 + 5 = 11, because the string would otherwise end at
    // the zero byte. "Model::Rig::Bone" checks that only the first separator splits, and the last
    // two that names without one come back unchanged.
    const Case cases[] = {
        {std::string("Cube\0\1Model", 11), "Cube"},
        {"Model::Cube", "Cube"},
        {"Model::Rig::Bone", "Rig::Bone"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FBXDocument::objectName(c.stored), c.name);
}

TEST(FBXDocument, DamagedObjectsAndLinksAreSkipped) {
    // Only the first model survives. In the third record the name stands where the id belongs, so
    // it isn't a number.
    auto p = parseScene("Model: 5, \"Model::A\", \"Null\" {\n}\n"
                        "Model: 5, \"Model::Again\", \"Null\" {\n}\n"
                        "Model: \"Model::NoId\" {\n}\n"
                        "Model: 0, \"Model::Zero\", \"Null\" {\n}\n",
                        "C: \"OO\",5,77\nC: \"OO\",0,5\nC: \"OO\"\nC: \"OP\",5,0,\"Lcl Translation\"\n");
    ASSERT_TRUE(p);
    const FBXDocument& d = *p->document;
    // Must hold before objects()[0] is read below.
    ASSERT_EQ(d.objects().size(), 1u);
    EXPECT_EQ(d.objects()[0]->name, "A");
    // The link record that has only "OO" adds no warning, because incomplete records are dropped
    // silently.
    EXPECT_EQ(d.warnings().size(), 5u);  // duplicate, no id, id 0, unknown destination, root as source
    // A property link does not make a parent.
    EXPECT_EQ(d.objects()[0]->parent, &d.root());
    EXPECT_EQ(FBXDocument::sourcesOf(d.root(), "Model", "Lcl Translation").size(), 1u);
    // The empty property asks for object links only, and the one accepted link names "Lcl
    // Translation".
    EXPECT_EQ(FBXDocument::sourcesOf(d.root(), "Model", "").size(), 0u);
}

}  // namespace
}  // namespace qorv
