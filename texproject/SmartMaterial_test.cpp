// Smart materials and masks: which selections qualify, the isolated tree without paint,
// the exported folder (names made safe, a smart file that cannot be written is an
// error) and the import back with fresh ids.
#include "texproject/SmartMaterial.h"

#include "core/FileSystem.h"
#include "core/StreamTestFolder_test.h"
#include "image/ImageTestSupport.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/History.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerTestSupport.h"
#include "texproject/LayerUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>

namespace qorv {
namespace {

// A recording effect that keeps its paint flag in clones and names one material.
class SmartTestEffect : public testing::RecordingEffect {
public:
    SmartTestEffect(uint32_t type, bool paint, Material* used) : RecordingEffect(type), mUsed(used)
    {
        // This flag is what isRasterized() reports to the code under test, so it decides whether
        // the layer counts as paint.
        rasterized = paint;
    }
    SmartReference<LayerEffect> clone() const override
    {
        // Isolation works on clones, so whatever a test checks after it has to be carried over
        // here. The texture list is copied as references: the clone and the original share the
        // same resources.
        auto* copy = new SmartTestEffect(getType(), rasterized, mUsed.get());
        copy->textures = textures;
        return SmartReference<LayerEffect>(copy);
    }
    void collectMaterialRefs(std::vector<SmartReference<Material>>& out, bool) const override
    {
        // Without a material nothing is reported, so layers made with the default arguments lead
        // to no material file.
        if (mUsed)
            out.push_back(mUsed);
    }
    void collectTextureRefs(std::vector<SmartReference<TextureResource>>& out) const override
    {
        out.insert(out.end(), textures.begin(), textures.end());
    }
    std::vector<SmartReference<TextureResource>> textures;

private:
    SmartReference<Material> mUsed;
};

bool smartFileExists(const std::string& path)
{
    // Any existing entry counts, a folder as well as a file.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Gives each test an empty project owned by an object in a scene, plus a folder on disk. Tests
// build their trees with smartLayer(), choose layers with selectSmart() and compare results by
// name through smartNames().
class SmartMaterialTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        holder = SmartReference<SceneObject>(new MeshSceneObject(scene.get()));
        // The project gets a bare pointer here; the holder member keeps the object alive.
        project.owner = holder.get();
        // Bits 1, 2 and 10. Bit 10 is the channel that a smart mask's private project drops, so it
        // has to be set here for that removal to show.
        project.channels = ChannelBitmask(0x406u);  // Normal, Albedo, Displacement
        project.getRootLayer()->channels = project.channels;
    }
    // Both are shared by the whole process. Left set, the pointer would outlive the fixture's
    // project and the panel function would answer for later tests.
    void TearDown() override
    {
        FileSystem::setPanelFunction(nullptr);
        LayerProject::selected = nullptr;
    }

    // Type 0 makes a layer without an effect, that is a group, and a null parent puts the layer
    // directly under the project's root. The returned pointer is owned by the tree and stays valid
    // while the layer is in it.
    Layer* smartLayer(const char* name, Layer* parent, uint32_t type, bool paint = false, bool asMask = false,
                      Material* material = nullptr)
    {
        SmartReference<Layer> layer(new Layer());
        layer->name = name;
        if (type) {
            layer->effect = SmartReference<LayerEffect>(new SmartTestEffect(type, paint, material));
            layer->effect->setOwner(layer.get());
        }
        Layer* into = parent ? parent : project.getRootLayer();
        if (asMask)
            into->addMaskChild(layer, nullptr);
        else
            into->addColorChild(layer, nullptr);
        return layer.get();
    }
    // Replaces the selection. The layers are selected in the order of the list, which the tests
    // can use to differ from tree order.
    void selectSmart(std::initializer_list<Layer*> layers)
    {
        project.clearSelection();
        for (Layer* l : layers)
            project.select(l);
    }
    static std::vector<std::string> smartNames(const std::vector<SmartReference<Layer>>& list)
    {
        std::vector<std::string> names;
        for (const auto& l : list)
            names.push_back(l->name);
        return names;
    }

    // Members are destroyed in reverse order, so the project goes before the object that owns it
    // and the scene, and the recording effects outlive them all.
    testing::ScopedRecordingEffects effects;
    SmartReference<Scene> scene;
    SmartReference<SceneObject> holder;
    LayerProject project;
    testing::StreamTestFolder folder;
};

constexpr uint32_t kSmartFill = kEffectTypeFill, kSmartPaint = kEffectTypePaint;

// Runs both selection functions on the same selections, since the two differ over painted layers,
// mask layers and layers that merely hold masks.
TEST_F(SmartMaterialTest, WhatQualifies)
{
    Layer* paint = smartLayer("Paint", nullptr, kSmartPaint, true);
    Layer* group = smartLayer("Group", nullptr, 0);
    smartLayer("Fill", group, kSmartFill);
    smartLayer("Strokes", group, kSmartPaint, true);
    // Paint on the outside and a fill below: it qualifies as a material through the child, but has
    // no mask stack to offer.
    Layer* paintWithChild = smartLayer("Painted", nullptr, kSmartPaint, true);
    smartLayer("Inner fill", paintWithChild, kSmartFill);
    Layer* masked = smartLayer("Masked", nullptr, kSmartFill);
    Layer* maskA = smartLayer("Mask A", masked, kSmartFill, false, true);
    Layer* maskB = smartLayer("Mask B", masked, kSmartFill, false, true);
    // Third in the mask stack, which is why the last case below reaches it as maskChildren[2].
    smartLayer("Mask paint", masked, kSmartPaint, true, true);

    // Each row gives the layers to select, in order, and the names expected from the material and
    // the mask selection. The last row selects Mask B before Mask A and expects that order back,
    // since tree order is applied later by isolateSmartLayers(). The paint mask selected with them
    // is dropped.
    const struct {
        const char* what;
        std::vector<Layer*> selected;
        std::vector<std::string> material, mask;
    } cases[] = {
        {"a paint layer alone", {paint}, {}, {}},
        {"a group with fill and paint", {group}, {"Group"}, {}},
        {"a paint layer with a fill child", {paintWithChild}, {"Painted"}, {}},
        {"a layer whose mask stack holds a fill", {masked}, {"Masked"}, {"Masked"}},
        {"one mask layer", {maskA}, {}, {"Mask A"}},
        {"two mask layers and a paint mask", {maskB, maskA, masked->maskChildren[2].get()}, {}, {"Mask B", "Mask A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project.clearSelection();
        // Done by hand because selectSmart() takes an initializer list and the table holds
        // vectors.
        for (Layer* l : c.selected)
            project.select(l);
        EXPECT_EQ(smartNames(SmartMaterial::getSmartMaterialSelection(&project)), c.material);
        EXPECT_EQ(smartNames(SmartMaterial::getSmartMaskSelection(&project)), c.mask);
    }
    // A null project counts as an empty selection.
    EXPECT_TRUE(SmartMaterial::getSmartMaterialSelection(nullptr).empty());
    EXPECT_TRUE(SmartMaterial::isolateSmartLayers(nullptr, false).empty());
}

// Walks through the three shapes the isolated tree can take: a lone group that becomes the root
// itself, a painted layer wrapped in a new root, and a layer reduced to its mask stack.
TEST_F(SmartMaterialTest, IsolatedTreesLoseTheirPaint)
{
    Layer* group = smartLayer("Group", nullptr, 0);
    smartLayer("Fill", group, kSmartFill);
    smartLayer("Strokes", group, kSmartPaint, true);
    // A tile switched off in the source, so that the empty set further down shows the clearing at
    // work.
    group->excludedTiles.insert(UDIMTile{1, 0});
    selectSmart({group});
    SmartMaterial::SmartProject smart = SmartMaterial::isolateSmartLayers(&project, false);
    ASSERT_FALSE(smart.empty());
    // A lone group without masks is saved as itself, without its paint layer.
    EXPECT_EQ(smart.layer->name, "Group");
    // The clone sits directly under the private project's root layer, with no extra level in
    // between.
    EXPECT_EQ(smart.layer->parent, smart.project->getRootLayer());
    // Two children went in; Strokes is paint without children and was removed.
    ASSERT_EQ(smart.layer->colorChildren.size(), 1u);
    EXPECT_EQ(smart.layer->colorChildren[0]->name, "Fill");
    EXPECT_TRUE(smart.layer->excludedTiles.empty());
    EXPECT_EQ(smart.project->options.width, 2048u);
    EXPECT_EQ(group->colorChildren.size(), 2u);  // the source is untouched

    // A painted layer with children keeps them and its settings, not its paint.
    Layer* painted = smartLayer("Painted", nullptr, kSmartPaint, true);
    smartLayer("Inner fill", painted, kSmartFill);
    painted->opacity[2] = 0.5f;
    selectSmart({painted});
    // The painted layer has an effect and so is no group. It gets a new root above it, which is
    // why the copy is read as the root's first colour child below.
    smart = SmartMaterial::isolateSmartLayers(&project, false);
    ASSERT_FALSE(smart.empty());
    ASSERT_EQ(smart.layer->colorChildren.size(), 1u);
    Layer* copy = smart.layer->colorChildren[0].get();
    // The paint is gone but the layer remains, because the fill below it kept it from being
    // removed.
    EXPECT_FALSE(copy->effect);
    EXPECT_FLOAT_EQ(copy->opacity[2], 0.5f);
    EXPECT_EQ(copy->colorChildren.size(), 1u);

    // A mask stack: the layer without content and colour children; no Displacement.
    Layer* masked = smartLayer("Masked", nullptr, kSmartFill);
    smartLayer("Colour child", masked, kSmartFill);
    smartLayer("Mask", masked, kSmartFill, false, true);
    selectSmart({masked});
    // Mask mode with a single colour layer: the clone becomes the root and keeps its mask stack,
    // without its own effect and colour children.
    smart = SmartMaterial::isolateSmartLayers(&project, true);
    ASSERT_FALSE(smart.empty());
    EXPECT_TRUE(smart.isMask);
    EXPECT_FALSE(smart.layer->effect);
    EXPECT_TRUE(smart.layer->colorChildren.empty());
    EXPECT_EQ(smart.layer->maskChildren.size(), 1u);
    // Tested on both projects, as the channel must go from the private one and stay in the source.
    EXPECT_FALSE(smart.project->channels.has(10));
    EXPECT_TRUE(project.channels.has(10));
}

TEST_F(SmartMaterialTest, ExportAndImportRoundTrip)
{
    SmartReference<Material> rust = scene->materials.create("Rust");
    // Turns into "__x_evil": the slashes become underscores, then the two dots become one more.
    // Joined to the folder unchanged, the name would lead to x/evil.lqmat one level up, the path
    // tested further down.
    SmartReference<Material> evil = scene->materials.create("../x/evil");
    Layer* fill = smartLayer("Fill", nullptr, kSmartFill, false, false, rust.get());
    Layer* other = smartLayer("Other", nullptr, kSmartFill, false, false, evil.get());
    // Two layers cannot serve as one root, so a new one is made with both as colour children. The
    // count of 2 after the import comes from there.
    selectSmart({fill, other});
    SmartMaterial::SmartProject smart = SmartMaterial::isolateSmartLayers(&project, false);
    ASSERT_FALSE(smart.empty());
    const std::string root = folder.path() + "/out";
    // The folder has to exist before the export; ExportFailuresAreReported shows what a missing
    // one leads to.
    ASSERT_TRUE(FileSystem::createFolder(root.c_str()));
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(smart, root, "wood"));
    EXPECT_TRUE(smartFileExists(root + "/wood.smartmat"));
    EXPECT_TRUE(smartFileExists(root + "/Rust.lqmat"));
    // The hostile name stays one file inside the folder.
    EXPECT_TRUE(smartFileExists(root + "/__x_evil.lqmat"));
    EXPECT_FALSE(smartFileExists(folder.path() + "/x/evil.lqmat"));
    EXPECT_FALSE(smartFileExists(root + "/refs.txt"));  // no library items
    // The export renames the root layer to the file's stem, and both imports read that name back.
    EXPECT_EQ(smart.layer->name, "wood");

    SmartReference<Layer> first = SmartMaterial::importSmartMaterial(root + "/wood.smartmat");
    // The same file a second time, to show that the ids are made on import and not taken from the
    // file.
    SmartReference<Layer> second = SmartMaterial::importSmartMaterial(root + "/wood.smartmat");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "wood");
    ASSERT_EQ(first->colorChildren.size(), 2u);
    EXPECT_EQ(first->colorChildren[0]->name, "Fill");
    EXPECT_NE(first->uid, second->uid);
    EXPECT_NE(first->colorChildren[0]->uid, second->colorChildren[0]->uid);
    // The imported child must not share an id with the layer it was saved from either.
    EXPECT_NE(first->colorChildren[0]->uid, fill->uid);
    for (uint32_t blend : first->blend)
        EXPECT_EQ(blend, 14u);
    // The root belongs to no tree yet; placing it is up to the caller.
    EXPECT_FALSE(first->parent);
}

// Covers three ways to fail: a folder that does not exist, an empty smart project and a file that
// is not there. Where a message is checked, it must name the step that failed.
TEST_F(SmartMaterialTest, ExportFailuresAreReported)
{
    Layer* fill = smartLayer("Fill", nullptr, kSmartFill);
    selectSmart({fill});
    SmartMaterial::SmartProject smart = SmartMaterial::isolateSmartLayers(&project, false);
    ASSERT_FALSE(smart.empty());
    {
        testing::LogCapture errors;
        // The fill has neither a material nor textures, so the smart file is the first thing
        // written and its error is the one to expect.
        EXPECT_FALSE(SmartMaterial::exportSmartMaterial(smart, folder.path() + "/missing/folder", "wood"));
        EXPECT_TRUE(errors.contains("Smart Material: unable to write")) << errors.text();
    }
    // Default-constructed, so it holds no layer and the export returns before it touches the
    // folder.
    SmartMaterial::SmartProject none;
    EXPECT_FALSE(SmartMaterial::exportSmartMaterial(none, folder.path(), "wood"));
    {
        testing::LogCapture errors;
        EXPECT_FALSE(SmartMaterial::importSmartMaterial(folder.path() + "/gone.smartmat"));
        EXPECT_TRUE(errors.contains("Unable to open smart material")) << errors.text();
        // A null target does no harm here: the file is opened before the target is looked at.
        EXPECT_FALSE(SmartMaterial::importSmartMask(folder.path() + "/gone.smartmask", nullptr));
        EXPECT_TRUE(errors.contains("Unable to open smart mask")) << errors.text();
    }
}

TEST_F(SmartMaterialTest, ExportToDiskAsksForThePath)
{
    Layer* fill = smartLayer("Fill", nullptr, kSmartFill);
    selectSmart({fill});
    // Static, so that the panel function can read it without capturing anything. It outlives a
    // single run of the test, hence the clear() that follows.
    static std::string sChosen;
    sChosen.clear();
    FileSystem::setPanelFunction([](const FileSystem::PanelRequest&, std::vector<std::string>& chosen) {
        // An empty path plays the user who cancels the panel.
        if (sChosen.empty())
            return false;
        chosen.push_back(sChosen);
        return true;
    });
    EXPECT_FALSE(SmartMaterial::exportSmartMaterialToDisk(&project, false));  // cancelled
    sChosen = folder.path() + "/stone.smartmat";
    // The result depends on the smart file alone. Previews that cannot be rendered or written
    // would give warnings and still leave it true.
    EXPECT_TRUE(SmartMaterial::exportSmartMaterialToDisk(&project, false));
    EXPECT_TRUE(smartFileExists(folder.path() + "/stone.smartmat"));
    project.clearSelection();
    // The panel would still answer with a path, so the false result comes from the empty
    // selection.
    EXPECT_FALSE(SmartMaterial::exportSmartMaterialToDisk(&project, false));
}

// Saves a mask stack and applies it to two layers: one that already has a mask and a mask effect,
// and one that has neither.
TEST_F(SmartMaterialTest, MaskImportAppendsAfterTheTargetsMasks)
{
    Layer* masked = smartLayer("Masked", nullptr, kSmartFill);
    smartLayer("Saved mask", masked, kSmartFill, false, true);
    selectSmart({masked});
    SmartMaterial::SmartProject smart = SmartMaterial::isolateSmartLayers(&project, true);
    ASSERT_FALSE(smart.empty());
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(smart, folder.path(), "grime"));
    ASSERT_TRUE(smartFileExists(folder.path() + "/grime.smartmask"));

    Layer* target = smartLayer("Target", nullptr, kSmartFill);
    // Adding the mask also gives the target a mask effect, which the import has to leave alone.
    Layer* own = smartLayer("Own mask", target, kSmartFill, false, true);
    // A tag that differs from the saved layer's, so that the check at the end of this part shows
    // the imported mask taking over the target's colour.
    target->colorTag = 3;
    LayerEffect* ownEffect = target->maskEffect.get();
    ASSERT_TRUE(ownEffect);
    SmartReference<Layer> result = SmartMaterial::importSmartMask(folder.path() + "/grime.smartmask",
                                                                  SmartReference<Layer>(target));
    ASSERT_EQ(result.get(), target);
    // Compares pointers: the very same effect has to be there, not an equal copy.
    EXPECT_EQ(target->maskEffect.get(), ownEffect);
    ASSERT_EQ(target->maskChildren.size(), 2u);
    EXPECT_EQ(target->maskChildren[0].get(), own);
    EXPECT_EQ(target->maskChildren[1]->name, "Saved mask");
    EXPECT_EQ(target->maskChildren[1]->colorTag, 3);

    // Onto a layer without a mask effect the file's is cloned in.
    Layer* bare = smartLayer("Bare", nullptr, kSmartFill);
    ASSERT_FALSE(bare->maskEffect);
    // The result is not needed, because the import changes the layer it is given.
    SmartMaterial::importSmartMask(folder.path() + "/grime.smartmask", SmartReference<Layer>(bare));
    EXPECT_TRUE(bare->maskEffect);
    EXPECT_EQ(bare->maskChildren.size(), 1u);
}

// Textures are copied beside the smart file, two of one file name both, and keep their
// names afterwards; library textures become references.
TEST_F(SmartMaterialTest, TexturesAreCopiedBesideTheSmartFile)
{
    const std::string a = folder.path() + "/a", b = folder.path() + "/b", out = folder.path() + "/out";
    for (const std::string& f : {a, b, out})
        ASSERT_TRUE(FileSystem::createFolder(f.c_str()));
    const auto writeBytes = [](const std::string& path, const char* text) {
        // A fatal assertion leaves just this lambda, not the test around it.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs(text, f);
        std::fclose(f);
    };
    // Different contents under one file name, so that each copy can be traced to its source.
    writeBytes(a + "/albedo.png", "first");
    writeBytes(b + "/albedo.png", "second");
    Layer* fill = smartLayer("Fill", nullptr, kSmartFill);
    // The cast holds because smartLayer() gives every layer of non-zero type a SmartTestEffect.
    auto* effect = static_cast<SmartTestEffect*>(fill->effect.get());
    // The third entry is a separate resource that names the first file again. It has to share the
    // first copy instead of getting a number of its own.
    const char* names[] = {"/a/albedo.png", "/b/albedo.png", "/a/albedo.png"};
    for (const char* n : names) {
        SmartReference<TextureResource> t(new TextureResource());
        Resource::rename(t.get(), (folder.path() + n).c_str());
        effect->textures.push_back(t);
    }
    SmartReference<TextureResource> library(new TextureResource());
    Resource::rename(library.get(), "%ZARUDIDEDIZ%/materials/metal/contents/albedo.png");
    effect->textures.push_back(library);
    selectSmart({fill});
    SmartMaterial::SmartProject smart = SmartMaterial::isolateSmartLayers(&project, false);
    ASSERT_FALSE(smart.empty());
    // The library texture alone counts as a dependency; the three files on disk are packed.
    ASSERT_EQ(smart.dependencies.size(), 1u);
    // The clone's effect reports the same textures.
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(smart, out, "wood"));
    const auto readBytes = [](const std::string& path) {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            // Reads up to the first line break, which fgets() keeps. The expected text of refs.txt
            // therefore ends in a newline.
            char buffer[64] = {};
            text = std::fgets(buffer, sizeof(buffer), f) ? buffer : "";
            std::fclose(f);
        }
        return text;
    };
    EXPECT_EQ(readBytes(out + "/albedo.png"), "first");
    // The second source found albedo.png taken by another file and moved on to the first free
    // number, 2.
    EXPECT_EQ(readBytes(out + "/albedo_2.png"), "second");
    EXPECT_EQ(readBytes(out + "/refs.txt"), "%ZARUDIDEDIZ%/materials/metal/\n");
    // The clone shares these resources with the source effect, so the export renamed the very
    // objects tested here. Equal names show that it gave the old ones back.
    EXPECT_EQ(std::string(effect->textures[0]->getName()), folder.path() + "/a/albedo.png");
    EXPECT_EQ(std::string(effect->textures[1]->getName()), folder.path() + "/b/albedo.png");
}

// The content library's assets: a smart material adds layers, not while a mask layer is
// active; a smart mask goes onto the active layer; each is one named undo step.
TEST_F(SmartMaterialTest, LibraryAssetsAddLayersAndMasks)
{
    Layer* fill = smartLayer("Fill", nullptr, kSmartFill);
    Layer* masked = smartLayer("Masked", nullptr, kSmartFill);
    Layer* mask = smartLayer("Mask", masked, kSmartFill, false, true);
    selectSmart({fill});
    SmartMaterial::SmartProject material = SmartMaterial::isolateSmartLayers(&project, false);
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(material, folder.path(), "rust"));
    // Mask mode on the holder saves its mask stack, so this file contains a single mask.
    selectSmart({masked});
    SmartMaterial::SmartProject maskStack = SmartMaterial::isolateSmartLayers(&project, true);
    ASSERT_TRUE(SmartMaterial::exportSmartMaterial(maskStack, folder.path(), "grime"));

    // The import from the library works on the selected project. The last check in this test sets
    // it to null and expects a refusal.
    LayerProject::selected = &project;
    const std::string rust = folder.path() + "/rust.smartmat", grime = folder.path() + "/grime.smartmask";
    selectSmart({mask});
    // Discards any hint left by the setup, so that an empty hint after the refused import shows
    // that no undo step was named.
    History::getAndClearHint();
    EXPECT_FALSE(LayerUtil::importFromLibrary(5, rust.c_str(), nullptr));
    EXPECT_EQ(History::getAndClearHint(), "");

    selectSmart({fill});
    const size_t before = project.getRootLayer()->colorChildren.size();
    EXPECT_TRUE(LayerUtil::importFromLibrary(5, rust.c_str(), nullptr));
    EXPECT_EQ(project.getRootLayer()->colorChildren.size(), before + 1);
    // No display name was passed, so the step is named after the file's stem. The mask import
    // below passes "Grime", and its step uses that spelling instead of the file's.
    EXPECT_EQ(History::getAndClearHint(), "Add Smart Material: rust");

    ASSERT_TRUE(project.getActiveLayer());
    EXPECT_EQ(project.getActiveLayer()->name, "rust");  // the added layers are selected
    // The import moved the selection to the new layer, so the fill has to be selected again to
    // receive the mask.
    selectSmart({fill});
    EXPECT_TRUE(LayerUtil::importFromLibrary(6, grime.c_str(), "Grime"));
    EXPECT_EQ(fill->maskChildren.size(), 1u);
    EXPECT_TRUE(fill->maskMode);
    EXPECT_EQ(History::getAndClearHint(), "Add Smart Mask: Grime");

    testing::LogCapture errors;
    EXPECT_FALSE(LayerUtil::importFromLibrary(5, (folder.path() + "/gone.smartmat").c_str(), nullptr));
    EXPECT_FALSE(LayerUtil::importFromLibrary(7, rust.c_str(), nullptr));
    LayerProject::selected = nullptr;
    // The same file was imported successfully above; what differs is that no project is selected.
    EXPECT_FALSE(LayerUtil::importFromLibrary(5, rust.c_str(), nullptr));
}

// Needs no fixture, as both functions work on strings alone.
TEST(SmartMaterialNames, SafeFileNamesAndDependencyFolders)
{
    // Input and expected name. In "..." the first two dots become "_" and the third stays, because
    // it no longer leads the name. The tab in "tab\there" is dropped, while a backslash is
    // replaced.
    const std::pair<const char*, const char*> names[] = {
        {"Rust", "Rust"},          {"../x/evil", "__x_evil"}, {".hidden", "hidden"},   {"a\\b", "a_b"},
        {"tab\there", "tabhere"},  {"..", "_"},               {"", "unnamed"},         {"...", "_."},
    };
    for (const auto& [in, out] : names)
        EXPECT_EQ(SmartMaterial::safeFileName(in), out) << in;
    EXPECT_EQ(SmartMaterial::dependencyFolder("%ZARUDIDEDIZ%/materials/metal/contents/albedo.png"),
              "%ZARUDIDEDIZ%/materials/metal/");
    // Without "contents" in the path there is no place to cut, so the file name stays.
    EXPECT_EQ(SmartMaterial::dependencyFolder("%ZARUDIDEDIZ%/brushes/round.png"), "%ZARUDIDEDIZ%/brushes/round.png");
}

}  // namespace
}  // namespace qorv
