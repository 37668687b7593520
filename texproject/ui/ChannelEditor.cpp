/*
 * Builds and runs a row of controls that edits one surface channel or, when no channel is bound,
 * values supplied through per-field hooks or an Adjustments getter and setter. Reads prefer the
 * channel, then the hook, then the adjustments; writes go to the targets present and, except for
 * the texture component, end in changeCallback, which tells the owner of a bound row. Edits that
 * change the layout only raise needsRebuild. For a row with a surface, animateSelf later acts on
 * that flag, or on a changed hash of outside state, by calling redoUI, which replaces all the
 * controls.
 */
#include "texproject/ui/ChannelEditor.h"
#include "texproject/ui/ViewportPreview.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/ColorPicker.h"
#include "gui/ContextMenu.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Spinner.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "image/Histogram.h"
#include "image/ui/TextureBox.h"
#include "paint/Brush.h"
#include "render/VPGuides.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Channels.h"
#include "texproject/LayerProject.h"
#include "texproject/LinkedMeshes.h"

#include <cctype>

namespace qorv {
namespace {

// The channel that updateDescFromChannel denies the tangent orientation button even when its flags
// mark it as a normal map.
constexpr uint32_t kAnisotropicDirection = 16;
// A material-mode slot's picture, and the tile its preview window shows.
constexpr uint32_t kMaterialSlotSize = 128;
constexpr uint32_t kMaterialTileSize = 4096;

// The mode boxes' art: [normal, hover, pressed][off, on] of the material box (a ball)
// or the texture box (a checker). The texture box's value here is texture mode itself,
// so its pictures need no swapping to look checked in texture mode. The GUI's texture
// cache loads each once per process.
void setModeBoxPictures(CheckBox& box, bool material)
{
    // The names are put together from the kind and the state. For the material box, state 1 with
    // value 1 gives "materialcheckboxcheckedhover.tga". The pressed picture is the same for off
    // and on.
    const std::string kind = material ? "materialcheckbox" : "texturecheckbox";
    const std::string names[3][2] = {{kind + "unchecked.tga", kind + "checked.tga"},
                                     {kind + "uncheckedhover.tga", kind + "checkedhover.tga"},
                                     {kind + "pressed.tga", kind + "pressed.tga"}};
    SmartReference<GUITexture> pictures[3][2];
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 2; ++v)
            pictures[s][v] = GUIDraw::createTexture(names[s][v].c_str(), 0, 1);
    box.setPictures(pictures);
}

// The viewport's texture guide shows the slot's first texture on the selected
// project's paintable meshes (its pair mode: a channel's texture belongs to the
// project's meshes, not to one material's), or in a UDIM project the set guide the
// slot's tiles, or stops when it already shows them. The box lit its button before the
// call; the second press puts it out again.
void toggleSlotViewportPreview(TextureBox& box, bool linear)
{
    // The local reference keeps the set, and with it the bare texture pointer below, alive through
    // the calls into the guides.
    const SmartReference<TextureResourceSet> set = box.getTextures();
    TextureResource* texture = set ? set->firstValidOrDefault(nullptr) : nullptr;
    const LayerProject* project = LayerProject::selected;
    // The button's state is read back from the guide after the call instead of being flipped, so
    // it also goes dark when there is no guide or nothing could be shown.
    bool lit = false;
    // A UDIM project's slot holds a texture per tile: the set guide lays each on its tile.
    if (project && project->options.tmode == LayerProject::kTileModeUDIM) {
        // A set without a valid texture is passed on as an empty reference, so the guide is never
        // handed a set with nothing to draw.
        previewViewportSet(texture ? set : SmartReference<TextureResourceSet>(), linear);
        const auto* sets = VPGuide::findFirst<VPGuideTextureSetPreview>();
        lit = sets && sets->getPreviewedTextures();
    } else {
        previewViewportTexture(SmartReference<TextureResource>(texture), linear);
        const auto* guide = VPGuide::findFirst<VPGuideTexturePreview>();
        // Without a selected project the button goes out, whatever the guide still holds.
        lit = project && guide && !guide->getPreviewedPairs().empty();
    }
    if (box.previewViewportButton)
        box.previewViewportButton->setLit(lit);
}

SmartReference<Button> iconButton(const char* icon, const char* tooltip)
{
    SmartReference<Button> button(new Button());
    button->setIcon(GUIDraw::createIcon(icon).get());
    button->setTooltip(tooltip, false);
    return button;
}

// FNV-1a, byte by byte.
struct Fnv1a {
    // Starts from the standard 64-bit offset basis, so a hash to which nothing was added is not
    // zero.
    uint64_t h = 0xcbf29ce484222325ull;
    template <typename T>
    void add(const T& value)
    {
        // Hashes the value's raw bytes, so T must be a plain type without padding: padding bytes
        // could differ between equal values and cause needless rebuilds. The width counts too, as
        // a uint8_t feeds one byte and a uint64_t eight.
        const auto* p = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i)
            h = (h ^ p[i]) * 0x100000001b3ull;
    }
};

// The texture box's switch of its (only) slot.
bool boxToggle(const TextureBox& box)
{
    // A box with no entries in its enabled list counts as switched on.
    return box.enabled.empty() || box.enabled.front() != 0;
}

TextureResource* firstTexture(const TextureResourceSet* set)
{
    // A null set and an empty one give the same answer, so callers need only one null check.
    if (!set || set->getEntries().empty())
        return nullptr;
    return set->getEntries().front().get();
}

}  // namespace

// Overwrites only the fields a channel keeps. Rotation, frames, texture component and the custom
// check box stay as they were, which lets getAdjustments lay a channel over values from elsewhere.
// A null channel changes nothing.
void ChannelEditor::Adjustments::pullFromChannel(const MaterialSurface::Channel* channel)
{
    if (!channel)
        return;
    contrast = channel->getContrast();
    targetColor = channel->getGoalColor();
    histogramMean = channel->getHistogramMean();
    texturesEnabled = channel->texable;
    invert = channel->getInvert();
    leftHanded = channel->getLeftHanded();
    hasCustomColor = channel->hasCustomGoalColor();
}

// Not a full mirror of pullFromChannel: the histogram mean and the custom-colour flag are not
// written back, and the colour goes over without its fourth component.
void ChannelEditor::Adjustments::pushToChannel(MaterialSurface::Channel* channel) const
{
    if (!channel)
        return;
    channel->setContrast(contrast);
    channel->setColor(targetColor.x, targetColor.y, targetColor.z);
    channel->texable = texturesEnabled;
    // The channel can only be toggled here, not set, so the current state is compared first. With
    // both sides already true, an unconditional toggle would switch the channel off.
    if (channel->getLeftHanded() != leftHanded)
        channel->toggleLeftHanded();
    if (channel->getInvert() != invert)
        channel->toggleInvert();
}

ChannelEditor::ChannelEditor(ChannelEditorDesc desc, MaterialSurface* surface, ChannelEditorOwner* owner)
    : Drawer(nullptr), mOwner(owner), mSurface(surface), mDesc(std::move(desc))
{
    // The cast to unsigned char is required: toupper has undefined behaviour for a negative char,
    // which a non-ASCII byte can be.
    for (char& c : mDesc.fileKey)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    setText(mDesc.name.c_str());
    mRow = new AutoWindow();
    mRow->setVisibleFrame(true);
    mRow->setChildWindowBackground();
    setContainedWindow(mRow, true);
    // May replace mDesc.name with the channel's name, so the title set above is set again below
    // for an indexed channel.
    updateDescFromChannel();
    if (mDesc.channel != ChannelEditorDesc::kNoChannel)
        setText(getChannelName(int32_t(mDesc.channel)));
    // Only a bound row gets a callback here; an unbound one keeps whatever changeCallback it
    // already has. The lambda reads mOwner at call time, so it follows a later change of owner.
    if (isBound()) {
        changeCallback = [this](Control*) {
            if (mOwner)
                mOwner->surfaceChanged(mDesc.surfaceChannel);
        };
    }
    stateHash = 0;
    hasUDIMTextures = false;
    // Inside the constructor this runs ChannelEditor's own version. For a row with a surface it
    // leads to redoUI, which ends in the owner's adjustSize, so the owner must cope with that call
    // before it holds the finished row.
    animateSelf();
    // Built once here for its size; built again at the first GUI update in its final place.
    needsRebuild = true;
}

ChannelEditor::~ChannelEditor() = default;

void ChannelEditor::updateDescFromChannel()
{
    if (!isBound())
        return;
    const int32_t c = int32_t(mDesc.channel);
    // The channel's flags decide which wells, sliders and buttons redoUI creates, replacing any
    // flags that came with the description.
    mDesc.flags = mDesc.surfaceChannel->adjustFlags;
    mDesc.name = getChannelName(c);
    // The button needs a normal-map channel whose value does not come from the material, and a
    // surface to ask about that.
    mDesc.showTangentOrientation = (mDesc.flags & ChannelEditorDesc::NormalMap) && mSurface &&
                                   mSurface->whatMethod(c) != MaterialSurface::Channel::MaterialValue &&
                                   mDesc.channel != kAnisotropicDirection;
    // Depends on the project selected at the time of the call, not only on the channel.
    mDesc.grayscale = LayerProject::channelIsGrayscale(LayerProject::selected, c);
    mDesc.perceptualColor = channelIsPerceptualColor(c);
    // Frames and the component list are for unbound rows, so a bound row turns them off whatever
    // the description asked for.
    mDesc.showFrames = false;
    mDesc.showComponentList = false;
    mDesc.showModeToggle = true;
    // The flag is only cleared here and never raised, so for other owners the description's own
    // choice stands.
    if (mOwner && mOwner->editorType() == 4)
        mDesc.showViewportPreview = false;
}

// ---- Values ----

template <typename T>
T ChannelEditor::readHooked(const Hook<T>& hook, T Adjustments::*field) const
{
    // A hook wins over the adjustments when both exist. With neither, the field's default from a
    // fresh Adjustments is returned, so a control has a value to show.
    if (hook.get)
        return hook.get();
    if (adjustmentsGetter)
        return adjustmentsGetter().*field;
    return Adjustments{}.*field;
}

template <typename T>
void ChannelEditor::writeHooked(const Hook<T>& hook, T Adjustments::*field, T value, bool useAdjustments)
{
    // The hook is written before getAdjustments runs below, so the copy made there is taken after
    // the hook's owner has the new value.
    if (hook.set)
        hook.set(value);
    if (useAdjustments && adjustmentsSetter) {
        // The setter takes the whole struct, so the current values are read first and one field is
        // replaced; sending a fresh Adjustments would reset all the others.
        Adjustments a = getAdjustments();
        a.*field = value;
        adjustmentsSetter(a);
    }
    // Runs once per write, even when the value is unchanged or nothing was there to store it.
    runChange();
}

void ChannelEditor::runChange()
{
    changeCallback(this);
}

bool ChannelEditor::getInvert() const
{
    return mDesc.surfaceChannel ? mDesc.surfaceChannel->getInvert() : readHooked(invertHook, &Adjustments::invert);
}

void ChannelEditor::setInvert(bool v)
{
    // toggleInvert flips the state, so it is called only when the wanted value differs; setting
    // true twice must not end in false.
    if (mDesc.surfaceChannel && mDesc.surfaceChannel->getInvert() != v)
        mDesc.surfaceChannel->toggleInvert();
    writeHooked(invertHook, &Adjustments::invert, v);
}

float ChannelEditor::getContrast() const
{
    return mDesc.surfaceChannel ? mDesc.surfaceChannel->getContrast() : readHooked(contrastHook, &Adjustments::contrast);
}

void ChannelEditor::setContrast(float v)
{
    if (mDesc.surfaceChannel)
        mDesc.surfaceChannel->setContrast(v);
    writeHooked(contrastHook, &Adjustments::contrast, v);
}

vec4 ChannelEditor::getTargetColor() const
{
    return mDesc.surfaceChannel ? mDesc.surfaceChannel->getGoalColor()
                                : readHooked(targetColorHook, &Adjustments::targetColor);
}

void ChannelEditor::setTargetColor(const vec4& v)
{
    if (MaterialSurface::Channel* ch = mDesc.surfaceChannel) {
        // For a grey row, goal (0.8, 0.5, 0.2) and v.x = 0.3 give (0.3, 0.5, 0.2) on the channel.
        // The hook or adjustments below still receive v as it came in.
        vec4 goal = v;
        // A grey row edits one number; the other components keep the channel's goal.
        if (mDesc.flags & ChannelEditorDesc::GrayWell) {
            goal = ch->getGoalColor();
            goal.x = v.x;
        }
        ch->setColor(goal.x, goal.y, goal.z);
    }
    // For this field a hook replaces the adjustments: they are written only when no set hook
    // exists, unlike the other fields, which write both.
    writeHooked(targetColorHook, &Adjustments::targetColor, v, !targetColorHook.set);
}

vec4 ChannelEditor::getHistogramMean() const
{
    if (mDesc.surfaceChannel)
        return mDesc.surfaceChannel->getHistogramMean();
    // The mean is measured from the source and not edited, so it has a getter but no set hook.
    if (histogramMeanGetter)
        return histogramMeanGetter();
    return adjustmentsGetter ? adjustmentsGetter().histogramMean : vec4();
}

bool ChannelEditor::getHasCustomColor() const
{
    if (mDesc.surfaceChannel)
        return mDesc.surfaceChannel->hasCustomGoalColor();
    // When no source answers, the result is false and the colour well shows the mean instead of
    // the goal colour.
    if (hasCustomColorGetter)
        return hasCustomColorGetter();
    return adjustmentsGetter ? adjustmentsGetter().hasCustomColor : false;
}

void ChannelEditor::clearCustomColor()
{
    // The reset goes by channel index, so the channel can return to the colour that belongs to
    // that channel.
    if (mDesc.surfaceChannel)
        mDesc.surfaceChannel->resetColor(int32_t(mDesc.channel));
    if (clearCustomColorHook)
        clearCustomColorHook();
    runChange();
}

bool ChannelEditor::getLeftHanded() const
{
    return mDesc.surfaceChannel ? mDesc.surfaceChannel->getLeftHanded()
                                : readHooked(leftHandedHook, &Adjustments::leftHanded);
}

void ChannelEditor::setLeftHanded(bool v)
{
    if (mDesc.surfaceChannel && mDesc.surfaceChannel->getLeftHanded() != v)
        mDesc.surfaceChannel->toggleLeftHanded();
    writeHooked(leftHandedHook, &Adjustments::leftHanded, v);
}

bool ChannelEditor::getTexturesEnabled() const
{
    return mDesc.surfaceChannel ? mDesc.surfaceChannel->texable
                                : readHooked(texturesEnabledHook, &Adjustments::texturesEnabled);
}

void ChannelEditor::setTexturesEnabled(bool v)
{
    if (mDesc.surfaceChannel)
        mDesc.surfaceChannel->texable = v;
    // Only raises the flag. This is called from the texture box's own toggle callback, and
    // rebuilding here would destroy the box while its callback is still running.
    needsRebuild = true;
    writeHooked(texturesEnabledHook, &Adjustments::texturesEnabled, v);
}

// Rotation, frames, the all-maps switch and the custom check box have no counterpart on a channel,
// so these pairs use the hooks or adjustments even in a bound row.
float ChannelEditor::getRotation() const { return readHooked(rotationHook, &Adjustments::rotation); }
void ChannelEditor::setRotation(float v) { writeHooked(rotationHook, &Adjustments::rotation, v); }
int32_t ChannelEditor::getFrameCount() const { return readHooked(frameCountHook, &Adjustments::frameCount); }
void ChannelEditor::setFrameCount(int32_t v) { writeHooked(frameCountHook, &Adjustments::frameCount, v); }
int32_t ChannelEditor::getCurrentFrame() const { return readHooked(currentFrameHook, &Adjustments::currentFrame); }
void ChannelEditor::setCurrentFrame(int32_t v) { writeHooked(currentFrameHook, &Adjustments::currentFrame, v); }
bool ChannelEditor::getAllMapFrames() const { return readHooked(allMapFramesHook, &Adjustments::allMapFrames); }
void ChannelEditor::setAllMapFrames(bool v) { writeHooked(allMapFramesHook, &Adjustments::allMapFrames, v); }
bool ChannelEditor::getCustomCheckbox() const { return readHooked(customCheckboxHook, &Adjustments::customCheckbox); }
void ChannelEditor::setCustomCheckbox(bool v) { writeHooked(customCheckboxHook, &Adjustments::customCheckbox, v); }

uint8_t ChannelEditor::getTextureComponent() const
{
    return readHooked(textureComponentHook, &Adjustments::textureComponent);
}

void ChannelEditor::setTextureComponent(uint8_t v)
{
    // Differs from writeHooked in two ways: a hook takes the value instead of the adjustments, and
    // changeCallback is not run.
    if (textureComponentHook.set) {
        textureComponentHook.set(v);
        return;
    }
    if (adjustmentsSetter) {
        Adjustments a = getAdjustments();
        a.textureComponent = v;
        adjustmentsSetter(a);
    }
}

ChannelEditor::Adjustments ChannelEditor::getAdjustments() const
{
    // With a getter the result is its struct with the channel's values laid over it, and the
    // per-field hooks are not asked.
    Adjustments a = adjustmentsGetter ? adjustmentsGetter() : Adjustments{};
    a.pullFromChannel(mDesc.surfaceChannel);
    if (adjustmentsGetter)
        return a;
    // Without a getter the struct is gathered field by field, which reaches the hooks. A bound
    // channel has already filled these seven through pullFromChannel, so they are read only for an
    // unbound row.
    if (!mDesc.surfaceChannel) {
        a.invert = getInvert();
        a.contrast = getContrast();
        a.targetColor = getTargetColor();
        a.histogramMean = getHistogramMean();
        a.hasCustomColor = getHasCustomColor();
        a.leftHanded = getLeftHanded();
        a.texturesEnabled = getTexturesEnabled();
    }
    a.frameCount = getFrameCount();
    a.currentFrame = getCurrentFrame();
    a.textureComponent = getTextureComponent();
    a.allMapFrames = getAllMapFrames();
    a.customCheckbox = getCustomCheckbox();
    a.rotation = getRotation();
    return a;
}

SmartReference<TextureResourceSet> ChannelEditor::getTextures() const
{
    if (mDesc.surfaceChannel)
        return mDesc.surfaceChannel->textures;
    if (texturesGetter)
        return texturesGetter();
    // The single texture is wrapped in a new set on each call, so two results may hold the same
    // texture and still be different sets. Compare the textures, not the set pointers.
    if (textureGetter) {
        SmartReference<TextureResource> texture = textureGetter();
        return texture ? TextureResourceSet::create(texture) : SmartReference<TextureResourceSet>();
    }
    return SmartReference<TextureResourceSet>();
}

void ChannelEditor::setTextures(const SmartReference<TextureResourceSet>& set, bool fromUser)
{
    MaterialSurface::Channel* ch = mDesc.surfaceChannel;
    const bool indexed = mDesc.channel != ChannelEditorDesc::kNoChannel;
    // A cleared mask lets everything through.
    if (ch && indexed && mDesc.channel == 0 && !set)
        ch->setColor(1.0f, 1.0f, 1.0f);
    // Must be worked out before texable is set to true below: getTexturesEnabled reads that flag,
    // and afterwards the answer would be true for every bound row. As it stands, clearing a slot
    // that was switched off keeps its contrast and mean.
    const bool resetAdjust = set || getTexturesEnabled();
    TextureResource* first = firstTexture(set.get());
    int32_t frames = 1;
    if (first) {
        const int parsed = Brush::pullFrameCountFromFilename(first->getName());
        // A count outside 1 to 999 falls back to one frame, so 0 and 1200 both become 1.
        frames = parsed >= 1 && parsed <= 999 ? parsed : 1;
    }
    if (ch) {
        // An indexed channel goes through the surface, which is told which channel changed;
        // otherwise the channel takes the set directly.
        if (indexed && mSurface)
            mSurface->setTextures(int32_t(mDesc.channel), set);
        else
            ch->setTextures(set);
        ch->texable = true;
        // Mode 0 is texture mode, so assigning textures also takes a channel out of material mode.
        ch->chMode = 0;
        // The set's mean is what the channel aims at until the user picks a colour.
        if (resetAdjust && !indexed)
            ch->params().histmn = first ? HistogramDB::getHistogramMean(first) : vec4(0.5f, 0.5f, 0.5f, 1.0f);
        else if (resetAdjust && first)
            ch->params().histmn = HistogramDB::getHistogramMean(first);
    }
    // After the switch to texture mode, so that the contrast reset lands on the mode the
    // channel now uses (before it, a channel in material mode kept its old texture contrast).
    if (resetAdjust)
        setContrast(1.0f);
    // The count is stored before the current frame is checked against it. If the old frame index
    // was 7 and the new texture has 4 frames, the index becomes 3, the last valid one.
    setFrameCount(frames);
    if (getCurrentFrame() >= frames)
        setCurrentFrame(frames - 1);
    // The box's own set is preferred; the argument serves when there is no box yet or the box is
    // empty.
    mTextures = mTextureBox ? mTextureBox->getTextures() : set;
    if (!mTextures)
        mTextures = set;
    const char* key = mTextures ? mTextures->getKey() : nullptr;
    // Tiles are recognised by a non-empty set key, and a key alone is not enough: the set must
    // also have a first texture.
    hasUDIMTextures = firstTexture(mTextures.get()) && key && *key;
    if (texturesSetter)
        texturesSetter(set);
    // A single-texture client gets the first texture, or an empty reference when the slot was
    // cleared.
    if (textureSetter)
        textureSetter(first ? SmartReference<TextureResource>(first) : SmartReference<TextureResource>());
    // The setters used above have already run changeCallback while the update was half done. This
    // last call comes after the texture setters, so a listener that reads the row now sees the
    // finished state.
    runChange();
    if (fromUser)
        needsRebuild = true;
}

void ChannelEditor::updateComponentsList()
{
    if (!mComponentList)
        return;
    // A component can be picked only while textures are on and the box holds some.
    mComponentList->setEnabled(getTexturesEnabled() && mTextureBox && mTextureBox->getTextures());
    const bool hadItems = mComponentList->getItemCount() > 0;
    mComponentList->clearItems();
    const SmartReference<TextureResourceSet> set = getTextures();
    if (TextureResource* first = firstTexture(set.get())) {
        // The entries follow the pixel format: two channels give R and G. A stored component of 3
        // then has no entry, and the selection falls back to R.
        const uint32_t count = rux::TextureDesc::getPixelFormatChannelCount(uint8_t(first->getDesc().format));
        mComponentList->addItem("R");
        if (count >= 2)
            mComponentList->addItem("G");
        if (count >= 3)
            mComponentList->addItem("B");
        if (count == 4)
            mComponentList->addItem("A");
        if (!mComponentList->selectItem(int(getTextureComponent()), true))
            mComponentList->selectItem(0, true);
    }
    // A switch between an empty and a filled list changes the layout. redoUI calls this function
    // before it clears needsRebuild, so filling a newly made list does not cause another rebuild.
    if (hadItems != (mComponentList->getItemCount() > 0))
        needsRebuild = true;
}

// ---- Building ----

void ChannelEditor::onModeToggled()
{
    MaterialSurface::Channel* ch = mDesc.surfaceChannel;
    // Material mode needs a material. When the surface has none, the click that just set mode 1 is
    // undone, and the rebuilt boxes show texture mode.
    if (ch && mSurface && !mSurface->getMaterial() && ch->chMode == 1)
        ch->chMode = 0;
    // Deferred to animateSelf, since this runs inside the callback of a check box that the rebuild
    // removes. The histogram call below takes a mask with one bit per channel, so channel 3 passes
    // 8.
    needsRebuild = true;
    // The source changed, so the mean the adjustments aim at must follow it.
    if (mSurface && isBound())
        mSurface->updateHistograms(1u << mDesc.channel, false);
    runChange();
}

void ChannelEditor::placeTextureBoxAndFriends()
{
    MaterialSurface::Channel* ch = mDesc.surfaceChannel;
    if (mDesc.showModeToggle && ch) {
        SmartReference<AutoWindow> holder(new AutoWindow());
        holder->setVisibleFrame(false);
        holder->setPadding(0.0f, 0.0f, 0.0f, 0.0f);
        // Makes one of the two boxes, which act as a radio pair without knowing each other.
        // Setting the texture box on gives (true == false), hence mode 0; setting it off gives
        // (false == false), hence mode 1. Unchecking either box therefore selects the other mode.
        auto mode = [this](bool material) {
            SmartReference<CheckBox> box(new CheckBox());
            setModeBoxPictures(*box, material);
            box->setTooltip(material ? "materialsurfaceeditor_material_mode" : "materialsurfaceeditor_texture_mode", false);
            // Captured by value in the tracker's lambdas, so they stay tied to the channel this
            // row was built for.
            MaterialSurface::Channel* c = mDesc.surfaceChannel;
            // Both boxes show the one mode word: checked in their own mode.
            box->trackLambda<bool>([c, material] { return (c->chMode == 1) == material; },
                                   [c, material](bool on) { c->chMode = (on == material) ? 1u : 0u; });
            box->callback = [this](Control*) { onModeToggled(); };
            return box;
        };
        holder->addElement(mode(true));
        holder->addReturn();
        holder->addElement(mode(false));
        // Its own width: without it the texture slot beside it is laid over the boxes.
        holder->setBounds(GUIRect(0.0f, 0.0f, 18.0f, 36.0f));
        holder->arrangeElements();
        mRow->addElement(holder);
    }
    const std::string caption = mDesc.name + " Map";
    uint32_t buttons = TextureBox::ButtonOptions | TextureBox::ButtonPreview | TextureBox::ButtonEdit |
                       TextureBox::ButtonReload | TextureBox::ButtonClear;
    if (mDesc.showViewportPreview)
        buttons |= TextureBox::ButtonPreviewViewport;
    SmartReference<TextureBox> box(new TextureBox(caption.c_str(), true, buttons));
    // A channel's texture options offer only the colour space and the wrapping.
    box->samplerKeys = false;
    box->mipmapOption = false;
    const LayerProject* project = LayerProject::selected;
    // Tiles need both sides to agree: a selected project in UDIM mode and a description that
    // allows it.
    const bool udim = project && project->options.tmode == LayerProject::kTileModeUDIM && mDesc.allowUDIM;
    box->setTextureMode(udim ? MaterialTextureMode::UDIM : MaterialTextureMode::UV);
    // The unbound and unindexed cases are ruled out first, as the owner is asked for a picture by
    // channel index and the mode is read from the channel.
    const bool materialMode = mDesc.showModeToggle && ch && mDesc.channel != ChannelEditorDesc::kNoChannel &&
                              ch->chMode == 1;
    // A member and not a local, because trackValue ties the box to it and the change callback
    // reads the result from it.
    mTextures = getTextures();
    // A bare pointer: the row's element list owns the box, and redoUI resets the pointer when it
    // clears that list.
    mTextureBox = box.get();
    if (materialMode) {
        // The slot shows what the material gives the channel; the preview window asks
        // for a whole tile's worth only when it opens.
        if (mOwner)
            if (SmartReference<TextureResource> picture = mOwner->channelPreview(mDesc.channel, kMaterialSlotSize))
                mTextures = TextureResourceSet::create(picture);
        // The preview may ask for its picture after this row is gone. The weak pointer then fails
        // to lock and the picture is left as it was, where a captured this would dangle.
        std::weak_ptr<ChannelEditor*> self = mSelf;
        box->previewStorage = [self](TextureBox::TextureRef& picture, UDIMTile) {
            const std::shared_ptr<ChannelEditor*> row = self.lock();
            if (row && (*row)->mOwner)
                picture = (*row)->mOwner->channelPreview((*row)->mDesc.channel, kMaterialTileSize);
        };
        box->labelOverride = "From Material";
        box->trackValue(mTextures, rux::TextureDesc(), 0);
        // Passing false sets the switch silently; building the row must not count as an edit.
        box->setToggle(ch->texable, false);
        box->toggleCallback = [this](Control*) { setTexturesEnabled(boxToggle(*mTextureBox)); };
    } else {
        box->setStretchable(true, false);
        box->trackValue(mTextures, rux::TextureDesc(), 0x01u | 0x04u | (mDesc.perceptualColor ? 0x10u : 0u));
        box->setTooltip("materialsurfaceeditor_texture", false);
        box->setToggle(getTexturesEnabled(), false);
        // The switch has its own path through setTexturesEnabled, which already runs
        // changeCallback.
        box->notifyOnToggle = false;
        box->toggleCallback = [this](Control*) {
            setTexturesEnabled(boxToggle(*mTextureBox));
        };
    }
    // The viewport shows the slot's texture (the material's picture in material mode)
    // over the selected project's meshes; a second press takes it away.
    if (mDesc.showViewportPreview) {
        // The callback is stored in the box it points to, so a bare pointer is enough; a counted
        // reference would make the box keep itself alive.
        TextureBox* shown = box.get();
        const bool linear = !mDesc.perceptualColor;
        box->previewViewportCallback = [shown, linear] { toggleSlotViewportPreview(*shown, linear); };
    }
    // Passes false, so the row stays standing when the box changes what it already holds. A
    // replacement passes true and asks for a rebuild.
    box->changeCallback = [this](Control*) { setTextures(mTextures, false); };
    box->replaceCallback = [this](Control*) {
        setTextures(mTextureBox->getTextures(), true);
        // Done at once, because the new texture's format may have other components than the old
        // one.
        updateComponentsList();
    };
    mRow->addElement(box);
}

void ChannelEditor::redoUI()
{
    // Taken as a snapshot for the buttons' first icons. The sliders and text boxes below read
    // their values live through trackers.
    const Adjustments adjust = getAdjustments();
    mRow->clearElements();
    // Both pointers are cleared with the elements they pointed to, so nothing called during the
    // rebuild can reach a destroyed control.
    mTextureBox = nullptr;
    mComponentList = nullptr;
    const uint32_t flags = mDesc.flags;
    // Comes before the component list, which looks at mTextureBox to decide whether it is enabled.
    placeTextureBoxAndFriends();

    if (mDesc.showComponentList) {
        SmartReference<ListBox> list(new ListBox("Channel"));
        list->trackLambda<int>([this] { return int(getTextureComponent()); },
                               [this](int v) { setTextureComponent(uint8_t(v)); });
        list->setEnabled(mTextureBox && mTextureBox->getEnabled() && mTextureBox->getTextures());
        mComponentList = list.get();
        mRow->addElement(list);
    }
    if (mDesc.showFrames) {
        mRow->addReturn();
        mRow->addElement(SmartReference<Control>(new Text("Frames")));
        // Gives the text box and the spinner the same getter and setter, so both show one value.
        // Zero and negative counts are dropped without a message.
        auto frames = [this](ValueTracker& t) {
            t.trackLambda<int>([this] { return getFrameCount(); },
                               [this](int v) {
                                   if (v > 0)
                                       setFrameCount(v);
                               });
        };
        SmartReference<TextBox> count(new TextBox());
        frames(*count);
        SmartReference<Spinner> countSpin(new Spinner(nullptr));
        frames(*countSpin);
        countSpin->setIncrement(1.0f);
        mRow->addElement(count);
        mRow->addElement(countSpin);
        mRow->addStretchSpace();
        mRow->addElement(SmartReference<Control>(new Text("Current Frame")));
        // Shown one-based; a frame outside 1..count is not taken.
        auto current = [this](ValueTracker& t) {
            // With four frames, index 0 reads as 1; entering 4 stores index 3 and entering 5 is
            // ignored.
            t.trackLambda<int>([this] { return getCurrentFrame() + 1; },
                               [this](int v) {
                                   if (v >= 1 && v <= getFrameCount())
                                       setCurrentFrame(v - 1);
                               });
        };
        SmartReference<TextBox> frame(new TextBox());
        current(*frame);
        SmartReference<Spinner> frameSpin(new Spinner(nullptr));
        current(*frameSpin);
        frameSpin->setIncrement(1.0f);
        mRow->addElement(frame);
        mRow->addElement(frameSpin);
        mRow->addReturn();
        SmartReference<CheckBox> all(new CheckBox("Use Frame For All Maps"));
        all->trackLambda<bool>([this] { return getAllMapFrames(); }, [this](bool v) { setAllMapFrames(v); });
        mRow->addElement(all);
    }
    // The check box and the rotation share one line, the rotation at its right end.
    if (mDesc.showCustomCheckbox || mDesc.showRotation)
        mRow->addReturn();
    if (mDesc.showCustomCheckbox) {
        SmartReference<CheckBox> box(new CheckBox(mDesc.customCheckboxName.c_str()));
        box->trackLambda<bool>([this] { return getCustomCheckbox(); }, [this](bool v) { setCustomCheckbox(v); });
        mRow->addElement(box);
    }
    if (mDesc.showRotation) {
        mRow->addStretchSpace();
        mRow->addElement(SmartReference<Control>(new Text("Rotation")));
        SmartReference<TextBox> text(new TextBox());
        text->trackLambda<float>([this] { return getRotation(); }, [this](float v) { setRotation(v); });
        SmartReference<Spinner> spin(new Spinner(nullptr));
        spin->trackLambda<float>([this] { return getRotation(); }, [this](float v) { setRotation(v); });
        spin->setIncrement(mDesc.rotationStep);
        mRow->addElement(text);
        mRow->addElement(spin);
    }
    mRow->addReturn();

    SmartReference<Button> invert = iconButton(adjust.invert ? "invert_on.tga" : "invert_off.tga",
                                               "materialsurfaceeditor_invert_color");
    // The callbacks hold a bare pointer, since a counted reference stored in the button's own
    // callback would form a cycle. The branches below add reset and invert together, so the
    // pointer is good whenever reset can be pressed.
    Button* invertButton = invert.get();
    // Icons have no tracker, so the callback swaps the picture itself and reads the state back
    // after setting it.
    invert->callback = [this, invertButton](Control*) {
        setInvert(!getInvert());
        invertButton->setIcon(GUIDraw::createIcon(getInvert() ? "invert_on.tga" : "invert_off.tga").get());
    };
    SmartReference<Button> reset = iconButton("reset.tga", "materialsurfaceeditor_reset_color");
    const bool normal = (flags & ChannelEditorDesc::NormalMap) != 0;
    // The row is not rebuilt here, so the invert icon is put back by hand; a normal-map row leaves
    // it alone.
    reset->callback = [this, invertButton, normal](Control*) {
        clearCustomColor();
        if (!normal)
            invertButton->setIcon(GUIDraw::createIcon("invert_off.tga").get());
    };
    // Makes the colour well for both the colour and the grey row. A channel marked greyscale gets
    // a grey picker in either case, but linear greyscale applies only to the grey row of a channel
    // that is not perceptual.
    auto well = [this](bool gray) {
        SmartReference<ColorPicker> picker(new ColorPicker(mDesc.name.c_str()));
        picker->setGrayscale(gray || mDesc.grayscale);
        picker->linearGrayscale = gray && !mDesc.perceptualColor;
        picker->setTooltip("materialsurfaceeditor_color", false);
        picker->options.channel = mDesc.channel == ChannelEditorDesc::kNoChannel ? 2 : int32_t(mDesc.channel);
        // The well shows the source's mean until a custom colour is set.
        picker->trackLambda(
            [this](float* rgb) {
                // Choosing a colour goes through setTargetColor; once the channel reports a custom
                // colour, the well switches from the mean to that goal.
                const vec4 c = getHasCustomColor() ? getTargetColor() : getHistogramMean();
                rgb[0] = c.x, rgb[1] = c.y, rgb[2] = c.z;
            },
            [this](const float* rgb) { setTargetColor(vec4(rgb[0], rgb[1], rgb[2], 1.0f)); });
        picker->onChange = [this](Control*) { runChange(); };
        return picker;
    };

    if (normal) {
        // A normal-map row has no colour well, only the orientation, reset and invert buttons.
        if (mDesc.showTangentOrientation) {
            SmartReference<Button> tangent = iconButton(adjust.leftHanded ? "lefthanded_on.tga" : "lefthanded_off.tga",
                                                        "materialsurfaceeditor_tangentorientation");
            Button* tangentButton = tangent.get();
            tangent->callback = [this, tangentButton](Control*) {
                setLeftHanded(!getLeftHanded());
                tangentButton->setIcon(
                    GUIDraw::createIcon(getLeftHanded() ? "lefthanded_on.tga" : "lefthanded_off.tga").get());
            };
            mRow->addElement(tangent);
        }
        mRow->addElement(reset);
        mRow->addElement(invert);
        mRow->addReturn();
    } else if (flags & ChannelEditorDesc::ColorWell) {
        mRow->addElement(well(false));
        mRow->addElement(reset);
        mRow->addElement(invert);
        mRow->addReturn();
    }
    if (flags & ChannelEditorDesc::GrayWell) {
        auto gray = [this](ValueTracker& t) {
            // Follows the same rule as the colour well, but on the first component alone. Entering
            // 0.4 sends 0.4 in all four components, and setTargetColor then keeps just the first
            // for a bound channel.
            t.trackLambda<float>([this] { return getHasCustomColor() ? getTargetColor().x : getHistogramMean().x; },
                                 [this](float v) { setTargetColor(vec4(v, v, v, v)); });
            t.setTooltip("materialsurfaceeditor_grayscale", false);
        };
        SmartReference<Slider> slider(new Slider(mDesc.name.c_str()));
        // The range is set on the slider only; the text box beside it is given none here.
        slider->setRange(0.0f, 1.0f);
        gray(*slider);
        SmartReference<TextBox> text(new TextBox());
        gray(*text);
        mRow->addElement(slider);
        mRow->addElement(text);
        mRow->addElement(well(true));
        mRow->addElement(reset);
        mRow->addElement(invert);
        mRow->addReturn();
    } else if (!normal && !(flags & ChannelEditorDesc::ColorWell)) {
        // With no well and no normal map, the reset and invert buttons are not added anywhere and
        // go away with their local references.
        mRow->addReturn();
    }
    if (flags & ChannelEditorDesc::ContrastSlider) {
        auto contrast = [this](ValueTracker& t) {
            t.trackLambda<float>([this] { return getContrast(); }, [this](float v) { setContrast(v); });
            t.setTooltip("materialsurfaceeditor_contrast", false);
        };
        SmartReference<Slider> slider(new Slider("Contrast"));
        slider->setRange(0.0f, 10.0f);
        // The log scale gives the low end of the 0 to 10 range more travel; the neutral contrast
        // of 1 would otherwise sit in the first tenth of the slider.
        slider->setLogScale(4.0f);
        contrast(*slider);
        SmartReference<TextBox> text(new TextBox());
        contrast(*text);
        mRow->addElement(slider);
        mRow->addElement(text);
        mRow->addReturn();
    }
    // Must come before needsRebuild is cleared, because filling the new list raises that flag.
    updateComponentsList();
    // The row takes its new size first, so the owner's adjustSize works with the final height.
    mRow->autoSize();
    needsRebuild = false;
    if (mOwner)
        mOwner->adjustSize();
}

// Covers state that can change without passing through this row's setters. What is left out of the
// hash does not cause a rebuild by itself when it changes elsewhere.
uint64_t ChannelEditor::watchedHash() const
{
    Fnv1a hash;
    const MaterialSurface::Channel* ch = mDesc.surfaceChannel;
    if (isBound()) {
        // The material's hash counts only in material mode, so editing the material does not
        // rebuild rows that show textures. mSurface is used unchecked because animateSelf, the
        // caller, returns earlier when it is null.
        if (mSurface->getMaterial() && ch->chMode == 1)
            hash.add(mOwner ? mOwner->materialPreviewHash() : uint64_t(0));
        else
            hash.add(uint8_t(0));
        hash.add(ch->chMode);
        hash.add(uint8_t(mSurface->solidMat ? 1 : 0));
    }
    // Brings in the selected project's options, such as the tile mode that redoUI reads, so
    // changing them rebuilds the row. With no project selected nothing is added.
    if (const LayerProject* project = LayerProject::selected)
        hash.add(project->getOptionsHash(kChannelCount));
    return hash.h;
}

void ChannelEditor::animateSelf()
{
    Drawer::animateSelf();
    if (!mSurface)
        return;
    // Compared on each tick. A changed hash and a flag raised by a setter lead to the same single
    // redoUI, however many edits came in between.
    const uint64_t h = watchedHash();
    if (h != stateHash) {
        // Stored before the rebuild, so the same change is not found again on the next tick.
        stateHash = h;
        needsRebuild = true;
    }
    if (needsRebuild)
        redoUI();
}

ContextMenu* ChannelEditor::createContextMenu(float x, float y, const Input& input)
{
    // The entries below use mOwner unchecked, so a row without an owner gets the drawer's ordinary
    // menu, as does an unbound one.
    if (!isBound() || !mOwner)
        return Drawer::createContextMenu(x, y, input);
    const std::string name = getChannelName(int32_t(mDesc.channel));
    auto* menu = new ContextMenu();
    ControlCallback copy, paste;
    copy = [this] { mOwner->copyToClipboard(); };
    // The pasted channel's controls are stale: rebuilt at the next tick, not under the menu.
    paste = [this] {
        if (mOwner->pasteChannel(int32_t(mDesc.channel)))
            needsRebuild = true;
    };
    menu->addItem("Copy " + name + " Settings", copy);
    const unsigned pasteItem = menu->addItem("Paste " + name + " Data", paste);
    // Asked once, when the menu opens, and captured by value: a clipboard change while the menu is
    // up does not alter the entry.
    const bool canPaste = mOwner->canPasteChannel();
    menu->setEnabledFunc(int(pasteItem), [canPaste](int) { return canPaste; });
    return menu;
}

}  // namespace qorv
