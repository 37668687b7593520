#include "bake/engine/BakerFileWriteJob.h"

#include "bake/engine/BakerPSDLayers.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/AtomicFile.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"

namespace qorv {

SmartReference<Image> bakerReadBackTexture(TextureResource& resource, rux::Output* mapOutput) {
    rux::Texture& texture = resource.getTexture();
    ImageDesc desc(texture.getDesc());
    desc.mipCount = 1;
    SmartReference<Image> image = Image::create(desc, "bake map read-back");
    if (!image)
        return {};
    rux::Output own;
    if (!mapOutput || !mapOutput->valid(false)) {
        if (!own.create(&texture, nullptr)) {
            Log::error("cannot read back bake map %s", resource.getName());
            return {};
        }
        mapOutput = &own;
    }
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(mapOutput);
    const bool copied =
        rux::Render::copyOutputToMemory(image->getData(), rux::Rect{0, 0, desc.width, desc.height}, 0);
    rux::Render::setOutput(previous);
    if (!copied) {
        Log::error("cannot read back bake map %s", resource.getName());
        return {};
    }
    return image;
}

void BakerFileWriteJob::prepare(BakerState& state) {
    if (resultIndex >= state.results.size() || resultIndex >= state.passes.size())
        return;
    const BakerPass& pass = *state.passes[resultIndex];
    TextureResource* resource = state.results[resultIndex].texture.get();
    path = resource ? resource->getName() : "";
    layerName = pass.map.name;
    pixelFormat = state.desc.pixelFormat;
    sRGB16 = resource && (resource->getFlags() & TextureFlags::SRGB) != 0 &&
             resource->getDesc().format == rux::PIXEL_FORMAT_RGBA16;
    keepAlpha = pass.keepAlpha;
    ownPSDLayers = pass.ownPSDLayers;
    writePSD = state.desc.writePSD ? 1 : 0;
    alphaLayer = keepAlpha == 1 ? 1 : 0;
    if (!resource)
        return;
    if (!writePSD)
        resource->suspendModificationDate();  // our own write is not an outside change
    image = bakerReadBackTexture(*resource, &state.results[resultIndex].mapOutput);
}

void BakerFileWriteJob::execute() {
    if (!image)
        return;
    // Maps are drawn with v = 0 on the texture's first row; a file has v = 0 at the
    // bottom, which is where a CPU image keeps its first row.
    ImageEditor::flipVertical(image.get());
    if (sRGB16)
        ImageEditor::linearTosRGB(image.get());
    if (writePSD)
        return;  // finish hands the image to the layered PSD
    if (path.empty()) {
        Log::error("cannot write image %s", "(a bake map without a name)");
        return;
    }
    if (keepAlpha == 1 && bakerPathHasExtension(path, "psd")) {
        ImageLoader::PSDLayer layer(0, layerName.c_str());
        layer.image = image;
        layer.mask = 1;
        AtomicFileStream stream(path.c_str());
        written = stream.valid() && ImageLoader::writeStreamPSDLayered(&layer, 1, stream, true) && stream.commit();
        layer.image = nullptr;
        if (!written)
            Log::error("cannot write image %s", path.c_str());
    } else if (keepAlpha == 0 && bakerPathHasExtension(path, "tga")) {
        AtomicFileStream stream(path.c_str());
        written = stream.valid() && ImageLoader::writeStreamTGA(image.get(), stream, false) && stream.commit();
        if (!written)
            Log::error("cannot write image %s", path.c_str());
    } else if (keepAlpha == 1 && bakerPathHasExtension(path, "exr")) {
        // The extension's writer leaves alpha out of EXR files: coverage kept on purpose
        // would be lost.
        AtomicFileStream stream(path.c_str());
        written = stream.valid() && ImageLoader::writeStreamEXR(image.get(), stream, true) && stream.commit();
        if (!written)
            Log::error("cannot write image %s", path.c_str());
    } else {
        written = ImageLoader::writeFile(image.get(), path.c_str());
    }
    if (written)
        image = nullptr;
}

void BakerFileWriteJob::finish(BakerState& state) {
    if (!writePSD) {
        // The file's time is recorded only when the file now holds the map: after a
        // failed write an older file's time would make the unsaved map look saved, and
        // a preview may then release the texture and lose the bake. The suspended time
        // stays, so the older file is not reloaded over the map either.
        Resource* resource = Resource::get(path.c_str());
        if (written && resource && resource->getType() == TextureResource::kType)
            static_cast<TextureResource*>(resource)->updateModificationDate();
        else if (!written && !path.empty())
            Log::error("bake map %s was not saved: the file cannot be written (the map is shown unsaved)",
                       path.c_str());
        return;
    }
    if (!ownPSDLayers)
        state.psdLayers.addLayer(image, layerName, alphaLayer != 0);
    image = nullptr;
}

}  // namespace qorv
