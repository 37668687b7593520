#include "gui/gallery/scenes_brush.h"

#include "app/UserKeys.h"
#include "gui/Buttons.h"
#include "gui/GUI.h"
#include "gui/Slider.h"
#include "paint/BrushEditor.h"
#include "paint/BrushPreview.h"

#include <algorithm>
#include <memory>

namespace qorv {
namespace gallery {

namespace {

struct BrushScene {
    ToolPalette palette;
    SmartReference<BrushEditor> editor;
};

std::unique_ptr<BrushScene>& brushScene()
{
    static std::unique_ptr<BrushScene> scene;
    return scene;
}

// Every slider below the control, named "slider_" and its label ("slider_Size").
void brushSceneNameSliders(Control* control, std::map<std::string, SmartReference<Control>>& named)
{
    if (!control)
        return;
    if (auto* slider = dynamic_cast<Slider*>(control))
        named[std::string("slider_") + slider->getText()] = SmartReference<Control>(slider);
    if (auto* button = dynamic_cast<Button*>(control); button && std::string(button->getText()) == "Load Preset")
        named["load_preset"] = SmartReference<Control>(button);
    for (unsigned i = 0; i < control->getChildCount(); ++i)
        brushSceneNameSliders(control->getChild(i).get(), named);
}

}  // namespace

void buildBrushEditorScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named,
                           const WatchValue& watch)
{
    // The editor's keys come from the program's default hotkeys ("[", "]" and so on).
    UserKeys::loadDefaultHotkeys();
    brushScene() = std::make_unique<BrushScene>();
    ToolPalette::editedSource = []() { return brushScene() ? &brushScene()->palette : nullptr; };
    // A preset loads into the palette's brush, as a paint layer takes one.
    BrushEditor::loadPreset = [](const char* path) {
        const JSONObject preset(path);
        if (!brushScene() || !preset.isValid() || preset.isArray())
            return false;
        Brush brush = brushScene()->palette.getSettings().brush;
        brush.fromJSON(preset.getObject("Brush"));
        brushScene()->palette.setBrush(brush);
        return true;
    };
    BrushScene& s = *brushScene();
    s.editor = new BrushEditor();
    // Global keys reach the editor as the program's editor hands them to its windows.
    GUI::EditorHooks hooks = GUI::getEditorHooks();
    hooks.checkGlobalInput = [](const Input& input) {
        if (brushScene() && brushScene()->editor)
            brushScene()->editor->checkGlobalInput(input);
    };
    GUI::setEditorHooks(hooks);
    named[BrushEditor::kWindowId] = SmartReference<Control>(s.editor.get());
    root->add(SmartReference<Control>(s.editor.get()));
    s.editor->setBounds(GUIRect(20, 20, 340, 700));
    brushSceneNameSliders(s.editor.get(), named);
    if (s.editor->preview())
        named["preview"] = SmartReference<Control>(s.editor->preview());
    watch("brush", [] {
        const BrushScene* scene = brushScene().get();
        if (!scene)
            return std::string("null");
        // One report per line: the JSON text without its line breaks and indentation.
        std::string text = scene->palette.getSettings(PaintToolBrush).brush.toJSON(Brush::presetManifest()).toString();
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t'; }),
                   text.end());
        return text;
    });
}

void brushSceneQuit()
{
    ToolPalette::editedSource = nullptr;
    BrushEditor::loadPreset = nullptr;
    brushScene().reset();
}

}  // namespace gallery
}  // namespace qorv
