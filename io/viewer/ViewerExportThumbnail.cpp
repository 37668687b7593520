/*
 * Renders a small picture of the scene through a hook, encodes it as JPEG and writes it as an
 * archive entry. writeThumbnail runs the hook while a scope object holds altered sky settings,
 * converts the result to 8-bit BGRA and encodes it at falling quality until it fits a byte limit.
 * A missing hook, scene, camera or image, and a failed conversion or encoding, leave the entry out
 * without failing the export; a failed write of the entry sets state.failed.
 */
#include "io/viewer/ViewerExport.h"

#include "core/Log.h"
#include "core/MemoryStream.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/sky/SkyBoxSceneObject.h"

namespace qorv {

ViewerExport::ThumbnailRenderer ViewerExport::RenderThumbnailHook = nullptr;
CameraSceneObject* (*ViewerExport::CurrentViewportCameraHook)() = nullptr;

namespace {

// The sky's backdrop settings for the length of the thumbnail render: a plain "Sky"
// background is shown blurred so the small picture is not dominated by it.
class ViewerThumbnailSkyScope {
public:
    explicit ViewerThumbnailSkyScope(SkyBoxSceneObject* sky) : mSky(sky)
    {
        if (!mSky)
            return;
        mSaved = mSky->getRenderSettings();
        SkyRenderSettings settings = mSaved;
        // Modes other than Sky go back in unchanged, with their own blur.
        if (settings.mode == SkyRenderSettings::Sky) {
            settings.mode = SkyRenderSettings::BlurredSky;
            settings.blur = 0.07f;
        }
        mSky->setRenderSettings(settings);
    }
    ~ViewerThumbnailSkyScope()
    {
        if (mSky)
            mSky->setRenderSettings(mSaved);
    }
    ViewerThumbnailSkyScope(const ViewerThumbnailSkyScope&) = delete;
    ViewerThumbnailSkyScope& operator=(const ViewerThumbnailSkyScope&) = delete;

private:
    SkyBoxSceneObject* mSky = nullptr;
    SkyRenderSettings mSaved;
};

// The render as 8-bit sRGB BGRA, what the JPEG writer takes; null when it cannot be
// converted.
SmartReference<Image> viewerThumbnailAsBGRA8(Image* image)
{
    // An image already in BGRA8 is handed back itself, with no sRGB step.
    if (image->getFormat() == ImageFormat::BGRA8)
        return SmartReference<Image>(image);
    // The sRGB curve is applied in place on float pixels; rounding to 8 bits first would lose dark
    // tones.
    SmartReference<Image> linear = ImageEditor::convertPixelFormat(image, ImageFormat::RGBA_FLOAT32);
    if (!linear || !ImageEditor::linearTosRGB(linear.get()))
        return nullptr;
    return ImageEditor::convertPixelFormat(linear.get(), ImageFormat::BGRA8);
}

}  // namespace

void ViewerExport::writeThumbnail(ExportState& state)
{
    if (!RenderThumbnailHook || !state.scene || !state.camera)
        return;
    const bool hiRes = state.options.highResThumbnail;
    const uint32_t width = hiRes ? 2560 : 768;
    const uint32_t height = hiRes ? 1440 : 400;

    SceneRenderOptions renderOptions;
    if (state.scene->render)
        renderOptions = state.scene->render->renderOptions;
    renderOptions.renderer = 0;
    renderOptions.rasterSampleAccumulation = 128;

    SmartReference<Image> image;
    {
        // The inner block ends the scope right after the render, so the sky has its own settings
        // again before conversion and encoding begin.
        ViewerThumbnailSkyScope skyScope(state.scene->sky);
        state.scene->backdrops.clear();
        image = RenderThumbnailHook(state.scene, state.camera, width, height, renderOptions);
    }
    if (!image)
        return;
    SmartReference<Image> pixels = viewerThumbnailAsBGRA8(image.get());
    if (!pixels) {
        Log::warning("ViewerExport - the thumbnail's pixel format cannot be converted; the archive has no thumbnail");
        return;
    }

    // Lower the quality until the picture fits, at most ten encodings; the last one is
    // kept even when still too large.
    const int64_t limit = hiRes ? 393216 : 65536;
    // Each retry multiplies by 0.85, so the tenth encoding runs at about 0.16 from 0.70, or 0.22
    // from 0.97.
    float quality = hiRes ? 0.97f : 0.70f;
    std::vector<uint8_t> jpeg;
    for (int attempt = 0; attempt < 10; ++attempt) {
        MemoryWriteStream out(int64_t(1) << 16, int64_t(1) << 16);
        if (!ImageLoader::writeStreamJPG(pixels.get(), out, quality)) {
            Log::warning("ViewerExport - the thumbnail could not be encoded; the archive has no thumbnail");
            return;
        }
        jpeg.assign(out.data, out.data + out.length());
        if (out.length() <= limit)
            break;
        quality *= 0.85f;
    }
    ExportFile entry{"thumbnail.jpg", "image/jpeg", 0};
    // The JPEG data is stored as it is: the first false asks for no compression.
    if (!entry.write(state.stream, jpeg.data(), jpeg.size(), false, false))
        state.failed = true;
}

}  // namespace qorv
