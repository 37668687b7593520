/*
 * Checks scene files in both directions: the blocks a scene writes, what a read restores, and what
 * a read makes of damaged or odd input. The bytes come from writeScene, or from handFile and
 * objectRecord, which let a test choose ids, kinds and child counts freely. They go through
 * readScene, whose result is 1 for a scene, 0 for bytes that are not one and -1 for a cancelled
 * read. The last two tests pass single subtrees through writeObject and readObject instead of
 * whole files.
 */
#include "scene/Scene.h"

#include "anim/AnimatedPropertySet.h"
#include "core/SerializerWrite.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/DocumentSceneObject.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/RenderSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace qorv;
using namespace qorv::testing;

namespace {

// Gives every test its own default scene, whose root already holds "Render", "Main Camera" and
// "Sky".
struct SceneFileTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        // Dropping the scene destroys its objects, and their destructors push events. The queue is
        // therefore emptied afterwards, or those events would be left for the next test.
        scene = nullptr;
        EventQueue::clearEvents();
    }
    // Appends a group as the last child of `parent`, or of the root when that is null. With
    // keepWorld false the local transform stays as it is.
    SmartReference<SceneObject> add(const char* name, SceneObject* parent = nullptr)
    {
        SmartReference<SceneObject> g(new GroupSceneObject(scene.get()));
        g->name = name;
        (parent ? parent : scene->root.get())->addChild(g.get(), false);
        return g;
    }
    SmartReference<Scene> scene;
};

// Copies in host byte order to an offset of any alignment. The caller makes sure that four bytes
// are there.
void setU32(std::string& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// Writes blocks by hand: an object record with the given type code, optional
// "SObject" and the child count.
void objectRecord(Serializer& s, const char* type, const char* name, uint64_t uid, uint32_t children,
                  bool withObjectBlock = true)
{
    WriteBlock header("SObjHdr", s);
    // The first character goes into the highest byte: "DOCO" becomes 0x444F434F. The casts to
    // uint8_t keep a negative char from spilling its sign into the other bytes.
    header.write("typeID", (uint32_t)((uint8_t)type[0] << 24 | (uint8_t)type[1] << 16 | (uint8_t)type[2] << 8 | (uint8_t)type[3]));
    header.commit();
    if (withObjectBlock) {
        WriteBlock object("SObject", s);
        object.write("name", std::string(name));
        object.write("flags", (uint32_t)0);
        object.write("uid", uid);
        object.write("ctlData", (uint8_t)1);
        object.commit();
    }
    // Only the number is stored here. The children are records of their own that follow, so a
    // caller writes them right after this one, each with its own descendants before the next
    // sibling.
    WriteBlock list("SChilds", s);
    list.write("count", children);
    list.commit();
}

// A scene file written by hand: header (with or without IDClean) and the records
// that `objects` writes after "SObjList".
template <class Objects>
std::string handFile(bool idClean, uint64_t idCount, const Objects& objects)
{
    MemoryWriteStream out(1 << 16, 1 << 22);
    Serializer s(&out);
    WriteBlock header("SHeader", s);
    header.write("appVers", (uint32_t)5022);
    header.write("IDCount", idCount);
    if (idClean)
        header.write("IDClean", (uint8_t)1);
    header.commit();
    // The list block is closed while still empty: the object records come after it, not inside it.
    WriteBlock list("SObjList", s);
    list.commit();
    objects(s);
    // Built from pointer and length, since the blocks contain zero bytes.
    return std::string((const char*)out.data, (size_t)out.length());
}

TEST_F(SceneFileTest, TheDefaultSceneFile)
{
    const std::string bytes = writeScene(*scene);
    auto list = blocks(bytes);
    // The animated properties of the material ("MatAnim") and of each object ("AnimCtl",
    // right after its "SObject"), each followed by its property tree, are left out below.
    const std::vector<std::string> treeLabels = {"PropGrp", "APSubGrp", "AnimProp", "APData", "KFData", "kfval"};
    size_t materialAnimations = 0, objectAnimations = 0;
    // `k` moves on only past blocks that stay. After an erase the next block has slid into place
    // `k` and is examined there.
    for (size_t k = 0; k < list.size();) {
        const bool material = list[k].label == "MatAnim", object = list[k].label == "AnimCtl";
        if (!material && !object) {
            ++k;
            continue;
        }
        materialAnimations += material;
        objectAnimations += object;
        if (object) {
            EXPECT_EQ(list[k - 1].label, "SObject");
        }
        size_t end = k + 1;
        while (end < list.size() && std::find(treeLabels.begin(), treeLabels.end(), list[end].label) != treeLabels.end())
            ++end;
        list.erase(list.begin() + k, list.begin() + end);
    }
    EXPECT_EQ(materialAnimations, 1u);
    // One each for "Scene", "Render", "Main Camera" and "Sky".
    EXPECT_EQ(objectAnimations, 4u);
    std::vector<std::string> names;
    for (const auto& b : list)
        names.push_back(b.label);
    // The fixed indices further down count in this list: 3 is the material, 8, 19, 23 and 27 are
    // the "SObject" blocks, 10 to 16 the seven "ExForm" blocks and 17 the root's "SChilds".
    const std::vector<std::string> expected = {
        "SHeader", "TimeData", "SMatList", "SMat", "SMatAnms", "SMatAnm", "SObjList",
        "SObjHdr", "SObject", "DocSO", "ExForm", "ExForm", "ExForm", "ExForm", "ExForm", "ExForm", "ExForm", "SChilds",
        "SObjHdr", "SObject", "RenSO", "SChilds", "SObjHdr", "SObject", "CamSO", "SChilds", "SObjHdr", "SObject", "SkySO",
        "SChilds"};
    EXPECT_EQ(names, expected) << dump(bytes);

    // 5022 is 0x139E, stored with the low byte first.
    EXPECT_EQ(list[0].field("appVers"), ReadBlock::dataToString("\x9e\x13\0\0", 4));
    EXPECT_FALSE(list[0].has("pathPrev"));
    EXPECT_EQ(list[3].field("name"), "Default");
    EXPECT_EQ(list[8].field("name"), "Scene");
    uint32_t docFlags = 0;
    {
        // Opens a second reader right at the root's "SObject" to get the flags as a number that
        // can be masked.
        MemoryReadStream in(bytes.data() + list[8].position, (int64_t)(bytes.size() - list[8].position));
        Serializer s(&in);
        ReadBlock object("SObject", s);
        object.read("flags", &docFlags);
    }
    // Only these two bits are required; others may be set as well.
    EXPECT_EQ(docFlags & 0x202u, 0x202u);
    const char* formats[] = {"USD", "GLTF", "Viewer", "FBX", "OBJ", "Collada", "Scene Bundle"};
    const char* endings[] = {"lqexport.usdc", "lqexport.glb", "lqexport.qvpak", "lqexport.fbx",
                             "lqexport.obj",  "lqexport.dae", "lqexport.lqscene"};
    for (int f = 0; f < 7; ++f) {
        const auto& form = list[10 + f];
        EXPECT_EQ(form.field("exFormat"), formats[f]);
        const std::string path = form.field("exPath");
        // The length is tested first because the subtraction after it would wrap for a path
        // shorter than the ending. The folder in front of the file name is left open.
        EXPECT_TRUE(path.size() >= std::strlen(endings[f]) &&
                    path.compare(path.size() - std::strlen(endings[f]), std::string::npos, endings[f]) == 0)
            << path;
    }
    EXPECT_FALSE(list[17].has("parentID"));
    EXPECT_EQ(list[19].field("name"), "Render");
    EXPECT_EQ(list[23].field("name"), "Main Camera");
    EXPECT_EQ(list[27].field("name"), "Sky");
}

// Fills a scene with state of many kinds, reads its file into a second scene and writes that one
// again. A key, a hidden flag, a material group and a previous path all have to survive the trip.
TEST_F(SceneFileTest, WriteReadWriteIsByteIdentical)
{
    auto a = add("A");
    auto b = add("B", a.get());
    b->setHidden(true, true);
    // The cast holds because add() creates nothing but groups.
    static_cast<TransformSceneObject*>(a.get())->setEulerRotation(vec4(10, 450, -30, 0));
    static_cast<TransformSceneObject*>(b.get())->setPosition(vec4(1, 2, 3, 1));
    scene->materials.create("Steel", "shader text");
    SmartReference<MaterialGroup> grp(new MaterialGroup("Metals"));
    scene->materialGroups.push_back(grp);
    scene->materials.get("Steel")->setGroup(grp.get());
    scene->pathPrev = "/old/place.lqscene";
    // An object's keys travel with it.
    AnimatedProperty* moved = b->animator->properties.findAnimatedProperty("Translation X");
    ASSERT_NE(moved, nullptr);
    // The value comes first and the frame index second: 4.0 at frame 12, as checked on the copy
    // below.
    moved->sequence.setValueAtFrameIndex(4.0, 12, KeyFrameInterpolationStyle::Step);

    const std::string first = writeScene(*scene);
    SmartReference<Scene> copy(new Scene(nullptr, true));
    ASSERT_EQ(readScene(*copy, first), 1);
    EXPECT_EQ(treeOf(copy->root), treeOf(scene->root));
    // A lower counter in the copy could hand out ids that its objects already have.
    EXPECT_EQ(copy->idCounter, scene->idCounter);
    EXPECT_TRUE(copy->findObjectByName("B")->hidden);
    const AnimatedProperty* keyed = copy->findObjectByName("B")->animator->properties.findAnimatedProperty("Translation X");
    ASSERT_NE(keyed, nullptr);
    ASSERT_EQ(keyed->sequence.numKeyFrames(), 1u);
    EXPECT_EQ(keyed->sequence.keys()[0].frame, 12u);
    EXPECT_EQ(keyed->sequence.keys()[0].value, 4.0);
    EXPECT_EQ(keyed->sequence.keys()[0].lerptype, KeyFrameInterpolationStyle::Step);
    EXPECT_EQ(copy->materials.get("Steel")->text, "shader text");
    ASSERT_EQ(copy->materialGroups.size(), 1u);
    EXPECT_EQ(copy->materialGroups[0]->members.size(), 1u);
    // Comparing bytes finds whatever was written but not restored. It can't find something that is
    // never written, as both files would lack it, which is why the copy is also checked value by
    // value above.
    const std::string second = writeScene(*copy);
    EXPECT_EQ(second, first) << dump(first) << "----\n" << dump(second);

    // Under the undo hint the child lists carry their parent's id.
    const auto undo = blocks(writeScene(*scene, Serializer::HintUndoHistory));
    for (const auto& block : undo) {
        if (block.label == "SChilds") {
            EXPECT_TRUE(block.has("parentID"));
        }
    }
}

TEST_F(SceneFileTest, IdsAreRepairedAndNeverReusedAfterARead)
{
    QuietLog quiet;
    // Two objects with uid 7 and no "IDClean"; "IDCount" 3 below the largest uid.
    const std::string file = handFile(false, 3, [](Serializer& s) {
        objectRecord(s, "DOCO", "Scene", 1, 4);
        objectRecord(s, "RNDO", "Render", 2, 0);
        objectRecord(s, "CAMO", "Cam", 7, 0);
        objectRecord(s, "GRPO", "Twin", 7, 0);
        objectRecord(s, "GRPO", "Far", 40, 0);
    });
    ASSERT_EQ(readScene(*scene, file), 1);
    // The first holder of a duplicate id keeps it, and the later one is given a new id.
    EXPECT_EQ(scene->findObjectByName("Cam")->id, 7u);
    EXPECT_EQ(scene->findObjectByName("Twin")->id, 41u);  // the next after the largest uid
    // Lookups follow the repair.
    EXPECT_EQ(scene->findObjectByID(7), scene->findObjectByName("Cam"));
    EXPECT_EQ(scene->findObjectByID(41), scene->findObjectByName("Twin"));
    // The repair used up 41, so the counter has to stand there and not at the stored 3 or at the
    // largest uid, 40.
    EXPECT_EQ(scene->generateID(), 42u);
    const auto header = blocks(writeScene(*scene))[0];
    // The ids are unique by now, and the mark spares the next read of this file the repair.
    EXPECT_TRUE(header.has("IDClean"));

    // With "IDClean" nothing is repaired; without "IDCount" the counter starts at 1000000.
    const std::string noCount = handFile(true, 0, [](Serializer& s) {
        objectRecord(s, "DOCO", "Scene", 1, 2);
        objectRecord(s, "RNDO", "Render", 2, 0);
        objectRecord(s, "CAMO", "Cam", 3, 0);
    });
    ASSERT_EQ(readScene(*scene, noCount), 1);
    EXPECT_EQ(scene->idCounter, 3u);  // IDCount 0 was stored; the largest uid wins
}

TEST_F(SceneFileTest, UnknownKindsAreSkippedWithTheirSubtree)
{
    QuietLog quiet;
    const std::string file = handFile(true, 100, [](Serializer& s) {
        // The five are Render, Cam, A, Alien and B. X is not among them, because the alien's own
        // count announces it.
        objectRecord(s, "DOCO", "Scene", 1, 5);
        objectRecord(s, "RNDO", "Render", 2, 0);
        objectRecord(s, "CAMO", "Cam", 3, 0);
        objectRecord(s, "GRPO", "A", 4, 0);
        objectRecord(s, "ZZZZ", "Alien", 5, 1);
        objectRecord(s, "GRPO", "X", 6, 0);  // the alien's child
        objectRecord(s, "GRPO", "B", 7, 0);
    });
    ASSERT_EQ(readScene(*scene, file), 1);
    // X has to be consumed together with the alien. If it were left in the stream, it would be
    // taken for the root's fifth child and B would be lost.
    EXPECT_EQ(treeOf(scene->root), "Scene(0) Render(1) Cam(1) A(1) B(1) ");
}

TEST_F(SceneFileTest, AMissingObjectBlockCostsOnlyThatObject)
{
    QuietLog quiet;
    const std::string file = handFile(true, 100, [](Serializer& s) {
        objectRecord(s, "DOCO", "Scene", 1, 4);
        objectRecord(s, "RNDO", "Render", 2, 0);
        objectRecord(s, "CAMO", "Cam", 3, 0);
        // Has a header and a child count but no "SObject" between them.
        objectRecord(s, "GRPO", "Blank", 4, 0, false);
        objectRecord(s, "GRPO", "After", 5, 0);
    });
    ASSERT_EQ(readScene(*scene, file), 1);
    // Render and Cam come first, so the blank object has index 2. It keeps its place, and the
    // search for its missing block must not run on into the next record, or "After" would lose its
    // name and id.
    const SceneObject* blank = scene->root->children[2].get();
    EXPECT_EQ(blank->name, "");
    EXPECT_EQ(scene->root->children[3]->name, "After");
    EXPECT_EQ(scene->root->children[3]->id, 5u);
}

TEST_F(SceneFileTest, AMissingMaterialBlockLeavesTheOthers)
{
    QuietLog quiet;
    scene->materials.create("A", "a");
    scene->materials.create("B", "b");
    std::string bytes = writeScene(*scene);
    // Rename the first "SMat" so it is no longer found.
    for (const auto& b : blocks(bytes))
        if (b.label == "SMat") {
            // Overwrites one byte of the label and leaves all sizes alone, so the blocks behind it
            // still start where they did.
            bytes[b.position] = 'X';
            break;
        }
    ASSERT_EQ(readScene(*scene, bytes), 1);
    // "A" comes back only through its animator entry, as a new default material.
    ASSERT_NE(scene->materials.get("A"), nullptr);
    // The text was "a" when written, so an empty one shows that the damaged block was not used.
    EXPECT_EQ(scene->materials.get("A")->text, "");
    ASSERT_NE(scene->materials.get("B"), nullptr);
    EXPECT_EQ(scene->materials.get("B")->text, "b");
    EXPECT_EQ(treeOf(scene->root), "Scene(0) Render(1) Main Camera(1) Sky(1) ");
}

TEST_F(SceneFileTest, FilesWithoutTheEssentialsAreNotScenes)
{
    QuietLog quiet;
    const std::string noList = [] {
        MemoryWriteStream out(256, 256);
        Serializer s(&out);
        WriteBlock header("SHeader", s);
        header.write("appVers", (uint32_t)5022);
        header.commit();
        return std::string((const char*)out.data, (size_t)out.length());
    }();
    // Its counts are right and it has a root and a renderer; just the camera is absent.
    const std::string noCamera = handFile(true, 10, [](Serializer& s) {
        objectRecord(s, "DOCO", "Scene", 1, 1);
        objectRecord(s, "RNDO", "Render", 2, 0);
    });
    // Holds a renderer and a camera, but its root is a group instead of a document.
    const std::string groupRoot = handFile(true, 10, [](Serializer& s) {
        objectRecord(s, "GRPO", "G", 1, 2);
        objectRecord(s, "RNDO", "Render", 2, 0);
        objectRecord(s, "CAMO", "Cam", 3, 0);
    });
    for (const std::string* bytes : {&noList, &noCamera, &groupRoot}) {
        EXPECT_EQ(readScene(*scene, *bytes), 0);
        // The fixture began with a full default scene, so a null root shows that a failed read
        // also drops what was there before.
        EXPECT_EQ(scene->root, nullptr);
    }
}

// Feeds truncated, bit-flipped and foreign bytes to the reader. Either outcome is accepted, as
// long as a scene that loads has its document, renderer and camera and a refused one has no root.
TEST_F(SceneFileTest, DamagedFilesNeverCrashAndKeepTheEssentials)
{
    QuietLog quiet;
    for (int i = 0; i < 3; ++i)
        add(("G" + std::to_string(i)).c_str());
    scene->materials.create("M", "m");
    const std::string good = writeScene(*scene);

    auto check = [&](const std::string& bytes, const std::string& what) {
        // A new scene for each input keeps one damaged read from influencing the next.
        SmartReference<Scene> s(new Scene());
        const int result = readScene(*s, bytes);
        ASSERT_TRUE(result == 0 || result == 1) << what;
        if (result == 1) {
            EXPECT_TRUE(s->document && s->render && s->camera && s->root.get() == s->document) << what;
        } else {
            EXPECT_EQ(s->root, nullptr) << what;
        }
    };
    // 97 is 6 * 16 + 1, so against the 16-byte headers each cut falls one byte further along than
    // the one before. The first cut, at 0, leaves nothing.
    for (size_t cut = 0; cut < good.size(); cut += 97)
        check(good.substr(0, cut), "cut at " + std::to_string(cut));
    // The fixed seed repeats the same damage in every run, so the round named in a failure can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        // Starts over from the good bytes, so the damage stays at four flips at most and doesn't
        // pile up over the rounds.
        std::string bytes = good;
        for (int flips = 0; flips < 4; ++flips)
            bytes[random() % bytes.size()] ^= (char)(1 << (random() % 8));
        check(bytes, "flip round " + std::to_string(round));
    }
    // Every count field set to 0xFFFFFFF0.
    std::string huge = good;
    // Walks the good bytes while patching the copy, so counts already overwritten can't disturb
    // the search for the next ones. The value lies just below the 32-bit limit: adding 16 to it in
    // 32 bits gives 0.
    for (const auto& b : blocks(good)) {
        MemoryReadStream in(good.data() + b.position, (int64_t)(good.size() - b.position));
        Serializer s(&in);
        ReadBlock block(Serializer::FieldLabel(), s);
        for (uint32_t f = 0; f < block.fieldsHeld(); ++f) {
            // A value sits behind the block header, all field headers and its own offset. In a
            // block with two fields, one at offset 4 starts 16 + 32 + 4 = 52 bytes after the
            // block.
            const std::string label = Serializer::FieldLabel(block.fieldHeaders.data[f].label).toString();
            if (label == "count" || label == "matCount" || label == "grpCount" || label == "size")
                setU32(huge, b.position + 16 + 16 * block.header.fieldCount + block.fieldHeaders.data[f].offset,
                       0xFFFFFFF0u);
        }
    }
    check(huge, "huge counts");
    // Enough for the 8-byte label but not for the rest of the block header.
    check(good.substr(0, 9), "nine bytes");
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0";
    // The array contains zero bytes, so its size is used instead of a string length, less one for
    // the terminator.
    check(std::string(png, sizeof png - 1), "a PNG");
    check(std::string(), "empty");
}

TEST_F(SceneFileTest, DeepNestingIsCappedWithoutExhaustingTheStack)
{
    QuietLog quiet;
    const std::string file = handFile(true, 10, [](Serializer& s) {
        objectRecord(s, "DOCO", "Scene", 1, 3);
        objectRecord(s, "RNDO", "Render", 2, 0);
        objectRecord(s, "CAMO", "Cam", 3, 0);
        // A single chain: each group announces one child, except the last, which announces none.
        // Without their "SObject" blocks the groups stay small, and the name and uid passed here
        // are not written.
        for (uint64_t depth = 0; depth < 100000; ++depth)
            objectRecord(s, "GRPO", "", 10 + depth, depth + 1 < 100000 ? 1 : 0, false);
    });
    ASSERT_EQ(readScene(*scene, file), 1);
    uint32_t depth = 0;
    // Goes down the chain from its top, which comes after Render and Cam, and counts one step for
    // each parent that has a child.
    for (const SceneObject* o = scene->root->children[2].get(); o && !o->children.empty();
         o = o->children[0].get())
        ++depth;
    // Both bounds are exclusive, so the chain has to end one to four steps short of the limit.
    // This catches a reader that stops far too early as well as one that goes too deep.
    EXPECT_LT(depth, Scene::kMaxReadDepth);
    EXPECT_GT(depth, Scene::kMaxReadDepth - 5);
}

TEST_F(SceneFileTest, CancellingResetsToTheDefaultScene)
{
    // Declared ahead of the target scene, and so destroyed after it: the scene's `progress`
    // pointer stays valid for as long as the scene lives.
    struct Cancel : Scene::Progress {
        bool cancelled() override { return true; }
    } cancel;
    scene->materials.create("M", "m");
    add("Extra");
    const std::string bytes = writeScene(*scene);
    SmartReference<Scene> target(new Scene());
    target->progress = &cancel;
    EXPECT_EQ(readScene(*target, bytes), -1);
    // Neither "Extra" nor any half-read part remains.
    EXPECT_EQ(treeOf(target->root), "Scene(0) Render(1) Main Camera(1) Sky(1) ");
}

TEST_F(SceneFileTest, ObjectsReadIntoAParentKeepTheirFreshIds)
{
    auto a = add("Copied");
    // Makes SceneObject::write leave out the "uid" field. With the field present, the read would
    // give the new object the id of the original.
    a->flags |= SceneObject::FlagWriteWithoutId;
    MemoryWriteStream out(256, 256);
    Serializer s(&out);
    scene->writeObject(s, a);
    // Cleared at once, because every later write of this object would otherwise lose its id too.
    a->flags &= ~SceneObject::FlagWriteWithoutId;
    MemoryReadStream in(out.data, out.length());
    Serializer r(&in);
    const uint64_t before = scene->idCounter;
    SmartReference<SceneObject> pasted = scene->readObject(r, scene->root, false);
    ASSERT_NE(pasted, nullptr);
    // The constructor draws the id from the scene's counter, and with no "uid" in the block the
    // read leaves it alone.
    EXPECT_EQ(pasted->id, before + 1);
    EXPECT_EQ(pasted->parent, scene->root.get());
}

// Copying and duplicating write a subtree with the ids left out (hint 0) and read it
// back under a parent: every object of the copy keeps its own blocks and gets a
// fresh id. Under hint 4 (one object's settings, pasted onto existing objects) the
// "SObject" fields are never applied, to the top object as to its children: that
// hint does not carry objects.
TEST_F(SceneFileTest, ACopiedSubtreeKeepsEveryObjectsOwnBlocks)
{
    // Left is written with both flags, but a write without ids strips FlagFixed, so just
    // FlagLocked is left in the first row. In the second row names, flags and transforms stay at
    // the defaults of a new object.
    const struct {
        Serializer::Hint hint;
        const char* tree;
        uint32_t leftFlags;
        float rightX;
    } cases[] = {
        {Serializer::HintSceneFile, "Group(0) Left(1) Right(1) ", SceneObject::FlagLocked, 1.0f},
        {Serializer::HintCopyPaste, "(0) (1) (1) ", 0, 0.0f},
    };
    for (const auto& c : cases) {
        auto group = add("Group");
        auto left = add("Left", group.get());
        auto right = add("Right", group.get());
        left->flags |= SceneObject::FlagLocked | SceneObject::FlagFixed;
        right->localTransform.components.translation = vec3(1, 2, 3);
        MemoryWriteStream out(4096, 4096);
        Serializer s(&out, c.hint);
        // Set on every object in the scene, since each object of the subtree decides by its own
        // flag whether to write its id.
        scene->forObjects([](SceneObject* o) { o->flags |= SceneObject::FlagWriteWithoutId; });
        scene->writeObject(s, group);
        scene->forObjects([](SceneObject* o) { o->flags &= ~SceneObject::FlagWriteWithoutId; });
        MemoryReadStream in(out.data, out.length());
        // Needs the hint used for writing: both sides choose by it which blocks and fields take
        // part, the animator's data among them.
        Serializer r(&in, c.hint);
        const uint64_t before = scene->idCounter;
        SmartReference<SceneObject> copy = scene->readObject(r, scene->root, false);
        ASSERT_NE(copy, nullptr) << c.hint;
        // Bytes left over would mean that some object's blocks were not consumed by their owner.
        EXPECT_EQ(in.getPosition(), out.length()) << c.hint;
        EXPECT_EQ(treeOf(copy), c.tree) << c.hint;
        ASSERT_EQ(copy->children.size(), 2u);
        // A copy of a fixed object is ordinary.
        EXPECT_EQ(copy->children[0]->flags & (SceneObject::FlagLocked | SceneObject::FlagFixed), c.leftFlags) << c.hint;
        EXPECT_EQ(copy->children[1]->localTransform.components.translation.x, c.rightX) << c.hint;
        EXPECT_EQ(copy->id, before + 1);
        // Ids are drawn in reading order, a parent before its children: the group gets `before` +
        // 1, Left + 2 and Right + 3.
        EXPECT_EQ(copy->children[1]->id, before + 3);
        // The copied children have to be in the scene's id index too, not just in the tree.
        EXPECT_EQ(scene->findObjectByID(copy->children[1]->id), copy->children[1].get());
    }
}

}  // namespace
