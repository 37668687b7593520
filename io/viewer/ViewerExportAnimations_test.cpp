/*
 * Builds small scenes, exports them as viewer archives and compares what qvpakQuery reads back
 * from the written file with expected text. A query takes a list of expressions and gives one
 * string for each, so got[k] belongs to expression k and the two lists must be changed together.
 * Each query starts with the reader's error list, which has to be empty before the other answers
 * mean much. Two tests work without an archive: one calls the key-frame writer directly, the other
 * collects the alerts shown before an export. The fixture supplies the viewport camera through a
 * hook and builds imported models whose motion is simple enough to work out by hand.
 */
#include "io/viewer/ViewerExport.h"

#include "io/viewer/AnimatedSceneExport.h"
#include "io/viewer/ViewerArchiveTestSupport.h"

#include "anim/Timeline.h"
#include "core/Log.h"
#include "io/ExternalSceneObject.h"
#include "material/MaterialTypes.h"
#include "scene/LightSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"
#include "scene/TurntableSceneObject.h"

#include <cstring>
#include <filesystem>

namespace qorv {
namespace {

// The hook's lambda captures nothing, so it reaches the fixture's camera through this pointer.
CameraSceneObject* sViewerAnimationViewportCamera = nullptr;

class ViewerAnimationTest : public ViewerArchiveTest {
public:
    // The base fixture runs first, because the camera handed to the hook is its member.
    void SetUp() override
    {
        ViewerArchiveTest::SetUp();
        sViewerAnimationViewportCamera = camera;
        ViewerExport::CurrentViewportCameraHook = []() { return sViewerAnimationViewportCamera; };
    }
    // Undone in reverse: the hook and the pointer are cleared before the base fixture takes its
    // scene down, so neither outlives the camera.
    void TearDown() override
    {
        ViewerExport::CurrentViewportCameraHook = nullptr;
        sViewerAnimationViewportCamera = nullptr;
        ViewerArchiveTest::TearDown();
    }
    // Sets one linear key on a property found by name. The assertion only leaves this helper, not
    // the calling test, but it keeps a misspelt name from being used as a null pointer.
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
        // The smart reference ends with this function. The plain pointer it returns relies on the
        // scene's root holding the model as a child.
        SmartReference<ExternalSceneObject> m(new ExternalSceneObject(scene.get()));
        m->name = name;
        scene->root->addChild(m.get(), false);
        ImportedAnimationSet& set = m->importedAnimationSet();
        set.setNumAnimations(uint32_t(frames.size()));
        for (size_t t = 0; t < frames.size(); ++t) {
            ImportedAnimation& take = *set.getAnimation(uint32_t(t));
            take.name = "Take" + std::to_string(t);
            take.allocObjects(records);
            // The length counts the steps between samples: 31 samples at 30 fps last 30/30 = 1
            // second, 16 samples 0.5 seconds.
            take.setPlaybackTiming(0.0, (frames[t] - 1) / 30.0, 30.0f);
            for (uint32_t r = 0; r < records; ++r) {
                ImportedObjectAnimation& record = take.objects[r];
                record.realName = "Part" + std::to_string(r);
                record.nodeIndex = r;
                // The root gets 0 as well and so is its own parent, which marks the top of the
                // chain.
                record.parentIndex = 0;
                record.fps = 30.0f;
                record.frameCount = frames[t];
                record.transform.setTranslationAtFrameIndex(0, 0, 0, 0, KeyFrameInterpolationStyle::Linear);
                // Record r moves from x = 0 to x = r + 1 over the take. Under the root's own move
                // of 1, record 1 ends at 1 + 2 = 3 in world space.
                record.transform.setTranslationAtFrameIndex(frames[t] - 1, r + 1.0, 0, 0,
                                                            KeyFrameInterpolationStyle::Linear);
            }
        }
        // The world transforms are built from the keys above, so this comes after the last of them
        // is set.
        set.cacheAllWorldTransforms();
        return m.get();
    }
};

// One scene covers a keyed mesh, a mesh moved by its parent, hidden objects and two kinds of
// light, and is read back as a single playback animation.
TEST_F(ViewerAnimationTest, ScenePlaybackOfKeyedObjectsReadsBack)
{
    const SmartReference<Material> red = material("Red", 1, 0, 0);
    MeshSceneObject* cube = listedMeshObject(scene->root.get(), "Cube", test::makeCube24(), {red});
    // The two keys sit on the first and last frame of the 300-frame range, so the motion fills the
    // playback.
    key(cube, "Translation X", 0, 0.0);
    key(cube, "Translation X", 299, 2.0);
    // A mesh moved by its parent's keys.
    GroupSceneObject* carrier = group(scene->root.get(), "Carrier");
    listedMeshObject(carrier, "Passenger", test::makeCube24(), {red});
    key(carrier, "Translation Z", 0, 0.0);
    key(carrier, "Translation Z", 299, -3.0);
    GroupSceneObject* hiddenGroup = group(scene->root.get(), "Hidden group");
    // Hidden objects are expected among the elements too; this group has no keys and must still
    // appear by name.
    hiddenGroup->setHidden(true, true);
    SmartReference<LightSceneObject> lamp(new LightSceneObject(scene.get()));
    lamp->name = "Lamp";
    lamp->getLight().type = Light::Spot;
    lamp->getLight().brightness = 3.0f;
    scene->root->addChild(lamp.get(), false);
    lamp->setHidden(true, true);
    // The lamp starts hidden and is switched on by a key at frame 10, so leaving out hidden lights
    // would lose it.
    key(lamp.get(), "Visible", 0, 0.0);
    key(lamp.get(), "Visible", 10, 1.0);
    // Same brightness as the lamp but another light type, to show which of the two is scaled on
    // export.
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
         "A['meshIDs'][0] == byName['Cube']['_index'] and A['materialIDs'] == [byName['Material']['_index']]",
         "byName['Cube']['parentIndex'] == [o['_index'] for o in objs if o['sceneObjectType'] == 'SceneRootSO'][0]",
         "[(p['count'], p['type'], round(p['values'][0], 4), round(p['values'][-1], 4)) for p in byName['Cube']['props'] if p['name'] == 'Translation X']",
         "[(p['count'], p['values']) for p in byName['Cube']['props'] if p['name'] == 'Scale Y']",
         "[p['values'] for p in byName['Sun']['props'] if p['name'] == 'Brightness']",
         "[round(p['values'][0] / (100 * A['sceneScale']) ** 2, 3) for p in byName['Lamp']['props'] if p['name'] == 'Brightness']",
         "(A['selectedCamera'] == byName['Main Camera']['_index'], A['autoPlayAnims'], A['showPlayControls'])",
         "[(o['startTime'], o['endTime'], o['totalFrames'], o['modelPartScale'], o['skinningRigIndex']) for o in objs if o['partName'] == 'Cube']",
         "[k for k, v in obj(obj(sc['AnimData'])['animations'][0])['animatedObjects'][0]]",
         "[round(v / A['sceneScale'], 4) for v in ms()['mesh0.dat']['meta']['minBound'] + ms()['mesh0.dat']['meta']['maxBound']]",
         "sorted(set(round(abs(c) / A['sceneScale'], 4) for v in ms()['mesh0.dat']['vertices'] for c in v['position']))",
         "[round(v / A['sceneScale'], 4) for v in ms()['mesh1.dat']['meta']['minBound'] + ms()['mesh1.dat']['meta']['maxBound']]",
         "[(p['name'], round(p['values'][0], 3)) for p in byName['Material']['props'] if p['name'].startswith('Albedo')]"});
    EXPECT_EQ(got[0], "[]");
    // The whole key list is compared, order included. The scene has no skinned mesh, so no rig
    // keys stand between "numMatrices" and "numAnimations".
    EXPECT_EQ(got[1],
              "[\"hasAnimData\", \"sceneScale\", \"scenePlaybackSpeed\", \"autoPlayAnims\", \"showPlayControls\", "
              "\"selectedCamera\", \"meshIDs\", \"lightIDs\", \"materialIDs\", \"numMatrices\", \"numAnimations\", "
              "\"selectedAnimation\", \"animations\"]");
    // Frames 0 to 299 are 300 frames, and 300 / 30 gives 10 seconds.
    EXPECT_EQ(got[2], "[[\"Scene Playback\", 10, 300, 30]]");
    EXPECT_EQ(got[3], "[\"Anim0Objat\", \"Anim0Obj1at\", \"Anim0Obj2at\"]");
    EXPECT_EQ(got[4], "true");
    EXPECT_EQ(got[5], "true");
    // Even without a rig the table holds one matrix, and the next check shows that it is the
    // identity.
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
    // Scale Y has no keys here and goes out as a single value instead of 301 equal ones.
    EXPECT_EQ(got[12], "[[1, [1.0]]]");
    // A directional light's brightness is not a length: it is not scaled.
    EXPECT_EQ(got[13], "[[3.0]]");
    // The spot light's brightness was multiplied by the square of a length factor. Dividing by
    // that square gives back the 3 set above.
    EXPECT_EQ(got[14], "[3.0]");
    EXPECT_EQ(got[15], "[true, false, true]");
    // Start, end, frame count, model scale and rig number: a mesh outside any model has scale 1,
    // and -1 says that it has no rig.
    EXPECT_EQ(got[16], "[[0, 10, 300, 1, -1]]");
    EXPECT_EQ(got[17],
              "[\"file\", \"partName\", \"parentIndex\", \"startTime\", \"endTime\", \"modelPartIndex\", "
              "\"modelPartFPS\", \"modelPartScale\", \"skinningRigIndex\", \"totalFrames\", \"sceneObjectType\", "
              "\"pivotx\", \"pivoty\", \"pivotz\", \"numAnimatedProperties\", \"animatedProperties\"]");
    // The box covers the whole move; the vertices stay in object space for the viewer to move.
    EXPECT_EQ(got[18], "[-0.5, -0.5, -0.5, 2.5, 0.5, 0.5]");
    EXPECT_EQ(got[19], "[0.5]");
    // The passenger has no keys of its own. Its box still reaches z = -3 - 0.5 = -3.5, because its
    // parent's keys are followed.
    EXPECT_EQ(got[20], "[-0.5, -0.5, -3.5, 0.5, 0.5, 0.5]");
    // The base layer's albedo under the viewer's channel names.
    EXPECT_EQ(got[21], "[[\"AlbedoR\", 1.0], [\"AlbedoG\", 0.0], [\"AlbedoB\", 0.0]]");
}

TEST_F(ViewerAnimationTest, ShowcaseNumbersTakesAndCustomClips)
{
    // Two takes and one custom clip, the clip selected (list index 3: the base pose
    // sits between the takes and the clips in the model's list, not in the viewer's).
    ExternalSceneObject* walker = model("Walker", {31, 16}, 2);
    // The model already has one custom clip, which is edited in place. With the two takes this
    // makes the three animations expected below.
    walker->animations.customClips[0].name = "Wave";
    // Frames 2 to 11 make 9 frames, or 0.3 seconds at 30 fps.
    walker->animations.customClips[0].firstFrame = 2;
    walker->animations.customClips[0].lastFrame = 11;
    walker->animations.selectedAnimation = 3;
    ViewerExport::Options o = options("showcase.qvpak");
    o.exportAnimations = true;
    o.exportModelShowcase = true;
    ASSERT_TRUE(ViewerExport::write(o));
    // The export selects each clip in turn on this same model, so the user's selection has to be
    // back afterwards.
    EXPECT_EQ(walker->animations.selectedAnimation, 3u);
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']", "(A['numAnimations'], A['selectedAnimation'])",
         "[(a['name'], a['totalFrames'], round(a['length'], 4)) for a in A['animations']]",
         "[[o['file'] for o in a['animatedObjects']][:2] for a in A['animations']]",
         "[(o['partName'], o['sceneObjectType'], o['parentIndex'], o['modelPartIndex']) for o in objs[:2]]",
         "[(p['name'], p['count'], round(p['values'][-1], 4)) for p in objs[1]['props'] if p['name'] == 'Translation X']"});
    EXPECT_EQ(got[0], "[]");
    // List index 3 becomes 2 for the viewer, as the base pose at index 2 drops out.
    EXPECT_EQ(got[1], "[3, 2]");
    // Takes of 31 and 16 samples are listed with 30 and 15 frames.
    EXPECT_EQ(got[2], "[[\"Take0\", 30, 1], [\"Take1\", 15, 0.5], [\"Wave\", 9, 0.3]]");
    // The numbers start at 1 in a showcase, while object 0 of each animation still prints no
    // digit.
    EXPECT_EQ(got[3], "[[\"Anim1Objat\", \"Anim1Obj1at\"], [\"Anim2Objat\", \"Anim2Obj1at\"], "
                      "[\"Anim3Objat\", \"Anim3Obj1at\"]]");
    // Imported nodes come first; the root record is its own parent, baked nodes hang
    // from 0 in world space.
    EXPECT_EQ(got[4], "[[\"Part0\", \"ImportedModelRoot\", 0, 0], [\"Part1\", \"Node\", 0, 1]]");
    // Baked in world space: record 1 moves to x = 2 under its root, which moves to x = 1.
    EXPECT_EQ(got[5], "[[\"Translation X\", 31, 3.0]]");
}

// Follows one hand-made rig into the archive: its clusters and per-vertex links, its matrices, and
// the mesh that uses it.
TEST_F(ViewerAnimationTest, SkinningRigLayoutAndMatrixTable)
{
    ExternalSceneObject* figure = model("Figure", {11}, 2);
    // A scale other than 1 makes visible where it is passed on: it must appear in "modelPartScale"
    // but not in the mesh's positions.
    figure->importedAnimationSet().scale = 2.0f;
    matrix bind;
    // Element 12 is the x translation. The value 5 serves to recognise this matrix in the exported
    // table.
    bind[12] = 5.0f;
    const uint32_t bindIndex = figure->importedAnimationSet().getMatrixTableIndex(bind);
    auto rig = std::make_unique<AnimationDeformerSkeleton>();
    rig->objectIndex = 1;
    rig->tangentMethod = -3;
    rig->setNumClusters(2);
    for (uint32_t c = 0; c < 2; ++c) {
        SkinCluster& cluster = *rig->getCluster(c);
        cluster.linkIndex = int32_t(c);
        cluster.associateIndex = 0;
        cluster.worldMatrix = bindIndex;
        cluster.baseMatrix = 0;
        cluster.associateMatrix = 77;  // past the table: kept as it is
        // Each cluster takes half of the 24 vertices: 0 to 11, then 12 to 23.
        for (uint32_t v = c * 12; v < c * 12 + 12; ++v) {
            cluster.vertices.push_back(v);
            cluster.weights.push_back(1.0f);
        }
    }
    // Vertex 0 now hangs on both clusters with weight 1 each. That makes 25 links for 24 vertices
    // and gives the writer weights that add up to 2.
    rig->getCluster(1)->vertices.push_back(0);
    rig->getCluster(1)->weights.push_back(1.0f);
    rig->allocVertexBuffers(24);
    // Each vertex gets the same rest position (0.25, 0.5, 0.75), unlike any corner of the cube.
    // Finding it in the mesh shows that the positions came from the rig.
    for (size_t k = 0; k < rig->restPositions.size(); ++k)
        rig->restPositions[k] = 0.25f * float(k % 3 + 1);
    // One chained assignment sets the normal to z, the tangent to x and the bitangent to y.
    for (size_t k = 0; k < 24; ++k)
        rig->restNormals[3 * k + 2] = rig->restTangents[3 * k] = rig->restBitangents[3 * k + 1] = 1.0f;
    // Builds the per-vertex links from the clusters, so the extra link of vertex 0 has to be in
    // place before it.
    rig->generateVertexClusterLinkMap(24);
    figure->importedAnimationSet().addAnimationDeformer(std::move(rig));
    const SmartReference<Material> skin = material("Skin", 1, 0.8f, 0.7f);
    MeshSceneObject* body = listedMeshObject(figure, "Body", test::makeCube24(), {skin});
    // The link names record 1, the same number as the rig's objectIndex. That match is what gives
    // the body this rig.
    body->animator->linked = true;
    body->animator->linkIndex = 1;

    ViewerExport::Options o = options("rig.qvpak");
    o.exportAnimations = true;
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']", "[k for k, v in sc['AnimData']][9:12]",
         "[(e['name'], e['mime'], e['flags']) for e in s['entries'] if e['name'].startswith('SkinRig')]",
         "{k: v for k, v in A['rigs'][0].items() if k in ('vertexCount', 'linkCount', 'index', 'rigid', 'tan')}",
         "A['rigs'][0]['clusters']",
         "(A['rigs'][0]['counts'][:2], A['rigs'][0]['linkClusters'][:3], A['rigs'][0]['linkWeights'][:2])",
         "(A['numMatrices'], A['matrices'][1][12])",
         "[(o['skinningRigIndex'], o['modelPartIndex'], o['modelPartScale'], o['sceneObjectType']) for o in objs if o['partName'] == 'Body']",
         "A['meshIDs'] == [[o['_index'] for o in objs if o['partName'] == 'Body'][0]]",
         "sorted(set(tuple(v['position']) for v in ms()['mesh0.dat']['vertices']))",
         "ms()['mesh0.dat']['vertices'][5]['normal']"});
    EXPECT_EQ(got[0], "[]");
    // The slice shows that the two rig keys come directly after the matrix count.
    EXPECT_EQ(got[1], "[\"numMatrices\", \"numSkinningRigs\", \"skinningRigs\"]");
    EXPECT_EQ(got[2], "[[\"SkinRig0.dat\", \"skinrig/qorv\", 0]]");
    // 12 + 13 = 25 links, and the negative tangent method comes through with its sign.
    EXPECT_EQ(got[3], "{\"vertexCount\": 24, \"linkCount\": 25, \"index\": 1, \"rigid\": 0, \"tan\": -3}");
    // Links name the joints' global numbers; matrices are renumbered into MatTable.bin.
    EXPECT_EQ(got[4], "[{\"numVerts\": 12, \"linkMode\": 0, \"linkIndx\": 0, \"asscIndx\": 0, \"WorldMat\": 1, "
                      "\"BaseMat\": 0, \"AsscMat\": 77}, {\"numVerts\": 13, \"linkMode\": 0, \"linkIndx\": 1, "
                      "\"asscIndx\": 0, \"WorldMat\": 1, \"BaseMat\": 0, \"AsscMat\": 77}]");
    // Vertex 0 has two links and vertex 1 has one. The two weights of 1 on vertex 0 come out as
    // 0.5 each, so they add up to 1 again.
    EXPECT_EQ(got[5], "[[2, 1], [0, 1, 0], [0.5, 0.5]]");
    // The identity is matrix 0 and the bind matrix is matrix 1, which is the number the clusters
    // use as "WorldMat".
    EXPECT_EQ(got[6], "[2, 5.0]");
    // The body uses rig 0, is moved by element 1 and takes the scale 2 of its model.
    EXPECT_EQ(got[7], "[[0, 1, 2, \"MeshSO\"]]");
    EXPECT_EQ(got[8], "true");
    // A skinned piece gives its bind pose, unscaled, for the viewer to skin.
    EXPECT_EQ(got[9], "[[0.25, 0.5, 0.75]]");
    EXPECT_EQ(got[10], "[16383, 16383]");
}

// The key-frame buffer of one element, straight from the export: property count, the
// per-property headers, one float per frame of each keyed property.
TEST_F(ViewerAnimationTest, KeyFrameBuffers)
{
    // One row per track. The expected header is compared byte by byte, and floats is the number of
    // values after it.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, double>> keys;  // empty: a property without keys
        std::vector<uint8_t> header;                    // value count (2 bytes), type, style
        uint32_t floats;
        bool ok;
    };
    // The values run from frame 0 to the last key, so keys at 0 and 9 give 10 of them. Keys at 0
    // and 65535 would need 65536, one more than a two-byte count can hold, and the writer must
    // refuse.
    const Case cases[] = {
        {"no keys", {}, {0, 0, 2, 0}, 0, true},
        {"one key at frame 0", {{0, 4.0}}, {1, 0, 2, 0}, 1, true},
        {"keys at 0 and 9", {{0, 0.0}, {9, 9.0}}, {10, 0, 2, 0}, 10, true},
        {"a track past 65535 frames", {{0, 0.0}, {65535, 1.0}}, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnimatedSceneExport exporter;
        exporter.objects.push_back(std::make_unique<AnimatedSceneExport::ObjectAnimation>());
        float value = 0.0f;
        exporter.objects[0]->properties.registerAnimatedProperty("Value", value, static_cast<PropertyGroup*>(nullptr),
                                                                 "Value");
        for (const auto& [frame, v] : c.keys)
            exporter.objects[0]->properties.getAnimatedProperty(0)->sequence.setValueAtFrameIndex(
                v, frame, KeyFrameInterpolationStyle::Linear);
        // The capture starts before the call, so that the refusal's message is caught.
        testing::LogCapture errors(true);
        std::vector<uint8_t> buffer;
        // A refused track leaves nothing to measure, so that row checks only the message and moves
        // on.
        ASSERT_EQ(exporter.writeObjectPropertiesToBuffer(0, buffer), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(errors.contains("65535"));
            continue;
        }
        // Four bytes of property count and four of header come before the floats: ten values make
        // 8 + 40 = 48 bytes.
        ASSERT_EQ(buffer.size(), 8u + 4 * c.floats);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), (std::vector<uint8_t>{1, 0, 0, 0}));
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 4, buffer.begin() + 8), c.header);
        if (c.floats) {
            float last = 0.0f;
            // The last float sits at 8 + 4 * 9 = 44 for ten values and must equal the last key.
            // Copying the bytes avoids reading a float through a byte pointer.
            std::memcpy(&last, &buffer[8 + 4 * (c.floats - 1)], 4);
            EXPECT_FLOAT_EQ(last, float(c.keys.back().second));
        }
    }
    // The dumps walk up to the root and stop there.
    {
        AnimatedSceneExport chain;
        // Three elements in a chain, 2 under 1 under 0. Element 0 names itself as parent, which is
        // where a walk upwards has to end.
        for (uint32_t k = 0; k < 3; ++k) {
            chain.objects.push_back(std::make_unique<AnimatedSceneExport::ObjectAnimation>());
            chain.objects[k]->originalNodeIndex = k;
            chain.objects[k]->parentIndex = k ? k - 1 : 0;
            chain.objects[k]->originalPartName = "Part" + std::to_string(k);
        }
        testing::LogCapture dump(false);
        chain.logPartInfo(2);
        chain.logObjectInfo(2, 0.0);
        // 7 lies outside the three elements, so the dump must say so instead of reading past the
        // list.
        chain.logPartInfo(7);
        EXPECT_TRUE(dump.contains("Type Node PartName Part0 PartIndex 0 ParentIndex 0"));
        EXPECT_TRUE(dump.contains("partName Part1"));
        EXPECT_TRUE(dump.contains("AnimatedSceneExport::logPartInfo 7 exceeds 3"));
    }
    // No properties: just the count; no element: refused.
    AnimatedSceneExport exporter;
    exporter.objects.push_back(std::make_unique<AnimatedSceneExport::ObjectAnimation>());
    std::vector<uint8_t> buffer;
    ASSERT_TRUE(exporter.writeObjectPropertiesToBuffer(0, buffer));
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 0, 0, 0}));
    testing::LogCapture log(false);
    // With one element, index 1 is the first that does not exist.
    EXPECT_FALSE(exporter.writeObjectPropertiesToBuffer(1, buffer));

    // Pairs of animation and object number. The second has object 0, whose digit is dropped.
    const std::pair<uint32_t, uint32_t> numbers[] = {{0, 5}, {2, 0}, {13, 120}};
    const char* names[] = {"Anim0Obj5at", "Anim2Objat", "Anim13Obj120at"};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ViewerExport::animationEntryName(numbers[k].first, numbers[k].second), names[k]);
}

// Checks when the export warns about morphing: only for a deformer that belongs to the record the
// mesh is linked to, and with one text for each kind.
TEST_F(ViewerAnimationTest, MorphingMeshAlerts)
{
    // Three records, so that a deformer can be put on record 2 while the face follows record 1.
    ExternalSceneObject* figure = model("Figure", {11}, 3);
    MeshSceneObject* face = listedMeshObject(figure, "Face", test::makeCube24(), {material("Skin", 1, 1, 1)});
    face->animator->linked = true;
    face->animator->linkIndex = 1;
    const std::string blend = "Morphing objects (using blend shapes) will be exported as rigid meshes.";
    const std::string cache = "Morphing objects (using Alembic vertex cache) will be exported as static meshes.";
    // Runs the check afresh on each call, so the same scene can be tested after each added
    // deformer. Alerts on other subjects are filtered out by the first word.
    auto texts = [&]() {
        std::vector<Alert> alerts;
        ViewerExport::checkAlerts(alerts, *scene, camera, options("alerts.qvpak"));
        std::vector<std::string> out;
        for (const Alert& a : alerts)
            if (a.text.rfind("Morphing", 0) == 0) {
                EXPECT_EQ(a.severity, 1);
                out.push_back(a.text);
            }
        return out;
    };
    EXPECT_TRUE(texts().empty());
    // A deformer of another record is not this mesh's.
    auto elsewhere = std::make_unique<AnimationDeformerBlendShapes>();
    elsewhere->objectIndex = 2;
    figure->importedAnimationSet().addAnimationDeformer(std::move(elsewhere));
    EXPECT_TRUE(texts().empty());
    auto shapes = std::make_unique<AnimationDeformerBlendShapes>();
    shapes->objectIndex = 1;
    figure->importedAnimationSet().addAnimationDeformer(std::move(shapes));
    EXPECT_EQ(texts(), std::vector<std::string>{blend});
    // The second kind adds its own alert after the first and does not replace it.
    figure->importedAnimationSet().addAnimationDeformerVertexCache(1);
    EXPECT_EQ(texts(), (std::vector<std::string>{blend, cache}));
}

// A mesh whose material uses UDIM tiles is split into one mesh per tile. The test follows the skin
// through that split, vertex by vertex and link by link.
TEST_F(ViewerAnimationTest, UDIMTilesCarryTheirPartOfTheSkin)
{
    ExternalSceneObject* figure = model("Figure", {11}, 2);
    SmartReference<Mesh> cube = test::makeCube24();
    // Even faces in tile 1001, odd ones in 1002.
    float* uv = cube->attrib(Mesh::AttribTexCoord);
    // Four vertices make a face, so v / 4 is the face number. Vertex 1 gets u = 0.75 and stays in
    // the first tile, vertex 5 gets 1.75 and falls in the second.
    for (uint32_t v = 0; v < cube->vertexCount; ++v)
        uv[2 * v] = (v / 4) % 2 == 0 ? 0.25f + 0.5f * (v % 2) : 1.25f + 0.5f * (v % 2), uv[2 * v + 1] = 0.5f;
    auto rig = std::make_unique<AnimationDeformerSkeleton>();
    rig->objectIndex = 1;
    rig->setNumClusters(2);
    // Vertices 0 to 11 go to the first cluster and the rest to the second; vertex 0 is then added
    // to the second as well, which makes 25 links.
    for (uint32_t v = 0; v < 24; ++v) {
        SkinCluster& cluster = *rig->getCluster(v < 12 ? 0 : 1);
        cluster.linkIndex = v < 12 ? 0 : 1;
        cluster.vertices.push_back(v);
        cluster.weights.push_back(0.5f);
    }
    rig->getCluster(1)->vertices.push_back(0);
    rig->getCluster(1)->weights.push_back(0.5f);
    rig->allocVertexBuffers(24);
    // The x of each rest position is the vertex's own number, so the decoded meshes tell which
    // source vertices they received.
    for (uint32_t v = 0; v < 24; ++v)
        rig->restPositions[3 * v] = float(v), rig->restNormals[3 * v + 2] = 1.0f, rig->restTangents[3 * v] = 1.0f,
                                  rig->restBitangents[3 * v + 1] = 1.0f;
    rig->generateVertexClusterLinkMap(24);
    figure->importedAnimationSet().addAnimationDeformer(std::move(rig));
    SmartReference<Material> tiled = material("Tiled", 1, 1, 1);
    tiled->setTextureMode(TextureModeUDIM);
    MeshSceneObject* rock = listedMeshObject(figure, "Rock", cube, {tiled});
    rock->animator->linked = true;
    rock->animator->linkIndex = 1;

    ViewerExport::Options o = options("udim-skin.qvpak");
    o.exportAnimations = true;
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']", "[m['meta']['name'] for f, m in sorted(ms().items())]",
         "[sorted(int(v['position'][0]) for v in m['vertices']) for f, m in sorted(ms().items())]",
         "[(r['vertexCount'], r['linkCount'], [c['numVerts'] for c in r['clusters']], [c['linkIndx'] for c in r['clusters']]) for r in A['rigs']]",
         "[(o['partName'], o['sceneObjectType'], o['skinningRigIndex'], o['parentIndex'] == byName['Rock']['_index']) for o in objs if o['partName'].startswith('Rock_')]",
         "[objs[i]['partName'] for i in A['meshIDs']]"});
    EXPECT_EQ(got[0], "[]");
    EXPECT_EQ(got[1], "[\"Rock_0_1001\", \"Rock_0_1002\"]");
    // Each tile's vertices are the bind pose of its own source vertices.
    EXPECT_EQ(got[2], "[[0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19], [4, 5, 6, 7, 12, 13, 14, 15, 20, 21, 22, 23]]");
    // The whole skin first (the object's), then each tile's part of it.
    EXPECT_EQ(got[3], "[[24, 25, [12, 13], [0, 1]], [12, 13, [8, 5], [0, 1]], [12, 12, [4, 8], [0, 1]]]");
    // Rig 0 is the whole skin, so the tiles use rigs 1 and 2. Both tiles hang under the object
    // they were cut from.
    EXPECT_EQ(got[4], "[[\"Rock_0_1001\", \"MeshSO\", 1, true], [\"Rock_0_1002\", \"MeshSO\", 2, true]]");
    // The mesh table names the tiles' own elements, not the object they share.
    EXPECT_EQ(got[5], "[\"Rock_0_1001\", \"Rock_0_1002\"]");
}

// Covers a range that does not start at frame 0, together with objects whose samples depend on
// where the range starts.
TEST_F(ViewerAnimationTest, RangeAfterFrameZeroTurntablesAndSequencedNodes)
{
    scene->timeline->setSelectedEndFrameIndex(40);
    scene->timeline->setSelectedStartFrameIndex(10);
    // Only the model's presence in the scene matters, so the pointer goes unused.
    ExternalSceneObject* walker = model("Walker", {61}, 2);
    (void)walker;
    SmartReference<TurntableSceneObject> steady(new TurntableSceneObject(scene.get()));
    steady->name = "Steady";
    scene->root->addChild(steady.get(), false);
    SmartReference<TurntableSceneObject> speeding(new TurntableSceneObject(scene.get()));
    speeding->name = "Speeding";
    scene->root->addChild(speeding.get(), false);
    // The rate equals the frame number, which makes the expected angle easy to work out: at frame
    // f it is f * f / 30 degrees.
    key(speeding.get(), "Spin Rate", 0, 0.0);
    key(speeding.get(), "Spin Rate", 40, 40.0);
    // Two cameras with the same name, which the export has to keep apart.
    addCamera("Twin");
    addCamera("Twin");

    ViewerExport::Options o = options("range.qvpak");
    o.exportAnimations = true;
    ASSERT_TRUE(ViewerExport::write(o));
    const std::vector<std::string> got = qvpakQuery(
        o.path, "",
        {"s['errors']", "[(a['length'], a['totalFrames']) for a in A['animations']]",
         "[(o['partName'], o['totalFrames'], o['parentIndex']) for o in objs if o['partName'].startswith('Part')]",
         "(byName['Steady']['sceneObjectType'], byName['Speeding']['sceneObjectType'])",
         "[(p['count'], round(p['values'][1] - p['values'][0], 4)) for p in byName['Speeding']['props'] if p['name'] == 'Rotation Y']",
         "sorted(o['partName'] for o in objs if o['partName'].startswith('Twin'))"});
    EXPECT_EQ(got[0], "[]");
    // Frames 10 to 40 are 31 frames, and 31 / 30 gives the length.
    EXPECT_EQ(got[1], "[[1.0333333333333334, 31]]");
    // Sampled from the range's start in world space: one more sample than frames.
    EXPECT_EQ(got[2], "[[\"Part0\", 32, 0], [\"Part1\", 32, 0]]");
    // A spin that changes is baked into the angle, one key per frame of the range.
    EXPECT_EQ(got[3], "[\"TurnTableSO\", \"NodeSO\"]");
    // (11 x 11 - 10 x 10) / 30 degrees between the first two frames.
    EXPECT_EQ(got[4], "[[31, 0.7]]");
    // The second camera of a name goes by the label the cameras list gave it.
    EXPECT_EQ(got[5], "[\"Twin\", \"Twin_2\"]");
}

// A track that cannot be stored must fail the export as a whole, with a message that names the
// part.
TEST_F(ViewerAnimationTest, AModelPlayedTooFastForATrackFailsTheExport)
{
    ExternalSceneObject* walker = model("Walker", {61}, 1);
    walker->animations.speed = 2000.0f;
    ViewerExport::Options o = options("fast.qvpak");
    o.exportAnimations = true;
    testing::LogCapture errors(true);
    EXPECT_FALSE(ViewerExport::write(o));
    EXPECT_TRUE(errors.contains("\"Part0\" plays")) << errors.text();
    // A failed export must leave no file at the target path.
    EXPECT_FALSE(std::filesystem::exists(o.path));
    // At its own speed it exports.
    walker->animations.speed = 1.0f;
    // The same scene and path succeed once the speed is back to 1, so the speed alone caused the
    // failure.
    EXPECT_TRUE(ViewerExport::write(o));
}

// A mesh that its imported record reshapes goes to the viewer unsubdivided, with the
// original ranges when subdivision is on, and says so; one only moved whole does not.
TEST_F(ViewerAnimationTest, DynamicallySkinnedMeshesGoOutUnsubdivided)
{
    // The rigid skeleton is the case apart: it has a skin but only moves the mesh as a whole.
    enum Deformer { Skeleton, RigidSkeleton, Shapes };
    // The expected text is the query's answer for the mesh of that name; null means that the
    // document has no "isDynamicMesh" key for it.
    const struct Case {
        const char* name;
        Deformer deformer;
        bool dynamic;
        bool subdivided;
        const char* expected;  // vertex count, isDynamicMesh, sub-meshes, decoded vertices
    } cases[] = {
        {"Skinned", Skeleton, true, true,
         "[24, true, [[\"Skin\", 0, 18], [\"Cloth\", 18, 18]], 24]"},
        {"SkinnedNotSubdivided", Skeleton, true, false,
         "[25, true, [[\"Skin\", 0, 48], [\"Cloth\", 48, 48]], 25]"},
        {"Shaped", Shapes, true, true,
         "[24, true, [[\"Skin\", 0, 18], [\"Cloth\", 18, 18]], 24]"},
        {"Rigid", RigidSkeleton, true, true,
         "[25, null, [[\"Skin\", 0, 48], [\"Cloth\", 48, 48]], 25]"},
        {"NotDynamic", Skeleton, false, true,
         "[25, null, [[\"Skin\", 0, 48], [\"Cloth\", 48, 48]], 25]"},
    };
    // As the program registers it at start-up: the animator finds a model's deformers
    // through it.
    struct Holder {
        // The registration is shared by the whole program, so a holder object sets it here and its
        // destructor clears it again, also when an assertion leaves the test early.
        Holder()
        {
            SceneObjectAnimator::ImportedAnimationHolder holder;
            holder.type = ExternalSceneObject::kType;
            // The cast holds because the holder is registered for this one object type.
            holder.animationSetOf = [](const SceneObject* o) -> const AnimationSet* {
                return &static_cast<const ExternalSceneObject*>(o)->animations;
            };
            SceneObjectAnimator::setImportedAnimationHolder(holder);
        }
        ~Holder() { SceneObjectAnimator::setImportedAnimationHolder({}); }
    } registered;
    const SmartReference<Material> skin = material("Skin", 1, 0.8f, 0.7f);
    const SmartReference<Material> cloth = material("Cloth", 0.2f, 0.3f, 0.9f);
    std::vector<MeshSceneObject*> bodies;
    // Each case gets its own model, so that one case's deformer cannot affect another's mesh. All
    // are then exported in a single archive.
    for (const Case& c : cases) {
        ExternalSceneObject* figure = model((std::string("Figure") + c.name).c_str(), {11}, 2);
        ImportedAnimationSet& set = figure->importedAnimationSet();
        if (c.deformer == Shapes) {
            auto shapes = std::make_unique<AnimationDeformerBlendShapes>();
            shapes->objectIndex = 1;
            set.addAnimationDeformer(std::move(shapes));
        } else {
            auto rig = std::make_unique<AnimationDeformerSkeleton>();
            rig->objectIndex = 1;
            rig->rigid = c.deformer == RigidSkeleton;
            rig->setNumClusters(1);
            SkinCluster& cluster = *rig->getCluster(0);
            cluster.linkIndex = 1;
            for (uint32_t v = 0; v < 24; ++v) {
                cluster.vertices.push_back(v);
                cluster.weights.push_back(1.0f);
            }
            rig->allocVertexBuffers(24);
            for (size_t k = 0; k < 24; ++k)
                rig->restNormals[3 * k + 2] = rig->restTangents[3 * k] = rig->restBitangents[3 * k + 1] = 1.0f;
            rig->generateVertexClusterLinkMap(24);
            set.addAnimationDeformer(std::move(rig));
        }
        // What the scene shows: a 4 x 4 grid standing in for the subdivided cube.
        MeshSceneObject* body = listedMeshObject(figure, c.name, test::makeGrid(4, 1.0f), {skin, cloth}, 16);
        body->animator->linked = true;
        body->animator->linkIndex = 1;
        if (c.dynamic)
            body->makeDynamic();
        if (c.subdivided) {
            // Subdivision keeps the unrefined mesh and its material ranges beside the shown one.
            // The cube's 36 indices are split evenly between the two materials.
            body->subdivision->enabled = true;
            body->subdivision->originalMesh = test::makeCube24();
            body->subdivision->originalRanges = {SubMeshIndexRange{0, 18, 0, 0}, SubMeshIndexRange{18, 18, 0, 0}};
        }
        bodies.push_back(body);
    }
    // Asks the animator directly before exporting: a mesh counts as reshaped only if it is dynamic
    // and its deformer is not rigid.
    for (size_t k = 0; k < bodies.size(); ++k)
        EXPECT_EQ(bodies[k]->animator->isDynamicallySkinnedMesh(),
                  cases[k].deformer != RigidSkeleton && cases[k].dynamic)
            << cases[k].name;

    ViewerExport::Options o = options("skinned.qvpak");
    o.exportAnimations = true;
    ASSERT_TRUE(ViewerExport::write(o));
    std::vector<std::string> expressions = {"s['errors']"};
    // The last number is the count of vertices decoded from the mesh's own entry. It must agree
    // with the "vertexCount" in the document.
    for (const Case& c : cases)
        expressions.push_back(std::string("[[d['vertexCount'], d.get('isDynamicMesh'), [[dict(x).get('material'), "
                                          "dict(x)['firstIndex'], dict(x)['indexCount']] for x in d['subMeshes']], "
                                          "len(ms()[d['file']]['vertices'])] for d in map(dict, sc['meshes']) "
                                          "if d['name'] == '") +
                              c.name + "'][0]");
    const std::vector<std::string> got = qvpakQuery(o.path, "", expressions);
    ASSERT_EQ(got.size(), expressions.size());
    EXPECT_EQ(got[0], "[]");
    // The error list is answer 0, so case k is answer k + 1.
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(got[k + 1], cases[k].expected) << cases[k].name;

    // Without animation the shown mesh goes out, and the flag still tells what it is.
    o.exportAnimations = false;
    o.path = folder / "skinned-still.qvpak";
    ASSERT_TRUE(ViewerExport::write(o));
    // Only the first case is read again. It is the one whose mesh changes from the cube to the
    // grid when animation is off.
    const std::vector<std::string> still = qvpakQuery(o.path, "", {expressions[0], expressions[1]});
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[0], "[]");
    EXPECT_EQ(still[1], "[25, true, [[\"Skin\", 0, 48], [\"Cloth\", 48, 48]], 25]");

    // The animated boxes read a linked piece's world at each frame without posing: it is
    // the world its pose at that time shows.
    const MeshSceneObject* moved = bodies[3];
    for (const float time : {0.0f, 0.15f, 0.3f}) {
        // Asked before the scene is posed, so the answer cannot simply be the transform that
        // posing leaves behind.
        const matrix asked = moved->animator->getWorldTransformAtTime(time);
        SceneObjectAnimator::poseObjects(scene.get(), time, true);
        const matrix posed = moved->getWorldTransform();
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(asked[k], posed[k], 1e-5) << "time " << time << " element " << k;
        // At 0.3 seconds the take is at frame 9 of 10, which puts the piece near x = 0.9 * 3 =
        // 2.7. Without this check, two transforms that never move would agree as well.
        if (time > 0.2f) {
            EXPECT_GT(asked[12], 1.0f) << "the record moves it";
        }
    }
}

}  // namespace
}  // namespace qorv
