/*
 * Builds the section that lists a project's linked materials and wires its buttons to the painter
 * object. install() registers the rebuild as the section's builder; each rebuild makes new
 * contents, puts them in the section's drawer and fills them from the project's current links. The
 * buttons change the links through the painter object and leave the rows alone, so what is shown
 * comes from the project and not from state kept here. The replaced contents are held in a static
 * reference, because a rebuild can be started by a button inside them.
 */
#include "texproject/ui/PainterLinkedMaterialsPanel.h"

#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/Drawer.h"
#include "gui/GUIDraw.h"
#include "gui/Text.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/MaterialWindow.h"
#include "scene/Scene.h"
#include "texproject/LayerProject.h"
#include "texproject/PSODropper.h"
#include "texproject/PainterSceneObject.h"

#include <cstdio>
#include <vector>

namespace qorv {

namespace {

// Object names this long would not leave the material name room in the set's buffer.
constexpr size_t kLinkedPanelLongName = 230;

// The retired contents stay alive while the handler that replaced them returns.
SmartReference<Window> sLinkedPanelRetired;
// Borrowed pointer to the contents made by the latest rebuild; it holds no reference of its own.
AutoWindow* sLinkedPanelContents = nullptr;

// Gives null without an editor or without a material window, and the link button then does
// nothing.
Material* linkedPanelPaletteSelection()
{
    auto* window = Editor::Main ? Editor::Main->getWindow<MaterialWindow>("material") : nullptr;
    return window ? window->getMaterialPalette().getSelected() : nullptr;
}

SmartReference<Button> linkedPanelIconButton(const char* tooltip, const char* icon)
{
    SmartReference<Button> button(new Button(""));
    button->setTooltip(tooltip, false);
    button->setIcon(GUIDraw::createIcon(icon).get());
    return button;
}

}  // namespace

AutoWindow* PainterLinkedMaterialsPanel::contents() { return sLinkedPanelContents; }

std::string PainterLinkedMaterialsPanel::newMaterialName(const MaterialSet& materials, const std::string& objectName)
{
    // The longest name still used has 229 characters. With " Material", a space, a counter of up
    // to ten digits and the terminator that makes 250, which fits the 256 bytes below.
    const bool useObject = objectName.size() < kLinkedPanelLongName;
    char name[256];
    if (useObject)
        std::snprintf(name, sizeof name, "%s Material", objectName.c_str());
    else
        std::snprintf(name, sizeof name, "Paint Material");
    // Counting starts at 2 because the name without a number stands for the first. With "Taken
    // Material" and "Taken Material 2" in the set, both are tried and the loop ends on "Taken
    // Material 3".
    for (int counter = 2; materials.get(name); ++counter) {
        if (useObject)
            std::snprintf(name, sizeof name, "%s Material %i", objectName.c_str(), counter);
        else
            std::snprintf(name, sizeof name, "Paint Material %i", counter);
    }
    return name;
}

void PainterLinkedMaterialsPanel::install()
{
    // The window argument is ignored, since the rebuild finds its drawer through the painter
    // object.
    PainterSceneObject::sectionBuilders[PainterSceneObject::kSectionLinkedMaterials] =
        [](PainterSceneObject& painter, AutoWindow&) { refreshLinkedMaterialGUI(painter); };
}

void PainterLinkedMaterialsPanel::refreshLinkedMaterialGUI(PainterSceneObject& painter)
{
    Drawer* drawer = painter.getSectionDrawer(PainterSceneObject::kSectionLinkedMaterials);
    if (!drawer)
        return;
    SmartReference<AutoWindow> contents(new PSODropper(&painter));
    // The old contents are taken before setContainedWindow replaces them. Without this reference,
    // the button whose callback is running could be destroyed under it.
    sLinkedPanelRetired = SmartReference<Window>(drawer->getContainedWindow());
    drawer->setContainedWindow(contents, false);
    sLinkedPanelContents = contents.get();
    contents->setPadding(3.0f, 3.0f, 4.0f, 4.0f);
    // The callbacks below keep this plain pointer, so the painter object has to outlive the
    // buttons.
    PainterSceneObject* object = &painter;

    SmartReference<Button> link = linkedPanelIconButton("textureproject_link_material", "materialapply.tga");
    link->callback = [object] {
        if (Material* selected = linkedPanelPaletteSelection())
            object->linkMaterial(selected, LayerProject::kLinkInputs);
    };
    contents->addElement(link);
    SmartReference<Button> fresh = linkedPanelIconButton("textureproject_new_linked_material", "materialnew.tga");
    fresh->callback = [object] {
        // The scene is read at the click, not when the button is built, and a painter without one
        // creates nothing.
        Scene* scene = object->scene;
        if (!scene)
            return;
        const std::string name = newMaterialName(scene->materials, object->name);
        SmartReference<Material> made = scene->materials.create(name.c_str(), nullptr, true, false);
        if (made)
            object->linkMaterial(made.get(), 0);
    };
    contents->addElement(fresh);
    contents->addStretchSpace();
    contents->addReturn(1);

    const LayerProject* project = painter.getProject();
    // A missing project gives an empty list, so it shows the same hint as a project without links.
    const std::vector<const Material*> linked = project ? project->getLinkedMaterials()
                                                        : std::vector<const Material*>();
    if (linked.empty()) {
        contents->addStretchSpace();
        contents->addElement(SmartReference<Control>(new Text("(Drag and Drop Materials Here)")));
        contents->addStretchSpace();
        contents->addReturn(1);
    }
    for (const Material* material : linked) {
        SmartReference<Text> name(new Text(material->name.c_str()));
        name->setTruncateText(true);
        name->setTooltip(material->name.c_str(), true);
        name->setFixedWidth(248.0f);
        contents->addElement(name);
        contents->addStretchSpace();
        SmartReference<Button> unlink = linkedPanelIconButton("textureproject_unlink_material", "textureboxclear.tga");
        // The callback keeps the name and looks the material up at the click. A material that has
        // left the set by then gives null and nothing happens, where a kept pointer could be
        // stale.
        const std::string materialName = material->name;
        unlink->callback = [object, materialName] {
            Scene* scene = object->scene;
            const Material* named = scene ? scene->materials.get(materialName.c_str()) : nullptr;
            if (named)
                object->unlinkMaterial(named);
        };
        contents->addElement(unlink);
        contents->addSpace(4.0f);
        contents->addReturn(1);
    }
    contents->arrangeElements();
    drawer->checkResize();
}

}  // namespace qorv
