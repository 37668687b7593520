/*
 * Builds and runs the panel that edits one MaterialSurface: a preview box, drawers for channel
 * choice and projection, and a row for each shown channel. The constructor lays out the drawers,
 * and finalizeUI then fills them with rows through redoUI, which later runs again when the channel
 * choice, the reference or the whole surface changes. Pastes, colour samples and dropped files
 * write to the surface first and then tell listeners through surfaceChanged. That call marks the
 * preview dirty, and the box draws it later through its render callback. animateSelf compares
 * surface hashes to catch edits that came from elsewhere.
 */
#include "texproject/ui/MaterialSurfaceEditor.h"

#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/AutoImageBox.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "material/Material.h"
#include "paint/ToolPalette.h"
#include "rux/src/Render.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragDrop.h"
#include "gui/DragPayloadFiles.h"
#include "material/DragPayloadMaterial.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"
#include "material/TextureSetNames.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "image/texture/ResourceLocator.h"
#include "material/MaterialEvents.h"
#include "paint/ColorSampler.h"
#include "scene/Event.h"
#include "texproject/ui/ChannelSelector.h"
#include "image/texture/TextureResource.h"
#include "scene/History.h"
#include "texproject/LayerProject.h"
#include "texproject/ProjectorDrawer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qorv {
namespace {

// The drawers open as the user last left them, in every new editor.
bool sActiveMapsOpen = true;
bool sProjectionOpen = true;
bool sPropertiesOpen = true;

// The cast to unsigned char matters: toupper is undefined for a negative char, which bytes of a
// UTF-8 file name can be.
std::string upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Letters and digits only, upper case: "Ambient Occlusion" and "Spec." compare as
// "AMBIENTOCCLUSION" and "SPEC".
std::string keyOf(const char* text)
{
    // A null text gives an empty key, the same as a text without a single letter or digit, so
    // callers have to treat an empty key as no name.
    std::string key;
    for (const char* p = text; p && *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            key += char(std::toupper(static_cast<unsigned char>(*p)));
    return key;
}

// "maps/crate_Albedo.png" gives "maps"; a bare "crate_Albedo.png" gives ".", the current folder,
// so that the result can still be listed.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The upper-cased text after the stem's last "_", empty without one.
std::string suffixOf(const std::string& path)
{
    // The folder part goes first, so that a dot or underscore in a folder's name can't be taken
    // for the file's own. "old_maps/crate_v2_Normal.png" becomes "crate_v2_Normal.png", then
    // "crate_v2_Normal", then "NORMAL". A stem that ends in "_" gives an empty suffix too.
    std::string stem = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const size_t dot = stem.find_last_of('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    const size_t underscore = stem.find_last_of('_');
    return underscore == std::string::npos ? std::string() : upper(stem.substr(underscore + 1));
}

// A path counts as a folder when listing it succeeds. The names found are thrown away, so each
// call costs a full listing.
bool isFolder(const std::string& path)
{
    std::vector<std::string> probe;
    return FileSystem::listDirectory(probe, path.c_str(), FileType::ANY);
}

// Gives null when no resource was made or when it is not a texture, since the cast then fails;
// applyDroppedFile reports that as a load failure.
SmartReference<TextureResource> loadTextureFile(const std::string& path)
{
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    SmartReference<Resource> resource = TextureResource::create(path.c_str(), desc, 1, true);
    return SmartReference<TextureResource>(dynamic_cast<TextureResource*>(resource.get()));
}

}  // namespace

uint32_t MaterialSurfaceEditor::projectionModes(Type type)
{
    switch (type) {
    case Fill:
        return 0x13u;
    case Brush:
    case VectorBrush:
        return 0x0Bu;
    case VectorTube:
        return 0x73u;
    case Decal:
        return 0x180u;
    }
    // Reached for a value outside the listed types, which then gets the same modes as Fill.
    return 0x13u;
}

// Drawing functions shared by all editors. Either may be unset, so channelPreview and
// updateSurfacePreview test theirs before the call.
MaterialSurfaceEditor::Previews MaterialSurfaceEditor::previews;

// Without a surface the constructor stops after setting the loader, leaving no preview box and no
// drawers; the other methods therefore test mSurface or the widget they need. The channel rows are
// not made here but in finalizeUI, so an owner can still set customChannelPlacer between the two
// calls.
MaterialSurfaceEditor::MaterialSurfaceEditor(MaterialSurface* surface, ChannelBitmask* activeChannels,
                                             ChannelBitmask availableChannels, Type type,
                                             const SmartReference<Window>& symmetryWidget)
    : mSurface(surface), mActiveChannels(activeChannels), mAvailableChannels(availableChannels), mType(type)
{
    loadTexture = [](const std::string& path) { return loadTextureFile(path); };
    if (!mSurface)
        return;
    makePreviewBox();
    // A mask editor edits the Mask channel only.
    if (mAvailableChannels.word() == 1u) {
        // Word 1 has bit 0 alone set, which is channel 0. The owner's active mask is overwritten
        // to match, and no selector is offered.
        if (mActiveChannels)
            *mActiveChannels = ChannelBitmask(1u);
    } else if (mActiveChannels) {
        SmartReference<ChannelSelector> selector(new ChannelSelector());
        selector->setVisibleFrame(false);
        selector->setAvailableChannels(mAvailableChannels);
        selector->linkBitmask(mActiveChannels);
        selector->setSelectedChannels(*mActiveChannels, false);
        selector->setBounds(GUIRect(0.0f, 0.0f, 250.0f, 64.0f));
        // Assigned after the first selection is set, so the set-up above can't run it while the
        // editor is still being built. The order inside counts as well: the rows are rebuilt once
        // the owner has heard of the new channel choice.
        selector->callback = [this] {
            onChannelsChanged(this);
            redoUI();
            markPreviewDirty();
        };
        mChannelSelector = selector.get();
        // The grid draws its buttons itself: without a child the drawer would show as empty.
        SmartReference<Drawer> drawer(new Drawer("Active Maps"));
        drawer->setContainedWindow(SmartReference<Window>(selector.get()), true);
        drawer->setOpen(sActiveMapsOpen);
        // Captures nothing and writes to the shared flag, so it doesn't depend on this editor
        // still being there.
        drawer->callback = [](Control* sender) { sActiveMapsOpen = static_cast<Drawer*>(sender)->getOpen(); };
        addElement(drawer);
        addReturn();
    }
    const MaterialTextureMode textureMode =
        mSurface->getMaterial() ? mSurface->getMaterial()->getTextureMode() : MaterialTextureMode::UV;
    ControlCallback projected;
    projected = [this] { surfaceChanged(nullptr); };
    mProjectorDrawer = ProjectorDrawer::place(this, mSurface->projector, projectionModes(mType), textureMode, projected);
    if (symmetryWidget)
        placeGUIDrawerContents(symmetryWidget, "Symmetry", nullptr, nullptr, nullptr);
    mMaterialProperties = placeGUIDrawer("Material Properties", &sPropertiesOpen, nullptr, nullptr);
    if (mProjectorDrawer)
        mProjectorDrawer->setOpen(sProjectionOpen);
    placePreviewButtons();
}

MaterialSurfaceEditor::~MaterialSurfaceEditor()
{
    // The sampler's callbacks hold this editor: a run it started ends with it.
    if (mSampling)
        toggleColorSampler();
    // The owner's window may keep the box a while longer: its actions name this editor.
    if (mPreviewBox) {
        mPreviewBox->onDragDropped = nullptr;
        mPreviewBox->onDragHover = nullptr;
        mPreviewBox->needsRefresh = nullptr;
        mPreviewBox->render = nullptr;
        mPreviewBox->onContextMenu = nullptr;
        mPreviewBox->onAnimate = ControlCallback();
    }
    // The Active Maps drawer records its state whenever its callback runs, but this one is read
    // just once, here. An editor opened while this one is still alive starts with the earlier
    // state.
    if (mProjectorDrawer)
        sProjectionOpen = mProjectorDrawer->getOpen();
}

// A channel is shown when it is both active and available. With channels 2 and 5 active (0x24) and
// just channel 2 available (0x04), the result is 0x04. An editor without an active mask takes all
// 24 low bits as active, so the available channels decide alone.
ChannelBitmask MaterialSurfaceEditor::shownChannels() const
{
    const uint32_t active = mActiveChannels ? mActiveChannels->word() : 0xFFFFFFu;
    return ChannelBitmask(active & mAvailableChannels.word());
}

// Call this once after construction. The 620 is a starting height: adjustSize replaces it with the
// height the contents ask for and keeps the width of 320.
void MaterialSurfaceEditor::finalizeUI()
{
    redoUI();
    setBounds(GUIRect(0.0f, 0.0f, 320.0f, 620.0f));
    adjustSize();
}

void MaterialSurfaceEditor::redoUI()
{
    if (!mSurface || !mMaterialProperties)
        return;
    // While this is set adjustSize returns at once, so adding rows one after another doesn't lay
    // out the panel for each. It has to be cleared before the final adjustSize below, or that call
    // would do nothing.
    mRebuilding = true;
    mMaterialProperties->clearElements();
    // The old rows go with clearElements, so their pointers are dropped too. Afterwards a null
    // entry means that the channel has no row, which the paste, drop and event code relies on.
    mChannelEditors.fill(nullptr);
    placeReferenceGUI();
    placeCustomChannelsGUI();
    const ChannelBitmask shown = shownChannels();
    // Rows follow the mask's own order rather than channel numbers. The loop ends when
    // firstOrdered or nextOrdered gives a value of kChannelCount or more.
    for (int32_t c = shown.firstOrdered(); c < kChannelCount; c = shown.nextOrdered(c))
        placeChannelGUI(c);
    mRebuilding = false;
    adjustSize();
}

void MaterialSurfaceEditor::placeCustomChannelsGUI()
{
    // The placer should make its rows with placeCustomEditor, which refills this list; a row added
    // some other way would not be found by applyDroppedFile.
    mCustomEditors.clear();
    if (customChannelPlacer)
        customChannelPlacer(this);
}

ChannelEditor* MaterialSurfaceEditor::placeChannelGUI(int32_t channel)
{
    if (!mSurface || !mMaterialProperties || channel < 0 || channel >= kChannelCount)
        return nullptr;
    ChannelEditorDesc desc;
    desc.channel = uint32_t(channel);
    desc.surfaceChannel = &mSurface->channel(channel);
    SmartReference<ChannelEditor> row(new ChannelEditor(desc, mSurface, this));
    // Recorded so that pastes and dropped files can find the row by its channel number.
    mChannelEditors[size_t(channel)] = row.get();
    mMaterialProperties->addElement(row);
    mMaterialProperties->addReturn();
    return row.get();
}

// Custom rows are kept in a list and not by channel, since dropped files find them by the desc's
// fileKey or name. Null is returned when the editor was built without a surface and so has no
// properties drawer.
ChannelEditor* MaterialSurfaceEditor::placeCustomEditor(const ChannelEditorDesc& desc)
{
    if (!mMaterialProperties)
        return nullptr;
    SmartReference<ChannelEditor> row(new ChannelEditor(desc, mSurface, this));
    mCustomEditors.push_back(row.get());
    mMaterialProperties->addElement(row);
    mMaterialProperties->addReturn();
    return row.get();
}

// Null when there is nothing to draw with or for: no surface, no drawing function, a channel out
// of range or a size of zero.
SmartReference<TextureResource> MaterialSurfaceEditor::channelPreview(uint32_t channel, uint32_t size)
{
    if (!mSurface || !previews.drawChannel || channel >= uint32_t(kChannelCount) || size == 0)
        return nullptr;
    return previews.drawChannel(*mSurface, LayerProject::selected, channel, size);
}

// Gives 0 when the surface has no reference material.
uint64_t MaterialSurfaceEditor::materialPreviewHash() const
{
    const Material* material = mSurface ? mSurface->getMaterial().get() : nullptr;
    return material ? material->getHash() : 0;
}

// Looks at the channel rows now placed, so a channel that isn't shown doesn't count, and neither
// do custom rows.
bool MaterialSurfaceEditor::anyChannelHasUDIMTexSet() const
{
    for (const ChannelEditor* row : mChannelEditors)
        if (row && row->hasUDIMTextures)
            return true;
    return false;
}

// Call this after the surface holds its new values, because the listeners run at once. Pass the
// channel when just one changed, as pasteChannel does, and null when several may have, as a full
// paste or a colour sample does.
void MaterialSurfaceEditor::surfaceChanged(MaterialSurface::Channel* channel)
{
    onChange(this);
    if (onSurfaceChanged)
        onSurfaceChanged(this, channel);
    markPreviewDirty();
    showMaskLists();
}

// ---- Surface preview ----

void MaterialSurfaceEditor::makePreviewBox()
{
    // The functions set on the box capture this editor, and the destructor clears them because the
    // box may outlive it. One added here has to be cleared there as well.
    mPreviewBox = new AutoImageBox();
    mPreviewBox->aspect = 2.0f;
    mPreviewBox->setBounds(GUIRect(0.0f, 0.0f, 320.0f, 160.0f));
    mPreviewBox->onDragDropped = [this](const SmartReference<DragPayload>& payload) {
        return dragDropped(0.0f, 0.0f, payload);
    };
    mPreviewBox->onDragHover = [this](const SmartReference<DragPayload>& payload) {
        return dragHover(0.0f, 0.0f, payload);
    };
    // The box pulls its picture: needsRefresh reports the editor's flag and render does the
    // drawing, so an edit only has to mark the preview.
    mPreviewBox->needsRefresh = [this] { return mSurfacePreviewDirty; };
    mPreviewBox->render = [this] { updateSurfacePreview(); };
    mPreviewBox->onContextMenu = [this](float, float, const Input&) { return makeSurfaceMenu(); };
}

void MaterialSurfaceEditor::markPreviewDirty()
{
    // Two flags are set, the editor's own that needsRefresh reports and the box's. Nothing is
    // drawn here, so marking several times in a row is cheap.
    mSurfacePreviewDirty = true;
    if (mPreviewBox)
        mPreviewBox->dirty = true;
}

void MaterialSurfaceEditor::updateSurfacePreview()
{
    if (!previewEnabled || !mSurface || !mPreviewBox)
        return;
    // Cleared after the test above, so a preview that is switched off stays dirty and is drawn
    // once it is enabled again.
    mSurfacePreviewDirty = false;
    SmartReference<TextureResource> target = mPreviewBox->getTexture();
    if (!previews.drawSurface || !target)
        return;
    // Decals are previewed at their texture's own scale.
    const vec2 scale = mSurface->projector.uvScale;
    // The drawing function reads the scale from the surface itself, so the real one is swapped for
    // 1 x 1 and put back right after the call. An early return between the two would leave the
    // user's surface with the wrong scale and move its hash.
    if (!previewUsesUVScale)
        mSurface->projector.setUVScale(vec2(1.0f, 1.0f));
    // Masks show their values as they are: no tone mapping.
    previews.drawSurface(*mSurface, LayerProject::selected, shownChannels(), target, previewFrameCount(),
                         mAvailableChannels.word() != 1u);
    if (!previewUsesUVScale)
        mSurface->projector.setUVScale(scale);
}

// One frame unless the projector uses a sprite sheet and a tool palette can be reached. The
// palette's count is raised to at least 1, so a setting of 0 still gives one frame.
int32_t MaterialSurfaceEditor::previewFrameCount() const
{
    if (!mSurface || !mSurface->projector.useSpriteSheet || !brushPresets.palette)
        return 1;
    const ToolPalette* palette = brushPresets.palette();
    return palette ? std::max(1, palette->getSettings().brush.texFrames) : 1;
}

void MaterialSurfaceEditor::animateSelf()
{
    AutoWindow::animateSelf();
    updateMaterialPreview();
    if (!mSurface || !mPreviewBox || !previewEnabled)
        return;
    // Edits made elsewhere (undo, a script, a paste into another editor) move the hash.
    const uint64_t hash = mSurface->getHash(uint32_t(kChannelCount));
    // An unloaded surface is passed over without storing its hash, so the difference is still
    // there to be noticed once it is loaded.
    if (hash != mSurfaceHash && !mSurface->unloaded) {
        mSurfaceHash = hash;
        markPreviewDirty();
    }
    if (mPresetButtons) {
        // Keeps the preset buttons in a corner of the preview, 3 units in from the right. In a box
        // of 320 x 160, buttons of 100 x 24 start at x = 217 and y = 136. The lower limit of 0
        // holds them at the box's origin when it is smaller than they are, and bounds are set only
        // when the place has changed.
        const float w = mPreviewBox->getBounds().getWidth(), h = mPreviewBox->getBounds().getHeight();
        const GUIRect& r = mPresetButtons->getBounds();
        const float x = std::max(0.0f, w - r.getWidth() - 3.0f), y = std::max(0.0f, h - r.getHeight());
        if (r.getX0() != x || r.getY0() != y)
            mPresetButtons->setBounds(GUIRect(x, y, x + r.getWidth(), y + r.getHeight()));
    }
    // A box the owner resized needs a texture of its new size, drawn again.
    const SmartReference<TextureResource>& texture = mPreviewBox->getTexture();
    // The wanted size is in texture pixels, worked out from the box's bounds and the display's
    // pixel ratio, so moving to a display with another ratio also leads to a new drawing.
    uint32_t w = 0, h = 0;
    AutoImageBox::targetSize(mPreviewBox->getBounds().getWidth(), mPreviewBox->getBounds().getHeight(),
                             GUIDraw::getPixelRatio(), w, h);
    if (texture && (texture->getDesc().width != w || texture->getDesc().height != h))
        markPreviewDirty();
}

void MaterialSurfaceEditor::setBounds(const GUIRect& rect)
{
    // True for any change of width, narrower included. It has to be worked out before the base
    // call, after which getBounds would give the new rectangle. A change of height alone, as
    // adjustSize makes, doesn't redraw the preview.
    const bool wider = rect.getWidth() != getBounds().getWidth();
    AutoWindow::setBounds(rect);
    if (wider)
        markPreviewDirty();
}

void MaterialSurfaceEditor::adjustSize()
{
    if (mRebuilding)
        return;
    // Of the desired size only the height is used: the left edge, top and width stay as the owner
    // set them.
    float width = 0.0f, height = 0.0f;
    bool stretchX = false, stretchY = false;
    const GUIRect bounds = getBounds();
    getDesiredSize(width, height, stretchX, stretchY);
    setBounds(GUIRect(bounds.getX0(), bounds.getY0(), bounds.getX1(), bounds.getY0() + height));
    checkResize();
}

// ---- Events and keys ----

Function<bool()> MaterialSurfaceEditor::invertTool;
// Shared by all editors and optional, like invertTool. Without invertTool the X key does nothing
// here; without this one the inversion still happens and just the repaint is left out.
Function<void()> MaterialSurfaceEditor::repaintFloodFill;

void MaterialSurfaceEditor::handleEvent(const Event* event)
{
    if (!mSurface)
        return;
    if (const auto* change = dynamic_cast<const EventMaterialChange*>(event)) {
        if (change->deleted) {
            // The surface lets the deleted material go, or its owner (a fill layer) did
            // already: either way the block and the rows show the surface without it.
            if (change->material && (mSurface->getMaterial().get() == change->material ||
                                     (!mSurface->getMaterial() && mShownReference == change->material)))
                setReference(nullptr, nullptr);
        } else if (change->newName || change->textureModeSwitched) {
            // Taken for any material, not just the reference. The channel rows are read after
            // redoUI has replaced them, so the loop reaches the new ones. The surface's own values
            // haven't changed, so surfaceChanged isn't called.
            redoUI();
            for (ChannelEditor* row : mChannelEditors)
                if (row)
                    row->redoUI();
        }
        return;
    }
    if (const auto* resources = dynamic_cast<const EventResourceChange*>(event))
        if (resources->texturesReloaded)
            surfaceChanged(nullptr);
}

// X inverts the colour in a mask editor, one whose available channels are exactly bit 0. The base
// class sees the key first in every case. Combinations with Ctrl, Alt or Meta are left alone,
// while Shift isn't tested, so Shift+X inverts as well.
void MaterialSurfaceEditor::globalInputKey(const Input& input)
{
    AutoWindow::globalInputKey(input);
    if (!mSurface || mAvailableChannels.word() != 1u || !input.keys[Input::X].pressed)
        return;
    if (input.isControlModDown(true) || input.isAltModDown(true) || input.isMetaModDown(true))
        return;
    if (!invertTool || !invertTool())
        return;
    // The hint is set before the change it names, as in the paste methods.
    History::setUndoHint("Invert Color");
    mSurface->channel(0).toggleInvert();
    redoUI();
    surfaceChanged(nullptr);
    if (repaintFloodFill)
        repaintFloodFill();
}

// ---- Colour sampler ----

void MaterialSurfaceEditor::toggleColorSampler()
{
    // There is one sampler for the whole program, so its callbacks belong to whoever started the
    // current run; mSampling says whether that is this editor.
    ColorSampler& sampler = ColorSampler::get();
    if (mSampling) {
        mSampling = false;
        if (mSamplerButton)
            mSamplerButton->setLit(false);
        // The flag and the callbacks are cleared before setInactive, so that ending the run can't
        // call back into this method, which would then find mSampling false and start a new one.
        sampler.mSelectCallback = ControlCallback();
        sampler.mPreviewCallback = ControlCallback();
        sampler.mCancelCallback = ControlCallback();
        if (sampler.waitingForInput())
            sampler.setInactive();
        return;
    }
    // A run that someone else started is left alone, callbacks included.
    if (!mSurface || sampler.waitingForInput())
        return;
    // Choosing a colour applies the samples and then ends the run; a preview applies them and lets
    // the run go on.
    sampler.mSelectCallback = [this] {
        applyColorSamples();
        toggleColorSampler();
    };
    sampler.mPreviewCallback = [this] { applyColorSamples(); };
    sampler.mCancelCallback = [this] { toggleColorSampler(); };
    ColorSampler::ColorTarget target(ColorSampler::kDefaultChannel, ColorSampler::kDefaultChannel);
    // The mask is fixed when the run starts, while applyColorSamples asks for the shown channels
    // again each time. A channel hidden during the run is therefore not written.
    target.channelMask = shownChannels().word();
    mSampling = sampler.spawnActive(target);
    if (mSamplerButton)
        mSamplerButton->setLit(mSampling);
    // When the sampler refuses to start, the callbacks are taken back at once. The destructor
    // cleans up only while mSampling is set, so they would otherwise go on pointing at an editor
    // that is gone.
    if (!mSampling) {
        sampler.mSelectCallback = ControlCallback();
        sampler.mPreviewCallback = ControlCallback();
        sampler.mCancelCallback = ControlCallback();
    }
}

// Writes the valid samples of the shown channels and returns whether there were any. Listeners
// hear once for all of them, and not at all when nothing was set.
bool MaterialSurfaceEditor::applyColorSamples()
{
    if (!mSurface)
        return false;
    const ColorSampler::ColorSamples& samples = ColorSampler::get().mSamples;
    const ChannelBitmask shown = shownChannels();
    bool changed = false;
    for (int32_t c = shown.firstOrdered(); c < kChannelCount; c = shown.nextOrdered(c))
        if (samples[size_t(c)].valid) {
            mSurface->setColor(c, samples[size_t(c)].color);
            changed = true;
        }
    if (changed)
        surfaceChanged(nullptr);
    return changed;
}

// ---- Clipboard ----

void MaterialSurfaceEditor::copyToClipboard()
{
    if (!mSurface)
        return;
    SmartReference<CopyPayload> payload(new CopyPayload(kPayloadKind));
    {
        // The surface comes first and the "Mat" block after it; readClipboardSurface reads in the
        // same order, so the two have to change together. The inner scope ends the serializer
        // before the payload goes to the clipboard.
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        mSurface->write(serializer);
        // The reference material travels as its text form, so that a program without
        // it makes it on paste; without a reference the block has no fields.
        WriteBlock block("Mat", serializer);
        if (const Material* material = mSurface->getMaterial().get()) {
            block.write("str", material->toString(Serializer::HintCopyPaste));
            block.write("name", material->name);
        }
        block.commit();
    }
    // Emptied once, ahead of both the picture and the payload: clearing between them would lose
    // the first.
    WindowSystem::clearClipboard();
    // What the preview shows goes along as a picture for other programs.
    if (SmartReference<Image> picture = previewPicture())
        WindowSystem::copyToClipboard(picture, true);
    if (!WindowSystem::addPayloadToClipboard(payload))
        Log::warning("Copy Surface Data: the clipboard could not take the surface");
}

// Null when there is no texture yet, when the renderer isn't running, or when the picture can't be
// read back or converted; the surface is then copied without a picture.
SmartReference<Image> MaterialSurfaceEditor::previewPicture() const
{
    const SmartReference<TextureResource> texture = mPreviewBox ? mPreviewBox->getTexture() : nullptr;
    if (!texture || !rux::Render::getInitialized())
        return nullptr;
    // Read back bottom row first, as images keep their rows; the clipboard writes them
    // upright. The box holds linear values the display encodes: the picture gets the
    // encoding it is seen with.
    SmartReference<Image> picture = LayerPaintSupport::downloadTexture(texture.get(), false);
    if (!picture || !ImageEditor::linearTosRGB(picture.get()))
        return nullptr;
    if (picture->getFormat() == ImageFormat::BGRA8)
        return picture;
    if (picture->getFormat() != ImageFormat::RGBA8)
        return nullptr;
    SmartReference<Image> bgra(Image::create(ImageDesc(picture->getWidth(), picture->getHeight(), ImageFormat::BGRA8)));
    if (!bgra)
        return nullptr;
    for (uint32_t y = 0; y < picture->getHeight(); ++y) {
        // Each image is stepped by its own row size, as the two may pad their rows differently.
        // The 64-bit product keeps the offset from wrapping in a very large picture.
        const uint8_t* from = picture->getData() + uint64_t(y) * picture->getRowSize();
        uint8_t* to = bgra->getData() + uint64_t(y) * bgra->getRowSize();
        for (uint32_t x = 0; x < picture->getWidth(); ++x, from += 4, to += 4) {
            // Red and blue change places: the RGBA bytes 10, 20, 30, 255 become 30, 20, 10, 255.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    return bgra;
}

namespace {

// The clipboard's surface, read in full with its "Mat" block (the reference material's
// text and name, empty without one); false without a payload.
bool readClipboardSurface(MaterialSurface& out, std::string* materialText = nullptr, std::string* materialName = nullptr)
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(MaterialSurfaceEditor::kPayloadKind);
    if (!payload)
        return false;
    // Relative texture paths resolve against the copying program's project folder.
    ResourceLocator::PasteScope locator(payload->projectDir);
    Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
    out.read(serializer, false);
    {
        // The block is opened even when the caller wants neither field, as in pasteChannel.
        ReadBlock block("Mat", serializer);
        if (materialText)
            block.read("str", materialText);
        if (materialName)
            block.read("name", materialName);
    }
    // Comes after all the reading but while the paste scope above is still alive, so that a path
    // resolved at either step sees the copying project's folder.
    out.load();
    return true;
}

// The pasted reference material: the editor scene's material of the name, else one
// made from the copied text and stored there (under a free name when that one is
// taken by another material); null without either.
SmartReference<Material> pastedReference(const std::string& text, const std::string& name)
{
    // Without a main editor, a scene or a name there is no place to look or nothing to look for. A
    // copied text without a name is therefore not used.
    Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
    if (!scene || name.empty())
        return nullptr;
    if (Material* held = scene->materials.get(name.c_str()))
        return SmartReference<Material>(held);
    if (text.empty())
        return nullptr;
    return scene->materials.create(name.c_str(), text.c_str(), true);
}

}  // namespace

// Asks only whether a payload of this kind is there and doesn't read it. The surface menu uses the
// answer for the whole surface, not just for one channel.
bool MaterialSurfaceEditor::canPasteChannel() const
{
    return bool(WindowSystem::getPayloadFromClipboard(kPayloadKind));
}

bool MaterialSurfaceEditor::pasteFromClipboard()
{
    // Read into a surface of its own first, so a failed read leaves the edited surface and the
    // undo hint as they were.
    MaterialSurface pasted;
    std::string text, name;
    if (!mSurface || !readClipboardSurface(pasted, &text, &name))
        return false;
    History::setUndoHint("Paste Surface Data");
    // The copied reference, made here when this program lacks it; the channels keep
    // the value sources that were read.
    if (!pasted.getMaterial()) {
        const std::string wanted = name.empty() ? pasted.unresolvedMaterialName : name;
        if (SmartReference<Material> material = pastedReference(text, wanted)) {
            // The value sources are saved and written back around setMaterial, so whatever it does
            // to chMode doesn't reach the pasted channels.
            uint32_t modes[kChannelCount];
            for (int32_t c = 0; c < kChannelCount; ++c)
                modes[c] = pasted.channel(c).chMode;
            pasted.setMaterial(material, false);
            for (int32_t c = 0; c < kChannelCount; ++c)
                pasted.channel(c).chMode = modes[c];
            pasted.unresolvedMaterialName.clear();
        }
    }
    // This editor keeps its own kind of projection where the pasted one does not fit.
    const Projector kept = mSurface->projector;
    *mSurface = pasted;
    // The assignment above replaced the projector along with everything else, so the old one is
    // put back and the drawer then takes over the pasted one if it fits. Without a drawer the
    // surface keeps its own projection.
    mSurface->projector = kept;
    if (mProjectorDrawer)
        mProjectorDrawer->copyIfCompatible(pasted.projector);
    updateMaterialLabel();
    updateMaterialOverlay();
    redoUI();
    surfaceChanged(nullptr);
    return true;
}

// Takes the reference alone and leaves the channels' pasted values unused. When the copied surface
// has no reference, null goes on to setReference, and the result is still true because a payload
// was found.
bool MaterialSurfaceEditor::pasteRefMaterial()
{
    MaterialSurface pasted;
    std::string text, name;
    if (!mSurface || !readClipboardSurface(pasted, &text, &name))
        return false;
    SmartReference<Material> material = pasted.getMaterial();
    if (!material)
        material = pastedReference(text, name.empty() ? pasted.unresolvedMaterialName : name);
    setReference(material, "Paste Material Reference");
    return true;
}

bool MaterialSurfaceEditor::pasteChannel(int32_t channel)
{
    MaterialSurface pasted;
    if (!mSurface || channel < 0 || channel >= kChannelCount || !readClipboardSurface(pasted))
        return false;
    char label[96];
    std::snprintf(label, sizeof label, "Paste %s Data", getChannelName(channel));
    History::setUndoHint(label);
    // The source is the channel of the same number in the copied surface. If the channel has no
    // row at the moment, the value is still pasted and there is just no row to rebuild.
    mSurface->channel(channel) = pasted.channel(channel);
    if (ChannelEditor* row = mChannelEditors[size_t(channel)])
        row->markForRebuild();
    surfaceChanged(&mSurface->channel(channel));
    return true;
}

ContextMenu* MaterialSurfaceEditor::createContextMenu(float x, float y, const Input& input)
{
    if (!mSurface)
        return AutoWindow::createContextMenu(x, y, input);
    return makeSurfaceMenu();
}

ContextMenu* MaterialSurfaceEditor::makeSurfaceMenu()
{
    auto* menu = new ContextMenu();
    ControlCallback copy, paste;
    copy = [this] { copyToClipboard(); };
    paste = [this] { pasteFromClipboard(); };
    menu->addItem("Copy Surface Data", copy);
    const unsigned pasteItem = menu->addItem("Paste Surface Data", paste);
    // Asked once, when the menu is made, so the item doesn't query the clipboard each time its
    // state is needed. If the clipboard changes while the menu is open, pasteFromClipboard looks
    // again for itself.
    const bool canPaste = canPasteChannel();
    menu->setEnabledFunc(int(pasteItem), [canPaste](int) { return canPaste; });
    return menu;
}

// ---- Drops ----

int32_t MaterialSurfaceEditor::channelForSuffix(const std::string& upperSuffix)
{
    // Both sides are reduced by keyOf, so case, spaces and dots don't matter. Each channel is
    // tried with its name at limits 0 to 3, and the lowest channel number wins if two share a
    // shortened name. An empty key is refused first, as it could match a name without letters or
    // digits.
    const std::string key = keyOf(upperSuffix.c_str());
    if (key.empty())
        return -1;
    for (int32_t c = 0; c < kChannelCount; ++c)
        for (uint32_t level = 0; level <= 3; ++level)
            if (keyOf(getLimitedChannelName(c, level)) == key)
                return c;
    return -1;
}

bool MaterialSurfaceEditor::applyDroppedFile(const std::string& path, std::vector<std::string>& handled)
{
    // Each path gets one try per drop, compared as exact text. It is noted before anything can
    // fail, so a file that no row wants or that can't be loaded isn't tried again when its folder
    // is searched.
    if (std::find(handled.begin(), handled.end(), path) != handled.end())
        return false;
    handled.push_back(path);
    const std::string suffix = suffixOf(path);
    if (suffix.empty())
        return false;
    // Match first, load after: a file no row wants is never read. The name's keyword
    // names a material slot ("crate_BaseColor" the albedo's); the row whose channel the
    // selected project links to that slot takes it, else the row the suffix names.
    int32_t channel = -1;
    const uint32_t slot = getSubroutineFromPath(path.c_str());
    if (const LayerProject* project = LayerProject::selected; project && slot < TextureSetPlan::kSlots) {
        const MaterialLinker linker = project->makeMaterialLinker();
        // Only channels with a row are considered, and the first one linked to the slot ends the
        // search. A slot of kSlots or more skips this step.
        for (int32_t c = 0; c < kChannelCount && channel < 0; ++c)
            if (mChannelEditors[size_t(c)] && linker.getChannelSubroutineSlot(c) == slot)
                channel = c;
    }
    if (channel < 0)
        channel = channelForSuffix(suffix);
    // The suffix can name a channel that isn't shown. There is no row for it then, and the custom
    // rows get their chance.
    ChannelEditor* channelRow = channel >= 0 ? mChannelEditors[size_t(channel)] : nullptr;
    std::vector<ChannelEditor*> customRows;
    // A custom row's fileKey is compared as it stands with the upper-case suffix, so it has to be
    // given in upper case. Without a fileKey the row's name serves: one named "Flow" takes
    // "crate_flow.png". Several rows can match, and all of them get the same texture set.
    if (!channelRow)
        for (ChannelEditor* row : mCustomEditors)
            if (row->getDesc().fileKey == suffix || (row->getDesc().fileKey.empty() && upper(row->getDesc().name) == suffix))
                customRows.push_back(row);
    if (!channelRow && customRows.empty())
        return false;
    SmartReference<TextureResource> texture = loadTexture ? loadTexture(path) : SmartReference<TextureResource>();
    if (!texture) {
        Log::warning("Unable to load texture %s", path.c_str());
        return false;
    }
    SmartReference<TextureResourceSet> set = TextureResourceSet::create(texture);
    if (channelRow) {
        channelRow->setTextures(set, true);
        return true;
    }
    for (ChannelEditor* row : customRows)
        row->setTextures(set, true);
    return true;
}

bool MaterialSurfaceEditor::applyDroppedFiles(const std::vector<std::string>& dropped)
{
    if (!mSurface || dropped.empty())
        return false;
    std::vector<std::string> files;
    // A single dropped folder is replaced by the image files in it. When several paths are dropped
    // they are taken as they are, so a folder among them isn't opened.
    if (dropped.size() == 1 && isFolder(dropped.front())) {
        FileSystem::listDirectory(files, dropped.front().c_str(), FileType::IMAGE_ALL);
    } else {
        files = dropped;
    }
    if (files.size() > kMaxDroppedFiles)
        files.resize(kMaxDroppedFiles);
    std::vector<std::string> handled;
    bool used = false;
    // The call stands on the left of the "or" on purpose: the other way round, the first file used
    // would keep the rest from being applied.
    for (const std::string& path : files)
        used = applyDroppedFile(path, handled) || used;
    // The maps beside a dropped file come along ("crate_Albedo.png" brings
    // "crate_Normal.png"); only image files are listed, and only so many.
    if (!isFolder(dropped.front())) {
        // Just the first dropped path's folder is searched. The handled list is shared with the
        // loop above, so paths already tried there are passed over.
        std::vector<std::string> siblings;
        if (FileSystem::listDirectory(siblings, folderOf(dropped.front()).c_str(), FileType::IMAGE_ALL)) {
            if (siblings.size() > kMaxSiblingFiles)
                siblings.resize(kMaxSiblingFiles);
            for (const std::string& path : siblings)
                applyDroppedFile(path, handled);
        }
    }
    // One notice covers the whole drop, after the rows have their textures.
    if (used)
        surfaceChanged(nullptr);
    return used;
}

bool MaterialSurfaceEditor::dragHover(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y;
    if (!mSurface)
        return false;
    if (const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        if (library->nodeKind == DragPayloadLibrary::kKindMaterial)
            return true;
        // Other library items only onto a decal layer's surface.
        const LayerProject* project = LayerProject::selected;
        // Each step may be missing: no selected project, no active layer, or a layer without an
        // effect all give no highlight.
        const Layer* active = project ? project->getActiveLayer() : nullptr;
        return active && active->effect && active->effect->getType() == kEffectTypeDecal;
    }
    // Material and file drops are taken without a hover highlight.
    return false;
}

// Returns whether the drop was taken. The payload is tried as a scene material, then as a library
// item, then as files, and any other kind is refused. The position is ignored, which is why the
// preview box can pass 0, 0.
bool MaterialSurfaceEditor::dragDropped(float x, float y, const SmartReference<DragPayload>& payload)
{
    (void)x, (void)y;
    if (!mSurface)
        return false;
    if (const auto* dragged = dynamic_cast<const DragPayloadMaterial*>(payload.get())) {
        if (!dragged->material)
            return false;
        setReference(dragged->material, "Set Reference Material");
        return true;
    }
    if (const auto* library = dynamic_cast<const DragPayloadLibrary*>(payload.get())) {
        if (library->nodeKind != DragPayloadLibrary::kKindMaterial)
            return false;
        // A library material stays a file reference: named by its path, in no set.
        Scene* scene = Editor::Main ? Editor::Main->getScene() : nullptr;
        // An empty set to call createFromLQMat on when there is no scene, so a library material
        // can be read without one.
        MaterialSet own;
        SmartReference<Material> material =
            (scene ? scene->materials : own).createFromLQMat(library->path.c_str(), library->path.c_str(), false);
        if (!material) {
            Log::warning("The library material %s could not be read", library->path.c_str());
            return false;
        }
        setReference(material, "Set Reference Material");
        return true;
    }
    const auto* files = dynamic_cast<const DragPayloadFiles*>(payload.get());
    if (!files)
        return false;
    History::setUndoHint("Set Surface Textures");
    return applyDroppedFiles(files->paths);
}

}  // namespace qorv
