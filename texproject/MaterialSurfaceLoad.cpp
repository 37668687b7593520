/*
 * Moves a surface's channel maps between two states: textures in memory, or a text descriptor they
 * can be made from again. load() turns the text into textures and unload() writes the text back
 * before letting the textures go. The unloaded flag says which state the surface is in and makes a
 * repeated call do nothing. While the maps are out, their file names can be corrected in the text,
 * and the memory count skips the surface. A channel's change counter goes up when its textures
 * arrive or are evicted.
 */
#include "texproject/MaterialSurface.h"

#include "core/FileType.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "geometry/ProjectVRAMDetails.h"
#include "image/texture/ResourceLocator.h"
#include "image/texture/TextureResource.h"
#include "material/MatField.h"
#include "material/MaterialSubroutine.h"
#include "texproject/Channels.h"

namespace qorv {

// Runs the load jobs one after another on the calling thread and returns null if none gives a
// texture. Files that fail are dropped from the list, so without udim the result holds the first
// texture that did load, and any others are discarded.
SmartReference<TextureResourceSet> MaterialSurface::loadDescriptorTextures(const std::string& text, bool udim,
                                                                           bool colour)
{
    rux::TextureDesc desc;
    const uint32_t flags = colour ? TextureFlags::GreyAsColour : 0u;
    TextureResourceSet::JobList jobs = TextureResourceSet::fromStringDesc(text.c_str(), desc, flags, false);
    TextureResourceSet::TextureList textures;
    for (const SmartReference<TextureLoadJob>& job : jobs) {
        // A null job stands for a file that was not found (already logged).
        if (!job)
            continue;
        job->execute();
        if (SmartReference<TextureResource> texture = TextureResource::createFromJob(job.get()))
            textures.push_back(texture);
    }
    if (textures.empty())
        return SmartReference<TextureResourceSet>();
    return udim ? TextureResourceSet::createAndScan(textures) : TextureResourceSet::create(textures.front());
}

void MaterialSurface::load()
{
    if (!unloaded)
        return;
    // Whatever the outcome, the surface is loaded afterwards: a descriptor that failed is
    // not retried on every fill, so its warning appears once.
    unloaded = false;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        Channel& ch = mChannels[size_t(c)];
        // A channel that was given textures while the surface was unloaded keeps them; its text
        // does not replace them.
        if (ch.descriptorText.empty() || ch.hasTextures())
            continue;
        SmartReference<TextureResourceSet> set =
            loadDescriptorTextures(ch.descriptorText, ch.UDIMTex, channelSupportsColor(c));
        if (!set || set->getEntries().empty()) {
            Log::warning("Material surface: the texture of channel %s could not be loaded; the channel fills "
                         "nothing",
                         getChannelName(c));
            // The text is left in place on failure, so the reference to the file is not lost.
            continue;
        }
        // The stored means and goal stay as written: they were measured on this content.
        ch.textures = set;
        // Once the textures are in, they are the source of truth, and unload() generates the text
        // from them again.
        ch.descriptorText.clear();
        ++mChangeCounters[size_t(c)];
    }
}

void MaterialSurface::unload()
{
    if (unloaded)
        return;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        Channel& ch = mChannels[size_t(c)];
        if (!ch.textures)
            continue;  // a descriptor that did not load stays as it is
        // A set with no textures in it has nothing to describe, so the set and any old text are
        // both dropped.
        if (!ch.hasTextures()) {
            ch.descriptorText.clear();
            ch.textures = nullptr;
            continue;
        }
        // Its text first: evicting may release the textures it is made from.
        const std::string text = ch.generateTextureDesc();
        // The loop takes references on purpose. Copying the smart pointer would add a holder, the
        // count would read 3 instead of 2, and nothing would be evicted.
        for (const SmartReference<TextureResource>& texture : ch.textures->getEntries()) {
            // Two holders: this set and the registry; nothing else shows the texture.
            if (texture && texture->refCount == 2 && Resource::isCached(texture.get()) && texture->getKey()) {
                Log::info("evicting resource: %s", texture->getKey());
                Resource::remove(texture.get());
            }
        }
        // The flag is put back after the set is dropped, because load() reads it to choose between
        // a tile set and a single texture.
        const bool udim = ch.UDIMTex;
        ch.textures = nullptr;
        ch.UDIMTex = udim;
        ch.descriptorText = text;
        ++mChangeCounters[size_t(c)];
    }
    // Set even if no channel had textures, so the next load() goes through the channels again.
    unloaded = true;
}

// Works on the descriptor text alone and loads nothing. Only the first file entry of each channel
// is examined.
void MaterialSurface::verifyUnloadedFiles()
{
    static const std::string kFile = "@Tex file \"";
    for (Channel& ch : mChannels) {
        std::string& text = ch.descriptorText;
        const size_t at = text.find(kFile);
        if (at == std::string::npos)
            continue;
        // For a text that starts with the marker and names a.png, begin is 11, just past the
        // opening quote, and end stops at 16 on the closing one, giving a name of five characters.
        const size_t begin = at + kFile.size();
        size_t end = begin;
        // A quote after a backslash belongs to the name and does not end it. The end == begin test
        // lets an empty name close at once.
        while (end < text.size() && !(text[end] == '"' && (end == begin || text[end - 1] != '\\')))
            ++end;
        if (end >= text.size())
            continue;  // no closing quote: nothing to rewrite safely
        std::string name = text.substr(begin, end - begin);
        Log::info("Found filename %s", name.c_str());
        if (ResourceLocator::locateRelative(name, FileType::TypeList(), false, true) == ResourceLocator::Located) {
            Log::info("Filename changed to %s", name.c_str());
            // Only the name between the quotes is replaced; the text on both sides, quotes
            // included, is carried over as it was.
            text = text.substr(0, begin) + name + text.substr(end);
        }
    }
}

void MaterialSurface::collectVRAMDetails(ProjectVRAMDetails* details) const
{
    constexpr uint32_t kTextureRefs = 0, kMaterialRefs = 1;
    // An unloaded surface adds nothing, not even the textures of its material.
    if (!details || unloaded)
        return;
    const UDIMTile first{0, 0};  // 1001
    // Each channel adds at most one texture: a UDIM channel the one at this tile, any other its
    // first entry.
    for (const Channel& ch : mChannels)
        if (const TextureResource* texture = ch.getTexture(first))
            details->countTexture(&texture->getTexture(), kTextureRefs, false);
    const Material* material = mMaterial.get();
    if (!material)
        return;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const MaterialSubroutine* subroutine = material->getSubroutine(slot);
        if (!subroutine)
            continue;
        for (size_t f = 0; f < subroutine->getFieldCount(0); ++f) {
            const MatField* field = subroutine->getField(f, 0);
            // The type test is what makes the static_cast below valid, so it has to stay ahead of
            // it.
            if (!field || field->getType() != MatField::kTextures)
                continue;
            if (const TextureResourceSet* set = static_cast<const MatFieldTextures*>(field)->getTextures())
                for (const SmartReference<TextureResource>& texture : set->getEntries())
                    if (texture)
                        details->countTexture(&texture->getTexture(), kMaterialRefs, false);
        }
    }
}

}  // namespace qorv
