/*
 * Keeps a material's layer stack in step across three holders: the metadata list, the compositor
 * and sixteen subroutine slots. A layer edit changes the metadata first, then the compositor, then
 * each filled slot, and tells the animator last, so that all of them agree on what an index means.
 * The layer count is the size of the metadata list, which starts with one base entry that the
 * layer edits refuse to move or remove. Swapping a slot's class goes through one method that
 * carries fields over, relinks the animator and sends the texture mode round again. Groups and
 * materials point at each other with plain pointers, so each side unhooks itself when it dies.
 */
#include "material/Material.h"
#include "material/MaterialShader.h"

#include "core/Hash.h"
#include "core/Log.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialEvents.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "render/VPGuides.h"

#include <algorithm>

namespace qorv {


// One text for both names: new layers take their defaults from the same text that
// makes new materials.
const char* getDefaultMaterialText() { return MaterialSet::getDefaultMaterial(); }

// ---------------------------------------------------------------- groups

MaterialGroup::~MaterialGroup()
{
    // setGroup(nullptr) calls back into erase on this group. Swapping the list out first means
    // that erase finds an empty vector and cannot invalidate the loop below.
    std::vector<Material*> left;
    left.swap(members);
    for (Material* m : left)
        if (m->getGroup() == this)
            m->setGroup(nullptr);
}

// Null and a material already listed are ignored. This leaves the material's own group pointer
// alone; setGroup is the call that sets both sides.
void MaterialGroup::add(Material* material)
{
    if (material && std::find(members.begin(), members.end(), material) == members.end())
        members.push_back(material);
}

bool MaterialGroup::erase(Material* material)
{
    auto found = std::find(members.begin(), members.end(), material);
    if (found == members.end())
        return false;
    members.erase(found);
    return true;
}

// ---------------------------------------------------------------- object

Material::Material() : mShaders(std::make_unique<MaterialShaderState>())
{
    mCompositor = makeCompositor(LayeringNone);
    mLayers.push_back({"Base Material", true});
}

void (*Material::DestroyedHook)(const Material& material) = nullptr;

Material::~Material()
{
    if (DestroyedHook)
        DestroyedHook(*this);
    if (mGroup)
        mGroup->erase(this);
}

// Called with the compositor that is being replaced still in mCompositor, so it can be handed on;
// in the constructor that pointer is still null.
SmartReference<MaterialLayerCompositor> Material::makeCompositor(MaterialLayeringMode mode)
{
    // The callback members are looked up on each call, not captured, so a panel may set or clear
    // them after the compositor is made.
    auto rebuild = [this] {
        if (compositorPanelCallback)
            compositorPanelCallback();
    };
    auto change = [this] {
        if (thumbnailCallback)
            thumbnailCallback();
    };
    // Compositor textures always use the plain texture guide, without their transforms.
    auto preview = [this](Control* control, MatFieldEnum* channel) {
        if (MaterialEvents::previewInViewport)
            MaterialEvents::previewInViewport(control, this, channel, true, true);
    };
    return createMaterialLayerCompositor(mode, rebuild, change, preview, mCompositor.get(), getLayerCount());
}

void Material::relinkAnimator() { animator.reLinkProperties(); }

// Empty slots add nothing, and neither do the material's name, its layer list or its compositor.
uint64_t Material::getHash() const
{
    Hash h;
    for (const auto& sub : mSubroutines)
        if (sub)
            h.mix(sub->getHash());
    return h;
}

// Setting the group it is already in moves the material to the end: with members A, B, calling
// this on A gives B, A.
void Material::setGroup(MaterialGroup* group)
{
    if (mGroup)
        mGroup->erase(this);
    mGroup = group;
    if (mGroup)
        mGroup->add(this);
}

// ---------------------------------------------------------------- slots

MaterialSubroutine* Material::getSubroutine(uint32_t slot) const
{
    return slot < 16 ? mSubroutines[slot].get() : nullptr;
}

// The caller must have checked that slot is below 16. Nothing is relinked, broadcast or built
// here.
void Material::store(uint32_t slot, const SmartReference<MaterialSubroutine>& sub) { mSubroutines[slot] = sub; }

void Material::setSubroutine(const char* displayName, uint32_t slot, bool* changed, bool rebuild)
{
    if (changed)
        *changed = false;
    if (slot > 15)
        return;
    SmartReference<MaterialSubroutine> fresh =
        MaterialSubroutine::allocByDisplayName({this, slot}, displayName);
    // This reference keeps the old subroutine alive past the assignment below, for the field copy
    // and the comparison.
    SmartReference<MaterialSubroutine> old = mSubroutines[slot];
    if (old && fresh)
        fresh->copyFields(*old);
    // The slot must be filled before the steps below, because broadcastTextureMode reads the mode
    // from the texture slot itself.
    mSubroutines[slot] = fresh;
    // Emptying a slot that is already empty ends here, with changed still false and no build.
    if (fresh.get() == old.get())
        return;
    if (changed)
        *changed = true;
    relinkAnimator();
    broadcastTextureMode();
    if (slot == SlotTexture)
        VPGuideTexturePreviewBase::clearAllPreviews();
    if (rebuild)
        build();
}

void Material::handleEvent(const Event* event)
{
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->handleEvent(event);
}

bool Material::hasDeformation() const { return mSubroutines[0] && mSubroutines[0]->hasDeformation(); }

// ---------------------------------------------------------------- compositor

void Material::setCompositionMode(MaterialLayeringMode mode)
{
    // If no compositor could be made for the mode, the present one stays and nothing is built.
    SmartReference<MaterialLayerCompositor> fresh = makeCompositor(mode);
    if (!fresh)
        return;
    mCompositor = fresh;
    build();
    relinkAnimator();
}

void Material::finalizeCompositor() { mCompositor->finalize(getLayerCount()); }

// ---------------------------------------------------------------- texture mode

MaterialTextureMode Material::getTextureMode() const
{
    // An empty texture slot counts as UV mode.
    return mSubroutines[SlotTexture] ? mSubroutines[SlotTexture]->getTextureMode() : TextureModeUV;
}

void Material::setTextureMode(MaterialTextureMode mode)
{
    // The range check also guards the name lookup below, where the mode is the index into the
    // slot's row of class names. Asking for UV on an empty texture slot stops here too.
    if (mode == getTextureMode() || mode < TextureModeUV || mode > TextureModeTriplanar)
        return;
    bool changed = false;
    setSubroutine(MaterialSubroutine::ClassDisplayNames[SlotTexture][int(mode)], SlotTexture, &changed, true);
    if (changed) {
        build();
        MaterialEvents::change(this, 1u << SlotTexture, true);
    }
    animator.verifyActiveSubRoutines();
}

void Material::broadcastTextureMode()
{
    const MaterialTextureMode mode = getTextureMode();
    for (uint32_t layer = 0; layer < getLayerCount(); ++layer)
        for (int slot = 15; slot >= 0; --slot)
            if (mSubroutines[slot])
                mSubroutines[slot]->textureModeChanged(mode, layer);
}

void Material::getTextureScale(float out[4]) const
{
    // Without a texture subroutine the result is scale 1, 1 and offset 0, 0. Otherwise the base
    // layer's values are used: tiling 2 with Tile U 3 and Tile V 0.5 gives scale 6, 1.
    out[0] = out[1] = 1.0f;
    out[2] = out[3] = 0.0f;
    const MaterialSubroutine* tex = mSubroutines[SlotTexture].get();
    if (!tex)
        return;
    float tiling = 1.0f, u = 1.0f, v = 1.0f;
    tex->getValueFloat("Texture Tiling", tiling, 0);
    tex->getValueFloat("Tile U", u, 0);
    tex->getValueFloat("Tile V", v, 0);
    out[0] = tiling * u;
    out[1] = tiling * v;
    tex->getValueFloat("Offset U", out[2], 0);
    tex->getValueFloat("Offset V", out[3], 0);
}

int Material::getUVChannel(uint32_t layer) const
{
    int channel = 0;
    if (const MaterialSubroutine* tex = mSubroutines[SlotTexture].get())
        tex->getValueEnum("UV", channel, layer);
    return channel;
}

// Bit 1 stands for channel 0 and bit 2 for any other channel. A base on channel 0 under a visible
// layer on channel 1 gives 1 | 2 = 3. The base counts even when hidden; hidden layers above it do
// not.
uint32_t Material::getUVChannels() const
{
    auto bit = [](int channel) { return channel != 0 ? 2u : 1u; };
    uint32_t mask = bit(getUVChannel(0));
    for (uint32_t i = 1; i < getLayerCount(); ++i) {
        if (!mLayers[i].visible)
            continue;
        mask |= bit(getUVChannel(i));
        // The compositor is asked with i - 1 because its UV channels are counted from the first
        // layer above the base.
        mask |= bit(mCompositor->getUVChannel(i - 1));
    }
    return mask;
}

// ---------------------------------------------------------------- layers

uint32_t Material::getVisibleLayerCount() const
{
    return uint32_t(std::count_if(mLayers.begin(), mLayers.end(), [](const auto& m) { return m.visible; }));
}

std::string Material::getLayerName(uint32_t layer) const
{
    return layer < mLayers.size() ? mLayers[layer].name : std::string();
}

bool Material::setLayerName(uint32_t layer, const char* name)
{
    if (layer >= mLayers.size() || !name)
        return false;
    std::string clean = name;
    // A line break would end the name's line in the text form.
    for (char& c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    mLayers[layer].name = clean;
    animator.materialLayerRenamed(layer, clean);
    return true;
}

bool Material::getLayerVisibility(uint32_t layer) const { return layer < mLayers.size() && mLayers[layer].visible; }

bool Material::setMaterialLayerVisibilityIncremental(uint32_t layer, bool visible)
{
    if (layer >= mLayers.size())
        return false;
    mLayers[layer].visible = visible;
    build();
    return true;
}

std::string Material::findFirstFreeLayerName() const
{
    // N layers can take at most N of these N + 1 names, so one is always free. With "Base
    // Material", "Material Layer 1" and "Material Layer 3" the result is "Material Layer 2".
    for (uint32_t n = 1; n <= getLayerCount() + 1; ++n) {
        const std::string candidate = "Material Layer " + std::to_string(n);
        if (std::none_of(mLayers.begin(), mLayers.end(), [&](const auto& m) { return m.name == candidate; }))
            return candidate;
    }
    return "Material Layer " + std::to_string(getLayerCount() + 1);
}

// Resets names and visibility only; the compositor and the slots keep their layers, so the caller
// has to bring them in line.
void Material::resetLayerMetadata()
{
    mLayers.clear();
    mLayers.push_back({"Base Material", true});
}

int Material::addLayer(uint32_t index)
{
    // Layer 0 stays the base: new layers go above it.
    if (index == 0 || index > getLayerCount())
        return -1;
    uint32_t mask = 0;
    // Going from one layer to two, a class that cannot hold several layers gives way to the first
    // class of its slot's row. Each such slot sets its bit in the mask: slots 2 and 5 give 4 + 32
    // = 36.
    if (getLayerCount() == 1) {
        for (uint32_t slot = 0; slot < 16; ++slot) {
            if (!mSubroutines[slot] || mSubroutines[slot]->hasMultiLayerSupport())
                continue;
            bool changed = false;
            setSubroutine(MaterialSubroutine::ClassDisplayNames[slot][0], slot, &changed, true);
            followReplacedSlot(slot, changed);
            mask |= 1u << slot;
        }
    }
    mLayers.insert(mLayers.begin() + index, {findFirstFreeLayerName(), true});
    mCompositor->addLayer(index);
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->addLayer(index);
    StringParse defaults(getDefaultMaterialText());
    parseLayerFromString(defaults, index, 0, true);
    // The new layer is already counted by now, so the broadcast reaches it as well.
    broadcastTextureMode();
    build();
    if (mask)
        MaterialEvents::change(this, mask, true);
    animator.materialLayerAdded(index);
    if (previewsCallback)
        previewsCallback();
    return int(index);
}

// The base may be duplicated, since the copy goes above its source: index 0 gives a new layer 1.
// The copy keeps the source's visibility but gets a free name.
int Material::duplicateLayer(uint32_t index)
{
    if (index >= getLayerCount())
        return -1;
    MaterialLayerMetadata copy = mLayers[index];
    copy.name = findFirstFreeLayerName();
    mLayers.insert(mLayers.begin() + index + 1, copy);
    mCompositor->duplicateLayer(index, index + 1);
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->duplicateLayer(index, index + 1);
    // A second pass, so fields are finalized only once every slot holds the new layer.
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->finalizeFields(index + 1);
    build();
    animator.materialLayerAdded(index + 1);
    return int(index + 1);
}

bool Material::moveLayer(uint32_t from, uint32_t to)
{
    const uint32_t count = getLayerCount();
    if (from == 0 || to == 0 || from >= count || to >= count)
        return false;
    MaterialLayerMetadata meta = mLayers[from];
    mLayers.erase(mLayers.begin() + from);
    // The target index counts after the removal: moving 1 to 3 in Base, A, B, C first leaves Base,
    // B, C and then gives Base, B, C, A.
    mLayers.insert(mLayers.begin() + to, meta);
    mCompositor->moveLayer(from, to);
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->moveLayer(from, to);
    animator.materialLayerMoved(from, to);
    return true;
}

bool Material::removeLayer(uint32_t index)
{
    if (index == 0 || index >= getLayerCount())
        return false;
    mLayers.erase(mLayers.begin() + index);
    mCompositor->removeLayer(index);
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->removeLayer(index);
    build();
    animator.materialLayerRemoved(index);
    return true;
}

void Material::clearLayers()
{
    // Keeps the base entry with its name and visibility.
    mLayers.resize(1);
    mCompositor->clearLayers();
    for (const auto& sub : mSubroutines)
        if (sub)
            sub->clearLayers();
    build();
    animator.materialLayersCleared();
}

// ---------------------------------------------------------------- notification

void Material::subroutineLayerDataChanged(uint32_t layer)
{
    if (layerChangedCallback)
        layerChangedCallback(layer);
}

}  // namespace qorv
