// Layers, layer settings and mask stacks through the clipboard (in process): what a
// copy writes, where a paste puts the layers and how it names them, what settings and
// mask pastes keep, and dependency payloads from another program read within bounds.
#include "texproject/LayerUtil.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Gives each test a project inside a scene, made the selected one, and an empty clipboard. Both
// the selection and the clipboard outlive a single test, so they are reset on the way out as well.
class LayerClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        WindowSystem::clearClipboard();
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        // The object links the project to the scene. Without an owner in a scene the material set
        // cannot be found, and unpackCopiedMaterials would return without creating anything.
        holder = SmartReference<SceneObject>(new MeshSceneObject(scene.get()));
        project.owner = holder.get();
        // 0x6 sets bits 1 and 2; the root gets the same mask as the project.
        project.channels = ChannelBitmask(0x6u);
        project.getRootLayer()->channels = project.channels;
        LayerProject::selected = &project;
    }
    void TearDown() override
    {
        LayerProject::selected = nullptr;
        WindowSystem::clearClipboard();
    }
    // Adds a named group at the end of the parent's colour children, or of the root's when no
    // parent is given. The tree keeps the reference, so the returned pointer is good while the
    // group stays in it.
    Layer* clipboardGroup(const char* name, Layer* parent = nullptr)
    {
        SmartReference<Layer> layer = project.createGroup();
        layer->name = name;
        Layer* into = parent ? parent : project.getRootLayer();
        into->addColorChild(layer, nullptr);
        return layer.get();
    }
    void selectOnly(std::initializer_list<Layer*> layers)
    {
        project.clearSelection();
        for (Layer* l : layers)
            project.select(l);
    }
    static std::vector<std::string> clipboardNames(const std::vector<SmartReference<Layer>>& list)
    {
        std::vector<std::string> names;
        for (const SmartReference<Layer>& l : list)
            names.push_back(l->name);
        return names;
    }
    // "Meta" of the clipboard's "Layers" payload.
    static std::pair<uint32_t, uint32_t> clipboardLayersMeta()
    {
        SmartReference<PastePayload> p = WindowSystem::getPayloadFromClipboard("Layers");
        // All ones stand for a missing payload, which no test expects as a count, so the
        // comparison fails visibly.
        if (!p)
            return {~0u, ~0u};
        Serializer s(&p->stream, Serializer::HintSceneFile);
        ReadBlock meta("Meta", s);
        uint32_t count = 0, first = 0;
        meta.read("count", &count);
        meta.read("first", &first);
        return {count, first};
    }

    // Members are destroyed in reverse order, so declared first this one outlives the scene, its
    // object and the project.
    testing::ScopedRecordingEffects effects;
    SmartReference<Scene> scene;
    SmartReference<SceneObject> holder;
    LayerProject project;
};

TEST_F(LayerClipboard, CopyWritesTheOutermostSelectedLayers)
{
    Layer* group = clipboardGroup("Rust");
    Layer* inner = clipboardGroup("Flakes", group);
    // Nothing selected: the clipboard keeps what it had.
    ASSERT_TRUE(WindowSystem::copyToClipboard("kept"));
    // The empty selection has to be noticed before the clipboard is cleared, or the text placed
    // above would be gone.
    project.clearSelection();
    LayerUtil::copySelectedLayers(nullptr);
    std::string text;
    EXPECT_TRUE(WindowSystem::pasteFromClipboard(text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layers"));

    selectOnly({group, inner});
    LayerUtil::copySelectedLayers(nullptr);
    // Two layers are selected but the count is 1, since "Flakes" lies inside "Rust" and is written
    // with it. The 0 is the type of a plain group.
    EXPECT_EQ(clipboardLayersMeta(), (std::pair<uint32_t, uint32_t>{1u, 0u}));
    // Present although the groups use no materials or textures: a non-empty layer list yields a
    // payload with count 0.
    EXPECT_TRUE(WindowSystem::getPayloadFromClipboard("Layer-Deps"));
}

TEST_F(LayerClipboard, PastePlacesAndNamesTheLayers)
{
    Layer* a = clipboardGroup("A");
    Layer* b = clipboardGroup("B");
    clipboardGroup("B inner", b);
    Layer* c = clipboardGroup("C");
    selectOnly({a, b, c});
    LayerUtil::copySelectedLayers(nullptr);
    // Three, not four: "B inner" is part of B.
    ASSERT_EQ(clipboardLayersMeta().first, 3u);
    Layer* root = project.getRootLayer();
    const std::vector<std::string> before = clipboardNames(root->colorChildren);

    // Next to a collapsed target: each lands right after it, so the last read is nearest.
    Layer* target = clipboardGroup("Target");
    // The three pastes in this test read the same clipboard contents; pasting does not use them
    // up.
    std::vector<Layer*> pasted = LayerUtil::pasteLayers(target);
    ASSERT_EQ(pasted.size(), 3u);
    for (Layer* l : pasted)
        EXPECT_EQ(l->parent, root);
    const auto& list = root->colorChildren;
    const auto at = std::find_if(list.begin(), list.end(), [target](const auto& l) { return l.get() == target; });
    ASSERT_NE(at, list.end());
    // Target plus three pasted layers make 4, which keeps the accesses up to at[3] inside the
    // list.
    ASSERT_GE(list.end() - at, 4);
    EXPECT_EQ(at[1].get(), pasted[2]);
    EXPECT_EQ(at[2].get(), pasted[1]);
    EXPECT_EQ(at[3].get(), pasted[0]);
    // Unique names; the group's child came along.
    EXPECT_NE(pasted[0]->name, "A");
    EXPECT_NE(pasted[1]->name, "B");
    EXPECT_EQ(pasted[1]->colorChildren.size(), 1u);
    // The copy needs an id of its own because the original is still in the same project.
    EXPECT_NE(pasted[1]->uid, b->uid);

    // Into an expanded group: first among its children.
    target->expand = true;
    // Gives the expanded group an earlier child, so the checks can tell insertion at the front
    // from appending.
    clipboardGroup("Old", target);
    pasted = LayerUtil::pasteLayers(target);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(target->colorChildren.front().get(), pasted[2]);
    EXPECT_EQ(target->colorChildren.back()->name, "Old");

    // No target: into the root, first.
    pasted = LayerUtil::pasteLayers(nullptr);
    ASSERT_EQ(pasted.size(), 3u);
    EXPECT_EQ(root->colorChildren.front().get(), pasted[2]);
    EXPECT_TRUE(project.checkIntegrity(false));
}

// Covers tags at both levels, on the copied layers and on a child inside one, because the clone
// itself does not bring them along.
TEST_F(LayerClipboard, PastedLayersKeepTheirColourTags)
{
    Layer* plain = clipboardGroup("Plain");
    Layer* tagged = clipboardGroup("Tagged");
    Layer* group = clipboardGroup("Group");
    Layer* inner = clipboardGroup("Inner", group);
    tagged->colorTag = 4;
    group->colorTag = 2;
    inner->colorTag = 6;
    selectOnly({plain, tagged, group});
    LayerUtil::copySelectedLayers(nullptr);
    ASSERT_EQ(clipboardLayersMeta().first, 3u);

    Layer* collapsed = clipboardGroup("Collapsed");
    Layer* open = clipboardGroup("Open");
    // A tag on the receiving group, different from those on the copied layers, so that a copy
    // taking its new parent's tag would be noticed.
    open->colorTag = 5;
    open->expand = true;
    // Beside a layer, into the root and into a tagged group: each copy keeps its own tag.
    for (Layer* target : {collapsed, static_cast<Layer*>(nullptr), open}) {
        SCOPED_TRACE(target ? target->name : std::string("root"));
        const std::vector<Layer*> pasted = LayerUtil::pasteLayers(target);
        ASSERT_EQ(pasted.size(), 3u);
        // "Plain" has no tag and has to stay at 0 even inside "Open", whose tag is 5.
        EXPECT_EQ(pasted[0]->colorTag, 0u);
        EXPECT_EQ(pasted[1]->colorTag, 4u);
        EXPECT_EQ(pasted[2]->colorTag, 2u);
        ASSERT_EQ(pasted[2]->colorChildren.size(), 1u);
        // The child's tag arrives through the recursion over the colour children.
        EXPECT_EQ(pasted[2]->colorChildren.front()->colorTag, 6u);
    }
    EXPECT_TRUE(project.checkIntegrity(false));
}

TEST_F(LayerClipboard, SettingsAndMaskStacks)
{
    Layer* source = clipboardGroup("Source");
    Layer* target = clipboardGroup("Target");
    Layer* child = clipboardGroup("Child", target);
    // A value that differs between source and target, so the check after the paste proves it was
    // carried over.
    source->opacity[2] = 0.25f;
    LayerUtil::copyLayerSettings(source, true);
    EXPECT_EQ(source->colorChildren.size(), 0u);
    LayerUtil::pasteLayerSettings(target);
    EXPECT_FLOAT_EQ(target->opacity[2], 0.25f);
    // Name and children are not part of the settings: "Target" keeps both, and its child is the
    // same object as before, not a copy.
    EXPECT_EQ(target->name, "Target");
    ASSERT_EQ(target->colorChildren.size(), 1u);
    EXPECT_EQ(target->colorChildren[0].get(), child);

    // A mask stack: the pasted masks come after the target's own.
    Layer* masked = project.addChild(source, 0, true);
    ASSERT_TRUE(masked);
    masked->name = "Copied mask";
    ASSERT_TRUE(source->maskEffect);
    Layer* own = project.addChild(target, 0, true);
    ASSERT_TRUE(own);
    own->name = "Own mask";
    // Added so that the copy has colour children to detach. It must be back on the source
    // afterwards and must not reach the target.
    clipboardGroup("Colour child", source);
    LayerUtil::copyLayerMaskStack(source, true);
    ASSERT_EQ(source->colorChildren.size(), 1u);  // put back
    LayerUtil::pasteMaskStack(target);
    // One mask of its own plus one pasted.
    ASSERT_EQ(target->maskChildren.size(), 2u);
    EXPECT_EQ(target->maskChildren[0].get(), own);
    EXPECT_EQ(target->maskChildren[1]->name, "Copied mask");
    // The pasted mask was read from the payload and moved into the tree, so this checks that its
    // id was made anew.
    EXPECT_NE(target->maskChildren[1]->uid, masked->uid);
    // Still just "Child"; the source's colour child was not pasted along.
    EXPECT_EQ(target->colorChildren.size(), 1u);

    // A layer without a mask copies no mask stack.
    WindowSystem::clearClipboard();
    // The clipboard was emptied by hand and clearFirst is false, so a mask payload found below
    // could only come from this call.
    LayerUtil::copyLayerMaskStack(child, false);
    EXPECT_FALSE(WindowSystem::getPayloadFromClipboard("Layer-Mask"));
}

// A dependency payload as another program might send it: materials the scene lacks are
// made, others kept; a count beyond the entries, wrong types and a projectDir that is
// no folder are taken in stride.
TEST_F(LayerClipboard, CopiedMaterialsFromAnotherProgram)
{
    SmartReference<Material> existing = scene->materials.create("Steel");
    // Recorded before the paste to compare with the text afterwards.
    const std::string steelBefore = existing->toString(Serializer::HintSceneFile);
    SmartReference<Material> donor = scene->materials.create("Donor");
    // Used as the text of each entry, so that only name and type decide which of them become
    // materials.
    const std::string text = donor->toString(Serializer::HintSceneFile);

    SmartReference<CopyPayload> deps(new CopyPayload("Layer-Deps"));
    {
        Serializer s(&deps->stream, Serializer::HintSceneFile);
        WriteBlock head("Deps", s);
        head.write("count", uint32_t(1000000));
        head.commit();
        const struct {
            const char* name;
            uint32_t type;
        } entries[] = {{"Rust", fourCC("MATL")}, {"Steel", fourCC("MATL")}, {"Wood", fourCC("TEXR")}, {"", fourCC("MATL")}};
        for (const auto& e : entries) {
            WriteBlock dep("dep", s);
            dep.write("str", text);
            dep.write("name", std::string(e.name));
            dep.write("type", e.type);
            dep.commit();
        }
    }
    // The payload is built directly from the bytes instead of going through the clipboard, which
    // lets the test choose the project folder that comes with it.
    std::vector<uint8_t> bytes(deps->stream.data, deps->stream.data + deps->stream.length());
    // Opening a FIFO for reading normally blocks until a writer appears, so code that opened
    // projectDir like a file would hang here. The process id keeps parallel runs apart.
    const std::string fifo = ::testing::TempDir() + "/clipboard-fifo-" + std::to_string(::getpid());
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SmartReference<PastePayload> payload(new PastePayload(std::move(bytes), std::string(fifo)));
    LayerUtil::unpackCopiedMaterials(payload);
    ::unlink(fifo.c_str());
    EXPECT_TRUE(scene->materials.get("Rust"));
    EXPECT_FALSE(scene->materials.get("Wood"));
    // The pointer shows that the material was not replaced, the text below that it was not
    // rewritten in place.
    EXPECT_EQ(scene->materials.get("Steel"), existing.get());
    EXPECT_EQ(existing->toString(Serializer::HintSceneFile), steelBefore);

    // The ends of the input range: a null payload is ignored, and an empty layer list yields no
    // payload at all.
    LayerUtil::unpackCopiedMaterials(nullptr);
    EXPECT_FALSE(LayerUtil::generateDepsPayloadForLayers({}, true, "Layer-Deps"));
}

// Feeds pasteLayers a valid "Meta" block with a count that the data behind it does not back up.
// The paste has to come to an end and leave a tree that passes the integrity check.
TEST_F(LayerClipboard, DamagedLayerPayloadsPasteWithinBounds)
{
    const struct {
        const char* what;
        uint32_t count;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"a huge count and nothing after", 0xFFFFFFFFu, {}},
        {"a count and garbage", 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmartReference<CopyPayload> payload(new CopyPayload("Layers"));
        {
            Serializer s(&payload->stream, Serializer::HintSceneFile);
            WriteBlock meta("Meta", s);
            meta.write("count", c.count);
            meta.write("first", uint32_t(0));
            meta.commit();
        }
        // Written raw behind the block, where the first layer would begin.
        if (!c.tail.empty())
            payload->stream.write(c.tail.data(), int64_t(c.tail.size()));
        WindowSystem::clearClipboard();
        ASSERT_TRUE(WindowSystem::addPayloadToClipboard(payload));
        const size_t before = project.getRootLayer()->colorChildren.size();
        const std::vector<Layer*> pasted = LayerUtil::pasteLayers(nullptr);
        // One layer is allowed because garbage may still come out as a layer with default values;
        // a second would mean the count was believed over the data.
        EXPECT_LE(pasted.size(), 1u);
        // Compared with the count before this paste, as both cases share one project and the first
        // may have added a layer.
        EXPECT_LE(project.getRootLayer()->colorChildren.size(), before + 1);
        EXPECT_TRUE(project.checkIntegrity(false));
    }
}

}  // namespace
}  // namespace qorv
