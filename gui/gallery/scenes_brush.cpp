#include "gui/gallery/scenes_brush.h"

#include "gui/Drawer.h"
#include "gui/GUI.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "paint/BrushEditor.h"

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
    if (auto* window = dynamic_cast<AutoWindow*>(control))
        for (size_t i = 0; i < window->getElementCount(); ++i)
            brushSceneNameSliders(window->getElement(i).get(), named);
    if (auto* drawer = dynamic_cast<Drawer*>(control))
        brushSceneNameSliders(drawer->getContainedWindow(), named);
    if (auto* scroll = dynamic_cast<ScrollBox*>(control))
        brushSceneNameSliders(scroll->getContainedControl(), named);
}

}  // namespace

void buildBrushEditorScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named,
                           const WatchValue& watch)
{
    brushScene() = std::make_unique<BrushScene>();
    BrushEditor::currentPalette = []() { return brushScene() ? &brushScene()->palette : nullptr; };
    BrushScene& s = *brushScene();
    s.editor = new BrushEditor();
    named[BrushEditor::kWindowId] = SmartReference<Control>(s.editor.get());
    root->add(SmartReference<Control>(s.editor.get()));
    s.editor->setBounds(GUIRect(20, 20, 340, 700));
    brushSceneNameSliders(s.editor.get(), named);
    watch("brush", [] {
        const BrushScene* scene = brushScene().get();
        return scene ? scene->palette.getSettings(PaintToolBrush).brush.toJSON(Brush::presetManifest()).toString()
                     : std::string();
    });
}

void brushSceneQuit()
{
    BrushEditor::currentPalette = nullptr;
    brushScene().reset();
}

}  // namespace gallery
}  // namespace qorv
