// Imported FBX animation kept in the scene file: a model saved and read back poses exactly
// as before saving, and the model's animation set decides which take time a scene time
// shows (base pose, backwards playback).

#include "io/ExternalSceneObject.h"
#include "io/ImportTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/StasisLocker.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

using testing::ImportTest;

std::string storeFixture(const char* name) { return std::string(LANTRIX_FBX_FIXTURES) + "/" + name; }

SceneObject* storeDescendant(SceneObject* root, const char* name)
{
    if (!root)
        return nullptr;
    if (SceneObject* c = root->findChild(name))
        return c;
    for (const auto& c : root->children)
        if (SceneObject* found = storeDescendant(c.get(), name))
            return found;
    return nullptr;
}

// The mesh's vertices in world space, as a pose shows them.
std::vector<float> storePosedVertices(const MeshSceneObject& object)
{
    const Mesh& mesh = *object.getMesh();
    const matrix world = object.getWorldTransform();
    const uint32_t width = mesh.components(Mesh::AttribPosition);
    std::vector<float> out(size_t(mesh.vertexCount) * 3);
    for (uint32_t v = 0; v < mesh.vertexCount; ++v)
        world.mulPoint3fv(&out[size_t(v) * 3], mesh.attrib(Mesh::AttribPosition) + size_t(v) * width);
    return out;
}

void storeExpectSamePose(const std::vector<float>& got, const std::vector<float>& want, float tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
        ASSERT_NEAR(got[k], want[k], tolerance) << "value " << k;
}

class FBXSceneAnimationStore : public ImportTest {};

// The skinned mesh (bones) and the shape key (blend shapes), each saved and read back: the
// set is stored ("hasAnims" set), the read scene poses the mesh at two times as the
// imported one did, and writing the read scene again gives the same bytes. The undo
// history's states (the same blocks in its mode) keep the animation too.
TEST_F(FBXSceneAnimationStore, ImportedAnimationSurvivesSaveAndReload)
{
    const struct {
        const char* file;
        const char* mesh;
    } cases[] = {{"skin7400.fbx", "Body"}, {"shape7400.fbx", "Face"}};
    const float times[] = {0.5f, 1.5f};
    for (const Serializer::Hint hint : {Serializer::HintSceneFile, Serializer::HintUndoHistory}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.file);
            SCOPED_TRACE(hint == Serializer::HintSceneFile ? "scene file" : "undo state");
            SmartReference<Scene> original(new Scene(nullptr, true));
            SmartReference<ExternalSceneObject> model(new ExternalSceneObject(original.get()));
            model->fullScene = true;
            ASSERT_TRUE(model->loadModel(storeFixture(c.file), true));
            original->addObject(model.get());
            std::vector<std::vector<float>> poses;
            for (const float time : times) {
                SceneObjectAnimator::poseObjects(original.get(), time, true);
                auto* mesh = static_cast<MeshSceneObject*>(storeDescendant(model.get(), c.mesh));
                ASSERT_NE(mesh, nullptr);
                poses.push_back(storePosedVertices(*mesh));
            }
            ASSERT_NE(poses[0], poses[1]) << "the mesh must move between the two times";
            SceneObjectAnimator::poseObjects(original.get(), 0.0f, true);
            const std::string first = testing::writeScene(*original, hint);
            std::string hasAnims;
            for (const testing::DumpedBlock& block : testing::blocks(first))
                if (block.label == "ExternSO")
                    hasAnims = block.field("hasAnims");
            EXPECT_EQ(hasAnims, ReadBlock::dataToString("\x01", 1));

            SmartReference<Scene> reloaded(new Scene(nullptr, true));
            ASSERT_EQ(testing::readScene(*reloaded, first, hint), 1);
            const std::string second = testing::writeScene(*reloaded, hint);
            const auto differs = std::mismatch(first.begin(), first.end(), second.begin(), second.end()).first;
            EXPECT_TRUE(second == first) << "sizes " << second.size() << " and " << first.size()
                                         << ", first difference at " << differs - first.begin();
            std::vector<SceneObject*> found;
            reloaded->findObjectsByType(found, ExternalSceneObject::kType);
            ASSERT_EQ(found.size(), 1u);
            auto* back = static_cast<ExternalSceneObject*>(found[0]);
            ASSERT_TRUE(back->hasAnimationData());
            auto* mesh = static_cast<MeshSceneObject*>(storeDescendant(back, c.mesh));
            ASSERT_NE(mesh, nullptr);
            EXPECT_TRUE(mesh->animator->isLinked());
            for (size_t t = 0; t < 2; ++t) {
                SCOPED_TRACE(times[t]);
                SceneObjectAnimator::poseObjects(reloaded.get(), times[t], true);
                storeExpectSamePose(storePosedVertices(*mesh), poses[t], 1e-5f);
            }
        }
    }
}

// An undo step with the stasis store on: the model parks its set's contents, and the
// model read back from the undo state takes them (the very same skin deformer) and poses
// as before; with the store off the state is unpacked.
TEST_F(FBXSceneAnimationStore, AnUndoStepTakesBackTheParkedAnimation)
{
    for (const bool stasis : {true, false}) {
        SCOPED_TRACE(stasis ? "stasis" : "no stasis");
        SmartReference<Scene> original(new Scene(nullptr, true));
        SmartReference<ExternalSceneObject> model(new ExternalSceneObject(original.get()));
        model->fullScene = true;
        ASSERT_TRUE(model->loadModel(storeFixture("skin7400.fbx"), true));
        original->addObject(model.get());
        SceneObjectAnimator::poseObjects(original.get(), 0.5f, true);
        const std::vector<float> posed =
            storePosedVertices(*static_cast<MeshSceneObject*>(storeDescendant(model.get(), "Body")));
        SceneObjectAnimator::poseObjects(original.get(), 0.0f, true);
        const std::string state = testing::writeScene(*original, Serializer::HintUndoHistory);
        const AnimationDeformer* skin = model->importedAnimationSet().deformer(0);
        ASSERT_NE(skin, nullptr);

        if (stasis)
            StasisLocker::enable();
        original->forObjects([](SceneObject* o) { o->stasisGather(); });
        EXPECT_EQ(model->hasAnimationData(), !stasis);
        SmartReference<Scene> reverted(new Scene(nullptr, true));
        ASSERT_EQ(testing::readScene(*reverted, state, Serializer::HintUndoHistory), 1);
        if (stasis)
            StasisLocker::disable();

        std::vector<SceneObject*> found;
        reverted->findObjectsByType(found, ExternalSceneObject::kType);
        ASSERT_EQ(found.size(), 1u);
        auto* back = static_cast<ExternalSceneObject*>(found[0]);
        ASSERT_TRUE(back->hasAnimationData());
        EXPECT_EQ(back->importedAnimationSet().deformer(0) == skin, stasis);
        EXPECT_EQ(testing::writeScene(*reverted, Serializer::HintUndoHistory), state);
        SceneObjectAnimator::poseObjects(reverted.get(), 0.5f, true);
        storeExpectSamePose(storePosedVertices(*static_cast<MeshSceneObject*>(storeDescendant(back, "Body"))), posed,
                            1e-5f);
    }
}

// What the set plays: the base pose shows the first frame whatever the time; a negative
// speed plays the take backwards (time t shows length - t).
TEST_F(FBXSceneAnimationStore, TheAnimationSetChoosesTheTakeTime)
{
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    model->fullScene = true;
    ASSERT_TRUE(model->loadModel(storeFixture("skin7400.fbx"), true));
    scene->addObject(model.get());
    auto* body = static_cast<MeshSceneObject*>(storeDescendant(model.get(), "Body"));
    ASSERT_NE(body, nullptr);
    const float length = float(model->importedAnimationSet().animations[0].length);
    ASSERT_GT(length, 1.0f);
    const auto poseAt = [&](float time) {
        SceneObjectAnimator::poseObjects(scene.get(), time, true);
        return storePosedVertices(*body);
    };
    const struct {
        const char* what;
        uint32_t selected;
        float speed, time, shows;
    } cases[] = {
        {"base pose", 1, 1.0f, 1.0f, 0.0f},
        {"backwards", 0, -1.0f, 0.5f, length - 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model->animations.selectedAnimation = 0;
        model->animations.speed = 1.0f;
        const std::vector<float> expected = poseAt(c.shows);
        ASSERT_NE(expected, poseAt(c.time));
        model->animations.selectedAnimation = c.selected;
        model->animations.speed = c.speed;
        storeExpectSamePose(poseAt(c.time), expected, 1e-5f);
    }
}

// "Import From Model": the takes of another file of the model join its set, matched part
// by part. The same file again gives a second take, named after the file, that poses the
// model as the first; a file that cannot be read changes nothing.
TEST_F(FBXSceneAnimationStore, TakesOfAnotherFileJoinTheModel)
{
    SmartReference<ExternalSceneObject> model(new ExternalSceneObject(scene.get()));
    model->fullScene = true;
    ASSERT_TRUE(model->loadModel(storeFixture("skin7400.fbx"), true));
    scene->addObject(model.get());
    auto* body = static_cast<MeshSceneObject*>(storeDescendant(model.get(), "Body"));
    ASSERT_NE(body, nullptr);
    SceneObjectAnimator::poseObjects(scene.get(), 0.75f, true);
    const std::vector<float> expected = storePosedVertices(*body);

    testing::LogMark log;
    ASSERT_TRUE(model->importAnimationTakes(storeFixture("skin7400.fbx"))) << log.text();
    EXPECT_TRUE(log.contains("Mapped")) << log.text();
    const ImportedAnimationSet& set = model->importedAnimationSet();
    ASSERT_EQ(set.getNumAnimations(), 2u);
    EXPECT_EQ(set.animations[1].name, "skin7400");
    EXPECT_EQ(set.animations[1].objects.size(), set.animations[0].objects.size());
    for (const ImportedObjectAnimation& r : set.animations[1].objects)
        EXPECT_NE(r.realName, "None");
    EXPECT_EQ(model->animations.selectedAnimation, 1u);
    SceneObjectAnimator::poseObjects(scene.get(), 0.75f, true);
    storeExpectSamePose(storePosedVertices(*body), expected, 1e-5f);

    testing::LogMark missing;
    EXPECT_FALSE(model->importAnimationTakes(folder / "absent.fbx"));
    EXPECT_TRUE(missing.contains("can't open file")) << missing.text();
    EXPECT_FALSE(model->importAnimationTakes(write("junk.fbx", "not a model")));
    EXPECT_EQ(set.getNumAnimations(), 2u);
}

}  // namespace
}  // namespace qorv
