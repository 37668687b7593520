// The bake project's panel in the object settings window: start and cancel, the bake
// and geometry modes, the group and mesh options, the output settings and the map list
// (listed maps with their bake ticks).

#include "bake/BakerSceneObjects.h"

#include "bake/BakerQueue.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "core/FileType.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ListBox.h"
#include "gui/Text.h"
#include "gui/TextBox.h"

#include <algorithm>

namespace qorv {

namespace {

// Drawer states, shared by every bake project for the run of the program.
bool sBakerBakeDrawerOpen = true;
bool sBakerGeometryDrawerOpen = false;
bool sBakerOutputDrawerOpen = true;
bool sBakerMapsDrawerOpen = true;
bool sBakerConfigureDrawerOpen = false;

template <typename T>
void bakerPanelList(AutoWindow* drawer, const char* label, std::initializer_list<const char*> items, T& field,
                    const char* tooltip) {
    auto* list = drawer->emplaceElement<ListBox>(label);
    for (const char* item : items)
        list->addItem(item);
    const int count = (int)items.size();
    list->trackLambda<int>([&field] { return (int)field; },
                           [&field, count](int v) {
                               if (v >= 0 && v < count)
                                   field = (T)v;
                           });
    list->setTooltip(tooltip, false);
    drawer->addReturn();
}

void bakerPanelCheck(AutoWindow* drawer, const char* label, bool& field, const char* tooltip) {
    auto* box = drawer->emplaceElement<CheckBox>(label);
    box->trackLambda<bool>([&field] { return field; }, [&field](bool v) { field = v; });
    box->setTooltip(tooltip, false);
}

}  // namespace

void BakerSceneObject::placeGUI(AutoWindow* window) {
    SceneObject::placeGUI(window);

    if (AutoWindow* drawer = placeGUIDrawer(window, "Bake", &sBakerBakeDrawerOpen, false, nullptr)) {
        auto* start = drawer->emplaceElement<Button>("Start");
        start->setTooltip("baker_bake", false);
        start->callback = [this] { bake(BakeRequest{1, 0, 0, 1}); };
        auto* cancel = drawer->emplaceElement<Button>("Cancel");
        cancel->setTooltip("baker_cancel", false);
        cancel->callback = [this] {
            if (BakerQueue::cancel(this))
                BakerQueue::setPaused(true);
        };
        drawer->addReturn();
        bakerPanelList(drawer, "Bake Mode", {"Offline", "Interactive"}, bakeMode, "baker_scheduling");
        bakerPanelList(drawer, "Geometry Mode", {"High to Low", "Low to Low", "UV Matching"}, geometryMode,
                       "baker_mode");
    }

    if (AutoWindow* drawer = placeGUIDrawer(window, "Geometry", &sBakerGeometryDrawerOpen, false, nullptr)) {
        auto* load = drawer->emplaceElement<Button>("Load");
        load->setTooltip("baker_externalmeshes", false);
        load->callback = [this] {
            std::vector<std::string> paths;
            if (!FileSystem::fileOpen(paths, FileType::MODEL_ALL, true))
                return;
            for (const std::string& path : paths)
                importModel(path);
        };
        auto* group = drawer->emplaceElement<Button>("Add Bake Group");
        group->setTooltip("baker_newgroup", false);
        group->callback = [this] { addBakeGroup(std::string()); };
        drawer->addReturn();
        bakerPanelCheck(drawer, "Use Hidden Meshes", useHiddenMeshes, "baker_use_hidden_mesh");
        drawer->addStretchSpace();
        bakerPanelCheck(drawer, "Ignore Transforms", ignoreTransforms, "baker_ignore_transform");
        drawer->addReturn();
        bakerPanelCheck(drawer, "Smooth Cage", smoothCage, "baker_smooth_cage");
        drawer->addStretchSpace();
        bakerPanelCheck(drawer, "Ignore Back Faces", ignoreBackfaces, "baker_ignore_backfaces");
        drawer->addReturn();
        bakerPanelCheck(drawer, "Fix Mirrored Tangents", fixMirroredTangents, "baker_fix_mirrored");
        drawer->addReturn();
        bakerPanelList(drawer, "Tangent Space", {"Quorvane", "Mikk", "Maya", "3DS Max"}, tangentSpace,
                       "baker_tangentspace");
        bakerPanelList(drawer, "Tangent Calculation", {"Per-Pixel", "Per-Vertex"}, tangentCalculation,
                       "baker_tangentinterp");
        bakerPanelList(drawer, "Tangent Orientation", {"Right-Handed", "Left-Handed"}, tangentOrientation,
                       "baker_tangentorientation");
    }

    if (AutoWindow* drawer = placeGUIDrawer(window, "Output", &sBakerOutputDrawerOpen, false, nullptr)) {
        drawer->emplaceElement<Text>("Output");
        auto* path = drawer->emplaceElement<TextBox>();
        path->trackLambda<std::string>([this] { return outputPath; }, [this](std::string v) { outputPath = v; });
        path->setFixedWidth(180);
        path->setTooltip("baker_outputpath", false);
        drawer->addReturn();
        drawer->emplaceElement<Text>("Width");
        auto* width = drawer->emplaceElement<TextBox>();
        width->trackLambda<int>([this] { return (int)masterTextureSet.width; },
                                [this](int v) { masterTextureSet.width = (uint32_t)std::clamp(v, 8, 16384); });
        drawer->emplaceElement<Text>("Height");
        auto* height = drawer->emplaceElement<TextBox>();
        height->trackLambda<int>([this] { return (int)masterTextureSet.height; },
                                 [this](int v) { masterTextureSet.height = (uint32_t)std::clamp(v, 8, 16384); });
        drawer->addReturn();
        drawer->emplaceElement<Text>("Samples");
        auto* samples = drawer->emplaceElement<TextBox>();
        samples->trackLambda<int>([this] { return (int)outputSamples; },
                                  [this](int v) { outputSamples = (uint32_t)std::clamp(v, 1, (int)kMaxSamples); });
        samples->setTooltip("baker_samples", false);
        drawer->addReturn();
        bakerPanelList(drawer, "Format", {"8 Bits/Channel", "16 Bits/Channel", "32 Bits/Channel"}, outputFormat,
                       "baker_bitdepth");
        bakerPanelList(drawer, "Padding", {"None", "Moderate", "Extreme", "Custom"}, edgePadding, "baker_padding");
        auto* tiles = drawer->emplaceElement<ListBox>("Tile Mode");
        for (const char* item : {"Single Texture Set", "Multiple Texture Sets ", "UDIM"})
            tiles->addItem(item);
        tiles->trackLambda<int>([this] { return (int)tileMode; }, [this](int v) {
            if (v >= 0 && v <= 2)
                setTileMode((uint32_t)v);
        });
        tiles->setTooltip("baker_tilemode", false);
        drawer->addReturn();
        placeProjectPickerGUI(drawer);
    }

    if (AutoWindow* drawer = placeGUIDrawer(window, "Maps", &sBakerMapsDrawerOpen, false, nullptr)) {
        // Listed maps, each with its bake tick; "Configure Maps" lists the others.
        for (BakerPass* pass : mPassList) {
            if (!listed(*pass))
                continue;
            auto* tick = drawer->emplaceElement<CheckBox>(pass->map.name.c_str());
            tick->trackLambda<bool>([pass] { return ticked(*pass); }, [pass](bool v) { setTicked(*pass, v); });
            tick->setTooltip(pass->map.tooltipId.c_str(), false);
            drawer->addStretchSpace();
            auto* edit = drawer->emplaceElement<Button>("Edit");
            edit->setTooltip("baker_editmap", false);
            edit->callback = [this, pass] { editMap(*pass); };
            drawer->addReturn();
        }
        auto* presets = drawer->emplaceElement<ListBox>("Presets");
        presets->setTextAsSelection(true);
        presets->setFixedWidth(75.0f);
        presets->setIconMode(1);
        presets->setMenuAlignment(ListBox::Right);
        auto fill = [this, presets] {
            presets->clearItems();
            for (const std::string& item : fillPresetMenu()) {
                if (item.empty())
                    presets->getMenu()->addSeparator();
                else
                    presets->addItem(item.c_str());
            }
        };
        fill();
        presets->openCallback = fill;
        presets->selectCallback = [this, presets] {
            choosePreset(presets->getSelectedItem());
            presets->selectNone();
        };
        drawer->addReturn();
        auto* all = drawer->emplaceElement<Button>("All Maps");
        all->setTooltip("baker_allmaps", false);
        all->callback = [this] { loadAllConfig(); };
        auto* defaults = drawer->emplaceElement<Button>("Defaults");
        defaults->setTooltip("baker_defaultmaps", false);
        defaults->callback = [this] { loadDefaultConfig(); };
        auto* save = drawer->emplaceElement<Button>("Save Default");
        save->setTooltip("baker_savedefaultmaps", false);
        save->callback = [this] {
            std::string folder;
            if (presetFolder(folder))
                savePreset(folder + "/Default.lqbake");
        };
        drawer->addReturn();
    }

    // Which maps the project lists; the list above follows when the panel is placed again.
    if (AutoWindow* drawer = placeGUIDrawer(window, "Configure Maps", &sBakerConfigureDrawerOpen, false, nullptr)) {
        for (BakerPass* pass : mPassList) {
            auto* box = drawer->emplaceElement<CheckBox>(pass->map.name.c_str());
            box->trackLambda<bool>([pass] { return listed(*pass); }, [pass](bool v) { setListed(*pass, v); });
            box->setTooltip(pass->map.tooltipId.c_str(), false);
            drawer->addReturn();
        }
    }
}

}  // namespace qorv
