// A vector layer inside a scene file: written, read and written again, as the program
// stores it. With $LANTRIX_TEST_IMAGES set the scene is kept there as vec_tree.lqscene.
#include "spline/tools/EffectSpline.h"

#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "material/Material.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "scene/MeshSceneObject.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"
#include "scene/SceneObjectTypes.h"
#include "spline/tools/SplineDelegateTestSupport.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/PainterSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace qorv {
namespace {

// test::surfaceGrid(n, 1) (the unit square in x, z, facing +y, UVs (x, z)) with the
// wireframe the program's mesh buffers need.
SmartReference<Mesh> vectorSceneGrid(uint32_t n)
{
    SmartReference<Mesh> grid = test::surfaceGrid(n, 1.0f);
    const uint32_t triangles = grid->triangleCount();
    uint32_t* lines = grid->allocWireframeIndices(triangles * 6);
    for (uint32_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            lines[6 * t + 2 * k] = grid->indices[3 * t + k];
            lines[6 * t + 2 * k + 1] = grid->indices[3 * t + (k + 1) % 3];
        }
    return grid;
}

std::vector<uint8_t> vectorSceneBytes(Scene& scene)
{
    MemoryWriteStream out(65536, 65536);
    EXPECT_TRUE(scene.write(out));
    return std::vector<uint8_t>(out.data, out.data + out.length());
}

TEST(VectorLayerScene, AVectorLayerInASceneFileReadsBackWithItsShapes)
{
    const LayerEffectFactory previous = getLayerEffectFactory();
    registerEffectServices();
    registerVectorLayerEffect();
    SceneObjectTypes::registerType(PainterSceneObject::kType, [](Scene* scene) {
        return SmartReference<SceneObject>(new PainterSceneObject(scene, false));
    });

    SmartReference<Scene> scene(new Scene(nullptr, true));
    // A flat grid over the unit square (x, z; its UVs the same), whose material the
    // project paints: the surface the shapes lie on.
    SmartReference<Material> material = scene->materials.create("Painted", nullptr, true);
    ASSERT_TRUE(material);
    SmartReference<MeshSceneObject> grid(new MeshSceneObject(scene.get()));
    grid->name = "Grid";
    scene->addObject(SmartReference<SceneObject>(grid.get()));
    ASSERT_TRUE(grid->setMesh(vectorSceneGrid(8), 0));
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene.get()));
    grid->addChild(part.get(), false);
    part->setSubMesh(material, 0, grid->getMesh()->indexCount, 0, grid->getMesh()->wireframeIndexCount);

    SmartReference<PainterSceneObject> painter(new PainterSceneObject(scene.get(), true));
    painter->name = "Texture Project 1";
    scene->root->addChild(painter.get(), false);
    LayerProject& project = *painter->getProject();
    project.getExportSettings().setPath("");
    // A small project: the window run that opens this scene composites it on every edit,
    // and a 4096² composite on the software renderer costs seconds a step.
    LayerProject::ProjectOptions small = project.options;
    small.width = small.height = 512;
    project.setProjectOptions(small);
    project.linkedMaterials.push_back(material.get());
    // A blue fill below, which the strokes of the vector layer are drawn over.
    Layer* below = project.addChild(project.getRootLayer(), kEffectTypeFill, false);
    ASSERT_NE(below, nullptr);
    if (auto* fill = dynamic_cast<EffectFill*>(below->effect.get()))
        fill->setChannelColor(2, vec4(0.0f, 0.0f, 1.0f, 1.0f));
    Layer* layer = project.addChild(project.getRootLayer(), EffectSpline::kTypeCode, false);
    ASSERT_NE(layer, nullptr);
    auto* effect = dynamic_cast<EffectSpline*>(layer->effect.get());
    ASSERT_NE(effect, nullptr);
    // A group holding two shapes, and a third shape beside it. Scene files store the
    // top-level shapes first, so this order is the one a read gives back.
    const int32_t group = addDelegateTestShape(*effect->spline, "Group 1", 0);
    addDelegateTestShape(*effect->spline, "C", 5);
    const int32_t a = addDelegateTestShape(*effect->spline, "A", 3);
    const int32_t b = addDelegateTestShape(*effect->spline, "B", 4);
    ASSERT_TRUE(effect->spline->addShapeChild(group, a, 0));
    ASSERT_TRUE(effect->spline->addShapeChild(group, b, 1));
    // On the grid: C a zigzag across it, A and B small turns in its lower and upper parts.
    for (SplineShape& shape : effect->spline->shapes) {
        shape.meshID = grid->id;
        const int32_t n = shape.size();
        const float row = shape.name == "A" ? 0.15f : shape.name == "B" ? 0.85f : 0.5f;
        for (int32_t i = 0; i < n; ++i) {
            SplinePoint& p = shape.points[size_t(i)];
            const float x = 0.1f + 0.8f * float(i) / float(std::max(n - 1, 1));
            const float z = row + (i % 2 ? 0.08f : -0.08f);
            p.position = vec4(x, 0.0f, z, 1.0f);
            p.triangle = int32_t(test::surfaceGridTriangle(8, 1.0f, x, z));
        }
    }
    effect->style().vector.contourAmplitude = 0.3f;
    // Red strokes, so that a composite of the kept scene shows them over the blue below.
    effect->style().surface.setColor(2, vec4(1.0f, 0.0f, 0.0f, 1.0f));

    const std::vector<uint8_t> file = vectorSceneBytes(*scene);
    if (const char* folder = std::getenv("LANTRIX_TEST_IMAGES")) {
        FileStream kept((std::string(folder) + "/vec_tree.lqscene").c_str(), FileStream::Write);
        ASSERT_TRUE(kept.valid());
        EXPECT_EQ(kept.write(file.data(), int64_t(file.size())), int64_t(file.size()));
    }

    SmartReference<Scene> read(new Scene(nullptr, true));
    MemoryReadStream in(file.data(), int64_t(file.size()));
    ASSERT_TRUE(read->read(in));
    std::vector<SceneObject*> painters;
    read->findObjectsByType(painters, PainterSceneObject::kType);
    ASSERT_EQ(painters.size(), 1u);
    const LayerProject* readProject = static_cast<PainterSceneObject*>(painters[0])->getProject();
    ASSERT_NE(readProject, nullptr);
    ASSERT_EQ(readProject->getRootLayer()->colorChildren.size(), 2u);
    const EffectSpline* readEffect = nullptr;
    for (const auto& child : readProject->getRootLayer()->colorChildren)
        if (const auto* e = dynamic_cast<const EffectSpline*>(child->effect.get()))
            readEffect = e;
    ASSERT_NE(readEffect, nullptr);
    ASSERT_EQ(readEffect->spline->getShapeCount(), 4);
    EXPECT_EQ(readEffect->spline->getShapeChildren(0, false).size(), 2u);
    EXPECT_EQ(readEffect->spline->getSplineType(), SplineType::Geodesic);
    EXPECT_EQ(readEffect->style().vector.contourAmplitude, 0.3f);
    const std::vector<uint8_t> again = vectorSceneBytes(*read);
    EXPECT_EQ(again, file) << "save, load, save gives the same bytes";

    SceneObjectTypes::registerType(PainterSceneObject::kType, nullptr);
    setLayerEffectFactory(LayerEffectFactory(previous));
}

}  // namespace
}  // namespace qorv
