#include "io/ModelLoader.h"

#include "anim/Animation.h"
#include "anim/Timeline.h"
#include "core/FileStream.h"
#include "io/AlembicAnimation.h"
#include "io/AlembicReader.h"
#include "io/ExternalSceneObject.h"
#include "io/ImportTestSupport.h"
#include "io/alembic/AbcTestFiles.h"
#include "io/alembic/AbcGroom.h"
#include "io/alembic/AbcSchemas.h"
#include "io/alembic/OgawaTestWriter.h"
#include "scene/DocumentSceneObject.h"
#include "scene/HairSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <string>

using namespace qorv;
using namespace qorv::testing;

namespace {

namespace fs = std::filesystem;

using AlembicImportTest = ImportTest;

fs::path reference(const char* relative) { return abc::test::referenceArchives(relative); }

// The reference archives, read in place: meshes with their kinds logged, placed by
// their transforms, and damaged faces left out.
TEST_F(AlembicImportTest, ReferenceArchives)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    {
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("ogawa/cube.abc").c_str(), params);
        ASSERT_TRUE(root) << log.text();
        EXPECT_TRUE(log.contains("Loaded 3 objects total:")) << log.text();
        EXPECT_TRUE(log.contains("1 meshes"));
        EXPECT_TRUE(log.contains("1 xform nodes"));
        const std::vector<MeshSceneObject*> objects = meshes(root);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->name, "cube1Shape");
        ASSERT_TRUE(objects[0]->getMesh());
        EXPECT_EQ(objects[0]->getMesh()->indexCount, 36u);
        EXPECT_EQ(objects[0]->getMesh()->wireframeIndexCount, 48u);
        // Placed by its animated parent transform's sample at time 0.
        abc::Archive archive;
        FileStream file(reference("ogawa/cube.abc").c_str(), FileStream::Read);
        ASSERT_TRUE(archive.open(&file)) << archive.error();
        abc::Xform xform;
        ASSERT_TRUE(xform.open(archive.top().child("cube1")));
        double expected[16];
        bool inherits = true;
        std::string error;
        ASSERT_TRUE(xform.readSample(0, expected, inherits, error)) << error;
        const matrix local = objects[0]->getLocalTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(local.m[k], float(expected[k])) << k;
    }
    {
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("ogawa/polyMesh1.abc").c_str(), params);
        ASSERT_TRUE(root) << log.text();
        EXPECT_TRUE(log.contains("faces name a missing point")) << log.text();
        const std::vector<MeshSceneObject*> objects = meshes(root);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_GT(objects[0]->getMesh()->indexCount, 0u);
    }
}

// Which node makes which object: meshes and curves always (curves also with meshes off),
// every other node an empty object only with "full scene", each under its parent node's
// object or, when that made none, under the root.
TEST_F(AlembicImportTest, NodesToObjectsAndHierarchy)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    const auto tree = [](const SceneObject* object) {
        std::string text;
        std::vector<std::pair<const SceneObject*, int>> stack{{object, 0}};
        while (!stack.empty()) {
            const auto [o, depth] = stack.back();
            stack.pop_back();
            if (depth > 0) {
                const uint32_t type = o->getType();
                const char kind[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
                text += std::string(size_t(depth - 1) * 2, ' ') + o->name + " " + kind + "\n";
            }
            for (size_t i = o->children.size(); i-- > 0;)
                stack.push_back({o->children[i].get(), depth + 1});
        }
        return text;
    };
    const struct {
        const char* file;
        bool meshes, fullScene;
        const char* expected;
    } cases[] = {
        {"ogawa/cube.abc", true, false, "cube1Shape MSHO\n  Default SMHO\n"},
        {"ogawa/cube.abc", true, true, "GROOT MSHO\n  cube1 MSHO\n    cube1Shape MSHO\n      Default SMHO\n"},
        {"ogawa/cube.abc", false, false, ""},
        {"ogawa/cube.abc", false, true, "GROOT MSHO\n  cube1 MSHO\n    cube1Shape MSHO\n"},
        {"ogawa/curves1.abc", false, false, "really_long_curves_name HARO\n  Curve Geometry SMHO\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.file << (c.meshes ? " meshes" : "") << (c.fullScene ? " full" : ""));
        params.loadMeshes = c.meshes;
        params.loadFullScene = c.fullScene;
        params.parent = nullptr;
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference(c.file).c_str(), params);
        if (!*c.expected) {
            EXPECT_FALSE(root) << "nothing to import is a failed import";
            continue;
        }
        ASSERT_TRUE(root) << log.text();
        EXPECT_EQ(tree(root.get()), c.expected);
    }
}

// The curves archive as a groom: its strands, the shared "Groom" material on the
// "Curve Geometry" sub-mesh, points in archive units and the import scale on the
// object's transform.
TEST_F(AlembicImportTest, CurvesBecomeAGroom)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    for (const float scale : {1.0f, 0.01f}) {
        SCOPED_TRACE(scale);
        params.scale = scale;
        params.absoluteScale = true;
        params.parent = nullptr;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("ogawa/curves1.abc").c_str(), params);
        ASSERT_TRUE(root);
        ASSERT_EQ(root->children.size(), 1u);
        ASSERT_EQ(root->children[0]->getType(), HairSceneObject::kType);
        auto* hair = static_cast<HairSceneObject*>(root->children[0].get());
        EXPECT_TRUE(hair->flags & SceneObject::FlagCollapsed);
        EXPECT_GT(hair->getCurveDesc().curves.size(), 0u);
        EXPECT_GT(hair->getCurveDesc().controlPoints.size(), hair->getCurveDesc().curves.size());
        // Points stay in archive units whatever the scale.
        abc::Archive archive;
        FileStream file(reference("ogawa/curves1.abc").c_str(), FileStream::Read);
        ASSERT_TRUE(archive.open(&file)) << archive.error();
        abc::GroomDesc groom;
        abc::GroomNotes notes;
        std::string error;
        ASSERT_TRUE(abc::translateGroom(archive.top().child(0), 0.0, groom, notes, error)) << error;
        ASSERT_EQ(hair->getCurveDesc().controlPoints.size() * 4, groom.points.size());
        EXPECT_EQ(hair->getCurveDesc().controlPoints[0].x, groom.points[0]);
        EXPECT_FLOAT_EQ(hair->getLocalTransform().m[0], scale);
        ASSERT_EQ(hair->children.size(), 1u);
        const auto* sub = static_cast<const SubMeshSceneObject*>(hair->children[0].get());
        EXPECT_EQ(sub->name, "Curve Geometry");
        ASSERT_TRUE(sub->getMaterial());
        EXPECT_EQ(sub->getMaterial(), scene->materials.get("Groom"));
    }
}

// The curves archive into an external-model object: its groom gets a groom-cache
// deformer and is posed from the archive while shown; hidden, it is not posed.
TEST_F(AlembicImportTest, AGroomIsPosedFromTheArchiveOnlyWhileShown)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    AlembicCache::closeAlembicFiles();
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    scene->addObject(external.get());
    LogMark log;
    ASSERT_TRUE(external->loadModel(reference("ogawa/curves1.abc").string(), true)) << log.text();
    const ImportedAnimationSet& set = external->importedAnimationSet();
    std::vector<SceneObject*> grooms;
    scene->findObjectsByType(grooms, HairSceneObject::kType);
    ASSERT_EQ(grooms.size(), 1u);
    SceneObject* hair = grooms[0];
    ASSERT_TRUE(hair->animator && hair->animator->isLinked());
    ASSERT_NE(dynamic_cast<const AnimationDeformerGroomCache*>(
                  set.getAnimationDeformer(hair->animator->linkIndex, kGroomCacheDeformer)),
              nullptr);
    EXPECT_EQ(poseAlembicCacheDeformers(external.get(), set, 0.0f), 1u) << log.text();
    hair->setHidden(true, true);
    EXPECT_EQ(poseAlembicCacheDeformers(external.get(), set, 0.0f), 0u);
    hair->setHidden(false, true);
    EXPECT_EQ(poseAlembicCacheDeformers(external.get(), set, 0.0f), 1u);
}

// The animated cube into an external-model object: one clip with a record per node, a
// vertex-cache deformer for the deforming mesh, its object linked; posing it on a
// sample, halfway and past the end gives the blended source points through the maps;
// a cleared cache leaves the pose alone.
TEST_F(AlembicImportTest, AnimatedMeshIsPosedFromTheArchive)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("hdf5");
    AlembicCache::closeAlembicFiles();
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    scene->addObject(external.get());
    LogMark log;
    ASSERT_TRUE(external->loadModel(reference("hdf5/cube.abc").string(), true)) << log.text();
    ASSERT_TRUE(external->hasAnimationData());
    const ImportedAnimationSet& set = external->importedAnimationSet();
    AlembicReader* reader = AlembicCache::resolve(set.alembicSource);
    ASSERT_TRUE(reader);
    ASSERT_GT(reader->animationLength, 0.0f);
    const ImportedAnimation& clip = set.animations[0];
    EXPECT_EQ(clip.name, "DefaultAnimation");
    EXPECT_EQ(clip.objects.size(), reader->table.nodes().size());
    const std::vector<MeshSceneObject*> objects = allMeshes(external.get());
    ASSERT_EQ(objects.size(), 1u);
    MeshSceneObject* cube = objects[0];
    ASSERT_TRUE(cube->animator->isLinked());
    const uint32_t node = cube->animator->linkIndex;
    EXPECT_EQ(clip.objects[node].kind, "Mesh");
    ASSERT_TRUE(set.getAnimationDeformer(node, kVertexCacheDeformer));
    const abc::Node& meshNode = reader->table.nodes()[node];
    ASSERT_GE(meshNode.mesh.numSamples(), 2u);
    const std::vector<uint32_t> map = reader->meshMaps[node].vertexMap;
    ASSERT_EQ(map.size(), cube->getMesh()->vertexCount);

    const auto points = [&](uint32_t sample) {
        abc::PolyMeshSample s;
        std::string error;
        EXPECT_TRUE(meshNode.mesh.readSample(sample, s, error)) << error;
        return s.positions;
    };
    const std::vector<float> p0 = points(0), p1 = points(1);
    ASSERT_NE(p0, p1) << "the cube must move between its first two samples";
    const uint32_t last = meshNode.mesh.numSamples() - 1;
    const std::vector<float> pLast = points(last);
    const abc::TimeSampling& sampling = meshNode.mesh.timeSampling();
    const float start = reader->animationStart;
    const struct {
        const char* name;
        double time;  // archive time
        float w0, w1;  // weights of the first and second point sets
        const std::vector<float>* first;
        const std::vector<float>* second;
    } cases[] = {
        {"on sample 1", sampling.sampleTime(1), 0.0f, 1.0f, &p0, &p1},
        {"halfway", (sampling.sampleTime(0) + sampling.sampleTime(1)) / 2, 0.5f, 0.5f, &p0, &p1},
        {"far past the end: the first sample", sampling.sampleTime(last) + 1000.0, 0.0f, 1.0f, &pLast, &p0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(AlembicMeshConverter::deformMesh(reader, cube, float(c.time - start), node));
        const Mesh& mesh = *cube->getOriginalMesh();
        ASSERT_EQ(mesh.vertexCount, map.size());
        const float* positions = mesh.attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            for (int k = 0; k < 3; ++k) {
                const float expected =
                    ((*c.first)[map[v] * 3 + k] * c.w0 + (*c.second)[map[v] * 3 + k] * c.w1) * reader->sceneScale;
                ASSERT_NEAR(positions[v * 3 + k], expected, 1e-5f) << v;
            }
    }
    // Subdivided (Catmull-Clark), the cube shows each posed sample refined in place; its
    // base mesh stays the one the cache writes, pose after pose.
    cube->subdivision->enabled = true;
    cube->subdivision->level = 1;
    cube->updateSubDivMesh(true);
    ASSERT_GT(cube->getMesh()->vertexCount, map.size());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("subdivided, ") + c.name);
        const SmartReference<Mesh> smooth = cube->getMesh();
        ASSERT_TRUE(AlembicMeshConverter::deformMesh(reader, cube, float(c.time - start), node));
        EXPECT_EQ(cube->getMesh().get(), smooth.get()) << "refreshed, not subdivided again";
        ASSERT_EQ(cube->getOriginalMesh()->vertexCount, map.size());
        EXPECT_GT(cube->getMesh()->vertexCount, map.size()) << "still subdivided";
        EXPECT_EQ(cube->subdivision->appliedLevel, 1);
        const float* base = cube->getOriginalMesh()->attrib(Mesh::AttribPosition);
        EXPECT_NEAR(base[0], ((*c.first)[map[0] * 3] * c.w0 + (*c.second)[map[0] * 3] * c.w1) * reader->sceneScale,
                    1e-5f);
    }
    // In mode "Regular" the subdivided cube follows each sample in place: the same mesh
    // stays shown and equals the posed base subdivided again.
    cube->subdivision->mode = 1;
    ASSERT_TRUE(cube->setTessellationLevel(2, true));
    ASSERT_NE(cube->getMesh().get(), cube->getOriginalMesh().get());
    const auto shown = [&] {
        const Mesh& m = *cube->getMesh();
        return std::vector<float>(m.attrib(Mesh::AttribPosition),
                                  m.attrib(Mesh::AttribPosition) + size_t(m.vertexCount) * m.components(0));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("regular, ") + c.name);
        // Held, so a mesh made again could not take its address.
        const SmartReference<Mesh> regular = cube->getMesh();
        ASSERT_TRUE(AlembicMeshConverter::deformMesh(reader, cube, float(c.time - start), node));
        EXPECT_EQ(cube->getMesh().get(), regular.get()) << "refreshed, not subdivided again";
        const std::vector<float> refreshed = shown();
        ASSERT_TRUE(cube->setTessellationLevel(2, true));
        const std::vector<float> again = shown();
        ASSERT_EQ(again.size(), refreshed.size());
        for (size_t k = 0; k < again.size(); ++k)
            ASSERT_NEAR(refreshed[k], again[k], 1e-5f) << k;
    }
    cube->subdivision->mode = 0;
    cube->subdivision->enabled = false;
    cube->onSubdivChange();
    ASSERT_EQ(cube->getMesh()->vertexCount, map.size());

    // Through the scene's pose, at the timeline's time.
    EXPECT_EQ(poseAlembicCacheDeformers(external.get(), set, 0.0f), 1u);

    // A mesh of another size is not written.
    EXPECT_FALSE(AlembicMeshConverter::deformMesh(reader, cube, 0.0f, 0));
    EXPECT_FALSE(AlembicMeshConverter::deformMesh(nullptr, cube, 0.0f, node));
    EXPECT_FALSE(AlembicMeshConverter::deformMesh(reader, cube, 0.0f, 100000));

    // The scene was replaced: the handle is stale and nothing is posed.
    AlembicCache::closeAlembicFiles();
    EXPECT_EQ(AlembicCache::resolve(set.alembicSource), nullptr);
    const std::vector<float> kept(cube->getOriginalMesh()->attrib(Mesh::AttribPosition),
                                  cube->getOriginalMesh()->attrib(Mesh::AttribPosition) + map.size() * 3);
    EXPECT_EQ(poseAlembicCacheDeformers(external.get(), set, 0.5f), 0u);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), cube->getOriginalMesh()->attrib(Mesh::AttribPosition)));
}

// The cube under an animated transform, imported with animation: the mesh follows its
// record, whose first frame is the world transform at the start of the animated range
// (translation scaled); without animation it stands at its transform at time 0.
TEST_F(AlembicImportTest, MeshUnderAnimatedTransformFollowsItsRecord)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    for (const bool animation : {false, true}) {
        SCOPED_TRACE(animation ? "with animation" : "without");
        SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
        external->convertUnits = false;
        scene->document->globalScale = 2.0f;
        ASSERT_TRUE(external->loadModel(reference("ogawa/cube.abc").string(), animation));
        const std::vector<MeshSceneObject*> objects = allMeshes(external.get());
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->animator->isLinked(), animation);
        AlembicReader* reader = AlembicCache::getAlembicResource(reference("ogawa/cube.abc").c_str(), false);
        ASSERT_TRUE(reader);
        ASSERT_GT(reader->animationLength, 0.0f);
        const uint32_t node = 2;
        ASSERT_EQ(reader->table.nodes()[node].name, "cube1Shape");
        double world[16];
        reader->table.worldTransform(node, animation ? reader->animationStart : 0.0, world);
        const matrix placed = objects[0]->getWorldTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(placed.m[k], float(world[k]) * (k >= 12 && k < 15 ? 2.0f : 1.0f), 1e-4f) << k;
    }
}

// A mesh whose faces change between its two samples (0 and 1 s): a quad, then the quad
// and a triangle. No normals are stored.
std::string resizingMeshArchive()
{
    using namespace abc;
    using namespace abc::test;
    OgawaWriter w;
    const std::vector<float> points[2] = {{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                                          {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 0, 0}};
    const std::vector<int32_t> counts[2] = {{4}, {4, 3}};
    const std::vector<int32_t> indices[2] = {{0, 1, 2, 3}, {0, 1, 2, 3, 1, 4, 2}};
    std::vector<TestPropertyHeader> headers;
    std::vector<uint64_t> groups;
    groups.push_back(arrayProperty(w, "P", Pod::F32, 3, points, headers));
    groups.push_back(arrayProperty(w, ".faceCounts", Pod::I32, 1, counts, headers));
    groups.push_back(arrayProperty(w, ".faceIndices", Pod::I32, 1, indices, headers));
    groups.push_back(w.data(propertyHeaderBytes(headers)));
    const uint64_t geom = w.group(groups);
    const uint64_t props = w.group({geom, w.data(propertyHeaderBytes({property(".geom", PropertyType::Compound)}))});
    const uint64_t mesh = w.group({props, w.data(objectHeaderBytes({}))});
    const uint64_t top = w.group({0, mesh, w.data(objectHeaderBytes({{"mesh", "schema=AbcGeom_PolyMesh_v1", 0xFF}}))});
    finishArchive(w, top);
    const std::vector<uint8_t>& bytes = w.bytes();
    return std::string(bytes.begin(), bytes.end());
}

// Posing a mesh whose faces change builds it anew; its sub-meshes keep the user's names
// and materials by position (surplus ones write into the last section), and an enabled
// subdivision is switched off with a warning.
TEST_F(AlembicImportTest, ResizingMeshIsRebuiltKeepingSubMeshes)
{
    const std::string file = write("resizing.abc", resizingMeshArchive());
    for (const bool twoSubMeshes : {false, true}) {
        SCOPED_TRACE(twoSubMeshes ? "two sub-meshes into one section" : "one sub-mesh");
        SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
        LogMark log;
        ASSERT_TRUE(external->loadModel(file, true)) << log.text();
        ASSERT_TRUE(external->hasAnimationData()) << log.text();
        AlembicReader* reader = AlembicCache::resolve(external->importedAnimationSet().alembicSource);
        ASSERT_TRUE(reader);
        const std::vector<MeshSceneObject*> objects = allMeshes(external.get());
        ASSERT_EQ(objects.size(), 1u);
        MeshSceneObject* mesh = objects[0];
        const uint32_t node = mesh->animator->linkIndex;
        ASSERT_TRUE(external->importedAnimationSet().getAnimationDeformer(node, kVertexCacheDeformer));
        EXPECT_EQ(mesh->getMesh()->indexCount, 6u);
        ASSERT_EQ(subMeshes(mesh).size(), 1u);
        SmartReference<Material> gold = scene->materials.create("Gold", nullptr);
        subMeshes(mesh)[0]->name = "Body";
        subMeshes(mesh)[0]->setMaterial(gold, false);
        if (twoSubMeshes) {
            SmartReference<SubMeshSceneObject> eyes(new SubMeshSceneObject(scene.get()));
            eyes->name = "Eyes";
            mesh->addChild(eyes.get(), false);
        }
        ASSERT_TRUE(mesh->subdivision);
        mesh->subdivision->enabled = true;

        LogMark posed;
        ASSERT_TRUE(AlembicMeshConverter::deformMesh(reader, mesh, 1.0f - reader->animationStart, node)) << posed.text();
        EXPECT_EQ(mesh->getMesh()->indexCount, 9u);
        ASSERT_EQ(subMeshes(mesh).size(), 1u);
        EXPECT_EQ(subMeshes(mesh)[0]->name, twoSubMeshes ? "Eyes" : "Body");
        EXPECT_EQ(subMeshes(mesh)[0]->getMaterial(), twoSubMeshes ? scene->materials.get("Eyes") : gold.get());
        EXPECT_FALSE(mesh->subdivision->enabled);
        EXPECT_TRUE(posed.contains("Subdiv for resizing alembic meshes not yet supported")) << posed.text();
    }
}

// What a scene read gives back holds cache deformers that read the archive the cache
// already holds open for the file: a second object of the file opens nothing and both
// pose. After the scene is replaced the first to attach opens the file, the next shares
// it; an archive that is gone is warned about and leaves the set unposed.
TEST_F(AlembicImportTest, ReadObjectsShareTheOpenArchive)
{
    const std::string file = write("shared.abc", resizingMeshArchive());
    AlembicCache::closeAlembicFiles();
    SmartReference<ExternalSceneObject> imported(new ExternalSceneObject(scene.get()));
    scene->addObject(imported.get());
    ASSERT_TRUE(imported->loadModel(file, true));
    ASSERT_TRUE(imported->hasAnimationData());
    const AlembicHandle importedHandle = imported->importedAnimationSet().alembicSource;
    AlembicReader* reader = AlembicCache::resolve(importedHandle);
    ASSERT_TRUE(reader);
    ASSERT_EQ(allMeshes(imported.get()).size(), 1u);
    const uint32_t node = allMeshes(imported.get())[0]->animator->linkIndex;
    const float oneSecond = 1.0f - reader->animationStart;

    // An object as a scene read leaves it: the path, the set with its clip and deformer
    // but no archive, and a mesh linked to its record.
    const auto readObject = [&]() {
        SmartReference<ExternalSceneObject> object(new ExternalSceneObject(scene.get()));
        object->path = imported->path;
        scene->addObject(object.get());
        importAlembicAnimations(*reader, object->importedAnimationSet(), 1.0f);
        object->importedAnimationSet().alembicSource = AlembicHandle();
        SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
        mesh->name = "mesh";
        object->addChild(mesh.get(), false);
        EXPECT_TRUE(mesh->animator->linkToExternalAnimationData(node));
        return object;
    };
    SmartReference<ExternalSceneObject> second = readObject(), third = readObject(), fourth = readObject(),
                                        gone = readObject();
    const auto posesAtOneSecond = [&](ExternalSceneObject* object) {
        const uint32_t posed = poseAlembicCacheDeformers(object, object->importedAnimationSet(), oneSecond);
        const std::vector<MeshSceneObject*> objects = allMeshes(object);
        return posed == 1 && objects.size() == 1 && objects[0]->getMesh() && objects[0]->getMesh()->indexCount == 9;
    };
    const auto opened = [](const LogMark& log) {
        size_t count = 0;
        for (size_t at = log.text().find("Opening archive"); at != std::string::npos;
             at = log.text().find("Opening archive", at + 1))
            ++count;
        return count;
    };

    {
        SCOPED_TRACE("the file is open from the import");
        LogMark log;
        ASSERT_TRUE(second->attachAnimationArchive()) << log.text();
        EXPECT_EQ(opened(log), 0u) << log.text();
        EXPECT_EQ(AlembicCache::size(), 1u);
        EXPECT_EQ(AlembicCache::resolve(second->importedAnimationSet().alembicSource), reader);
        EXPECT_TRUE(posesAtOneSecond(imported.get()));
        EXPECT_TRUE(posesAtOneSecond(second.get()));
    }
    {
        SCOPED_TRACE("the scene was replaced");
        AlembicCache::closeAlembicFiles();
        LogMark log;
        ASSERT_TRUE(third->attachAnimationArchive()) << log.text();
        ASSERT_TRUE(fourth->attachAnimationArchive()) << log.text();
        EXPECT_EQ(opened(log), 1u) << log.text();
        EXPECT_EQ(AlembicCache::size(), 1u);
        AlembicReader* shared = AlembicCache::resolve(third->importedAnimationSet().alembicSource);
        ASSERT_TRUE(shared);
        EXPECT_EQ(AlembicCache::resolve(fourth->importedAnimationSet().alembicSource), shared);
        EXPECT_TRUE(posesAtOneSecond(third.get()));
        EXPECT_TRUE(posesAtOneSecond(fourth.get()));
    }
    {
        SCOPED_TRACE("the archive is gone");
        AlembicCache::closeAlembicFiles();
        fs::remove(file);
        LogMark log;
        EXPECT_FALSE(gone->attachAnimationArchive());
        EXPECT_TRUE(log.contains("Animated set references alembic resource - file")) << log.text();
        EXPECT_TRUE(gone->hasAnimationData());
        EXPECT_EQ(AlembicCache::resolve(gone->importedAnimationSet().alembicSource), nullptr);
        EXPECT_EQ(poseAlembicCacheDeformers(gone.get(), gone->importedAnimationSet(), oneSecond), 0u);
    }
}

// The animated cube saved with its scene and read back after the archives were closed:
// the imported animation comes from the scene file ("hasAnims" set), the read set opens
// the archive again, and the cube poses at two times as before saving.
TEST_F(AlembicImportTest, ImportedAnimationSurvivesSaveAndReload)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("hdf5");
    AlembicCache::closeAlembicFiles();
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    scene->addObject(external.get());
    LogMark log;
    ASSERT_TRUE(external->loadModel(reference("hdf5/cube.abc").string(), true)) << log.text();
    ASSERT_TRUE(external->hasAnimationData());
    const float length = float(external->importedAnimationSet().animations.at(0).length);
    ASSERT_GT(length, 0.0f);
    const float times[] = {0.25f * length, 0.75f * length};
    const auto pose = [](Scene& where, float time) {
        std::vector<SceneObject*> found;
        where.findObjectsByType(found, ExternalSceneObject::kType);
        EXPECT_EQ(found.size(), 1u);
        auto* object = static_cast<ExternalSceneObject*>(found.at(0));
        SceneObjectAnimator::poseObjects(&where, time, true);
        EXPECT_EQ(poseAlembicCacheDeformers(object, object->importedAnimationSet(), time), 1u);
        const std::vector<MeshSceneObject*> meshes = allMeshes(object);
        EXPECT_EQ(meshes.size(), 1u);
        const Mesh& mesh = *meshes.at(0)->getOriginalMesh();
        const matrix world = meshes.at(0)->getWorldTransform();
        std::vector<float> out(size_t(mesh.vertexCount) * 3);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            world.mulPoint3fv(&out[size_t(v) * 3], mesh.attrib(Mesh::AttribPosition) + size_t(v) * 3);
        return out;
    };
    const std::vector<float> before[2] = {pose(*scene, times[0]), pose(*scene, times[1])};
    ASSERT_NE(before[0], before[1]) << "the cube must move between the two times";
    const std::string saved = qorv::testing::writeScene(*scene);

    AlembicCache::closeAlembicFiles();
    SmartReference<Scene> reloaded(new Scene(nullptr, true));
    ASSERT_EQ(qorv::testing::readScene(*reloaded, saved), 1) << log.text();
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(times[t]);
        const std::vector<float> after = pose(*reloaded, times[t]);
        ASSERT_EQ(after.size(), before[t].size());
        for (size_t k = 0; k < after.size(); ++k)
            ASSERT_NEAR(after[k], before[t][k], 1e-5f) << k;
    }
}

// The scene's streamed pose follows the model's animation set like its transforms: the
// resizing mesh shows its second sample at 1 s, and its first on the base pose.
TEST_F(AlembicImportTest, StreamedPoseFollowsTheAnimationSet)
{
    const std::string file = write("chosen.abc", resizingMeshArchive());
    AlembicCache::closeAlembicFiles();
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    scene->addObject(external.get());
    ASSERT_TRUE(external->loadModel(file, true));
    ASSERT_EQ(allMeshes(external.get()).size(), 1u);
    MeshSceneObject* mesh = allMeshes(external.get())[0];
    const struct {
        const char* what;
        uint32_t selected;
        uint32_t indices;
    } cases[] = {{"the take", 0, 9}, {"the base pose", 1, 6}, {"the take again", 0, 9}};
    scene->timeline->setCurrentFrame(30);  // 1 s at 30 frames per second
    ASSERT_FLOAT_EQ(scene->timeline->currentTime(), 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        external->animations.selectedAnimation = c.selected;
        SceneObjectAnimator::poseObjects(scene.get(), scene->timeline->currentTime(), true);
        ASSERT_TRUE(mesh->getMesh());
        EXPECT_EQ(mesh->getMesh()->indexCount, c.indices);
    }
}

// Scene files of version 4032 or older put the imported objects at the timeline's time
// after reading; later ones leave their animators alone.
TEST_F(AlembicImportTest, OlderScenesSetImportedObjectsToTheTimelineTime)
{
    const std::string file = write("older.abc", resizingMeshArchive());
    for (const uint32_t version : {4032u, 4033u}) {
        SCOPED_TRACE(version);
        SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
        scene->addObject(external.get());
        ASSERT_TRUE(external->loadModel(file, true));
        MeshSceneObject* mesh = allMeshes(external.get()).at(0);
        mesh->animator->currentTime = -1.0f;
        external->animator->currentTime = -1.0f;
        scene->timeline->updateCurrentTime(0.5f, false);
        const float now = scene->timeline->currentTime();
        scene->appVersion = version;
        external->readFinalize(Serializer::HintSceneFile);
        const float expected = version <= 4032 ? now : -1.0f;
        EXPECT_EQ(external->animator->currentTime, expected);
        EXPECT_EQ(mesh->animator->currentTime, expected);
    }
}

// The import scale: the file unit (or centimetres when the file's own unit is asked for,
// an archive declaring none) into the scene unit, times the scale; an absolute scale is
// the whole factor. A reference object of an older scene imports without conversion.
TEST_F(AlembicImportTest, ImportScaleFollowsTheUnitSettings)
{
    const uint32_t mm = 0, cm = 1, m = 2;
    const struct {
        const char* name;
        uint32_t fileUnit, sceneUnit;
        float scale;
        bool useFileUnits, absolute;
        float expected;
    } cases[] = {
        {"centimetres to centimetres", cm, cm, 1.0f, false, false, 1.0f},
        {"millimetres to metres", mm, m, 1.0f, false, false, 0.001f},
        {"the archive's own unit into metres", mm, m, 3.0f, true, false, 0.03f},
        {"absolute", mm, m, 2.0f, true, true, 2.0f},
    };
    for (const auto& c : cases) {
        ModelLoader::Params p;
        p.fileUnit = c.fileUnit;
        p.sceneUnit = c.sceneUnit;
        p.scale = c.scale;
        p.useFileUnits = c.useFileUnits;
        p.absoluteScale = c.absolute;
        EXPECT_FLOAT_EQ(AlembicReader::importScale(p), c.expected) << c.name;
    }

    const std::string file = write("units.abc", resizingMeshArchive());
    scene->document->sceneUnits = m;
    scene->document->importUnits = cm;
    scene->document->useFileUnits = true;
    scene->document->globalScale = 1.0f;
    for (const bool convert : {true, false}) {
        SCOPED_TRACE(convert ? "converted" : "older scene: not converted");
        SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
        external->convertUnits = convert;
        ASSERT_TRUE(external->loadModel(file, false));
        const std::vector<MeshSceneObject*> objects = allMeshes(external.get());
        ASSERT_EQ(objects.size(), 1u);
        const Mesh& mesh = *objects[0]->getMesh();
        float largest = 0.0f;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            largest = std::max(largest, mesh.attrib(Mesh::AttribPosition)[v * 3]);
        EXPECT_FLOAT_EQ(largest, convert ? 0.01f : 1.0f);
    }
}

// The HDF5 archives import through the same layer: the animated cube at its first
// sample (8 points, normals per corner: 24 vertices), the transform-only archive as no
// meshes, neither failing.
TEST_F(AlembicImportTest, ReferenceHdf5Archives)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("hdf5");
    {
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("hdf5/cube.abc").c_str(), params);
        ASSERT_TRUE(root) << log.text();
        EXPECT_TRUE(log.contains("Loading HDF5 file")) << log.text();
        EXPECT_TRUE(log.contains("Loaded 6 objects total:")) << log.text();
        EXPECT_TRUE(log.contains("1 meshes"));
        EXPECT_TRUE(log.contains("4 xform nodes"));
        const std::vector<MeshSceneObject*> objects = meshes(root);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(objects[0]->name, "pCubeShape1");
        ASSERT_TRUE(objects[0]->getMesh());
        EXPECT_EQ(objects[0]->getMesh()->vertexCount, 24u);
        EXPECT_EQ(objects[0]->getMesh()->indexCount, 36u);
    }
    {
        LogMark log;
        SmartReference<SceneObject> root = ModelLoader::readFile(reference("hdf5/xforms.abc").c_str(), params);
        EXPECT_TRUE(log.contains("Loaded 4 objects total:")) << log.text();
        EXPECT_TRUE(meshes(root).empty());
    }
}

// The cache: keyed by the path's exact bytes, reloaded at the same index, keeping a
// failed entry, and cleared so that earlier handles resolve to nothing.
TEST_F(AlembicImportTest, ArchiveCache)
{
    SKIP_WITHOUT_REFERENCE_ARCHIVES("ogawa");
    AlembicCache::closeAlembicFiles();
    const std::string cube = reference("ogawa/cube.abc").string();
    const std::string sameFile = reference("ogawa/../ogawa/cube.abc").string();
    AlembicHandle first, again, other, missing;
    AlembicReader* a = AlembicCache::getAlembicResource(cube.c_str(), false, &first);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->table.nodes().size(), 3u);
    EXPECT_EQ(a->table.nodes()[0].name, "GROOT");
    EXPECT_EQ(AlembicCache::getAlembicResource(cube.c_str(), false), a);
    // Reload reads again into the same entry.
    EXPECT_EQ(AlembicCache::getAlembicResource(cube.c_str(), true, &again), a);
    EXPECT_EQ(again.index, first.index);
    EXPECT_EQ(a->table.nodes().size(), 3u);
    // Another spelling of the same file is another entry.
    AlembicReader* b = AlembicCache::getAlembicResource(sameFile.c_str(), false, &other);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(AlembicCache::size(), 2u);
    // A missing file stays cached, unreadable.
    LogMark log;
    EXPECT_FALSE(AlembicCache::getAlembicResource((folder / "absent.abc").c_str(), false, &missing));
    EXPECT_TRUE(log.contains("AlembicReader::getAlembicResource - Error opening file")) << log.text();
    EXPECT_EQ(AlembicCache::size(), 3u);
    EXPECT_FALSE(AlembicCache::resolve(missing));

    AlembicCache::scaleUnitsForOpenFiles(0.01f);
    EXPECT_FLOAT_EQ(a->sceneScale, 0.01f);
    EXPECT_EQ(AlembicCache::resolve(first), a);
    AlembicCache::closeAlembicFiles();
    EXPECT_EQ(AlembicCache::size(), 0u);
    EXPECT_FALSE(AlembicCache::resolve(first));
    EXPECT_FALSE(AlembicCache::resolve(other));
}

// What cannot be read says why, and leaves nothing behind.
TEST_F(AlembicImportTest, UnreadableArchives)
{
    const struct { const char* name; std::string bytes; const char* message; } cases[] = {
        {"png.abc", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), "is not a valid Alembic archive"},
        {"cut.abc", std::string("Ogawa\xff\0\x01\x40\0\0\0\0\0\0\0", 16), "root group outside the file"},
        {"hdf5.abc", std::string("\x89HDF\r\n\x1a\n", 8) + std::string(64, '\0'), "HDF5 file cannot be opened"},
    };
    for (const auto& c : cases) {
        LogMark log;
        EXPECT_FALSE(load(c.name, c.bytes)) << c.name;
        EXPECT_TRUE(log.contains(c.message)) << c.name << ": " << log.text();
    }
}

}  // namespace
