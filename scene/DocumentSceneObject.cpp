/*
 * Holds the document's units, global scale and export settings, and saves and loads them. A change
 * of unit or scale is stored first and then turned into a relative factor, which
 * scaleDocumentUnits applies to the scene's objects and materials. Export options are kept per
 * format, indexed by the format number, and the constructor gives each a complete output path. In
 * a file, one DocSO block comes first and one ExForm block per format follows; read depends on
 * that order.
 */
#include "scene/DocumentSceneObject.h"

#include "app/Preferences.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "core/SerializerWrite.h"
#include "core/Units.h"
#include "material/MaterialSet.h"
#include "scene/FindBlock.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"

#include <cmath>

namespace qorv {

namespace {

struct FormatInfo {
    const char* name;
    FileType::TypeList accepted;
    const char* defaultExtension;
};

// The rows stand in format number order. A number out of range falls back to row 0, so callers
// that must tell the difference check the range themselves. The usd array and its count of 3 have
// to change together.
const FormatInfo& formatInfo(uint32_t format)
{
    static const FileType::Type usd[] = {FileType::TYPE_USDC, FileType::TYPE_USDA, FileType::TYPE_USDZ};
    static const FormatInfo formats[ExportFormatCount] = {
        {"USD", FileType::TypeList(usd, 3), ".usdc"},
        {"GLTF", FileType::TypeList(FileType::TYPE_GLB), ".glb"},
        {"Viewer", FileType::TypeList(FileType::TYPE_QVPAK), ".qvpak"},
        {"FBX", FileType::TypeList(FileType::TYPE_FBX), ".fbx"},
        {"OBJ", FileType::TypeList(FileType::TYPE_OBJ), ".obj"},
        {"Collada", FileType::TypeList(FileType::TYPE_DAE), ".dae"},
        {"Scene Bundle", FileType::TypeList(FileType::TYPE_LQSCENE), ".lqscene"},
    };
    return formats[format < ExportFormatCount ? format : 0];
}

}  // namespace

// Indexed by switch number. The null at index 14 marks a switch that is not saved; write and read
// both skip it. The labels are field names in files, so changing one makes read miss the values
// saved under the old name.
const char* const ExporterOptions::kSwitchLabels[SwitchCount] = {
    "exNrm", "exTan", "exUvs", "exVrt", "exAni", "exMat", "exMod", "exCam", "exLig",
    "exSky", "exOth", "exTri", "exSub", "exDis", nullptr, "exAst", "exWld"};

const char* exportFormatToString(uint32_t format)
{
    // Checked here because formatInfo would answer an unknown number with USD instead of an empty
    // name.
    return format < ExportFormatCount ? formatInfo(format).name : "";
}

DocumentSceneObject::DocumentSceneObject(Scene* scene) : SceneObject(scene)
{
    flags |= FlagNoCopy;
    for (uint32_t format = 0; format < ExportFormatCount; ++format) {
        exportOptions[format].outputPath = Preferences::Global.outputDirectory;
        // Turns the bare output directory into a file path: an existing folder /out becomes
        // /out/lqexport.usdc for format 0.
        sanitizeExportOptions(exportOptions[format], format);
    }
}

DocumentSceneObject::~DocumentSceneObject()
{
    // The scene may already point at another document, whose pointer must stay.
    if (scene && scene->document == this)
        scene->document = nullptr;
}

void DocumentSceneObject::sanitizeExportOptions(ExporterOptions& options, uint32_t format)
{
    std::string& p = options.outputPath;
    std::string trimmed = p;
    if (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : trimmed.substr(0, slash + 1);
    std::string fileName = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    const size_t dot = fileName.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);

    // The path names a folder, so its last part is not a file name: the whole path becomes the
    // directory and the emptied base gets the default name below.
    if (!p.empty() && FileSystem::folderExists(p.c_str())) {
        base.clear();
        dir = p;
        if (dir.back() != '/' && dir.back() != '\\')
            dir += '/';
    }
    FileSystem::fixSlashes(dir);
    if (base.empty())
        base = "lqexport";
    // An extension the format accepts keeps the path exactly as entered, so a .usda path is not
    // forced to the default .usdc.
    if (format < ExportFormatCount && !ext.empty() &&
        FileType::extensionIsOfType(ext.c_str(), formatInfo(format).accepted))
        return;
    // An unknown format has no default extension, so the one in the path is kept, or none is added
    // if it had none.
    const std::string newExt = format < ExportFormatCount ? std::string(formatInfo(format).defaultExtension)
                               : ext.empty()                ? std::string()
                                                            : "." + ext;
    p = dir + base + newExt;
}

SceneOptions DocumentSceneObject::getSceneOptions() const
{
    SceneOptions options;
    // The global scale is folded into unitScale, so code that uses unitScale must not multiply by
    // globalScale again.
    options.unitScale = Units::getConversionFactor(sceneUnits, 2) * globalScale;
    options.globalScale = globalScale;
    options.sceneUnits = sceneUnits;
    return options;
}

int32_t DocumentSceneObject::renderUnits(const Scene* scene)
{
    // Without a document the answer is 2, the same unit number getSceneOptions converts to.
    if (!scene || !scene->document)
        return 2;
    return int32_t(scene->document->getSceneOptions().sceneUnits);
}

void DocumentSceneObject::scaleDocumentUnits(float factor, bool importOnly)
{
    if (factor == 1.0f || !scene)
        return;
    // Bounds cached before the scaling would describe the old sizes.
    scene->clearMaterialBoundsCache();
    // Every object, pre-order; the viewports' virtual cameras arrive with the viewports.
    scene->forObjects([&](SceneObject* object) { object->scaleUnits(factor, importOnly); });
    scene->materials.iterate([&](Material* material) { material->scaleUnits(factor); });
}

void DocumentSceneObject::onChangeSceneUnits(uint32_t units)
{
    // The old unit is kept before it is overwritten, since the factor needs both.
    const uint32_t old = sceneUnits;
    sceneUnits = units;
    scaleDocumentUnits(Units::getConversionFactor(old, units), false);
}

void DocumentSceneObject::onChangeImportUnits(uint32_t units)
{
    const uint32_t old = importUnits;
    importUnits = units;
    // The new unit goes first here, the reverse of the scene unit change, and the flag tells
    // objects that the change concerns imports.
    scaleDocumentUnits(Units::getConversionFactor(units, old), true);
}

// Objects already carry the present scale, so they get the ratio of new to old: going from 2 to 3
// scales by 1.5. Zero, NaN and sizes beyond 1e30 become 1, which also keeps a zero entry from
// being the next call's divisor. The value in effect is returned, as it may differ from the entry.
float DocumentSceneObject::onChangeGlobalScale(float entry)
{
    float v = entry;
    if (v == 0.0f || std::isnan(v) || std::fabs(v) > 1e30f)
        v = 1.0f;
    scaleEntry = v;
    const float factor = v / globalScale;
    globalScale = v;
    scaleDocumentUnits(factor, false);
    return v;
}

void DocumentSceneObject::write(Serializer& serializer) const
{
    SceneObject::write(serializer);
    {
        // The inner scope ends this block before the ExForm blocks begin.
        WriteBlock block("DocSO", serializer);
        const ViewerExportOptions& v = viewerOptions;
        block.write("uimport", importUnits);
        block.write("uscene", sceneUnits);
        block.write("uscale", globalScale);
        block.write("ufileunt", useFileUnits);
        block.write("exTitle", v.title);
        block.write("exAuthor", v.author);
        block.write("exLink", v.link);
        block.write("exTexQ", v.textureQuality);
        block.write("exHiNrm", v.losslessNormals);
        block.write("exHiThmb", v.hiResThumbnail);
        block.write("exHTML", v.writeHTML);
        block.write("exBare", v.fullFrame);
        block.write("exStart", v.autoStart);
        block.write("exPreset", v.usePreset);
        block.write("exWidth", v.width);
        block.write("exHeight", v.height);
        block.write("exAnimSh", v.animationShowcase);
        block.write("exPlyAnm", v.autoPlay);
        block.write("exPlyCtl", v.showControls);
        block.write("gltfQual", gltfTextureQuality);
        block.write("gltfMet", gltfMetalnessThreshold);
        block.write("usdRefs", usdReferences);
        block.write("usdTexCp", usdExistingTextures);
        block.commit();
    }
    for (uint32_t format = 0; format < ExportFormatCount; ++format) {
        const ExporterOptions& options = exportOptions[format];
        WriteBlock block("ExForm", serializer);
        block.write("exFormat", exportFormatToString(format));
        block.write("exPath", options.outputPath);
        block.write("exResPth", options.resourcePath);
        for (uint32_t s = 0; s < ExporterOptions::SwitchCount; ++s)
            if (ExporterOptions::kSwitchLabels[s])
                block.write(ExporterOptions::kSwitchLabels[s], options.switches[s]);
        block.commit();
    }
}

void DocumentSceneObject::read(Serializer& serializer)
{
    SceneObject::read(serializer);
    // Set again after the base read, so the flag holds whatever flags that read brought in.
    flags |= FlagNoCopy;
    FindBlock block("DocSO", serializer);
    if (!block.found())
        return;
    ViewerExportOptions& v = viewerOptions;
    block.read("uimport", &importUnits);
    block.read("uscene", &sceneUnits);
    block.read("uscale", &globalScale);
    block.read("ufileunt", &useFileUnits);
    block.read("exTitle", &v.title);
    block.read("exAuthor", &v.author);
    block.read("exLink", &v.link);
    block.read("exTexQ", &v.textureQuality);
    block.read("exHiNrm", &v.losslessNormals);
    block.read("exHiThmb", &v.hiResThumbnail);
    block.read("exHTML", &v.writeHTML);
    block.read("exBare", &v.fullFrame);
    block.read("exStart", &v.autoStart);
    block.read("exPreset", &v.usePreset);
    block.read("exWidth", &v.width);
    block.read("exHeight", &v.height);
    block.read("exAnimSh", &v.animationShowcase);
    block.read("exPlyAnm", &v.autoPlay);
    block.read("exPlyCtl", &v.showControls);
    block.read("gltfQual", &gltfTextureQuality);
    block.read("gltfMet", &gltfMetalnessThreshold);
    block.read("usdTexCp", &usdExistingTextures);
    // The presence of this field doubles as the sign that ExForm blocks follow, so write must keep
    // writing it for the export options to be read.
    const bool hasExportForms = block.read("usdRefs", &usdReferences);

    if (block.findField("drawWire") && scene) {
        // Older files kept the render settings here.
        SmartReference<RenderSceneObject> render(new RenderSceneObject(scene));
        scene->render = render.get();
        render->name = "Render";
        render->flags |= FlagFixed;
        // The child link keeps the render object alive once the local reference ends.
        addChild(render.get(), true);
        SceneRenderOptions& o = render->renderOptions;
        block.read("bgcolor", o.bgcolor, 4);
        block.read("drawWire", &o.drawWireframe);
        block.read("wireCol", o.wireframeColor, 4);
        // Starts from the present quality, so a missing field changes nothing; a stored switch
        // maps to quality 1 or 0.
        bool bigShadows = o.shadowQuality != 0;
        if (block.read("bigshad", &bigShadows))
            o.shadowQuality = bigShadows ? 1 : 0;
        block.read("logo", &render->watermarkEnabled);
        block.read("hideLogo", &render->watermarkHideInViewport);
        block.read("logoX", &render->watermarkPosition[0]);
        block.read("logoY", &render->watermarkPosition[1]);
        block.read("logoS", &render->watermarkSize);
        block.read("logoDark", &render->watermarkDark);
        block.read("logoColr", &render->watermarkColored);
    }

    if (!hasExportForms)
        return;
    // Blocks are matched to formats by position, not by the exFormat name, so this loop must run
    // in the order write uses. If a file has fewer blocks, the remaining formats keep their
    // present options.
    for (uint32_t format = 0; format < ExportFormatCount; ++format) {
        FindBlock form("ExForm", serializer);
        if (!form.found())
            break;
        ExporterOptions& options = exportOptions[format];
        form.read("exPath", &options.outputPath);
        form.read("exResPth", &options.resourcePath);
        for (uint32_t s = 0; s < ExporterOptions::SwitchCount; ++s)
            if (ExporterOptions::kSwitchLabels[s])
                form.read(ExporterOptions::kSwitchLabels[s], &options.switches[s]);
    }
}

}  // namespace qorv
