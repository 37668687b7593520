/*
 * Handles what a user does to a texture box: its buttons, viewport preview, drag and drop, context
 * menu and clipboard. The static button handlers get the box back from the user pointer and then
 * work on its tracked slots, which hold either single textures or texture sets depending on isSet.
 * New textures from a file dialog, a drop or a paste enter through setTexture or setTextures,
 * while reloads and resource events refresh what is already there. Preview state lives outside the
 * box, in the viewport guides, so the handlers ask the guides what is being shown.
 */
#include "app/WindowSystem.h"
#include "app/WindowSystemPayload.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "gui/ContextMenu.h"
#include "gui/DragPayloadFiles.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/ui/TextureBoxInternal.h"
#include "image/ui/UIServices.h"
#include "library/LibraryControls.h"
#include "render/VPGuides.h"
#include "scene/Event.h"
#include "scene/History.h"

#include <algorithm>

namespace qorv {

namespace {

// Copy, paste and the check that enables the paste item must all use this same kind, or a copied
// texture would not be found again.
constexpr const char* kPayloadKind = "Texture";

// Gives an empty string, not null, for a missing resource or key, so callers can test the first
// character with [0] or build a std::string without a null check. The pointer is whatever getKey()
// returned, not a copy.
const char* actionsNameOf(const Resource* resource)
{
    return resource && resource->getKey() ? resource->getKey() : "";
}

template <typename F>
ControlCallback callbackOf(F f)
{
    ControlCallback cb;
    cb = std::move(f);
    return cb;
}

// Compares by content, since the name is turned into a std::string first; name must therefore not
// be null, which actionsNameOf ensures.
bool listHas(const std::vector<std::string>& list, const char* name)
{
    return std::find(list.begin(), list.end(), std::string(name)) != list.end();
}

}  // namespace

// ---- Buttons and thumbnail ----

void TextureBox::onOpen(Control*, void* user)
{
    auto* box = static_cast<TextureBox*>(user);
    // A box without a file link refuses to open a file unless allowOpenUnlinked is set. That
    // permission lasts for one successful open: it is reset at the end, but a cancelled dialog
    // returns early and leaves it set.
    if (box->noFileLink() && !box->allowOpenUnlinked)
        return;
    // A 2D box offers every image type, while a box of any other texture type offers DDS files
    // only.
    FileType::TypeList types = box->desc.type == rux::TEXTURE_2D ? FileType::IMAGE_ALL : FileType::TypeList(FileType::TYPE_DDS);
    std::vector<std::string> chosen;
    if (!FileSystem::fileOpen(chosen, types) || chosen.empty())
        return;
    box->setTexture(chosen[0].c_str(), true);
    UIServices::advanceChangeCounter();
    UIServices::requestHistoryCheck();
    box->allowOpenUnlinked = false;
}

// Reloads each filled slot, through the box's own reload hook if one is set and the resource's
// reload otherwise, then brings the box up to date from slot 0. The change counter advances once
// at most, however many slots changed.
void TextureBox::onReload(Control*, void* user)
{
    auto* box = static_cast<TextureBox*>(user);
    bool changed = false;
    for (size_t i = 0; i < box->slotCount(); ++i) {
        if (box->isSet) {
            SetRef set = box->slotSet(i);
            if (!set)
                continue;
            // The |= evaluates its right side even when changed is already true, so a change in
            // the first slot does not stop later ones from reloading.
            changed |= box->reloadSet ? box->reloadSet(*set, box->desc, box->loadFlags)
                                      : set->reload(box->desc, box->loadFlags);
        } else {
            TextureRef texture = box->slotTexture(i);
            if (!texture)
                continue;
            changed |= box->reloadTexture ? box->reloadTexture(*texture, box->desc, box->loadFlags) : texture->reload();
        }
    }
    if (box->isSet) {
        if (!box->tracked.empty()) {
            // The preview window is matched by the address of the tracked SetRef, not by the set
            // it holds. The std::get relies on isSet meaning that tracked holds SetRef pointers.
            if (TextureBoxPreview* preview = textureBoxState().previewWindow.get())
                preview->updateIf(std::get<SetRef*>(box->tracked[0]));
            box->setTextureUpdateControls(box->slotSet(0), false, true);
        }
    } else {
        TextureRef first = box->slotTexture(0);
        // The file on disk changed kind (a 2D image became a cube map): the slot can no
        // longer hold it.
        if (first && first->getDesc().type != box->desc.type)
            box->setTexture(TextureRef(), true);
    }
    if (changed)
        UIServices::advanceChangeCounter();
}

void TextureBox::onEdit(Control* sender, void* user)
{
    auto* box = static_cast<TextureBox*>(user);
    const ControlCallback& edit = box->editCallback;
    // A callback counts as set if one of its three forms is filled, and it then replaces the
    // default of launching the texture's file. Without a callback, a texture with no name does
    // nothing.
    if (edit.function || edit.action || edit.controlAction) {
        edit(sender);
        return;
    }
    TextureRef texture = box->getFirstTexture();
    if (texture && actionsNameOf(texture.get())[0])
        FileSystem::launchFile(actionsNameOf(texture.get()), true);
}

void TextureBox::onClear(Control*, void* user)
{
    static_cast<TextureBox*>(user)->clearTexture();
}

void TextureBox::onPreviewViewport(Control* sender, void* user)
{
    auto* box = static_cast<TextureBox*>(user);
    auto* button = dynamic_cast<Button*>(sender);
    // This must be asked before the callback runs, because it compares the current preview with
    // this box's texture and so tells what the click will lead to. If the texture is not yet
    // previewed, the answer is true and the callback is expected to start it; if it is already
    // shown, the answer is false and the click turns it off.
    bool lit = box->shouldPreviewButtonBeLit();
    if (button)
        button->setLit(lit);
    box->previewViewportCallback(box);
    if (lit) {
        // One button is watched at a time, so the one lit earlier goes dark when another box takes
        // over the preview. The button must be read here, before setWatchedButton replaces it.
        Button* previous = VPGuideTexturePreviewBase::getWatchedButton();
        if (previous && previous != button)
            previous->setLit(false);
    }
    VPGuideTexturePreviewBase::setWatchedButton(button);
}

// Optional hook that tells how a material maps its textures; while it is unset, previewInViewport
// assumes UV.
Function<MaterialTextureMode(const Material*)> TextureBox::materialTextureMode;

// Picks a guide by mapping mode and toggles it: a second call with the same material and texture
// clears the preview. forceTexturePreview skips the UDIM and triplanar guides, and a UDIM material
// in a box of single textures also falls through to the plain guide, with the box's first texture.
void TextureBox::previewInViewport(Material* material, MatFieldEnum* channel, bool forceTexturePreview,
                                   bool ignoreTransforms)
{
    const MaterialTextureMode mode = materialTextureMode ? materialTextureMode(material) : MaterialTextureMode::UV;
    // Only a box of sets has a set to show through the UDIM guide.
    if (mode == MaterialTextureMode::UDIM && !forceTexturePreview && isSet) {
        auto* guide = VPGuide::findFirst<VPGuideTextureSetPreview>();
        if (!guide)
            return;
        SetRef set = getTextures();
        if (guide->compare(material, set.get()))
            guide->clearPreview(false);
        else
            guide->previewMaterialTextures(material, set.get(), channel);
        return;
    }
    TextureRef texture = getFirstTexture();
    if (mode == MaterialTextureMode::Triplanar && !forceTexturePreview) {
        auto* guide = VPGuide::findFirst<VPGuideTextureTriplanarPreview>();
        if (!guide)
            return;
        if (guide->compare(material, texture.get()))
            guide->clearPreview(false);
        else
            guide->previewMaterialTexture(material, texture.get(), channel);
        return;
    }
    auto* guide = VPGuide::findFirst<VPGuideTexturePreview>();
    if (!guide)
        return;
    if (guide->compare(material, texture.get())) {
        guide->clearPreview(false);
    } else {
        guide->previewMaterialTexture(material, texture.get(), channel);
        // Set only when a preview starts; the branch that clears one leaves the guide's setting
        // alone.
        guide->setIgnoreTextureTransforms(ignoreTransforms);
    }
}

// True when the matching guide shows something other than slot 0, so it describes the button after
// a click, not before. With nothing previewed, the guide's null differs from a filled slot and the
// result is true. An empty box gives false.
bool TextureBox::shouldPreviewButtonBeLit() const
{
    if (tracked.empty() || !slotHasValue(0))
        return false;
    auto notFound = []() { Log::warning("Requested preview not found among guides"); };
    auto previewedTexture = [&](bool triplanar) -> const TextureResource* {
        // Without a scene nothing counts as previewed, and no warning is logged, unlike the case
        // where a scene exists but the guide is missing.
        if (!UIServices::getScene())
            return nullptr;
        if (triplanar) {
            if (auto* g = VPGuide::findFirst<VPGuideTextureTriplanarPreview>())
                return g->getPreviewedTexture();
        } else if (auto* g = VPGuide::findFirst<VPGuideTexturePreview>()) {
            return g->getPreviewedTexture();
        }
        notFound();
        return nullptr;
    };
    if (isSet) {
        SetRef set = slotSet(0);
        if (textureMode == MaterialTextureMode::UDIM) {
            const TextureResourceSet* previewed = nullptr;
            if (UIServices::getScene()) {
                if (auto* g = VPGuide::findFirst<VPGuideTextureSetPreview>())
                    previewed = g->getPreviewedTextures();
                else
                    notFound();
            }
            return previewed != set.get();
        }
        // Outside UDIM mode a set is represented by its first valid texture, so that is what gets
        // compared with the guide's single texture.
        const TextureResource* first = set->firstValidOrDefault(nullptr);
        return previewedTexture(textureMode == MaterialTextureMode::Triplanar) != first;
    }
    return previewedTexture(textureMode == MaterialTextureMode::Triplanar) != slotTexture(0).get();
}

// ---- Resource events ----

void TextureBox::handleMaterialEvent(const Event* event)
{
    auto* change = dynamic_cast<const EventResourceChange*>(event);
    if (!change || tracked.empty() || !slotHasValue(0))
        return;
    if (!isSet) {
        if (listHas(change->textureNames, actionsNameOf(slotTexture(0).get())))
            changeCallback(this);
        return;
    }
    SetRef set = slotSet(0);
    if (listHas(change->textureSetNames, actionsNameOf(set.get()))) {
        if (TextureBoxPreview* preview = textureBoxState().previewWindow.get())
            preview->updateIf(std::get<SetRef*>(tracked[0]));
        setTextureUpdateControls(set, false, true);
    }
    for (const TextureRef& entry : set->getEntries())
        if (entry && listHas(change->textureNames, actionsNameOf(entry.get()))) {
            // The break keeps this to one call per event: if three textures of the set are listed,
            // changeCallback still runs once.
            changeCallback(this);
            break;
        }
}

// ---- Drag and drop ----

bool TextureBox::dragHover(float, float, const SmartReference<DragPayload>& payload)
{
    auto* library = dynamic_cast<DragPayloadLibrary*>(payload.get());
    return library && library->nodeKind == DragPayloadLibrary::kKindTexture;
}

bool TextureBox::dragDropped(float, float, const SmartReference<DragPayload>& payload)
{
    if (!payload)
        return false;
    std::string path;
    if (auto* library = dynamic_cast<DragPayloadLibrary*>(payload.get())) {
        if (library->nodeKind != DragPayloadLibrary::kKindTexture)
            return false;
        desc.renderTarget = false;
        path = library->path;
    } else if (auto* files = dynamic_cast<DragPayloadFiles*>(payload.get())) {
        // Of several dropped files only the first is used, and the drop is refused if that one is
        // not an image type.
        if (files->paths.empty())
            return false;
        path = files->paths[0];
    } else {
        return false;
    }
    if (!FileType::fileIsOfType(path.c_str(), FileType::IMAGE_ALL))
        return false;
    setTexture(path.c_str(), true);
    UIServices::advanceChangeCounter();
    return true;
}

// ---- Context menu, copy and paste ----

ContextMenu* TextureBox::createContextMenu(float, float, const Input&)
{
    auto* menu = new ContextMenu();
    TextureRef texture = getFirstTexture();
    // These flags are taken when the menu is built and captured by value, as is the texture
    // reference. The paste item instead looks at the clipboard whenever its enabled function runs.
    // The copy and paste actions hold a plain pointer to the box, which must still exist when they
    // run.
    const bool agreed = valuesAgree;
    const bool full = valuesAgree && !anyEmpty;
    const bool named = texture && actionsNameOf(texture.get())[0];
    int showFile = int(menu->addItem("Show File", callbackOf([texture]() {
        std::string folder = FileSystem::getDirectoryOf(actionsNameOf(texture.get()));
        FileSystem::launchFile(folder.c_str(), true);
    })));
    menu->setEnabledFunc(showFile, [agreed, named](int) { return agreed && named; });
    int copy = int(menu->addItem("Copy Texture", callbackOf([this, texture]() { copyTexture(texture); })));
    menu->setEnabledFunc(copy, [texture, full](int) { return texture && full; });
    int paste = int(menu->addItem("Paste Texture", callbackOf([this]() { pasteTexture(); })));
    menu->setEnabledFunc(paste, [](int) { return canPasteTexture(); });
    return menu;
}

bool TextureBox::canPasteTexture()
{
    return bool(WindowSystem::getPayloadFromClipboard(kPayloadKind));
}

// Offers the texture in two forms: a BGRA8 picture for other programs, and a payload with name and
// description that pasteTexture reads. The forms are independent, so a failed download or
// conversion still leaves the reference.
void TextureBox::copyTexture(const TextureRef& texture) const
{
    // Clearing comes first, so copying a null texture leaves an empty clipboard and the two forms
    // added below do not mix with older content.
    WindowSystem::clearClipboard();
    if (!texture)
        return;
    SmartReference<Image> image = LayerPaintSupport::downloadTexture(texture.get(), false);
    if (image) {
        // Two-channel images are reduced to R8 before the BGRA8 step. Either conversion may yield
        // null, hence the check after each.
        if (image->getDesc().format == rux::PIXEL_FORMAT_RG8 || image->getDesc().format == rux::PIXEL_FORMAT_RG16)
            image = ImageEditor::convertPixelFormat(image.get(), rux::PIXEL_FORMAT_R8);
        if (image) {
            SmartReference<Image> bgra = image->getDesc().format == rux::PIXEL_FORMAT_BGRA8
                                             ? image
                                             : ImageEditor::convertPixelFormat(image.get(), rux::PIXEL_FORMAT_BGRA8);
            if (bgra)
                WindowSystem::copyToClipboard(bgra, false);
        }
    }
    std::string name = actionsNameOf(texture.get());
    // A name of four characters or fewer gets no payload, so such a texture travels as a picture
    // only.
    if (name.size() > 4) {
        SmartReference<CopyPayload> payload(new CopyPayload(kPayloadKind));
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        // The block tag and the keys "name" and "str" must match those read in pasteTexture.
        WriteBlock block("Tex", serializer);
        block.write("name", name);
        block.write("str", texture->toStringDesc(true));
        if (block.commit())
            WindowSystem::addPayloadToClipboard(payload);
    }
}

void TextureBox::pasteTexture()
{
    SmartReference<PastePayload> payload = WindowSystem::getPayloadFromClipboard(kPayloadKind);
    if (!payload)
        return;
    std::string name, text;
    {
        Serializer serializer(&payload->stream, Serializer::HintCopyPaste);
        ReadBlock block("Tex", serializer);
        // A payload of this kind without the block is not one of ours: leave the box.
        if (!block.found())
            return;
        block.read("name", &name);
        block.read("str", &text);
    }
    TextureRef texture;
    // A texture already registered under this name is shared rather than created again. The type
    // check makes the static_cast valid; a name that belongs to another kind of resource falls
    // back to the description text.
    Resource* registered = name.empty() ? nullptr : Resource::get(name.c_str());
    if (registered && registered->getType() == TextureResource::kType)
        texture = TextureRef(static_cast<TextureResource*>(registered));
    else
        texture = TextureResource::createFromDesc(text.c_str(), rux::TextureDesc(), 0, nullptr, true);
    // The same type check as a load by path: a cube map never lands in a 2D slot.
    if (texture && texture->getDesc().type != desc.type) {
        Log::info("cannot use image %s in TextureBox (wrong type)", name.c_str());
        return;
    }
    if (isSet) {
        // In UDIM mode the set is built by createAndScan from the pasted texture, otherwise by
        // create. A null texture stores an empty set reference instead of a set.
        SetRef set = textureMode == MaterialTextureMode::UDIM ? TextureResourceSet::createAndScan(texture)
                                                              : TextureResourceSet::create(texture);
        setTextures(texture ? set : SetRef(), true);
    } else {
        setTexture(texture, true);
    }
    History::setUndoHint("Paste Texture");
}

}  // namespace qorv
