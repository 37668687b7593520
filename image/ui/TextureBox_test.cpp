/*
 * Exercises texture boxes through their public surface: a test binds local references with
 * trackValue or trackValues, acts through setters, button handlers, drops or the clipboard, and
 * then checks the references, the widgets and the recorded callbacks. Most pictures are real files
 * in the fixture's project folder, so loading, sharing by name and reloading run for real. The
 * windows, the clipboard, the file panel function and the history hint are shared by the whole
 * process; the fixture resets them so that tests do not depend on their order.
 */
#include "image/ui/TextureBox.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/FileSystem.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragPayloadFiles.h"
#include "gui/ImageBox.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "image/ImageTestSupport.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureTestSupport_test.h"
#include "image/ui/TextureBoxInternal.h"
#include "image/ui/UIServices.h"
#include "library/LibraryControls.h"
#include "scene/Event.h"
#include "scene/History.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qorv {
namespace {

using testing::countOf;
using testing::LogCapture;
using testing::makeImage;
using BoxTextureRef = TextureBox::TextureRef;
using BoxSetRef = TextureBox::SetRef;

class TextureBoxTest : public testing::TextureProjectTest {
protected:
    void SetUp() override
    {
        TextureProjectTest::SetUp();
        if (IsSkipped())
            return;
        // With no display named in the environment and headless mode on, the tests cannot open
        // real windows, and the clipboard starts out empty.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        WindowSystem::setHeadless(true);
        WindowSystem::clearClipboard();
        // The state pictures get a fixed size of 36 by 36, the same as the box height that the
        // layout test expects.
        for (const char* name : {"textureboxempty.tga", "textureboxmixed.tga", "textureboxudimoverlay.tga"})
            GUIDraw::setTextureSize(name, 36, 36, false);
        // Reading the hint also removes it, so one left by earlier work cannot satisfy a later
        // check.
        History::getAndClearHint();
    }
    void TearDown() override
    {
        // The shared windows are released before the project fixture goes, since the preview may
        // still hold textures of this test.
        TextureBox::releaseWindows();
        UIServices::clearWindows();
        WindowSystem::clearClipboard();
        // The panel functions answer from statics of a single test, so they must not stay
        // installed for the next one.
        FileSystem::setPanelFunction(nullptr);
        FileSystem::setHeadless(true);
        TextureProjectTest::TearDown();
    }

    // A BGRA8 picture written to the project folder; the seed makes files differ.
    std::string writeImage(const char* name, uint8_t seed = 0, uint16_t faces = 1)
    {
        // Six faces make the file a cube map, which the type checks below need; the default of one
        // gives a plain 2D image.
        ImageDesc d(4, 4, ImageFormat::BGRA8);
        d.faceCount = faces;
        SmartReference<Image> image(new Image(d));
        // The sum wraps at 256: with seed 1 the bytes start 1, 6, 11, and byte 51 is 255 + 1,
        // stored as 0.
        for (uint64_t i = 0; i < image->getDataSize(); ++i)
            image->getData()[i] = uint8_t(i * 5 + seed);
        const std::string path = mProject + name;
        // An ASSERT cannot be used in a function that returns a value, so a failed write is
        // reported here and the test goes on.
        EXPECT_TRUE(ImageLoader::writeFile(image.get(), path.c_str()));
        return path;
    }
    BoxTextureRef load(const std::string& path, rux::TextureDesc d = rux::TextureDesc())
    {
        // The cast relies on TextureResource::create making only textures. A failed load stays
        // null through it, so tests check the result where it matters.
        SmartReference<Resource> r = TextureResource::create(path.c_str(), d, 0, true);
        return BoxTextureRef(static_cast<TextureResource*>(r.get()));
    }
    // A texture made in memory: no file behind it.
    BoxTextureRef memoryTexture(uint8_t format, uint32_t flags, const std::vector<uint8_t>& bytes = {})
    {
        // The description and the picture must have the same size and format, so both are set from
        // the same values here.
        rux::TextureDesc d;
        d.width = 2;
        d.height = 2;
        d.format = format;
        return TextureResource::create(d, makeImage(2, 2, format, bytes), flags, 0);
    }
};

// Notes the order in which a box runs its callbacks. attach puts the recorder in place of handlers
// the box had, and the callbacks keep its address, so it must not be moved or copied afterwards.
struct Recorder {
    std::vector<std::string> calls;
    void attach(TextureBox& box)
    {
        box.replaceCallback = [this]() { calls.push_back("replace"); };
        box.changeCallback = [this]() { calls.push_back("change"); };
        box.toggleCallback = [this]() { calls.push_back("toggle"); };
        box.clearCallback = [this]() { calls.push_back("clear"); };
    }
    // Hands out the calls and leaves the list empty, so each check sees only what happened since
    // the one before.
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

TEST_F(TextureBoxTest, BindingStatesDecideThumbnailLabelAndButtons)
{
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef b = load(writeImage("b.png", 2));
    ASSERT_TRUE(a && b);
    enum Image { Tex, Empty, Mixed };
    // The last two rows hold the same values in opposite order: the mixed picture and the disabled
    // buttons stay the same, but the label and its enabled state follow slot 0. With two different
    // textures the options stay usable, while edit and preview need one texture that all slots
    // agree on.
    struct Case {
        const char* what;
        std::vector<BoxTextureRef> slots;
        bool agree, anyEmpty;
        Image image;
        const char* label;
        bool labelEnabled, options, edit, preview, check;
    } cases[] = {
        {"one empty slot", {nullptr}, true, true, Empty, "none", false, false, false, false, false},
        {"same texture twice", {a, a}, true, false, Tex, "a.png", true, true, true, true, true},
        {"two textures", {a, b}, false, false, Mixed, "mixed", true, true, false, false, true},
        {"texture then none", {a, nullptr}, false, true, Mixed, "mixed", true, false, false, false, false},
        {"none then texture", {nullptr, a}, false, true, Mixed, "none", false, false, false, false, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The box is bound to a copy, so c.slots keeps the starting values for the final
        // comparison.
        std::vector<BoxTextureRef> refs = c.slots;
        SmartReference<TextureBox> box(new TextureBox("Albedo", false, TextureBox::ButtonsAll));
        Recorder rec;
        rec.attach(*box);
        if (refs.size() == 1) {
            box->trackValue(refs[0], rux::TextureDesc(), 0);
        } else {
            // The box stores the addresses of the elements in refs, so that vector must not grow
            // while the box is bound.
            std::vector<TextureBox::TrackedRef> tracked;
            for (BoxTextureRef& r : refs)
                tracked.emplace_back(&r);
            box->trackValues(tracked, rux::TextureDesc(), 0);
        }
        EXPECT_EQ(c.agree, box->valuesAgree);
        EXPECT_EQ(c.anyEmpty, box->anyEmpty);
        // A real texture is recognised by the resource behind the GUI image; the empty and mixed
        // states use fixed pictures of the box and are compared directly.
        const GUITexture* shown = box->thumbnail->getImage().get();
        if (c.image == Tex)
            EXPECT_EQ(a.get(), resourceOfGUITexture(shown));
        else
            EXPECT_EQ(c.image == Empty ? box->emptyImage.get() : box->mixedImage.get(), shown);
        EXPECT_STREQ(c.label, box->fileNameText->getText());
        EXPECT_EQ(c.labelEnabled, box->fileNameText->getEnabled());
        for (Button* button : {box->optionsButton, box->reloadButton, box->clearButton})
            EXPECT_EQ(c.options, button->getEnabled());
        EXPECT_EQ(c.edit, box->editButton->getEnabled());
        EXPECT_EQ(c.preview, box->previewButton->getEnabled());
        EXPECT_EQ(c.preview, box->previewViewportButton->getEnabled());
        EXPECT_EQ(c.check, box->labelCheckBox->getEnabled());
        EXPECT_TRUE(rec.calls.empty());
        // Binding writes nothing into the references.
        EXPECT_EQ(c.slots, refs);
    }
}

// Walks one slot through same value, new value, silent change and clearing, with the recorder
// emptied after each step.
TEST_F(TextureBoxTest, SetTextureRunsReplaceThenChangeOnlyForRealChanges)
{
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef b = load(writeImage("b.png", 2));
    BoxTextureRef slot = a;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    Recorder rec;
    rec.attach(box);
    box.trackValue(slot, rux::TextureDesc(), 0);
    // Binding alone reports nothing, otherwise opening a panel would already count as an edit.
    EXPECT_EQ(Calls{}, rec.take());

    box.setTexture(a, true);
    EXPECT_EQ(Calls{}, rec.take());
    box.setTexture(b, true);
    EXPECT_EQ((Calls{"replace", "change"}), rec.take());
    EXPECT_EQ(b, slot);
    // The first of these sets what the slot already holds, the second really changes it back to a;
    // with notification off neither is reported.
    box.setTexture(b, false);
    box.setTexture(a, false);
    EXPECT_EQ(Calls{}, rec.take());
    // Emptying a slot runs only the change callback, since no new texture replaces the old one.
    // Emptying it again is no change at all.
    box.setTexture(BoxTextureRef(), true);
    EXPECT_EQ(Calls{"change"}, rec.take());
    EXPECT_FALSE(slot);
    box.setTexture(BoxTextureRef(), true);
    EXPECT_EQ(Calls{}, rec.take());

    // Loading the file the slot already shows still counts as a change.
    slot = a;
    box.setTexture(a->getName(), true);
    EXPECT_EQ((Calls{"replace", "change"}), rec.take());
    EXPECT_EQ(a, slot);
    // Loading by name leaves a hint for the undo history, which the clear below does not check.
    EXPECT_EQ("Change Texture", History::getAndClearHint());

    // The clear callback comes last, when the slot is already empty and the change has been
    // reported.
    box.clearTexture();
    EXPECT_EQ((Calls{"change", "clear"}), rec.take());
    EXPECT_FALSE(slot);
}

TEST_F(TextureBoxTest, DropsTakeTheFirstImageAndRefuseOtherTypes)
{
    BoxTextureRef a = load(writeImage("a.png", 1));
    const std::string cube = writeImage("sky.dds", 3, 6);
    const std::string b = writeImage("b.png", 2);
    const std::string c = writeImage("c.png", 4);
    BoxTextureRef slot = a;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    Recorder rec;
    rec.attach(box);
    box.trackValue(slot, rux::TextureDesc(), 0);

    // Wraps the paths in a payload the way a file drop delivers them; an empty list is allowed and
    // is tested below.
    auto files = [](std::vector<std::string> paths) {
        SmartReference<DragPayloadFiles> p(new DragPayloadFiles());
        p->paths = std::move(paths);
        return SmartReference<DragPayload>(p.get());
    };
    {
        LogCapture log(false);
        // The return value tells whether the drop was taken up, not whether the slot changed: the
        // cube map is an image, so the call returns true, yet its type is refused and the slot
        // keeps a.
        EXPECT_TRUE(box.dragDropped(0, 0, files({cube})));
        EXPECT_NE(std::string::npos, log.text().find("cannot use image " + cube + " in TextureBox (wrong type)"));
        EXPECT_EQ(a, slot);
        EXPECT_EQ(Calls{}, rec.take());
    }
    // A file that is no image, an empty list and a null payload are all turned down with false,
    // and the slot stays as it was.
    EXPECT_FALSE(box.dragDropped(0, 0, files({mProject + "notes.txt"})));
    EXPECT_FALSE(box.dragDropped(0, 0, files({})));
    EXPECT_FALSE(box.dragDropped(0, 0, SmartReference<DragPayload>()));
    EXPECT_EQ(a, slot);

    // Only the first image is used; the cube map at the end of the list does not disturb the drop.
    EXPECT_TRUE(box.dragDropped(0, 0, files({b, c, cube})));
    ASSERT_TRUE(slot);
    EXPECT_EQ(b, slot->getName());

    SmartReference<DragPayloadLibrary> library(new DragPayloadLibrary());
    library->path = c;
    // The path is a good image throughout, so the refusal comes from the node kind alone. Hover
    // and drop must give the same answer.
    library->nodeKind = 3;
    EXPECT_FALSE(box.dragHover(0, 0, SmartReference<DragPayload>(library.get())));
    EXPECT_FALSE(box.dragDropped(0, 0, SmartReference<DragPayload>(library.get())));
    EXPECT_EQ(b, slot->getName());
    library->nodeKind = DragPayloadLibrary::kKindTexture;
    EXPECT_TRUE(box.dragHover(0, 0, SmartReference<DragPayload>(library.get())));
    EXPECT_TRUE(box.dragDropped(0, 0, SmartReference<DragPayload>(library.get())));
    EXPECT_EQ(c, slot->getName());
}

TEST_F(TextureBoxTest, CubeBoxesTakeCubeFilesAndOfferOnlyDDS)
{
    const std::string cube = writeImage("sky.dds", 3, 6);
    const std::string flat = writeImage("flat.png", 1);
    BoxTextureRef slot;
    TextureBox box("Sky", false, TextureBox::ButtonsAll);
    rux::TextureDesc cubeDesc;
    // The type in the description passed to trackValue decides which images the box accepts, even
    // while the slot is empty.
    cubeDesc.type = rux::TEXTURE_CUBE;
    box.trackValue(slot, cubeDesc, 0);

    // The panel function captures nothing, so it passes its data through statics. They are set
    // anew here because they outlive one run of the test.
    static std::vector<std::string> sOffered;
    static std::string sAnswer;
    sOffered.clear();
    sAnswer = cube;
    FileSystem::setPanelFunction([](const FileSystem::PanelRequest& request, std::vector<std::string>& chosen) {
        sOffered = request.extensions;
        chosen.push_back(sAnswer);
        return true;
    });
    // Headless mode is lifted only so that the request reaches the function above; TearDown
    // switches it on again.
    FileSystem::setHeadless(false);
    TextureBox::onOpen(box.thumbnail.get(), &box);
    EXPECT_EQ(std::vector<std::string>{"dds"}, sOffered);
    ASSERT_TRUE(slot);
    EXPECT_EQ(rux::TEXTURE_CUBE, slot->getDesc().type);

    // The reverse refusal: a flat image does not replace the cube map.
    box.setTexture(flat.c_str(), true);
    EXPECT_EQ(cube, slot->getName());
}

TEST_F(TextureBoxTest, ThumbnailClickOpensOverUnlinkedTexturesOnlyOnce)
{
    const std::string path = writeImage("a.png", 1);
    // This texture has no file behind it, so there is nothing to edit or reload with options,
    // while the preview still works.
    BoxTextureRef slot = memoryTexture(ImageFormat::BGRA8, 0);
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    EXPECT_TRUE(box.noFileLink());
    EXPECT_FALSE(box.editButton->getEnabled());
    EXPECT_FALSE(box.optionsButton->getEnabled());
    EXPECT_TRUE(box.previewButton->getEnabled());

    static int sAsked = 0;
    static std::string sAnswer;
    sAsked = 0;
    sAnswer = path;
    FileSystem::setPanelFunction([](const FileSystem::PanelRequest&, std::vector<std::string>& chosen) {
        ++sAsked;
        chosen.push_back(sAnswer);
        return true;
    });
    FileSystem::setHeadless(false);
    BoxTextureRef generated = slot;
    // The click is ignored, and the panel is not even asked, because opening would replace a
    // generated texture.
    TextureBox::onOpen(nullptr, &box);
    EXPECT_EQ(0, sAsked);
    EXPECT_EQ(generated, slot);

    // The permission lasts for one opening: the box takes the file and clears the flag itself.
    box.allowOpenUnlinked = true;
    TextureBox::onOpen(nullptr, &box);
    EXPECT_EQ(1, sAsked);
    EXPECT_EQ(path, slot->getName());
    EXPECT_FALSE(box.allowOpenUnlinked);
}

// Follows the stash: switching off empties the owner's reference but the box still knows the
// texture.
TEST_F(TextureBoxTest, SwitchingOffKeepsTheTextureAside)
{
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef b = load(writeImage("b.png", 2));
    BoxTextureRef slot = a;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    Recorder rec;
    rec.attach(box);
    box.trackValue(slot, rux::TextureDesc(), 0);

    box.setToggle(false, true);
    // The owner sees an empty slot, while getTexture also looks into the stash and still finds a.
    EXPECT_FALSE(slot);
    EXPECT_EQ(a, box.getTexture());
    EXPECT_EQ((Calls{"toggle", "change"}), rec.take());
    // Switching off a slot that is already off reports nothing.
    box.setToggle(false, true);
    EXPECT_EQ(Calls{}, rec.take());
    // Switching on moves a back into the owner's reference, silently because notification is off.
    box.setToggle(true, false);
    EXPECT_EQ(a, slot);
    EXPECT_EQ(Calls{}, rec.take());

    // This flag holds back only the change callback; the toggle callback still runs. The call uses
    // the form with one value per slot.
    box.notifyOnToggle = false;
    box.setToggle(std::vector<bool>{false}, true);
    EXPECT_EQ(Calls{"toggle"}, rec.take());
    // A texture written while the slot is off switches it on; a later toggle pass must
    // not bring the old stash back over it.
    box.setTexture(b, false);
    box.onToggle(false);
    EXPECT_EQ(b, slot);
    EXPECT_EQ(b, box.getTexture());
}

TEST_F(TextureBoxTest, ButtonRowAndLabelFlags)
{
    // Each set bit in the mask adds one button of width 22 to the 38 before the row: 63 has six
    // bits, 38 + 132 = 170, and 62 has five, 38 + 110 = 148. The first button present starts at 38
    // even when the lowest bit is off. A firstX of -1 marks the row without buttons.
    struct Case {
        uint32_t buttons;
        float width;
        float firstX;
    } cases[] = {{63, 170, 38}, {62, 148, 38}, {1, 60, 38}, {0, 38, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        BoxTextureRef slot;
        TextureBox box("Albedo", false, c.buttons);
        box.trackValue(slot, rux::TextureDesc(), 0);
        EXPECT_FLOAT_EQ(c.width, box.getBounds().getWidth());
        EXPECT_FLOAT_EQ(36.0f, box.getBounds().getHeight());
        if (c.firstX >= 0)
            EXPECT_FLOAT_EQ(c.firstX, box.buttonList[0]->getBounds().getX0());
        else
            EXPECT_EQ(nullptr, box.buttonList[0]);
    }

    // The first row sets both flags and shows that the generated text wins over the project text.
    // The last shows that a label given by the owner wins over the text for its flag.
    struct Label {
        uint32_t flags;
        const char* override;
        const char* shown;
    } labels[] = {
        {TextureBox::kFlagAutoGenerated | TextureBox::kFlagFromProject, "", "Automatically Generated"},
        {TextureBox::kFlagFromProject, "", "From Texture Project"},
        {TextureBox::kFlagAutoGenerated, "Baked AO", "Baked AO"},
    };
    for (const Label& l : labels) {
        SCOPED_TRACE(l.shown);
        BoxTextureRef slot = memoryTexture(ImageFormat::BGRA8, l.flags);
        // If creation dropped the flags, the label check below would test the wrong thing, so this
        // is asserted first.
        ASSERT_EQ(l.flags, slot->getFlags() & (TextureBox::kFlagAutoGenerated | TextureBox::kFlagFromProject));
        TextureBox box("Albedo", false, TextureBox::ButtonsAll);
        box.labelOverride = l.override;
        box.trackValue(slot, rux::TextureDesc(), 0);
        EXPECT_STREQ(l.shown, box.fileNameText->getText());
    }
}

// Tests the records without any window or texture, first reading a description and then writing
// one.
TEST_F(TextureBoxTest, OptionRecordsReadAndWriteDescriptions)
{
    // Counts between powers of two round down, so 5 gives the same step as 4.
    struct Case {
        uint8_t anisotropy;
        uint8_t step;
    } cases[] = {{1, 0}, {2, 1}, {4, 2}, {5, 2}, {8, 3}, {16, 4}};
    for (const Case& c : cases) {
        rux::TextureDesc d;
        d.sampler.maxAnisotropy = c.anisotropy;
        TextureOptions o;
        o.set(d, 0);
        EXPECT_EQ(c.step, o.anisotropyStep) << int(c.anisotropy);
    }
    // Filtering off wins over a chosen anisotropy; the minification filter is untouched.
    TextureOptions o;
    o.filtering = false;
    // Step 3 would mean 8 with filtering on; the expected count below is 1 because filtering is
    // off.
    o.anisotropyStep = 3;
    o.wrap = 2;
    o.mipmaps = false;
    o.sRGB = false;
    rux::TextureDesc d;
    d.mipLevels = 5;
    d.sampler.minifyFilter = 1;
    d.sRGB = true;
    // Of these three flags SRGB is removed, MipFull gives way to MipOneLevel, and
    // TrackModification, which has nothing to do with the options, must come through.
    uint32_t flags = TextureFlags::SRGB | TextureFlags::MipFull | TextureFlags::TrackModification;
    o.get(d, flags);
    EXPECT_EQ(1, d.sampler.maxAnisotropy);
    EXPECT_EQ(0, d.sampler.magnifyFilter);
    EXPECT_EQ(1, d.sampler.minifyFilter);
    EXPECT_EQ(1, d.mipLevels);
    EXPECT_EQ(uint32_t(TextureFlags::MipOneLevel | TextureFlags::TrackModification), flags);
    EXPECT_FALSE(d.sRGB);
    for (uint8_t w : d.sampler.wrap)
        EXPECT_EQ(2, w);
}

TEST_F(TextureBoxTest, OptionsWindowEditsEverySlotAtOnce)
{
    rux::TextureDesc repeat, mirror;
    // Only the third texture differs in wrapping, so the list for it starts without a common
    // value.
    mirror.sampler.wrap[0] = mirror.sampler.wrap[1] = mirror.sampler.wrap[2] = 2;
    std::vector<BoxTextureRef> slots = {load(writeImage("a.png", 1), repeat), load(writeImage("b.png", 2), repeat),
                                     load(writeImage("c.png", 3), mirror)};
    // Keeps the texture objects, to prove later that an option change works on them in place and
    // does not put new ones into the slots.
    std::vector<BoxTextureRef> loaded = slots;
    SmartReference<TextureBox> box(new TextureBox("Albedo", false, TextureBox::ButtonsAll));
    Recorder rec;
    rec.attach(*box);
    std::vector<TextureBox::TrackedRef> tracked;
    for (BoxTextureRef& r : slots)
        tracked.emplace_back(&r);
    box->trackValues(tracked, rux::TextureDesc(), 0);

    TextureBox::onOptions(box->optionsButton, box.get());
    EXPECT_TRUE(UIServices::isWindowVisible("textureoptions"));
    EXPECT_EQ(box.get(), TextureBox::getCurrentOptionsBox());
    TextureBoxOptions& window = *textureBoxState().optionsWindow;
    EXPECT_STREQ("mixed", window.getText());
    ASSERT_EQ(3u, window.pathList.size());
    EXPECT_EQ(std::string(slots[2]->getName()), window.pathList[2]);

    // Compares only the start of an element's text and skips empty places, such as those a line
    // break may leave. The result is null when the box did not offer the option.
    auto find = [&](const char* label) -> Control* {
        for (size_t i = 0; i < window.getElementCount(); ++i)
            if (window.getElement(i) && std::string(window.getElement(i)->getText()).find(label) == 0)
                return window.getElement(i).get();
        return nullptr;
    };
    auto* wrapping = dynamic_cast<ListBox*>(find("Wrapping"));
    ASSERT_TRUE(wrapping);
    EXPECT_FALSE(wrapping->getConverter().valuesAgree());

    {
        LogCapture log(false);
        // Wrapping belongs to the sampler, so all three textures change without a file being
        // opened, and the box reports a single change for all slots together.
        wrapping->selectItem(0, true);  // "Clamp"
        for (size_t i = 0; i < slots.size(); ++i) {
            EXPECT_EQ(loaded[i], slots[i]);
            for (uint8_t w : slots[i]->getDesc().sampler.wrap)
                EXPECT_EQ(0, w);
        }
        EXPECT_EQ(0, countOf(log.text(), "opening image"));
        EXPECT_EQ(Calls{"change"}, rec.take());
    }
    {
        LogCapture log(false);
        auto* srgb = dynamic_cast<CheckBox*>(find("sRGB Color Space"));
        ASSERT_TRUE(srgb);
        EXPECT_FALSE(srgb->isChecked());
        srgb->setChecked(true);  // as a click: the value, then the change handler
        srgb->callback(srgb);
        // The colour space affects the loaded data, so each of the three files is read again,
        // exactly once.
        EXPECT_EQ(3, countOf(log.text(), "opening image"));
        EXPECT_EQ(Calls{"change"}, rec.take());
        for (const BoxTextureRef& t : slots)
            EXPECT_TRUE(t->issRGB());
    }

    // Hiding the window lets go of the box and brings its description up to date.
    UIServices::hideWindow("textureoptions");
    EXPECT_EQ(nullptr, TextureBox::getCurrentOptionsBox());
    // The loaded texture may carry the setting in its description or in its flags, so either one
    // counts.
    EXPECT_TRUE(box->desc.sRGB || (box->loadFlags & TextureFlags::SRGB));

    // A second box replaces the first in the window.
    BoxTextureRef single = slots[0];
    TextureBox other("Roughness", false, TextureBox::ButtonsAll);
    // Without sampler options the window loses filtering, anisotropy and wrapping, which leaves
    // the two check boxes expected below.
    other.samplerKeys = false;
    other.trackValue(single, rux::TextureDesc(), 0);
    TextureBox::onOptions(nullptr, &other);
    ASSERT_EQ(1u, window.pathList.size());
    EXPECT_EQ(std::string(single->getName()), window.pathList[0]);
    std::vector<std::string> labels;
    for (size_t i = 0; i < window.getElementCount(); ++i)
        if (window.getElement(i) && window.getElement(i)->getText()[0])
            labels.push_back(window.getElement(i)->getText());
    EXPECT_EQ((std::vector<std::string>{"sRGB Color Space", "Use Mipmaps"}), labels);
    // Destroying the first box must not clear the current box, which by now is the other one.
    box = nullptr;
    EXPECT_EQ(&other, TextureBox::getCurrentOptionsBox());
}

TEST_F(TextureBoxTest, CopyAndPasteCarryThePictureAndTheFileReference)
{
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef source = a;
    TextureBox from("Albedo", false, TextureBox::ButtonsAll);
    from.trackValue(source, rux::TextureDesc(), 0);
    SmartReference<ContextMenu> menu(from.createContextMenu(0, 0, Input()));
    ASSERT_EQ(3u, menu->getItemCount());
    EXPECT_EQ("Copy Texture", menu->getItem(1)->caption);
    // The entries are asked for their state each time, so the same menu enables its paste entry
    // once something is copied.
    EXPECT_TRUE(menu->getItem(1)->enabledFunc(1));
    EXPECT_FALSE(menu->getItem(2)->enabledFunc(2));

    from.copyTexture(a);
    EXPECT_TRUE(menu->getItem(2)->enabledFunc(2));
    SmartReference<Image> picture;
    // The clipboard holds the picture beside the file reference, so a program that knows only
    // images can paste it too.
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(picture));
    EXPECT_EQ(4u, picture->getDesc().width);

    BoxTextureRef target;
    TextureBox to("Albedo", false, TextureBox::ButtonsAll);
    to.trackValue(target, rux::TextureDesc(), 0);
    to.pasteTexture();
    // The payload names the file, and loading that name finds the texture already registered, so
    // both boxes share one object.
    EXPECT_EQ(a, target);  // the registered texture is shared
    EXPECT_EQ("Paste Texture", History::getAndClearHint());

    BoxSetRef set;
    TextureBox sets("Albedo", true, TextureBox::ButtonsAll);
    sets.trackValue(set, rux::TextureDesc(), 0);
    sets.pasteTexture();
    ASSERT_TRUE(set);
    // A set made by pasting a single texture stands for no file pattern, so it has no key and just
    // one entry.
    EXPECT_EQ(nullptr, set->getKey());
    ASSERT_EQ(1u, set->getEntries().size());
    EXPECT_EQ(a, set->getEntries()[0]);

    // A texture made in memory puts only its picture there.
    from.copyTexture(memoryTexture(ImageFormat::BGRA8, 0));
    EXPECT_FALSE(TextureBox::canPasteTexture());
    EXPECT_TRUE(WindowSystem::pasteFromClipboard(picture));
}

TEST_F(TextureBoxTest, CopyOfATwoChannelTextureGivesAGreyPicture)
{
    // RG16 texels: first channel 0x8000, second 0xffff.
    std::vector<uint8_t> bytes;
    // A texel is two channels of two bytes, low byte first, so 0x8000 is written 00 80. Four
    // texels fill the 2 by 2 texture.
    for (int i = 0; i < 4; ++i)
        bytes.insert(bytes.end(), {0x00, 0x80, 0xff, 0xff});
    BoxTextureRef rg = memoryTexture(ImageFormat::RG16, 0, bytes);
    ASSERT_TRUE(rg);
    TextureBox box("Mask", false, TextureBox::ButtonsAll);
    box.copyTexture(rg);
    SmartReference<Image> picture;
    ASSERT_TRUE(WindowSystem::pasteFromClipboard(picture));
    const uint8_t* p = picture->getData();
    // The grey must come from the first channel: 0x8000 of 0xffff scaled to 255 is about 127.5,
    // hence the tolerance of 1. The second channel would give 255.
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_NEAR(128, p[0], 1);
}

TEST_F(TextureBoxTest, PasteRefusesOtherTypesAndForeignPayloads)
{
    BoxTextureRef cube = load(writeImage("sky.dds", 3, 6));
    ASSERT_TRUE(cube);
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef slot = a;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);

    // Copying does not look at the type the box accepts; the refusal comes when the box pastes.
    box.copyTexture(cube);
    {
        LogCapture log(false);
        box.pasteTexture();
        EXPECT_TRUE(log.contains("in TextureBox (wrong type)"));
        EXPECT_EQ(a, slot);
    }

    // Another program's payload of the same kind without a "Tex" block, or with a path
    // that does not load: nothing, or an empty slot.
    for (bool withBlock : {false, true}) {
        // Both rounds write the same two values, so only the block name differs. Without a "Tex"
        // block the slot keeps a; with it the path is tried, fails to load and leaves the slot
        // empty.
        SmartReference<CopyPayload> payload(new CopyPayload("Texture"));
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        WriteBlock block(withBlock ? "Tex" : "Junk", serializer);
        block.write("name", std::string(mProject + "missing.png"));
        block.write("str", std::string("\"" + mProject + "missing.png\""));
        ASSERT_TRUE(block.commit());
        // The cube map copied earlier must go first, or its payload could be pasted in place of
        // this one.
        WindowSystem::clearClipboard();
        ASSERT_TRUE(WindowSystem::addPayloadToClipboard(payload));
        slot = a;
        box.pasteTexture();
        EXPECT_EQ(withBlock ? BoxTextureRef() : a, slot);
    }
}

TEST_F(TextureBoxTest, PatternSetsShowTheirTilesInUdimMode)
{
    const std::string first = writeImage("wood.1001.png", 1);
    // Only the first tile is given to the box below; this second file has to be found through the
    // name pattern.
    writeImage("wood.1002.png", 2);
    BoxSetRef set;
    TextureBox box("Albedo", true, TextureBox::ButtonsAll);
    box.trackValue(set, rux::TextureDesc(), 0);
    // The mode is set before the load, because it decides whether the name is taken as a pattern
    // of tiles.
    box.setTextureMode(MaterialTextureMode::UDIM);
    box.setTextures(first.c_str(), true);
    ASSERT_TRUE(set);
    ASSERT_EQ(2u, set->getEntries().size());
    // The four digits of the tile number are shown as stars, since the label stands for the whole
    // set.
    EXPECT_STREQ("wood.****.png", box.fileNameText->getText());
    EXPECT_EQ(set->getEntries()[0].get(), resourceOfGUITexture(box.thumbnail->getImage().get()));
    EXPECT_EQ(box.udimOverlayImage.get(), box.thumbnail->getImageOverlay().get());
    ASSERT_TRUE(set->getKey());

    box.setTextureMode(MaterialTextureMode::UV);
    EXPECT_EQ(nullptr, box.thumbnail->getImageOverlay().get());
    EXPECT_EQ(nullptr, set->getKey());  // stopped scanning
    box.setTextureMode(MaterialTextureMode::UDIM);
    // Going back to UDIM gives the set its key again, so leaving the mode does not lose the
    // pattern for good.
    EXPECT_TRUE(set->getKey());
}

TEST_F(TextureBoxTest, ResourceEventsAndReloads)
{
    const std::string flatDds = writeImage("flat.dds", 1);
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef b = load(writeImage("b.png", 2));
    BoxTextureRef slot = a;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    Recorder rec;
    rec.attach(box);
    box.trackValue(slot, rux::TextureDesc(), 0);

    // The box reacts only if one of the named textures is its own: b alone is ignored, and adding
    // a to the list brings one change.
    EventResourceChange event;
    event.textureNames = {b->getName()};
    box.handleMaterialEvent(&event);
    EXPECT_EQ(Calls{}, rec.take());
    event.textureNames.push_back(a->getName());
    box.handleMaterialEvent(&event);
    EXPECT_EQ(Calls{"change"}, rec.take());

    // The file turned from a 2D image into a cube map: the box lets it go.
    box.setTexture(flatDds.c_str(), false);
    ASSERT_TRUE(slot);
    const std::string cube = writeImage("cube.dds", 3, 6);
    // The rename puts the cube map under the flat image's name, so the slot's path stays valid
    // while the content behind it changes type.
    ASSERT_EQ(0, std::rename(cube.c_str(), flatDds.c_str()));
    TextureBox::onReload(box.reloadButton, &box);
    EXPECT_FALSE(slot);
    EXPECT_EQ(Calls{"change"}, rec.take());
}

TEST_F(TextureBoxTest, EditRunsTheOwnersHandlerFirst)
{
    BoxTextureRef a = load(writeImage("a.png", 1));
    BoxTextureRef slot = a;
    TextureBox box("Albedo", false, TextureBox::ButtonsAll);
    box.trackValue(slot, rux::TextureDesc(), 0);
    // The handler must receive the button that was pressed, not the box, so the owner can tell
    // where the call came from.
    Control* pressed = nullptr;
    box.editCallback = [&pressed](Control* sender) { pressed = sender; };
    TextureBox::onEdit(box.editButton, &box);
    EXPECT_EQ(box.editButton, pressed);
}

TEST_F(TextureBoxTest, PreviewWindowFollowsTheSlotAndForgetsItsMipBias)
{
    TextureBox::allocPreviewWindow();
    const std::string first = writeImage("wood.1001.png", 1);
    writeImage("wood.1002.png", 2);
    BoxSetRef set;
    TextureBox box("Albedo", true, TextureBox::ButtonsAll);
    box.trackValue(set, rux::TextureDesc(), 0);
    box.setTextureMode(MaterialTextureMode::UDIM);
    // The set is loaded silently, before the preview opens, so the window starts on a set that
    // already has its tiles.
    box.setTextures(first.c_str(), false);
    TextureBox::onPreview(box.previewButton, &box);
    TextureBoxPreview& preview = *textureBoxState().previewWindow;
    EXPECT_TRUE(UIServices::isWindowVisible("texturepreview"));
    // The tile control is visible because the box was in UDIM mode when the preview opened; the
    // switch to UV below must hide it in the open window.
    EXPECT_FALSE(preview.tileControl->getHidden());
    EXPECT_EQ(set->getKey(), preview.openedPath);
    box.setTextureMode(MaterialTextureMode::UV);
    EXPECT_TRUE(preview.tileControl->getHidden());

    // Holding the texture here keeps it alive, so its sampler can still be read after the preview
    // has been reset.
    BoxTextureRef shown = preview.getTexture();
    ASSERT_TRUE(shown);
    // Sets the bias by hand in both places where the preview keeps it, the texture's sampler and
    // the window's own value; closePreview has to clear both.
    rux::SamplerDesc biased = shown->getDesc().sampler;
    biased.lodBias = 1.5f;
    ASSERT_TRUE(shown->getTexture().createSampler(biased));
    preview.mipBias = 1.5f;
    box.closePreview();
    EXPECT_EQ(0.0f, shown->getDesc().sampler.lodBias);
    EXPECT_EQ(0.0f, preview.mipBias);
}

}  // namespace
}  // namespace qorv
