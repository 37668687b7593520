// The material linker's texture side: putting a project's channel textures into the
// texture fields of a material's subroutines, and reading back what a field shows.

#include "material/MaterialLinker.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"

#include <cstring>
#include <strings.h>

namespace qorv {

namespace {

// A null texture counts as not being a project texture, so callers can pass the result of
// linkerFirstTexture straight in. The flag marks what the assign helpers may replace without force
// and what getTextureResourceFromSlot declines to report.
bool linkerIsProjectTexture(const TextureResource* texture)
{
    return texture && (texture->getFlags() & MaterialLinker::kProjectTextureFlag) != 0;
}

// The texture-set field of that name in the slot's base layer, or null.
MatFieldTextures* linkerTextureField(const Material* material, uint32_t slot, const std::string& name)
{
    MaterialSubroutine* subroutine = material ? material->getSubroutine(slot) : nullptr;
    MatField* field = subroutine ? subroutine->getField(name.c_str(), 0) : nullptr;
    // The type test is what makes the static_cast valid. A field with the right name but another
    // type is treated like a missing one.
    return field && field->getType() == MatField::kTextures ? static_cast<MatFieldTextures*>(field) : nullptr;
}

// The link's field, else the first fallback that exists.
MatFieldTextures* linkerFieldOfLink(const Material* material, const MaterialLinker::ChannelSlotLink& link)
{
    if (MatFieldTextures* field = linkerTextureField(material, link.slot, link.fieldName))
        return field;
    // Existence decides here, not content: a primary field that shows no texture still wins over a
    // fallback that shows one, so a new texture goes into the primary field.
    for (const std::string& name : link.fallbackFieldNames)
        if (MatFieldTextures* field = linkerTextureField(material, link.slot, name))
            return field;
    return nullptr;
}

TextureResource* linkerFirstTexture(const TextureResourceSet* set)
{
    return set ? set->firstValidOrDefault(nullptr) : nullptr;
}

// One texture into one field: true when the field's texture changed.
bool linkerAssignTexture(MatFieldTextures* field, const SmartReference<TextureResource>& texture, bool force,
                         bool quiet)
{
    if (!field)
        return false;
    // Read before the field is touched, so that filling an empty field can put the toggle back as
    // it was.
    const bool toggle = field->getToggle();
    TextureResource* current = linkerFirstTexture(field->getTextures());
    bool assigned = false;
    // The same texture, or null into an empty field, is no change. The result stays false, so the
    // caller leaves the slot's "Channel" setting and its result bit alone.
    if (current == texture.get()) {
    } else if (!current) {
        if (texture) {
            field->setTexture(texture, !quiet);
            field->setToggle(toggle);
            assigned = true;
        }
    } else if (force || linkerIsProjectTexture(current)) {
        // A different texture is showing here. One with the project flag gives way without force,
        // one without it needs force. The incoming texture may be null, which clears the field,
        // and the old toggle is not put back.
        field->setTexture(texture, !quiet);
        assigned = true;
    }
    // This runs even when the assignment was refused or changed nothing, so a call that is not
    // quiet switches the field on although it returns false.
    if (!quiet)
        field->setToggle(true);
    return assigned;
}

// One set into one field, by the same rule as a texture: a field showing no set or an
// empty one takes the new set even when that is none.
bool linkerAssignSet(MatFieldTextures* field, const SmartReference<TextureResourceSet>& set, bool force, bool quiet)
{
    if (!field)
        return false;
    const bool toggle = field->getToggle();
    TextureResourceSet* current = field->getTextures();
    bool assigned = false;
    if (current == set.get()) {
    } else if (!current || current->getEntries().empty()) {
        // Replacing an existing but empty set with null also lands here and counts as a change,
        // because only the pointers were compared above.
        field->setTextures(set, !quiet);
        field->setToggle(toggle);
        assigned = true;
    } else if (force || linkerIsProjectTexture(linkerFirstTexture(current))) {
        // The first valid texture stands for the whole set. A set that has entries but no valid
        // texture gives null there, is not taken for a project set, and needs force.
        field->setTextures(set, !quiet);
        assigned = true;
    }
    if (!quiet)
        field->setToggle(true);
    return assigned;
}

// The walk shared by the texture and the set setters. It resolves each requested channel to a
// field, lets assign decide whether to write, and returns a mask of slots, not channels, whose
// field changed.
template <class Assign>
uint32_t linkerSetForChannels(const MaterialLinker& linker, Material* material, uint32_t channels,
                              const uint32_t* swizzle, const Assign& assign)
{
    if (!material)
        return 0;
    uint32_t changedSlots = 0;
    for (uint32_t channel = 0; channel < MaterialLinker::kChannelCount; ++channel) {
        // Bit n of the mask asks for channel n: 0x24 visits channels 2 and 5.
        if (!((channels >> channel) & 1u))
            continue;
        const MaterialLinker::ChannelSlotLink link = linker.getChannelSlotLink(int32_t(channel), nullptr);
        // Past this test the slot holds a subroutine, which the getLayerData call and the shift
        // below rely on.
        if (link.slot == MaterialLinker::kNoSlot || !material->getSubroutine(link.slot))
            continue;
        MatFieldTextures* field = linkerFieldOfLink(material, link);
        if (!field || !assign(field, channel))
            continue;
        // Written only after a change, on the base layer. Without a swizzle table the setting
        // returns to 0, so a value from an earlier texture does not linger.
        if (MaterialSubroutineData* data = material->getSubroutine(link.slot)->getLayerData(0))
            data->setValueEnum("Channel", swizzle ? int(swizzle[channel]) : 0);
        // Channels can share a slot. If channels 4 and 5 both change slot 6, the result is 0x40
        // once, and "Channel" keeps the swizzle of channel 5, which is visited later.
        changedSlots |= 1u << link.slot;
    }
    return changedSlots;
}

}  // namespace

// The arrays are indexed by channel number, not by position among the set bits, so they must reach
// the highest requested channel. A null textures array assigns no texture to each requested
// channel, which clears the fields the rule lets go.
uint32_t MaterialLinker::setTexturesForChannels(Material* material, uint32_t channels,
                                                const SmartReference<TextureResource>* textures,
                                                const uint32_t* swizzle, bool force, bool quiet) const
{
    static const SmartReference<TextureResource> kNoTexture;
    return linkerSetForChannels(*this, material, channels, swizzle, [&](MatFieldTextures* field, uint32_t channel) {
        return linkerAssignTexture(field, textures ? textures[channel] : kNoTexture, force, quiet);
    });
}

uint32_t MaterialLinker::setSetsForChannels(Material* material, uint32_t channels,
                                            const SmartReference<TextureResourceSet>* sets, const uint32_t* swizzle,
                                            bool force, bool quiet) const
{
    static const SmartReference<TextureResourceSet> kNoSet;
    return linkerSetForChannels(*this, material, channels, swizzle, [&](MatFieldTextures* field, uint32_t channel) {
        return linkerAssignSet(field, sets ? sets[channel] : kNoSet, force, quiet);
    });
}

TextureResource* MaterialLinker::getTextureResourceFromSlot(const Material* material, uint32_t slot,
                                                            const char* fieldName)
{
    // kNoSlot doubles as the upper bound, so the "no slot" answer of a link can be passed in and
    // gives null.
    if (!material || !fieldName || slot >= kNoSlot)
        return nullptr;
    MatFieldTextures* field = linkerTextureField(material, slot, fieldName);
    TextureResource* texture = field ? linkerFirstTexture(field->getTextures()) : nullptr;
    if (!texture || linkerIsProjectTexture(texture))
        return nullptr;
    // The program's own pictures are not inputs the user brought in.
    const char* name = texture->getName();
    const size_t length = std::strlen(name);
    // The length test keeps the pointer from starting before a name shorter than the five
    // characters of the suffix. Case is ignored, so "Sky.QIMG" is skipped too.
    if (length >= 5 && strcasecmp(name + length - 5, ".qimg") == 0)
        return nullptr;
    return texture;
}

// Unlike getTextureResourceFromSlot, this also returns project textures. The link is asked for
// with the material, so the kind already in the slot can shape the answer.
TextureResource* MaterialLinker::getMaterialTextureResourceForChannel(const Material* material,
                                                                      int32_t channel) const
{
    if (!material)
        return nullptr;
    const ChannelSlotLink link = getChannelSlotLink(channel, material);
    if (link.slot == kNoSlot || !material->getSubroutine(link.slot))
        return nullptr;
    // Primary name first, then the fallbacks in order. An existing field without a texture does
    // not end the search, unlike in linkerFieldOfLink.
    std::vector<std::string> names{link.fieldName};
    names.insert(names.end(), link.fallbackFieldNames.begin(), link.fallbackFieldNames.end());
    for (const std::string& name : names)
        if (MatFieldTextures* field = linkerTextureField(material, link.slot, name))
            if (TextureResource* texture = linkerFirstTexture(field->getTextures()))
                return texture;
    return nullptr;
}

}  // namespace qorv
