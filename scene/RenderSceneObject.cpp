/*
 * Holds a scene's render settings (renderer choice, image and video output, cameras, passes and
 * watermark) and carries them through files and history. writeFields() and readFields() share one
 * set of labels, which write() and read() put in the main block and the two history methods in a
 * block of their own. Reading goes by label, so a setting the block lacks mostly keeps its present
 * value, which makes the constructor's defaults part of loading. The camera and pass lists are
 * taken as stored, and verifyPassOptions() brings them in line with the scene. Mesh changes are
 * also passed on to the ray tracing mirror from here.
 */
#include "scene/RenderSceneObject.h"

#include "app/Preferences.h"
#include "core/SerializerWrite.h"
#include "gui/Buttons.h"
#include "render/DenoiseBackend.h"
#include "render/ToolState.h"
#include "render/TraceableScene.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/HairSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObjectPassWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/FindBlock.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qorv {

namespace {

// Clamps of 1000 and above mean "no clamp" in the settings; they are kept as infinity.
void renderObjectUnboundClamp(float& clamp)
{
    // For example 999 stays 999 while 1000 becomes infinity. Infinity passes the test too, so a
    // value that is written and read again stays the same.
    if (clamp >= 1000.0f)
        clamp = std::numeric_limits<float>::infinity();
}

// Copies up to `count` values of a field into `out` (zero-filled first): entries the
// block lacks read as 0.
template <class T>
void renderObjectReadListPrefix(const ReadBlock& block, Serializer::FieldLabel label, T* out, uint32_t count)
{
    // Clearing and copying go byte by byte, so T has to be a plain type such as the integers used
    // here.
    std::memset(static_cast<void*>(out), 0, sizeof(T) * count);
    const Serializer::FieldHeader* field = block.findField(label);
    if (!field)
        return;
    // The size stated by the field is capped by the bytes from its offset to the end of the held
    // data: a field of 16 bytes with 10 left gives 10.
    const uint64_t held = std::min<uint64_t>(field->size, uint64_t(block.dataHeld()) - field->offset);
    // Only whole values are copied, and no more than the caller has room for: 10 bytes of uint32_t
    // give 2 values, and the odd 2 bytes are dropped.
    const uint64_t values = std::min<uint64_t>(held / sizeof(T), count);
    if (values)
        std::memcpy(static_cast<void*>(out), block.data.data + field->offset, values * sizeof(T));
}

// The number of T values a field holds (0 when absent).
template <class T>
uint32_t renderObjectListEntriesHeld(const ReadBlock& block, Serializer::FieldLabel label)
{
    const Serializer::FieldHeader* field = block.findField(label);
    if (!field)
        return 0;
    // The same cap as in renderObjectReadListPrefix(), so the number returned is what that
    // function could really copy.
    const uint64_t held = std::min<uint64_t>(field->size, uint64_t(block.dataHeld()) - field->offset);
    // The limit keeps the 64-bit quotient from wrapping when it is narrowed to uint32_t.
    return uint32_t(std::min<uint64_t>(held / sizeof(T), UINT32_MAX));
}

// A stored list count: above the trusted bound only the entries the block holds count,
// so a forged count cannot make the reader allocate gigabytes.
uint32_t renderObjectListCount(const ReadBlock& block, Serializer::FieldLabel countLabel, uint32_t held)
{
    // Starts at 0, so a block without the count gives an empty list.
    uint32_t count = 0;
    block.read(countLabel, &count);
    // At or below the bound the count is taken as it stands, even if fewer entries are stored. A
    // count of 5 under the bound with 3 stored entries gives 5, and renderObjectReadListPrefix()
    // leaves the last 2 at zero.
    if (count > RenderSceneObject::kTrustedListCount)
        count = std::min(count, held);
    return count;
}

// Output labels in the block's order; the image and video outputs differ in prefix only.
struct RenderObjectOutputLabels {
    // The two tables below fill these members by position, so a new label needs the same place
    // here and in both tables.
    const char* path;
    const char* overwrite;
    const char* format;
    const char* width;
    const char* height;
    const char* hybridSamples;
    const char* samples;
    const char* quality;
    const char* transparency;
    const char* denoiseMode;
    const char* denoiseQuality;
    const char* denoiseStrength;
    const char* filterEnabled;
    const char* filterDirect;
    const char* filterDiffuse;
    const char* filterSpecular;
};

// Sixteen strings in the order of the members above. Since they all have the same type, two
// swapped strings would still compile and would store settings under each other's labels. The
// strings are also what stored blocks are searched by, so changing one cuts off the values saved
// under it.
constexpr RenderObjectOutputLabels kRenderObjectImageLabels = {"imgPath", "imgOW",   "imgFmt", "imgW",
                                                               "imgH",    "imgHSamp", "imgSamp", "imgQual",
                                                               "imgA",    "imgDnM",  "imgDnQ", "imgDnS",
                                                               "imgFDE",  "imgFDDS", "imgFDS", "imgFSS"};
constexpr RenderObjectOutputLabels kRenderObjectVideoLabels = {"vidPath", "vidOW",   "vidFmt", "vidW",
                                                               "vidH",    "vidHSamp", "vidSamp", "vidQual",
                                                               "vidA",    "vidDnM",  "vidDnQ", "vidDnS",
                                                               "vidFDE",  "vidFDDS", "vidFDS", "vidFSS"};

// Has to name the same labels and members as readRenderOutput(), or a setting is saved and never
// restored. The denoiser's prefilter and temporal switches are not stored, so loading leaves them
// as the object has them.
void writeRenderOutput(WriteBlock& block, const RenderObjectOutputLabels& l, const RenderSceneObject::OutputOptions& o)
{
    block.write(l.path, o.path);
    block.write(l.overwrite, o.overwrite);
    block.write(l.format, o.format);
    block.write(l.width, o.width);
    block.write(l.height, o.height);
    block.write(l.hybridSamples, o.hybridSamples);
    block.write(l.samples, o.samples);
    block.write(l.quality, o.quality);
    block.write(l.transparency, o.transparency);
    block.write(l.denoiseMode, o.denoise.rayTraceDenoiseMode);
    block.write(l.denoiseQuality, o.denoise.rayTraceDenoiseQuality);
    block.write(l.denoiseStrength, o.denoise.rayTraceDenoiseStrength);
    block.write(l.filterEnabled, o.filter.enabled);
    block.write(l.filterDirect, o.filter.strengths[0]);
    block.write(l.filterDiffuse, o.filter.strengths[1]);
    block.write(l.filterSpecular, o.filter.strengths[2]);
}

// Results of the reads are ignored here: an absent label has no older substitute, unlike several
// in readFields().
void readRenderOutput(const ReadBlock& block, const RenderObjectOutputLabels& l, RenderSceneObject::OutputOptions& o)
{
    block.read(l.path, &o.path);
    block.read(l.overwrite, &o.overwrite);
    block.read(l.format, &o.format);
    block.read(l.width, &o.width);
    block.read(l.height, &o.height);
    block.read(l.hybridSamples, &o.hybridSamples);
    block.read(l.samples, &o.samples);
    block.read(l.quality, &o.quality);
    block.read(l.transparency, &o.transparency);
    block.read(l.denoiseMode, &o.denoise.rayTraceDenoiseMode);
    block.read(l.denoiseQuality, &o.denoise.rayTraceDenoiseQuality);
    block.read(l.denoiseStrength, &o.denoise.rayTraceDenoiseStrength);
    block.read(l.filterEnabled, &o.filter.enabled);
    block.read(l.filterDirect, &o.filter.strengths[0]);
    block.read(l.filterDiffuse, &o.filter.strengths[1]);
    block.read(l.filterSpecular, &o.filter.strengths[2]);
}

// Gives both outputs the same starting point. The denoiser in renderOptions is a separate set and
// gets its values in the constructor.
void defaultRenderOutputDenoise(RenderSceneObject::OutputOptions& o)
{
    o.denoise.rayTraceDenoiseMode = 1;
    o.denoise.rayTraceDenoiseQuality = 2;
    o.denoise.rayTraceDenoiseStrength = 0.7f;
    o.denoise.prefilter = false;
    o.denoise.rayTraceDenoiseTemporal = false;
}

}  // namespace

RenderSceneObject::RenderSceneObject(Scene* scene) : SceneObject(scene)
{
    // Showing, hiding or aiming the render object means nothing: its two inherited
    // animated properties stay out of the property list.
    for (const char* property : {"Visible", "SetCameraTarget"})
        if (AnimatedProperty* p = animator->properties.findAnimatedProperty(property))
            p->hidden = true;
    flags |= FlagFixed | FlagNoCopy;
    // Mode 0, switched on, is the same default that verifyPassOptions() puts back when the list is
    // empty.
    passOptions.passes.push_back({0, true});
    renderOptions.rtAcmM = 2;
    renderOptions.denoise.rayTraceDenoiseStrength = 1.0f;
    videoOutput.path = Preferences::Global.outputDirectory;
    imageOutput.path = Preferences::Global.outputDirectory;
    // These calls have to come before the video quality is set to 1 below; run later, they would
    // put it back to 2.
    defaultRenderOutputDenoise(imageOutput);
    defaultRenderOutputDenoise(videoOutput);
    imageOutput.format = FormatPNG;
    videoOutput.format = FormatMPEG4;
    videoOutput.denoise.rayTraceDenoiseQuality = 1;
    // Mode 2 is the GPU denoiser and is chosen only where it is supported. The two outputs stay at
    // mode 1, the CPU one. readFields() makes the matching check for settings that come from
    // elsewhere.
    if (DenoiseBackend::checkSupport(DenoiseBackend::GPU)) {
        renderOptions.denoise.rayTraceDenoiseMode = 2;
        renderOptions.denoise.rayTraceDenoiseQuality = 1;
    }
}

RenderSceneObject::~RenderSceneObject()
{
    // The panel's controls are bound to this object's fields.
    if (settingsPanel)
        settingsPanel->clearElements();
    // The map holds labels of the panel that was just emptied, so its entries go along with it.
    cameraLabels.clear();
    // So are the render pass settings window's while it shows this object's options;
    // another object going (a private scene's) leaves the window alone.
    if (sPassSettingsOwner == this) {
        // Reset before the editor and the window are looked up, so the static pointer is cleared
        // even when neither exists.
        sPassSettingsOwner = nullptr;
        if (Editor::Main)
            if (auto* window = Editor::Main->getWindow<ComponentViewSettingsWindow>("componentviewsettings")) {
                Editor::Main->hideWindow("componentviewsettings");
                window->clearElements();
            }
    }
    // The scene's link back is cut only if it points here: when another render object has already
    // taken the place, its link stays.
    if (scene && scene->render == this)
        scene->render = nullptr;
}

// Shared by all render objects and not a counted reference, which is why the destructor has to
// reset it. There it is only compared with this.
const RenderSceneObject* RenderSceneObject::sPassSettingsOwner = nullptr;

// Turns a mesh change into a notice for the ray tracing mirror. Other events, and scenes that have
// no mirror, end at the first test. A null event does so as well, since dynamic_cast of null gives
// null.
void RenderSceneObject::handleEvent(const Event* event)
{
    const auto* change = dynamic_cast<const EventMeshChange*>(event);
    TraceableScene* traceable = scene ? scene->getTraceableScene() : nullptr;
    if (!change || !traceable)
        return;
    // The event is resolved against this scene; if that gives nothing, or an object that is no
    // sub-mesh, there is no draw record to look for.
    const auto* sub = dynamic_cast<const SubMeshSceneObject*>(change->getSubMesh(scene));
    if (!sub)
        return;
    // The mirror knows objects by their draw record: drop the record of the sub-mesh's
    // mesh and of its groom, so the next update traces the new geometry.
    const MeshRenderable* changed[2] = {nullptr, nullptr};
    if (const MeshSceneObject* mesh = sub->getParentMesh())
        changed[0] = &mesh->getRenderable();
    if (const HairSceneObject* groom = sub->getParentGroom())
        changed[1] = &groom->getRenderable();
    for (const MeshRenderable* renderable : changed) {
        if (!renderable)
            continue;
        // Records are matched by address, in a scan over the mirror's meshes. The scan stops at
        // the first match, so neither the index nor the mesh count is used again after
        // notifyGeometryChanged().
        for (size_t i = 0; i < traceable->meshCount(); ++i)
            if (const TraceableMesh* traced = traceable->getMesh(i).mesh; traced && traced->getRenderable() == renderable) {
                traceable->notifyGeometryChanged(traced);
                break;
            }
    }
}

const std::vector<std::string>& RenderSceneObject::getOutputFormatNames()
{
    // Built once, on the first call; later calls return a reference to the same list.
    static const std::vector<std::string> names = {"JPEG",         "PNG",          "TGA",          "PSD",          "PSD (16-bit)",
                                                   "EXR (16-bit)", "EXR (32-bit)", "DDS (16-bit)", "DDS (32-bit)", "PFM (32-bit)",
                                                   "MP4 Lossless", "MPEG4",        "Auto"};
    return names;
}

// Brings the lists back to a usable state after loading or after cameras were deleted: stale
// references go, then empty lists get a default. The removal has to come first, since it may be
// what empties the camera list.
void RenderSceneObject::verifyPassOptions()
{
    std::vector<PassOptions::CameraRef>& cameras = passOptions.cameras;
    // The index moves on only when an entry stays, because erase() shifts the next one into its
    // place. With the entries A, gone, B, index 1 erases the second and is then tested again with
    // B.
    for (size_t i = 0; i < cameras.size();) {
        // Without a scene nothing can be found, so every camera reference is dropped.
        const SceneObject* object = scene ? scene->findObjectByID(cameras[i].id) : nullptr;
        if (!object || object->getType() != CameraSceneObject::kType)
            cameras.erase(cameras.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    // Falls back to the scene's own camera, switched on. With no scene or no such camera the list
    // stays empty, so users of it have to allow for that.
    if (cameras.empty() && scene && scene->camera)
        cameras.push_back({scene->camera->id, true});
    // Only an empty list is filled; the modes of existing passes are not checked.
    if (passOptions.passes.empty())
        passOptions.passes.push_back({0, true});
}

void RenderSceneObject::scaleUnits(float factor, bool importOnly)
{
    // importOnly matters to the base class alone; the lengths below are scaled whatever its value.
    SceneObject::scaleUnits(factor, importOnly);
    // Lengths in scene units; the raster shadow offset, the cascade distance and the
    // screen occlusion size are relative and stay.
    renderOptions.rtSBias *= factor;
    renderOptions.hShdBias *= factor;
    renderOptions.occlusion.occRTRD *= factor;
    renderOptions.occlusion.occRTRO *= factor;
    renderOptions.componentOptions.aoRTRD *= factor;
    renderOptions.componentOptions.aoRTRO *= factor;
}

void RenderSceneObject::supplyTools(std::vector<SmartReference<VPTool>>& tools)
{
    // A selected render object offers the selection tools only.
    std::vector<uint32_t> allowed = VPTool::getSortedSceneSelectionTools();
    // Appending may break the order of the returned list, so the lookup below is a plain find()
    // and not a binary search.
    allowed.push_back(fourCC("SLCT"));
    // Only narrows the list it is given: null entries and other tools are removed, the rest keep
    // their order, and a selection tool that was not in the list is not added.
    std::erase_if(tools, [&](const SmartReference<VPTool>& tool) {
        return !tool || std::find(allowed.begin(), allowed.end(), tool->getType()) == allowed.end();
    });
}

void RenderSceneObject::refreshCameraList()
{
    // Cleared before the scene is tested, so an object without a scene ends up with no names and
    // not with old ones.
    cameraNames.clear();
    if (!scene)
        return;
    std::vector<SceneObject*> cameras;
    scene->findObjectsByType(cameras, CameraSceneObject::kType);
    for (const SceneObject* camera : cameras)
        cameraNames.push_back(camera->name);
    // The second half updates the captions in an open panel, for the chosen cameras only. A
    // reference whose camera is gone, or for which the panel has no label, is passed over, and an
    // existing label then keeps its text.
    for (const PassOptions::CameraRef& ref : passOptions.cameras) {
        const SceneObject* camera = scene->findObjectByID(ref.id);
        const auto label = cameraLabels.find(ref.id);
        if (camera && label != cameraLabels.end())
            label->second->setText(camera->name.c_str());
    }
}

// The labels are the link to readFields(), so a setting has to be added to both. Renaming a label
// makes data already stored under the old one unreachable.
void RenderSceneObject::writeFields(WriteBlock& block, Serializer::Hint hint) const
{
    const SceneRenderOptions& o = renderOptions;
    // Array settings pass their number of elements, and readFields() has to use the same: 4 for
    // the two colours with alpha, 3 for the occlusion colour and the normal flips.
    block.write("bgcolor", o.bgcolor, 4);
    block.write("shadRes", o.shadowQuality);
    block.write("ssrefl", o.rasterUseScreenReflection);
    block.write("ssreflB", o.rasterScreenReflectionBrightness);
    block.write("ssdif", o.rasterUseScreenDiffuse);
    block.write("ssdifB", o.rasterScreenDiffuseBrightness);
    block.write("ssdifD", o.rasterScreenDiffuseDistance);
    block.write("renderer", o.renderer);
    // An on/off form of the renderer, written beside the full value. readFields() turns to it only
    // if the full value is absent, and then gets 2 for every renderer other than 0.
    block.write("rtEnable", o.renderer != 0);
    block.write("hRtGI", o.hRtGI);
    block.write("hDBC", o.hDBC);
    block.write("hSBC", o.hSBC);
    block.write("hRBC", o.hRBC);
    block.write("hDClamp", o.hDClamp);
    block.write("hIClamp", o.hIClamp);
    block.write("hRtR", o.hRtR);
    block.write("hSQ", o.hSQ);
    block.write("hRtRfr", o.hRtRfr);
    block.write("hShdBias", o.hShdBias);
    block.write("hfDE", o.hybridFilter.enabled);
    block.write("hfDDS", o.hybridFilter.strengths[0]);
    block.write("hfDS", o.hybridFilter.strengths[1]);
    block.write("hfSS", o.hybridFilter.strengths[2]);
    block.write("hAcm", o.hAcm);
    block.write("rtSBias", o.rtSBias);
    block.write("rtClamp", o.raytraceDirectRadianceClamp);
    block.write("rtClampI", o.raytraceIndirectRadianceClamp);
    block.write("rtDiffI", o.raytraceDiffuseIntensity);
    block.write("rtReflI", o.raytraceReflectionIntensity);
    block.write("rtCau", o.raytraceCaustics);
    block.write("rtALS", o.raytraceAdvancedSampling);
    block.write("rtNBnc", o.raytraceReflectionBounceCount);
    block.write("rtNBncT", o.raytraceTransmissionBounceCount);
    block.write("rtVFogAn", o.rayTraceVolumetricFogAnisotropy);
    // These tuning values go into every kind of data except scene files. readFields() has the same
    // condition, and the two have to stay alike.
    if (hint != Serializer::HintSceneFile) {
        block.write("rtV2sh", o.rtV2sh);
        block.write("rtV2tlod", o.rtV2tlod);
        block.write("hrcr", o.hrcr);
        block.write("hdtr", o.hdtr);
        block.write("hdsr", o.hdsr);
        block.write("hgitr", o.hgitr);
        block.write("hgisr", o.hgisr);
        block.write("hstr", o.hstr);
        block.write("hssr", o.hssr);
        block.write("hfts", o.hybridFilter.tuning0);
        block.write("hfab", o.hybridFilter.tuning3);
        block.write("hfmad", o.hybridFilter.tuning1);
        block.write("hfmas", o.hybridFilter.tuning2);
        block.write("hftd", o.hybridFilter.tuning4);
        block.write("hftma", o.hybridFilter.tuning5);
        block.write("fogmul", o.fogmul);
        block.write("fogbnc", o.fogbnc);
    }
    block.write("rtDnM", o.denoise.rayTraceDenoiseMode);
    block.write("rtDnQ", o.denoise.rayTraceDenoiseQuality);
    block.write("rtDnS", o.denoise.rayTraceDenoiseStrength);
    block.write("rtAcm", o.raytraceAccumFrameCount);
    block.write("rtAcmM", o.rtAcmM);
    block.write("csmOn", o.rasterUseShadowCascades);
    block.write("csmBias", o.rasterShadowCascadeBias);
    block.write("shdBias", o.rasterShadowBias);
    block.write("occMode", o.occlusionMode);
    block.write("occCompA", o.occlusion.occludeAmbient);
    block.write("occCompD", o.occlusion.occludeDiffuse);
    block.write("occCompS", o.occlusion.occludeSpecular);
    block.write("occStr", o.occlusion.occlusionStrength);
    block.write("occSize", o.occlusion.occlusionSize);
    block.write("occColor", o.occlusionColor, 3);
    block.write("occRTStr", o.occlusion.occRTStr);
    block.write("occRTURD", o.occlusion.occRTURD);
    block.write("occRTRD", o.occlusion.occRTRD);
    block.write("occRTRO", o.occlusion.occRTRO);
    block.write("fogSkyIl", o.fogSkyIllumination);
    block.write("fogLhtIl", o.fogLightIllumination);
    block.write("dwire", o.drawWireframe);
    block.write("dwireC", o.wireframeColor, 4);
    const ComponentModeOptions& c = o.componentOptions;
    block.write("wireCull", c.wireframeCull);
    block.write("norSpace", c.norSpace);
    block.write("norFlip", c.norFlip, 3);
    block.write("depNorm", c.depNorm);
    block.write("depDith", c.depthDither);
    block.write("posNorm", c.posNorm);
    block.write("posDith", c.positionDither);
    block.write("albEng", c.albedoEnergyConservation);
    block.write("aoStr", c.aoStr);
    block.write("aoRTURD", c.aoRTURD);
    block.write("aoRTRD", c.aoRTRD);
    block.write("aoRTRO", c.aoRTRO);
    block.write("dispCont", c.dispCont);
    block.write("velSpace", c.velSpace);
    block.write("velScale", c.velScale);
    block.write("velNorm", c.velNorm);
    block.write("lpdA", c.lpdA);
    block.write("lpdTs", c.lpdTs);
    block.write("lpDA", c.lpDA);
    block.write("lpDS", c.lpDS);
    block.write("lpDdA", c.lpDdA);
    block.write("lpDdS", c.lpDdS);
    block.write("lpDdTs", c.lpDdTs);
    block.write("lpsTs", c.lpsTs);
    block.write("lpIsTs", c.lpIsTs);
    block.write("lpIdTs", c.lpIdTs);
    // Both outputs go into the same block; the different prefixes of the two label tables keep
    // them apart.
    writeRenderOutput(block, kRenderObjectImageLabels, imageOutput);
    writeRenderOutput(block, kRenderObjectVideoLabels, videoOutput);

    // A list is stored as a count and two parallel arrays in which entry i belongs together.
    // Cameras 7 and 9 with the second switched off give capCamC 2, capCamI 7 and 9, capCamE 1 and
    // 0.
    std::vector<uint64_t> cameraIds;
    // The flags are widened to 32 bits because std::vector<bool> has no plain array to hand over.
    // readFields() has to read the same width.
    std::vector<uint32_t> cameraFlags;
    for (const PassOptions::CameraRef& camera : passOptions.cameras) {
        cameraIds.push_back(camera.id);
        cameraFlags.push_back(camera.enabled ? 1u : 0u);
    }
    block.write("capCamC", uint32_t(cameraIds.size()));
    block.write("capCamI", cameraIds.data(), uint32_t(cameraIds.size()));
    block.write("capCamE", cameraFlags.data(), uint32_t(cameraFlags.size()));
    // The same layout for the passes, except that the first array holds 32-bit modes where the
    // cameras have 64-bit ids.
    std::vector<uint32_t> passModes;
    std::vector<uint32_t> passFlags;
    for (const PassOptions::RenderPassRef& pass : passOptions.passes) {
        passModes.push_back(pass.mode);
        passFlags.push_back(pass.enabled ? 1u : 0u);
    }
    block.write("capPasC", uint32_t(passModes.size()));
    block.write("capPasM", passModes.data(), uint32_t(passModes.size()));
    block.write("capPasE", passFlags.data(), uint32_t(passFlags.size()));

    block.write("logo", watermarkEnabled);
    block.write("hideLogo", watermarkHideInViewport);
    block.write("logoX", watermarkPosition[0]);
    block.write("logoY", watermarkPosition[1]);
    block.write("logoSize", watermarkSize);
    block.write("logoDark", watermarkDark);
    block.write("logoColr", watermarkColored);
}

// Reads by label, so the order of most lines is free. It matters where a later step builds on an
// earlier read: the clamps, the shadow offsets and the denoiser check. Where a label is absent,
// some settings are taken from an older one and others keep what the object already has.
void RenderSceneObject::readFields(const ReadBlock& block, Serializer::Hint hint)
{
    SceneRenderOptions& o = renderOptions;
    block.read("bgcolor", o.bgcolor, 4);
    // Without the quality level a plain switch is looked for: on gives 1, off or absent gives 0.
    if (!block.read("shadRes", &o.shadowQuality)) {
        bool bigShadows = false;
        block.read("bigshad", &bigShadows);
        o.shadowQuality = bigShadows ? 1 : 0;
    }
    block.read("ssrefl", &o.rasterUseScreenReflection);
    block.read("ssreflB", &o.rasterScreenReflectionBrightness);
    block.read("ssdif", &o.rasterUseScreenDiffuse);
    block.read("ssdifB", &o.rasterScreenDiffuseBrightness);
    block.read("ssdifD", &o.rasterScreenDiffuseDistance);
    // Read as unsigned so that one upper limit covers both ends: a stored -1 arrives as 4294967295
    // and becomes 2, just as 7 does.
    uint32_t renderer = uint32_t(o.renderer);
    if (!block.read("renderer", &renderer)) {
        bool rayTracing = false;
        block.read("rtEnable", &rayTracing);
        renderer = rayTracing ? 2 : 0;
    }
    o.renderer = int32_t(std::min(renderer, 2u));
    block.read("hRtGI", &o.hRtGI);
    block.read("hDBC", &o.hDBC);
    block.read("hSBC", &o.hSBC);
    block.read("hRBC", &o.hRBC);
    block.read("hDClamp", &o.hDClamp);
    block.read("hIClamp", &o.hIClamp);
    block.read("hRtR", &o.hRtR);
    block.read("hSQ", &o.hSQ);
    block.read("hRtRfr", &o.hRtRfr);
    block.read("hShdBias", &o.hShdBias);
    block.read("hfDE", &o.hybridFilter.enabled);
    block.read("hfDDS", &o.hybridFilter.strengths[0]);
    block.read("hfDS", &o.hybridFilter.strengths[1]);
    block.read("hfSS", &o.hybridFilter.strengths[2]);
    // The older shared count stands in here and again for raytraceAccumFrameCount below, so one
    // stored value can fill both.
    if (!block.read("hAcm", &o.hAcm))
        block.read("acmCount", &o.hAcm);
    renderObjectUnboundClamp(o.hDClamp);
    renderObjectUnboundClamp(o.hIClamp);
    // The result is kept for later, because the older shared offset is only looked at further
    // down.
    const bool hasShadowBias = block.read("rtSBias", &o.rtSBias);
    block.read("rtClamp", &o.raytraceDirectRadianceClamp);
    block.read("rtClampI", &o.raytraceIndirectRadianceClamp);
    block.read("rtDiffI", &o.raytraceDiffuseIntensity);
    block.read("rtReflI", &o.raytraceReflectionIntensity);
    block.read("rtCau", &o.raytraceCaustics);
    block.read("rtALS", &o.raytraceAdvancedSampling);
    block.read("rtNBnc", &o.raytraceReflectionBounceCount);
    block.read("rtNBncT", &o.raytraceTransmissionBounceCount);
    block.read("rtVFogAn", &o.rayTraceVolumetricFogAnisotropy);
    // In a scene file these labels are not even looked for, so the object keeps its own tuning
    // values.
    if (hint != Serializer::HintSceneFile) {
        block.read("rtV2sh", &o.rtV2sh);
        block.read("rtV2tlod", &o.rtV2tlod);
        block.read("hrcr", &o.hrcr);
        block.read("hdtr", &o.hdtr);
        block.read("hdsr", &o.hdsr);
        block.read("hgitr", &o.hgitr);
        block.read("hgisr", &o.hgisr);
        block.read("hstr", &o.hstr);
        block.read("hssr", &o.hssr);
        block.read("hfts", &o.hybridFilter.tuning0);
        block.read("hfab", &o.hybridFilter.tuning3);
        block.read("hfmad", &o.hybridFilter.tuning1);
        block.read("hfmas", &o.hybridFilter.tuning2);
        block.read("hftd", &o.hybridFilter.tuning4);
        block.read("hftma", &o.hybridFilter.tuning5);
        block.read("fogmul", &o.fogmul);
        block.read("fogbnc", &o.fogbnc);
    }
    // Has to follow the reads of both clamps above; done earlier, a stored 1000 would stay a real
    // limit.
    renderObjectUnboundClamp(o.raytraceDirectRadianceClamp);
    renderObjectUnboundClamp(o.raytraceIndirectRadianceClamp);
    block.read("rtDnM", &o.denoise.rayTraceDenoiseMode);
    block.read("rtDnQ", &o.denoise.rayTraceDenoiseQuality);
    block.read("rtDnS", &o.denoise.rayTraceDenoiseStrength);
    if (!block.read("rtAcm", &o.raytraceAccumFrameCount))
        block.read("acmCount", &o.raytraceAccumFrameCount);
    block.read("rtAcmM", &o.rtAcmM);
    block.read("csmOn", &o.rasterUseShadowCascades);
    block.read("csmBias", &o.rasterShadowCascadeBias);
    // Older files had one shadow offset for both methods.
    if (!hasShadowBias)
        block.read("shdBias", &o.rtSBias);
    // With shdBias 0.5 and no rtSBias both offsets become 0.5. If rtSBias is stored, this line
    // sets the raster offset alone and the ray tracing one keeps its own value.
    block.read("shdBias", &o.rasterShadowBias);
    // Handled like the shadow quality: the older switch gives mode 1 or 0, and with neither label
    // the mode is 0 and not the present value.
    if (!block.read("occMode", &o.occlusionMode)) {
        bool occlusion = false;
        block.read("occ", &occlusion);
        o.occlusionMode = occlusion ? 1 : 0;
    }
    block.read("occCompA", &o.occlusion.occludeAmbient);
    block.read("occCompD", &o.occlusion.occludeDiffuse);
    block.read("occCompS", &o.occlusion.occludeSpecular);
    block.read("occStr", &o.occlusion.occlusionStrength);
    block.read("occSize", &o.occlusion.occlusionSize);
    block.read("occColor", o.occlusionColor, 3);
    block.read("occRTStr", &o.occlusion.occRTStr);
    block.read("occRTURD", &o.occlusion.occRTURD);
    block.read("occRTRD", &o.occlusion.occRTRD);
    block.read("occRTRO", &o.occlusion.occRTRO);
    block.read("fogSkyIl", &o.fogSkyIllumination);
    block.read("fogLhtIl", &o.fogLightIllumination);
    block.read("dwire", &o.drawWireframe);
    block.read("dwireC", o.wireframeColor, 4);
    ComponentModeOptions& c = o.componentOptions;
    block.read("wireCull", &c.wireframeCull);
    block.read("norSpace", &c.norSpace);
    block.read("norFlip", c.norFlip, 3);
    block.read("depNorm", &c.depNorm);
    block.read("depDith", &c.depthDither);
    block.read("posNorm", &c.posNorm);
    block.read("posDith", &c.positionDither);
    block.read("albEng", &c.albedoEnergyConservation);
    block.read("aoStr", &c.aoStr);
    block.read("aoRTURD", &c.aoRTURD);
    block.read("aoRTRD", &c.aoRTRD);
    block.read("aoRTRO", &c.aoRTRO);
    block.read("dispCont", &c.dispCont);
    block.read("velSpace", &c.velSpace);
    block.read("velScale", &c.velScale);
    block.read("velNorm", &c.velNorm);
    block.read("lpdA", &c.lpdA);
    block.read("lpdTs", &c.lpdTs);
    block.read("lpDA", &c.lpDA);
    block.read("lpDS", &c.lpDS);
    block.read("lpDdA", &c.lpDdA);
    block.read("lpDdS", &c.lpDdS);
    block.read("lpDdTs", &c.lpDdTs);
    block.read("lpsTs", &c.lpsTs);
    block.read("lpIsTs", &c.lpIsTs);
    block.read("lpIdTs", &c.lpIdTs);
    readRenderOutput(block, kRenderObjectImageLabels, imageOutput);
    readRenderOutput(block, kRenderObjectVideoLabels, videoOutput);

    // A denoiser this machine cannot run falls back to the CPU one.
    if (!DenoiseBackend::checkSupport(DenoiseBackend::GPU)) {
        // Placed after all three denoisers have been read, since a later read could bring mode 2
        // back. Only the mode changes; quality and strength stay as stored.
        for (DenoiseOptions* d : {&o.denoise, &imageOutput.denoise, &videoOutput.denoise})
            if (d->rayTraceDenoiseMode == 2)
                d->rayTraceDenoiseMode = 1;
    }

    // The stored list replaces the present one. A block without a count leaves it empty until
    // verifyPassOptions() adds a default.
    passOptions.cameras.clear();
    // The longer of the two arrays decides, so a shorter one does not cut the list. The entries it
    // lacks are read as 0, which for the flags means switched off.
    const uint32_t camerasHeld = std::max(renderObjectListEntriesHeld<uint64_t>(block, "capCamI"),
                                          renderObjectListEntriesHeld<uint32_t>(block, "capCamE"));
    const uint32_t cameraCount = renderObjectListCount(block, "capCamC", camerasHeld);
    std::vector<uint64_t> cameraIds(cameraCount);
    std::vector<uint32_t> cameraFlags(cameraCount);
    renderObjectReadListPrefix(block, "capCamI", cameraIds.data(), cameraCount);
    renderObjectReadListPrefix(block, "capCamE", cameraFlags.data(), cameraCount);
    // Any flag other than 0 counts as switched on.
    for (uint32_t i = 0; i < cameraCount; ++i)
        passOptions.cameras.push_back({cameraIds[i], cameraFlags[i] != 0});

    passOptions.passes.clear();
    // Modes and flags are both 32 bits wide, so here both arrays are measured with the same type.
    const uint32_t passesHeld = std::max(renderObjectListEntriesHeld<uint32_t>(block, "capPasM"),
                                         renderObjectListEntriesHeld<uint32_t>(block, "capPasE"));
    const uint32_t passCount = renderObjectListCount(block, "capPasC", passesHeld);
    std::vector<uint32_t> passModes(passCount);
    std::vector<uint32_t> passFlags(passCount);
    renderObjectReadListPrefix(block, "capPasM", passModes.data(), passCount);
    renderObjectReadListPrefix(block, "capPasE", passFlags.data(), passCount);
    for (uint32_t i = 0; i < passCount; ++i)
        passOptions.passes.push_back({passModes[i], passFlags[i] != 0});

    block.read("logo", &watermarkEnabled);
    block.read("hideLogo", &watermarkHideInViewport);
    block.read("logoX", &watermarkPosition[0]);
    block.read("logoY", &watermarkPosition[1]);
    block.read("logoSize", &watermarkSize);
    block.read("logoDark", &watermarkDark);
    block.read("logoColr", &watermarkColored);
}

void RenderSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    // An undo record holds the base object's part only. The render settings travel separately,
    // through writeHistoryExtra(), and read() leaves at the same point.
    if (serializer.hint == Serializer::HintUndoHistory)
        return;
    WriteBlock block("RenSO", serializer);
    writeFields(block, serializer.hint);
    block.commit();
}

void RenderSceneObject::read(Serializer& serializer)
{
    // The base part is read first, matching the order in write().
    SceneObject::read(serializer);
    if (serializer.hint == Serializer::HintUndoHistory)
        return;
    FindBlock block("RenSO", serializer);
    // Without the block readFields() is not entered at all, so even the camera and pass lists,
    // which it would clear, stay as they are.
    if (block.found())
        readFields(block, serializer.hint);
}

void RenderSceneObject::writeHistoryExtra(Serializer& serializer) const
{
    // For any other hint nothing is written, not even the base class's extra part.
    if (serializer.hint != Serializer::HintSecondaryHistoryA)
        return;
    SceneObject::writeHistoryExtra(serializer);
    WriteBlock block("RenSOSUB", serializer);
    // The hint is not that of a scene file, so the tuning values left out there are included here.
    writeFields(block, serializer.hint);
    block.commit();
}

void RenderSceneObject::readHistoryExtra(Serializer& serializer)
{
    SceneObject::readHistoryExtra(serializer);
    FindBlock block("RenSOSUB", serializer);
    // No hint is tested on this side; the presence of the block decides, and without it the
    // settings do not change.
    if (block.found())
        readFields(block, serializer.hint);
}

}  // namespace qorv
