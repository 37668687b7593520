/*
 * Exercises the document object in three ways: cleaning export paths, rescaling the scene when
 * units or the global scale change, and reading stored blocks back. The path cases work on a local
 * options struct and touch no scene object. The unit test is one running sequence, where each
 * check depends on the position the step before it left. The reading test writes its own blocks
 * into memory and feeds them to fresh documents.
 */
#include "scene/DocumentSceneObject.h"

#include "core/SerializerWrite.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace qorv;
using namespace qorv::testing;

namespace {
struct DocumentTest : ::testing::Test {
    void SetUp() override { scene = new Scene(); }
    void TearDown() override
    {
        // The event queue is shared by all tests, so it is emptied last: events pushed while the
        // scene goes are dropped too.
        scene = nullptr;
        EventQueue::clearEvents();
    }
    SmartReference<Scene> scene;
};

TEST_F(DocumentTest, ExportPathsAreSanitisedPerFormat)
{
    // mkdtemp writes the real name over the six X characters, so this must be a writable array.
    // The folder has to exist for the two cases that pass a bare directory.
    char folder[] = "/tmp/lantrix_docXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    struct Case {
        std::string path;
        uint32_t format;
        std::string expected;
    };
    // An accepted extension is kept whatever its case, and a dot in a folder name is not taken for
    // an extension: "/a.b/c" gains one instead of losing ".b/c".
    const Case cases[] = {
        {"/out/render.FBX", ExportFBX, "/out/render.FBX"},
        {"/out/render.FBX", ExportOBJ, "/out/render.obj"},
        {dir, ExportGLTF, dir + "/lqexport.glb"},
        {dir + "/", ExportGLTF, dir + "/lqexport.glb"},
        {"scene.usd", ExportUSD, "scene.usdc"},
        {"scene.usdz", ExportUSD, "scene.usdz"},
        {"", ExportSceneBundle, "lqexport.lqscene"},
        {"/a.b/c", ExportViewer, "/a.b/c.qvpak"},
        {"/x/y.averyveryverylongextensionname", ExportCollada, "/x/y.dae"},
    };
    for (const Case& c : cases) {
        ExporterOptions options;
        options.outputPath = c.path;
        DocumentSceneObject::sanitizeExportOptions(options, c.format);
        EXPECT_EQ(options.outputPath, c.expected) << c.path << " as " << exportFormatToString(c.format);
    }
    rmdir(folder);
}

TEST_F(DocumentTest, UnitChangesRescaleTheScene)
{
    DocumentSceneObject* doc = scene->document;
    SmartReference<GroupSceneObject> g(new GroupSceneObject(scene.get()));
    scene->addObject(g);
    g->setPosition(vec4(100, 50, -20, 1));

    doc->onChangeSceneUnits(2);  // cm -> m
    EXPECT_NEAR(g->getPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(g->getPosition().z, -0.2f, 1e-6f);
    EXPECT_NEAR(doc->getSceneOptions().unitScale, 1.0f, 1e-6f);

    doc->onChangeSceneUnits(2);  // the same unit again: factor exactly 1
    EXPECT_NEAR(g->getPosition().x, 1.0f, 1e-5f);

    // Import units work the other way round from scene units: going from index 1 to 2 multiplies
    // by 100, so x goes from 1 to 100.
    doc->onChangeImportUnits(2);  // import cm -> m scales by 100
    EXPECT_NEAR(g->getPosition().x, 100.0f, 1e-3f);

    EXPECT_EQ(doc->onChangeGlobalScale(2.0f), 2.0f);
    EXPECT_NEAR(g->getPosition().x, 200.0f, 1e-3f);
    // The first bad entry takes the scale from 2 back to 1, which halves x from 200 to 100. The
    // later ones go from 1 to 1 and move nothing.
    for (float bad : {0.0f, NAN, 1e31f, -1e31f}) {
        EXPECT_EQ(doc->onChangeGlobalScale(bad), 1.0f);
        EXPECT_EQ(doc->scaleEntry, 1.0f);
    }
    EXPECT_NEAR(g->getPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(doc->getSceneOptions().unitScale, 1.0f, 1e-6f);
}

TEST_F(DocumentTest, ExportFormsAreReadOnlyWithUsdRefs)
{
    // Builds the stored bytes in reading order: object, document, then one export form. The two
    // flags add optional document fields.
    auto docBlocks = [&](bool withUsdRefs, bool drawWire) {
        MemoryWriteStream out(1024, 1024);
        Serializer s(&out);
        WriteBlock object("SObject", s);
        object.write("name", std::string("Scene"));
        object.commit();
        WriteBlock doc("DocSO", s);
        doc.write("uscene", (uint32_t)2);
        if (withUsdRefs)
            doc.write("usdRefs", (uint8_t)1);
        if (drawWire)
            doc.write("drawWire", true);
        doc.commit();
        WriteBlock form("ExForm", s);
        form.write("exFormat", std::string("USD"));
        form.write("exPath", std::string("/custom/path.usda"));
        form.commit();
        // The length is passed because the bytes are binary and may hold zeros.
        return std::string((const char*)out.data, (size_t)out.length());
    };
    for (bool withUsdRefs : {false, true}) {
        SmartReference<DocumentSceneObject> doc(new DocumentSceneObject(scene.get()));
        const std::string original = doc->exportOptions[0].outputPath;
        const std::string bytes = docBlocks(withUsdRefs, false);
        MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
        Serializer s(&in);
        doc->read(s);
        EXPECT_EQ(doc->sceneUnits, 2u);
        EXPECT_EQ(doc->exportOptions[0].outputPath, withUsdRefs ? "/custom/path.usda" : original);
        EXPECT_TRUE(doc->flags & SceneObject::FlagNoCopy);
    }

    SmartReference<DocumentSceneObject> old(new DocumentSceneObject(scene.get()));
    const std::string bytes = docBlocks(false, true);
    MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
    Serializer s(&in);
    old->read(s);
    // Stops the test here on a mismatch, before children[0] is indexed.
    ASSERT_EQ(old->children.size(), 1u);
    EXPECT_EQ(old->children[0]->name, "Render");
    EXPECT_EQ(old->children[0]->getType(), RenderSceneObject::kType);
    EXPECT_TRUE(static_cast<RenderSceneObject*>(old->children[0].get())->renderOptions.drawWireframe);
}

}  // namespace
