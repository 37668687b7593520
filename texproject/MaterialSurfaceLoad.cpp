#include "texproject/MaterialSurface.h"

#include "core/Log.h"
#include "image/texture/TextureResource.h"

namespace qorv {

namespace {

// The textures a channel's stored descriptor names, loaded and uploaded now; an empty
// set when none of its files could be read.
SmartReference<TextureResourceSet> loadSurfaceChannelTextures(const std::string& text, bool udim)
{
    rux::TextureDesc desc;
    TextureResourceSet::JobList jobs = TextureResourceSet::fromStringDesc(text.c_str(), desc, 0, false);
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

}  // namespace

void MaterialSurface::load()
{
    if (!unloaded)
        return;
    // Whatever the outcome, the surface is loaded afterwards: a descriptor that failed is
    // not retried on every fill, so its warning appears once.
    unloaded = false;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        Channel& ch = mChannels[size_t(c)];
        if (ch.descriptorText.empty() || ch.hasTextures())
            continue;
        SmartReference<TextureResourceSet> set = loadSurfaceChannelTextures(ch.descriptorText, ch.UDIMTex);
        if (!set || set->getEntries().empty()) {
            Log::warning("Material surface: the texture of channel %s could not be loaded; the channel fills "
                         "nothing",
                         getChannelName(c));
            continue;
        }
        // The stored means and goal stay as written: they were measured on this content.
        ch.textures = set;
        ch.descriptorText.clear();
        ++mChangeCounters[size_t(c)];
    }
}

}  // namespace qorv
