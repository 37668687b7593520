/*
 * Builds and drives the two windows that all texture boxes share, one for load and sampling
 * options and one for the preview picture. onOptions copies each slot's description into a record
 * and builds controls over those records; a control writes the records, and onOptionsChange pushes
 * them into the textures of currentOptionsBox. onOptionsClose then brings the box's own
 * description up to date and lets go of the box. The preview is opened on the address of slot 0's
 * reference, so later calls can tell whether the window watches a given box.
 */
#include "core/FileSystem.h"
#include "gui/Buttons.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "image/ui/TextureBoxInternal.h"
#include "image/ui/UIServices.h"

#include <cmath>

namespace qorv {

// The state is built on the first call and returned by reference, so callers change the one shared
// object. Its windows and records stay alive until releaseWindows drops them or the program ends.
TextureBoxState& textureBoxState()
{
    static TextureBoxState sState;
    return sState;
}

namespace {

// Never returns null, because callers build or compare a std::string from the result and a null
// pointer is not allowed there.
const char* windowsNameOf(const Resource* resource)
{
    return resource && resource->getKey() ? resource->getKey() : "";
}

// Slot i's texture as the options see it: the texture, or the first entry of the set;
// withStash false reads only the bound reference.
TextureBox::TextureRef slotFirstTexture(const TextureBox& box, size_t slot, bool withStash)
{
    // A missing set and a set without a valid entry both end as a null reference, so callers need
    // a single test.
    if (box.isSet) {
        TextureBox::SetRef set = withStash ? box.getTextures(int(slot)) : box.slotSet(slot);
        return TextureBox::TextureRef(set ? set->firstValidOrDefault(nullptr) : nullptr);
    }
    return withStash ? box.getTexture(int(slot)) : box.slotTexture(slot);
}

// Slot 0's reference when it holds a value, else its stashed entry; null without slots.
// Sets in `set`, textures in `texture`.
void previewReference(TextureBox& box, TextureBox::SetRef*& set, TextureBox::TextureRef*& texture)
{
    // Both outputs are cleared first, so a box without slots is recognised by two null pointers.
    set = nullptr;
    texture = nullptr;
    if (box.tracked.empty())
        return;
    if (box.isSet) {
        // The result is the address of the reference itself, not a copy, which lets the preview
        // window watch it. isSet must agree with the kind of reference stored in tracked and
        // stashed, or std::get fails.
        set = std::get<TextureBox::SetRef*>(box.tracked[0]);
        if (!*set)
            set = &std::get<TextureBox::SetRef>(box.stashed[0]);
    } else {
        texture = std::get<TextureBox::TextureRef*>(box.tracked[0]);
        if (!*texture)
            texture = &std::get<TextureBox::TextureRef>(box.stashed[0]);
    }
}

}  // namespace

// ---- Options records ----

void TextureOptions::set(const rux::TextureDesc& desc, uint32_t loadFlags)
{
    // Any filter value other than 1 reads as off, and get later writes it back as 0.
    filtering = desc.sampler.magnifyFilter == 1;
    mipFilter = desc.sampler.mipFilter == 1;
    mipmaps = TextureResource::hasMips(desc, loadFlags);
    // Only the first axis is read, while get writes the value to every axis; a texture with
    // different wraps per axis becomes uniform once its options are applied.
    wrap = desc.sampler.wrap[0];
    unsigned aniso = desc.sampler.maxAnisotropy;
    // Stores the power of two, rounded down: 16 gives 4, and 5 gives 2, which get turns into 4.
    // Values 0 and 1 take step 0 without reaching the logarithm.
    anisotropyStep = aniso < 2 ? 0 : uint8_t(std::floor(std::log2(double(aniso))));
    sRGB = TextureResource::issRGB(desc, loadFlags);
}

// Changes only what the record covers, so the caller passes in an existing description and flags,
// and the rest, such as the minification filter, survives.
void TextureOptions::get(rux::TextureDesc& desc, uint32_t& loadFlags) const
{
    desc.sampler.magnifyFilter = filtering ? 1 : 0;
    desc.sampler.mipFilter = mipFilter ? 1 : 0;
    // The old mip mode is cleared first so that exactly one of the two modes below is set.
    loadFlags &= ~TextureFlags::MipMask;
    if (mipmaps) {
        loadFlags |= TextureFlags::MipFull;
    } else {
        loadFlags |= TextureFlags::MipOneLevel;
        // The level count has to agree with the one-level flag; with mipmaps on, the count is left
        // as the caller gave it.
        desc.mipLevels = 1;
    }
    for (uint8_t& w : desc.sampler.wrap)
        w = wrap;
    // Step 3 gives 1 << 3 = 8 with filtering on. With filtering off the result is 1, but the step
    // stays in the record.
    desc.sampler.maxAnisotropy = filtering ? uint8_t(1u << anisotropyStep) : 1;
    desc.sRGB = sRGB;
    if (!sRGB)
        loadFlags &= ~TextureFlags::SRGB;
}

// Runs however the window gets hidden, so the box never stays current behind a hidden window.
// onOptionsClose does not hide anything itself, so the two cannot call each other in a loop.
void TextureBoxOptions::onHide()
{
    TextureBox::onOptionsClose();
}

// ---- Preview window ----

TextureBoxPreview::TextureBoxPreview() : PictureWindow(ControlCallback())
{
    setStackable(false);
    setDockable(false);
    mipBiasSlider->setHidden(false);
}

// Takes the preview's mip bias out of the texture's own sampler, which would otherwise keep it
// after the preview. The sampler is remade from a copy so that its other settings survive, and
// only when a bias is set.
void TextureBoxPreview::reset()
{
    TextureRef t = getTexture();
    if (t && t->getDesc().sampler.lodBias != 0.0f) {
        rux::SamplerDesc sampler = t->getDesc().sampler;
        sampler.lodBias = 0.0f;
        sampler.lodMin = 0.0f;
        t->getTexture().createSampler(sampler);
    }
    mipBias = 0.0f;
}

// Refreshes picture, details and tile list after the content of a watched set changed. The match
// is by the address of the reference, so a preview of another slot is left alone.
void TextureBoxPreview::updateIf(SmartReference<TextureResourceSet>* reference)
{
    if (!showsSet() || !watchesSet(reference) || !*reference)
        return;
    TextureRef first((*reference)->firstValidOrDefault(nullptr));
    canvas->setTexture(first);
    updateDetails(first.get());
    // The current visibility of the tile control is passed on, so a refresh does not switch the
    // tile display on or off.
    updateTileDropdown(reference->get(), !tileControl->getHidden(), false);
}

void TextureBoxPreview::gentleResetFor(SmartReference<TextureResourceSet>* reference)
{
    if (showsSet() && watchesSet(reference))
        resetStorage();
}

void closePreviewWatching(const TextureBox* box, bool detach)
{
    // There may be no preview window yet, and a box without slots has no reference to compare, so
    // both cases end here.
    TextureBoxPreview* preview = textureBoxState().previewWindow.get();
    if (!preview || box->tracked.empty())
        return;
    bool watches = box->isSet ? preview->watchesSet(std::get<TextureBox::SetRef*>(box->tracked[0]))
                              : preview->watchesTexture(std::get<TextureBox::TextureRef*>(box->tracked[0]));
    if (!watches)
        return;
    if (detach)
        preview->resetStorage();
    else
        preview->reset();
}

// ---- The box's window members ----

SmartReference<Control> TextureBox::allocOptionsWindow(bool samplerOptions, bool mipmapOption)
{
    TextureBoxState& state = textureBoxState();
    // The window is made once and then reused; only its controls are rebuilt on each call, since
    // records and offered options differ from box to box.
    if (!state.optionsWindow) {
        state.optionsWindow = new TextureBoxOptions();
        state.optionsWindow->setModal();
        state.optionsWindow->setHidden(true);
        UIServices::registerWindow(kOptionsWindowId, SmartReference<Control>(state.optionsWindow.get()));
    }
    TextureBoxOptions& window = *state.optionsWindow;
    window.clearElements();

    // The controls keep these plain pointers while state.options owns the records. Whoever drops
    // records must rebuild the controls, as onOptions does.
    std::vector<TextureOptions*> records;
    for (const SmartReference<TextureOptions>& o : state.options)
        records.push_back(o.get());
    // The handler gets no user data; it finds its box through currentOptionsBox.
    const ControlCallback change(&TextureBox::onOptionsChange, nullptr);
    // The accessors stored in the control capture field by value because they outlive this call;
    // the outer lambda runs only during it and may capture by reference.
    auto addCheck = [&](const char* label, const char* tooltip, bool TextureOptions::*field) {
        auto* box = window.emplaceElement<CheckBox>(label);
        box->trackMulti<TextureOptions, bool>(records, [field](TextureOptions* o) { return o->*field; },
                                              [field](TextureOptions* o, bool v) { o->*field = v; });
        box->setTooltip(tooltip, false);
        box->callback = change;
        window.addReturn(1);
    };
    auto addList = [&](const char* label, const char* tooltip, std::initializer_list<const char*> items,
                       uint8_t TextureOptions::*field) {
        auto* list = window.emplaceElement<ListBox>(label);
        for (const char* item : items)
            list->addItem(item);
        list->trackMulti<TextureOptions, int>(records, [field](TextureOptions* o) { return int(o->*field); },
                                              [field](TextureOptions* o, int v) { o->*field = uint8_t(v); });
        list->setTooltip(tooltip, false);
        list->selectCallback = change;
        window.addReturn(1);
    };
    addCheck("sRGB Color Space", "texture_options_srgb", &TextureOptions::sRGB);
    if (samplerOptions)
        addCheck("Use Filtering", "texture_options_filtering", &TextureOptions::filtering);
    if (mipmapOption)
        addCheck("Use Mipmaps", "texture_options_mipmaps", &TextureOptions::mipmaps);
    if (samplerOptions) {
        // The item index is the stored value, so the order matters: "8x" is item 3 and becomes 1
        // << 3 = 8, and "Mirror" is wrap 2.
        addList("Anisotropic Filtering", "texture_options_aniso", {"1x", "2x", "4x", "8x", "16x"},
                &TextureOptions::anisotropyStep);
        addList("Wrapping", "texture_options_wrapping", {"Clamp", "Repeat", "Mirror"}, &TextureOptions::wrap);
    }
    window.setMinimumWidth(165.0f);
    window.setDefaultWidth(165.0f);
    window.autoSizeAdvanced(false, true);
    window.checkResize();
    return SmartReference<Control>(&window);
}

// Makes a new window on every call and replaces the registered one, which is why the callers here
// first check that none exists.
TextureBoxPreview* TextureBox::allocPreviewWindow()
{
    TextureBoxState& state = textureBoxState();
    state.previewWindow = new TextureBoxPreview();
    state.previewWindow->setHidden(true);
    UIServices::registerWindow(kPreviewWindowId, SmartReference<Control>(state.previewWindow.get()));
    return state.previewWindow.get();
}

void TextureBox::onOptions(Control*, void* user)
{
    auto* box = static_cast<TextureBox*>(user);
    TextureBoxState& state = textureBoxState();
    // The previous box must be settled before the records are overwritten, because closing may
    // still read record 0 on its behalf.
    onOptionsClose();
    state.currentOptionsBox = box;
    if (state.options.empty())
        state.options.emplace_back(new TextureOptions());
    // Record 0 is kept and one is added for each further slot, so a box with three slots ends with
    // three records.
    state.options.resize(1);
    for (size_t i = 0; i < box->slotCount(); ++i) {
        TextureRef t = slotFirstTexture(*box, i, true);
        if (i > 0)
            state.options.emplace_back(new TextureOptions());
        if (t)
            state.options[i]->set(t->getDesc(), t->getFlags());
    }
    // This second close works on the new box: it copies slot 0's description into desc and
    // loadFlags, from which onOptionsChange starts. It also clears currentOptionsBox, so the box
    // is set again afterwards.
    onOptionsClose();
    state.currentOptionsBox = box;
    allocOptionsWindow(box->samplerKeys, box->mipmapOption);
    state.optionsWindow->setText(box->valuesAgree && box->fileNameText ? box->fileNameText->getText() : "mixed");
    // One name per slot, kept so that updateOpenWindows can later recognise a box that shows the
    // same textures.
    state.optionsWindow->pathList.clear();
    for (size_t i = 0; i < box->slotCount(); ++i) {
        TextureRef t = slotFirstTexture(*box, i, true);
        state.optionsWindow->pathList.emplace_back(windowsNameOf(t.get()));
    }
    UIServices::showWindow(kOptionsWindowId);
}

void TextureBox::onOptionsChange(Control*, void*)
{
    TextureBoxState& state = textureBoxState();
    TextureBox* box = state.currentOptionsBox;
    if (!box)
        return;
    // An owner that supplied reloadTexture takes over the reload; otherwise the texture decides
    // between a full reload and a new sampler.
    auto apply = [box](TextureResource& t, const rux::TextureDesc& d, uint32_t f) {
        if (box->reloadTexture)
            box->reloadTexture(t, d, f);
        else
            t.reloadOrUpdateSampler(d, f);
    };
    for (size_t i = 0; i < box->slotCount(); ++i) {
        // Each slot starts from the box's description and its record is written over that, so
        // settings without a control come from the box.
        rux::TextureDesc d = box->desc;
        uint32_t f = box->loadFlags;
        if (i < state.options.size())
            state.options[i]->get(d, f);
        if (box->isSet) {
            SetRef set = box->getTextures(int(i));
            if (!set)
                continue;
            // A set has one record, so its options go to every entry.
            for (const TextureRef& entry : set->getEntries())
                if (entry)
                    apply(*entry, d, f);
        } else {
            TextureRef t = box->getTexture(int(i));
            if (!t)
                return;
            apply(*t, d, f);
        }
    }
    UIServices::advanceChangeCounter();
    box->changeCallback(box);
}

void TextureBox::onOptionsClose()
{
    TextureBoxState& state = textureBoxState();
    if (TextureBox* box = state.currentOptionsBox) {
        // The loaded texture is preferred to the records, since it tells what really took effect.
        // The stash is ignored here, so a slot that is empty or switched off falls back to record
        // 0.
        TextureRef t = slotFirstTexture(*box, 0, false);
        if (t) {
            box->desc = t->getDesc();
            box->loadFlags = t->getFlags();
        } else if (!state.options.empty()) {
            state.options[0]->get(box->desc, box->loadFlags);
        }
    }
    state.currentOptionsBox = nullptr;
}

TextureBox* TextureBox::getCurrentOptionsBox()
{
    return textureBoxState().currentOptionsBox;
}

void TextureBox::updateOpenWindows()
{
    TextureBoxState& state = textureBoxState();
    if (UIServices::isWindowVisible(kOptionsWindowId) && state.optionsWindow &&
        state.optionsWindow->pathList.size() == slotCount()) {
        std::vector<TextureRef> textures;
        bool same = true;
        for (size_t i = 0; i < slotCount() && same; ++i) {
            textures.push_back(slotFirstTexture(*this, i, true));
            same = textures.back() && state.optionsWindow->pathList[i] == windowsNameOf(textures.back().get());
        }
        if (same) {
            // Records are only added or refreshed in place, never replaced, because the window's
            // controls point at them.
            while (state.options.size() < slotCount())
                state.options.emplace_back(new TextureOptions());
            for (size_t i = 0; i < slotCount(); ++i)
                state.options[i]->set(textures[i]->getDesc(), textures[i]->getFlags());
            state.currentOptionsBox = this;
        }
    }
    TextureBoxPreview* preview = state.previewWindow.get();
    if (!preview || !UIServices::isWindowVisible(kPreviewWindowId))
        return;
    SetRef* set = nullptr;
    TextureRef* texture = nullptr;
    previewReference(*this, set, texture);
    // The title is copied so that open is not handed a pointer into the window's own text.
    std::string title = preview->getText();
    if (set && *set && preview->openedPath == windowsNameOf(set->get()))
        preview->open(set, title.c_str(), true, true);
    else if (texture && *texture && preview->openedPath == windowsNameOf(texture->get()))
        preview->open(texture, title.c_str());
}

void TextureBox::onPreview(Control*, void* user)
{
    auto* box = static_cast<TextureBox*>(user);
    TextureBoxState& state = textureBoxState();
    if (!state.previewWindow)
        allocPreviewWindow();
    state.currentOptionsBox = box;
    SetRef* set = nullptr;
    TextureRef* texture = nullptr;
    previewReference(*box, set, texture);
    TextureBoxPreview& preview = *state.previewWindow;
    // This pointer is set for any set box with a slot, even when the set behind it is null;
    // windowsNameOf accepts that.
    if (set) {
        preview.openedPath = windowsNameOf(set->get());
        preview.open(set, box->getText(), box->textureMode == MaterialTextureMode::UDIM, false);
    } else if (texture) {
        preview.openedPath = windowsNameOf(texture->get());
        preview.open(texture, box->getText());
    }
    preview.pictureProvider = box->previewStorage;
    UIServices::showWindow(kPreviewWindowId);
}

void TextureBox::previewTexture(const TextureRef& texture, const char* title)
{
    TextureBoxState& state = textureBoxState();
    if (!state.previewWindow)
        allocPreviewWindow();
    // No box stands behind this picture, so there is none for option changes to go to.
    state.currentOptionsBox = nullptr;
    state.previewWindow->open(texture, title);
    state.previewWindow->openedPath = windowsNameOf(texture.get());
    if (!UIServices::isWindowVisible(kPreviewWindowId))
        UIServices::showWindow(kPreviewWindowId);
}

// The window keeps watching the caller's variable, which therefore has to stay at its address
// until the window is detached, for instance by gentleResetFor.
void TextureBox::previewTextures(SetRef* reference, const char* title, bool tileDisplay)
{
    TextureBoxState& state = textureBoxState();
    if (!state.previewWindow)
        allocPreviewWindow();
    state.currentOptionsBox = nullptr;
    state.previewWindow->open(reference, title, tileDisplay, false);
    state.previewWindow->openedPath = reference ? windowsNameOf(reference->get()) : "";
    if (!UIServices::isWindowVisible(kPreviewWindowId))
        UIServices::showWindow(kPreviewWindowId);
}

// Undoes the mip bias but neither hides the window nor detaches it from the slot.
void TextureBox::closePreview() const
{
    closePreviewWatching(this, false);
}

void TextureBox::releaseWindows()
{
    TextureBoxState& state = textureBoxState();
    // The box is let go first, so that an onHide during the teardown finds no box to write to.
    state.currentOptionsBox = nullptr;
    UIServices::registerWindow(kOptionsWindowId, nullptr);
    UIServices::registerWindow(kPreviewWindowId, nullptr);
    // The registry and this state each hold a reference, so both must be dropped for a window to
    // go away.
    state.optionsWindow = nullptr;
    state.previewWindow = nullptr;
    state.options.clear();
    // One record is put back, so that record 0 exists for the next use.
    state.options.emplace_back(new TextureOptions());
}

}  // namespace qorv
