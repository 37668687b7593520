// The bake project's map list as the user edits it: the maps area of the panel, the
// "Configure Maps" window and the "Map Settings" window.

#include "bake/BakerMapWindows.h"

#include "bake/BakerPaintWindow.h"
#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "image/texture/TextureResourceSet.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/ContextMenu.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"
#include "gui/Text.h"
#include "gui/TextBox.h"
#include "render/VPGuides.h"
#include "scene/Editor.h"
#include "scene/EditorWindows.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <string>

namespace qorv {

namespace {

// The maps area and the configure window both walk this list, so it sets the order of the groups.
// The spelling must match the category a pass carries: a pass with a category that is not here
// shows up in neither place.
constexpr const char* kBakerMapCategories[] = {"Surface", "Lighting", "IDs & Masks", "Material"};

// Gives null when no editor is running, so callers test the result before using it.
template <class T>
T* bakerMapWindow(const char* id) {
    return Editor::Main ? Editor::Main->getWindow<T>(id) : nullptr;
}

}  // namespace

BakerConfigureWindow::BakerConfigureWindow() : AutoWindow(kWindowId) {
    setText("Configure Maps");
    setMinimumWidth(240.0f);
    setMinimumHeight(680.0f);
    setDefaultWidth(240.0f);
    setDefaultHeight(680.0f);
    setModal();
}

// The height here is just a lower bound, since the rows differ from map to map; showMapSettings()
// sizes the window after filling it.
BakerMapSettingsWindow::BakerMapSettingsWindow() : AutoWindow(kWindowId) {
    setText("Map Settings");
    setMinimumWidth(250.0f);
    setMinimumHeight(50.0f);
    setDefaultWidth(250.0f);
    setDefaultHeight(50.0f);
    setModal();
}

void registerBakerWindows() {
    EditorWindows::setFactory(BakerPaintWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new BakerPaintWindow()); });
    EditorWindows::setFactory(BakerConfigureWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new BakerConfigureWindow()); });
    EditorWindows::setFactory(BakerMapSettingsWindow::kWindowId,
                              [](Editor&) { return SmartReference<Window>(new BakerMapSettingsWindow()); });
}

// The controls hold callbacks with plain pointers to this project and its passes. Clearing the
// elements lets go of those pointers; a window that is not there is skipped.
void BakerSceneObject::clearMapWindows() {
    if (auto* configure = bakerMapWindow<BakerConfigureWindow>(BakerConfigureWindow::kWindowId))
        configure->clearElements();
    if (auto* settings = bakerMapWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId))
        settings->clearElements();
}

// Builds the maps area from scratch, so it can be called again whenever the set of listed maps
// changes. The window is remembered in mMapsArea for rebuildMapsArea().
void BakerSceneObject::placeBakerMapsGUI(AutoWindow* window) {
    if (!window)
        return;
    mMapsArea = SmartReference<AutoWindow>(window);
    // The buttons go with the old rows: the guide must not keep one as its watched button.
    for (Button* button : mPreviewButtons)
        if (VPGuideTexturePreviewBase::getWatchedButton() == button)
            VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    // These are plain pointers to buttons in the old rows, so they are dropped before
    // clearElements() lets the buttons go.
    mPreviewButtons.clear();
    window->clearElements();
    auto* configure = window->emplaceElement<Button>("Configure");
    configure->callback = [] {
        if (Editor::Main)
            Editor::Main->showWindow(BakerConfigureWindow::kWindowId);
    };
    window->addStretchSpace();
    auto* presets = window->emplaceElement<ListBox>("Presets");
    presets->setTextAsSelection(true);
    presets->setFixedWidth(75.0f);
    presets->setIconMode(1);
    presets->setMenuAlignment(ListBox::Right);
    // An empty string from fillPresetMenu() stands for a separator line. The list is filled once
    // now and again at each opening, so it shows the presets as they are at that moment.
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
        // Clears the selection once the preset has been applied, so the list acts as a menu and
        // holds no current choice.
        presets->selectNone();
    };
    window->addReturn();

    // Walking the passes once for each category groups the rows while keeping the order of
    // mPassList inside a group. Passes that are not listed get no row.
    for (const char* category : kBakerMapCategories) {
        for (BakerPass* pass : mPassList) {
            if (pass->map.category != category || !listed(*pass))
                continue;
            auto* tick = window->emplaceElement<CheckBox>(pass->map.name.c_str());
            tick->trackLambda<bool>([pass] { return ticked(*pass); }, [pass](bool v) {
                setTicked(*pass, v);
                // Unticking is recorded at once: the map leaves the next bake.
                if (!v && Editor::Main)
                    Editor::Main->forceHistory(false, true, true, true);
            });
            tick->setTooltip(pass->map.tooltipId.c_str(), false);
            window->addStretchSpace();
            auto* settings = window->emplaceElement<Button>();
            settings->setIcon(GUIDraw::createIcon("textureboxoptions.tga").get());
            settings->setTooltip("baker_settingsmap", false);
            // The button passes itself along as the anchor, so the settings window opens beside
            // the row that was clicked.
            settings->callback = [this, pass, settings] { showMapSettings(*pass, settings); };
            auto* edit = window->emplaceElement<Button>();
            edit->setIcon(GUIDraw::createIcon("textureboxedit.tga").get());
            edit->setTooltip("baker_editmap", false);
            // With several outputs the user picks the texture set or tile to open.
            edit->callback = [this, pass, edit] {
                // The tile mode is read at the click and not when the row is built, so a change of
                // mode needs no new row.
                if (tileMode == 0) {
                    editMap(*pass);
                    return;
                }
                SmartReference<ContextMenu> menu(new ContextMenu());
                for (const auto& [outputName, path] : mapOutputFiles(*pass)) {
                    ControlCallback open;
                    // The menu entry runs after this loop has ended, so it needs its own copy of
                    // the path.
                    const std::string file = path;
                    open = [this, pass, file] { editMapFile(*pass, file); };
                    menu->addItem(outputName.c_str(), open);
                }
                // A map without outputs opens no empty menu.
                if (menu->getItemCount() > 0)
                    menu->open(0.0f, 0.0f, edit);
            };
            auto* preview = window->emplaceElement<Button>();
            preview->setIcon(GUIDraw::createIcon("textureboxpreview.tga").get());
            preview->setTooltip("baker_previewmap", false);
            preview->callback = [this, pass, preview] { onBakerMapPreview(*pass, preview); };
            auto* view = window->emplaceElement<Button>();
            view->setIcon(GUIDraw::createIcon("bakerpreviewoutput.tga").get());
            view->setTooltip("baker_previewmapviewport", false);
            view->callback = [this, pass, view] { onBakerMapVPPreview(*pass, view); };
            // Only the viewport buttons are collected, because they are the ones that stay lit
            // while their preview is showing.
            mPreviewButtons.push_back(view);
            window->addReturn();
        }
    }
    window->addReturn();
}

// Both hooks may be null; onBakerMapPreview() then shows nothing and returns false.
void (*BakerSceneObject::MapPreviewHook)(const SmartReference<TextureResource>& texture, const char* title) = nullptr;
void (*BakerSceneObject::MapSetPreviewHook)(const SmartReference<TextureResourceSet>& set, const char* title) = nullptr;

// Collects the map's output files as one tiled set. An output is left out if no tile has its name,
// its file does not exist or its texture does not load. If nothing remains, the result is a null
// reference and not an empty set.
SmartReference<TextureResourceSet> BakerSceneObject::udimMapSet(const BakerPass& pass) {
    TextureResourceSet::TextureList textures;
    for (const auto& output : mapOutputFiles(pass)) {
        const std::string& path = output.second;
        auto tile = std::find_if(udimTiles.begin(), udimTiles.end(),
                                 [&](const UDIMBakeTile& t) { return t.tile.toString() == output.first; });
        SmartReference<TextureResource> texture =
            tile != udimTiles.end() && FileSystem::fileExists(path.c_str()) ? getTexture(path, pass.map.sRGB != 0)
                                                                          : SmartReference<TextureResource>();
        if (!texture)
            continue;
        // A texture was loaded only if a tile was found, so the iterator is not end() here.
        texture->setTile(tile->tile.toUDIMIndex());
        textures.push_back(texture);
    }
    return textures.empty() ? SmartReference<TextureResourceSet>() : TextureResourceSet::createAndScan(textures);
}

// Returns true when a preview was shown or a menu was opened to choose one. Tile mode 2 shows all
// tiles together, a single output is shown directly, and several outputs lead to a menu.
bool BakerSceneObject::onBakerMapPreview(const BakerPass& pass, Control* button) {
    if (tileMode == 2) {
        // Every tile at once, titled by the map.
        SmartReference<TextureResourceSet> set = MapSetPreviewHook ? udimMapSet(pass) : nullptr;
        if (!set)
            return false;
        MapSetPreviewHook(set, pass.map.name.c_str());
        return true;
    }
    if (!MapPreviewHook)
        return false;
    // Holds the pass by reference, and the menu entries below copy this lambda, so the pass has to
    // outlive the open menu.
    auto show = [this, &pass](const std::string& path) {
        SmartReference<TextureResource> texture = getTexture(path, pass.map.sRGB != 0);
        if (!texture)
            return false;
        MapPreviewHook(texture, FileSystem::removeDirectory(path.c_str()).c_str());
        return true;
    };
    const std::vector<std::pair<std::string, std::string>> files = mapOutputFiles(pass);
    if (files.empty())
        return false;
    if (tileMode == 0 || files.size() == 1)
        return show(files[0].second);
    SmartReference<ContextMenu> menu(new ContextMenu());
    for (const auto& [outputName, path] : files) {
        const std::string file = path;
        ControlCallback open;
        open = [show, file] { show(file); };
        menu->addItem(outputName.c_str(), open);
    }
    menu->open(0.0f, 0.0f, button);
    return true;
}

// Works as a toggle: clicking an unlit button starts its map's preview, and clicking the lit one
// ends it. One guide serves all the rows, so the watched button, the lit states and the guide have
// to change together.
void BakerSceneObject::onBakerMapVPPreview(BakerPass& pass, Button* button) {
    VPGuideTextureSetPreview* guide = nullptr;
    for (const SmartReference<VPGuide>& candidate : VPGuide::sceneGuides())
        if (candidate && candidate->getType() == guideTypeCode("TXPS")) {
            guide = static_cast<VPGuideTextureSetPreview*>(candidate.get());
            break;
        }
    if (!guide || !button)
        return;
    // The watched button is unlit before it is forgotten, as nothing else here would know which
    // one to turn off.
    auto clear = [guide] {
        guide->clearPreview(true);
        if (Button* watched = VPGuideTexturePreviewBase::getWatchedButton())
            watched->setLit(false);
        VPGuideTexturePreviewBase::setWatchedButton(nullptr);
    };
    // A preview started from another button ends first, which also unlights that button.
    if (VPGuideTexturePreviewBase::getWatchedButton() != button && guide->isActive())
        clear();
    if (button->getLit()) {
        clear();
        return;
    }
    for (Button* other : mPreviewButtons)
        other->setLit(false);
    // clear() does not empty the key, so a matching suffix alone proves nothing; the guide must
    // also be active for this click to count as a second one.
    if (viewportPreviewKey == pass.map.suffix && guide->isActive()) {
        viewportPreviewKey.clear();
        clear();
        return;
    }
    viewportPreviewKey = pass.map.suffix;
    if (tileMode == 2) {
        // The tiles as one set on every low sub-mesh, whichever tiles its UVs reach.
        std::vector<uint64_t> meshes;
        for (const BakerGroup& group : findPairings(true, geometryMode == 1))
            for (const SubMeshSceneObject* destination : group.destinations)
                meshes.push_back(destination->id);
        SmartReference<TextureResourceSet> set = udimMapSet(pass);
        // With no texture or no mesh to show, the guide is cleared and the button stays unlit.
        if (!set || meshes.empty()) {
            clear();
            return;
        }
        guide->previewPainterTextures(meshes, set.get(), pass.map.sRGB == 0);
        guide->setUseAlphaBackground(false);
        VPGuideTexturePreviewBase::setWatchedButton(button);
        button->setLit(true);
        return;
    }
    // The files the last bake wrote, each on the low meshes it belongs to.
    std::vector<TexturePreviewPair> pairs;
    // Here each low mesh gets its own file, unlike the tile mode above, where all meshes share one
    // set.
    buildTexturePreviewPairs(pairs, pass.map.name);
    if (pairs.empty()) {
        clear();
        return;
    }
    guide->previewTextures(pairs);
    guide->setUseAlphaBackground(false);
    VPGuideTexturePreviewBase::setWatchedButton(button);
    button->setLit(true);
}

// Does nothing until the maps area has been placed once.
void BakerSceneObject::rebuildMapsArea() {
    if (mMapsArea)
        placeBakerMapsGUI(mMapsArea.get());
}

// Gives every pass of a known category a check box, listed or not, so that unlisted maps can be
// brought back.
void BakerSceneObject::fillConfigureWindow() {
    auto* window = bakerMapWindow<BakerConfigureWindow>(BakerConfigureWindow::kWindowId);
    if (!window)
        return;
    window->clearElements();
    for (const char* category : kBakerMapCategories) {
        AutoWindow* contents = window->placeGUIDrawer(category, nullptr, nullptr, nullptr);
        if (!contents)
            continue;
        for (BakerPass* pass : mPassList) {
            if (pass->map.category != category)
                continue;
            auto* box = contents->emplaceElement<CheckBox>(pass->map.name.c_str());
            // The change refills the maps area and leaves this window alone, so the check box is
            // not destroyed during its own callback.
            box->trackLambda<bool>([pass] { return listed(*pass); }, [this, pass](bool v) {
                setListed(*pass, v);
                rebuildMapsArea();
            });
            box->setTooltip(pass->map.tooltipId.c_str(), false);
            contents->addReturn();
        }
    }
    window->arrangeElements();
}

// One window serves all maps and is filled anew for each. Its controls write straight into the
// pass, so edits count at once and there is no apply step.
void BakerSceneObject::showMapSettings(BakerPass& pass, Control* anchor) {
    auto* window = bakerMapWindow<BakerMapSettingsWindow>(BakerMapSettingsWindow::kWindowId);
    if (!window)
        return;
    // The callbacks capture this pointer by value; they run long after the reference parameter has
    // gone.
    BakerPass* map = &pass;
    window->setText((pass.map.name + " Settings").c_str());
    window->clearElements();
    window->emplaceElement<Text>("Suffix:");
    auto* suffix = window->emplaceElement<TextBox>();
    suffix->trackLambda<std::string>([map] { return map->map.suffix; }, [map](std::string v) { map->map.suffix = v; });
    suffix->setTooltip("baker_suffix", false);
    auto* reset = window->emplaceElement<Button>("Reset");
    reset->callback = [map] { map->map.suffix = map->map.defaultSuffix; };
    window->addReturn();
    auto* override = window->emplaceElement<CheckBox>("Override Soften");
    override->setTooltip("baker_overrideSoften", false);
    auto* soften = window->emplaceElement<Slider>("Soften");
    soften->trackLambda<float>([map] { return map->softenStrength; }, [map](float v) { map->softenStrength = v; });
    soften->setTooltip("baker_softenStrength", false);
    auto* strength = window->emplaceElement<TextBox>();
    strength->trackLambda<float>([map] { return map->softenStrength; }, [map](float v) { map->softenStrength = v; });
    strength->setTooltip("baker_softenStrength", false);
    // The check box is made first so that it leads the row, but its callbacks are set here because
    // they need the slider and the box to exist.
    override->trackLambda<bool>([map] { return map->overrideSoften != 0; }, [map, soften, strength](bool v) {
        map->overrideSoften = v ? 1 : 0;
        soften->setEnabled(v);
        strength->setEnabled(v);
    });
    // The setter above handles later changes; these two lines set the state the window opens with.
    soften->setEnabled(pass.overrideSoften != 0);
    strength->setEnabled(pass.overrideSoften != 0);
    window->addReturn();
    // Maps with settings of their own append their rows here, after the suffix and soften rows
    // shared by all maps.
    if (pass.map.settingsUI)
        pass.map.settingsUI(map, window);
    window->arrangeElements();
    if (Editor::Main) {
        Editor::Main->showWindow(window);
        window->autoSizeAdvanced(false, false);
        // Without an anchor the window is shown and sized but not moved.
        if (anchor)
            Editor::Main->repositionWindow(BakerMapSettingsWindow::kWindowId, *anchor, 126.0f, 0.0f);
    }
}

}  // namespace qorv
