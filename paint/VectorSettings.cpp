/*
 * Carries a stroke style between memory and two stored forms, tagged binary blocks and JSON, and
 * derives the spline deformation and the mask matrix from it. The forms differ: the blocks hold
 * the contour channels but not the width, JSON the width but not the channels. A mask in a block
 * goes to the texture loader by its descriptor, while a JSON mask first has its path resolved to a
 * regular file. Labels and keys have to match between writer and reader, since a mismatch reads
 * like an absent field.
 */
#include "paint/VectorSettings.h"

#include "core/Log.h"
#include "core/Serializer.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "paint/BrushStencilSettings.h"
#include "spline/ContourData.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace qorv {

namespace {

// Mask textures load like brush textures: a full mip chain, tracked.
SmartReference<TextureResource> vectorMaskFromDesc(const std::string& descriptor)
{
    return TextureResource::createFromDesc(descriptor.c_str(), rux::TextureDesc(), kBrushTextureLoadFlags, nullptr,
                                           true);
}

// The error_code overload turns a failed query, such as one on an unreadable folder, into false
// instead of an exception.
bool vectorMaskIsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// The mask file a preset names: its "relfile" inside the preset folder when that is a
// regular file there, else its "file" when that is one. Empty when neither is, so a
// preset can neither load a device or folder nor reach out of its folder by "..".
std::string vectorMaskFile(const JSONObject& mask, const char* presetFolder)
{
    std::string relative, file;
    mask.get("relfile", relative);
    mask.get("file", file);
    if (presetFolder && *presetFolder && !relative.empty()) {
        std::error_code error;
        // Both paths are made canonical before they are compared, so a link inside the folder that
        // points elsewhere counts as outside.
        const std::filesystem::path folder = std::filesystem::weakly_canonical(presetFolder, error);
        const std::filesystem::path candidate =
            error ? std::filesystem::path() : std::filesystem::weakly_canonical(folder / relative, error);
        // With folder /p, "sub/tip.png" comes back as sub/tip.png, while "../x.png" resolves to
        // /x.png and comes back as ../x.png. An error in either step leaves this path empty.
        const std::filesystem::path inside = error ? std::filesystem::path() : candidate.lexically_relative(folder);
        // The empty test comes first because an empty path has no first part to dereference.
        // Joining an absolute path replaces the folder, so without is_relative an absolute
        // "relfile" would pass when it lies inside.
        if (!inside.empty() && *inside.begin() != ".." && std::filesystem::path(relative).is_relative() &&
            vectorMaskIsRegularFile(candidate))
            return candidate.string();
    }
    return vectorMaskIsRegularFile(file) ? file : std::string();
}

// An absent mask yields null silently; one that names no usable file yields null with a warning,
// and the rest of the preset still loads.
SmartReference<TextureResource> vectorMaskFromJSON(const JSONObject& mask, const char* presetFolder)
{
    if (!mask.isValid() || mask.isArray())
        return nullptr;
    const std::string file = vectorMaskFile(mask, presetFolder);
    if (file.empty()) {
        std::string named;
        mask.get("file", named);
        Log::warning("Vector stroke alpha mask '%s' is not a readable file; the preset is used without it",
                     named.c_str());
        return nullptr;
    }
    // The resolved path is set on a duplicate, so the preset's own object is not written to.
    JSONObject resolved = mask.duplicate();
    resolved.set("file", file);
    resolved.set("relfile", "");
    return TextureResource::createFromJSON(&resolved, kBrushTextureLoadFlags);
}

}  // namespace

// The other fields take their initialisers from the class. fromJSON resets a style by assigning a
// fresh object, so changing a default also changes how presets with missing keys load.
VectorSettings::VectorSettings() : contour(ContourData::defaultContour()) {}

// The curve is a sibling block: the inner scope ends "VecSet" before "cntData" opens. Nothing may
// be written between the two, since read takes the curve just when it is the very next block.
void VectorSettings::write(Serializer& serializer) const
{
    {
        WriteBlock block("VecSet", serializer);
        // Without a mask no field is written, and a reader then keeps the mask it already holds.
        if (alphaMask.get())
            block.write("alphaTex", alphaMask->toStringDesc(true));
        block.write("maskRot", maskRotation);
        block.write("maskAlgn", alignMask);
        block.write("maskable", maskEnabled);
        block.write("paintPts", pointSplots);
        block.write("ovrlap", overlap);
        block.write("contMask", contourChannels);
        block.write("contAmp", contourAmplitude);
        block.write("render", renderMode);
        block.write("wiggle", warp);
        block.write("wiggleFr", warpFrequency);
        block.write("squoogle", modulation);
        block.write("squoogf", modulationFrequency);
        block.write("taper0", taperStartPosition);
        block.write("taper1", taperEndPosition);
        block.write("taper0FO", taperStartFalloff);
        block.write("taper1FO", taperEndFalloff);
        block.write("taper0T", taperStartAmount);
        block.write("taper1T", taperEndAmount);
        block.write("rounding", endRounding);
        block.write("taperMR", taperMirror);
        block.write("stretch", stretch);
        block.commit();
    }
    WriteBlock curve("cntData", serializer);
    contour.write(curve);
    curve.commit();
}

void VectorSettings::read(Serializer& serializer)
{
    {
        ReadBlock block("VecSet", serializer);
        if (!block.found())
            return;
        std::string descriptor;
        if (block.read("alphaTex", &descriptor))
            alphaMask = vectorMaskFromDesc(descriptor);
        block.read("maskRot", &maskRotation);
        block.read("maskAlgn", &alignMask);
        block.read("maskable", &maskEnabled);
        block.read("paintPts", &pointSplots);
        block.read("ovrlap", &overlap);
        block.read("contMask", &contourChannels);
        block.read("contAmp", &contourAmplitude);
        // Set after the block is found and before the field is read: a Brush style reading a block
        // without "render" ends as Tube, while one that finds no block stays Brush.
        renderMode = Tube;
        block.read("render", &renderMode);
        block.read("wiggle", &warp);
        block.read("wiggleFr", &warpFrequency);
        block.read("squoogle", &modulation);
        block.read("squoogf", &modulationFrequency);
        block.read("taper0", &taperStartPosition);
        block.read("taper1", &taperEndPosition);
        block.read("taper0FO", &taperStartFalloff);
        block.read("taper1FO", &taperEndFalloff);
        block.read("taper0T", &taperStartAmount);
        block.read("taper1T", &taperEndAmount);
        block.read("rounding", &endRounding);
        block.read("taperMR", &taperMirror);
        block.read("stretch", &stretch);
    }
    // Only a curve right behind the settings is theirs; scanning on would swallow
    // whatever the caller stored next.
    if (!serializer.nextBlockIs("cntData"))
        return;
    ReadBlock curve("cntData", serializer);
    if (curve.found())
        contour.read(curve);
}

void VectorSettings::toJSON(JSONObject& object) const
{
    if (!object.isValid())
        object.initStorage();
    JSONObject style = object.createObject("Style");
    style.set("width", width);
    style.set("overlap", overlap);
    style.set("pointSplots", pointSplots);
    style.set("maskRot", maskRotation);
    style.set("alignMask", alignMask);
    style.set("maskEnabled", maskEnabled);
    style.set("warp", warp);
    style.set("warpFreq", warpFrequency);
    style.set("modulation", modulation);
    style.set("modulationFreq", modulationFrequency);
    style.set("taperStartPos", taperStartPosition);
    style.set("taperStartAmount", taperStartAmount);
    style.set("taperStartFalloff", taperStartFalloff);
    style.set("taperEndPos", taperEndPosition);
    style.set("taperEndAmount", taperEndAmount);
    style.set("taperEndFalloff", taperEndFalloff);
    style.set("taperMirror", taperMirror);
    style.set("endRounding", endRounding);
    style.set("stretch", stretch);
    style.set("contourAmplitude", contourAmplitude);
    style.set("mode", renderMode);
    if (alphaMask.get()) {
        JSONObject mask = object.createObject("AlphaMask");
        alphaMask->toJSON(&mask);
    }
    contour.toJSON(object.createObject("Contour"));
}

bool VectorSettings::fromJSON(const JSONObject& object, const char* presetFolder)
{
    if (!object.isValid())
        return false;
    const JSONObject style = object.getObject("style");
    // The reset sits inside this branch, so an object without a style keeps its fields. It covers
    // the contour and channels too: a style without a "Contour" ends with the default curve.
    if (style.isValid() && !style.isArray()) {
        *this = VectorSettings();
        style.get("width", width);
        style.get("overlap", overlap);
        style.get("pointSplots", pointSplots);
        style.get("maskRot", maskRotation);
        style.get("alignMask", alignMask);
        style.get("maskEnabled", maskEnabled);
        style.get("warp", warp);
        style.get("warpFreq", warpFrequency);
        style.get("modulation", modulation);
        style.get("modulationFreq", modulationFrequency);
        style.get("taperStartPos", taperStartPosition);
        style.get("taperStartAmount", taperStartAmount);
        style.get("taperStartFalloff", taperStartFalloff);
        style.get("taperEndPos", taperEndPosition);
        style.get("taperEndAmount", taperEndAmount);
        style.get("taperEndFalloff", taperEndFalloff);
        style.get("taperMirror", taperMirror);
        style.get("endRounding", endRounding);
        style.get("stretch", stretch);
        style.get("contourAmplitude", contourAmplitude);
        style.get("mode", renderMode);
    }
    // Runs with or without a style: a missing "AlphaMask" makes the helper return null, which
    // drops the mask held so far.
    alphaMask = vectorMaskFromJSON(object.getObject("AlphaMask"), presetFolder);
    const JSONObject curve = object.getObject("Contour");
    if (curve.isValid() && !curve.isArray())
        contour.fromJSON(curve);
    return true;
}

// Fields not assigned here keep the defaults of SplineDeformationParams.
SplineDeformationParams VectorSettings::deformation() const
{
    SplineDeformationParams d;
    d.warp = warp;
    d.warpFreq = warpFrequency;
    d.modulation = modulation;
    d.modulationFreq = modulationFrequency;
    d.taperStartPos = taperStartPosition;
    d.taperEndPos = taperEndPosition;
    d.taperStartFalloff = taperStartFalloff;
    d.taperEndFalloff = taperEndFalloff;
    d.taperStartAmount = taperStartAmount;
    d.taperEndAmount = taperEndAmount;
    d.taperMirror = taperMirror;
    d.endRounding = endRounding;
    d.stretch = stretch;
    return d;
}

matrix VectorSettings::getMaskTransform() const
{
    matrix m;
    // The last call acts first on a point: the centre moves to the origin, the turn is made, and
    // the centre moves back. After inversion at 90 degrees, (1, 0.5) has offset (0.5, 0), turns to
    // (0, -0.5) and lands on (0.5, 0).
    m.translate(0.5f, 0.5f, 0.0f);
    m.rotate(maskRotation, 2);
    m.translate(-0.5f, -0.5f, 0.0f);
    // If the inversion fails, the mask is used unturned.
    if (!m.invertAffine())
        return matrix();
    return m;
}

}  // namespace qorv
