#pragma once

// Scenes for the model export tests: groups and mesh objects built by hand, each mesh
// with its sub-meshes and named materials.

#include "app/Preferences.h"
#include "core/FileSystem_testutil.h"
#include "core/Log.h"
#include "geometry/Mesh.h"
#include "geometry/MeshTestShapes.h"
#include "image/ImageTestSupport.h"
#include "io/ModelLoader.h"
#include "io/USDExport.h"
#include "io/export/GLTFExport.h"
#include "io/export/ModelWriter.h"
#include "io/export/USDExportScene.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qorv::testing {

// The source tree, where the tests' helper scripts live.
inline std::string exportSourceDir()
{
    const char* source = std::getenv("LANTRIX_SOURCE_DIR");
    return source ? source : ".";
}

// Blender and assimp, the outside readers the writers are compared with.
inline bool outsideReadersInstalled()
{
    return toolExists("/usr/bin/blender") && toolExists("/usr/bin/assimp");
}

// What Blender's own importer finds in a model file (tests/blender/summary.py): its JSON
// summary line, or "" (with the failure recorded). Blender runs in the background with
// factory settings and a private HOME, so parallel runs share nothing, and without
// sound: its sound server client would leave a runtime folder in /tmp for every HOME.
inline std::string blenderSummary(const std::string& path, const std::string& home)
{
    const std::string script = exportSourceDir() + "/tests/blender/summary.py";
    int status = -1;
    const std::string out =
        runTool({"/usr/bin/env", "HOME=" + home, "/usr/bin/blender", "-b", "-noaudio", "--factory-startup",
                 "--python-exit-code", "1", "--python", script, "--", path},
                &status);
    // The client's link to that folder.
    EXPECT_FALSE(std::filesystem::exists(home + "/.config/pulse")) << "Blender reached for a sound server";
    const std::string marker = "LANTRIX_SUMMARY ";
    const size_t at = out.find(marker);
    if (status != 0 || at == std::string::npos) {
        ADD_FAILURE() << "Blender could not read " << path << ":\n" << out;
        return "";
    }
    return out.substr(at + marker.size(), out.find('\n', at) - at - marker.size());
}

// assimp's "info" on the file holds each of the lines.
inline void expectAssimpLines(const std::string& path, const std::vector<std::string>& lines)
{
    int status = -1;
    const std::string info = runTool({"/usr/bin/assimp", "info", path}, &status);
    ASSERT_EQ(status, 0) << info;
    for (const std::string& line : lines)
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

// Blender's summary of buildReaderScene() read from a file in centimetres: Blender makes
// metres of every length.
inline const char* const kReaderSceneInMetres =
    "{\"meshes\": 1, \"triangles\": 12, \"materials\": [\"Green\", \"Red\"], \"lights\": [\"POINT\"], \"cameras\": 0, "
    "\"bounds\": [0.095, -0.005, -0.005, 0.105, 0.005, 0.005]}";

class ExportSceneTest : public ::testing::Test {
public:
    void SetUp() override
    {
        Preferences::Global.reset();
        scene = new Scene(nullptr, true);
    }
    void TearDown() override { scene = nullptr; }

    SmartReference<Material> material(const char* name, float r, float g, float b)
    {
        SmartReference<Material> m(new Material());
        EXPECT_TRUE(m->fromString(MaterialSet::getDefaultMaterial()));
        m->name = name;
        const float color[3] = {r, g, b};
        if (MaterialSubroutine* albedo = m->getSubroutine(SlotAlbedo))
            albedo->setValueColor("Color", color, 0);
        return m;
    }

    GroupSceneObject* group(SceneObject* parent, const char* name)
    {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene.get()));
        g->name = name;
        parent->addChild(g.get(), false);
        return g.get();
    }

    // A mesh object under parent with one sub-mesh per material, each over the next
    // `trianglesEach` triangles (all of them when 0).
    MeshSceneObject* meshObject(SceneObject* parent, const char* name, const SmartReference<Mesh>& mesh,
                                const std::vector<SmartReference<Material>>& materials, uint32_t trianglesEach = 0)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        object->name = name;
        object->setMesh(mesh, 0);
        parent->addChild(object.get(), false);
        uint32_t first = 0;
        for (const SmartReference<Material>& m : materials) {
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
            const uint32_t count = trianglesEach ? 3 * trianglesEach : mesh->indexCount;
            sub->setSubMesh(m, first, count, 0, 0);
            sub->name = m ? m->name : std::string("Default");
            object->addChild(sub.get(), false);
            first += count;
        }
        return object.get();
    }

    // The whole scene to path through the writer its extension picks, with the default
    // options.
    bool exportByExtension(const std::string& path)
    {
        const std::string extension = std::filesystem::path(path).extension().string();
        if (extension == ".glb") {
            GLTFExport::Options o;
            o.scene = scene.get();
            o.exporter.outputPath = path;
            return GLTFExport::write(o);
        }
        if (extension.compare(0, 4, ".usd") == 0) {
            USDExport::writeHook = writeUSDScene;
            USDExport::Options o;
            o.scene = scene.get();
            o.exporter.outputPath = path;
            return USDExport::write(o);
        }
        ModelWriter::Params p;
        p.scene = scene.get();
        p.root = scene->root;
        return ModelWriter::writeFile(path.c_str(), p);
    }

    // The scene the outside readers are asked about: a group moved 10 along X holding a
    // unit box of two materials (Red, Green: six triangles each), and a point light.
    void buildReaderScene()
    {
        GroupSceneObject* moved = group(scene->root.get(), "Moved");
        matrix shift;
        shift.translate(10, 0, 0);
        moved->setLocalTransform(shift);
        meshObject(moved, "Box", test::makeCube24(), {material("Red", 1, 0, 0), material("Green", 0, 1, 0)}, 6);
        SmartReference<LightSceneObject> point(new LightSceneObject(scene.get()));
        point->name = "Point";
        scene->root->addChild(point.get(), false);
    }

    // Blender's summary of a file written from buildReaderScene(), assimp's minimum and
    // maximum points ("x y z" to six places) and ours, which keeps the scene's units.
    void expectReadersAgree(const std::string& path, const std::string& blender, const std::string& assimpMin,
                            const std::string& assimpMax)
    {
        EXPECT_EQ(blenderSummary(path, folder.path()), blender);
        expectAssimpLines(path, {"Faces:              12", "Minimum point      (" + assimpMin + ")",
                                 "Maximum point      (" + assimpMax + ")"});
        EXPECT_EQ(readBackBounds(path), "min 9.5000 -0.5000 -0.5000 max 10.5000 0.5000 0.5000");
    }

    // The bounds of every mesh the program's own importer reads from the file, as
    // "min x y z max x y z" to four places; "" when it reads nothing.
    std::string readBackBounds(const std::string& path)
    {
        ModelLoader::Params read;
        read.scene = scene.get();
        std::string reason;
        SmartReference<SceneObject> back = ModelLoader::readFile(path.c_str(), read, &reason);
        EXPECT_TRUE(back) << reason;
        if (!back)
            return "";
        AxisBounds bounds;
        back->getBoundsDeep(bounds, false, true);
        char text[160];
        std::snprintf(text, sizeof text, "min %.4f %.4f %.4f max %.4f %.4f %.4f", bounds.min.x, bounds.min.y,
                      bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z);
        return text;
    }

    SmartReference<Scene> scene;
    testing::ScratchFolder folder;
};


}  // namespace qorv::testing
