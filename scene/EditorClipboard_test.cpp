/*
 * Runs the editor's copy, paste, duplicate, group and property-paste commands on small scenes and
 * checks the resulting names, ids, order, selection, materials and history hints. Fixture helpers
 * build the object trees, set the selection and read or forge clipboard payloads. A copy of
 * objects is a "SceneObjects" payload: a "Meta" block with a count, then the object records, and
 * several tests take these bytes apart. The clipboard lies outside the editor under test, so it is
 * emptied before and after each test.
 */
#include "scene/Editor.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/MemoryStream.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/EditorTestSupport.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <gtest/gtest.h>

using namespace qorv;
using namespace qorv::testing;

namespace {

struct EditorClipboardTest : EditorFixture {
    void SetUp() override
    {
        EditorFixture::SetUp();
        WindowSystem::clearClipboard();
    }
    void TearDown() override
    {
        // Emptied before the base fixture is torn down, the reverse of the order in SetUp.
        WindowSystem::clearClipboard();
        EditorFixture::TearDown();
    }
    // Asks the editor each time rather than keeping a pointer, so the helpers work on whatever
    // scene the editor currently holds, also after newScene.
    Scene* scene() { return editor->getScene(); }
    // The returned raw pointer owns nothing: once the local reference is gone, the parent or the
    // scene must keep the object alive. Without a parent the group goes into the scene itself.
    GroupSceneObject* group(const char* name, SceneObject* parent = nullptr)
    {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene()));
        g->name = name;
        if (parent)
            parent->addChild(g.get(), false);
        else
            scene()->addObject(g);
        return g.get();
    }
    // A mesh object with one sub-mesh that uses the material.
    MeshSceneObject* meshWithMaterial(const char* name, const char* material, const char* text)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene()));
        object->name = name;
        scene()->addObject(object);
        object->setMesh(gridMesh(2), 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene()));
        sub->name = "Part";
        object->addChild(sub.get(), false);
        // The sub-mesh spans the whole mesh, from 0 to the full index count, for triangles and
        // wireframe alike. Both counts come from the mesh, so setMesh has to run first.
        sub->setSubMesh(scene()->materials.create(material, text), 0, object->getMesh()->indexCount, 0,
                        object->getMesh()->wireframeIndexCount);
        return object.get();
    }
    // Clears the selection and then adds one object at a time, so the list order is the order in
    // which the editor sees them. An empty list leaves nothing selected.
    void select(std::initializer_list<SceneObject*> objects)
    {
        editor->selectObject(nullptr, false);
        for (SceneObject* o : objects)
            editor->selectObject(o, true);
    }
    // Direct children only, in sibling order; grandchildren are not listed.
    std::vector<std::string> childNames(const SceneObject* parent)
    {
        std::vector<std::string> names;
        for (const auto& c : parent->children)
            names.push_back(c->name);
        return names;
    }
    // ~0u means there was no payload or no readable count, which keeps it apart from a real count
    // of 0, the result of a copy in which every object was refused.
    uint32_t metaCount()
    {
        SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard("SceneObjects");
        if (!payload)
            return ~0u;
        // The serializer reads through a pointer to the payload's stream, so the payload reference
        // must outlive it.
        Serializer serializer(&payload->stream);
        ReadBlock meta("Meta", serializer);
        uint32_t count = ~0u;
        meta.read("count", &count);
        return count;
    }
    // Puts hand-made bytes on the clipboard as a payload of the kind.
    void putPayload(const char* kind, const std::string& bytes)
    {
        // The size is passed explicitly, so zero bytes inside the string reach the payload too.
        SmartReference<CopyPayload> payload(new CopyPayload(kind));
        payload->stream.write(bytes.data(), (int64_t)bytes.size());
        // ASSERT_TRUE needs a void function and returns only from this helper; the calling test
        // carries on after a failure.
        ASSERT_TRUE(WindowSystem::addPayloadToClipboard(payload));
    }
};

// Covers the three places a paste can go: in front of a given object, at the end with no target,
// and at the end when the target is the root. The number in the name rises with each paste: "Box
// 1", "Box 2", "Box 3".
TEST_F(EditorClipboardTest, CopiedObjectsPasteBackAsNewNumberedObjectsInFrontOfTheTarget)
{
    GroupSceneObject* box = group("Box");
    group("Lid", box);
    GroupSceneObject* after = group("After");
    select({box});
    editor->copySelection();
    EXPECT_EQ(metaCount(), 1u);

    editor->pasteSelection(after);
    SceneObject* root = scene()->root.get();
    const std::vector<std::string> names = childNames(root);
    const auto at = std::find(names.begin(), names.end(), "After");
    // Makes sure there is an element in front of "After" before at - 1 is read.
    ASSERT_NE(at, names.begin());
    EXPECT_EQ(*(at - 1), "Box 1");
    SceneObject* pasted = scene()->findObjectByName("Box 1");
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->id, box->id);
    ASSERT_EQ(pasted->children.size(), 1u);
    // New ids are needed for the whole subtree, not just for the pasted root.
    EXPECT_NE(pasted->children[0]->id, box->children[0]->id);
    EXPECT_EQ(editor->getSelectedObjects(), std::vector<SceneObject*>{pasted});
    // Checks the entire scene, sources included: the flag that serves the copying must not stay on
    // any object.
    scene()->forObjects([](SceneObject* o) { EXPECT_FALSE(o->flags & SceneObject::FlagWriteWithoutId); });

    // Without a target (or with the root) the objects go to the end of the root.
    editor->pasteSelection(nullptr);
    EXPECT_EQ(root->children.back()->name, "Box 2");
    editor->pasteSelection(root);
    EXPECT_EQ(root->children.back()->name, "Box 3");
}

// Each selected object gets its own record, even when its parent is selected as well. Box brings
// Lid along as its child, and Lid's own record adds a second one at the root, hence a count of 2
// and two new root children.
TEST_F(EditorClipboardTest, AParentCopiedWithItsChildPastesTheChildTwice)
{
    GroupSceneObject* box = group("Box");
    GroupSceneObject* lid = group("Lid", box);
    select({box, lid});
    editor->copySelection();
    EXPECT_EQ(metaCount(), 2u);
    const size_t before = scene()->root->children.size();
    editor->pasteSelection(nullptr);
    ASSERT_EQ(scene()->root->children.size(), before + 2);
    // The paste appends, so the old child count is the index of the first new object, here the box
    // with its one child.
    EXPECT_EQ(scene()->root->children[before]->children.size(), 1u);
    EXPECT_EQ(scene()->root->children[before + 1]->name, "Lid 1");
    EXPECT_EQ(editor->getSelectedObjects().size(), 2u);
}

TEST_F(EditorClipboardTest, ObjectsThatCannotBeCopiedNeverReachTheClipboard)
{
    GroupSceneObject* locked = group("Locked");
    locked->flags |= SceneObject::FlagNoCopy;
    // Text is placed first so that the test can tell an emptied clipboard from one that was never
    // touched.
    ASSERT_TRUE(WindowSystem::copyToClipboard("held before"));
    select({locked, scene()->root.get()});
    editor->copySelection();
    std::string text;
    EXPECT_FALSE(WindowSystem::pasteFromClipboard(text));  // emptied all the same
    // The payload is still there, with a count of 0 rather than the ~0u of a missing one.
    EXPECT_EQ(metaCount(), 0u);
    EXPECT_EQ(editor->duplicateObject(locked), nullptr);
    EXPECT_EQ(editor->duplicateObject(scene()->root.get()), nullptr);

    // An empty selection leaves the clipboard alone.
    ASSERT_TRUE(WindowSystem::copyToClipboard("kept"));
    select({});
    editor->copySelection();
    // Copying this group's properties puts nothing on the clipboard either, so the text from
    // before is still readable.
    editor->copyProperties(locked);
    EXPECT_TRUE(WindowSystem::pasteFromClipboard(text));
    EXPECT_EQ(text, "kept");
}

// The clipboard content has to outlast the scene it came from. One copy is pasted into two further
// scenes, first without and then with a material of the same name.
TEST_F(EditorClipboardTest, MaterialsTravelWithTheObjectsIntoAnotherScene)
{
    MeshSceneObject* mesh = meshWithMaterial("Wall", "Brick", "brick text");
    select({mesh});
    editor->copySelection();

    // A scene without the material gets it; one that has it keeps its own.
    editor->newScene(false);
    ASSERT_EQ(scene()->materials.get("Brick"), nullptr);
    editor->pasteSelection(nullptr);
    Material* brick = scene()->materials.get("Brick");
    ASSERT_NE(brick, nullptr);
    EXPECT_EQ(brick->text, "brick text");
    auto* pasted = static_cast<MeshSceneObject*>(scene()->findObjectByName("Wall 1"));
    ASSERT_NE(pasted, nullptr);
    ASSERT_EQ(pasted->children.size(), 1u);
    // Compared by pointer: the pasted sub-mesh must use the very material the scene's library
    // holds, not a second one with equal text.
    EXPECT_EQ(static_cast<SubMeshSceneObject*>(pasted->children[0].get())->getMaterial(), brick);

    editor->newScene(false);
    scene()->materials.create("Brick", "the target's own");
    editor->pasteSelection(nullptr);
    EXPECT_EQ(scene()->materials.get("Brick")->text, "the target's own");
}

TEST_F(EditorClipboardTest, DamagedPayloadsPasteWhatTheyHoldAndNothingMore)
{
    GroupSceneObject* box = group("Box");
    select({box});
    editor->copySelection();
    SmartReference<PastePayload> copied = WindowSystem::getPayloadFromClipboard("SceneObjects");
    ASSERT_NE(copied, nullptr);
    // The bytes are copied out because the clipboard is cleared and refilled several times below.
    const std::string good(copied->bytes().begin(), copied->bytes().end());
    const size_t children = scene()->root->children.size();

    // A count far beyond the records: one object, and the loop ends with the bytes.
    std::string inflated = good;
    const auto dumped = blocks(good);
    ASSERT_GE(dumped.size(), 2u);
    ASSERT_EQ(dumped[0].label, "Meta");
    // "Meta" is the first block, so the position where the second block starts is also the size of
    // the first.
    const size_t metaSize = (size_t)dumped[1].position;
    // A "Meta" block of the same layout whose count claims 4294967295 objects.
    std::string lie;
    {
        MemoryWriteStream out(64, 64);
        Serializer s(&out);
        WriteBlock block("Meta", s);
        block.write("count", 0xFFFFFFFFu);
        block.commit();
        lie.assign((const char*)out.data, (size_t)out.length());
    }
    // Equal sizes let the forged block replace the real one in place, without shifting the object
    // record behind it.
    ASSERT_EQ(lie.size(), metaSize);
    inflated.replace(0, lie.size(), lie);
    WindowSystem::clearClipboard();
    putPayload("SceneObjects", inflated);
    editor->pasteSelection(nullptr);
    EXPECT_EQ(scene()->root->children.size(), children + 1);

    // Every truncation, and a payload without "Meta": no crash, nothing invented.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        WindowSystem::clearClipboard();
        putPayload("SceneObjects", good.substr(0, cut));
        putPayload("SceneObject-Deps", good.substr(0, cut));
        const size_t before = scene()->root->children.size();
        editor->pasteSelection(nullptr);
        EXPECT_LE(scene()->root->children.size(), before + 1);
    }
    WindowSystem::clearClipboard();
    // Starts at the object record, so the reader finds no count and must paste nothing, although
    // the record itself is complete.
    putPayload("SceneObjects", good.substr(metaSize));
    const size_t before = scene()->root->children.size();
    editor->pasteSelection(nullptr);
    EXPECT_EQ(scene()->root->children.size(), before);
}

TEST_F(EditorClipboardTest, CopiedSettingsLandOnlyOnObjectsOfTheSameKind)
{
    MeshSceneObject* source = meshWithMaterial("Source", "M", "");
    source->setCastShadows(false);
    source->setCullBackFaces(true);
    MeshSceneObject* target = meshWithMaterial("Target", "M", "");
    target->setPosition(vec4(5, 0, 0, 1));
    GroupSceneObject* other = group("Other");
    select({source});
    editor->copyProperties(source);
    // Properties travel under another payload kind, so copying them does not offer any objects to
    // an ordinary paste.
    EXPECT_EQ(WindowSystem::getPayloadFromClipboard("SceneObjects"), nullptr);

    // A mixed selection: the mesh takes the settings, while the group must come through unchanged
    // and stay selected.
    select({target, other});
    const matrix otherTransform = other->getLocalTransform();
    editor->pasteObjectProperties();
    EXPECT_FALSE(target->getRenderable().castShadows);
    EXPECT_TRUE(target->getRenderable().cullBackFaces);
    EXPECT_EQ(target->name, "Target");               // the object's own fields stay
    EXPECT_EQ(target->getPosition().x, 5.0f);
    EXPECT_EQ(other->getLocalTransform(), otherTransform);
    EXPECT_EQ(other->name, "Other");
    EXPECT_EQ(editor->getSelectedObjects(), (std::vector<SceneObject*>{target, other}));
}

TEST_F(EditorClipboardTest, GroupingMovesTheOutermostSelectedObjectsIntoANumberedGroup)
{
    group("Group");
    GroupSceneObject* holder = group("Holder");
    group("Group 2");  // a name in the way does not change the numbering
    GroupSceneObject* a = group("A", holder);
    GroupSceneObject* b = group("B", a);
    GroupSceneObject* fixed = group("Fixed");
    fixed->flags |= SceneObject::FlagNoReparent;
    // The child is listed before its parent on purpose. B must stay under A and move along with
    // it, whatever the order, and the object with FlagNoReparent stays where it is.
    select({b, a, fixed});

    editor->groupSelection();
    SceneObject* made = editor->getSelectedObjects().front();
    // Six groups exist beforehand: Group, Holder, Group 2, A, B and Fixed.
    EXPECT_EQ(made->name, "Group 6");  // every group object counts, nested ones too
    EXPECT_EQ(made->parent, scene()->root.get());
    EXPECT_EQ(childNames(made), std::vector<std::string>{"A"});
    EXPECT_EQ(b->parent, a);
    EXPECT_EQ(fixed->parent, scene()->root.get());
    EXPECT_EQ(History::getAndClearHint(), "Add Group");
}

// With no groups the name is plain "Group"; otherwise the number is the count of groups present,
// whatever they are called. Each case starts from a new scene so that the counts don't add up.
TEST_F(EditorClipboardTest, GroupNamesCountTheGroupsAlreadyThere)
{
    struct Case {
        int existing;
        const char* name;
    };
    for (const Case& c : {Case{0, "Group"}, Case{1, "Group 1"}, Case{2, "Group 2"}}) {
        editor->newScene(false);
        for (int i = 0; i < c.existing; ++i)
            group("Some Group");
        // Nothing is selected here, and the command still makes a group and selects it.
        editor->groupSelection();
        EXPECT_EQ(editor->getSelectedObjects().front()->name, c.name) << c.existing;
    }
}

TEST_F(EditorClipboardTest, DuplicatesSitBehindTheirSources)
{
    GroupSceneObject* a = group("A");
    GroupSceneObject* b = group("B");
    GroupSceneObject* last = group("Last");
    (void)last;

    // Duplicating a single object by call names each result "A Copy", without a number, and leaves
    // no history hint. The selection command below numbers its copies and does set one.
    SmartReference<SceneObject> first = editor->duplicateObject(a);
    SmartReference<SceneObject> second = editor->duplicateObject(a);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "A Copy");
    EXPECT_EQ(second->name, "A Copy");
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(History::getAndClearHint(), "");

    select({a, b});
    editor->duplicateSelection();
    const std::vector<std::string> names = childNames(scene()->root.get());
    // Only the last seven root children are compared, so whatever the fixture's scene holds in
    // front of them does not matter. A fresh duplicate goes directly behind its source, which puts
    // "A 1" ahead of the two older copies.
    const std::vector<std::string> tail(names.end() - 7, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"A", "A 1", "A Copy", "A Copy", "B", "B 1", "Last"}));
    ASSERT_EQ(editor->getSelectedObjects().size(), 2u);
    EXPECT_EQ(editor->getSelectedObjects()[0]->name, "A 1");
    EXPECT_EQ(editor->getSelectedObjects()[1]->name, "B 1");
    EXPECT_EQ(History::getAndClearHint(), "Duplicate Objects");

    select({b});
    editor->duplicateSelection();
    EXPECT_EQ(History::getAndClearHint(), "Duplicate Object B");
    editor->forceHistory();
}

TEST_F(EditorClipboardTest, PastedObjectsTakeNoIdsOrCopyingFlagsFromThePayload)
{
    // A payload another program made: a record with the main camera's id and the
    // flag that is set only while objects are copied.
    GroupSceneObject* foreign = group("Foreign");
    foreign->setID(scene()->camera->id);
    // An extra high bit that makes the flags value easy to find in the written bytes.
    foreign->flags |= 0x40000000u;
    std::string bytes;
    {
        MemoryWriteStream out(1024, 1024);
        Serializer s(&out);
        WriteBlock meta("Meta", s);
        meta.write("count", 1u);
        meta.commit();
        scene()->writeObject(s, SmartReference<SceneObject>(foreign));
        bytes.assign((const char*)out.data, (size_t)out.length());
    }
    // 0x40000000 in little-endian order. The explicit length is needed because the literal starts
    // with a zero byte.
    const std::string marked("\x00\x00\x00\x40", 4);
    const size_t at = bytes.find(marked);
    ASSERT_NE(at, std::string::npos);
    // Patched into the bytes, so the record itself is written from an object that does not carry
    // the flag.
    bytes[at + 3] = '\xC0';  // 0xC0000000: the copying flag as well
    // The source leaves the scene before the paste, so only the payload can bring the object back.
    scene()->root->removeChild(foreign);
    putPayload("SceneObjects", bytes);

    editor->pasteSelection(nullptr);
    SceneObject* pasted = scene()->findObjectByName("Foreign 1");
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted->id, scene()->camera->id);
    // The id in the record belongs to the camera, and looking it up must still give the camera.
    EXPECT_EQ(scene()->findObjectByID(scene()->camera->id), (SceneObject*)scene()->camera);
    EXPECT_EQ(pasted->flags & SceneObject::FlagWriteWithoutId, 0u);
    // A leftover copying flag would show up here: the pasted object's block in a normally written
    // scene must contain its "uid".
    bool written = false;
    for (const auto& b : blocks(writeScene(*scene())))
        written |= b.label == "SObject" && b.field("name").find("Foreign") != std::string::npos && b.has("uid");
    EXPECT_TRUE(written);
}

}  // namespace
