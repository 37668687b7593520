#include "io/ExternalSceneObject.h"

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/TextBox.h"
#include "io/ImportTestSupport.h"
#include "material/MaterialEvents.h"
#include "scene/Event.h"
#include "scene/PanelTestSupport.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

using namespace qorv;
using namespace qorv::testing;

namespace {

namespace fs = std::filesystem;

// Two objects, each with its own material.
const char kBodyEyesObj[] = "o Body\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Skin\nf 1 2 3\n"
                            "o Eyes\nv 0 0 1\nv 1 0 1\nv 0 1 1\nusemtl Iris\nf 1 2 3\n";

// The same model with Body renamed.
const char kTorsoEyesObj[] = "o Torso\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                             "o Eyes\nv 0 0 1\nv 1 0 1\nv 0 1 1\nusemtl Iris\nf 1 2 3\n";

class ExternalObjectTest : public ImportTest {
public:
    void TearDown() override
    {
        EventQueue::clearEvents();
        ImportTest::TearDown();
    }

    // A model object in the scene that imported `file`.
    SmartReference<ExternalSceneObject> imported(const std::string& file)
    {
        SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
        external->name = "model";
        scene->addObject(external.get());
        EXPECT_TRUE(external->loadModel(file, false));
        return external;
    }
    static void setModificationTime(const std::string& file, int64_t secondsFromNow)
    {
        fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
    }
    static std::vector<std::string> childNames(const SceneObject* parent)
    {
        std::vector<std::string> names;
        for (const auto& child : parent->children)
            names.push_back(child->name);
        return names;
    }
};

// Every field travels in "ExternSO", and a second write gives the same bytes.
TEST_F(ExternalObjectTest, StoredFieldsRoundTrip)
{
    SmartReference<ExternalSceneObject> first(new ExternalSceneObject(scene.get()));
    first->path = "models/rock.obj";
    first->autoReload = false;
    first->replaceTransforms = false;
    first->rtreload = true;
    first->importMeshes = false;
    first->importLights = false;
    first->importCameras = false;
    first->importMaterials = true;
    first->fullScene = true;
    first->modTime = 0x123456789A;
    first->convertUnits = false;
    MemoryWriteStream out(256, 256);
    {
        Serializer s(&out);
        first->write(s);
    }
    SmartReference<ExternalSceneObject> second(new ExternalSceneObject(scene.get()));
    {
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in);
        second->read(s);
    }
    EXPECT_EQ(second->path, "models/rock.obj");
    EXPECT_FALSE(second->autoReload);
    EXPECT_FALSE(second->replaceTransforms);
    EXPECT_TRUE(second->rtreload);
    EXPECT_FALSE(second->importMeshes);
    EXPECT_FALSE(second->importLights);
    EXPECT_FALSE(second->importCameras);
    EXPECT_TRUE(second->importMaterials);
    EXPECT_TRUE(second->fullScene);
    EXPECT_EQ(second->modTime, 0x123456789A);
    EXPECT_FALSE(second->convertUnits);
    MemoryWriteStream again(256, 256);
    {
        Serializer s(&again);
        second->write(s);
    }
    ASSERT_EQ(again.length(), out.length());
    EXPECT_EQ(std::memcmp(again.data, out.data, size_t(out.length())), 0);
}

// Objects of older files without "unitfckd": the versions that imported without unit
// conversion keep doing so; fields that are absent keep their defaults.
TEST_F(ExternalObjectTest, UnitConversionOfOlderFiles)
{
    const struct {
        uint32_t version;
        bool withField, stored, expected;
    } cases[] = {
        {2499, false, false, true}, {2500, false, false, false}, {2600, false, false, false},
        {3032, false, false, false}, {3033, false, false, true}, {2600, true, true, true},
        {3033, true, false, false},
    };
    QuietLog quiet;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version << (c.withField ? " with the field" : ""));
        MemoryWriteStream out(256, 256);
        {
            Serializer s(&out);
            WriteBlock block("ExternSO", s);
            block.write("path", std::string());
            if (c.withField)
                block.write("unitfckd", uint8_t(c.stored));
            block.commit();
        }
        scene->appVersion = c.version;
        SmartReference<ExternalSceneObject> object(new ExternalSceneObject(scene.get()));
        MemoryReadStream in(out.data, out.length());
        Serializer s(&in);
        object->read(s);
        EXPECT_EQ(object->convertUnits, c.expected);
        EXPECT_TRUE(object->autoReload);
        EXPECT_TRUE(object->importMeshes);
    }
}

// Newer, older and unchanged files against auto-reload and the exactness flag; a
// missing file never asks for a reload.
TEST_F(ExternalObjectTest, NeedsReloadByModificationTime)
{
    const std::string file = write("timed.obj", kBodyEyesObj);
    const struct {
        const char* name;
        bool autoReload;
        int64_t moved;  // seconds the file moves after the import
        bool loose, exact;
    } cases[] = {
        {"unchanged", true, 0, false, false},
        {"newer", true, 100, true, true},
        {"time moved back", true, -100, false, true},
        {"auto-reload off, newer", false, 100, false, false},
        {"auto-reload off, moved back", false, -100, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setModificationTime(file, 0);
        SmartReference<ExternalSceneObject> external = imported(file);
        external->autoReload = c.autoReload;
        if (c.moved)
            setModificationTime(file, c.moved);
        EXPECT_EQ(external->needsReload(false), c.loose);
        EXPECT_EQ(external->needsReload(true), c.exact);
    }
    SmartReference<ExternalSceneObject> gone = imported(file);
    fs::remove(file);
    EXPECT_FALSE(gone->needsReload(true));
}

// A re-import gives back, by name and type, what the user changed; renamed children
// start from the file; transforms follow "Replace Transforms on Reload"; the object
// itself never moves.
TEST_F(ExternalObjectTest, ReloadKeepsChildSettings)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "file transforms win" : "user transforms kept");
        const std::string file = write("body.obj", kBodyEyesObj);
        SmartReference<ExternalSceneObject> external = imported(file);
        external->replaceTransforms = replace;
        ASSERT_EQ(childNames(external.get()), (std::vector<std::string>{"Body", "Eyes"}));
        matrix placed;
        placed.m[12] = 5.0f;
        external->setLocalTransform(placed);
        SceneObject* body = external->children[0].get();
        SceneObject* eyes = external->children[1].get();
        body->setHidden(true, true);
        body->flags |= SceneObject::FlagLocked;
        matrix moved;
        moved.m[13] = 3.0f;
        eyes->setLocalTransform(moved);
        static_cast<MeshSceneObject*>(eyes)->setCastShadows(false);
        SmartReference<Material> gold = scene->materials.create("Gold", nullptr);
        ASSERT_TRUE(gold);
        SubMeshSceneObject* iris = subMeshes(eyes)[0];
        iris->setMaterial(gold, false);

        write("body.obj", kTorsoEyesObj);
        LogMark log;
        ExternalSceneObject::onReload(nullptr, external.get());
        EXPECT_TRUE(log.contains("Reload - ")) << log.text();
        ASSERT_EQ(childNames(external.get()), (std::vector<std::string>{"Torso", "Eyes"}));
        SceneObject* torso = external->children[0].get();
        EXPECT_FALSE(torso->flags & (SceneObject::FlagHidden | SceneObject::FlagLocked));
        auto* mesh = static_cast<MeshSceneObject*>(external->children[1].get());
        EXPECT_FALSE(mesh->getRenderable().castShadows);
        EXPECT_EQ(mesh->getLocalTransform().m[13], replace ? 0.0f : 3.0f);
        ASSERT_FALSE(subMeshes(mesh).empty());
        EXPECT_EQ(subMeshes(mesh)[0]->getMaterial(), gold.get());
        EXPECT_EQ(external->getLocalTransform().m[12], 5.0f);
        scene->clear();
    }
}

// The user's hidden state and kept flags come back; a visible record does not unhide
// what the file hides.
TEST_F(ExternalObjectTest, ReloadKeepsHiddenAndFlags)
{
    const std::string file = write("flags.obj", kBodyEyesObj);
    SmartReference<ExternalSceneObject> external = imported(file);
    SceneObject* body = external->children[0].get();
    body->setHidden(true, true);
    body->flags |= SceneObject::FlagLocked | SceneObject::FlagNoCopy;
    ExternalSceneObject::onReload(nullptr, external.get());
    body = external->children[0].get();
    EXPECT_TRUE(body->flags & SceneObject::FlagHidden);
    EXPECT_TRUE(body->flags & SceneObject::FlagLocked);
    EXPECT_FALSE(body->flags & SceneObject::FlagNoCopy);  // not one of the kept bits
    EXPECT_FALSE(external->children[1]->flags & SceneObject::FlagHidden);
}

// A file that is gone, or that the loader refuses, leaves the object, its children and
// their settings as they were, with the reason in the log.
TEST_F(ExternalObjectTest, FailedReloadKeepsTheModel)
{
    const std::string solid = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                              "endloop\nendfacet\nendsolid t\n";
    const struct {
        const char* name;
        const char* file;
        bool remove;
        const char* logged;
    } cases[] = {
        {"missing file", "gone.stl", true, "Skipping reload - cannot open external model file"},
        {"damaged file", "damaged.stl", false, "the model is kept as it was"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.file, solid);
        SmartReference<ExternalSceneObject> external = imported(file);
        ASSERT_EQ(external->children.size(), 1u);
        SmartReference<SceneObject> before = external->children[0];
        before->setHidden(true, true);
        const int64_t modTime = external->modTime;
        if (c.remove)
            fs::remove(file);
        else
            write(c.file, "solid");
        LogMark log;
        ExternalSceneObject::onReload(nullptr, external.get());
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        ASSERT_EQ(external->children.size(), 1u);
        EXPECT_EQ(external->children[0].get(), before.get());
        EXPECT_EQ(before->parent, external.get());
        EXPECT_TRUE(before->flags & SceneObject::FlagHidden);
        EXPECT_EQ(external->modTime, modTime);
        EXPECT_FALSE(log.contains("Reload - "));
    }
}

// checkReload re-imports only a newer file of an object with auto-reload on.
TEST_F(ExternalObjectTest, CheckReloadOnlyWhenNewer)
{
    const std::string file = write("check.obj", kBodyEyesObj);
    setModificationTime(file, 0);
    SmartReference<ExternalSceneObject> external = imported(file);
    for (const bool autoReload : {false, true}) {
        external->autoReload = autoReload;
        setModificationTime(file, 100);
        LogMark log;
        EXPECT_EQ(external->checkReload(), autoReload);
        EXPECT_EQ(log.contains("Reload - "), autoReload) << log.text();
    }
    LogMark log;
    EXPECT_FALSE(external->checkReload());  // imported at its current time now
    EXPECT_FALSE(log.contains("Reload - "));
}

// Records match by exact name and type: of two records named alike the one of the
// child's type is used, children named alike all take the first matching record, and
// the records of a child's children go to its children.
TEST_F(ExternalObjectTest, ChildSettingsMatchByNameAndType)
{
    const auto group = [this](const char* name, float x, SceneObject* parent) {
        SmartReference<SceneObject> object(new GroupSceneObject(scene.get()));
        object->name = name;
        matrix m;
        m.m[12] = x;
        object->setLocalTransform(m);
        parent->addChild(object.get(), false);
        return object.get();
    };
    SmartReference<ExternalSceneObject> before(new ExternalSceneObject(scene.get()));
    SmartReference<SceneObject> typeDecoy(new ExternalSceneObject(scene.get()));
    typeDecoy->name = "Eyes";
    before->addChild(typeDecoy.get(), false);  // same name, another type: passed over
    SceneObject* eyes = group("Eyes", 1.0f, before.get());
    group("Eyes", 2.0f, before.get());
    group("Lid", 7.0f, eyes);
    group("eyes", 3.0f, before.get());
    AnimatedProperty* blink = eyes->animator->properties.findAnimatedProperty("Visible");
    blink->sequence.setValueAtFrameIndex(1.0, 0, KeyFrameInterpolationStyle::Step);
    blink->sequence.setValueAtFrameIndex(0.0, 5, KeyFrameInterpolationStyle::Step);
    ExternalSceneObject::ChildSettingsList records;
    ExternalSceneObject::storeChildSettings(before.get(), records);
    ASSERT_EQ(records.size(), 4u);
    blink->sequence.clearKeyFrames();  // the record keeps a copy of its own

    SmartReference<ExternalSceneObject> after(new ExternalSceneObject(scene.get()));
    SceneObject* first = group("Eyes", 0.0f, after.get());
    SceneObject* second = group("Eyes", 0.0f, after.get());
    SceneObject* lid = group("Lid", 0.0f, first);
    SceneObject* other = group("EYES", 0.0f, after.get());
    ExternalSceneObject::applyChildSettings(after.get(), after.get(), records, true);
    EXPECT_EQ(first->getLocalTransform().m[12], 1.0f);
    EXPECT_EQ(second->getLocalTransform().m[12], 1.0f);
    EXPECT_EQ(lid->getLocalTransform().m[12], 7.0f);
    EXPECT_EQ(other->getLocalTransform().m[12], 0.0f);
    const AnimatedProperty* restored = first->animator->properties.findAnimatedProperty("Visible");
    ASSERT_EQ(restored->sequence.numKeyFrames(), 2u) << "the old child's keys come back";
    EXPECT_EQ(restored->sequence.getKeyFrame(1).frame, 5u);
    EXPECT_EQ(restored->sequence.getKeyFrame(1).value, 0.0);
    EXPECT_EQ(restored->boundValue<bool>(), &first->animator->visible) << "bound to the new child's value";
    ExternalSceneObject::releaseChildSettings(records);
    EXPECT_FALSE(records[0]->properties);
}

// The panel binds every selected object: the switches write both, "Reload" re-imports
// both, and toggling an import option re-imports with it.
TEST_F(ExternalObjectTest, PanelEditsAndReloadsEverySelectedObject)
{
    const std::string file = write("panel.obj", kBodyEyesObj);
    SmartReference<ExternalSceneObject> a = imported(file);
    SmartReference<ExternalSceneObject> b = imported(file);
    SmartReference<AutoWindow> panel(new AutoWindow());
    a->placeGUIMultiSelect(panel.get(), {a.get(), b.get()});
    for (const char* label : {"Auto-Reload", "Replace Transforms on Reload"}) {
        SCOPED_TRACE(label);
        CheckBox* box = findControl<CheckBox>(panel.get(), label);
        ASSERT_NE(box, nullptr);
        box->setChecked(false);
    }
    EXPECT_FALSE(a->autoReload || b->autoReload || a->replaceTransforms || b->replaceTransforms);
    ASSERT_NE(findControl<TextBox>(panel.get(), nullptr), nullptr);
    Button* reload = findControl<Button>(panel.get(), "Reload");
    ASSERT_NE(reload, nullptr);
    {
        LogMark log;
        reload->click();
        const std::string text = log.text();
        EXPECT_NE(text.find("Reload - "), text.rfind("Reload - ")) << "both objects: " << text;
    }
    CheckBox* meshes = findControl<CheckBox>(panel.get(), "Import Meshes");
    ASSERT_NE(meshes, nullptr);
    meshes->setChecked(false);
    EXPECT_FALSE(a->importMeshes || b->importMeshes);
    LogMark log;
    meshes->callback(meshes);
    // An OBJ file without meshes imports nothing: both keep their model.
    EXPECT_TRUE(log.contains("the model is kept as it was")) << log.text();
    EXPECT_EQ(a->children.size(), 2u);
    EXPECT_EQ(b->children.size(), 2u);
}

// The stasis key holds the low half of the id and "ESOA".
TEST_F(ExternalObjectTest, AnimationStasisKey)
{
    SmartReference<ExternalSceneObject> external(new ExternalSceneObject(scene.get()));
    external->setID(0xAABBCCDD11223344ull);
    EXPECT_EQ(external->animationStasisLockerKey(), 0x11223344'4553'4F41ull);
}

// A displacing material on a model's mesh is told of the new mesh, once per import of an
// unsubdivided mesh and once more after a reload brought a mesh's subdivision back; the
// other mesh's material, which does not displace, is not.
TEST_F(ExternalObjectTest, DisplacingMaterialsRefreshAfterImportAndReload)
{
    SmartReference<Material> skin =
        scene->materials.create("Skin", "@Sub SRDisplacement = SRDisplacementHeight\n@End\n@Sub SRMerge = SRMerge\n@End\n",
                                true);
    ASSERT_TRUE(skin && skin->hasDeformation());
    const std::string file = write("displaced.obj", kBodyEyesObj);
    const auto displacementRefreshes = [&]() {
        int count = 0;
        EventQueue::deliverAll([&](Event* e) {
            if (auto* change = dynamic_cast<EventMaterialChange*>(e))
                if (change->object && (change->changeBits & 1u)) {
                    EXPECT_EQ(change->material, skin.get());
                    ++count;
                }
        });
        return count;
    };
    EventQueue::clearEvents();
    SmartReference<ExternalSceneObject> external = imported(file);
    EXPECT_EQ(displacementRefreshes(), 1);

    for (const bool subdivided : {false, true}) {
        SCOPED_TRACE(subdivided ? "subdivided body" : "plain body");
        std::vector<SceneObject*> found;
        scene->findObjectsByType(found, MeshSceneObject::kType, external.get());
        MeshSceneObject* body = nullptr;
        for (SceneObject* object : found)
            if (object->name == "Body")
                body = static_cast<MeshSceneObject*>(object);
        ASSERT_TRUE(body && body->subdivision);
        body->subdivision->enabled = subdivided;
        setModificationTime(file, 10 + subdivided);
        EventQueue::clearEvents();
        ExternalSceneObject::onReload(nullptr, external.get());
        EXPECT_EQ(displacementRefreshes(), subdivided ? 2 : 1);
    }
}

}  // namespace
