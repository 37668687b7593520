// FBX files imported through the model loader into scene objects: the objects made
// per node, their hierarchy, transforms, visibility, sub-meshes, cameras and lights.

#include "core/FileSystem.h"
#include "core/Log.h"
#include "geometry/MeshEditor.h"
#include "io/ExternalSceneObject.h"
#include "io/ImportTestSupport.h"
#include "io/MaterialImportTestSupport.h"
#include "io/fbx/FBXTestUtil.h"
#include "scene/SceneObjectAnimator.h"

#include "material/MaterialTypes.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/LightSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace qorv {
namespace {

using testing::ImportTest;

std::string fixture(const char* name) { return std::string(LANTRIX_FBX_FIXTURES) + "/" + name; }

// The positions an object shows, three floats a vertex.
std::vector<float> shownPositions(const MeshSceneObject& object)
{
    const Mesh& mesh = *object.getMesh();
    std::vector<float> out;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        out.insert(out.end(), mesh.attrib(0) + size_t(v) * mesh.components(0),
                   mesh.attrib(0) + size_t(v) * mesh.components(0) + 3);
    return out;
}

SceneObject* child(const SmartReference<SceneObject>& root, const char* name)
{
    return root ? root->findChild(name) : nullptr;
}

// The mesh's bounds after its object's world transform.
void worldBounds(const MeshSceneObject& object, float lo[3], float hi[3])
{
    const Mesh& mesh = *object.getMesh();
    const matrix world = object.getWorldTransform();
    for (int k = 0; k < 3; ++k)
        lo[k] = FLT_MAX, hi[k] = -FLT_MAX;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        float p[3];
        world.mulPoint3fv(p, mesh.attrib(Mesh::AttribPosition) + 3ull * v);
        for (int k = 0; k < 3; ++k)
            lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
}

// An ASCII file: the objects and connections sections as given.
std::string asciiScene(const std::string& objects, const std::string& connections)
{
    return "; FBX 7.4.0 project file\nGlobalSettings: {\n Properties70: {\n }\n}\nObjects: {\n" + objects +
           "\n}\nConnections: {\n" + connections + "\n}\n";
}

std::string prop(const char* name, double x)
{
    return std::string("  P: \"") + name + "\", \"double\", \"Number\", \"\"," + std::to_string(x) + "\n";
}

std::string model(int id, const char* name, const char* kind, const std::string& props = "")
{
    return "Model: " + std::to_string(id) + ", \"Model::" + name + "\", \"" + kind + "\" {\n Properties70: {\n" +
           props + " }\n}\n";
}

std::string attribute(int id, const char* kind, const std::string& props)
{
    return "NodeAttribute: " + std::to_string(id) + ", \"NodeAttribute::" + kind + "\", \"" + kind +
           "\" {\n Properties70: {\n" + props + " }\n}\n";
}

// A quad and two triangles with materials 1, 0, 1 when `materials`; one triangle otherwise.
std::string geometry(int id, bool materials)
{
    if (!materials)
        return "Geometry: " + std::to_string(id) +
               ", \"Geometry::G\", \"Mesh\" {\n Vertices: *9 {\n  a: 0,0,0,1,0,0,0,1,0\n }\n"
               " PolygonVertexIndex: *3 {\n  a: 0,1,-3\n }\n}\n";
    return "Geometry: " + std::to_string(id) +
           ", \"Geometry::G\", \"Mesh\" {\n Vertices: *30 {\n  a: 0,0,0,1,0,0,1,1,0,0,1,0,5,0,0,6,0,0,5,1,0,9,0,0,"
           "10,0,0,9,1,0\n }\n PolygonVertexIndex: *10 {\n  a: 0,1,2,-4,4,5,-7,7,8,-10\n }\n"
           " LayerElementMaterial: 0 {\n  MappingInformationType: \"ByPolygon\"\n"
           "  ReferenceInformationType: \"IndexToDirect\"\n  Materials: *3 {\n   a: 1,0,1\n  }\n }\n}\n"
           "Material: 10, \"Material::Red\", \"\" {\n}\nMaterial: 11, \"Material::Blue\", \"\" {\n}\n";
}

std::string vec(const char* name, double x, double y, double z)
{
    return std::string("  P: \"") + name + "\", \"Vector3D\", \"Vector\", \"\"," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(z) + "\n";
}

std::string link(int from, int to) { return "C: \"OO\"," + std::to_string(from) + "," + std::to_string(to) + "\n"; }

class FBXSceneImport : public ImportTest {
protected:
    // A fixture file loaded whole into a new external-model object, with its animation
    // unless told otherwise; null when the load fails.
    SmartReference<ExternalSceneObject> loadWhole(const char* file, bool animated = true)
    {
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
        model->fullScene = true;
        if (!model->loadModel(fixture(file), animated))
            return SmartReference<ExternalSceneObject>();
        return model;
    }
};

// The object of that name anywhere below root.
SceneObject* descendant(SceneObject* root, const char* name)
{
    if (!root)
        return nullptr;
    if (SceneObject* c = root->findChild(name))
        return c;
    for (const auto& c : root->children)
        if (SceneObject* found = descendant(c.get(), name))
            return found;
    return nullptr;
}

// Imported with animation into an external-model object: the object keeps the set, every
// object made follows its record, and at the first frame everything stands where the
// import without animation puts it.
TEST_F(FBXSceneImport, AnimationGoesToTheExternalObjectAndLinksItsObjects)
{
    const SmartReference<ExternalSceneObject> moving = loadWhole("skin7400.fbx");
    ASSERT_NE(moving.get(), nullptr);
    ASSERT_TRUE(moving->hasAnimationData());
    ASSERT_EQ(moving->importedAnimationSet().getNumAnimations(), 1u);
    EXPECT_EQ(moving->importedAnimationSet().animations[0].frameCount, 61u);
    EXPECT_TRUE(moving->animator->isLinked());
    EXPECT_EQ(moving->animator->linkIndex, 0u);

    const SmartReference<ExternalSceneObject> still = loadWhole("skin7400.fbx", false);
    ASSERT_NE(still.get(), nullptr);
    EXPECT_FALSE(still->hasAnimationData());
    EXPECT_FALSE(still->animator->isLinked());

    for (const char* name : {"Body", "Rig", "Bone1", "Bone2"}) {
        SCOPED_TRACE(name);
        SceneObject* a = descendant(moving.get(), name);
        SceneObject* b = descendant(still.get(), name);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(a->animator->isLinked());
        EXPECT_FALSE(b->animator->isLinked());
        const matrix wa = a->getWorldTransform(), wb = b->getWorldTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(wa.m[k], wb.m[k], 1e-4) << k;
    }
    // The skinned mesh keeps its vertex order for the deformers; without animation it is
    // an ordinary static mesh.
    auto* body = static_cast<MeshSceneObject*>(descendant(moving.get(), "Body"));
    auto* stillBody = static_cast<MeshSceneObject*>(descendant(still.get(), "Body"));
    EXPECT_TRUE(body->getMesh()->dynamic);
    EXPECT_FALSE(stillBody->getMesh()->dynamic);
    const auto* skeleton = static_cast<const AnimationDeformerSkeleton*>(
        moving->importedAnimationSet().getAnimationDeformer(body->animator->linkIndex, kSkeletonDeformer));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->restTangents.size(), size_t(body->getMesh()->vertexCount) * 3);

    // Moved where no record can be found, an object lets go of its link and stays put.
    SceneObject* bone2 = descendant(moving.get(), "Bone2");
    SmartReference<SceneObject> keepBone(bone2);
    const matrix before = bone2->getWorldTransform();
    still->addChild(bone2, true);
    EXPECT_FALSE(bone2->animator->isLinked());
    const matrix after = bone2->getWorldTransform();
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(after.m[k], before.m[k], 1e-4) << k;

    // Reloading replaces the records rather than adding to them.
    ASSERT_TRUE(moving->loadModel(fixture("skin7400.fbx"), true));
    EXPECT_EQ(moving->importedAnimationSet().getNumAnimations(), 1u);
    EXPECT_EQ(moving->importedAnimationSet().numDeformers(), 1u);

    // A plain group has nowhere to keep animation: nothing is linked.
    params.loadAnimation = true;
    SmartReference<SceneObject> group = ModelLoader::readFile(fixture("skin7400.fbx").c_str(), params);
    ASSERT_NE(group, nullptr);
    SceneObject* groupBody = descendant(group.get(), "Body");
    ASSERT_NE(groupBody, nullptr);
    EXPECT_FALSE(groupBody->animator->isLinked());
    EXPECT_FALSE(static_cast<MeshSceneObject*>(groupBody)->getMesh()->dynamic);
}

// Posed at a time, the linked bones follow their records: some bone moves between the
// first frame and one second in, and posing at the first frame again gives the import pose.
TEST_F(FBXSceneImport, LinkedObjectsFollowTheirRecordsWhenPosed)
{
    const SmartReference<ExternalSceneObject> moving = loadWhole("skin7400.fbx");
    ASSERT_NE(moving.get(), nullptr);
    bool someBoneMoved = false;
    for (const char* name : {"Rig", "Bone1", "Bone2"}) {
        SCOPED_TRACE(name);
        SceneObject* bone = descendant(moving.get(), name);
        ASSERT_NE(bone, nullptr);
        ASSERT_TRUE(bone->animator->isLinked());
        const matrix imported = bone->getWorldTransform();
        bone->animator->setCurrentTime(1.0f, false);
        const matrix later = bone->getWorldTransform();
        for (int k = 0; k < 16; ++k)
            someBoneMoved |= std::fabs(later.m[k] - imported.m[k]) > 1e-3f;
        bone->animator->setCurrentTime(0.0f, false);
        const matrix again = bone->getWorldTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(again.m[k], imported.m[k], 1e-4) << k;
    }
    EXPECT_TRUE(someBoneMoved);
}

// The skinned body follows its bones: posed one second in, its vertices move; posed at
// the first frame again, they come back.
TEST_F(FBXSceneImport, SkinnedMeshFollowsItsBonesWhenPosed)
{
    const SmartReference<ExternalSceneObject> moving = loadWhole("skin7400.fbx");
    ASSERT_NE(moving.get(), nullptr);
    auto* body = static_cast<MeshSceneObject*>(descendant(moving.get(), "Body"));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->getMesh() && body->getMesh()->dynamic);
    const Mesh& mesh = *body->getMesh();
    const uint32_t width = mesh.components(0);
    ASSERT_GE(width, 3u);
    const auto positions = [&] {
        return std::vector<float>(mesh.attrib(0), mesh.attrib(0) + size_t(mesh.vertexCount) * width);
    };
    body->animator->setCurrentTime(0.0f, true);
    const std::vector<float> first = positions();
    body->animator->setCurrentTime(1.0f, false);
    const std::vector<float> later = positions();
    float largest = 0;
    for (size_t k = 0; k < first.size(); ++k) {
        ASSERT_TRUE(std::isfinite(later[k])) << k;
        largest = std::max(largest, std::fabs(later[k] - first[k]));
    }
    EXPECT_GT(largest, 1e-3f);
    body->animator->setCurrentTime(0.0f, false);
    const std::vector<float> again = positions();
    for (size_t k = 0; k < first.size(); ++k)
        EXPECT_NEAR(again[k], first[k], 1e-5) << k;
}

// Posed, the skinned body keeps unit normals and a tangent frame for its normal maps: the
// bind pose's, turned with the bones. The file brings no normals, so the bind normals are
// made as the mesh's own were. A new tangent method makes the bind frame again, and the
// pose shows it at once.
TEST_F(FBXSceneImport, SkinnedFramesComeFromTheBodysTangentMethod)
{
    const SmartReference<ExternalSceneObject> moving = loadWhole("skin7400.fbx");
    ASSERT_NE(moving.get(), nullptr);
    auto* body = static_cast<MeshSceneObject*>(descendant(moving.get(), "Body"));
    ASSERT_NE(body, nullptr);
    // Normals, tangents, bitangents: three floats a vertex each, one after the other.
    const auto frames = [&] {
        const Mesh& mesh = *body->getMesh();
        std::vector<float> out;
        for (uint32_t slot : {uint32_t(Mesh::AttribNormal), uint32_t(Mesh::AttribTangent),
                              uint32_t(Mesh::AttribBitangent)}) {
            EXPECT_NE(mesh.attrib(slot), nullptr) << slot;
            if (!mesh.attrib(slot))
                return out;
            for (uint32_t v = 0; v < mesh.vertexCount; ++v)
                out.insert(out.end(), mesh.attrib(slot) + size_t(v) * mesh.components(slot),
                           mesh.attrib(slot) + size_t(v) * mesh.components(slot) + 3);
        }
        return out;
    };
    const auto expectUnitFrames = [](const std::vector<float>& f, const char* when) {
        ASSERT_FALSE(f.empty()) << when;
        for (size_t v = 0; v + 2 < f.size(); v += 3)
            EXPECT_NEAR(std::sqrt(f[v] * f[v] + f[v + 1] * f[v + 1] + f[v + 2] * f[v + 2]), 1.0f, 1e-3f)
                << when << ", vector " << v / 3;
    };
    const std::vector<float> imported = frames();
    expectUnitFrames(imported, "imported");
    body->animator->setCurrentTime(0.0f, true);
    const std::vector<float> first = frames();
    ASSERT_EQ(first.size(), imported.size());
    // The file has no texture coordinates, so only the normals are fixed by the pose.
    for (size_t k = 0; k < first.size() / 3; ++k)
        EXPECT_NEAR(first[k], imported[k], 1e-5f) << "the first frame has the bind normals, " << k;
    body->animator->setCurrentTime(1.0f, false);
    expectUnitFrames(frames(), "posed");

    const int32_t other = body->getRenderable().tangentMode == 2 ? 3 : 2;
    body->assignTangentMode(other);
    const std::vector<float> remade = frames();
    expectUnitFrames(remade, "a new method");
    body->animator->setCurrentTime(0.0f, false);
    body->animator->setCurrentTime(1.0f, false);
    const std::vector<float> again = frames();
    ASSERT_EQ(again.size(), remade.size());
    for (size_t k = 0; k < again.size(); ++k)
        EXPECT_NEAR(again[k], remade[k], 1e-5f) << "the pose keeps the new method's frame, " << k;
}

// Subdivided, the skinned body still follows its bones: each pose deforms the base mesh
// the rig was bound to and shows it subdivided again, with nothing logged; the shown
// vertices move with the pose and come back with it.
TEST_F(FBXSceneImport, SubdividedSkinnedMeshFollowsItsBonesWhenPosed)
{
    const SmartReference<ExternalSceneObject> moving = loadWhole("skin7400.fbx");
    ASSERT_NE(moving.get(), nullptr);
    auto* body = static_cast<MeshSceneObject*>(descendant(moving.get(), "Body"));
    ASSERT_NE(body, nullptr);
    const uint32_t baseVertices = body->getMesh()->vertexCount;
    body->subdivision->enabled = true;
    body->subdivision->level = 1;
    body->updateSubDivMesh(true);
    ASSERT_GT(body->getMesh()->vertexCount, baseVertices) << "the subdivided mesh is shown";
    const auto shown = [&] {
        const Mesh& mesh = *body->getMesh();
        const uint32_t width = mesh.components(0);
        std::vector<float> out;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            out.insert(out.end(), mesh.attrib(0) + size_t(v) * width, mesh.attrib(0) + size_t(v) * width + 3);
        return out;
    };
    const uint32_t logStart = Log::getBufferLength(false);
    body->animator->setCurrentTime(0.0f, true);
    const std::vector<float> first = shown();
    body->animator->setCurrentTime(1.0f, false);
    const std::vector<float> later = shown();
    body->animator->setCurrentTime(0.0f, false);
    const std::vector<float> again = shown();
    std::string log;
    Log::getBuffer(log, false);
    EXPECT_EQ(log.substr(std::min<size_t>(logStart, log.size())).find("unexpected vertex count"), std::string::npos);
    EXPECT_GT(body->getMesh()->vertexCount, baseVertices) << "still subdivided after posing";
    ASSERT_EQ(later.size(), first.size());
    ASSERT_EQ(again.size(), first.size());
    float largest = 0;
    for (size_t k = 0; k < first.size(); ++k) {
        ASSERT_TRUE(std::isfinite(later[k])) << k;
        largest = std::max(largest, std::fabs(later[k] - first[k]));
        EXPECT_NEAR(again[k], first[k], 1e-4) << k;
    }
    EXPECT_GT(largest, 1e-3f) << "the shown vertices follow the pose";

    // Posing moves the shown vertices by the subdivided vertices' own rig, in place: the
    // same mesh stays shown. Where the pose moves every vertex alike (time 0) it equals the
    // posed base mesh subdivided again; at a bent joint the rig blends interpolated weights
    // where subdividing smooths the skinned corners, so the two part by a little.
    const auto apart = [&](float time) {
        const Mesh* before = body->getMesh().get();
        body->animator->setCurrentTime(time, false);
        EXPECT_EQ(body->getMesh().get(), before) << "no new subdivision per pose";
        const std::vector<float> byRig = shown();
        EXPECT_TRUE(body->setTessellationLevel(1, true));
        const std::vector<float> resubdivided = shown();
        EXPECT_EQ(resubdivided.size(), byRig.size());
        float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY}, most = 0;
        for (size_t k = 0; k < resubdivided.size() && k < byRig.size(); ++k) {
            low[k % 3] = std::min(low[k % 3], resubdivided[k]);
            high[k % 3] = std::max(high[k % 3], resubdivided[k]);
            most = std::max(most, std::fabs(byRig[k] - resubdivided[k]));
        }
        return most / std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    };
    EXPECT_LT(apart(0.0f), 1e-5f);
    EXPECT_LT(apart(1.0f), 0.05f);  // 0.027 here
}

// A shape key under a skeleton on a "Regular" subdivision: each pose shapes the base, and
// the subdivided vertices' rig skins that surface subdivided, in place (no subdivision per
// pose). At the bind pose it equals subdividing the posed base; bent, the two part by a
// little (interpolated weights against smoothed skinned corners); the shape shows against
// the same rig without it.
TEST_F(FBXSceneImport, AShapedSkinOnARegularSubdivisionPosesByItsRig)
{
    std::vector<SmartReference<ExternalSceneObject>> models;  // they hold the bodies
    const auto load = [&](const char* file) -> MeshSceneObject* {
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
        models.push_back(model);
        model->fullScene = true;
        if (!model->loadModel(fixture(file), true))
            return nullptr;
        auto* body = static_cast<MeshSceneObject*>(descendant(model.get(), "Body"));
        if (!body)
            return nullptr;
        body->subdivision->mode = 1;
        body->subdivision->enabled = true;
        body->subdivision->level = 1;
        body->updateSubDivMesh(true);
        return body;
    };
    MeshSceneObject* body = load("skinshape7400.fbx");
    MeshSceneObject* plain = load("skin7400.fbx");
    ASSERT_NE(body, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_FALSE(body->animator->blendShapeAffectedVertices().empty()) << "the body has its shape key";
    ASSERT_NE(body->getMesh(), body->getOriginalMesh()) << "subdivided";
    const auto shown = [](MeshSceneObject* object) { return shownPositions(*object); };
    body->animator->setCurrentTime(0.0f, true);
    const auto apart = [&](float time) {
        const Mesh* before = body->getMesh().get();
        body->animator->setCurrentTime(time, false);
        EXPECT_EQ(body->getMesh().get(), before) << "no new subdivision per pose, time " << time;
        const std::vector<float> byRig = shown(body);
        EXPECT_TRUE(body->setTessellationLevel(1, true));
        const std::vector<float> resubdivided = shown(body);
        EXPECT_EQ(resubdivided.size(), byRig.size());
        float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY}, most = 0;
        for (size_t k = 0; k < resubdivided.size() && k < byRig.size(); ++k) {
            low[k % 3] = std::min(low[k % 3], resubdivided[k]);
            high[k % 3] = std::max(high[k % 3], resubdivided[k]);
            most = std::max(most, std::fabs(byRig[k] - resubdivided[k]));
        }
        return most / std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    };
    EXPECT_LT(apart(0.0f), 1e-5f);
    EXPECT_LT(apart(1.0f), 0.05f);
    EXPECT_LT(apart(2.0f), 0.05f);

    body->animator->setCurrentTime(0.0f, false);
    body->animator->setCurrentTime(2.0f, false);
    plain->animator->setCurrentTime(2.0f, true);
    const std::vector<float> shaped = shown(body), unshaped = shown(plain);
    ASSERT_EQ(shaped.size(), unshaped.size());
    float moved = 0;
    for (size_t k = 0; k < shaped.size(); ++k)
        moved = std::max(moved, std::fabs(shaped[k] - unshaped[k]));
    EXPECT_GT(moved, 0.2f) << "the full shape moves the top row half a unit";
}

// A new level of a posed, skinned subdivision is posed again at once by its own rig, as
// the pose showed it before the change; subdividing the posed base alone would show it
// apart. Switched off, the posed base mesh shows.
TEST_F(FBXSceneImport, ANewLevelOfAPosedSkinIsPosedAgainByItsRig)
{
    const SmartReference<ExternalSceneObject> model = loadWhole("skin7400.fbx");
    ASSERT_NE(model.get(), nullptr);
    auto* body = static_cast<MeshSceneObject*>(descendant(model.get(), "Body"));
    ASSERT_NE(body, nullptr);
    const auto shown = [&] { return shownPositions(*body); };
    const auto most = [](const std::vector<float>& a, const std::vector<float>& b) {
        float d = a.size() == b.size() ? 0.0f : INFINITY;
        for (size_t k = 0; k < a.size() && k < b.size(); ++k)
            d = std::max(d, std::fabs(a[k] - b[k]));
        return d;
    };
    body->animator->setCurrentTime(1.0f, true);
    const std::vector<float> posedBase = shown();
    MeshSubdivisionDescriptor& sd = *body->subdivision;
    sd.enabled = true;
    sd.level = 1;
    body->onSubdivChange();
    ASSERT_NE(body->getMesh(), body->getOriginalMesh());
    const std::vector<float> byRig = shown();
    ASSERT_TRUE(body->setTessellationLevel(1, true));  // the posed base subdivided, no pose
    const std::vector<float> resubdivided = shown();
    EXPECT_GT(most(byRig, resubdivided), 1e-3f) << "the rig and the posed base part";

    body->refreshSubdivisionState();
    EXPECT_LT(most(shown(), byRig), 1e-5f) << "posed again by the rig";
    sd.level = 2;
    MeshSceneObject::onChangeSubdivLevel(nullptr, body);
    sd.level = 1;
    MeshSceneObject::onChangeSubdivLevel(nullptr, body);
    EXPECT_LT(most(shown(), byRig), 1e-5f) << "a level and back, posed again by the rig";

    sd.enabled = false;
    body->onSubdivChange();
    EXPECT_EQ(body->getMesh(), body->getOriginalMesh());
    EXPECT_LT(most(shown(), posedBase), 1e-5f);
}

// The shape key follows its influence: halfway at frame 30 (1 s at 30 fps), whole at the end.
TEST_F(FBXSceneImport, ShapeKeyFollowsItsInfluenceWhenPosed)
{
    const SmartReference<ExternalSceneObject> model = loadWhole("shape7400.fbx");
    ASSERT_NE(model.get(), nullptr);
    auto* face = static_cast<MeshSceneObject*>(descendant(model.get(), "Face"));
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->getMesh() && face->getMesh()->dynamic);
    const Mesh& mesh = *face->getMesh();
    const uint32_t width = mesh.components(0);
    const auto highest = [&] {
        float z = -1;
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            z = std::max(z, mesh.attrib(0)[size_t(v) * width + 2]);
        return z;
    };
    const struct {
        float time, z;
    } cases[] = {{1.0f, 0.5f}, {2.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        face->animator->setCurrentTime(c.time, false);
        EXPECT_NEAR(highest(), c.z, 1e-4) << "time " << c.time;
    }
}

// Shaped without a skeleton, the face's normals are made from the shaped surface (no rig
// turns the bind normals): they equal the normals its posed positions give, and come back
// at rest.
TEST_F(FBXSceneImport, ShapeKeyedNormalsFollowTheShape)
{
    const SmartReference<ExternalSceneObject> model = loadWhole("shape7400.fbx");
    ASSERT_NE(model.get(), nullptr);
    auto* face = static_cast<MeshSceneObject*>(descendant(model.get(), "Face"));
    ASSERT_NE(face, nullptr);
    const Mesh& mesh = *face->getMesh();
    ASSERT_NE(mesh.attrib(Mesh::AttribNormal), nullptr);
    const uint32_t width = mesh.components(Mesh::AttribNormal);
    const auto normals = [&] {
        return std::vector<float>(mesh.attrib(Mesh::AttribNormal),
                                  mesh.attrib(Mesh::AttribNormal) + size_t(mesh.vertexCount) * width);
    };
    face->animator->setCurrentTime(0.0f, true);
    const std::vector<float> rest = normals();
    face->animator->setCurrentTime(2.0f, false);
    const std::vector<float> shaped = normals();
    // Made again from the shaped positions, in place: nothing changes.
    ASSERT_TRUE(MeshEditor::generateFusedNormals(face->getMesh()));
    const std::vector<float> reference = normals();
    float turned = 0;
    for (size_t k = 0; k < shaped.size(); ++k) {
        EXPECT_NEAR(shaped[k], reference[k], 1e-6f) << k;
        turned = std::max(turned, std::fabs(shaped[k] - rest[k]));
    }
    EXPECT_GT(turned, 0.1f) << "the shape tilts the surface around the moved vertex";
    face->animator->setCurrentTime(0.0f, false);
    const std::vector<float> again = normals();
    for (size_t k = 0; k < rest.size(); ++k)
        EXPECT_NEAR(again[k], rest[k], 1e-5f) << k;
}

// Subdivided, the shape-keyed face tells the reduction which vertices its shape moves:
// those its target moves from the rest positions, and no others.
TEST_F(FBXSceneImport, ASubdividedShapeKeyedMeshListsTheVerticesItsShapesMove)
{
    const SmartReference<ExternalSceneObject> model = loadWhole("shape7400.fbx");
    ASSERT_NE(model.get(), nullptr);
    auto* face = static_cast<MeshSceneObject*>(descendant(model.get(), "Face"));
    ASSERT_NE(face, nullptr);
    const std::vector<float> rest(face->getMesh()->attrib(0),
                                  face->getMesh()->attrib(0) + size_t(face->getMesh()->vertexCount) * 3);
    face->animator->setCurrentTime(2.0f, false);
    std::vector<uint32_t> moved;
    for (uint32_t v = 0; v < face->getMesh()->vertexCount; ++v)
        for (int k = 0; k < 3; ++k)
            if (face->getMesh()->attrib(0)[size_t(v) * 3 + k] != rest[size_t(v) * 3 + k]) {
                moved.push_back(v);
                break;
            }
    ASSERT_FALSE(moved.empty());
    ASSERT_LT(moved.size(), size_t(face->getMesh()->vertexCount));
    face->subdivision->enabled = true;
    ASSERT_TRUE(face->setTessellationLevel(1, true));
    EXPECT_EQ(face->subdivision->blendShapeVertices, moved);
}

// Subdivided in mode "Regular", the shape-keyed face follows its shape in place: the
// shown mesh stays the same mesh and matches the posed base subdivided again.
TEST_F(FBXSceneImport, ARegularSubdivisionFollowsItsShapesInPlace)
{
    const SmartReference<ExternalSceneObject> model = loadWhole("shape7400.fbx");
    ASSERT_NE(model.get(), nullptr);
    auto* face = static_cast<MeshSceneObject*>(descendant(model.get(), "Face"));
    ASSERT_NE(face, nullptr);
    face->subdivision->enabled = true;
    face->subdivision->mode = 1;
    ASSERT_TRUE(face->setTessellationLevel(2, true));
    // Held, so a mesh made again could not take its address.
    const SmartReference<Mesh> shown = face->getMesh();
    ASSERT_NE(shown.get(), face->getOriginalMesh().get());
    const auto positions = [&] {
        const Mesh& m = *face->getMesh();
        return std::vector<float>(m.attrib(0), m.attrib(0) + size_t(m.vertexCount) * m.components(0));
    };
    const std::vector<float> rest = positions();
    face->animator->setCurrentTime(2.0f, false);
    EXPECT_EQ(face->getMesh().get(), shown.get()) << "refreshed, not subdivided again";
    const std::vector<float> posed = positions();
    EXPECT_NE(posed, rest) << "the shape moved the subdivided face";
    ASSERT_TRUE(face->setTessellationLevel(2, true));
    const std::vector<float> again = positions();
    ASSERT_EQ(again.size(), posed.size());
    for (size_t k = 0; k < posed.size(); ++k)
        EXPECT_NEAR(posed[k], again[k], 1e-5f) << k;
}

// Posed on the CPU, a deformed mesh's bounds follow its vertices: culling, framing and
// the scene's extent read them. Skinned, skinned and subdivided, and shape-keyed alone.
TEST_F(FBXSceneImport, PosedMeshBoundsHoldTheirPosedVertices)
{
    const struct {
        const char *file, *part;
        int level;
        float time;
    } cases[] = {{"skin7400.fbx", "Body", 0, 1.0f}, {"skin7400.fbx", "Body", 1, 1.0f}, {"shape7400.fbx", "Face", 0, 2.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " level " + std::to_string(c.level));
        const SmartReference<ExternalSceneObject> model = loadWhole(c.file);
        ASSERT_NE(model.get(), nullptr);
        auto* object = static_cast<MeshSceneObject*>(descendant(model.get(), c.part));
        ASSERT_NE(object, nullptr);
        if (c.level > 0) {
            object->subdivision->enabled = true;
            ASSERT_TRUE(object->setTessellationLevel(c.level, true));
        }
        float restLo[3], restHi[3];
        object->animator->setCurrentTime(0.0f, true);
        worldBounds(*object, restLo, restHi);
        object->animator->setCurrentTime(c.time, false);
        float lo[3], hi[3];
        worldBounds(*object, lo, hi);
        float moved = 0;
        for (int k = 0; k < 3; ++k)
            moved = std::max({moved, std::fabs(lo[k] - restLo[k]), std::fabs(hi[k] - restHi[k])});
        ASSERT_GT(moved, 1e-2f) << "the pose changes the vertices' extent";
        const AxisBounds* bounds = object->getBounds();
        ASSERT_NE(bounds, nullptr);
        const float slack = 1e-4f;
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(bounds->min[k], lo[k] + slack) << "axis " << k;
            EXPECT_GE(bounds->max[k], hi[k] - slack) << "axis " << k;
            // Not a box that merely grew: it shrinks with the vertices too.
            EXPECT_NEAR(bounds->max[k] - bounds->min[k], hi[k] - lo[k], 0.05f * (hi[k] - lo[k]) + slack)
                << "axis " << k;
        }
    }
}

TEST_F(FBXSceneImport, DefaultCubeInEveryEncoding)
{
    for (const char* file : {"cube7400.fbx", "cube7500nonull.fbx", "cube7400ascii.fbx"}) {
        SCOPED_TRACE(file);
        SmartReference<SceneObject> root = ModelLoader::readFile(fixture(file).c_str(), params);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->getType(), GroupSceneObject::kType);
        EXPECT_EQ(root->name, std::string(file).substr(0, std::strlen(file) - 4));
        ASSERT_EQ(root->children.size(), 3u);  // the attribute-less root node makes nothing

        std::vector<MeshSceneObject*> found = meshes(root);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0]->name, "Cube");
        const Mesh& mesh = *found[0]->getMesh();
        EXPECT_EQ(mesh.vertexCount, 24u);
        EXPECT_EQ(mesh.indexCount, 36u);
        EXPECT_EQ(mesh.polyGroups.size(), 6u);
        EXPECT_EQ(mesh.wireframeIndexCount, 48u);
        std::vector<SubMeshSceneObject*> subs = subMeshes(found[0]);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_EQ(subs[0]->name, "Default");

        // The 2-unit cube under a node scale of 100: 200 cm wide, centred.
        float lo[3], hi[3];
        worldBounds(*found[0], lo, hi);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], -100.0f, 1e-3f) << k;
            EXPECT_NEAR(hi[k], 100.0f, 1e-3f) << k;
        }

        SceneObject* light = child(root, "Light");
        ASSERT_TRUE(light);
        EXPECT_EQ(light->getType(), LightSceneObject::kType);
        EXPECT_EQ(static_cast<LightSceneObject*>(light)->getLight().type, 2u);
        const matrix lightWorld = light->getWorldTransform();
        EXPECT_NEAR(lightWorld[12], 407.6f, 1e-3f);
        EXPECT_NEAR(lightWorld[13], 100.5f, 1e-3f);
        EXPECT_NEAR(lightWorld[14], -590.4f, 1e-3f);

        SceneObject* camera = child(root, "Camera");
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->getType(), CameraSceneObject::kType);
        // Its Visibility is 0.
        EXPECT_TRUE(camera->flags & SceneObject::FlagHidden);
        EXPECT_FALSE(found[0]->flags & SceneObject::FlagHidden);
    }
}

TEST_F(FBXSceneImport, UnitAndAxisVariantsPlaceTheSameWorld)
{
    params.useFileUnits = true;
    SmartReference<SceneObject> reference = ModelLoader::readFile(fixture("cube7400.fbx").c_str(), params);
    ASSERT_TRUE(reference);
    float refLo[3], refHi[3];
    worldBounds(*meshes(reference).at(0), refLo, refHi);
    for (const char* file : {"cube7400zup.fbx", "cube7400metres.fbx", "cube7500zupmetres.fbx"}) {
        SCOPED_TRACE(file);
        SmartReference<SceneObject> root = ModelLoader::readFile(fixture(file).c_str(), params);
        ASSERT_TRUE(root);
        std::vector<MeshSceneObject*> found = meshes(root);
        ASSERT_EQ(found.size(), 1u);
        float lo[3], hi[3];
        worldBounds(*found[0], lo, hi);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], refLo[k], 1e-4f * 200.0f) << k;
            EXPECT_NEAR(hi[k], refHi[k], 1e-4f * 200.0f) << k;
        }
        for (const char* name : {"Light", "Camera"}) {
            ASSERT_TRUE(child(root, name) && child(reference, name)) << name;
            const matrix a = child(root, name)->getWorldTransform(), b = child(reference, name)->getWorldTransform();
            for (int e = 0; e < 16; ++e) {
                // Rotations compare absolutely, translations relative to their size (hundreds of cm).
                const float tolerance = e >= 12 ? 1e-4f * std::max(1.0f, std::fabs(b[e])) : 1e-4f;
                EXPECT_NEAR(a[e], b[e], tolerance) << name << " element " << e;
            }
        }
    }
}

// Files another writer made: assimp's ASCII 7.5 and binary 7500 exports (the binary one
// without null records) of an OBJ cube with two materials import like that OBJ itself.
TEST_F(FBXSceneImport, AssimpExportsOfAnObjCubeImportLikeTheObj)
{
    if (!havePeer("/usr/bin/assimp"))
        GTEST_SKIP() << "assimp (assimp-utils) is not installed";
    write("c.mtl", "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\n");
    const std::string obj = write("c.obj", "mtllib c.mtl\n"
                                           "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                                           "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                                           "usemtl Red\nf 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\n"
                                           "usemtl Blue\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n");
    SmartReference<SceneObject> reference = ModelLoader::readFile(obj.c_str(), params);
    std::vector<MeshSceneObject*> refMeshes = meshes(reference);
    ASSERT_EQ(refMeshes.size(), 1u);
    float refLo[3], refHi[3];
    worldBounds(*refMeshes[0], refLo, refHi);

    for (const char* format : {"-ffbxa", "-ffbx"}) {
        SCOPED_TRACE(format);
        const std::string out = folder / (std::string("c") + format + ".fbx");
        ASSERT_FALSE(runPeer({"assimp", "export", obj, out, format}).empty());
        SmartReference<SceneObject> root = ModelLoader::readFile(out.c_str(), params);
        ASSERT_TRUE(root);
        const std::vector<MeshSceneObject*> found = allMeshes(root.get());
        // assimp splits the cube by material.
        ASSERT_EQ(found.size(), 2u);
        uint32_t triangles = 0;
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (MeshSceneObject* m : found) {
            triangles += m->getMesh()->triangleCount();
            float l[3], h[3];
            worldBounds(*m, l, h);
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], l[k]), hi[k] = std::max(hi[k], h[k]);
        }
        EXPECT_EQ(triangles, refMeshes[0]->getMesh()->triangleCount());
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], refLo[k], 1e-4f) << k;
            EXPECT_NEAR(hi[k], refHi[k], 1e-4f) << k;
        }
    }
}

TEST_F(FBXSceneImport, HandWrittenScenes)
{
    // Point light of intensity 100 without reach; a spot light; a camera with neither angle
    // nor focal length; a camera in focal-length mode with depth of field; a hidden mesh
    // with materials 1, 0, 1.
    const std::string objects =
        attribute(101, "Light", prop("Intensity", 100)) + model(100, "Point", "Light") +
        attribute(501, "Light",
                  prop("LightType", 2) + vec("Color", 1, 0.5, 0.25) + prop("OuterAngle", 30) + prop("CastShadows", 0)) +
        model(500, "Spot", "Light") +
        attribute(201, "Camera", prop("FieldOfView", 0) + prop("FocalLength", 0)) + model(200, "Wide", "Camera") +
        attribute(301, "Camera",
                  prop("ApertureMode", 3) + prop("FocalLength", 50) + prop("UseDepthOfField", 1) +
                      prop("FocusDistance", 300)) +
        model(300, "Lens", "Camera", vec("RotationPivot", 1, 2, 3)) +
        geometry(401, true) + model(400, "Hidden", "Mesh", prop("Visibility", 0));
    const std::string links = link(101, 100) + link(100, 0) + link(501, 500) + link(500, 0) + link(201, 200) + link(200, 0) + link(301, 300) +
                              link(300, 0) + link(401, 400) + link(10, 400) + link(11, 400) + link(400, 0);
    for (bool ignoreVisibility : {false, true}) {
        SCOPED_TRACE(ignoreVisibility);
        params.ignoreVisibility = ignoreVisibility;
        SmartReference<SceneObject> root = load("scene.fbx", asciiScene(objects, links));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->name, "scene");

        auto* light = static_cast<LightSceneObject*>(child(root, "Point"));
        ASSERT_TRUE(light);
        EXPECT_NEAR(light->getLight().brightness, 1.0625f, 1e-5f);  // 1 x 0.5 x (25 x 0.01)^2 x 34
        EXPECT_EQ(light->getLight().type, 2u);
        auto* spot = static_cast<LightSceneObject*>(child(root, "Spot"));
        ASSERT_TRUE(spot);
        const Light& spotLight = spot->getLight();
        EXPECT_EQ(spotLight.type, 1u);
        EXPECT_EQ(spotLight.color[0], 1.0f);
        EXPECT_EQ(spotLight.color[1], 0.5f);
        EXPECT_EQ(spotLight.color[2], 0.25f);
        EXPECT_EQ(spotLight.spotAngle, 30.0f);
        EXPECT_FALSE(spotLight.castShadows);
        auto* wide = static_cast<CameraSceneObject*>(child(root, "Wide"));
        auto* lens = static_cast<CameraSceneObject*>(child(root, "Lens"));
        ASSERT_TRUE(wide && lens);
        EXPECT_NEAR(wide->fieldOfView, 45.0f, 0.01f);  // 28.97 mm
        EXPECT_NEAR(lens->fieldOfView, 26.99f, 0.01f);  // 50 mm
        EXPECT_EQ(lens->dofMode, 1);
        EXPECT_EQ(lens->dofFocusDistance, 300.0f);
        EXPECT_EQ(lens->dofAutoFocusDistance, 300.0f);
        EXPECT_EQ(wide->dofMode, 0);
        const vec4 pivot = lens->getLocalPivot();  // file units, kept through the placement
        EXPECT_EQ(pivot.x, 1.0f);
        EXPECT_EQ(pivot.y, 2.0f);
        EXPECT_EQ(pivot.z, 3.0f);

        SceneObject* hidden = child(root, "Hidden");
        ASSERT_TRUE(hidden);
        EXPECT_EQ(bool(hidden->flags & SceneObject::FlagHidden), !ignoreVisibility);
        std::vector<SubMeshSceneObject*> subs = subMeshes(hidden);
        ASSERT_EQ(subs.size(), 2u);
        EXPECT_EQ(subs[0]->name, "Red");  // slot 0 first
        EXPECT_EQ(subs[1]->name, "Blue");
    }
}

TEST_F(FBXSceneImport, HierarchyKindsAndGeometricTransform)
{
    // Mesh "A" holds mesh "B"; null "N" holds mesh "C". Without the full scene, N makes no
    // object and C hangs under the root; with it, N is a plain object holding C.
    const std::string objects = geometry(11, false) + model(10, "A", "Mesh") + geometry(21, false) +
                                model(20, "B", "Mesh", "  P: \"GeometricTranslation\", \"Vector3D\", \"Vector\", \"\",5,0,0\n"
                                                       "  P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",0,3,0\n") +
                                attribute(31, "Null", "") + model(30, "N", "Null") + geometry(41, false) + model(40, "C", "Mesh");
    const std::string links = link(11, 10) + link(10, 0) + link(21, 20) + link(20, 10) + link(31, 30) + link(30, 0) + link(41, 40) +
                              link(40, 30);
    for (bool fullScene : {false, true}) {
        SCOPED_TRACE(fullScene);
        params.loadFullScene = fullScene;
        SmartReference<SceneObject> root = load("tree.fbx", asciiScene(objects, links));
        ASSERT_TRUE(root);
        SceneObject* a = child(root, "A");
        ASSERT_TRUE(a);
        SceneObject* b = a->findChild("B");
        ASSERT_TRUE(b);
        // B's geometry moved by its geometric translation, the node by its own translation.
        float lo[3], hi[3];
        worldBounds(*static_cast<MeshSceneObject*>(b), lo, hi);
        EXPECT_NEAR(lo[0], 5.0f, 1e-5f);
        EXPECT_NEAR(lo[1], 3.0f, 1e-5f);
        SceneObject* n = child(root, "N");
        EXPECT_EQ(n != nullptr, fullScene);
        SceneObject* c = fullScene ? (n ? n->findChild("C") : nullptr) : child(root, "C");
        EXPECT_TRUE(c);
    }

    // Switched-off kinds make nothing.
    params.loadFullScene = false;
    params.loadMeshes = false;
    // A file that gives nothing adds nothing, not an empty group.
    EXPECT_FALSE(load("tree.fbx", asciiScene(objects, links)));
}

TEST_F(FBXSceneImport, ControlPointNormalsWithoutUVsShareVertices)
{
    const std::string points = "-1,-1,-1,1,-1,-1,1,1,-1,-1,1,-1,-1,-1,1,1,-1,1,1,1,1,-1,1,1";
    const std::string objects =
        "Geometry: 2, \"Geometry::G\", \"Mesh\" {\n Vertices: *24 {\n  a: " + points +
        "\n }\n PolygonVertexIndex: *24 {\n  a: 0,3,2,-2,4,5,6,-8,0,1,5,-5,1,2,6,-6,2,3,7,-7,3,0,4,-8\n }\n"
        " LayerElementNormal: 0 {\n  MappingInformationType: \"ByControlPoint\"\n"
        "  ReferenceInformationType: \"Direct\"\n  Normals: *24 {\n   a: " + points + "\n  }\n }\n}\n" +
        model(1, "Box", "Mesh");
    SmartReference<SceneObject> root = load("box.fbx", asciiScene(objects, link(2, 1) + link(1, 0)));
    std::vector<MeshSceneObject*> found = meshes(root);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getMesh()->vertexCount, 8u);
    EXPECT_EQ(found[0]->getMesh()->indexCount, 36u);
}

// A file that does not read adds nothing (no empty group) and says why.
TEST_F(FBXSceneImport, RefusedAndDamagedFilesGiveNothing)
{
    std::vector<uint8_t> cube = fbxtest::loadFixture("cube7400.fbx");
    const std::string whole(cube.begin(), cube.end());
    struct Case {
        const char* name;
        std::string bytes;
        bool refused = true;
    };
    const Case cases[] = {
        // The other formats the FBX preference covers go to their own reader.
        {"model.dae", "<?xml version=\"1.0\"?>\n<COLLADA></COLLADA>\n", false},
        {"model.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", false},
        {"model.3ds", std::string("\x4d\x4d\x10\x00\x00\x00", 6) + std::string(10, '\0'), false},
        {"truncated.fbx", whole.substr(0, whole.size() / 2)},
        // Only the header and version: no scene, refused like any damaged file.
        {"header.fbx", whole.substr(0, 30)},
        {"empty.fbx", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testing::LogMark log;
        std::string error;
        SmartReference<SceneObject> root = ModelLoader::readFile(write(k.name, k.bytes).c_str(), params, &error);
        EXPECT_FALSE(root);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(log.text().find(error), std::string::npos) << log.text();
        EXPECT_EQ(log.contains("ModelLoader::readStreamFBX - Error opening file"), k.refused);
    }
}

// The materials of the hand-written mesh, "Red" given the properties `redProps`.
std::string materialScene(const std::string& redProps)
{
    std::string objects = geometry(401, true) + model(400, "Mesh", "Mesh");
    const std::string plain = "Material: 10, \"Material::Red\", \"\" {\n}\n";
    objects.replace(objects.find(plain), plain.size(),
                    "Material: 10, \"Material::Red\", \"\" {\n Properties70: {\n" + redProps + " }\n}\n");
    return asciiScene(objects, link(401, 400) + link(10, 400) + link(11, 400) + link(400, 0));
}

std::string colorProp(const char* name, const std::string& values)
{
    return std::string("  P: \"") + name + "\", \"Color\", \"\", \"A\"," + values + "\n";
}

TEST_F(FBXSceneImport, FileMaterialsBecomeSceneMaterials)
{
    testing::ImportFieldClasses classes;
    const std::string red = colorProp("DiffuseColor", "1,0,0") + colorProp("TransparentColor", "1,1,1") +
                            prop("TransparencyFactor", 0.25);

    // The scene's own "Blue" is kept; "Red" is made from the file's surface material.
    params.loadMaterials = true;
    SmartReference<Material> blue = scene->materials.create("Blue");
    SmartReference<SceneObject> root = load("materials.fbx", materialScene(red));
    ASSERT_EQ(meshes(root).size(), 1u);
    std::vector<SubMeshSceneObject*> subs = subMeshes(meshes(root)[0]);
    ASSERT_EQ(subs.size(), 2u);
    Material* made = subs[0]->getMaterial();
    ASSERT_TRUE(made);
    EXPECT_EQ(made, scene->materials.get("Red"));
    EXPECT_EQ(made->name, "Red");
    EXPECT_EQ(subs[1]->getMaterial(), blue.get());
    ASSERT_TRUE(testing::importFields(made, SlotAlbedo));
    EXPECT_EQ(testing::importFields(made, SlotAlbedo)->color[0], 1.0f);
    EXPECT_EQ(testing::importFields(made, SlotAlbedo)->color[1], 0.0f);
    EXPECT_EQ(testing::importFields(made, SlotAlbedo)->color[2], 0.0f);
    ASSERT_TRUE(testing::importFields(made, SlotTransparency));
    EXPECT_EQ(testing::importFields(made, SlotTransparency)->alpha, 0.25f);

    // A second import shares the scene's "Red" rather than making it again.
    SmartReference<SceneObject> again = load("again.fbx", materialScene(prop("TransparencyFactor", 0.5)));
    ASSERT_EQ(meshes(again).size(), 1u);
    EXPECT_EQ(subMeshes(meshes(again)[0])[0]->getMaterial(), made);
    EXPECT_EQ(testing::importFields(made, SlotTransparency)->alpha, 0.25f);

    // Without materials loaded the names come from the template: no transparency.
    scene->materials.clearCache();
    params.loadMaterials = false;
    SmartReference<SceneObject> plain = load("plain.fbx", materialScene(red));
    ASSERT_EQ(meshes(plain).size(), 1u);
    Material* templated = subMeshes(meshes(plain)[0])[0]->getMaterial();
    ASSERT_TRUE(templated);
    EXPECT_EQ(templated->name, "Red");
    EXPECT_FALSE(testing::importFields(templated, SlotTransparency));
}

TEST_F(FBXSceneImport, MaterialTexturesAreLookedForBesideTheFile)
{
    testing::ImportFieldClasses classes;
    params.loadMaterials = true;
    // The texture was written on another machine: neither its path nor its relative
    // path exists here, so its base name is looked for beside the imported file.
    write("wood.png", "not an image");
    std::string text = materialScene(colorProp("DiffuseColor", "1,1,1"));
    text.replace(text.find("Connections: {\n"), 15, "Connections: {\nC: \"OP\",20,10,\"DiffuseColor\"\n");
    text.replace(text.find("Objects: {\n"), 11,
                 "Objects: {\nTexture: 20, \"Texture::T\", \"\" {\n FileName: \"C:\\\\elsewhere\\\\wood.png\"\n"
                 " RelativeFilename: \"maps\\\\wood.png\"\n}\n");
    testing::LogMark log;
    SmartReference<SceneObject> root = load("textured.fbx", text);
    ASSERT_EQ(meshes(root).size(), 1u);
    EXPECT_TRUE(subMeshes(meshes(root)[0])[0]->getMaterial());
    EXPECT_TRUE(log.contains(("opening image " + folder / "wood.png").c_str()));
}

// A texture whose file is nowhere here but whose image the FBX file embeds (as bytes in
// a binary file, as base64 text in an ASCII one): the embedded image is kept in the
// per-user folder and becomes the albedo map.
TEST_F(FBXSceneImport, EmbeddedTexturesAreUsedWhenTheFileIsMissing)
{
    params.loadMaterials = true;
    const char* previous = std::getenv("XDG_DATA_HOME");
    const std::string saved = previous ? previous : "";
    const std::vector<uint8_t> png = fbxtest::loadFixture("embedded.png");
    for (const char* fixture : {"embedded7400.fbx", "embedded7400ascii.fbx"}) {
        SCOPED_TRACE(fixture);
        const std::string home = folder / (std::string("data-") + fixture);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        const std::string model = folder / fixture;
        const std::vector<uint8_t> bytes = fbxtest::loadFixture(fixture);
        write(fixture, std::string(bytes.begin(), bytes.end()));
        for (int round = 0; round < 2; ++round) {  // the second import finds the first one's copy
            SCOPED_TRACE(round);
            scene->materials.clearCache();
            testing::LogMark log;
            SmartReference<SceneObject> root = ModelLoader::readFile(model.c_str(), params);
            ASSERT_EQ(meshes(root).size(), 1u);
            ASSERT_TRUE(scene->materials.get("Painted"));
            // The albedo map is opened from the kept copy.
            const std::string text = log.text();
            const std::string key = "opening image " + home + "/Quorvane Lantrix 5/Embedded Textures/";
            const size_t at = text.find(key);
            ASSERT_NE(at, std::string::npos) << text;
            const std::string path = text.substr(at + 14, text.find('\n', at) - at - 14);
            EXPECT_EQ(FileSystem::removeDirectory(path.c_str()), "painted.png");
            std::ifstream in(path, std::ios::binary);
            const std::vector<uint8_t> kept{std::istreambuf_iterator<char>(in), {}};
            EXPECT_EQ(kept, png);
        }
    }
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(FBXSceneImport, DamagedMaterialValuesStillGiveAMaterial)
{
    testing::ImportFieldClasses classes;
    params.loadMaterials = true;
    // Wrong types, too few components, numbers that are not numbers: rows are left out.
    const std::string cases[] = {
        colorProp("DiffuseColor", "1"),
        std::string("  P: \"DiffuseColor\", \"KString\", \"\", \"\", \"red\"\n"),
        colorProp("DiffuseColor", "-5,1e30,0") + colorProp("TransparentColor", "\"clear\"") +
            std::string("  P: \"TransparencyFactor\", \"KString\", \"\", \"\", \"x\"\n"),
        colorProp("EmissiveColor", "1e38,1,1") + prop("EmissiveFactor", -1) + std::string("  P: \"SpecularFactor\", \"Number\", \"\", \"A\",1e30\n"),
        std::string("  P: \"Bump\", \"Vector3D\", \"Vector\", \"\"\n  P: \"DisplacementColor\"\n"),
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        scene->materials.clearCache();
        SmartReference<SceneObject> root = load("damaged" + std::to_string(i) + ".fbx", materialScene(cases[i]));
        ASSERT_EQ(meshes(root).size(), 1u);
        Material* red = subMeshes(meshes(root)[0])[0]->getMaterial();
        ASSERT_TRUE(red);
        EXPECT_EQ(red, scene->materials.get("Red"));
    }
}

class ValveMaterialImport : public ImportTest {};

TEST_F(ValveMaterialImport, FileMakesItsMaterial)
{
    testing::ImportFieldClasses classes;
    const std::string vmt = write("crate.vmt", "\"VertexLitGeneric\"\n{\n"
                                               "  \"$BaseTexture\" \"models/props/crate_color\"\n"
                                               "  $alphatest 1\n  // $normalmap \"n\"\n}\n");
    SmartReference<Material> old = scene->materials.create("Crate");

    SmartReference<Material> crate = scene->materials.createFromValve("Crate", vmt.c_str(), true);
    ASSERT_TRUE(crate);
    EXPECT_NE(crate.get(), old.get());  // storing replaces a material of the name
    EXPECT_EQ(scene->materials.get("Crate"), crate.get());
    EXPECT_EQ(crate->name, "Crate");
    EXPECT_TRUE(testing::importFields(crate.get(), SlotTransparency));  // the alpha test

    SmartReference<Material> loose = scene->materials.createFromValve("Loose", vmt.c_str(), false);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->name, "Loose");
    EXPECT_FALSE(scene->materials.get("Loose"));

    // Unreadable files and damaged values.
    EXPECT_FALSE(scene->materials.createFromValve("Missing", (folder / "missing.vmt").c_str(), true));
    EXPECT_FALSE(scene->materials.get("Missing"));
    EXPECT_FALSE(scene->materials.createFromValve("Null", nullptr, true));
    const std::string damaged[] = {
        "$specularexponent\n$specularcolor \"[2\n$rimlightcolor ]\n$basetexture",
        "\"", "$alphatest zz $specularscale nan $detail1scale", std::string("\0\0$basetexture\0", 16)};
    for (size_t i = 0; i < std::size(damaged); ++i) {
        SCOPED_TRACE(i);
        const std::string path = write("damaged" + std::to_string(i) + ".vmat", damaged[i]);
        EXPECT_TRUE(scene->materials.createFromValve("Damaged", path.c_str(), true));
    }
}

}  // namespace
}  // namespace qorv
