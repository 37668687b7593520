// A paint or vector layer's tool settings and the brush presets loaded into them.

#include "effects/EffectRasterized.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "paint/BrushEditor.h"
#include "paint/VPToolPaintBase.h"
#include "paint/transfer/VPToolCloneStamp.h"
#include "render/ToolState.h"
#include "scene/Editor.h"
#include "texproject/LayerUtil.h"
#include "texproject/LayerProject.h"

namespace qorv {

namespace {

// The tools that keep their own settings in the palette; with any other tool active a
// preset lands in the first tool's settings.
bool rasterizedPresetToolKeepsSettings()
{
    const VPTool* tool = ToolState::editor().getActiveTool();
    if (!tool)
        return false;
    const uint32_t type = tool->getType();
    return type == VPToolCloneStamp::kType || type == VPToolLayerPainter::kType || type == VPToolSmudge::kType;
}

}  // namespace

ChannelBitmask EffectRasterized::getPaintChannelMask() const
{
    const uint32_t tool = mToolPalette.getSettings().channelBits.word();
    const LayerProject* project = getProject();
    return ChannelBitmask(project ? tool & project->channels.word() : tool);
}

bool EffectRasterized::loadBrushFromFile(const char* path)
{
    if (!path || !*path)
        return false;
    if (!FileSystem::fileExists(path)) {
        Log::error("Could not read the brush preset %s: there is no such file", path);
        return false;
    }
    const JSONObject preset(path);
    if (!preset.isValid() || preset.isArray()) {
        Log::error("Could not read the brush preset %s: it is not a JSON object", path);
        return false;
    }
    FileSystem::ProjDirectoryScope folder(FileSystem::getDirectoryOf(path).c_str());
    fromJSON(preset);
    return true;
}

void EffectRasterized::fromJSON(const JSONObject& preset)
{
    if (!preset.isValid() || preset.isArray())
        return;
    PaintToolSettings settings = mToolPalette.getSettings();
    const JSONObject material = preset.getObject("Material");
    if (material.isValid())
        settings.surface.fromJSON(material);
    const bool readMaps = settings.channelBits.fromJSON(preset.getObject("Active Maps"));
    if (const LayerProject* project = getProject(); project && readMaps)
        settings.channelBits = ChannelBitmask(settings.channelBits.word() & project->channels.word());
    const JSONObject vector = preset.getObject("Vector");
    const bool readVector =
        vector.isValid() && !vector.isArray() && settings.vector.fromJSON(vector, FileSystem::getProjectDirectory().c_str());
    const JSONObject brush = preset.getObject("Brush");
    if (brush.isValid())
        settings.brush.fromJSON(brush);

    if (!rasterizedPresetToolKeepsSettings())
        mToolPalette.activeTool = PaintToolBrush;
    // A preset without a stroke style paints with the brush; one with a tube or solid
    // style makes the brush follow the stroke as a tube.
    if (!readVector)
        settings.vector.renderMode = VectorSettings::Brush;
    else if (settings.vector.renderMode != VectorSettings::Brush)
        settings.brush.projection.projectionMode = int32_t(BrushProjectionMode::Tube);
    mToolPalette.setSettings(settings);
    // After storing, so that a preset never takes a layer inside a mask off its Mask channel.
    mToolPalette.init(isMaskDescendant());
    if (brush.isValid() && Editor::Main)
        if (BrushEditor* editor = Editor::Main->getWindow<BrushEditor>(BrushEditor::kWindowId))
            editor->syncUI(true);
}

namespace {

EffectRasterized* rasterizedPresetEditedEffect()
{
    LayerEffect* effect = LayerUtil::getEditorEffect();
    return effect && effect->isRasterized() ? dynamic_cast<EffectRasterized*>(effect) : nullptr;
}

}  // namespace

void installBrushEditorHooks()
{
    ToolPalette::editedSource = []() -> ToolPalette* {
        EffectRasterized* effect = rasterizedPresetEditedEffect();
        return effect ? &effect->getToolPalette() : nullptr;
    };
    BrushEditor::editingMask = []() {
        const EffectRasterized* effect = rasterizedPresetEditedEffect();
        return effect && effect->isMaskDescendant();
    };
    BrushEditor::loadPreset = [](const char* path) {
        EffectRasterized* effect = rasterizedPresetEditedEffect();
        return effect && effect->loadBrushFromFile(path);
    };
}

}  // namespace qorv
