/*
 * Lets the user view, load, switch off and clear a texture or texture set that lives in the
 * caller's own reference. Binding stores pointers to those references, one slot each, and rebuilds
 * the child controls; they must stay valid while bound, since later writes go straight through
 * them. New values pass through writeEverySlot, then the thumbnail, then updateButtonsAndLabels,
 * which also fires the callbacks. Switching a slot off empties the caller's reference and keeps
 * the value in a stash, so tracked, stashed, enabled and previousEnabled are matched by index. The
 * options and preview windows are shared by the boxes through textureBoxState.
 */
#include "image/ui/TextureBox.h"

#include "app/WindowSystem.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ImageBox.h"
#include "gui/Text.h"
#include "gui/Theme.h"
#include "image/ui/PictureWindow.h"
#include "image/ui/TextureBoxInternal.h"
#include "image/ui/UIServices.h"
#include "scene/History.h"

namespace qorv {

// ---- GUI images of texture resources ----

class GUITextureOfResource : public GUITexture {
public:
    // Needs a non-null resource; guiTextureFor checks before it gets here. Without a valid device
    // texture the pointer stays null while the name and size are still filled in.
    explicit GUITextureOfResource(const SmartReference<TextureResource>& resource) : mResource(resource)
    {
        const rux::TextureDesc& d = resource->getDesc();
        name = resource->getName();
        width = d.width;
        height = d.height;
        texture = resource->getTexture().valid() ? &resource->getTexture() : nullptr;
    }
    const SmartReference<TextureResource>& getResource() const { return mResource; }

private:
    // Holds the resource for as long as this image lives, because the base's texture pointer
    // points into it.
    SmartReference<TextureResource> mResource;
};

SmartReference<GUITexture> guiTextureFor(const SmartReference<TextureResource>& texture)
{
    if (!texture)
        return nullptr;
    return SmartReference<GUITexture>(new GUITextureOfResource(texture));
}

// Gives null for a null image and for GUI textures of another class, such as the empty and mixed
// pictures, so a caller can tell a real texture from a placeholder.
TextureResource* resourceOfGUITexture(const GUITexture* image)
{
    auto* of = dynamic_cast<const GUITextureOfResource*>(image);
    return of ? of->getResource().get() : nullptr;
}

namespace {

// Never returns null: a missing resource and a missing key both give an empty string, so callers
// can test the first character directly.
const char* boxNameOf(const Resource* resource)
{
    return resource && resource->getKey() ? resource->getKey() : "";
}

TextureResource* firstEntry(const TextureResourceSet* set)
{
    return set ? set->firstValidOrDefault(nullptr) : nullptr;
}

// A UDIM overlay only makes sense for a set that really spans tiles.
bool isUdimCandidate(const TextureResourceSet* set, const TextureResource* first)
{
    // Tile 0 rules a texture out. Beyond that, a set counts when it has several entries or a key
    // of its own: a lone tile 1001 in a set without a key gets no overlay.
    return first && first->getTile() != 0 && set && (set->getEntries().size() > 1 || boxNameOf(set)[0]);
}

// Ties the cursor to a scope, so an early return, as on a refused image, also puts the previous
// one back.
struct CursorScope {
    CursorScope() { WindowSystem::pushMouseCursor(9); }
    ~CursorScope() { WindowSystem::popMouseCursor(); }
};

}  // namespace

// ---- Construction ----

TextureBox::TextureBox(const char* label, bool isSetKind, uint32_t buttonBits) : isSet(isSetKind), buttons(buttonBits)
{
    // One slot is assumed to be on from the start. trackValues relies on this entry and adds just
    // the ones beyond it.
    enabled = {1};
    previousEnabled = {1};
    setText(label ? label : "");
    TextureBoxState& state = textureBoxState();
    // The shared list gets its first entry from whichever box is built first, so it is never empty
    // once a box exists.
    if (state.options.empty())
        state.options.emplace_back(new TextureOptions());
}

TextureBox::~TextureBox()
{
    // The shared state holds a plain pointer to the box whose options are open. It is reset before
    // the window is hidden, so nothing that runs during the hiding finds a box that is being
    // destroyed.
    TextureBoxState& state = textureBoxState();
    if (state.currentOptionsBox == this) {
        state.currentOptionsBox = nullptr;
        if (state.optionsWindow && UIServices::isWindowVisible(kOptionsWindowId))
            UIServices::hideWindow(kOptionsWindowId);
    }
    if (!tracked.empty() && state.previewWindow)
        closePreviewWatching(this, true);
}

// ---- Slots ----

TextureBox::TextureRef TextureBox::slotTexture(size_t slot) const
{
    if (slot >= tracked.size())
        return nullptr;
    // The variant holds the kind that was bound, and std::get throws on the other one. Callers
    // therefore look at isSet before choosing between this and slotSet.
    return *std::get<TextureRef*>(tracked[slot]);
}

TextureBox::SetRef TextureBox::slotSet(size_t slot) const
{
    if (slot >= tracked.size())
        return nullptr;
    return *std::get<SetRef*>(tracked[slot]);
}

bool TextureBox::slotHasValue(size_t slot) const
{
    return isSet ? bool(slotSet(slot)) : bool(slotTexture(slot));
}

// Does no range check: the index must be below tracked.size(), and the value must hold the kind
// that isSet names.
void TextureBox::writeSlot(size_t slot, const StashedValue& value)
{
    if (isSet)
        *std::get<SetRef*>(tracked[slot]) = std::get<SetRef>(value);
    else
        *std::get<TextureRef*>(tracked[slot]) = std::get<TextureRef>(value);
}

// An empty slot answers with its stash, so a box that is switched off still reports the texture it
// would bring back. Past the end the result is empty but of the right kind, which keeps the
// std::get in the callers from throwing.
TextureBox::StashedValue TextureBox::slotValueOrStashed(size_t slot) const
{
    if (slot >= tracked.size())
        return isSet ? StashedValue(SetRef()) : StashedValue(TextureRef());
    if (slotHasValue(slot))
        return isSet ? StashedValue(slotSet(slot)) : StashedValue(slotTexture(slot));
    return stashed[slot];
}

TextureBox::TextureRef TextureBox::getTexture(int slot) const
{
    if (slot < 0 || size_t(slot) >= tracked.size())
        return nullptr;
    return std::get<TextureRef>(slotValueOrStashed(size_t(slot)));
}

TextureBox::SetRef TextureBox::getTextures(int slot) const
{
    if (slot < 0 || size_t(slot) >= tracked.size())
        return nullptr;
    return std::get<SetRef>(slotValueOrStashed(size_t(slot)));
}

// For a set this is its first valid entry, and like getTexture it also finds a value that is
// switched off.
TextureBox::TextureRef TextureBox::getFirstTexture() const
{
    if (!isSet)
        return getTexture();
    SetRef set = getTextures();
    return TextureRef(firstEntry(set.get()));
}

// ---- Binding ----

void TextureBox::trackValueUpdateControls(const rux::TextureDesc& d, uint32_t flags)
{
    // Binding again starts from nothing: the old children go and the members that point to them
    // are reset before new ones are made. Code that runs in between sees null and skips the
    // control.
    clear();
    thumbnail = nullptr;
    labelCheckBox = nullptr;
    fileNameText = nullptr;
    desc = d;
    loadFlags = flags;

    emptyImage = GUIDraw::createTexture("textureboxempty.tga", 0, 1);
    udimOverlayImage = GUIDraw::createTexture("textureboxudimoverlay.tga", 0, 1);
    mixedImage = GUIDraw::createTexture("textureboxmixed.tga", 0, 1);

    Control::setBounds(GUIRect(0.0f, 0.0f, 165.0f, 36.0f));

    thumbnail = new ImageBox(false);
    thumbnail->setBounds(GUIRect(0.0f, 0.0f, 36.0f, 36.0f));
    thumbnail->setDragSamples(false);
    thumbnail->onClick = ControlCallback(&TextureBox::onOpen, this);
    add(SmartReference<Control>(thumbnail.get()));

    // Volume and cube textures get a caption over the middle of the thumbnail; a 2D texture needs
    // none.
    if (d.type != rux::TEXTURE_2D) {
        SmartReference<Text> kind(new Text(d.type == rux::TEXTURE_3D ? "3D" : "Cube"));
        kind->autoSize();
        GUIRect r = kind->getBounds();
        r.centerIn(thumbnail->getBounds());
        kind->setBounds(r);
        kind->setColor(vec4(0.0f, 0.0f, 0.0f, 0.7f));
        thumbnail->add(SmartReference<Control>(kind.get()));
    }

    std::string label = std::string(getText()) + ": ";
    labelCheckBox = new CheckBox(label.c_str());
    // The check box keeps pointers into the enabled vector. Growing the vector afterwards could
    // move its elements and leave them dangling, which is why trackValues adds its entries before
    // it builds the controls.
    std::vector<uint8_t*> states;
    for (uint8_t& e : enabled)
        states.push_back(&e);
    labelCheckBox->trackMulti<uint8_t, bool>(states, [](uint8_t* e) { return *e != 0; },
                                             [](uint8_t* e, bool v) { *e = v ? 1 : 0; });
    // By the time this runs the check box has already written enabled. onToggle finds what changed
    // by comparing with previousEnabled.
    labelCheckBox->callback = [this]() { onToggle(true); };
    labelCheckBox->getFont().setColor(Theme::textureBoxLabelTextColor);
    labelCheckBox->autoSize();
    {
        GUIRect r = labelCheckBox->getBounds();
        r.shiftTo(40.0f, 18.0f);
        labelCheckBox->setBounds(r);
    }
    add(SmartReference<Control>(labelCheckBox.get()));

    fileNameText = new Text("");
    // Starts with no width or height at the label's right edge. The real rectangle is set in
    // updateButtonsAndLabels, once there is a name to fit.
    float right = labelCheckBox->getBounds().getX1();
    fileNameText->setBounds(GUIRect(right, 28.0f, right, 28.0f));
    fileNameText->setColor(Theme::textureBoxFileNameTextColor);
    fileNameText->setDisableable(true);
    fileNameText->setEnabled(false);
    add(SmartReference<Control>(fileNameText.get()));

    // One row per possible button, in order from left to right. The role names the member that is
    // to point to the button, so a single loop can fill members and positions alike.
    struct ButtonSpec {
        uint32_t bit;
        const char* icon;
        const char* tooltip;
        void (*handler)(Control*, void*);
        Button* TextureBox::*role;
    };
    static const ButtonSpec kButtons[] = {
        {ButtonOptions, "textureboxoptions.tga", "texture_options", &TextureBox::onOptions, &TextureBox::optionsButton},
        {ButtonPreview, "textureboxpreview.tga", "texture_preview", &TextureBox::onPreview, &TextureBox::previewButton},
        {ButtonPreviewViewport, "bakerpreviewoutput.tga", "texture_previewviewport", &TextureBox::onPreviewViewport,
         &TextureBox::previewViewportButton},
        {ButtonEdit, "textureboxedit.tga", "texture_edit", &TextureBox::onEdit, &TextureBox::editButton},
        {ButtonReload, "textureboxreload.tga", "texture_reload", &TextureBox::onReload, &TextureBox::reloadButton},
        {ButtonClear, "textureboxclear.tga", "texture_clear", &TextureBox::onClear, &TextureBox::clearButton},
    };
    // Buttons not asked for stay null, here and in the role members, so later loops over them must
    // test each pointer.
    for (Button*& b : buttonList)
        b = nullptr;
    float x = 38.0f;
    int next = 0;
    for (const ButtonSpec& spec : kButtons) {
        this->*spec.role = nullptr;
        if (!(buttons & spec.bit))
            continue;
        auto* button = new Button();
        SmartReference<Control> keep(button);
        SmartReference<GUITexture> icon = GUIDraw::createIcon(spec.icon);
        button->setIcon(icon.get());
        button->setBounds(GUIRect(x, 0.0f, x + 20.0f, Theme::controlHeight));
        button->callback = ControlCallback(spec.handler, this);
        button->setTooltip(spec.tooltip, false);
        add(keep);
        buttonList[next++] = button;
        this->*spec.role = button;
        x = spec.bit == ButtonOptions ? 60.0f : x + 22.0f;
    }
    GUIRect r = getBounds();
    // The width ends where a further button would start. With options, preview and clear the
    // buttons stand at 38, 60 and 82, and the box becomes 104 wide.
    r.setWidth(x);
    // The base version is called on purpose: the override would refresh the labels from the first
    // slot while the controls are still being built.
    Control::setBounds(r);
}

void TextureBox::trackValue(TextureRef& reference, const rux::TextureDesc& d, uint32_t flags)
{
    // The stash grows together with the slots, since both are read by the same index.
    tracked.emplace_back(&reference);
    stashed.emplace_back(TextureRef());
    trackValueUpdateControls(d, flags);
    // The value is copied before it is written back through the same reference. On a first binding
    // the slot already equals it, so the write counts as unchanged and no callback fires, although
    // notify is true.
    setTexture(TextureRef(reference), true);
    updateOpenWindows();
}

void TextureBox::trackValue(SetRef& reference, const rux::TextureDesc& d, uint32_t flags)
{
    tracked.emplace_back(&reference);
    stashed.emplace_back(SetRef());
    trackValueUpdateControls(d, flags);
    setTextures(SetRef(reference), true);
    updateOpenWindows();
}

void TextureBox::trackValues(const std::vector<TrackedRef>& references, const rux::TextureDesc& d, uint32_t flags)
{
    // Unlike trackValue this writes nothing to the references, so several objects with different
    // textures can be bound and shown as mixed without being altered.
    tracked = references;
    stashed.clear();
    for (size_t i = 0; i < tracked.size(); ++i) {
        stashed.push_back(isSet ? StashedValue(SetRef()) : StashedValue(TextureRef()));
        // The constructor supplied the first entry. On a new box three references add two here,
        // which makes three.
        if (i + 1 < tracked.size()) {
            enabled.push_back(1);
            previousEnabled.push_back(1);
        }
    }
    valuesAgree = true;
    anyEmpty = false;
    if (isSet) {
        SetRef first = slotSet(0);
        for (size_t i = 0; i < tracked.size(); ++i) {
            SetRef v = slotSet(i);
            anyEmpty = anyEmpty || !v;
            // Empty slots agree only with an empty first slot. For A, A the result is true; for A
            // and an empty slot it is false with anyEmpty set; for two empty slots it is true with
            // anyEmpty set.
            valuesAgree = valuesAgree && (v ? (v == first && first) : !first);
        }
        trackValueUpdateControls(d, flags);
        setTextureUpdateControls(first, false, false);
    } else {
        TextureRef first = slotTexture(0);
        for (size_t i = 0; i < tracked.size(); ++i) {
            TextureRef v = slotTexture(i);
            anyEmpty = anyEmpty || !v;
            valuesAgree = valuesAgree && (v ? (v == first && first) : !first);
        }
        // The controls must exist before the values are shown, or the thumbnail and the file name
        // would have nothing to be set on. Both flags are false because binding is not a change.
        trackValueUpdateControls(d, flags);
        setTextureUpdateControls(first, false, false);
    }
    updateOpenWindows();
}

// ---- Writing values ----

template <typename Value>
void TextureBox::writeEverySlot(const Value& value, bool notify)
{
    // Each slot is compared before it is overwritten. With slots A and B, writing A finds a
    // difference in the second one, and the callbacks fire once for the whole write, not once per
    // slot.
    bool unchanged = true;
    for (size_t i = 0; i < tracked.size(); ++i) {
        Value& slot = *std::get<Value*>(tracked[i]);
        unchanged = unchanged && slot == value;
        slot = value;
        stashed[i] = Value();
        if (i < enabled.size())
            enabled[i] = 1;
        // The slot is on again with a new value: a later toggle must not take the (now
        // empty) stash back over it.
        if (i < previousEnabled.size())
            previousEnabled[i] = 1;
    }
    valuesAgree = true;
    anyEmpty = !value;
    // Callbacks need three things: the caller asked for them, some slot really differed, and there
    // is a slot at all.
    bool changed = notify && !unchanged && !tracked.empty();
    setTextureUpdateControls(value, changed, changed);
}

void TextureBox::setTexture(const TextureRef& texture, bool notify)
{
    writeEverySlot(texture, notify);
}

void TextureBox::setTextures(const SetRef& set, bool notify)
{
    writeEverySlot(set, notify);
}

void TextureBox::setTextureUpdateControls(const TextureRef& texture, bool notifyReplace, bool notifyChange)
{
    if (thumbnail) {
        // Mixed values win over empty ones: for A and an empty slot the mixed picture is shown,
        // and the empty one only when the slots agree on having nothing.
        if (valuesAgree)
            thumbnail->setImage(anyEmpty ? emptyImage : guiTextureFor(texture));
        else
            thumbnail->setImage(mixedImage);
        thumbnail->setImageOverlay(nullptr);
    }
    updateButtonsAndLabels(nullptr, texture, notifyReplace, notifyChange);
}

void TextureBox::setTextureUpdateControls(const SetRef& set, bool notifyReplace, bool notifyChange)
{
    // A set can exist without a valid entry. It then shows the empty picture, though its own name
    // may still appear in the label.
    TextureRef first(firstEntry(set.get()));
    bool udimCandidate = isUdimCandidate(set.get(), first.get());
    if (thumbnail) {
        if (valuesAgree)
            thumbnail->setImage(first ? guiTextureFor(first) : emptyImage);
        else
            thumbnail->setImage(mixedImage);
        thumbnail->setImageOverlay(udimCandidate && textureMode == MaterialTextureMode::UDIM ? udimOverlayImage
                                                                                              : nullptr);
    }
    updateButtonsAndLabels(set, first, notifyReplace, notifyChange);
}

void TextureBox::updateButtonsAndLabels(const SetRef& set, const TextureRef& texture, bool notifyReplace,
                                        bool notifyChange)
{
    // The caption is chosen in a fixed order: an override first, then the two origin flags, then
    // the file name. The set's own key is preferred to that of its first texture, and where
    // neither can be used the text is "mixed".
    if (texture) {
        if (fileNameText) {
            if (!labelOverride.empty()) {
                fileNameText->setText(labelOverride.c_str());
            } else if (texture->getFlags() & kFlagAutoGenerated) {
                fileNameText->setText("Automatically Generated");
            } else if (texture->getFlags() & kFlagFromProject) {
                fileNameText->setText("From Texture Project");
            } else {
                std::string name;
                if (valuesAgree && set && boxNameOf(set.get())[0])
                    name = FileSystem::removeDirectory(boxNameOf(set.get()));
                else if (valuesAgree && boxNameOf(texture.get())[0])
                    name = FileSystem::removeDirectory(boxNameOf(texture.get()));
                else
                    name = "mixed";
                float checkRight = labelCheckBox ? labelCheckBox->getBounds().getX1() : 0.0f;
                // The room is measured against the parent, as the box itself is only as wide as
                // its buttons. A parent 300 wide with the label ending at 100 leaves 194 for the
                // name.
                float available = getParent() ? getParent()->getBounds().getWidth() - (checkRight + 6.0f)
                                              : getBounds().getWidth();
                GUIRect r = fileNameText->getBounds();
                fileNameText->setBounds(GUIRect(r.getX0(), 18.0f, r.getX0() + available, 18.0f + 20.0f));
                // The tooltip carries the whole name, because the text next to it may be
                // shortened.
                fileNameText->setTooltip(name.c_str(), true);
                fileNameText->setText(getFont().createTruncatedString(name, available).c_str());
            }
            fileNameText->setEnabled(true);
        }
        // The description and flags of the shown texture are taken over, so a later load by path
        // asks for the same kind. This comes before replaceCallback, which can then read the new
        // values.
        desc = texture->getDesc();
        loadFlags = texture->getFlags();
        if (notifyReplace)
            replaceCallback(this);
    } else if (fileNameText) {
        // A named set without a valid entry still shows its name, so the user can see which set
        // failed to give a texture.
        if (set && boxNameOf(set.get())[0]) {
            fileNameText->setText(valuesAgree ? FileSystem::removeDirectory(boxNameOf(set.get())).c_str() : "mixed");
        } else {
            fileNameText->setText("none");
            fileNameText->setEnabled(false);
        }
    }
    // Fires for a cleared value too, unlike replaceCallback, which needs a texture.
    if (notifyChange)
        changeCallback(this);

    // A first pass switches every button by whether there is a texture. The block below then
    // narrows this, so with no texture they all stay off.
    for (Button* b : buttonList)
        if (b)
            b->setEnabled(bool(texture));
    if (texture) {
        bool full = !anyEmpty;
        // A texture with no key has no file behind it, so the file buttons go off. Otherwise
        // options, reload and clear need each slot filled, while edit and the previews also need
        // the slots to agree.
        if (noFileLink()) {
            for (Button* b : {editButton, optionsButton, reloadButton, clearButton})
                if (b)
                    b->setEnabled(false);
        } else {
            for (Button* b : {optionsButton, reloadButton, clearButton})
                if (b)
                    b->setEnabled(full);
            if (editButton)
                editButton->setEnabled(valuesAgree && full);
        }
        for (Button* b : {previewButton, previewViewportButton})
            if (b)
                b->setEnabled(valuesAgree && full);
    }
    if (labelCheckBox)
        labelCheckBox->setEnabled(texture && !anyEmpty);
}

// ---- Loading by path ----

uint32_t TextureBox::setTextureCalculateFlags()
{
    // sRGB travels in the description and not in the flags, so it is moved over. The two origin
    // flags tell where the old texture came from and must not be passed on to the load.
    if (loadFlags & TextureFlags::SRGB) {
        desc.sRGB = true;
        return loadFlags & ~(TextureFlags::SRGB | kFlagFromProject | kFlagAutoGenerated);
    }
    return loadFlags & ~(kFlagFromProject | kFlagAutoGenerated);
}

SmartReference<Resource> TextureBox::loadForBox(const char* path, bool& refused)
{
    // Null alone is ambiguous to the caller: refused is true only when an image was loaded but its
    // dimension does not fit the box, and stays false when nothing was loaded.
    refused = false;
    // Must run before the loads below, since it may set desc.sRGB and the lambdas read desc by
    // reference.
    uint32_t flags = setTextureCalculateFlags();
    auto textureByPath = [&]() -> TextureRef {
        SmartReference<Resource> r = TextureResource::create(path, desc, flags, true);
        // The path may lead to a resource of another type, so the type is checked before the
        // static_cast relies on it.
        if (r && r->getType() != TextureResource::kType)
            return nullptr;
        return TextureRef(static_cast<TextureResource*>(r.get()));
    };
    auto wrongType = [&](const TextureResource* t) { return t && t->getDesc().type != desc.type; };
    if (!isSet) {
        TextureRef texture = textureByPath();
        if (wrongType(texture.get())) {
            refused = true;
            return nullptr;
        }
        return SmartReference<Resource>(texture.get());
    }
    // Only UDIM mode looks for tiles by path. In the other modes a single texture is wrapped in a
    // set, so a set box holds a set either way.
    SetRef set = textureMode == MaterialTextureMode::UDIM ? TextureResourceSet::createFromPath(path, desc, flags)
                                                          : TextureResourceSet::create(textureByPath());
    // One entry of the wrong dimension refuses the whole set; null entries are passed over.
    if (set)
        for (const TextureRef& entry : set->getEntries())
            if (wrongType(entry.get())) {
                refused = true;
                return nullptr;
            }
    return SmartReference<Resource>(set.get());
}

void TextureBox::setTexture(const char* path, bool notify)
{
    CursorScope cursor;
    bool refused = false;
    SmartReference<Resource> loaded = loadForBox(path ? path : "", refused);
    // A refused image returns before the slots, the thumbnail or the undo hint are touched, so the
    // old texture stays in place.
    if (refused) {
        Log::info("cannot use image %s in TextureBox (wrong type)", path ? path : "");
        return;
    }
    History::setUndoHint("Change Texture");
    loadFlags &= ~(kFlagFromProject | kFlagAutoGenerated);
    // Emptying the first slot makes the write below see a difference. Loading the path that is
    // already shown can return the same resource, and without this step it would count as
    // unchanged and fire no callback.
    if (!tracked.empty()) {
        if (isSet)
            *std::get<SetRef*>(tracked[0]) = nullptr;
        else
            *std::get<TextureRef*>(tracked[0]) = nullptr;
    }
    if (thumbnail)
        thumbnail->setImage(emptyImage);
    // The casts rely on loadForBox returning a set exactly when isSet is true.
    if (isSet)
        setTextures(SetRef(static_cast<TextureResourceSet*>(loaded.get())), notify);
    else
        setTexture(TextureRef(static_cast<TextureResource*>(loaded.get())), notify);
}

void TextureBox::setTextures(const char* path, bool notify)
{
    setTexture(path, notify);
}

void TextureBox::clearTexture()
{
    if (isSet)
        setTextures(SetRef(), true);
    else
        setTexture(TextureRef(), true);
    // Runs on every clear, even of a box that was already empty, whereas the change callback above
    // fires only if a slot held something. The stashes are emptied too, so toggling cannot bring
    // the old texture back.
    clearCallback(this);
    if (UIServices::isWindowVisible(kOptionsWindowId) && textureBoxState().optionsWindow)
        UIServices::hideWindow(kOptionsWindowId);
    UIServices::advanceChangeCounter();
}

// ---- On/off ----

void TextureBox::setToggle(bool on, bool notify)
{
    bool changed = false;
    // The check box is not involved here, so the states are written directly and onToggle runs
    // only if one of them really changed.
    for (uint8_t& e : enabled) {
        changed = changed || (e != 0) != on;
        e = on ? 1 : 0;
    }
    if (changed)
        onToggle(notify);
}

void TextureBox::setToggle(const std::vector<bool>& states, bool notify)
{
    bool changed = false;
    // Lists of different lengths are allowed: extra states are ignored, and slots without a state
    // keep theirs.
    for (size_t i = 0; i < states.size() && i < enabled.size(); ++i) {
        changed = changed || (enabled[i] != 0) != states[i];
        enabled[i] = states[i] ? 1 : 0;
    }
    if (changed)
        onToggle(notify);
}

void TextureBox::onToggle(bool notify)
{
    // Only slots whose state changed are moved. Switching off a slot with A stashes A and empties
    // the reference; switching on writes A back and empties the stash. Handling an unchanged off
    // slot again would stash the empty value over A.
    for (size_t i = 0; i < tracked.size() && i < enabled.size() && i < previousEnabled.size(); ++i) {
        if (enabled[i] && !previousEnabled[i]) {
            writeSlot(i, stashed[i]);
            stashed[i] = isSet ? StashedValue(SetRef()) : StashedValue(TextureRef());
        } else if (!enabled[i] && previousEnabled[i]) {
            stashed[i] = isSet ? StashedValue(slotSet(i)) : StashedValue(slotTexture(i));
            writeSlot(i, isSet ? StashedValue(SetRef()) : StashedValue(TextureRef()));
        }
    }
    // Must follow the loop, which needs the old states to find the changes.
    previousEnabled = enabled;
    if (notify) {
        // The references are already up to date when the callbacks run, so a listener reads the
        // value as it is after the toggle.
        toggleCallback(this);
        if (notifyOnToggle)
            changeCallback(this);
    }
}

// ---- Texture mode, channel, tooltip, bounds ----

void TextureBox::setTextureMode(MaterialTextureMode mode)
{
    if (!isSet)
        return;
    textureMode = mode;
    // Also finds a set that is switched off, so a change of mode keeps its name and leaves the
    // check box enabled.
    SetRef set = getTextures();
    TextureRef first(firstEntry(set.get()));
    bool udimCandidate = isUdimCandidate(set.get(), first.get());
    bool showTiles = mode == MaterialTextureMode::UDIM;
    if (showTiles) {
        if (thumbnail)
            thumbnail->setImageOverlay(udimCandidate ? udimOverlayImage : nullptr);
        // The set looks for tiles only while they are shown; leaving UDIM mode stops the scanning.
        if (set)
            set->resumeScanning();
    } else {
        if (thumbnail)
            thumbnail->setImageOverlay(nullptr);
        if (set)
            set->stopScanning();
    }
    // The preview is given the address of the caller's reference, not the set, to tell which
    // display is meant. That needs a bound slot.
    if (TextureBoxPreview* preview = textureBoxState().previewWindow.get(); preview && !tracked.empty())
        preview->setSetDisplayEnabledIf(std::get<SetRef*>(tracked[0]), showTiles);
    updateButtonsAndLabels(set, first, false, false);
}

void TextureBox::setPreviewChannel(int channel)
{
    if (thumbnail)
        thumbnail->setChannel(channel);
}

void TextureBox::setTooltip(const char* tooltipId, bool)
{
    // The file name text is left out, since it carries the full file name as its own tooltip.
    if (thumbnail)
        thumbnail->setTooltip(tooltipId, false);
    if (labelCheckBox)
        labelCheckBox->setTooltip(tooltipId, false);
}

void TextureBox::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    if (!fileNameText || tracked.empty())
        return;
    // Refreshes the shortened name for the new size. An empty first slot, as in a box that is
    // switched off, is skipped: refreshing with no texture would disable the check box, and the
    // user could not switch the box on again.
    if (isSet) {
        SetRef set = slotSet(0);
        if (set && !set->getEntries().empty())
            updateButtonsAndLabels(set, TextureRef(firstEntry(set.get())), false, false);
    } else if (TextureRef texture = slotTexture(0)) {
        updateButtonsAndLabels(nullptr, texture, false, false);
    }
}

bool TextureBox::noFileLink() const
{
    if (tracked.empty())
        return false;
    // Judges by the first slot, or by its stash when the box is off. An empty value does not count
    // as lacking a file, so the result is false then.
    StashedValue value = slotValueOrStashed(0);
    if (!isSet) {
        const TextureRef& t = std::get<TextureRef>(value);
        return t && !boxNameOf(t.get())[0];
    }
    const SetRef& set = std::get<SetRef>(value);
    if (!set)
        return false;
    // A single entry with a key is enough to link the set to files. A set with no entries passes
    // the loop and counts as having none.
    for (const TextureRef& entry : set->getEntries())
        if (entry && boxNameOf(entry.get())[0])
            return false;
    return true;
}

}  // namespace qorv
