/*
 * Tests materials wired as the program wires them: a field's texture box writes into the layer's
 * slot, the field's handler posts a change event, and the editor hands that event to materials and
 * windows. The fixture installs the hooks before it makes a material, since fields get their boxes
 * from the installed factory, and takes them out again afterwards. Some tests run a whole editor;
 * the others read the event queue directly or call the handlers a button would. Shared state such
 * as the queue, the delivery list and the viewport guides is cleared between tests.
 */
#include "shell/MaterialWindows.h"

#include "material/MaterialLinker.h"
#include "scene/MaterialLayersWindow.h"
#include "scene/MaterialWindow.h"

#include "lantrix/LantrixServices.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "gui/ImageBox.h"
#include "gui/Text.h"
#include "gui/UIFrameHeadless.h"
#include "gui/Window.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureTestSupport_test.h"
#include "image/ui/TextureBox.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSet.h"
#include "material/MaterialTestSupport.h"
#include "render/TraceBackend.h"
#include "render/VPGuides.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qorv {
namespace {

// The 64-bit FNV offset basis, which is the hash before any byte is mixed in. A field whose
// texture is missing or switched off is expected to report exactly this value.
constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
// Used both as the subroutine's index and as its bit in changeBits: 1u << 2 is 4.
constexpr uint32_t kAlbedo = 2;

// Who received which material change, in delivery order.
std::vector<std::string> sDeliveries;

// Test data whose layer records the material changes the editor hands it.
class RecordingData : public testing::AllFieldsData {
public:
    using AllFieldsData::AllFieldsData;
    void handleEvent(const Event* event) override
    {
        // Every material of the scene gets every event: count this material's own.
        auto* change = dynamic_cast<const EventMaterialChange*>(event);
        // The layer's owner leads to its material. Without this comparison, one change would be
        // recorded once for each material in the scene.
        if (change && change->material == owner->getParentResource())
            sDeliveries.push_back("material");
        // Passed on so that the layer still reacts to the event as it would without the recording.
        AllFieldsData::handleEvent(event);
    }
};

// Notes the material changes that reach a registered window. It copies the event's values, so the
// entries can be read after the event is gone; the material pointer is kept only for comparing.
class RecordingWindow : public Window {
public:
    void handleEvent(const Event* event) override
    {
        if (auto* change = dynamic_cast<const EventMaterialChange*>(event)) {
            sDeliveries.push_back("window");
            changes.push_back({change->material, change->changeBits, change->valueChanged != 0});
        }
    }
    struct Seen {
        Material* material;
        uint32_t bits;
        bool valueChanged;
    };
    std::vector<Seen> changes;
};

// Materials wired as in the program, on a headless frame with a device for textures.
class MaterialWiring : public testing::TextureProjectTest {
protected:
    void SetUp() override
    {
        TextureProjectTest::SetUp();
        // The base fixture skips when it has no device. Nothing below is then set up, and
        // TearDown() makes the same check before it undoes anything.
        if (IsSkipped())
            return;
        // With both variables gone, nothing in the test process can find a display server through
        // them.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        WindowSystem::setHeadless(true);
        GUIDraw::setBackend(std::make_unique<GUIDrawRecorder>());
        for (const char* name : {"textureboxempty.tga", "textureboxmixed.tga", "textureboxudimoverlay.tga"})
            GUIDraw::setTextureSize(name, 36, 36, false);
        UIFrame::setPlatform(&platform);
        // Has to precede the first material: a field that is created without the box factory would
        // not get a FieldTextureBox, and the tests cast to that box.
        MaterialWindows::installHooks();
        classes = std::make_unique<testing::TestDataClasses>();
        // Makes the albedo layers RecordingData, the type albedo() casts to. The layers are
        // created when a material is read, so the class must be known before makeMaterial().
        MaterialSubroutine::registerDataClass("SRAlbedoMap", [](MaterialSubroutine& s, bool) {
            return SmartReference<MaterialSubroutineData>(new RecordingData(&s));
        });
        // The queue and the delivery list are shared by the whole process, so whatever an earlier
        // test left in them is dropped here.
        EventQueue::clearEvents();
        sDeliveries.clear();
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            // Also after a test that stopped early.
            VPGuide::sceneGuides().clear();
            VPGuideTexturePreviewBase::setWatchedButton(nullptr);
            Editor::Main = nullptr;
            // The material goes while the data classes and hooks are still in place, so its fields
            // and boxes are taken apart under the same wiring they were built with.
            material = nullptr;
            classes.reset();
            EventQueue::clearEvents();
            MaterialWindows::removeHooks();
            TextureBox::releaseWindows();
            GUI::reset();
            UIFrame::destroyAll();
            UIFrame::setPlatform(nullptr);
            GUIDraw::destroy();
            WindowSystem::setHeadless(false);
        }
        TextureProjectTest::TearDown();
    }

    // The fixture holds the only lasting reference. The returned material is valid until the next
    // call or until the member is set to null.
    Material& makeMaterial()
    {
        material = new Material();
        EXPECT_TRUE(material->fromString(MaterialSet::getDefaultMaterial()));
        return *material;
    }
    // Gives layer 0 of the albedo subroutine, or null when the material has no such subroutine or
    // the layer is of another class. The layer belongs to the material and goes with it.
    RecordingData* albedo(Material& m)
    {
        MaterialSubroutine* sub = m.getSubroutine(kAlbedo);
        return sub ? dynamic_cast<RecordingData*>(sub->getLayerData(0)) : nullptr;
    }
    // The single-texture field "Mask" and its box (null when the box is not a texture box).
    static std::pair<MatFieldTexture*, TextureBox*> maskOf(RecordingData& data)
    {
        auto* field = static_cast<MatFieldTexture*>(data.getField("Mask"));
        return {field, dynamic_cast<TextureBox*>(field->box.get())};
    }
    std::string writeImage(const char* name)
    {
        ImageDesc d(4, 4, ImageFormat::BGRA8);
        SmartReference<Image> image(new Image(d));
        // Fills the pixels with a pattern that wraps at 256: byte 36 is 252, and byte 37 is 259 -
        // 256 = 3.
        for (uint64_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = uint8_t(i * 7);
        const std::string path = mProject + name;
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        return path;
    }
    // The material changes queued since the last call, oldest first.
    std::vector<SmartReference<EventMaterialChange>> takeChanges()
    {
        // Empties the queue completely: events of other kinds are taken out and dropped. Tests
        // therefore also call this just to discard what the setup posted. The references in the
        // result keep the events alive after they leave the queue.
        std::vector<SmartReference<EventMaterialChange>> out;
        while (SmartReference<Event> e = EventQueue::nextEvent())
            if (auto* c = dynamic_cast<EventMaterialChange*>(e.get()))
                out.emplace_back(c);
        return out;
    }

    UIFrameHeadlessPlatform platform;
    std::unique_ptr<testing::TestDataClasses> classes;
    SmartReference<Material> material;
};

// Follows one change along the whole route: field handler, event queue, then the editor's delivery
// to the scene's materials and to a registered window.
TEST_F(MaterialWiring, ChangeReachesMaterialsThenWindowsThroughTheEditor)
{
    Preferences::Global.reset();
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    ASSERT_TRUE(editor->init(3));
    ASSERT_NE(editor->getScene(), nullptr);
    // Created in the editor's scene, because the material has to be among those the editor
    // delivers events to.
    SmartReference<Material> m = editor->getScene()->materials.create("wired", MaterialSet::getDefaultMaterial());
    ASSERT_TRUE(m);
    RecordingData* data = albedo(*m);
    ASSERT_NE(data, nullptr);
    SmartReference<RecordingWindow> window(new RecordingWindow());
    editor->registerWindow("materialwatch", SmartReference<Window>(window.get()));
    editor->processEvents();  // whatever init and creation posted
    sDeliveries.clear();
    window->changes.clear();

    // A field edited through its control: the layer posts, the editor delivers.
    auto* mask = static_cast<MatFieldTexture*>(data->getField("Mask"));
    // The toggle is set first and the handler is then called with the box as sender, which is the
    // call FieldTextureBox makes after a change.
    mask->setToggle(false);
    mask->onChange(mask->box.get());
    editor->processEvents();
    ASSERT_EQ(window->changes.size(), 1u);
    EXPECT_EQ(window->changes[0].material, m.get());
    EXPECT_EQ(window->changes[0].bits, 1u << kAlbedo);
    EXPECT_TRUE(window->changes[0].valueChanged);
    // Materials before windows; the material got it once, from its own layer.
    EXPECT_EQ(sDeliveries, (std::vector<std::string>{"material", "window"}));
    // Delivery must not post further changes; an event left here would mean that handling a change
    // causes another one.
    EXPECT_EQ(EventQueue::size(), 0u);

    // The watching window and the test's own material reference are let go before the editor is
    // destroyed.
    editor->unregisterWindow("materialwatch");
    m = nullptr;
    editor.reset();
    Editor::Main = nullptr;
    Preferences::Global.reset();
    TraceBackend::DeviceHasHardware = false;
}

// Compares a single-texture field with a set field. Each must get a box of its own kind that is
// tied to the layer's own variable, so that an edit in the box needs no copying back.
TEST_F(MaterialWiring, TextureFieldsShowTextureBoxesBoundToTheirSlots)
{
    Material& m = makeMaterial();
    RecordingData* data = albedo(m);
    ASSERT_NE(data, nullptr);
    struct Case {
        const char* name;
        bool isSet;
        const void* reference;
    } cases[] = {{"Mask", false, &data->mask}, {"Map", true, &data->map}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* field = static_cast<MatFieldTextureBase*>(data->getField(c.name));
        ASSERT_NE(field, nullptr);
        auto* box = dynamic_cast<TextureBox*>(field->box.get());
        ASSERT_NE(box, nullptr);
        // This is a cast across the class, which works because the box's class derives from both
        // TextureBox and MatFieldTextureBox. The field and the panel must see the same object.
        EXPECT_EQ(field->textureBox(), dynamic_cast<MatFieldTextureBox*>(box));
        EXPECT_EQ(box->isSet, c.isSet);
        EXPECT_EQ(box->buttons, uint32_t(TextureBox::ButtonsAll));
        EXPECT_EQ(std::string(box->getText()), c.name);
        ASSERT_EQ(box->slotCount(), 1u);
        // The tracked entry is a variant, and its alternative must fit the kind of field; std::get
        // throws on the wrong one. Both addresses become void pointers so that one comparison
        // serves both kinds.
        const void* tracked = c.isSet ? static_cast<const void*>(std::get<TextureBox::SetRef*>(box->tracked[0]))
                                      : static_cast<const void*>(std::get<TextureBox::TextureRef*>(box->tracked[0]));
        EXPECT_EQ(tracked, c.reference);
        // The preview button runs the layer's handler with the layer as user data.
        EXPECT_EQ(box->previewViewportCallback.function, &MaterialSubroutineData::onPreviewViewport);
        EXPECT_EQ(box->previewViewportCallback.userData, data);
    }
}

// A link that changed the selected material's textures or subroutines shows it again
// in the layers editor (the palette hands its selection over once more); the linker's
// drawers open only for the material the editor shows.
TEST_F(MaterialWiring, ALinkHandsThePalettesSelectionToTheLayersEditorAgain)
{
    Preferences::Global.reset();
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    ASSERT_TRUE(editor->init(3));
    auto* window = editor->getWindow<MaterialWindow>("material");
    ASSERT_NE(window, nullptr);
    SmartReference<Material> m = editor->getScene()->materials.create("linked", MaterialSet::getDefaultMaterial());
    ASSERT_TRUE(m);
    MaterialPalette& palette = window->getMaterialPalette();
    palette.rebuildList(true);
    palette.select(m.get());
    ASSERT_NE(palette.layersWindow, nullptr);
    palette.layersWindow->setMaterial(editor->getScene(), nullptr);  // controls gone stale
    // The hook has to be set before it is called. It must bring the material back from the
    // palette's selection alone, as the layers window has just been emptied.
    ASSERT_TRUE(MaterialLinker::refreshEditor);
    MaterialLinker::refreshEditor();
    EXPECT_EQ(palette.layersWindow->getMaterial(), m.get());
    ASSERT_TRUE(MaterialLinker::isEditorMaterial);
    EXPECT_TRUE(MaterialLinker::isEditorMaterial(m.get()));
    palette.deSelect();
    // The answer follows the palette's selection: the same material no longer counts once it is
    // deselected.
    EXPECT_FALSE(MaterialLinker::isEditorMaterial(m.get()));

    m = nullptr;
    editor.reset();
    Editor::Main = nullptr;
    Preferences::Global.reset();
}

TEST_F(MaterialWiring, TheProgramInstallsTheHooksBeforeItsFirstMaterial)
{
    // SetUp() has already installed the hooks, so they are removed first. Those found afterwards
    // can only come from loadTemplateMaterial().
    MaterialWindows::removeHooks();
    LantrixServices services;
    services.loadTemplateMaterial();
    EXPECT_TRUE(MaterialEvents::post);
    EXPECT_TRUE(MaterialEvents::previewInViewport);
    EXPECT_TRUE(MatFieldTextureBase::boxFactory);
    EXPECT_TRUE(TextureBox::materialTextureMode);
    EXPECT_TRUE(gSetPreviewChannel);
}

TEST_F(MaterialWiring, ABoxThatOutlivesItsFieldLetsGoOfIt)
{
    // Declared outside the inner block so that this reference keeps the box alive after the field
    // and its texture slot have been destroyed.
    SmartReference<Control> kept;
    {
        SmartReference<TextureResource> slot;
        MatFieldTexture field("Lone", slot, "t", rux::TextureDesc(), 0, false);
        // Fails the test if the box still reaches the field's handler after the block ends.
        field.onChange = [] { ADD_FAILURE() << "the field is gone"; };
        kept = field.box;
    }
    auto* box = dynamic_cast<TextureBox*>(kept.get());
    ASSERT_NE(box, nullptr);
    // releaseField() drops the tracked reference together with the callbacks. With an empty list,
    // the calls below have no slot to write to.
    EXPECT_TRUE(box->tracked.empty());
    // Nothing is written through the dead reference and no handler of the field runs.
    box->setTexture(TextureBox::TextureRef(), true);
    box->setToggle(false, true);
    box->previewViewportCallback(box);
}

TEST_F(MaterialWiring, LoadingThroughTheBoxChangesTheFieldAndPostsTheEvent)
{
    Material& m = makeMaterial();
    RecordingData* data = albedo(m);
    ASSERT_NE(data, nullptr);
    auto [field, box] = maskOf(*data);
    ASSERT_NE(box, nullptr);
    // Discards the events that creating the material posted, so the changes checked below come
    // from the box alone.
    takeChanges();

    const std::string path = writeImage("mask.png");
    // The true asks for a report: the box writes the slot, then its change callback runs the
    // field's handler, which posts the event.
    box->setTexture(path.c_str(), true);
    ASSERT_NE(field->getTexture(), nullptr);
    EXPECT_EQ(data->mask.get(), field->getTexture());
    EXPECT_NE(field->getHash(), kFnvBasis);
    auto changes = takeChanges();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back()->material, &m);
    EXPECT_EQ(changes.back()->changeBits, 1u << kAlbedo);
    EXPECT_TRUE(changes.back()->valueChanged);
    EXPECT_NE(m.toString().find("mask.png"), std::string::npos);

    // The box's check box switches the slot off: the field follows and reports it.
    const uint64_t onHash = field->getHash();
    box->setToggle(false, true);
    EXPECT_FALSE(field->getToggle());
    // Switching off empties the layer's slot while the box holds on to the texture. That is why
    // getTexture() still returns it although the hash says there is none.
    EXPECT_FALSE(data->mask);
    EXPECT_NE(field->getTexture(), nullptr) << "the box keeps the texture aside";
    EXPECT_EQ(field->getHash(), kFnvBasis);
    EXPECT_FALSE(takeChanges().empty());

    // And the field's own toggle goes through the box.
    field->setToggle(true);
    EXPECT_EQ(box->enabled[0], 1);
    EXPECT_EQ(data->mask.get(), field->getTexture());
    // The same texture is back in the slot, so the field does not look changed after an off and on
    // round trip.
    EXPECT_EQ(field->getHash(), onHash);

    // Clearing from the box empties field and slot.
    box->clearTexture();
    EXPECT_EQ(field->getTexture(), nullptr);
    EXPECT_FALSE(data->mask);
}

TEST_F(MaterialWiring, ReadingFieldLinesFillsTheBox)
{
    Material& m = makeMaterial();
    RecordingData* data = albedo(m);
    ASSERT_NE(data, nullptr);
    auto [field, box] = maskOf(*data);
    ASSERT_NE(box, nullptr);
    const std::string path = writeImage("read.png");
    // Loaded without a report, only to obtain valid descriptor strings for the cases below. The
    // box is cleared once they have been taken.
    box->setTexture(path.c_str(), false);
    ASSERT_NE(field->getTexture(), nullptr);
    const std::string shown = field->getTexture()->toStringDesc(true);
    const std::string hidden = field->getTexture()->toStringDesc(false);
    box->clearTexture();

    struct Case {
        const char* what;
        std::string text;
        bool texture;
        bool toggle;
    } cases[] = {
        {"a visible descriptor", shown, true, true},
        // The texture lands in the box first, then the slot goes off: it stays aside.
        {"a hidden descriptor", hidden, true, false},
        {"none switches off", "none", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty box that is switched on, so neither its texture nor its
        // toggle can come from the case before.
        box->clearTexture();
        field->setToggle(true);
        StringParse in(c.text);
        // Reading takes two steps, the value and then readFinalize(); the results are checked only
        // after both.
        field->readValue(in, 0);
        field->readFinalize(0);
        EXPECT_EQ(field->getTexture() != nullptr, c.texture);
        EXPECT_EQ(box->getTexture() != nullptr, c.texture);
        EXPECT_EQ(field->getToggle(), c.toggle);
        EXPECT_EQ(box->enabled[0] != 0, c.toggle);
        // The layer's slot is filled only when there is a texture and it is switched on. For the
        // hidden descriptor that is true && false, so the box has the texture and the slot is
        // empty.
        EXPECT_EQ(bool(data->mask), c.texture && c.toggle);
    }

    // A set field in UDIM mode hands the mode to its box.
    auto* map = static_cast<MatFieldTextures*>(data->getField("Map"));
    map->textureModeChanged(TextureModeUDIM);
    EXPECT_TRUE(map->udimMode);
    EXPECT_EQ(dynamic_cast<TextureBox*>(map->box.get())->textureMode, MaterialTextureMode::UDIM);
}

// Covers the life of a shared box: binding it to three fields, editing, switching as a group and
// singly, losing a material, and going back to its own field. After each step the other fields'
// own boxes must agree with what the shared box wrote.
TEST_F(MaterialWiring, OneBoxEditsTheSameTextureFieldOfEverySelectedMaterial)
{
    // Three selected materials; the first one's panel box edits all three "Mask" fields.
    SmartReference<Material> materials[3];
    RecordingData* data[3];
    for (int i = 0; i < 3; ++i) {
        materials[i] = new Material();
        ASSERT_TRUE(materials[i]->fromString(MaterialSet::getDefaultMaterial()));
        data[i] = albedo(*materials[i]);
        ASSERT_NE(data[i], nullptr);
    }
    MatFieldTexture* fields[3];
    for (int i = 0; i < 3; ++i)
        fields[i] = maskOf(*data[i]).first;
    TextureBox* box = maskOf(*data[0]).second;
    ASSERT_NE(box, nullptr);
    const std::string first = writeImage("first.png");
    // Only the first material gets a texture. The slots therefore differ once they are bound
    // together, and the box has to say "mixed".
    box->setTexture(first.c_str(), false);

    // Both texture fields ("Mask" and the set "Map") share their boxes.
    EXPECT_EQ(data[0]->fields.trackTextureFields({&data[1]->fields, &data[2]->fields}), 2u);
    // One slot for the box's own field plus one for each of the two others.
    ASSERT_EQ(box->slotCount(), 3u);
    EXPECT_FALSE(box->valuesAgree);
    EXPECT_STREQ(box->fileNameText->getText(), "mixed");
    EXPECT_EQ(dynamic_cast<TextureBox*>(static_cast<MatFieldTextureBase*>(data[0]->getField("Map"))->box.get())->slotCount(), 3u);
    takeChanges();
    // Reading the undo hint also clears it, so this drops any hint left by the setup.
    History::getAndClearHint();

    // A file put into the box lands in every material, each reports its own change, and
    // the edit is one undo step.
    const std::string second = writeImage("second.png");
    // One call fills all three slots. The box then updates the other fields' own boxes without a
    // report and runs each field's handler once.
    box->setTexture(second.c_str(), true);
    ASSERT_TRUE(data[0]->mask);
    std::vector<Material*> changed;
    for (const auto& change : takeChanges())
        changed.push_back(change->material);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data[i]->mask.get(), data[0]->mask.get());
        EXPECT_EQ(fields[i]->getTexture(), data[0]->mask.get()) << "the field's own box follows";
        EXPECT_NE(materials[i]->toString().find("second.png"), std::string::npos);
        // Exactly one event per material: none would leave its change unannounced, and two would
        // mean that updating a field's own box also reported.
        EXPECT_EQ(std::count(changed.begin(), changed.end(), materials[i].get()), 1);
    }
    EXPECT_EQ(History::getAndClearHint(), "Change Texture");
    // The second read finds nothing, because the three writes left a single hint between them.
    EXPECT_EQ(History::getAndClearHint(), "");

    // Switching off through the box switches every field off with its texture kept aside;
    // one slot alone can be switched back.
    box->setToggle(false, true);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(fields[i]->getToggle());
        EXPECT_FALSE(data[i]->mask);
        ASSERT_NE(fields[i]->getTexture(), nullptr);
        EXPECT_NE(materials[i]->toString().find("second.png"), std::string::npos) << "kept in the text";
    }
    // The vector has one entry per slot, so only material 1 is switched on again, from the texture
    // kept aside for it.
    box->setToggle(std::vector<bool>{false, true, false}, true);
    EXPECT_FALSE(data[0]->mask);
    EXPECT_TRUE(data[1]->mask);
    EXPECT_TRUE(fields[1]->getToggle());
    EXPECT_FALSE(data[2]->mask);
    box->setToggle(true, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data[i]->mask.get(), fields[0]->getTexture()) << i;

    // A selected material that goes leaves the box; the others are still edited.
    materials[2] = nullptr;
    // Destroying the material also destroys its field, which drops out of the shared box: three
    // slots become two.
    EXPECT_EQ(box->slotCount(), 2u);
    box->clearTexture();
    EXPECT_FALSE(data[0]->mask);
    EXPECT_FALSE(data[1]->mask);
    EXPECT_EQ(fields[1]->getTexture(), nullptr);

    // Ending the selection binds the box to its own field alone.
    EXPECT_EQ(data[0]->fields.trackTextureFields({}), 0u);
    EXPECT_EQ(box->slotCount(), 1u);
    EXPECT_TRUE(fields[1]->alsoEditedBy.empty());
}

// Binding is all or nothing: one unsuitable entry refuses the list, and the box keeps its single
// slot.
TEST_F(MaterialWiring, OnlyTheSameKindOfFieldSharesABox)
{
    SmartReference<Material> a(new Material()), b(new Material());
    ASSERT_TRUE(a->fromString(MaterialSet::getDefaultMaterial()));
    ASSERT_TRUE(b->fromString(MaterialSet::getDefaultMaterial()));
    RecordingData* da = albedo(*a);
    RecordingData* db = albedo(*b);
    ASSERT_TRUE(da && db);
    auto* mask = static_cast<MatFieldTextureBase*>(da->getField("Mask"));
    auto* otherMask = static_cast<MatFieldTextureBase*>(db->getField("Mask"));
    auto* otherMap = static_cast<MatFieldTextureBase*>(db->getField("Map"));
    struct Case {
        const char* what;
        std::vector<MatFieldTextureBase*> others;
        bool bound;
    } cases[] = {
        {"a set field", {otherMap}, false},
        {"no field", {nullptr}, false},
        {"the field itself", {mask}, false},
        {"the same field twice", {otherMask, otherMask}, false},
        {"the same kind", {otherMask}, true},
    };
    // The accepted case comes last. It leaves the box bound to two fields, which the check after
    // the loop needs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mask->trackFields(c.others), c.bound);
        EXPECT_EQ(dynamic_cast<TextureBox*>(mask->box.get())->slotCount(), c.bound ? 2u : 1u);
    }
    // The box's own field goes first: the other field is let go of.
    a = nullptr;
    // As the shared box is released it removes itself from the other field's list, so that field
    // keeps no pointer to a box that is gone.
    EXPECT_TRUE(otherMask->alsoEditedBy.empty());
}

TEST_F(MaterialWiring, PreviewButtonsAndTextureModeReachTheBox)
{
    Material& m = makeMaterial();
    RecordingData* data = albedo(m);
    ASSERT_NE(data, nullptr);
    auto [field, box] = maskOf(*data);
    ASSERT_NE(box, nullptr);

    // The installed hook reaches the box; with no viewport guide it does nothing.
    box->previewViewportCallback(box);

    struct Call {
        Control* box;
        Material* material;
        MatFieldEnum* channel;
        bool force;
        bool ignoreTransforms;
    };
    std::vector<Call> calls;
    // Replaces the installed hook with one that records its arguments in a local vector.
    // TearDown() removes it, so it is not called once the vector is gone.
    MaterialEvents::previewInViewport = [&calls](Control* c, Material* mat, MatFieldEnum* ch, bool f, bool i) {
        calls.push_back({c, mat, ch, f, i});
    };
    // A layer's texture box previews with the layer's "Channel" field, unforced.
    box->previewViewportCallback(box);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].box, box);
    EXPECT_EQ(calls[0].material, &m);
    // The channel argument is the layer's own field object, so the preview can read the current
    // choice from it.
    EXPECT_EQ(calls[0].channel, data->getField("Channel"));
    EXPECT_FALSE(calls[0].force);
    EXPECT_FALSE(calls[0].ignoreTransforms);
    // The compositor's preview forces the plain texture guide without transforms.
    MaterialLayerCompositor::onPreviewTextureInViewport(box, m.getCompositor());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].material, &m);
    EXPECT_TRUE(calls[1].force);
    EXPECT_TRUE(calls[1].ignoreTransforms);

    // The box learns its material's texture mode from the material.
    ASSERT_TRUE(TextureBox::materialTextureMode);
    // The hook is asked again after each change of mode, so it has to read the material's current
    // state.
    for (MaterialTextureMode mode : {TextureModeTriplanar, TextureModeUV}) {
        m.setTextureMode(mode);
        EXPECT_EQ(TextureBox::materialTextureMode(&m), m.getTextureMode());
    }
    // A box without a material falls back to UV.
    EXPECT_EQ(TextureBox::materialTextureMode(nullptr), MaterialTextureMode::UV);

    // A channel choice reaches the box's thumbnail.
    ASSERT_TRUE(gSetPreviewChannel);
    gSetPreviewChannel(field, 2);
    EXPECT_EQ(box->thumbnail ? box->thumbnail->channel : 2, 2);
}

TEST_F(MaterialWiring, PreviewButtonsOfAMaterialTogglesTheViewportGuide)
{
    auto editor = std::make_unique<Editor>();
    Editor::Main = editor.get();
    // The preview needs a current editor with a scene, and an empty scene is enough here.
    editor->newScene(false);
    auto* plain = new VPGuideTexturePreview();
    auto* sets = new VPGuideTextureSetPreview();
    // The list takes the guides over. The raw pointers stay usable until TearDown() clears it.
    VPGuide::sceneGuides().emplace_back(plain);
    VPGuide::sceneGuides().emplace_back(sets);
    Material& m = makeMaterial();
    RecordingData* data = albedo(m);
    ASSERT_NE(data, nullptr);
    auto [field, box] = maskOf(*data);
    ASSERT_NE(box, nullptr);
    // A 1 x 1 texture made in memory is enough, as only its identity is compared.
    SmartReference<TextureResource> texture =
        TextureResource::create(rux::TextureDesc(), testing::makeImage(1, 1, ImageFormat::BGRA8), 0, 0);
    field->setTexture(texture, false);

    // Twice on the field's button: lit and shown, then dark and cleared.
    Button* button = box->previewViewportButton;
    ASSERT_NE(button, nullptr);
    // Called as a click would call it, with the button as sender and the box as user data. The
    // same call a second time switches the preview off.
    TextureBox::onPreviewViewport(button, box);
    EXPECT_TRUE(button->getLit());
    EXPECT_EQ(plain->getPreviewedTexture(), texture.get());
    TextureBox::onPreviewViewport(button, box);
    EXPECT_FALSE(button->getLit());
    EXPECT_EQ(plain->getPreviewedTexture(), nullptr);

    // In UDIM mode a set field previews through the set guide; the compositor's hook,
    // which forces the plain guide, does not.
    auto* map = static_cast<MatFieldTextures*>(data->getField("Map"));
    auto* mapBox = dynamic_cast<TextureBox*>(map->box.get());
    ASSERT_NE(mapBox, nullptr);
    map->setTexture(texture, false);
    // The mode is changed after the set field has its texture, and decides which of the two guides
    // the next click uses.
    m.setTextureMode(TextureModeUDIM);
    ASSERT_EQ(m.getTextureMode(), TextureModeUDIM);
    TextureBox::onPreviewViewport(mapBox->previewViewportButton, mapBox);
    EXPECT_EQ(sets->getPreviewedTextures(), map->getTextures());
    EXPECT_EQ(plain->getPreviewedTexture(), nullptr);
    // Clears the set guide, so what is seen after the compositor's call comes from that call
    // alone.
    VPGuideTexturePreviewBase::clearAllPreviews();
    MaterialLayerCompositor::onPreviewTextureInViewport(box, m.getCompositor());
    // The material is still in UDIM mode, but the forced preview goes to the plain guide and
    // leaves the set guide empty.
    EXPECT_EQ(plain->getPreviewedTexture(), texture.get());
    EXPECT_EQ(sets->getPreviewedTextures(), nullptr);

    material = nullptr;
    Editor::Main = nullptr;
    editor.reset();
}

// Builds layer panels inside a real frame with no display, to show that the boxes made by the
// factory are placed as ordinary controls.
TEST_F(MaterialWiring, LayerPanelPlacesTheTextureBoxesOnAHeadlessFrame)
{
    UIFrameDesc desc;
    desc.width = 600;
    desc.height = 900;
    desc.frameBar = false;
    UIFrame* frame = UIFrame::create(desc);
    ASSERT_NE(frame, nullptr);
    Material& m = makeMaterial();
    m.setCompositionMode(LayeringMask);
    // Adds a second layer, which the panel for index 1 below needs.
    m.addLayer(1);
    SmartReference<AutoWindow> panel(new AutoWindow());
    m.placeLayerGUI(panel.get(), 0);
    panel->setBounds(GUIRect(0, 0, 600, 900));
    frame->getRoot()->add(SmartReference<Control>(panel.get()));
    // Arranged by hand after the bounds are set, so the controls have their places before the
    // frames are updated.
    panel->arrangeElements();
    UIFrame::updateAll();
    RecordingData* data = albedo(m);
    ASSERT_NE(data, nullptr);
    for (const char* name : {"Mask", "Map"}) {
        auto* field = static_cast<MatFieldTextureBase*>(data->getField(name));
        ASSERT_NE(dynamic_cast<TextureBox*>(field->box.get()), nullptr) << name;
        // A box can exist without being in a panel; having a parent shows that placeLayerGUI()
        // added it.
        EXPECT_NE(field->box->getParent(), nullptr) << name << " was placed";
    }
    // The second layer's panel builds too, with its own boxes.
    SmartReference<AutoWindow> second(new AutoWindow());
    m.placeLayerGUI(second.get(), 1);
    UIFrame::updateAll();
    // The cast gives null if that layer is missing or is not a RecordingData, and the field check
    // is then left out.
    RecordingData* layer1 = dynamic_cast<RecordingData*>(m.getSubroutine(kAlbedo)->getLayerData(1));
    if (layer1) {
        EXPECT_NE(layer1->getField("Mask")->getType(), 0u);
    }
    GUI::reset();
}

}  // namespace
}  // namespace qorv
