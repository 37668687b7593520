#include "io/viewer/ViewerExport.h"

#include "io/viewer/AnimatedSceneExport.h"
#include "io/viewer/ViewerArchiveTestSupport.h"

#include "anim/Timeline.h"
#include "core/Log.h"
#include "io/ExternalSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"

#include <cstring>

namespace qorv {
namespace {

CameraSceneObject* sViewerAnimationViewportCamera = nullptr;

class ViewerAnimationTest : public ViewerArchiveTest {
public:
    void SetUp() override
    {
        ViewerArchiveTest::SetUp();
        sViewerAnimationViewportCamera = camera;
        ViewerExport::CurrentViewportCameraHook = []() { return sViewerAnimationViewportCamera; };
    }
    void TearDown() override
    {
        ViewerExport::CurrentViewportCameraHook = nullptr;
        sViewerAnimationViewportCamera = nullptr;
        ViewerArchiveTest::TearDown();
    }
    static void key(SceneObject* object, const char* property, uint32_t frame, double value)
    {
        AnimatedProperty* p = object->animator->properties.findAnimatedProperty(property);
        ASSERT_NE(p, nullptr) << property;
        p->sequence.setValueAtFrameIndex(value, frame, KeyFrameInterpolationStyle::Linear);
    }
    // An external model holding one take per entry of frames (each with `records`
    // records, record 0 the root, the others its children), each named "Take<k>".
    ExternalSceneObject* model(const char* name, const std::vector<uint32_t>& frames, uint32_t records)
    {
        SmartReference<ExternalSceneObject> m(new ExternalSceneObject(scene.get()));
        m->name = name;
        scene->root->addChild(m.get(), false);
        ImportedAnimationSet& set = m->importedAnimationSet();
        set.setNumAnimations(uint32_t(frames.size()));
        for (size_t t = 0; t < frames.size(); ++t) {
            ImportedAnimation& take = *set.getAnimation(uint32_t(t));
            take.name = "Take" + std::to_string(t);
            take.allocObjects(records);
            take.setPlaybackTiming(0.0, (frames[t] - 1) / 30.0, 30.0f);
            for (uint32_t r = 0; r < records; ++r) {
                ImportedObjectAnimation& record = take.objects[r];
                record.realName = "Part" + std::to_string(r);
                record.nodeIndex = r;
                record.parentIndex = 0;
                record.fps = 30.0f;
                record.frameCount = frames[t];
                record.transform.setTranslationAtFrameIndex(0, 0, 0, 0, KeyFrameInterpolationStyle::Linear);
                record.transform.setTranslationAtFrameIndex(frames[t] - 1, r + 1.0, 0, 0,
                                                            KeyFrameInterpolationStyle::Linear);
            }
        }
        set.cacheAllWorldTransforms();
        return m.get();
    }
};

TEST_F(ViewerAnimationTest, ScenePlaybackOfKeyedObjectsReadsBack)
{
    const SmartReference<Material> red = material("Red", 1, 0, 0);
    MeshSceneObject* cube = listedMeshObject(scene->root.get(), "Cube", test::makeCube24(), {red});
    key(cube, "Translation X", 0, 0.0);
    key(cube, "Translation X", 299, 2.0);
    GroupSceneObject* hiddenGroup = group(scene->root.get(), "Hidden group");
    hiddenGroup->setHidden(true, true);
    SmartReference<LightSceneObject> lamp(new LightSceneObject(scene.get()));
    lamp->name = "Lamp";
    lamp->getLight().type = Light::Spot;
    lamp->getLight().brightness = 3.0f;
    scene->root->addChild(lamp.get(), false);
    lamp->setHidden(true, true);
    key(lamp.get(), "Visible", 0, 0.0);
    key(lamp.get(), "Visible", 10, 1.0);
    SmartReference<LightSceneObject> sun(new LightSceneObject(scene.get()));
    sun->name = "Sun";
    sun->getLight().type = Light::Directional;
    sun->getLight().brightness = 3.0f;
    scene->root->addChild(sun.get(), false);

    ViewerExport::Options o = options("keyed.qvpak");
    o.exportAnimations = true;
    o.autoPlayAnimations = false;
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']",
         "[k for k, v in sc['AnimData']]",
         "[(a['name'], a['length'], a['totalFrames'], a['originalFPS']) for a in A['animations']]",
         "[o['file'] for o in objs][:3]",
         "all(o['file'] == 'Anim0Obj' + (str(j) if j else '') + 'at' for j, o in enumerate(objs))",
         "[e['name'] for e in s['entries'] if e['name'].startswith('Anim0Obj')] == [o['file'] for o in objs]",
         "[e['mime'] for e in s['entries'] if e['name'] == 'MatTable.bin'] + [A['numMatrices']]",
         "A['matrices'][0] == [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]",
         "{o['partName']: o['sceneObjectType'] for o in objs}",
         "A['meshIDs'] == [byName['Cube']['_index']] and A['materialIDs'] == [byName['Material']['_index']]",
         "byName['Cube']['parentIndex'] == [o['_index'] for o in objs if o['sceneObjectType'] == 'SceneRootSO'][0]",
         "[(p['count'], p['type'], round(p['values'][0], 4), round(p['values'][-1], 4)) for p in byName['Cube']['props'] if p['name'] == 'Translation X']",
         "[(p['count'], p['values']) for p in byName['Cube']['props'] if p['name'] == 'Scale Y']",
         "[p['values'] for p in byName['Sun']['props'] if p['name'] == 'Brightness']",
         "[round(p['values'][0] / (100 * A['sceneScale']) ** 2, 3) for p in byName['Lamp']['props'] if p['name'] == 'Brightness']",
         "(A['selectedCamera'] == byName['Main Camera']['_index'], A['autoPlayAnims'], A['showPlayControls'])",
         "[(o['startTime'], o['endTime'], o['totalFrames'], o['modelPartScale'], o['skinningRigIndex']) for o in objs if o['partName'] == 'Cube']",
         "[k for k, v in obj(obj(sc['AnimData'])['animations'][0])['animatedObjects'][0]]"});
    EXPECT_EQ(got[0], "[]");
    EXPECT_EQ(got[1],
              "[\"hasAnimData\", \"sceneScale\", \"scenePlaybackSpeed\", \"autoPlayAnims\", \"showPlayControls\", "
              "\"selectedCamera\", \"meshIDs\", \"lightIDs\", \"materialIDs\", \"numMatrices\", \"numAnimations\", "
              "\"selectedAnimation\", \"animations\"]");
    EXPECT_EQ(got[2], "[[\"Scene Playback\", 10, 300, 30]]");
    EXPECT_EQ(got[3], "[\"Anim0Objat\", \"Anim0Obj1at\", \"Anim0Obj2at\"]");
    EXPECT_EQ(got[4], "true");
    EXPECT_EQ(got[5], "true");
    EXPECT_EQ(got[6], "[\"animData/qorv\", 1]");
    EXPECT_EQ(got[7], "true");
    EXPECT_NE(got[8].find("\"Cube\": \"MeshSO\""), std::string::npos) << got[8];
    EXPECT_NE(got[8].find("\"Hidden group\": \"Group\""), std::string::npos) << got[8];
    EXPECT_NE(got[8].find("\"Lamp\": \"LightSO\""), std::string::npos) << got[8];
    EXPECT_NE(got[8].find("\"Material\": \"Material\""), std::string::npos) << got[8];
    EXPECT_NE(got[8].find("\"Main Camera\": \"CameraSO\""), std::string::npos) << got[8];
    EXPECT_EQ(got[9], "true");
    EXPECT_EQ(got[10], "true");
    // Sampled over the range and one frame beyond it, from frame 0.
    EXPECT_EQ(got[11], "[[301, 2, 0.0, 2.0]]");
    EXPECT_EQ(got[12], "[[1, [1.0]]]");
    // A directional light's brightness is not a length: it is not scaled.
    EXPECT_EQ(got[13], "[[3.0]]");
    EXPECT_EQ(got[14], "[3.0]");
    EXPECT_EQ(got[15], "[true, false, true]");
    EXPECT_EQ(got[16], "[[0, 10, 300, 1, -1]]");
    EXPECT_EQ(got[17],
              "[\"file\", \"partName\", \"parentIndex\", \"startTime\", \"endTime\", \"modelPartIndex\", "
              "\"modelPartFPS\", \"modelPartScale\", \"skinningRigIndex\", \"totalFrames\", \"sceneObjectType\", "
              "\"pivotx\", \"pivoty\", \"pivotz\", \"numAnimatedProperties\", \"animatedProperties\"]");
}

}  // namespace
}  // namespace qorv
