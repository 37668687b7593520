// The render object's output naming, format bookkeeping and the render options of one
// final-render item.

#include "scene/RenderSceneObject.h"

#include "anim/Timeline.h"
#include "core/FileSystem.h"
#include "core/Log.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace qorv {

namespace {

std::string renderOutputLowerCase(std::string text)
{
    // The cast keeps bytes above 127, as in UTF-8 names, from reaching tolower as negative values.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Past this many numbered files the naming gives up counting and reuses the last name
// rather than spin over a folder that somehow answers "exists" for everything.
constexpr uint32_t kRenderOutputCounterLimit = 100000;

}  // namespace

// The table is indexed by the format's number, so its order has to follow the format enum. The
// extensions carry no dot, and an unknown format gives an empty string rather than null, so
// callers test the first character.
const char* RenderSceneObject::getOutputFormatExtension(uint32_t format)
{
    static const char* const extensions[OutputFormatCount] = {"jpg", "png", "tga", "psd", "psd", "exr", "exr",
                                                              "dds", "dds", "pfm", "mp4", "mp4", ""};
    return format < OutputFormatCount ? extensions[format] : "";
}

// Matches the path's extension, ignoring case, and returns false with format untouched when it is
// unknown. An extension cannot tell the bit depth, so current decides: "a.exr" stays 32-bit if
// that was the format and is 16-bit otherwise. Video extensions count as unknown unless allowVideo
// is set.
bool RenderSceneObject::formatFromPath(const std::string& path, bool allowVideo, uint32_t current, uint32_t& format)
{
    std::string extension = FileSystem::getFileExtension(path.c_str());
    if (!extension.empty() && extension[0] == '.')
        extension.erase(0, 1);
    // A "." inside a folder name is not an extension.
    if (extension.find('/') != std::string::npos)
        return false;
    extension = renderOutputLowerCase(extension);
    if (extension == "jpg" || extension == "jpeg")
        format = FormatJPEG;
    else if (extension == "png")
        format = FormatPNG;
    else if (extension == "tga")
        format = FormatTGA;
    else if (extension == "psd")
        format = current == FormatPSD16 ? FormatPSD16 : FormatPSD;
    else if (extension == "exr")
        format = current == FormatEXR32 ? FormatEXR32 : FormatEXR16;
    else if (allowVideo && extension == "avi")
        format = FormatMP4Lossless;
    else if (allowVideo && extension == "mp4")
        format = FormatMPEG4;
    else
        return false;
    return true;
}

void RenderSceneObject::setFormatFromFilePath(OutputOptions& output, bool allowVideo)
{
    // The same field goes in by value as the current format and by reference as the result, so
    // writing the result cannot disturb the bit-depth choice. A path with no known extension keeps
    // the format it had.
    formatFromPath(output.path, allowVideo, output.format, output.format);
}

void RenderSceneObject::setFileExtensionFromFormat(OutputOptions& output, bool allowVideo)
{
    if (output.path.empty() || FileSystem::folderExists(output.path.c_str()))
        return;
    uint32_t named = output.format;
    // An extension that names no known format stays, since it may be part of the file name, as in
    // "shot.v2". So does one that already fits: "a.jpeg" is not rewritten to "a.jpg", while
    // "a.png" becomes "a.exr" once an EXR format is picked.
    if (!formatFromPath(output.path, allowVideo, output.format, named) || named == output.format)
        return;
    const char* extension = getOutputFormatExtension(output.format);
    if (!*extension)
        return;
    output.path = FileSystem::removeFileExtension(output.path.c_str()) + "." + extension;
}

// Joins folder, base name, camera, pass, counter and extension into an absolute path. With two
// cameras and one pass, "out/a.png" gives "out/a_Top.png" for a camera named Top. If that file
// exists and overwriting is off, a new render gets "out/a_Top_001.png", while latestExisting
// returns the last file found before the first free number.
std::string RenderSceneObject::getOutputFilePath(const OutputOptions& output, uint32_t mode, const char* cameraName,
                                                 bool latestExisting, bool sequence) const
{
    std::string folder, base, extension;
    if (!output.path.empty() && FileSystem::folderExists(output.path.c_str())) {
        folder = output.path;
    } else {
        folder = FileSystem::getDirectoryOf(output.path.c_str());
        const std::string file = FileSystem::removeDirectory(output.path.c_str());
        base = FileSystem::removeFileExtension(file.c_str());
        extension = FileSystem::getFileExtension(file.c_str());
    }
    if (!folder.empty() && folder.back() != '/')
        folder += "/";
    if (base.empty())
        base = "lqrender";
    if (extension.empty() && *getOutputFormatExtension(output.format))
        extension = std::string(".") + getOutputFormatExtension(output.format);

    std::string cameraPart = "_Viewport";
    // The list's size counts disabled cameras too, so switching one off does not rename the files
    // of the others.
    if (cameraName)
        cameraPart = passOptions.cameras.size() > 1 ? "_" + FileSystem::sanitize(cameraName, '_') : std::string();
    std::string passPart;
    if (mode <= 30 && passOptions.passes.size() > 1) {
        std::string name = getComponentViewName(mode);
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        passPart = "_" + name;
    }
    const std::string stem = folder + base + cameraPart + passPart;

    std::string sequencePart;
    // The start frame is used for the existence test below and is not part of the returned path.
    // Without a timeline it is 0, so the part reads "_00000".
    if (sequence) {
        char number[16];
        std::snprintf(number, sizeof(number), "_%05u", scene && scene->timeline ? scene->timeline->selectedStart : 0u);
        sequencePart = number;
    }
    auto exists = [&](const std::string& candidateStem) {
        const std::string path = FileSystem::makeAbsolutePath((candidateStem + sequencePart + extension).c_str());
        return FileSystem::fileExists(path.c_str());
    };
    std::string chosen = stem;
    // The search stops at the first gap: with a.png, a_001.png and a_003.png present, a new render
    // gets a_002.png and latestExisting gives a_001.png. The counter has at least three digits and
    // grows past them, so 1000 becomes "_1000".
    if (!output.overwrite && exists(stem)) {
        std::string lastExisting = stem;
        for (uint32_t counter = 1; counter < kRenderOutputCounterLimit; ++counter) {
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), "_%.3u", counter);
            const std::string candidate = stem + suffix;
            if (!exists(candidate)) {
                chosen = latestExisting ? lastExisting : candidate;
                break;
            }
            lastExisting = candidate;
            chosen = candidate;
        }
    }
    return FileSystem::makeAbsolutePath((chosen + extension).c_str());
}

// Returns false when the size was too large, having already written the clamped values. Callers
// that want the old size back must save it first, as stepOutputSize does; the typed width and
// height boxes keep the clamped size.
bool RenderSceneObject::verifyOutputOptions(OutputOptions& output)
{
    constexpr uint32_t kGPUDenoiseLimit = 4096;
    if (output.denoise.rayTraceDenoiseMode != 2 ||
        (output.width <= kGPUDenoiseLimit && output.height <= kGPUDenoiseLimit))
        return true;
    // The sides are clamped separately, so the proportions can change: 8192 x 2048 becomes 4096 x
    // 2048.
    output.width = std::min(output.width, kGPUDenoiseLimit);
    output.height = std::min(output.height, kGPUDenoiseLimit);
    Log::error("selected output resolution is too large for GPU denoising. Make sure width and height are no greater "
               "than %d or switch to CPU mode.",
               int(kGPUDenoiseLimit));
    return false;
}

namespace {

// The current format's entry first, then the rest of the table in order.
void renderExportList(const char* const* table, size_t count, size_t first, FileType::TypeList& types)
{
    types = FileType::TypeList();
    types.add(table[first]);
    for (size_t i = 0; i < count; ++i)
        if (i != first)
            types.add(table[i]);
}

}  // namespace

void RenderSceneObject::getImageExportList(uint32_t format, FileType::TypeList& types)
{
    static const char* const table[] = {"jpg", "png", "tga", "psd", "exr"};
    // The first four formats match the table's order; the 16-bit PSD shares entry 3, and
    // everything else, video formats included, falls to "exr" at 4.
    const size_t first = format <= FormatPSD ? format : format == FormatPSD16 ? 3 : 4;
    renderExportList(table, 5, first, types);
}

void RenderSceneObject::getVideoExportList(uint32_t format, FileType::TypeList& types)
{
    static const char* const table[] = {"avi", "mp4", "jpg", "png", "tga", "psd", "exr"};
    // The image formats start at entry 2, so PNG, number 1, gives 3; both PSD depths give 5, and
    // what matches no test below keeps "exr" at 6.
    size_t first = 6;
    if (format == FormatMP4Lossless)
        first = 0;
    else if (format == FormatMPEG4)
        first = 1;
    else if (format <= FormatTGA)
        first = 2 + format;
    else if (format <= FormatPSD16)
        first = 5;
    renderExportList(table, 7, first, types);
}

DenoiseOptions RenderSceneObject::getFinalRenderDenoiseOptions(uint32_t method) const
{
    if (method == MethodImage)
        return imageOutput.denoise;
    if (method == MethodVideo)
        return videoOutput.denoise;
    DenoiseOptions defaults;
    defaults.rayTraceDenoiseMode = 1;
    defaults.rayTraceDenoiseQuality = 2;
    defaults.rayTraceDenoiseStrength = 0.7f;
    defaults.prefilter = false;
    defaults.rayTraceDenoiseTemporal = false;
    return defaults;
}

void RenderSceneObject::copyCameraMotionBlur(const CameraSceneObject& camera, SceneRenderOptions& options)
{
    options.motionBlur = camera.motionBlur;
    options.motionBlurLoop = camera.motionBlurLoop;
    options.motionBlurShutter = camera.shutterTime;
    options.motionBlurSamples = camera.motionBlurSamples;
}

SceneRenderOptions RenderSceneObject::getSceneRenderOptionsForFinalRender(uint32_t method, uint32_t mode,
                                                                          const CameraSceneObject* camera) const
{
    SceneRenderOptions o = renderOptions;
    // The ray tracer renders the composite, occlusion and lighting passes; the others
    // are raster passes, and none of them is denoised.
    const bool litPass = mode == 0 || (mode >= 21 && mode <= 30);
    if (o.renderer == 2 && litPass) {
        o.denoise = getFinalRenderDenoiseOptions(method);
    } else {
        // The renderer has to be settled before the sample counts at the end: with the ray tracer
        // chosen, mode 5 turns to raster here, and its samples then go to
        // rasterSampleAccumulation. The hybrid renderer stays as it is, with the denoiser off.
        if (o.renderer == 2)
            o.renderer = 0;
        o.denoise.rayTraceDenoiseMode = 0;
        o.denoise.rayTraceDenoiseQuality = 2;
        o.denoise.rayTraceDenoiseStrength = 0.7f;
    }
    if (method == MethodImage)
        o.hybridFilter = imageOutput.filter;
    else if (method == MethodVideo)
        o.hybridFilter = videoOutput.filter;
    else
        o.hybridFilter = HybridFilterOptions();
    o.componentViewMode = int32_t(mode);
    if (camera) {
        o.view = camera->getView();
        copyCameraMotionBlur(*camera, o);
    }
    if (mode != 0)
        o.drawWireframe = false;
    // Other methods keep the sample counts of the render options. The hybrid renderer takes its
    // own count, the same one the output panel edits while that renderer is chosen.
    if (method == MethodImage || method == MethodVideo) {
        const OutputOptions& output = method == MethodImage ? imageOutput : videoOutput;
        if (o.renderer == 1)
            o.hAcm = int32_t(output.hybridSamples);
        else if (o.renderer == 2)
            o.raytraceAccumFrameCount = int32_t(output.samples);
        else
            o.rasterSampleAccumulation = int32_t(output.samples);
    }
    return o;
}

}  // namespace qorv
