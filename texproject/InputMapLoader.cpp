/*
 * Turns decoded images into textures no larger than a wanted size, and reads the files behind them
 * again. Both ways of loading one texture end in load, which has getTextureData pick the mip level
 * and correct the description before the upload. The check for changed files instead runs worker
 * jobs, stores what they read in the map's kept results and has the map remake its set from those.
 */
#include "texproject/InputMapLoader.h"

#include "core/JobQueue.h"
#include "core/Log.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "texproject/InputMap.h"

#include <algorithm>
#include <utility>

namespace qorv {

bool InputMapLoader::getTextureData(Image* image, rux::TextureDesc& desc, uint32_t& flags,
                                    std::vector<rux::TextureData>& data)
{
    if (!image)
        return false;
    uint32_t halvings = 0;
    uint32_t w = image->getWidth(), h = image->getHeight();
    // Both sides must fit, so the longer one decides: 100 x 40 wanted at 30 x 30 goes to 50 x 20,
    // then 25 x 10, giving two halvings. The break matters for a wanted side of 0, which a side
    // held at 1 would never reach.
    while (w > desc.width || h > desc.height) {
        if (w == 1 && h == 1)
            break;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++halvings;
    }
    // The chain stays in the caller's image, so a later upload of the same image finds it ready.
    if (halvings > 0 && image->getMipCount() <= 1)
        ImageEditor::generateMipmaps(image, desc.sRGB);
    // An image whose chain stops short uploads its smallest level.
    halvings = std::min(halvings, image->getMipCount() > 0 ? image->getMipCount() - 1 : 0);
    // The texture takes the size of the level it is made from: a wanted size that is no
    // level of the image (a smaller image than asked for, another aspect, a file saved
    // again at another size) would have the upload read past that level's bytes.
    const Image::MipLevel& level = image->getLevel(0, halvings);
    // The description holds 16-bit sizes, so a side above 65535 would be cut short by the casts
    // below.
    if (level.width == 0 || level.height == 0 || level.width > 0xFFFFu || level.height > 0xFFFFu) {
        Log::error("Input map image of %u x %u cannot be uploaded", level.width, level.height);
        return false;
    }
    desc.width = uint16_t(level.width);
    desc.height = uint16_t(level.height);
    desc.mipLevels = 1;
    desc.format = image->getFormat();
    return LayerPaintSupport::getTextureData(image, flags, desc, data, halvings);
}

bool InputMapLoader::load(TextureResource& texture, const rux::TextureDesc& desc, const SmartReference<Image>& image,
                          uint32_t flags, uint32_t udim)
{
    if (!image)
        return texture.loadFromData(desc, Slice<const rux::TextureData>(), flags, udim);
    rux::TextureDesc working = desc;
    const bool flip = (flags & TextureFlags::FlipVertical) != 0;
    if (flip)
        ImageEditor::flipVertical(image.get());
    std::vector<rux::TextureData> data;
    // Working copies, since getTextureData rewrites its description and flags; the caller's values
    // stay as given.
    uint32_t uploadFlags = flags;
    bool loaded = false;
    if (getTextureData(image.get(), working, uploadFlags, data))
        loaded = texture.loadFromData(working, Slice<const rux::TextureData>(data.data(), data.size()), uploadFlags,
                                      udim);
    // Runs after a failed upload too, because the image is shared with its other holders.
    if (flip)
        ImageEditor::flipVertical(image.get());
    return loaded;
}

bool InputMapLoader::reload(TextureResource& texture, const rux::TextureDesc& desc, uint32_t flags)
{
    if (!texture.getKey() || !*texture.getKey())
        return false;
    SmartReference<Image> image = ImageLoader::readFile(texture.getKey(), true);
    if (!image)
        return false;
    return load(texture, desc, image, flags, texture.getTile());
}

bool InputMapLoader::reloadIfModified(InputMap& map, const rux::TextureDesc& desc, uint32_t flags)
{
    if (map.isGenerated() || !map.textureSet)
        return false;
    InputMapJobList jobs;
    for (InputMapLoadJobResult& result : map.loadResults) {
        // Any difference counts, so a file replaced by an older one is read again as well.
        const int64_t time = TextureResource::fileModificationTime(result.path.c_str());
        if (time == result.modificationTime)
            continue;
        result.modificationTime = time;
        SmartReference<InputMapLoadJob> job = InputMap::jobFromFile(result.path.c_str(), desc, flags);
        if (!job)
            continue;
        job->udim = result.udim;
        // Moved, not copied: no count of the job may change while a worker has it.
        jobs.push_back(std::move(job));
        JobQueue::Main.submit(jobs.back());
    }
    // All jobs are submitted before the first wait, so the files can be decoded side by side. A
    // job's image may be read only after its wait.
    for (SmartReference<InputMapLoadJob>& job : jobs) {
        JobQueue::Main.wait(job.get());
        for (InputMapLoadJobResult& result : map.loadResults)
            if (result.udim == job->udim)
                result = InputMapLoadJobResult::fromJob(*job, map);
    }
    const bool any = !jobs.empty();
    jobs.clear();
    if (any)
        map.updateResourceSet(map.textureSet.get(), true);
    return any;
}

}  // namespace qorv
