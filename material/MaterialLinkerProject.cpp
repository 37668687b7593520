// The material linker's project side: the project's channel textures into a linked
// material and out again, and the material events that tell the editor about it.

#include "material/MaterialLinker.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSubroutine.h"

#include <utility>

namespace qorv {

// Moves a project's channel textures into scene materials, takes them out again and announces both
// through material events. A link sets up the subroutines for the channels, writes textures into
// their fields, finalizes the subroutines and posts events last, if asked to. Removal keeps no
// undo record: it walks the base-layer texture fields and empties those holding a texture it
// recognises, by the project flag or by identity. Calls that change a material are also logged in
// sCalls. The two static hooks serve all linkers and may be unset, so they are tested before use.
std::function<void()> MaterialLinker::refreshEditor;
// While this is unset, every material counts as not shown in the editor.
std::function<bool(const Material*)> MaterialLinker::isEditorMaterial;

namespace {

// Bounds the slot walks below. A slot number doubles as its bit in a slot mask, so slot 6 is 1u <<
// 6, or 64.
constexpr uint32_t kProjectLinkerSlots = 16;
constexpr uint32_t kProjectLinkerDisplacementSlot = 0;
constexpr uint32_t kProjectLinkerAlbedoSlot = 2;
constexpr uint32_t kProjectLinkerDiffusionSlot = 3;

// A linked material is the scene's own; the project only names it (by const pointer).
Material* projectLinkerEditable(const Material* material) { return const_cast<Material*>(material); }

// Null is not a project texture, so an empty field is never mistaken for one the project filled.
bool projectLinkerIsProjectTexture(const TextureResource* texture)
{
    return texture && (texture->getFlags() & MaterialLinker::kProjectTextureFlag) != 0;
}

// Calls `visit` (slot, field) for every texture-set field of every filled slot's base layer.
template <class Visit>
void projectLinkerEachTextureField(Material* material, const Visit& visit)
{
    // Only layer 0 is looked at; textures in further layers are neither reported nor cleared by
    // the callers.
    for (uint32_t slot = 0; slot < kProjectLinkerSlots; ++slot) {
        MaterialSubroutine* subroutine = material->getSubroutine(slot);
        MaterialSubroutineData* data = subroutine ? subroutine->getLayerData(0) : nullptr;
        if (!data)
            continue;
        for (size_t i = 0; i < data->getFieldCount(); ++i) {
            MatField* field = data->getField(i);
            // The cast below is unchecked, so the type test has to come first.
            if (field && field->getType() == MatField::kTextures)
                visit(slot, *static_cast<MatFieldTextures*>(field));
        }
    }
}

// A field without a set and a set without a valid texture both give null, so callers can't tell
// them apart.
TextureResource* projectLinkerFirstTexture(const MatFieldTextures& field)
{
    const TextureResourceSet* set = field.getTextures();
    return set ? set->firstValidOrDefault(nullptr) : nullptr;
}

// Takes over a newly allocated event. `held` keeps it alive until the send returns, after which it
// lives on only if a receiver took a reference. The second reference is built from the raw
// pointer, which relies on the count living in the event itself.
void projectLinkerPost(EventMaterialChange* event, const char* description)
{
    SmartReference<EventMaterialChange> held(event);
    MaterialEvents::send(SmartReference<Event>(held.get()), description);
}

}  // namespace

// ---------------------------------------------------------------- events

void MaterialLinker::fireTextureEvents(Material* material, uint32_t slotMask) const
{
    // Posted even when no slot changed: a listener may key on the link itself.
    auto* event = new EventMaterialChange();
    event->material = material;
    // Bit n stands for slot n; these are slots, not channels.
    event->changeBits = slotMask;
    projectLinkerPost(event, "Material linker texture change");
    if (refreshEditor)
        refreshEditor();
}

// Announces that the subroutines behind `channels` changed. The drawers of the affected slots are
// opened first, so they are already open when the event goes out.
void MaterialLinker::fireSubroutineEvents(Material* material, uint32_t channels) const
{
    // Channel bits and slot bits differ: Albedo and Roughness are channels 2 and 5 (mask 36) but
    // sit in slots 2 and 6 (mask 68).
    const uint32_t slotMask = getChannelSubroutineSlotMask(channels);
    const bool shown = isEditorMaterial && isEditorMaterial(material);
    for (uint32_t slot = 0; slot < kProjectLinkerSlots; ++slot)
        if ((slotMask >> slot) & 1u)
            Material::setSlotDrawerOpen(material, slot, true, shown);
    auto* event = new EventMaterialChange();
    event->material = material;
    event->changeBits = slotMask;
    // Sets this event apart from the texture event, which can carry the very same slot mask.
    event->structureChanged = 1;
    projectLinkerPost(event, "Material linker subroutine change");
}

// One event type serves both directions: `assigned` picks which of the two project fields is
// filled, and the other keeps its initial value.
void MaterialLinker::fireProjectEvent(Material* material, bool assigned) const
{
    auto* event = new EventMaterialChange();
    event->material = material;
    // Identity only: the receivers compare it with their own project.
    LayerProject* project = const_cast<LayerProject*>(mProject);
    (assigned ? event->layerProject : event->unassignedProject) = project;
    projectLinkerPost(event, assigned ? "Material linker project assignment" : "Material linker project unassignment");
}

// Used after subroutines were added, replaced or cleared, when the animator's active ones may no
// longer match the material.
void MaterialLinker::refreshAnimator(Material* material) const
{
    if (refreshEditor)
        refreshEditor();
    material->getAnimator().verifyActiveSubRoutines();
}

// ---------------------------------------------------------------- textures

void MaterialLinker::fireLinkEvents(Material* material, uint32_t channels, uint32_t slots,
                                    bool subroutinesChanged) const
{
    // The order is fixed: subroutines, then textures, then the assignment, so a receiver hears of
    // a new subroutine before the textures in it. The editor may be refreshed twice on this path,
    // once by refreshAnimator and once by the texture event.
    if (subroutinesChanged) {
        refreshAnimator(material);
        fireSubroutineEvents(material, channels);
    }
    fireTextureEvents(material, slots);
    fireProjectEvent(material, true);
}

// `textures` must have room for kChannelCount entries. Each one is overwritten, with null if the
// project has no texture source.
void MaterialLinker::fillTexturesOfTile(SmartReference<TextureResource>* textures, const UDIMTile& tile) const
{
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        textures[channel] = mTextures.channelTexture ? mTextures.channelTexture(channel, tile) : nullptr;
}

// Writes the project's textures for `channels` and returns the mask of slots that changed. Without
// `force` a texture the user put in a field stays; with it the project's replaces it.
uint32_t MaterialLinker::setProjectTextures(Material* material, uint32_t channels, bool force, bool quiet) const
{
    // With multiple texture sets each material shows one tile, so single textures are passed. The
    // other modes pass one whole set per channel.
    if (mOptions.tileMode == kTileModeMultipleSets) {
        SmartReference<TextureResource> textures[kChannelCount];
        // If the project can't name the material's tile, npos is handed to the texture source in
        // its place.
        fillTexturesOfTile(textures, mTextures.tileOf ? mTextures.tileOf(material) : UDIMTile::npos);
        return setTexturesForChannels(material, channels, textures, nullptr, force, quiet);
    }
    SmartReference<TextureResourceSet> sets[kChannelCount];
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        sets[channel] = mTextures.channelSet ? mTextures.channelSet(channel) : nullptr;
    return setSetsForChannels(material, channels, sets, nullptr, force, quiet);
}

// ---------------------------------------------------------------- linking

void MaterialLinker::linkMaterial(const Material* linked, uint32_t channels, bool fireEvents)
{
    // Recorded before the null test, so a call with a null material still shows up in the log.
    record("linkMaterial", linked, channels, fireEvents);
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    // Only the UDIM mode looks textures up by tile. Multiple texture sets stay in UV mode, as the
    // material gets the texture of just one tile.
    material->setTextureMode(mOptions.tileMode == kTileModeUDIM ? MaterialTextureMode::UDIM
                                                                : MaterialTextureMode::UV);
    // The subroutines come first because the fields to be filled belong to them; on the old
    // subroutines a channel might have no field to go into.
    const bool added = addSubroutinesForChannels(material, channels);
    // A link is forced: it also replaces textures the user had set. assignTextures is the way to
    // keep those.
    const uint32_t slots = setProjectTextures(material, channels, true, false);
    // Adding and finalizing can each change the subroutines, so either result is enough to send
    // the subroutine events.
    const bool finalized = finalizeSubroutinesForChannels(material, channels, false, added);
    if (fireEvents)
        fireLinkEvents(material, channels, slots, added || finalized);
}

void MaterialLinker::linkChannel(const Material* linked, int32_t channel, bool fireEvents)
{
    // Shifting by a negative or too large count is undefined, so the range is tested before the
    // shift and an odd channel is logged as mask 0. The call itself is refused further down.
    record("linkChannel", linked, channel >= 0 && channel < 24 ? 1u << channel : 0u, fireEvents);
    Material* material = projectLinkerEditable(linked);
    if (!material || channel < 0 || channel >= int32_t(kChannelCount))
        return;
    const bool added = addSubroutinesForChannel(material, channel);
    // The first tile whatever the tile mode: a new channel has one texture to show.
    SmartReference<TextureResource> textures[kChannelCount];
    fillTexturesOfTile(textures, UDIMTile{0, 0});
    // All channels were fetched, but the mask has a single bit, so only this channel's texture is
    // linked.
    const uint32_t slots = setTexturesForChannels(material, 1u << channel, textures, nullptr, true, false);
    const bool finalized = finalizeSubroutinesForChannels(material, 1u << channel, false, added);
    if (!fireEvents)
        return;
    // The same sequence as a full link, minus the assignment event: one more channel does not
    // assign the project anew.
    if (added || finalized) {
        refreshAnimator(material);
        fireSubroutineEvents(material, 1u << channel);
    }
    fireTextureEvents(material, slots);
}

void MaterialLinker::linkCustomTextures(const Material* linked, uint32_t channels,
                                        const TextureResource* const* given, const uint32_t* swizzle,
                                        bool fireEvents)
{
    // Unlike in linkMaterial, the null test comes before the record, so a null material leaves no
    // trace in the log.
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    record("linkCustomTextures", linked, channels, fireEvents);
    // Filled in at once, while this call is still the last one recorded.
    Call& call = sCalls.back();
    // Both lists get full length even if `given` or `swizzle` is null, so a reader of the log can
    // index them by channel.
    call.textures.assign(kChannelCount, nullptr);
    call.swizzle.assign(kChannelCount, 0);
    // These references hold the caller's textures for the length of the link; channels without a
    // texture stay null.
    SmartReference<TextureResource> textures[kChannelCount];
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        if (given)
            call.textures[c] = given[c];
        if (swizzle)
            call.swizzle[c] = swizzle[c];
        if (given && given[c])
            textures[c] = SmartReference<TextureResource>(const_cast<TextureResource*>(given[c]));
    }
    const bool added = addSubroutinesForChannels(material, channels);
    const uint32_t slots = setTexturesForChannels(material, channels, textures, swizzle, true, false);
    const bool finalized = finalizeSubroutinesForChannels(material, channels, false, added);
    // The assignment event names this linker's project here too, although the textures came from
    // the caller.
    if (fireEvents)
        fireLinkEvents(material, channels, slots, added || finalized);
}

void MaterialLinker::linkCustomTextureSets(const Material* linked, uint32_t channels,
                                           const SmartReference<TextureResourceSet>* sets, const uint32_t* swizzle,
                                           bool fireEvents)
{
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    record("linkCustomTextureSets", linked, channels, fireEvents);
    Call& call = sCalls.back();
    call.textures.assign(kChannelCount, nullptr);
    call.sets.assign(kChannelCount, nullptr);
    call.swizzle.assign(kChannelCount, 0);
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        if (sets && sets[c]) {
            call.sets[c] = sets[c].get();
            // The log keeps one texture per set as its representative, the first valid one, or
            // null if there is none.
            call.textures[c] = sets[c]->firstValidOrDefault(nullptr);
        }
        if (swizzle)
            call.swizzle[c] = swizzle[c];
    }
    // A set holds a texture per UDIM tile: the material must look them up by tile.
    material->setTextureMode(MaterialTextureMode::UDIM);
    const bool added = addSubroutinesForChannels(material, channels);
    const uint32_t slots = setSetsForChannels(material, channels, sets, swizzle, true, false);
    const bool finalized = finalizeSubroutinesForChannels(material, channels, false, added);
    if (fireEvents)
        fireLinkEvents(material, channels, slots, added || finalized);
}

void MaterialLinker::assignTextures(const Material* linked, uint32_t channels, bool fireEvents, bool force)
{
    record("assignTextures", linked, channels, fireEvents, force);
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    material->setTextureMode(mOptions.tileMode == kTileModeUDIM ? MaterialTextureMode::UDIM
                                                                : MaterialTextureMode::UV);
    // No subroutine is added or finalized here, so textures can only go into fields the material
    // already has. `force` comes from the caller and decides whether the user's textures are
    // replaced.
    const uint32_t slots = setProjectTextures(material, channels, force, true);
    if (fireEvents)
        fireTextureEvents(material, slots);
}

// ---------------------------------------------------------------- unlinking

void MaterialLinker::unlinkMaterial(const Material* linked, bool fireEvents)
{
    record("unlinkMaterial", linked, 0, fireEvents);
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    // The flag on the texture decides, not the channel or field name. What the user put in after
    // the link therefore stays, and the subroutines are left in place.
    projectLinkerEachTextureField(material, [](uint32_t, MatFieldTextures& field) {
        if (projectLinkerIsProjectTexture(projectLinkerFirstTexture(field)))
            field.setTextures(nullptr, true);
    });
    if (!fireEvents)
        return;
    // The mask is derived from the project's channels, not from the fields emptied above, so it is
    // the same even if nothing was cleared.
    fireTextureEvents(material, getChannelSubroutineSlotMask(mOptions.channels));
    fireProjectEvent(material, false);
}

void MaterialLinker::unlinkChannel(const Material* linked, int32_t channel, bool fireEvents)
{
    record("unlinkChannel", linked, channel >= 0 && channel < 24 ? 1u << channel : 0u, fireEvents);
    Material* material = projectLinkerEditable(linked);
    if (!material || channel < 0 || channel >= int32_t(kChannelCount))
        return;
    // Tile {0, 0} is the one linkChannel puts in, so the pointer comparison below finds what that
    // call linked.
    const SmartReference<TextureResource> texture =
        mTextures.channelTexture ? mTextures.channelTexture(uint32_t(channel), UDIMTile{0, 0}) : nullptr;
    bool displacementCleared = false;
    // Channel 10 is Displacement, the one channel whose removal also empties its slot. The
    // material is rebuilt only if the slot really changed.
    if (channel == 10) {
        material->setSubroutine("None", kProjectLinkerDisplacementSlot, &displacementCleared, true);
        if (displacementCleared)
            material->build();
    }
    // A null `texture` must skip the walk: it would compare equal to the null of each empty field
    // and report those slots as changed.
    uint32_t slots = 0;
    // Only the removed channel's own texture goes; a field the user filled stays.
    if (texture)
        projectLinkerEachTextureField(material, [&](uint32_t slot, MatFieldTextures& field) {
            // Compared by identity rather than by flag, because the other channels' textures carry
            // the project flag as well and have to stay.
            if (projectLinkerFirstTexture(field) == texture.get()) {
                field.setTextures(nullptr, true);
                slots |= 1u << slot;
            }
        });
    if (!fireEvents)
        return;
    // For the other channels only textures went, so the texture event alone is enough.
    if (displacementCleared) {
        refreshAnimator(material);
        fireSubroutineEvents(material, 1u << channel);
    }
    fireTextureEvents(material, slots);
}

void MaterialLinker::unlinkSubroutines(const Material* linked, uint32_t channels, bool fireEvents)
{
    record("unlinkSubroutines", linked, channels, fireEvents);
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    const bool changed = clearSubroutinesForChannels(material, channels);
    if (!fireEvents)
        return;
    // Here the event is posted before the animator is refreshed; the link path does it the other
    // way round.
    if (changed) {
        fireSubroutineEvents(material, channels);
        refreshAnimator(material);
    }
    // Names the slots of all requested channels, whether or not a subroutine was cleared.
    fireTextureEvents(material, getChannelSubroutineSlotMask(channels));
}

void MaterialLinker::clearTextures(const Material* linked, bool fireEvents)
{
    record("clearTextures", linked, 0, fireEvents);
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    uint32_t slots = 0;
    projectLinkerEachTextureField(material, [&](uint32_t slot, MatFieldTextures& field) {
        const TextureResourceSet* set = field.getTextures();
        // front() on an empty list is undefined, so empty sets are passed over.
        if (!set || set->getEntries().empty())
            return;
        // Looks at the first entry itself, not the first valid one. If that entry is null the
        // field is left alone.
        if (projectLinkerIsProjectTexture(set->getEntries().front().get())) {
            field.setTextures(nullptr, true);
            slots |= 1u << slot;
        }
    });
    // The mask holds just the slots emptied here. No unassignment event follows, so the project
    // stays assigned.
    if (fireEvents)
        fireTextureEvents(material, slots);
}

// ---------------------------------------------------------------- previews and inputs

void MaterialLinker::linkMaskPreview(const Material* linked, const TextureResource* texture)
{
    Material* material = projectLinkerEditable(linked);
    if (!material)
        return;
    record("linkMaskPreview", linked, 1u, false);
    // One bit for each channel: with 3 channels this would be 8 - 1 = 7. No subroutine of an
    // earlier link is left to colour the preview.
    clearSubroutinesForChannels(material, (1u << kChannelCount) - 1);
    bool changed = false;
    material->setSubroutine("Unlit", kProjectLinkerDiffusionSlot, &changed, false);
    material->setSubroutine("Albedo", kProjectLinkerAlbedoSlot, &changed, false);
    // The rebuild is unconditional, whatever the calls above report in `changed`.
    material->build();
    MaterialSubroutine* albedo = material->getSubroutine(kProjectLinkerAlbedoSlot);
    // Looked up only now, because the field belongs to the subroutine that was just set.
    MatField* field = albedo ? albedo->getField("Albedo Map", 0) : nullptr;
    if (field && field->getType() == MatField::kTextures)
        static_cast<MatFieldTextures*>(field)->setTexture(
            SmartReference<TextureResource>(const_cast<TextureResource*>(texture)), true);
}

// Leaves the material untouched; the call is only logged.
void MaterialLinker::linkInputs(const Material* material) { record("linkInputs", material, 0, false); }

// Tells which of the material's own textures can feed which input map. Maps without a texture are
// left out, so the result may be empty, as it is for a null material.
std::vector<MaterialLinker::InputSource> MaterialLinker::inputMapSources(const Material* material)
{
    struct Row {
        uint32_t inputMap;
        uint32_t slot;
        const char* field;
        InputSource::Effect effect;
    };
    // The first number is the input map's id, not a position: it jumps from 2 to 6. Slot and field
    // name are both needed, since "Roughness Map" occurs in slot 6 and in slot 3, and slot 12
    // serves three maps.
    static const Row kRows[] = {
        {0, 12, "Occlusion Map", InputSource::kNone},      {1, 12, "Curvature Map", InputSource::kNone},
        {2, 1, "Normal Map", InputSource::kNone},          {6, 2, "Albedo Map", InputSource::kNone},
        {7, 6, "Gloss Map", InputSource::kUseGloss},       {8, 6, "Roughness Map", InputSource::kUseRoughness},
        {9, 7, "Metalness Map", InputSource::kMetalnessWorkflow},
        {10, 7, "Specular Map", InputSource::kSpecularWorkflow},
        {11, 13, "Alpha Map", InputSource::kNone},         {12, 11, "Emissive Map", InputSource::kNone},
        {13, 0, "Displacement Map", InputSource::kNone},   {14, 12, "Cavity Map", InputSource::kNone},
        {21, 4, "Fuzz Map", InputSource::kNone},           {22, 4, "Mask Map", InputSource::kNone},
        {23, 3, "Sheen Map", InputSource::kNone},          {24, 3, "Roughness Map", InputSource::kNone},
        {25, 5, "Direction Map", InputSource::kNone},
    };
    std::vector<InputSource> sources;
    if (!material)
        return sources;
    for (const Row& row : kRows) {
        InputSource source{row.inputMap, getTextureResourceFromSlot(material, row.slot, row.field), row.effect};
        // A height the Displacement slot lacks may sit in the Surface slot as a parallax map.
        if (!source.texture && row.inputMap == 13) {
            // For example, with slot 0 empty and a "Height Map" in slot 1, input map 13 gets that
            // texture with kParallax. If slot 1 has none either, the row is dropped below and the
            // effect with it.
            source.texture = getTextureResourceFromSlot(material, 1, "Height Map");
            source.effect = InputSource::kParallax;
        }
        if (source.texture)
            sources.push_back(source);
    }
    return sources;
}

}  // namespace qorv
