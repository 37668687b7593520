// Channel rows headless: the controls a bound row shows per channel kind, its menu,
// the grey well's one-component write, taking and clearing textures, the mode toggle
// without a material (and the mean it measures again), and custom rows fed by hooks.
#include "texproject/ui/ChannelEditor.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "image/ui/TextureBox.h"
#include "app/Input.h"
#include "image/texture/TextureResource.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/LayerProject.h"
#include "scene/SubMeshSceneObject.h"
#include "render/VPGuides.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Records what a row asks of its owner so tests can compare it. The hooks not overridden here keep
// the interface's defaults: an editor type of 0, a preview hash of 0 and a null channel preview.
struct FakeOwner : ChannelEditorOwner {
    void surfaceChanged(MaterialSurface::Channel* channel) override { changed.push_back(channel); }
    void copyToClipboard() override { ++copies; }
    bool pasteChannel(int32_t channel) override
    {
        pasted.push_back(channel);
        // Reports success whatever canPaste says, so a paste callback can be run even while the
        // menu item would be disabled.
        return true;
    }
    bool canPasteChannel() const override { return canPaste; }
    std::vector<MaterialSurface::Channel*> changed;
    std::vector<int32_t> pasted;
    int copies = 0;
    bool canPaste = false;
};

// The row's controls as kinds, in order: "mode", "texture", "well", "button", "slider:<caption>", "text".
std::vector<std::string> rowKinds(const ChannelEditor& row)
{
    // Callers must have the row's controls built first. Only the row window's direct children are
    // visited, so the check boxes inside the mode holder are not listed, and a control matching
    // none of the casts is left out without a trace.
    std::vector<std::string> kinds;
    const AutoWindow* w = row.getRowWindow();
    for (size_t i = 0; i < w->getElementCount(); ++i) {
        Control* c = w->getElement(i).get();
        // The first cast that succeeds names the control, so the order matters for a class that
        // derives from another one tested here. The plain AutoWindow test comes after the two more
        // specific controls for that reason.
        if (dynamic_cast<TextureBox*>(c))
            kinds.push_back("texture");
        else if (dynamic_cast<ColorPicker*>(c))
            kinds.push_back("well");
        else if (dynamic_cast<AutoWindow*>(c))
            kinds.push_back("mode");
        else if (dynamic_cast<Button*>(c))
            kinds.push_back("button");
        else if (auto* s = dynamic_cast<Slider*>(c))
            kinds.push_back(std::string("slider:") + (s->getText() ? s->getText() : ""));
        else if (dynamic_cast<TextBox*>(c))
            kinds.push_back("text");
    }
    return kinds;
}

ChannelEditorDesc bound(MaterialSurface& surface, uint32_t channel)
{
    ChannelEditorDesc desc;
    desc.channel = channel;
    // isBound() needs both the index and this pointer. The pointer leads into the caller's
    // surface, which therefore has to outlive the row. Name and flags stay at their defaults,
    // because the row fills them in from the channel.
    desc.surfaceChannel = &surface.channel(int32_t(channel));
    return desc;
}

class ChannelEditorTest : public ::testing::Test {
protected:
    // Runs after each test body, when the rows local to it are gone but the fixture's surface and
    // owner still exist.
    void TearDown() override { TextureBox::releaseWindows(); }
    // Rows hold raw pointers to both members. They are fixture members so that they outlive every
    // row a test creates in its body.
    MaterialSurface surface;
    FakeOwner owner;
};

TEST_F(ChannelEditorTest, BoundRowsShowTheirChannelsControls)
{
    struct Case {
        uint32_t channel;
        std::vector<std::string> kinds;
    };
    // Each slider is followed by its text box. The grey row differs from this one by an extra
    // value slider and text box, captioned with the channel's name, between the texture slot and
    // the well.
    const std::vector<std::string> colour{"mode", "texture", "well", "button", "button", "slider:Contrast", "text"};
    const std::vector<std::string> grey{"mode", "texture", "slider:Roughness", "text", "well", "button", "button",
                                        "slider:Contrast", "text"};
    for (const Case& c : {Case{2, colour}, Case{5, grey}}) {
        SmartReference<ChannelEditor> row(new ChannelEditor(bound(surface, c.channel), &surface, &owner));
        // needsRebuild starts out true, so the first animateSelf builds the controls and then
        // clears the mark.
        row->animateSelf();
        EXPECT_FALSE(row->getNeedsRebuild());
        EXPECT_EQ(rowKinds(*row), c.kinds) << c.channel;
        EXPECT_EQ(row->getDesc().name, getChannelName(int32_t(c.channel)));
    }
    SmartReference<ChannelEditor> albedo(new ChannelEditor(bound(surface, 2), &surface, &owner));
    // 11 is 0x08 + 0x02 + 0x01: the contrast slider, the colour well and a bit the Flags enum does
    // not name. GrayWell (0x04) and NormalMap (0x10) are absent. No animateSelf has run on this
    // row, so the description is already derived at construction.
    EXPECT_EQ(albedo->getDesc().flags, 11u);
    EXPECT_STREQ(albedo->getTextureBox()->getText(), "Albedo Map");
    Input input;
    for (bool canPaste : {false, true}) {
        owner.canPaste = canPaste;
        SmartReference<ContextMenu> menu(albedo->createContextMenu(0.0f, 0.0f, input));
        ASSERT_TRUE(menu);
        ASSERT_EQ(menu->getItemCount(), 2u);
        EXPECT_EQ(menu->getItem(0)->caption, "Copy Albedo Settings");
        EXPECT_EQ(menu->getItem(1)->caption, "Paste Albedo Data");
        // Enablement is asked through the function, which has to follow the owner's
        // canPasteChannel: false in the first pass, true in the second.
        EXPECT_EQ(menu->getItem(1)->enabledFunc(1), canPaste);
        menu->getItem(0)->callback(menu.get());
        // Both callbacks run in both passes, since calling them directly bypasses the enabled
        // check. That gives two copies and two pastes, each paste with channel index 2.
        menu->getItem(1)->callback(menu.get());
    }
    EXPECT_EQ(owner.copies, 2);
    EXPECT_EQ(owner.pasted, (std::vector<int32_t>{2, 2}));
    // A successful paste changes values the controls already show, so the row has to be marked.
    // Nothing animates this row afterwards, so the mark is still there to read.
    EXPECT_TRUE(albedo->getNeedsRebuild());
    // A custom row has no menu of its own.
    SmartReference<ChannelEditor> custom(new ChannelEditor(ChannelEditorDesc{}, nullptr, &owner));
    // A default description has neither a surface channel nor an index, so isBound() is false.
    EXPECT_EQ(custom->createContextMenu(0.0f, 0.0f, input), nullptr);
}

TEST_F(ChannelEditorTest, TheTangentButtonNeedsACustomFillAndNoAnisotropicChannel)
{
    // Channel 1 (Normal) with the normal flag; 16 (Anisotropic Dir.) never shows it.
    for (uint32_t channel : {1u, 16u}) {
        // Set before the row is constructed, because the description is taken from the channel.
        // Both channels get the same flags, so any difference in the result comes from the channel
        // index alone.
        surface.channel(int32_t(channel)).adjustFlags = MaterialSurface::Channel::AdjustBase |
                                                        MaterialSurface::Channel::AdjustNormal;
        SmartReference<ChannelEditor> row(new ChannelEditor(bound(surface, channel), &surface, &owner));
        row->animateSelf();
        const std::vector<std::string> kinds = rowKinds(*row);
        const size_t buttons = size_t(std::count(kinds.begin(), kinds.end(), "button"));
        EXPECT_EQ(row->getDesc().showTangentOrientation, channel == 1u);
        // Two buttons are the base every bound row shows here; the handedness button makes the
        // third on channel 1.
        EXPECT_EQ(buttons, channel == 1u ? 3u : 2u) << channel;
    }
}

TEST_F(ChannelEditorTest, GreyWellsWriteOneComponentAndSetsResetTheAdjustments)
{
    MaterialSurface::Channel& rough = surface.channel(5);
    rough.setColor(0.2f, 0.3f, 0.4f);
    SmartReference<ChannelEditor> row(new ChannelEditor(bound(surface, 5), &surface, &owner));
    // Drops anything reported during construction, so the later comparison proves that one setter
    // call notifies the owner exactly once.
    owner.changed.clear();
    // All four components are 0.7, yet only x may change: the colour goes from (0.2, 0.3, 0.4) to
    // (0.7, 0.3, 0.4). A grey channel's other components must survive an edit of its well.
    row->setTargetColor(vec4(0.7f, 0.7f, 0.7f, 0.7f));
    EXPECT_FLOAT_EQ(rough.getGoalColor().x, 0.7f);
    EXPECT_FLOAT_EQ(rough.getGoalColor().y, 0.3f);
    EXPECT_FLOAT_EQ(rough.getGoalColor().z, 0.4f);
    EXPECT_EQ(owner.changed, (std::vector<MaterialSurface::Channel*>{&rough}));

    // Taking a set: contrast back to 1, texture mode, textures switched on.
    rough.setContrast(3.0f);
    rough.chMode = 1;
    rough.texable = false;
    // The set is empty but not null, so it counts as taking textures rather than clearing them. It
    // must undo all three values set just above, and it reads back as a single frame.
    row->setTextures(TextureResourceSet::create(), true);
    EXPECT_FLOAT_EQ(rough.getContrast(), 1.0f);
    EXPECT_EQ(rough.chMode, 0u);
    EXPECT_TRUE(rough.texable);
    EXPECT_TRUE(row->getNeedsRebuild());
    EXPECT_EQ(row->getFrameCount(), 1);

    // Clearing the mask's texture lets everything through.
    MaterialSurface::Channel& mask = surface.channel(0);
    // Starts at black so that the white found afterwards can only come from clearing, which is
    // what passing a null set means.
    mask.setColor(0.0f, 0.0f, 0.0f);
    SmartReference<ChannelEditor> maskRow(new ChannelEditor(bound(surface, 0), &surface, &owner));
    maskRow->setTextures(SmartReference<TextureResourceSet>(), false);
    EXPECT_FLOAT_EQ(mask.getGoalColor().x, 1.0f);
    EXPECT_FLOAT_EQ(mask.getGoalColor().z, 1.0f);
}

TEST_F(ChannelEditorTest, MaterialModeWithoutAMaterialFallsBackToTextureMode)
{
    SmartReference<ChannelEditor> row(new ChannelEditor(bound(surface, 2), &surface, &owner));
    row->animateSelf();
    auto* holder = dynamic_cast<AutoWindow*>(row->getRowWindow()->getElement(0).get());
    ASSERT_TRUE(holder);
    CheckBox* materialBox = nullptr;
    // Stops at the first check box in the holder, which is the material one; the texture box
    // follows it.
    for (size_t i = 0; i < holder->getElementCount() && !materialBox; ++i)
        materialBox = dynamic_cast<CheckBox*>(holder->getElement(i).get());
    ASSERT_TRUE(materialBox);
    // A mean left from an earlier source: the switch measures the channel again.
    surface.channel(2).params().histmn = vec4(0.2f, 0.2f, 0.2f, 0.0f);
    // The converter writes the mode to the channel at once, with no check for a material. The
    // fallback to mode 0 happens only in the callback, so the two steps are driven separately and
    // the mode is checked after each.
    materialBox->getConverter().fromBool(true);
    EXPECT_EQ(surface.channel(2).chMode, 1u);
    materialBox->callback(materialBox);
    EXPECT_EQ(surface.channel(2).chMode, 0u);
    EXPECT_TRUE(row->getNeedsRebuild());
    // The mean has moved from 0.2 to 1 in x and from 0 to 1 in w, so the old value was really
    // replaced and not just kept through the round trip.
    EXPECT_FLOAT_EQ(surface.channel(2).params().histmn.x, 1.0f);
    EXPECT_FLOAT_EQ(surface.channel(2).params().histmn.w, 1.0f);
}

// The two mode boxes show a ball and a checker, lit in their own mode; the slot's
// viewport button shows its texture.
TEST_F(ChannelEditorTest, TheModeBoxesShowTheirOwnPicturesAndTheSlotPreviewsInTheViewport)
{
    SmartReference<ChannelEditor> row(new ChannelEditor(bound(surface, 2), &surface, &owner));
    row->animateSelf();
    auto* holder = dynamic_cast<AutoWindow*>(row->getRowWindow()->getElement(0).get());
    ASSERT_TRUE(holder);
    std::vector<CheckBox*> boxes;
    for (size_t i = 0; i < holder->getElementCount(); ++i)
        if (auto* box = dynamic_cast<CheckBox*>(holder->getElement(i).get()))
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 2u);
    // Reduces the picture's name to what follows its last slash, so the test does not depend on
    // the folder: "a/b.tga" gives "b.tga". A name without a slash is returned whole, and a missing
    // picture gives an empty string.
    auto shown = [](const CheckBox* box) {
        const GUITexture* picture = box->currentTexture();
        const std::string name = picture ? picture->name : "";
        const size_t slash = name.rfind('/');
        return slash == std::string::npos ? name : name.substr(slash + 1);
    };
    // A fresh channel is in texture mode, so the material box shows its unchecked picture and the
    // texture box its checked one.
    EXPECT_EQ(shown(boxes[0]), "materialcheckboxunchecked.tga");
    EXPECT_EQ(shown(boxes[1]), "texturecheckboxchecked.tga");

    // The slot's viewport button previews its texture; a decal editor's rows have none.
    auto previews = [](const TextureBox* box) {
        const ControlCallback& c = box->previewViewportCallback;
        // A callback can be held in any of three forms; one of them being set is enough to count
        // as present.
        return bool(c.function || c.action || c.controlAction);
    };
    ASSERT_TRUE(row->getTextureBox());
    EXPECT_TRUE(previews(row->getTextureBox()));
    ChannelEditorDesc decal = bound(surface, 2);
    // This must survive the constructor, which derives other parts of a bound row's description
    // from its channel.
    decal.showViewportPreview = false;
    SmartReference<ChannelEditor> none(new ChannelEditor(decal, &surface, &owner));
    none->animateSelf();
    ASSERT_TRUE(none->getTextureBox());
    EXPECT_FALSE(previews(none->getTextureBox()));
}

// The slot's viewport button shows its texture on the selected project's meshes (the
// guide's pair mode) and lights; a second press takes it away and puts the light out.
TEST_F(ChannelEditorTest, TheViewportButtonShowsTheSlotOnTheProjectsMeshes)
{
    SmartReference<VPGuideTexturePreview> guide(new VPGuideTexturePreview());
    VPGuide::sceneGuides().emplace_back(guide.get());
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(nullptr));
    // The hook is static but captures a local by reference, so it has to be reset before this test
    // returns. The same goes for the selected project and the guide list.
    LinkedMeshes::paintableMeshes = [&sub](LayerProject&) { return std::vector<SubMeshSceneObject*>{sub.get()}; };
    LayerProject project;
    LayerProject::setSelectedProject(&project);
    SmartReference<TextureResource> texture(new TextureResource());
    // Given to the channel before the row is created, so the slot already holds the texture when
    // the button is pressed.
    surface.channel(2).setTextures(TextureResourceSet::create(texture));
    SmartReference<ChannelEditor> row(new ChannelEditor(bound(surface, 2), &surface, &owner));
    row->animateSelf();
    TextureBox* box = row->getTextureBox();
    ASSERT_TRUE(box && box->previewViewportButton);

    // Calls the button's handler directly with the box as its context. The same call toggles: the
    // first shows one pair and lights the button, the second empties the list and puts it out.
    TextureBox::onPreviewViewport(box->previewViewportButton, box);
    ASSERT_EQ(guide->getPreviewedPairs().size(), 1u);
    EXPECT_EQ(guide->getPreviewedPairs()[0].texture.get(), texture.get());
    EXPECT_EQ(guide->getPreviewedPairs()[0].subMeshObjectIds, (std::vector<uint64_t>{sub->id}));
    EXPECT_TRUE(box->previewViewportButton->getLit());
    TextureBox::onPreviewViewport(box->previewViewportButton, box);
    EXPECT_TRUE(guide->getPreviewedPairs().empty());
    EXPECT_FALSE(box->previewViewportButton->getLit());

    // In a UDIM project the set guide shows the slot's tiles on those meshes.
    SmartReference<VPGuideTextureSetPreview> sets(new VPGuideTextureSetPreview());
    VPGuide::sceneGuides().emplace_back(sets.get());
    // Changing the project's tile mode is enough to send the same handler to the other guide; the
    // row is not rebuilt. The pair guide must stay empty meanwhile.
    project.options.tmode = LayerProject::kTileModeUDIM;
    TextureBox::onPreviewViewport(box->previewViewportButton, box);
    EXPECT_EQ(sets->getPreviewedTextures(), box->getTextures().get());
    EXPECT_EQ(sets->getPreviewedMeshes(), (std::vector<uint64_t>{sub->id}));
    EXPECT_TRUE(guide->getPreviewedPairs().empty());
    EXPECT_TRUE(box->previewViewportButton->getLit());
    TextureBox::onPreviewViewport(box->previewViewportButton, box);
    EXPECT_EQ(sets->getPreviewedTextures(), nullptr);
    EXPECT_FALSE(box->previewViewportButton->getLit());

    // Clears the static state that points at this test's button, project, mesh and guides, so
    // later tests do not reach objects that are gone.
    VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    LayerProject::setSelectedProject(nullptr);
    LinkedMeshes::paintableMeshes = nullptr;
    VPGuide::sceneGuides().clear();
}

TEST_F(ChannelEditorTest, CustomRowsHandTheirHookWholeRecords)
{
    ChannelEditorDesc desc;
    desc.name = "Decal Alpha";
    desc.flags = ChannelEditorDesc::GrayWell | ChannelEditorDesc::ContrastSlider;
    desc.showFrames = true;
    desc.fileKey = "alpha";
    ChannelEditor::Adjustments stored;
    stored.frameCount = 4;
    std::vector<ChannelEditor::Adjustments> handed;
    SmartReference<ChannelEditor> row(new ChannelEditor(desc, nullptr, &owner));
    row->adjustmentsGetter = [&stored] { return stored; };
    // Storing each record back lets the next edit start from the previous one, as a real maker's
    // hook would.
    row->adjustmentsSetter = [&](const ChannelEditor::Adjustments& a) {
        handed.push_back(a);
        stored = a;
    };
    EXPECT_EQ(row->getDesc().fileKey, "ALPHA");
    // With no contrast hook plugged in, the row reads the whole record, changes one field and
    // hands it all back. The first record is therefore contrast 2.5 with invert false and the 4
    // frames kept; the second adds invert to that same contrast.
    row->setContrast(2.5f);
    row->setInvert(true);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_FLOAT_EQ(handed[0].contrast, 2.5f);
    EXPECT_FALSE(handed[0].invert);
    EXPECT_EQ(handed[0].frameCount, 4);
    EXPECT_TRUE(handed[1].invert);
    EXPECT_FLOAT_EQ(handed[1].contrast, 2.5f);

    // "Current Frame" is one-based and takes only 1..Frames.
    row->redoUI();
    std::vector<TextBox*> texts;
    const AutoWindow* w = row->getRowWindow();
    for (size_t i = 0; i < w->getElementCount(); ++i)
        if (auto* t = dynamic_cast<TextBox*>(w->getElement(i).get()))
            texts.push_back(t);
    ASSERT_GE(texts.size(), 2u);
    TextBox* current = texts[1];
    // The stored frame 0 is displayed as 1.
    EXPECT_EQ(current->getConverter().toInt(), 1);
    handed.clear();
    // These are the values just outside 1..4. They must be ignored, not clamped: a clamp would
    // still hand a record to the setter.
    for (int typed : {0, 5})
        current->getConverter().fromInt(typed);
    EXPECT_TRUE(handed.empty());
    // The upper bound is accepted and stored zero-based, so a typed 4 becomes frame 3.
    current->getConverter().fromInt(4);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].currentFrame, 3);
}

}  // namespace
}  // namespace qorv
